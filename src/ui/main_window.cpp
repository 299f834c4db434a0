/*
 * Builds and runs the main window. The constructor creates every command as a named QAction, lays
 * out the folder tree, file list, upload area and status bar, and adds the menus and the tray
 * icon. It then hands control to a Coordinator and lets the feature installers wire their
 * commands. Commands are looked up by object name, and ButtonEnabled alone sets their enabled
 * state, from the kCommands table, each action's "zdReady" property, a busy counter, the
 * account-loaded flag and the only-exit flag. Event filters on the main regions drive the
 * status-bar help texts and a few mouse and key behaviours. Dropped files, command-line paths and
 * a second start's paths all leave through the localPathsDropped signal.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "browser/file_types.h"
#include "service/soap_desktop_app.h"
#include "ui/coordinator.h"
#include "ui/features.h"
#include "ui/icons/icons.h"
#include "ui/models/file_list_model.h"
#include "ui/models/folder_tree_model.h"

namespace zd::ui {

namespace {

// The window title; the constructor also keeps it as baseTitle_, and the tray tooltip is taken
// from the title set from it.
const char* const kCaption = "Drennix Zoroduzo";

// Help texts of the status bar, by the region under the mouse.
const char* const kHintBackground =
    "Drag files onto form or click \"Select Files\" to add files to the list and \"Upload\" "
    "button to upload them to the account";
// eventFilter chooses one of these by the watched widget: the tree or its viewport, the file list
// or its viewport, the progress group, the first toolbar, or the central widget and the upload
// list.
const char* const kHintTree =
    "Drag files onto form or click \"Select Files\" to add files to the list and \"Upload\" "
    "button to upload them to the account.";
const char* const kHintItems =
    "Click on a file to see the link of download page or double click to open it. Right button "
    "click shows you the popup menu.";
const char* const kHintProgress =
    "Wait while files are being uploaded or click 'Stop' to cancel uploading.";
const char* const kHintToolbar =
    "Use 'Create new folder' button to create a subfolder in the current folder. 'Refresh' "
    "button allows you to refresh the current folder.";

// An opaque colour from 0..255 components, used for the fixed colour scheme of SetColors and the
// upload-area captions.
QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }

// The status bar's text: the help texts are long, so a narrow window shows them shortened with
// an ellipsis and the whole text as tooltip instead of cutting them off.
class ElidingLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  // A minimum width of 0 lets the status bar shrink below the text's width, so a long help text
  // never sets the window's minimum width; the height still comes from QLabel.
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Two pixels of inset on each side; the elision width is measured on this narrowed rectangle.
    const QRect r = contentsRect().adjusted(2, 0, -2, 0);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    // The tooltip is set on every paint: empty when the whole text fits, the full text when it was
    // shortened. Resizing the window therefore switches it without any other hook.
    setToolTip(shown == text() ? QString() : text());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, shown);
  }
};

// Sets the Window role and turns on autoFillBackground; without the latter a plain QWidget or
// QFrame does not paint the palette colour behind its children.
void Fill(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// Screen readers announce the label by its text without the surrounding spaces. A given name
// becomes the object name, so other code can reach the label with findChild.
QLabel* Label(const QString& text, QWidget* parent, const char* name = nullptr) {
  auto* l = new QLabel(text, parent);
  if (name) l->setObjectName(QLatin1String(name));
  l->setAccessibleName(text.trimmed());
  return l;
}

// How a command's enabled state follows ButtonEnabled.
enum class Rule {
  Always,      // not affected (Exit, Restore, dialogs of later features)
  Value,       // takes the value
  Back,        // value and a history entry before the current one
  Forward,     // value and a history entry after the current one
  Up,          // value and a selected folder below the root
  UploadRows,  // value and at least one row in the upload list
};

// One row per command. The name must match an action made in createActions or by the time
// ButtonEnabled runs, else that row is skipped.
struct CommandSpec {
  const char* name;
  Rule rule;
  bool readyAtStart;  // wired by the window itself
};

// ButtonEnabled walks this table in order. A command whose readyAtStart is false stays disabled,
// whatever its rule, until a feature calls setCommandReady for it. Example: tbUpload starts not
// ready, so it is off even with rows in the upload list; once the upload feature marks it ready,
// it follows value and rows > 0.
const CommandSpec kCommands[] = {
    {"tbBack", Rule::Back, true},
    {"tbForward", Rule::Forward, true},
    {"tbUp", Rule::Up, true},
    {"tbCopy", Rule::Value, false},
    {"tbCut", Rule::Value, false},
    {"tbPaste", Rule::Value, false},
    {"tbDelete", Rule::Value, false},
    {"tbNewFolder", Rule::Value, false},
    {"tbRefresh", Rule::Value, true},
    {"tbExit", Rule::Always, true},
    {"tbSelectFiles", Rule::Value, true},
    {"tbClearAll", Rule::UploadRows, false},
    {"tbUpload", Rule::UploadRows, false},
    {"SelectFiles1", Rule::Value, true},
    {"Upload1", Rule::UploadRows, false},
    {"OpenDrennix1", Rule::Always, false},
    {"Logout1", Rule::Value, false},
    {"Exit1", Rule::Always, true},
    {"UploadOptions1", Rule::Value, false},
    {"ViewLog1", Rule::Always, false},
    {"Helphints1", Rule::Always, false},
    {"License1", Rule::Always, false},
    {"ermsodUse1", Rule::Always, false},
    {"Sendfeedback1", Rule::Always, false},
    {"Checkforupdates1", Rule::Always, false},
    {"About2", Rule::Always, false},
    {"SelectFiles2", Rule::Always, false},
    {"SelectFolder1", Rule::Always, false},
    {"OpenDownloadPage1", Rule::Value, true},
    {"Name1", Rule::Value, true},
    {"Size1", Rule::Value, true},
    {"Type1", Rule::Value, true},
    {"Time1", Rule::Value, true},
    {"Refreshcurrentfo1", Rule::Value, true},
    {"Cut1", Rule::Value, false},
    {"Copy1", Rule::Value, false},
    {"Paste1", Rule::Value, false},
    {"Delete1", Rule::Value, false},
    {"Rename1", Rule::Value, false},
    {"Newfolder1", Rule::Value, false},
    {"Restore1", Rule::Always, true},
    {"about1", Rule::Always, false},
    {"Exit2", Rule::Always, true},
    {"sbStop", Rule::Always, false},
};

}  // namespace

// The order matters. Actions must exist before buildLayout and createMenus look them up by name,
// and the layout must exist before SetColors fills its frames. FormCreate sets up the context
// before the Coordinator is made from it. InstallFeatures runs after ButtonEnabled(false), and
// applyCommandState afterwards recomputes every state with the readiness the features set.
TfMain::TfMain(AppContext& ctx, QStringList commandLinePaths, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), commandLinePaths_(std::move(commandLinePaths)) {
  InitIconResources();
  setObjectName(QStringLiteral("fMain"));
  setWindowTitle(QLatin1String(kCaption));
  baseTitle_ = windowTitle();
  setWindowIcon(AppIcon());
  // Gives the context's dialogs this window; confirmExit asks its question through them.
  ctx_.dialogs.setParent(this);
  createActions();
  buildLayout();
  createMenus();
  createTray();
  SetColors();
  FormCreate();
  coordinator_ = new Coordinator(ctx_, *this, this);
  coordinator_->navigation().Reset();
  wireBrowser();
  // Design size 718 x 584, centred on the desktop; the minimum keeps every region usable.
  setMinimumSize(700, 500);
  resize(718, 584);
  // Centres the window on the primary screen's usable area; with no screen the window keeps its
  // default position.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // Disables every command that is not Rule::Always, both views and drops, so the features
  // installed next find a disabled window.
  ButtonEnabled(false);
  InstallFeatures(*this);
  applyCommandState();
}

TfMain::~TfMain() {
  // Workers first: their steps toward this window stop, running ones are left to end on
  // their own. Then the features, which may hold hooks on the coordinator, then the rest.
  if (coordinator_) coordinator_->shutdown();
  // The tray icon is hidden before anything else goes, so it does not stay in the tray while the
  // window is torn down.
  if (tray_) tray_->hide();
  // No more drops are taken while the features are being deleted.
  setAcceptDrops(false);
  // A copy of the list: deleting a child changes children() itself.
  QList<QPointer<QObject>> features;
  for (QObject* child : children())
    if (child != coordinator_ && child->property("zdFeature").toBool()) features << child;
  // If deleting one feature already deleted another, its QPointer reads null, and deleting a null
  // pointer does nothing.
  for (const QPointer<QObject>& f : features) delete f.data();
  // Nulled after deletion, so any later ButtonEnabled call during teardown uses a default
  // Navigation instead of a deleted coordinator.
  delete coordinator_;
  coordinator_ = nullptr;
}

// --- Construction ------------------------------------------------------------------------

QAction* TfMain::makeAction(const char* name, const QString& text, const QString& icon) {
  // Each action is a direct child of the window, which is what action() searches. The tooltip is
  // the text without padding: "Select...   " gives "Select...". An icon is set only when a name is
  // given, through ThemeIcon.
  auto* a = new QAction(text, this);
  a->setObjectName(QLatin1String(name));
  a->setToolTip(text.trimmed());
  a->setStatusTip(QString());
  if (!icon.isEmpty()) a->setIcon(ThemeIcon(icon));
  return a;
}

// Returns null for a name with no action among the window's direct children. setCommandReady, by
// contrast, searches recursively.
QAction* TfMain::action(const char* name) const {
  return findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

void TfMain::createActions() {
  makeAction("tbBack", tr("Back"), "go-previous");
  makeAction("tbForward", tr("Forward"), "go-next");
  makeAction("tbUp", tr("Up"), "go-up");
  makeAction("tbCopy", tr("Copy selected"), "edit-copy");
  makeAction("tbCut", tr("Cut selected"), "edit-cut");
  makeAction("tbPaste", tr("Paste copied"), "edit-paste");
  makeAction("tbDelete", tr("Delete selected"), "edit-delete");
  makeAction("tbNewFolder", tr("Create new folder"), "folder-new");
  makeAction("tbRefresh", tr("Refresh current folder"), "view-refresh");
  makeAction("tbExit", tr("Exit"), "application-exit");
  // A toolbar button drops "..." from its text unless the icon text says otherwise.
  makeAction("tbSelectFiles", tr("Select...   "), "document-open")->setIconText(tr("Select..."));
  makeAction("tbClearAll", tr("Clear All"), "list-remove");
  makeAction("tbUpload", tr("Upload"), "document-send");

  makeAction("SelectFiles1", tr("Select Files..."), "document-open");
  makeAction("Upload1", tr("Upload"), "document-send");
  // The text is fixed at construction from the context's web root.
  makeAction("OpenDrennix1", tr("Open ") + QString::fromStdString(ctx_.webRoot));
  makeAction("Logout1", tr("Logout"));
  makeAction("Exit1", tr("Exit"), "application-exit");
  makeAction("UploadOptions1", tr("Upload Options..."));
  makeAction("ViewLog1", tr("View Log"));
  makeAction("Helphints1", tr("Help"), "help-browser");
  makeAction("License1", tr("License"));
  makeAction("ermsodUse1", tr("Terms of Use"));
  makeAction("Sendfeedback1", tr("Send Feedback"));
  makeAction("Checkforupdates1", tr("Check for Updates Online"));
  makeAction("About2", tr("About Drennix Zoroduzo"));

  makeAction("SelectFiles2", tr("Select Files..."));
  makeAction("SelectFolder1", tr("Select Folder..."));

  makeAction("OpenDownloadPage1", tr("Open Download Page"), "web-browser");
  // A QActionGroup is exclusive by default, so checking one sort order unchecks the others; Name
  // is the initial choice.
  arrangeGroup_ = new QActionGroup(this);
  arrangeGroup_->setObjectName(QStringLiteral("ArrangeIconsByGroup"));
  for (auto [name, text] : {std::pair{"Name1", tr("Name")}, std::pair{"Size1", tr("Size")},
                            std::pair{"Type1", tr("Type")}, std::pair{"Time1", tr("Time")}}) {
    QAction* a = makeAction(name, text);
    a->setCheckable(true);
    arrangeGroup_->addAction(a);
  }
  action("Name1")->setChecked(true);
  makeAction("Refreshcurrentfo1", tr("Refresh"), "view-refresh");
  makeAction("Cut1", tr("Cut"), "edit-cut");
  makeAction("Copy1", tr("Copy"), "edit-copy");
  makeAction("Paste1", tr("Paste"), "edit-paste");
  makeAction("Delete1", tr("Delete"), "edit-delete");
  makeAction("Rename1", tr("Rename"));
  makeAction("Newfolder1", tr("New Folder"), "folder-new");

  makeAction("Restore1", tr("Restore"));
  makeAction("about1", tr("About..."));
  makeAction("Exit2", tr("Exit"), "application-exit");

  // Writes the start readiness from kCommands. sbStop is made later, in buildBottomRight, so it is
  // not found here; it carries no zdReady property until set, and that reads as false.
  for (const CommandSpec& c : kCommands) {
    if (QAction* a = action(c.name)) a->setProperty("zdReady", c.readyAtStart);
  }
}

// buildTopArea runs first because it creates toolBar1_. buildUploadArea and buildBottomRight
// create lwUploadFiles_ and gbUploadProgress_. The event-filter loop at the end needs all three.
void TfMain::buildLayout() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("pMain"));
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(buildTopArea());

  auto* splitter = new QSplitter(Qt::Horizontal, central);
  splitter->setObjectName(QStringLiteral("splitterMain"));
  // Neither pane can be dragged down to zero width.
  splitter->setChildrenCollapsible(false);
  splitter->setHandleWidth(3);

  // Left: the folder tree over the free-space bar.
  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(0);
  tvFolders_ = new QTreeView(left);
  tvFolders_->setObjectName(QStringLiteral("tvFolders"));
  tvFolders_->setAccessibleName(tr("Folders"));
  tvFolders_->setHeaderHidden(true);
  tvFolders_->setUniformRowHeights(true);
  tvFolders_->setIndentation(19);
  tvFolders_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvFolders_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Stretch 1 gives the tree all spare height above the free-space frame.
  leftLayout->addWidget(tvFolders_, 1);

  auto* gbSpace = new QFrame(left);
  gbSpace->setObjectName(QStringLiteral("gbSpace"));
  gbSpace->setAccessibleName(tr("Free space"));
  gbSpace->setFrameShape(QFrame::StyledPanel);
  auto* spaceLayout = new QHBoxLayout(gbSpace);
  spaceLayout->setContentsMargins(6, 4, 6, 4);
  gSpace_ = new QProgressBar(gbSpace);
  gSpace_->setObjectName(QStringLiteral("gSpace"));
  gSpace_->setAccessibleName(tr("Used space"));
  gSpace_->setRange(0, 100);
  gSpace_->setValue(0);
  gSpace_->setTextVisible(false);
  // No text and a fixed 12-pixel height; the figure itself is shown by lFreeSpace_ beside it.
  gSpace_->setFixedHeight(12);
  gSpace_->setMinimumWidth(60);
  spaceLayout->addWidget(gSpace_, 1);
  spaceLayout->addWidget(Label(tr("Free space:"), gbSpace));
  // The member keeps the pointer, and the object name lets other code find the label with
  // findChild.
  lFreeSpace_ = Label(tr("0 MB"), gbSpace, "lFreeSpace");
  spaceLayout->addWidget(lFreeSpace_);
  leftLayout->addWidget(gbSpace);

  // Right: file list, buttons bar, upload area, size line / progress group.
  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  lwItems_ = new QTreeView(right);
  lwItems_->setObjectName(QStringLiteral("lwItems"));
  lwItems_->setAccessibleName(tr("Files"));
  lwItems_->setRootIsDecorated(false);
  lwItems_->setItemsExpandable(false);
  lwItems_->setUniformRowHeights(true);
  lwItems_->setAllColumnsShowFocus(true);
  lwItems_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lwItems_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lwItems_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With CustomContextMenu, the view emits customContextMenuRequested instead of showing a menu
  // itself.
  lwItems_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Mouse tracking gives the viewport MouseMove events without a button held; eventFilter passes
  // them to fileListMouse.
  lwItems_->setMouseTracking(true);
  // Stretch 201 against 192 for the upload area shares spare height nearly evenly, the file list
  // slightly more; the bars between have no stretch.
  rightLayout->addWidget(lwItems_, 201);
  // Shown over the empty file list while no account is loaded.
  auto* hintLayout = new QVBoxLayout(lwItems_->viewport());
  auto* lSignIn = new QLabel(lwItems_->viewport());
  lSignIn->setObjectName(QStringLiteral("lAccountHint"));
  lSignIn->setAlignment(Qt::AlignCenter);
  lSignIn->setWordWrap(true);
  // Selectable, so the user can copy the sign-in command that FormShow puts into it.
  lSignIn->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lSignIn->hide();
  hintLayout->addWidget(lSignIn);

  auto* gbButtons = new QFrame(right);
  gbButtons->setObjectName(QStringLiteral("gbButtons"));
  auto* buttonsLayout = new QHBoxLayout(gbButtons);
  buttonsLayout->setContentsMargins(4, 2, 8, 2);
  auto* toolBar2 = new QToolBar(gbButtons);
  toolBar2->setObjectName(QStringLiteral("ToolBar2"));
  toolBar2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolBar2->setIconSize(QSize(24, 24));
  toolBar2->addAction(action("tbSelectFiles"));
  toolBar2->addAction(action("tbClearAll"));
  toolBar2->addSeparator();
  toolBar2->addAction(action("tbUpload"));
  buttonsLayout->addWidget(toolBar2);
  auto* lUnavailable = Label(tr("unavailable"), gbButtons, "lUnavailable");
  QFont bold = lUnavailable->font();
  bold.setBold(true);
  lUnavailable->setFont(bold);
  lUnavailable->setStyleSheet(QStringLiteral("color: red"));
  lUnavailable->hide();
  buttonsLayout->addWidget(lUnavailable);
  buttonsLayout->addStretch(1);
  // One real check box stands for the two pictures that alternated as one.
  iCheckbox_ = new QCheckBox(gbButtons);
  iCheckbox_->setObjectName(QStringLiteral("iCheckbox"));
  iCheckbox_->setAccessibleName(tr("Clear list after upload"));
  // Starts checked, matching ctx_.ClearAfterUpload = true in FormCreate. No toggled handler runs
  // here, because the connection is made a few lines later.
  iCheckbox_->setChecked(true);
  auto* lClear = Label(tr("Clear list after upload"), gbButtons, "lClearAfterUpload");
  // The buddy links the caption to the box. The event filter makes a mouse release on the caption
  // toggle the box.
  lClear->setBuddy(iCheckbox_);
  lClear->installEventFilter(this);
  buttonsLayout->addWidget(iCheckbox_);
  buttonsLayout->addWidget(lClear);
  // Each toggle goes through setClearAfterUpload, so the context flag follows the box.
  connect(iCheckbox_, &QCheckBox::toggled, this, [this](bool on) { setClearAfterUpload(on); });
  rightLayout->addWidget(gbButtons);

  rightLayout->addWidget(buildUploadArea(), 192);
  rightLayout->addWidget(buildBottomRight());

  splitter->addWidget(left);
  splitter->addWidget(right);
  // Stretch factors and initial sizes both use the design widths 216 and 494, so extra width is
  // shared in that ratio.
  splitter->setStretchFactor(0, 216);
  splitter->setStretchFactor(1, 494);
  splitter->setSizes({216, 494});
  outer->addWidget(splitter, 1);
  setCentralWidget(central);

  status_ = new ElidingLabel(this);
  status_->setObjectName(QStringLiteral("StatusBar1Text"));
  status_->setAccessibleName(tr("Status"));
  QFont small = status_->font();
  // The status text uses 90% of the default point size.
  small.setPointSizeF(small.pointSizeF() * 0.9);
  status_->setFont(small);
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));
  statusBar()->addWidget(status_, 1);
  statusBar()->setSizeGripEnabled(true);

  // Help texts of the status bar follow the mouse.
  for (QWidget* w : {central, static_cast<QWidget*>(lwUploadFiles_), lwUploadFiles_->viewport(),
                     static_cast<QWidget*>(tvFolders_), tvFolders_->viewport(),
                     static_cast<QWidget*>(lwItems_), lwItems_->viewport(),
                     static_cast<QWidget*>(gbUploadProgress_), static_cast<QWidget*>(toolBar1_)})
    w->installEventFilter(this);
  // Mouse tracking on the central widget gives MouseMove over the bare background too, so its help
  // text appears without a click.
  central->setMouseTracking(true);
  // Drops stay off until ButtonEnabled turns them on together with the commands.
  setAcceptDrops(false);
}

QWidget* TfMain::buildTopArea() {
  auto* top = new QWidget(this);
  auto* v = new QVBoxLayout(top);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* bars = new QHBoxLayout;
  bars->setContentsMargins(0, 0, 0, 0);
  toolBar1_ = new QToolBar(top);
  toolBar1_->setObjectName(QStringLiteral("ToolBar1"));
  toolBar1_->setIconSize(QSize(24, 24));
  toolBar1_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (const char* n : {"tbBack", "tbForward", "tbUp"}) toolBar1_->addAction(action(n));
  toolBar1_->addSeparator();
  for (const char* n : {"tbCopy", "tbCut", "tbPaste", "tbDelete"}) toolBar1_->addAction(action(n));
  toolBar1_->addSeparator();
  toolBar1_->addAction(action("tbNewFolder"));
  toolBar1_->addSeparator();
  toolBar1_->addAction(action("tbRefresh"));
  // Stretch 1 keeps the navigation and edit bar wide and pushes the Exit bar to the right edge.
  bars->addWidget(toolBar1_, 1);
  auto* toolBar3 = new QToolBar(top);
  toolBar3->setObjectName(QStringLiteral("ToolBar3"));
  toolBar3->setIconSize(QSize(24, 24));
  toolBar3->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolBar3->addAction(action("tbExit"));
  bars->addWidget(toolBar3);
  v->addLayout(bars);

  auto* gbTop = new QFrame(top);
  gbTop->setObjectName(QStringLiteral("gbTop"));
  auto* h = new QHBoxLayout(gbTop);
  h->setContentsMargins(6, 3, 6, 5);
  auto* lPath = Label(tr("Path:"), gbTop, "lPath");
  lPath->setStyleSheet(QStringLiteral("color: #404040"));
  h->addWidget(lPath);
  // Read-only; it starts with the root caption.
  ePath_ = new QLineEdit(tr("My Drennix"), gbTop);
  ePath_->setObjectName(QStringLiteral("ePath"));
  ePath_->setAccessibleName(tr("Path"));
  ePath_->setReadOnly(true);
  h->addWidget(ePath_, 3);
  lFileDownloadLink_ = Label(tr("Download link:"), gbTop, "lFileDownloadLink");
  h->addWidget(lFileDownloadLink_);
  // Starts with kDownloadLinkWaitText and hidden, together with its caption and the Go button. The
  // event filter selects the whole link on a mouse release.
  eFileDownloadLink_ = new QLineEdit(QString::fromLatin1(kDownloadLinkWaitText), gbTop);
  eFileDownloadLink_->setObjectName(QStringLiteral("eFileDownloadLink"));
  eFileDownloadLink_->setReadOnly(true);
  eFileDownloadLink_->setToolTip(tr("File download link"));
  eFileDownloadLink_->setAccessibleName(tr("File download link"));
  eFileDownloadLink_->installEventFilter(this);
  h->addWidget(eFileDownloadLink_, 4);
  sbGo_ = new QToolButton(gbTop);
  sbGo_->setObjectName(QStringLiteral("sbGo"));
  sbGo_->setAutoRaise(true);
  sbGo_->setIcon(ThemeIcon(QStringLiteral("go-jump")));
  sbGo_->setText(tr("Go"));
  sbGo_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  sbGo_->setToolTip(tr("Go"));
  sbGo_->setAccessibleName(tr("Go"));
  h->addWidget(sbGo_);
  lFileDownloadLink_->hide();
  eFileDownloadLink_->hide();
  sbGo_->hide();
  v->addWidget(gbTop);
  return top;
}

// The background captions and the upload list share grid cell 0,0, so whichever is visible fills
// the area. The list starts hidden, leaving the drag-here captions.
QWidget* TfMain::buildUploadArea() {
  auto* area = new QWidget(this);
  auto* grid = new QGridLayout(area);
  grid->setContentsMargins(0, 0, 0, 0);
  gbBkGround_ = new QFrame(area);
  gbBkGround_->setObjectName(QStringLiteral("gbBkGround"));
  auto* bg = new QVBoxLayout(gbBkGround_);
  bg->addStretch(1);
  for (auto [name, text] :
       {std::pair{"lSelectFiles1",
                  tr("Select files for uploading by clicking 'Select files' button ")},
        std::pair{"lSelectFiles2", tr("or just by dragging files here")}}) {
    QLabel* l = Label(text, gbBkGround_, name);
    QFont f = l->font();
    f.setBold(true);
    // A pixel size, not a point size, so the captions keep the same 14 pixels whatever the
    // desktop's font settings.
    f.setPixelSize(14);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Rgb(47, 114, 208));
    l->setPalette(p);
    bg->addWidget(l);
  }
  bg->addStretch(1);
  grid->addWidget(gbBkGround_, 0, 0);
  // The upload list's view; its model and delegate come with the upload feature.
  lwUploadFiles_ = new QTreeView(area);
  lwUploadFiles_->setObjectName(QStringLiteral("lwUploadFiles"));
  lwUploadFiles_->setAccessibleName(tr("Upload list"));
  lwUploadFiles_->setRootIsDecorated(false);
  lwUploadFiles_->setUniformRowHeights(true);
  lwUploadFiles_->hide();
  grid->addWidget(lwUploadFiles_, 0, 0);
  return area;
}

// The size line and the progress group are stacked; the progress group starts hidden, so only the
// size line shows.
QWidget* TfMain::buildBottomRight() {
  auto* box = new QWidget(this);
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  gbSize_ = new QFrame(box);
  gbSize_->setObjectName(QStringLiteral("gbSize"));
  gbSize_->setFrameShape(QFrame::StyledPanel);
  auto* size = new QHBoxLayout(gbSize_);
  size->setContentsMargins(8, 4, 8, 4);
  lSizeLimit_ = Label(QString::fromStdString(SizeLimitCaption(0)), gbSize_, "lSizeLimit");
  size->addWidget(lSizeLimit_);
  size->addStretch(1);
  size->addWidget(Label(tr("Total size:"), gbSize_));
  lTotalSize_ = Label(tr("0 KB"), gbSize_, "lTotalSize");
  size->addWidget(lTotalSize_);
  stack->addWidget(gbSize_);

  // Shown instead of the size line while an upload runs (the upload feature switches them).
  gbUploadProgress_ = new QFrame(box);
  gbUploadProgress_->setObjectName(QStringLiteral("gbUploadProgress"));
  gbUploadProgress_->setFrameShape(QFrame::StyledPanel);
  gbUploadProgress_->setToolTip(tr("Upload progress"));
  gbUploadProgress_->setAccessibleName(tr("Upload progress"));
  // Two lines, so that the three figures never run into each other in the narrow right pane:
  //   Uploaded:       <figure>          Time left: <figure>
  //   Transfer rate:  <figure>                         Stop
  // Each figure's column is wide enough for its widest expected text (from the font), so the
  // captions do not move while the figures change.
  auto* prog = new QGridLayout(gbUploadProgress_);
  prog->setContentsMargins(8, 4, 8, 4);
  prog->setHorizontalSpacing(6);
  prog->setVerticalSpacing(2);
  auto figure = [this](const QString& text, const char* name, const QString& widest) {
    QLabel* l = Label(text, gbUploadProgress_, name);
    // Example: for the widest text "999,999,999 KB (100%)" the label never gets narrower than that
    // text's advance plus 6 px. The "Time left:" caption in column 3 therefore stays put while the
    // figure grows.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(widest) + 6);
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return l;
  };
  prog->addWidget(Label(tr("Uploaded:"), gbUploadProgress_), 0, 0);
  prog->addWidget(figure(tr("0 KB (0%)"), "lUploaded", QStringLiteral("999,999,999 KB (100%)")),
                  0, 1);
  prog->addWidget(Label(tr("Time left:"), gbUploadProgress_), 0, 3);
  prog->addWidget(figure(tr("0 sec"), "lTimeLeft", QStringLiteral("9999999 sec")), 0, 4);
  prog->addWidget(Label(tr("Transfer rate:"), gbUploadProgress_), 1, 0);
  prog->addWidget(figure(tr("0 KB/sec"), "lTransferRate", QStringLiteral("999999.9 KB/sec")), 1,
                  1);
  prog->setColumnStretch(2, 1);  // the free room lies between the two pairs
  auto* sbStop = new QToolButton(gbUploadProgress_);
  sbStop->setObjectName(QStringLiteral("sbStopButton"));
  sbStop->setAutoRaise(true);
  sbStop->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Made here, after createActions, so the readiness loop there did not reach it. Its rule is
  // Always, so once a feature marks it ready it is enabled whatever the busy count.
  QAction* stop = makeAction("sbStop", tr("Stop"), "process-stop");
  sbStop->setDefaultAction(stop);
  sbStop->setAccessibleName(tr("Stop"));
  sbStop->hide();
  // The button keeps its place while hidden, so the group's height stays the same.
  QSizePolicy keep = sbStop->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  sbStop->setSizePolicy(keep);
  // Spans columns 3 and 4 of the second row, right-aligned under the "Time left" pair.
  prog->addWidget(sbStop, 1, 3, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
  gbUploadProgress_->hide();
  stack->addWidget(gbUploadProgress_);
  return box;
}

void TfMain::createMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  QMenu* mMain = bar->addMenu(tr("Main"));
  mMain->setObjectName(QStringLiteral("mnMain"));
  // Each separator gets an object name, so it can be found like the other menu items.
  auto sep = [this](QMenu* m, const char* name) {
    QAction* s = m->addSeparator();
    s->setObjectName(QLatin1String(name));
  };
  mMain->addAction(action("SelectFiles1"));
  mMain->addAction(action("Upload1"));
  sep(mMain, "N5");
  mMain->addAction(action("OpenDrennix1"));
  mMain->addAction(action("Logout1"));
  sep(mMain, "N4");
  mMain->addAction(action("Exit1"));
  QMenu* mSettings = bar->addMenu(tr("Settings"));
  mSettings->setObjectName(QStringLiteral("mnSettings"));
  mSettings->addAction(action("UploadOptions1"));
  mSettings->addAction(action("ViewLog1"));
  QMenu* mHelp = bar->addMenu(tr("Help"));
  mHelp->setObjectName(QStringLiteral("mnHelp"));
  mHelp->addAction(action("Helphints1"));
  sep(mHelp, "N1");
  for (const char* n : {"License1", "ermsodUse1", "Sendfeedback1", "Checkforupdates1"})
    mHelp->addAction(action(n));
  sep(mHelp, "N3");
  mHelp->addAction(action("About2"));

  // The popup of the Select button. Both its items are Rule::Always and not ready at start, so
  // they stay disabled until a feature marks them ready.
  pmSelect_ = new QMenu(this);
  pmSelect_->setObjectName(QStringLiteral("pmSelect"));
  pmSelect_->addAction(action("SelectFiles2"));
  pmSelect_->addAction(action("SelectFolder1"));

  // The file list's context menu; it only holds the actions, and the view's
  // customContextMenuRequested signal is not connected here.
  pmItems_ = new QMenu(this);
  pmItems_->setObjectName(QStringLiteral("pmItems"));
  pmItems_->addAction(action("OpenDownloadPage1"));
  sep(pmItems_, "N6");
  QMenu* arrange = pmItems_->addMenu(tr("Arrange Icons By"));
  arrange->setObjectName(QStringLiteral("ArrangeIconsBy1Menu"));
  arrange->menuAction()->setObjectName(QStringLiteral("ArrangeIconsBy1"));
  for (const char* n : {"Name1", "Size1", "Type1", "Time1"}) arrange->addAction(action(n));
  pmItems_->addAction(action("Refreshcurrentfo1"));
  sep(pmItems_, "N10");
  for (const char* n : {"Cut1", "Copy1", "Paste1"}) pmItems_->addAction(action(n));
  sep(pmItems_, "N9");
  for (const char* n : {"Delete1", "Rename1"}) pmItems_->addAction(action(n));
  sep(pmItems_, "N2");
  pmItems_->addAction(action("Newfolder1"));

  pmTray_ = new QMenu(this);
  pmTray_->setObjectName(QStringLiteral("pmTray"));
  pmTray_->addAction(action("Restore1"));
  pmTray_->addSeparator();
  pmTray_->addAction(action("about1"));
  pmTray_->addSeparator();
  pmTray_->addAction(action("Exit2"));

  // Commands of this window.
  auto exitClick = [this] {
    // Closes only when the user answers OK; Cancel leaves the window as it is.
    if (confirmExit()) close();
  };
  for (const char* n : {"tbExit", "Exit1", "Exit2"})
    connect(action(n), &QAction::triggered, this, exitClick);
  connect(action("tbSelectFiles"), &QAction::triggered, this, [this] {
    // The menu opens upwards from the buttons bar, as its items sit above the upload area.
    QWidget* bar = findChild<QWidget*>(QStringLiteral("gbButtons"));
    // Falls back to the cursor position when the buttons bar is not found.
    QPoint at = bar ? bar->mapToGlobal(QPoint(0, 0)) : QCursor::pos();
    // Example: with the bar's top at global y 400 and a menu 60 px high, the menu opens at y 340,
    // its bottom edge on the bar's top.
    at.ry() -= pmSelect_->sizeHint().height();
    pmSelect_->popup(at);
  });
  // The menu item triggers the toolbar action, so both open the same popup.
  connect(action("SelectFiles1"), &QAction::triggered, action("tbSelectFiles"), &QAction::trigger);
  connect(action("Restore1"), &QAction::triggered, this, &TfMain::bringToFront);
}

void TfMain::createTray() {
  trayFrames_ = TrayFrames();
  // QList::value gives an empty icon when no frame exists, instead of reading past the end.
  tray_ = new QSystemTrayIcon(trayFrames_.value(0), this);
  tray_->setObjectName(QStringLiteral("CoolTrayIcon1"));
  tray_->setToolTip(windowTitle());
  tray_->setContextMenu(pmTray_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) bringToFront();
  });
  // The icon is shown only where a tray exists; the object exists either way, so setTrayFrame and
  // the tray menu need no checks.
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void TfMain::SetColors() {
  Fill(centralWidget(), Rgb(242, 251, 255));
  Fill(gbBkGround_, Rgb(242, 251, 255));
  // gbButtons has no member pointer, so it is found by name; if it is not found, it keeps its
  // default colours.
  if (auto* b = findChild<QFrame*>(QStringLiteral("gbButtons"))) Fill(b, Rgb(186, 222, 255));
  Fill(gbSize_, Rgb(215, 236, 255));
  Fill(gbUploadProgress_, Rgb(215, 236, 255));
  // The Base role colours the list's item area, so the empty upload list matches the background.
  QPalette up = lwUploadFiles_->palette();
  up.setColor(QPalette::Base, Rgb(242, 251, 255));
  lwUploadFiles_->setPalette(up);
  // The free-space bar starts light blue; FillSpaceBar recolours it by the used share.
  ShowSpaceBar(ComputeSpaceBar(0, 0));
  // A disabled file list keeps a white background.
  QPalette items = lwItems_->palette();
  items.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
  lwItems_->setPalette(items);
}

// --- Start-up ------------------------------------------------------------------------------

void TfMain::FormCreate() {
  // 1. The file type table.
  CreateExtensionList();
  // 4. Files dropped from the desktop are taken once the commands are enabled.
  setAcceptDrops(false);
  // 5. Flags.
  ctx_.ClearAfterUpload = true;
  ctx_.StartingUp = true;
  ctx_.FirstUploadProcess = true;
  ctx_.CheckUpdatesAtStart = true;
  ctx_.UpdateCheckByUser = false;
  // 6. Data folder and the files in it.
  ctx_.paths = MakeAppPaths(ctx_.appDataFolder);
  ctx_.log.setLogFile(ctx_.paths.LogFile);
  // 7. A log begun on an earlier day goes.
  ctx_.log.ClearLogFile(true);
  // 8. (The latest version is the update checker's own.)
  // 9.-10. Options, then the one service proxy built from them.
  GetUserOptions(ctx_.UserOptions, ctx_.paths.OptionsFile, ctx_.log);
  // The proxy is built from the options read on the previous line, so the options must be loaded
  // first.
  ctx_.ServiceProxy.replace(
      CreateServiceProxy(ctx_.UserOptions, ServiceEndpointAt(ctx_.serviceRoot)));
  // 12.
  ctx_.TreeChangeGuard = true;
  ctx_.session.AccountActive = true;
}

// Returns false when a login window is set and it fails or leaves the session not signed in.
// Without one, it tries a remembered login; on failure it shows the sign-in hint over the file
// list and still returns true, leaving the account unloaded.
bool TfMain::FormShow() {
  if (showLoginWindow) {
    if (!showLoginWindow(*this) || !ctx_.session.SignedIn) return false;
  } else if (!signInWithRememberedLogin()) {
    setAccountHint(tr("Not signed in.\n\nSign in once with\n"
                      "zoroduzo-cli login EMAIL --remember\n"
                      "and start Drennix Zoroduzo again."));
    return true;
  }
  // The user's paths come from the signed-in login and are set before the account load starts.
  SetUserPaths();
  startAccountLoad();
  // Paths given on the command line join the upload list (the upload feature takes them).
  if (!commandLinePaths_.isEmpty()) emit localPathsDropped(commandLinePaths_);
  return true;
}

void TfMain::SetUserPaths() { zd::SetUserPaths(ctx_.paths, ctx_.session.UserLogin()); }

// Runs on every WindowActivate, but only the first activation acts: it clears StartingUp.
void TfMain::FormActivate() {
  if (!ctx_.StartingUp) return;
  ctx_.StartingUp = false;
}

bool TfMain::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QMainWindow::event(e);
}

// showNormal first undoes a minimize or the hide done when minimizing into the tray; raise and
// activateWindow then bring the window above others.
void TfMain::bringToFront() {
  if (isMinimized() || !isVisible()) showNormal();
  show();
  raise();
  activateWindow();
}

// Only text between pairs of double quotes counts; characters outside quotes are ignored, empty
// quotes give no path, and an unclosed quote drops its partial path. Example: the text "/a b.txt"
// x "" "/c" yields /a b.txt and /c.
void TfMain::WMCopyData(const QString& text) {
  // A second start's paths: the text of double-quoted paths, split here into paths.
  QStringList paths;
  QString current;
  bool inQuotes = false;
  for (QChar c : text) {
    if (c == u'"') {
      if (inQuotes && !current.isEmpty()) paths << current;
      current.clear();
      inQuotes = !inQuotes;
    } else if (inQuotes) {
      current += c;
    }
  }
  if (!paths.isEmpty()) emit localPathsDropped(paths);
}

// --- Commands ------------------------------------------------------------------------------

void TfMain::beginBusy() {
  // A nesting counter: only the step from 0 to 1 recomputes the states, so overlapping operations
  // disable the commands once.
  if (++busy_ == 1) applyCommandState();
}

void TfMain::endBusy() {
  // It never goes below zero, and only the last endBusy re-enables. Example: two beginBusy calls
  // then two endBusy calls enable on the second end.
  if (busy_ > 0 && --busy_ == 0) applyCommandState();
}

// Searches recursively by object name, so unlike action() it also reaches actions parented below
// the window. Unknown names are ignored, and each call recomputes every command state.
void TfMain::setCommandReady(const QString& objectName, bool ready) {
  QAction* a = findChild<QAction*>(objectName);
  if (!a) return;
  a->setProperty("zdReady", ready);
  applyCommandState();
}

// False for unknown names and for actions whose readiness was never set.
bool TfMain::isCommandReady(const QString& objectName) const {
  QAction* a = findChild<QAction*>(objectName);
  return a && a->property("zdReady").toBool();
}

// Commands are on only when no operation is busy, the account is loaded and only-exit mode is off.
void TfMain::applyCommandState() {
  ButtonEnabled(busy_ == 0 && accountLoaded_ && !onlyExit_);
}

void TfMain::ButtonEnabled(bool value) {
  // The engine's own calls cannot enable anything while an operation still holds a count.
  value = value && busy_ == 0 && accountLoaded_ && !onlyExit_;
  // Without an uploadRowCount hook the upload list counts as empty, so the UploadRows commands
  // stay off.
  const int rows = uploadRowCount ? uploadRowCount() : 0;
  // Before the coordinator exists, a default Navigation is used for the Back and Forward checks.
  const Navigation& nav = coordinator_ ? coordinator_->navigation() : Navigation();
  for (const CommandSpec& c : kCommands) {
    QAction* a = action(c.name);
    if (!a) continue;
    const bool ready = a->property("zdReady").toBool();
    // Readiness gates every rule, and Always commands take only their readiness. Example: Logout1
    // ready with value true is enabled; value false disables it; not ready disables it either way.
    bool on = ready;
    switch (c.rule) {
      case Rule::Always: break;
      case Rule::Value: on = on && value; break;
      case Rule::Back: on = on && value && nav.CanBack(); break;
      case Rule::Forward: on = on && value && nav.CanForward(); break;
      case Rule::Up: on = on && value && selectedNodeHasParent(); break;
      case Rule::UploadRows: on = on && value && rows > 0; break;
    }
    // In only-exit mode, only the Always commands keep their readiness-based state.
    if (onlyExit_ && c.rule != Rule::Always) on = false;
    a->setEnabled(on);
  }
  // tbExit is enabled in every case, even if a feature marked it not ready.
  action("tbExit")->setEnabled(true);
  tvFolders_->setEnabled(value);
  lwItems_->setEnabled(value);
  // Drops from the desktop are taken exactly while the commands are enabled.
  setAcceptDrops(value);
  // The signal fires only on a change, so repeated recomputes do not notify the features again.
  if (value != commandsEnabled_) {
    commandsEnabled_ = value;
    emit commandsEnabledChanged(value);
  }
}

// Sets onlyExit_, which applyCommandState and ButtonEnabled then apply to every command.
void TfMain::OnlyExitEnabled() {
  onlyExit_ = true;
  applyCommandState();
}

// Only the OK answer counts as yes; any other result returns false.
bool TfMain::confirmExit() {
  return ctx_.dialogs.show("Exit program", "Are you sure you want to exit now?",
                           DialogIcon::Question, DialogButtons::OkCancel) == DialogResult::Ok;
}

// Called from the box's toggled signal and from other code. The box is set only when it disagrees,
// so the box and ctx_.ClearAfterUpload end up equal either way.
void TfMain::setClearAfterUpload(bool value) {
  ctx_.ClearAfterUpload = value;
  if (iCheckbox_->isChecked() != value) iCheckbox_->setChecked(value);
}

void TfMain::setStatusText(const QString& text) { status_->setText(text); }

// Empty text hides the hint; any other text shows it over the file list and becomes its accessible
// name.
void TfMain::setAccountHint(const QString& text) {
  auto* hint = findChild<QLabel*>(QStringLiteral("lAccountHint"));
  hint->setText(text);
  hint->setAccessibleName(text);
  hint->setVisible(!text.isEmpty());
}
QString TfMain::statusText() const { return status_->text(); }

// Out-of-range indexes are ignored; TrayFrames supplies indexes 0 to 5.
void TfMain::setTrayFrame(int index) {
  if (index >= 0 && index < trayFrames_.size()) tray_->setIcon(trayFrames_.at(index));
}

// Checked each time it is called, so a minimize hides the window only while a tray exists.
bool TfMain::hidesToTray() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

// --- Window events ---------------------------------------------------------------------------

bool TfMain::eventFilter(QObject* watched, QEvent* e) {
  if (!lwItems_ || !tvFolders_ || !lwUploadFiles_ || !gbUploadProgress_)  // still building
    return QMainWindow::eventFilter(watched, e);
  const auto type = e->type();
  // Enter and every MouseMove update the hint, but the text is set only when it differs, so moving
  // inside one region does not reset the label each time.
  if (type == QEvent::Enter || type == QEvent::MouseMove) {
    const char* hint = nullptr;
    if (watched == tvFolders_ || watched == tvFolders_->viewport())
      hint = kHintTree;
    else if (watched == lwItems_ || watched == lwItems_->viewport())
      hint = kHintItems;
    else if (watched == gbUploadProgress_)
      hint = kHintProgress;
    else if (watched == toolBar1_)
      hint = kHintToolbar;
    else if (watched == centralWidget() || watched == lwUploadFiles_ ||
             watched == lwUploadFiles_->viewport())
      hint = kHintBackground;
    if (hint && status_->text() != QLatin1String(hint)) setStatusText(QLatin1String(hint));
  }
  // Moves and releases on the file-list viewport are passed on but not consumed, so the view still
  // handles them.
  if (watched == lwItems_->viewport() &&
      (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease))
    fileListMouse(e);
  // A key press is swallowed only when fileListKeyPress reports it handled.
  if (watched == lwItems_ && type == QEvent::KeyPress &&
      fileListKeyPress(static_cast<QKeyEvent*>(e)))
    return true;
  // Any click in the link field selects the whole link, and the release is consumed so the field
  // does not process it.
  if (watched == eFileDownloadLink_ && type == QEvent::MouseButtonRelease) {
    eFileDownloadLink_->selectAll();
    return true;
  }
  // Clicking the caption toggles the check box; the caption is matched by object name because no
  // member points at it.
  if (type == QEvent::MouseButtonRelease && watched->objectName() == "lClearAfterUpload") {
    iCheckbox_->toggle();
    return true;
  }
  return QMainWindow::eventFilter(watched, e);
}

void TfMain::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // The base class runs first. A minimize while a tray exists then hides the window, queued so the
  // hide runs after the state change has been processed rather than inside it.
  if (e->type() == QEvent::WindowStateChange && isMinimized() && hidesToTray()) {
    // Minimized into the tray; double click or "Restore" brings it back.
    QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
  }
}

void TfMain::closeEvent(QCloseEvent* e) {
  // The close box asks nothing; workers are stopped, none is waited for here.
  coordinator_->shutdown();
  if (tray_) tray_->hide();
  e->accept();
}

// Accepted as soon as one URL is a local file; otherwise the base class handles it. These events
// arrive only while ButtonEnabled has turned drops on.
void TfMain::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) {
    for (const QUrl& u : e->mimeData()->urls())
      if (u.isLocalFile()) {
        e->acceptProposedAction();
        return;
      }
  }
  QMainWindow::dragEnterEvent(e);
}

// Non-local URLs are skipped, and a drop without any local file does nothing. bringToFront runs
// before the signal, so the window is already raised when the receivers handle the paths.
void TfMain::dropEvent(QDropEvent* e) {
  QStringList paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths << u.toLocalFile();
  if (paths.isEmpty()) return;
  e->acceptProposedAction();
  bringToFront();
  emit localPathsDropped(paths);
}

}  // namespace zd::ui
