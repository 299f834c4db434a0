/*
 * The shared modal name prompt, built as a label above an edit box with a default OK button, plus
 * a separate tool-tip label whose single-shot timer hides it. Key presses reach the edit box only
 * after eventFilter has looked at them. okClicked checks the name locally, then with the duplicate
 * check, and only then greys the dialog with setWaiting and calls the starter. The starter's
 * callback either accepts the dialog or makes it editable again. done clears waiting_, which is
 * the flag the callback tests before touching the dialog.
 */
#include "ui/dialogs/name_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace zd::ui {
namespace {

// Key text can hold more than one character, so each one is tested; empty text yields false, so
// keys without text such as arrows or Backspace always pass.
bool HasForbiddenChar(const QString& text) {
  for (const QChar c : text)
    if (IsForbiddenNameChar(c.unicode())) return true;
  return false;
}

}  // namespace

NameDialog::NameDialog(QWidget* parent, Dialogs& dialogs, const QString& caption,
                       const QString& prompt, const QString& editName, const QString& buttonName,
                       DuplicateCheck duplicates, Starter start)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      caption_(caption),
      duplicates_(std::move(duplicates)),
      start_(std::move(start)) {
  setWindowTitle(caption);
  setModal(true);
  // Closing only hides the dialog and does not delete it, so a caller holding it can still read it
  // after exec returns.
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* label = new QLabel(prompt, this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(editName);
  edit_->setAccessibleName(prompt);
  edit_->setMaxLength(254);
  edit_->setMinimumWidth(260);
  // The filter sits on the edit box itself, so a forbidden key is seen before QLineEdit can insert
  // it.
  edit_->installEventFilter(this);
  label->setBuddy(edit_);
  ok_ = new QPushButton(tr("OK"), this);
  ok_->setObjectName(buttonName);
  ok_->setAccessibleName(tr("OK"));
  // As the default button, OK is clicked by Enter in the edit box, which is how Enter reaches
  // okClicked.
  ok_->setDefault(true);

  auto* row = new QHBoxLayout;
  row->addWidget(edit_, 1);
  row->addWidget(ok_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(row);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // A frameless label in a tool-tip window: it floats below the edit box, outside the dialog.
  hint_ = new QLabel(this, Qt::ToolTip);
  hint_->setObjectName(QStringLiteral("hint"));
  // Carriage returns are stripped, so a CR LF break in the text becomes a single line break in the
  // label.
  hint_->setText(QString::fromStdString(ForbiddenCharsText()).remove(QLatin1Char('\r')));
  hint_->setWordWrap(true);
  hint_->setFixedWidth(kHintWidth);
  hint_->setMargin(4);
  hint_->setForegroundRole(QPalette::ToolTipText);
  hint_->setBackgroundRole(QPalette::ToolTipBase);
  hint_->setAutoFillBackground(true);
  hint_->setFrameShape(QFrame::Box);
  hint_->hide();
  hintTimer_ = new QTimer(this);
  hintTimer_->setObjectName(QStringLiteral("hintTimer"));
  hintTimer_->setSingleShot(true);
  hintTimer_->setInterval(kHintMs);
  connect(hintTimer_, &QTimer::timeout, this, &NameDialog::hideHint);
  // Any change of the text, including a paste or an undo, removes a hint that is still showing.
  connect(edit_, &QLineEdit::textChanged, this, &NameDialog::hideHint);
  connect(ok_, &QPushButton::clicked, this, &NameDialog::okClicked);
}

void NameDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centring happens on the first show only; a later show keeps the position the user gave the
  // window.
  if (!centred_) {
    centred_ = true;
    // screen() may be null before the window is placed, hence the primary screen as fallback. For
    // example, an available area of 1920x1040 has centre (959,519); a 300x100 dialog has rect
    // centre (149,49); the dialog moves to (810,470).
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }
  edit_->setFocus();
}

bool NameDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (HasForbiddenChar(key->text())) {
        showHint();
        // Returning true drops the event, so QLineEdit never receives the key.
        return true;  // not inserted
      }
    } else if (event->type() == QEvent::FocusOut) {
      hideHint();
    }
  }
  return QDialog::eventFilter(watched, event);
}

void NameDialog::showHint() {
  // The hint is its own top-level window, so it needs global coordinates: left-aligned with the
  // edit box and 3 pixels below its bottom edge.
  const QPoint below = edit_->mapToGlobal(QPoint(0, edit_->height() + 3));
  // Resizing comes first so the wrapped text has its height at the fixed width before the hint is
  // placed.
  hint_->adjustSize();
  hint_->move(below);
  hint_->show();
  // Restarting the timer keeps the hint up for kHintMs after the latest forbidden key.
  hintTimer_->start();
}

void NameDialog::hideHint() {
  hintTimer_->stop();
  hint_->hide();
}

void NameDialog::done(int result) {
  waiting_ = false;
  // The hint is a separate tool-tip window, so it is hidden here along with the dialog.
  hideHint();
  QDialog::done(result);
}

void NameDialog::setWaiting(bool waiting) {
  waiting_ = waiting;
  edit_->setEnabled(!waiting);
  ok_->setEnabled(!waiting);
  setWindowTitle(waiting ? tr("Please wait...") : caption_);
}

void NameDialog::okClicked() {
  if (waiting_) return;
  hideHint();
  // toStdString converts to UTF-8.
  const std::string name = edit_->text().toStdString();  // UTF-8, as the service takes it
  std::optional<OpMessage> refusal = CheckName(name);
  // The duplicate check runs only when the local check passed and a check was supplied.
  if (!refusal && duplicates_) refusal = duplicates_(name);
  if (refusal) {
    dialogs_.show(refusal->caption, refusal->text, refusal->icon, DialogButtons::Ok);
    edit_->setFocus();
    return;
  }
  setWaiting(true);
  // The QPointer becomes null if the dialog is destroyed before the callback runs, so the lambda
  // never uses a dead object.
  QPointer<NameDialog> self(this);
  start_(name, [self](OpStatus status) {
    // waiting_ is false once the dialog was closed through done, even when the object still
    // exists.
    if (!self || !self->waiting_) return;  // closed meanwhile, or not this dialog's run
    if (status == OpStatus::Done) {
      // accept passes through done, which clears waiting_ and hides the hint.
      self->accept();
      return;
    }
    self->setWaiting(false);
    self->edit_->setFocus();
  });
}

}  // namespace zd::ui
