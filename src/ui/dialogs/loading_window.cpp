/*
 * Shows a modal frameless window while the account data loads. A 100 ms timer, started when the
 * window is shown, starts the load on its first tick. That is either a DataLoadWorker running
 * env.load or env.start for a load running elsewhere. Later ticks accept the window once
 * LoadFinished is true. An early close goes through reject(), which cancels the worker, serves
 * events in AbandonLoad until the thread has ended, then calls endProgram.
 */
#include "ui/dialogs/loading_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "core/browser_launcher.h"
#include "ui/dialogs/skin_parts.h"

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one. It must run before
// the SVG pictures load.
static void InitLoadingArt() { Q_INIT_RESOURCE(login); }

namespace zd::ui {

// thread_ is declared after stop_ and ended_, so both exist before the thread touches them.
DataLoadWorker::DataLoadWorker(std::function<void(CancelToken&)> load)
    : thread_([this, load = std::move(load)] {
        try {
          load(stop_);
        } catch (...) {
          // The load reports its own failures; nothing may leave the thread.
        }
        ended_.store(true, std::memory_order_release);
      }) {}

// Cancelling first lets a load that watches stop return. The join then waits for it.
DataLoadWorker::~DataLoadWorker() {
  stop_.cancel();
  if (thread_.joinable()) thread_.join();
}

namespace {
SvgPicture* MakePicture(QWidget* parent, const char* name, const char* art, QRect r) {
  auto* p = new SvgPicture(QString(":/login/%1.svg").arg(art), parent);
  p->setObjectName(name);
  p->setGeometry(r);
  return p;
}
}  // namespace

TfLoading::TfLoading(AppContext& ctx, LoadingWindowEnv env, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ctx_(ctx), env_(std::move(env)) {
  InitLoadingArt();
  setObjectName("TfLoading");
  setWindowTitle("Receiving data from server. Please wait...");
  setFixedSize(415, 292);
  setModal(true);
  setCursor(Qt::WaitCursor);

  auto* center = MakePicture(this, "iCenter", "center", {78, 2, 335, 230});
  auto* logo = MakePicture(this, "iLogo", "logo", {2, 2, 76, 69});
  auto* strip = MakePicture(this, "iZoroduzo", "strip", {2, 71, 76, 219});
  auto* bottomLeft = MakePicture(this, "iBottom_left", "bottom_left", {78, 232, 196, 58});
  auto* bottomRight = MakePicture(this, "iBottom_right", "bottom_right", {274, 232, 139, 58});
  for (SvgPicture* p : {logo, bottomRight}) {
    p->setClickable(true);
    connect(p, &SvgPicture::clicked, this, &TfLoading::OpenWeb);
  }
  lReceivingData_ = new QLabel("Receiving data from server. Please wait...", this);
  lReceivingData_->setObjectName("lReceivingData");
  lReceivingData_->setFont(SkinFont(9));
  lReceivingData_->setAttribute(Qt::WA_TranslucentBackground);
  lReceivingData_->adjustSize();
  // Centred over the light picture whatever width the desktop's font gives the text.
  lReceivingData_->move(78 + (335 - lReceivingData_->width()) / 2, 119);
  auto* exit = new PictureButton(":/login/exit.svg", ":/login/exit.svg", "Close", this);
  exit->setObjectName("iExit");
  exit->setGeometry(394, 5, 15, 18);
  connect(exit, &QAbstractButton::clicked, this, &TfLoading::reject);
  // A press on these passive parts drags the window. The logo and bottom-right picture stay
  // clickable.
  for (QWidget* w : std::initializer_list<QWidget*>{center, strip, bottomLeft, lReceivingData_})
    w->installEventFilter(this);

  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(100);
  connect(timer1_, &QTimer::timeout, this, &TfLoading::Timer1Timer);

  SetColors();
  // The load starts on the first tick after showEvent, not here, so the window is on screen before
  // the work begins.
  startPending_ = true;
  if (env_.setStatusText) env_.setStatusText(kLoadingStatusText);
}

TfLoading::~TfLoading() {
  timer1_->stop();
  // A still-running load is abandoned here as on an early close, so the worker's destructor does
  // not block a worker that waits for this thread.
  if (worker_ && !worker_->Ended()) AbandonLoad();
}

void TfLoading::SetColors() {
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0, 56, 197));
  setPalette(p);
  setAutoFillBackground(true);
  QPalette lp = lReceivingData_->palette();
  lp.setColor(QPalette::WindowText, QColor(47, 114, 208));
  lReceivingData_->setPalette(lp);
}

void TfLoading::Starting() {
  if (env_.load)
    worker_ = std::make_unique<DataLoadWorker>(env_.load);
  else if (env_.start)
    env_.start();
}

// finishing_ stops a second accept from a tick that was already queued.
void TfLoading::Timer1Timer() {
  if (startPending_) {
    startPending_ = false;
    raise();
    activateWindow();
    Starting();
  } else if (LoadFinished() && !finishing_) {
    finishing_ = true;
    timer1_->stop();
    accept();
  }
}

void TfLoading::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  timer1_->start();
}

// The worker may be waiting for a step it handed to this thread: keep serving events until it
// has let go, so that neither side waits for the other.
void TfLoading::AbandonLoad() {
  cancelled_ = true;
  worker_->Cancel();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (worker_->Ended()) loop.quit();
  });
  poll.start();
  // ExcludeUserInputEvents keeps clicks and keys out while the steps the worker queued still run.
  // The loop is skipped if the worker has already ended.
  if (!worker_->Ended()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker_.reset();
}

void TfLoading::reject() {
  // A reject after finishing only closes the window and does not call endProgram again.
  if (finishing_) return QDialog::reject();
  finishing_ = true;
  timer1_->stop();
  if (worker_ && !worker_->Ended()) AbandonLoad();
  QDialog::reject();
  // Closed before the data arrived: the program ends.
  if (env_.endProgram) env_.endProgram();
}

void TfLoading::closeEvent(QCloseEvent* e) {
  // The close is always ignored, and reject() does the closing, so a close from the window manager
  // takes the same early-close path.
  e->ignore();
  if (!finishing_) reject();
}

void TfLoading::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) MoveForm();
  QDialog::mousePressEvent(e);
}

bool TfLoading::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    MoveForm();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

void TfLoading::MoveForm() {
  if (QWindow* w = windowHandle()) w->startSystemMove();
  emit moveStarted();
}

void TfLoading::OpenWeb() {
  Shell& shell = env_.shell ? *env_.shell : static_cast<Shell&>(ctx_.shell);
  OpenInternetExplorer(shell, ctx_.dialogs, ctx_.log, ctx_.webRoot);
}

}  // namespace zd::ui
