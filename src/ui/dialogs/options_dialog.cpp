/*
 * Builds the Options dialog from two tab pages and fills them from FillOptionsForm. Every
 * check-box toggle re-runs updateStates to keep the controls' visibility and enabled state in
 * step. form() reads the widgets back as text into an OptionsForm. zd::ValidateOptions checks that
 * form both on OK and on each page change, and report brings the faulty field's page forward,
 * shows the message and selects the field. shownPage_ and revertingPage_ let pageChanged undo a
 * page switch without reacting to its own switch. IntStepper is a spin box that accepts any text
 * and steps through StepValue within its field's range. ShowOptionsDialog wires the application
 * context into Deps and runs the dialog modally.
 */
#include "ui/dialogs/options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "service/soap_desktop_app.h"
#include "ui/app_context.h"

namespace zd::ui {

// ---- IntStepper ----

IntStepper::IntStepper(OptionsField field, const QString& stepperName, const QString& editName,
                       QWidget* parent)
    : QAbstractSpinBox(parent), field_(field) {
  setObjectName(stepperName);
  lineEdit()->setObjectName(editName);
  const FieldRange r = RangeOf(field);
  // A zero maxLength in the range sets no limit here, and the edit keeps QLineEdit's default.
  if (r.maxLength > 0) lineEdit()->setMaxLength(r.maxLength);
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(true);
  setFixedWidth(80);
}

void IntStepper::setValue(int v) {
  // last_ keeps the value written, so a later step from text that no longer parses still has a
  // base.
  last_ = v;
  lineEdit()->setText(QString::number(v));
}

void IntStepper::stepBy(int steps) {
  // StepValue gets the current text, the step count and last_ as its fallback, and its result is
  // written back as plain digits.
  setValue(StepValue(field_, lineEdit()->text().toStdString(), steps, last_));
  // Selecting the new value lets the next keystroke replace it.
  lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled IntStepper::stepEnabled() const {
  // A disabled stepper offers no arrows at all.
  if (!isEnabled()) return StepNone;
  const auto v = ParseFormInteger(lineEdit()->text().toStdString());
  const FieldRange r = RangeOf(field_);
  StepEnabled e = StepNone;
  // Unparsable text enables both arrows. For example, in a range of 1 to 10 the text "10" gives
  // only StepDownEnabled, and "5" gives both.
  if (!v || *v < r.max) e |= StepUpEnabled;
  if (!v || *v > r.min) e |= StepDownEnabled;
  return e;
}

// ---- TfOptions ----

namespace {

QLabel* Label(const QString& text, const char* name, QWidget* parent, QWidget* buddy = nullptr) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  // A buddy lets the label's mnemonic move the focus to that control.
  if (buddy) l->setBuddy(buddy);
  return l;
}

QCheckBox* Check(const QString& text, const char* name, QWidget* parent) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(QLatin1String(name));
  c->setAccessibleName(text);
  return c;
}

QLineEdit* Edit(const char* name, const QString& accessible, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setAccessibleName(accessible);
  return e;
}

// Both helpers convert through UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

TfOptions::TfOptions(Deps deps, OptionsPage first, QWidget* parent)
    : QDialog(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("fOptions"));
  setWindowTitle(tr("Options"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // The dialog is not deleted on close; ShowOptionsDialog keeps it on the stack.
  setAttribute(Qt::WA_DeleteOnClose, false);

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pcOptions"));
  upload_ = buildUploadPage();
  proxy_ = buildProxyPage();
  pages_->addTab(upload_, tr("Upload"));
  pages_->addTab(proxy_, tr("Proxy"));

  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName(QStringLiteral("bOk"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  cancel->setObjectName(QStringLiteral("bCancel"));
  for (auto* b : {ok, cancel}) b->setMinimumSize(75, 25);
  connect(ok, &QPushButton::clicked, this, &TfOptions::okClicked);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);

  // Filling happens before the toggled signals are connected. Because of that, loading the check
  // boxes does not run updateStates once per box. Nor does a stored UseIESettings overwrite the
  // stored server and port with the system values; updateStates then runs once by hand.
  fill(FillOptionsForm(deps_.options, deps_.log, deps_.proxySource));
  updateStates();
  for (QCheckBox* c : {limitSpeed_, alwaysRetry_, useProxy_, authenticate_, useSystem_})
    connect(c, &QCheckBox::toggled, this, &TfOptions::updateStates);
  // Ticking the box shows the system setting in the fields; the stored options change only
  // with OK.
  connect(useSystem_, &QCheckBox::toggled, this, [this](bool on) {
    // Unticking leaves the system values in the fields; they do not revert to the stored ones.
    if (!on) return;
    OptionsForm f;
    FillSystemProxy(f, deps_.log, deps_.proxySource);
    server_->setText(Q(f.ProxyServer));
    port_->setText(Q(f.ProxyPort));
  });

  pages_->setCurrentWidget(first == OptionsPage::Proxy ? proxy_ : upload_);
  // shownPage_ has to hold the starting page before currentChanged is connected, so pageChanged
  // has a page to return to.
  shownPage_ = pages_->currentIndex();
  // The connection is made last, so choosing the first page above triggers no validation.
  connect(pages_, &QTabWidget::currentChanged, this, &TfOptions::pageChanged);

  // The designed size, grown where the desktop's fonts need more room.
  setFixedSize(QSize(485, 230).expandedTo(sizeHint()));
}

QWidget* TfOptions::buildUploadPage() {
  // The page is created without a parent; addTab reparents it to the tab widget.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tsUpload"));
  maxThreads_ = new IntStepper(OptionsField::MaxThreads, "udMaxThread", "eMaxThreads", page);
  segmentSize_ = new IntStepper(OptionsField::SegmentSize, "udSegmentSize", "eSegmentSize", page);
  speedLimit_ = new IntStepper(OptionsField::UploadSpeedLimit, "udLimitUploadSpeed",
                               "eLimitUploadSpeed", page);
  limitSpeed_ = Check(tr("Limit upload speed for each thread"), "cbLimitUploadSpeed", page);
  speedUnit_ = Label(tr("KB/s"), "Label2", page);
  maxThreads_->setAccessibleName(tr("Max simultaneous threads"));
  segmentSize_->setAccessibleName(tr("Segment size in KB"));
  speedLimit_->setAccessibleName(tr("Upload speed limit in KB/s"));

  auto* grid = new QGridLayout;
  grid->addWidget(Label(tr("Max simultaneous threads:"), "lMaxThreads", page, maxThreads_), 0, 0);
  grid->addWidget(maxThreads_, 0, 1);
  grid->addWidget(Label(tr("Segment size:"), "lSegmentSize", page, segmentSize_), 1, 0);
  grid->addWidget(segmentSize_, 1, 1);
  grid->addWidget(Label(tr("KB"), "Label1", page), 1, 2);
  grid->addWidget(limitSpeed_, 2, 0);
  grid->addWidget(speedLimit_, 2, 1);
  grid->addWidget(speedUnit_, 2, 2);
  grid->setColumnStretch(3, 1);

  auto* group = new QGroupBox(tr("Time out"), page);
  group->setObjectName(QStringLiteral("GroupBox1"));
  retryDelay_ = new IntStepper(OptionsField::RetryDelay, "udRetryDelay", "eRetryDelay", group);
  retries_ =
      new IntStepper(OptionsField::RetriesNumber, "udRetriesNumber", "eRetriesNumber", group);
  retryDelay_->setAccessibleName(tr("Retry delay in seconds"));
  retries_->setAccessibleName(tr("Number of retries"));
  alwaysRetry_ = Check(tr("Always retry"), "cbAlwaysRetry", group);
  // Though hidden, its state still goes into form() and still disables the retries field in
  // updateStates.
  alwaysRetry_->setVisible(false);  // carries the stored value only
  retriesLabel_ = Label(tr("Number of retries:"), "lRetriesNumber", group, retries_);
  auto* g = new QGridLayout(group);
  g->addWidget(Label(tr("Retry delay:"), "lRetryDelay", group, retryDelay_), 0, 0);
  g->addWidget(retryDelay_, 0, 1);
  g->addWidget(Label(tr("sec"), "Label3", group), 0, 2);
  g->addWidget(retriesLabel_, 1, 0);
  g->addWidget(retries_, 1, 1);
  g->setColumnStretch(3, 1);

  auto* v = new QVBoxLayout(page);
  v->addLayout(grid);
  v->addWidget(group);
  v->addStretch(1);
  return page;
}

QWidget* TfOptions::buildProxyPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tsProxy"));
  useProxy_ = Check(tr("Use proxy"), "cbUseProxy", page);
  server_ = Edit("eProxyServer", tr("Proxy server"), page);
  port_ = Edit("eProxyPort", tr("Proxy port"), page);
  port_->setFixedWidth(70);
  useSystem_ = Check(tr("Use system proxy settings"), "cbUseIESettings", page);
  authenticate_ = Check(tr("Authenticate"), "cbAuthenticate", page);
  user_ = Edit("eProxyUser", tr("Proxy user"), page);
  password_ = Edit("eProxyPassword", tr("Proxy password"), page);
  password_->setEchoMode(QLineEdit::Password);
  serverLabel_ = Label(tr("Server:"), "lProxyServer", page, server_);
  portLabel_ = Label(tr("Port:"), "lProxyPort", page, port_);
  userLabel_ = Label(tr("User:"), "lProxyUser", page, user_);
  passwordLabel_ = Label(tr("Password:"), "lProxyPassword", page, password_);

  auto* grid = new QGridLayout(page);
  grid->addWidget(useProxy_, 0, 0, 1, 4);
  grid->addWidget(serverLabel_, 1, 0);
  grid->addWidget(server_, 1, 1);
  grid->addWidget(portLabel_, 1, 2);
  grid->addWidget(port_, 1, 3);
  grid->addWidget(useSystem_, 2, 1, 1, 3);
  grid->addWidget(authenticate_, 3, 0, 1, 4);
  grid->addWidget(userLabel_, 4, 0);
  grid->addWidget(user_, 4, 1);
  grid->addWidget(passwordLabel_, 5, 0);
  grid->addWidget(password_, 5, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(6, 1);
  return page;
}

void TfOptions::fill(const OptionsForm& f) {
  // Text that does not parse shows as 0 in the stepper.
  auto number = [](const std::string& s) { return ParseFormInteger(s).value_or(0); };
  maxThreads_->setValue(number(f.MaxThreads));
  segmentSize_->setValue(number(f.SegmentSize));
  speedLimit_->setValue(number(f.UploadSpeedLimit));
  limitSpeed_->setChecked(f.LimitUploadSpeed);
  retryDelay_->setValue(number(f.RetryDelay));
  retries_->setValue(number(f.RetriesNumber));
  alwaysRetry_->setChecked(f.AlwaysRetry);
  useProxy_->setChecked(f.UseProxy);
  server_->setText(Q(f.ProxyServer));
  port_->setText(Q(f.ProxyPort));
  useSystem_->setChecked(f.UseIESettings);
  authenticate_->setChecked(f.Authenticate);
  user_->setText(Q(f.ProxyUser));
  password_->setText(Q(f.ProxyPassword));
}

void TfOptions::updateStates() {
  const bool limited = limitSpeed_->isChecked();
  speedLimit_->setEnabled(limited);
  speedUnit_->setEnabled(limited);
  retries_->setEnabled(!alwaysRetry_->isChecked());
  retriesLabel_->setEnabled(!alwaysRetry_->isChecked());

  const bool proxy = useProxy_->isChecked();
  // Unticking Use proxy hides every proxy control except that box, and the fields keep their
  // values.
  for (QWidget* w :
       std::initializer_list<QWidget*>{serverLabel_, server_, portLabel_, port_, useSystem_,
                                       authenticate_, userLabel_, user_, passwordLabel_, password_})
    w->setVisible(proxy);
  // Using the system settings greys server and port, but their text still goes into form().
  const bool manual = !useSystem_->isChecked();
  server_->setEnabled(manual);
  port_->setEnabled(manual);
  const bool auth = authenticate_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{userLabel_, user_, passwordLabel_, password_})
    w->setEnabled(auth);
}

OptionsForm TfOptions::form() const {
  OptionsForm f;
  // The text is taken as it stands, even when invalid, so validation sees exactly what is shown.
  f.MaxThreads = S(maxThreads_->edit()->text());
  f.SegmentSize = S(segmentSize_->edit()->text());
  f.LimitUploadSpeed = limitSpeed_->isChecked();
  f.UploadSpeedLimit = S(speedLimit_->edit()->text());
  f.RetryDelay = S(retryDelay_->edit()->text());
  f.RetriesNumber = S(retries_->edit()->text());
  f.AlwaysRetry = alwaysRetry_->isChecked();
  f.UseProxy = useProxy_->isChecked();
  f.UseIESettings = useSystem_->isChecked();
  f.ProxyServer = S(server_->text());
  f.ProxyPort = S(port_->text());
  f.Authenticate = authenticate_->isChecked();
  f.ProxyUser = S(user_->text());
  f.ProxyPassword = S(password_->text());
  return f;
}

// ProxyPort has no stepper and yields null; report looks up ProxyPort's edit directly and never
// calls this for it.
IntStepper* TfOptions::stepperOf(OptionsField f) const {
  switch (f) {
    case OptionsField::MaxThreads:
      return maxThreads_;
    case OptionsField::SegmentSize:
      return segmentSize_;
    case OptionsField::UploadSpeedLimit:
      return speedLimit_;
    case OptionsField::RetriesNumber:
      return retries_;
    case OptionsField::RetryDelay:
      return retryDelay_;
    case OptionsField::ProxyPort:
      break;
  }
  return nullptr;
}

void TfOptions::report(const OptionsFormError& err) {
  // The faulty field's page comes forward so that the field can take the focus.
  QWidget* page = err.field == OptionsField::ProxyPort ? proxy_ : upload_;
  if (pages_->currentWidget() != page) {
    // The flag makes pageChanged ignore the switch this causes, and shownPage_ follows so that a
    // later revert returns to this page.
    revertingPage_ = true;
    pages_->setCurrentWidget(page);
    shownPage_ = pages_->currentIndex();
    revertingPage_ = false;
  }
  deps_.dialogs.show(kIncorrectIntegerCaption, err.message, DialogIcon::Information,
                     DialogButtons::Ok);
  // Focus and selection are set after the message call returns, so they are the last things done
  // to the field.
  QLineEdit* edit = err.field == OptionsField::ProxyPort ? port_ : stepperOf(err.field)->edit();
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
}

bool TfOptions::ValidateOptions() {
  // The zd:: qualifier calls the free function, not this member of the same name.
  const auto err = zd::ValidateOptions(form());
  if (!err) return true;
  report(*err);
  return false;
}

void TfOptions::pageChanged(int index) {
  // Switches made by report or by the revert below are ignored.
  if (revertingPage_) return;
  const auto err = zd::ValidateOptions(form());
  if (!err) {
    shownPage_ = index;
    return;
  }
  // The page does not change: back to the one shown, then the message.
  revertingPage_ = true;
  // When currentChanged fires, the tab widget has already switched, so it is set back. For
  // example, going from Upload (0) to Proxy (1) with an invalid segment size returns to index 0
  // and then focuses the segment size field.
  pages_->setCurrentIndex(shownPage_);
  revertingPage_ = false;
  report(*err);
}

void TfOptions::okClicked() {
  if (!ValidateOptions()) return;
  // If ApplyOptions fails, the dialog stays open and nothing is saved.
  if (!ApplyOptions(form(), deps_.options, deps_.recreateServiceProxy)) return;
  if (deps_.saveUserOptions) deps_.saveUserOptions();
  accept();
}

bool ShowOptionsDialog(QWidget* parent, AppContext& ctx, OptionsPage first) {
  // Both lambdas capture ctx by reference, which holds only because the dialog runs and ends
  // within this call.
  auto recreate = [&ctx] {
    ctx.ServiceProxy.replace(
        CreateServiceProxy(ctx.UserOptions, ServiceEndpointAt(ctx.serviceRoot)));
  };
  auto save = [&ctx] {
    SaveUserOptions(ctx.UserOptions, ctx.paths.DataFolder, ctx.paths.OptionsFile, ctx.log);
  };
  TfOptions dialog(
      {ctx.UserOptions, ctx.dialogs, ctx.log, ProxyListFromEnvironment, recreate, save}, first,
      parent);
  // exec blocks until the dialog closes; only OK's accept yields Accepted.
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace zd::ui
