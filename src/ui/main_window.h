#pragma once
// The main window. Its creation, first showing and first activation start the program's
// subsystems in a fixed order (FormCreate, FormShow, FormActivate). Steps of subsystems that
// do not have a window yet are marked as seams below and do nothing.
// GUI thread only.
#include <QMainWindow>
#include <QStringList>
#include <functional>

#include "ui/app_context.h"

class QSystemTrayIcon;
class QLabel;

namespace zd::ui {

class TfMain : public QMainWindow {
  Q_OBJECT
 public:
  // `commandLinePaths`: the program's arguments, handed to the upload list after sign-in.
  TfMain(AppContext& ctx, QStringList commandLinePaths, QWidget* parent = nullptr);
  ~TfMain() override;

  // The login window, shown modally by FormShow; returns whether the sign-in was accepted.
  // Unset while the program has no login window: the main window then opens signed out.
  std::function<bool(TfMain&)> showLoginWindow;

  // First (and, after a logout, later) showing: runs before the window becomes visible.
  // Returns false when the program must end (sign-in refused or cancelled).
  bool FormShow();

 public slots:
  void bringToFront();
  // Text of double-quoted paths from another process of the user.
  void WMCopyData(const QString& text);

 protected:
  bool event(QEvent* e) override;

 private:
  void FormCreate();
  void FormActivate();
  void SetUserPaths();

  AppContext& ctx_;
  QStringList commandLinePaths_;
  QSystemTrayIcon* tray_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace zd::ui
