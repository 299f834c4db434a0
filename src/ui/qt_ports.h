#pragma once
// Qt implementations of the engine's ports. Each may be called from any thread: work that
// touches widgets is handed to the GUI thread.
#include <QObject>
#include <QPointer>
#include <memory>
#include <mutex>
#include <vector>

#include "core/ports.h"

class QMessageBox;
class QWidget;

namespace zd::ui {

// Calls are handed to the GUI thread as events to a receiver that lives there. A call that
// is dropped unrun (the receiver or the application went first) still releases a waiting
// runSync, which then returns without having run it.
class QtUiThread final : public UiThread {
 public:
  QtUiThread();
  ~QtUiThread() override;
  void runSync(std::function<void()> fn) override;
  void post(std::function<void()> fn) override;
  bool isUiThread() const override;

 private:
  std::unique_ptr<QObject> receiver_;
};

// Application-modal message boxes; closeByCaption() closes open boxes with that caption.
class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(UiThread& ui) : ui_(ui) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  DialogResult show(const std::string& caption, const std::string& text, DialogIcon icon,
                    DialogButtons buttons) override;
  void closeByCaption(const std::string& caption) override;

 private:
  UiThread& ui_;
  QPointer<QWidget> parent_;
  std::vector<QPointer<QMessageBox>> open_;  // GUI thread only
};

// xdg-open through QDesktopServices.
class QtShell final : public Shell {
 public:
  explicit QtShell(UiThread& ui) : ui_(ui) {}
  bool open(const std::string& target) override;

 private:
  UiThread& ui_;
};

}  // namespace zd::ui
