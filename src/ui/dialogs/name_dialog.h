#pragma once
// The small modal dialog that asks for a name and runs one operation with it: the frame shared
// by TfCreateFolder and TfRename.
//
// OK (or Enter) runs the name check and the dialog's duplicate check against the folder the
// dialog was opened on; their messages go through the Dialogs port and the dialog stays open.
// An accepted name greys the dialog (edit box and button disabled, caption "Please wait...")
// and hands the name to the operation starter. The operation reports back through the
// `done` function it was given, on the GUI thread: Done closes the dialog, anything else makes
// it editable again under its own caption. A dialog closed while it waits is gone; its `done`
// then does nothing (each dialog learns only its own operation's result).
//
// Typing one of the nine forbidden characters inserts nothing and shows the forbidden-characters
// text in a hint just below the edit box for 2 seconds; the hint also goes when the text
// changes or the box loses the focus. Pasted text is checked only on OK.
// GUI thread only.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "browser/folder_ops.h"
#include "core/ports.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zd::ui {

class NameDialog : public QDialog {
  Q_OBJECT
 public:
  using Done = std::function<void(OpStatus)>;
  // Starts the operation with the accepted UTF-8 name; calls `done` later on the GUI thread.
  using Starter = std::function<void(const std::string& name, Done done)>;
  // The dialog's duplicate check of an accepted name; nullopt lets the name through.
  using DuplicateCheck = std::function<std::optional<OpMessage>(const std::string& name)>;

  static constexpr int kHintMs = 2000;
  static constexpr int kHintWidth = 350;

  bool waiting() const { return waiting_; }
  QLineEdit* edit() const { return edit_; }
  QLabel* hint() const { return hint_; }
  QTimer* hintTimer() const { return hintTimer_; }

 public slots:
  void hideHint();

 protected:
  NameDialog(QWidget* parent, Dialogs& dialogs, const QString& caption, const QString& prompt,
             const QString& editName, const QString& buttonName, DuplicateCheck duplicates,
             Starter start);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Closing (OK's success, the close box, Escape) ends the wait: a result arriving later is
  // not this dialog's any more.
  void done(int result) override;
  void showEvent(QShowEvent* event) override;

 private:
  void okClicked();
  void setWaiting(bool waiting);
  void showHint();

  Dialogs& dialogs_;
  QString caption_;
  DuplicateCheck duplicates_;
  Starter start_;
  QLineEdit* edit_ = nullptr;
  QPushButton* ok_ = nullptr;
  QLabel* hint_ = nullptr;
  QTimer* hintTimer_ = nullptr;
  bool waiting_ = false;
  bool centred_ = false;
};

}  // namespace zd::ui
