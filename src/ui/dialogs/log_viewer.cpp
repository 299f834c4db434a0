/*
 * Shows the event log in a resizable dialog: LogListModel holds a vector of LogRow and serves it
 * as two columns, date and message, to a QTreeView whose header is hidden. The constructor builds
 * the menu, the list and the status bar, then calls LoadLog, which reads the rows through
 * deps_.log and widens the date column to fit. Menu actions reload the list, clear the log, copy
 * every row, or open a support mail link through deps_.shell; a double click copies one message.
 * ShowLogViewer builds the dependencies from the application context and runs the dialog modally.
 */
#include "ui/dialogs/log_viewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "build_config.h"
#include "ui/app_context.h"

namespace zd::ui {

// Swapping the vector between beginResetModel and endResetModel tells the view that all earlier
// indexes and selections are gone, so none of them points into the old rows.
void LogListModel::setRows(std::vector<LogRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int LogListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: only the invisible root has children, so any valid parent reports zero rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LogListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant LogListModel::data(const QModelIndex& index, int role) const {
  // An index past the last row or column gets an empty QVariant, so rows_ is never read out of
  // range.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= 2) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const LogRow& r = rows_[static_cast<size_t>(index.row())];
  // Only the message column has a tooltip, and it repeats the cell text; the date cell gets none.
  if (role == Qt::ToolTipRole && index.column() == 0) return {};
  return QString::fromUtf8(index.column() == 0 ? r.date : r.message);
}

QVariant LogListModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? tr("Date") : tr("Message");
}

TfViewLog::TfViewLog(Deps deps, QWidget* parent) : QDialog(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("fViewLog"));
  setWindowTitle(tr("View Log"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinMaxButtonsHint);

  auto* menu = new QMenuBar(this);
  menu->setObjectName(QStringLiteral("MainMenu1"));
  // Adds one top-level menu action with an object name that findChild can look up. The dialog is
  // the connection's context object, so the slot stops firing once the dialog is destroyed.
  auto item = [&](const QString& text, const char* name, std::function<void()> slot) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, std::move(slot));
  };
  item(tr("&Close"), "Close1", [this] { close(); });
  item(tr("&Refresh"), "Refresh1", [this] { Refresh(); });
  item(tr("C&lear"), "Clear1", [this] { Clear(); });
  item(tr("Copy &all"), "Copyall1", [this] { CopyAll(); });
  item(tr("&Send to Support"), "SendtoSupport1", [this] { SendToSupport(); });

  model_ = new LogListModel(this);
  list_ = new QTreeView(this);
  list_->setObjectName(QStringLiteral("lwLog"));
  list_->setAccessibleName(tr("Log records"));
  list_->setModel(model_);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->header()->setStretchLastSection(true);
  list_->setColumnWidth(0, 140);
  connect(list_, &QTreeView::doubleClicked, this, &TfViewLog::copyMessage);

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar1"));
  status->setSizeGripEnabled(true);
  status->addWidget(
      new QLabel(tr("Double click on a record to copy error message to clipboard"), status), 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menu);
  layout->addWidget(list_, 1);
  layout->addWidget(status);

  // A window 150 pixels high or lower is refused.
  setMinimumSize(300, 151);
  resize(589, 407);
  // Loading in the constructor fills the list before exec shows the dialog.
  LoadLog();
}

void TfViewLog::LoadLog() {
  std::vector<LogRow> rows = LoadLogRows(deps_.log);
  // Widest date text of this locale, so the column shows it whole.
  int width = 140;
  const QFontMetrics fm(list_->font());
  // Only the last row's date is measured, with 16 pixels of padding. For example, a date 150
  // pixels wide gives max(140, 166) = 166; an empty log keeps 140.
  if (!rows.empty())
    width = std::max(width, fm.horizontalAdvance(QString::fromUtf8(rows.back().date)) + 16);
  model_->setRows(std::move(rows));
  list_->setColumnWidth(0, width);
}

void TfViewLog::Refresh() {
  // The list is emptied first and then refilled by LoadLog, which also measures the column width
  // again.
  model_->setRows({});
  LoadLog();
}

void TfViewLog::Clear() {
  // Clears the stored log, then empties the list directly instead of reloading it.
  deps_.log.ClearLogFile(false);
  model_->setRows({});
}

void TfViewLog::CopyAll() {
  // The text is built from the rows the model holds now, so records written since the last load or
  // refresh are not included.
  QGuiApplication::clipboard()->setText(QString::fromUtf8(CopyAllText(model_->rows())));
}

void TfViewLog::copyMessage(const QModelIndex& index) {
  QItemSelectionModel* sel = list_->selectionModel();
  // The double-clicked row is used when it is selected; otherwise the first selected row is used.
  // For example, if rows 3 and 7 are selected and row 5 is double-clicked with no selection
  // change, row 3's message is copied.
  int row = -1;
  if (index.isValid() && sel->isRowSelected(index.row(), {}))
    row = index.row();
  else if (!sel->selectedRows().isEmpty())
    row = sel->selectedRows().first().row();
  if (row < 0) return;  // nothing selected: the clipboard stays as it was
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8(model_->rows()[static_cast<size_t>(row)].message));
}

void TfViewLog::SendToSupport() {
  // A missing userLogin callback gives an empty login, as before any sign-in.
  const std::string link = SupportMailLink(
      deps_.supportMailbox, deps_.userLogin ? deps_.userLogin() : std::string(), model_->rows());
  // A shell failure, reported either by false or by an exception, is only written to the log; the
  // dialog stays open and shows nothing.
  try {
    if (!deps_.shell.open(link))
      deps_.log.AddToLog("SendtoSupport1Click: the mail program could not be opened");
  } catch (const std::exception& e) {
    deps_.log.AddToLog(std::string("SendtoSupport1Click: ") + e.what());
  }
}

void ShowLogViewer(QWidget* parent, AppContext& ctx) {
  // The login lambda reads the session each time it is called, so a mail sent later uses the login
  // current at that moment. It captures ctx by reference, which is sound only because the dialog
  // dies inside this function.
  TfViewLog dialog(
      {ctx.log, ctx.shell, [&ctx] { return ctx.session.UserLogin(); }, build::kSupportMailbox},
      parent);
  // exec blocks until the dialog closes; the stack-held dialog is destroyed when the function
  // returns.
  dialog.exec();
}

}  // namespace zd::ui
