/*
 * Implements the upload engine's list and window ports on the list model and the named widgets.
 * Row states, row redraws and progress go to the queue's merging calls, so a burst from a worker
 * reaches the GUI thread as one latest value per row or per bar. Every other change is wrapped in
 * a lambda handed to the queue's step(): on the GUI thread it runs at once after a flush, and from
 * a worker it runs later in its place in the order. Each process step has a "Here" counterpart
 * that does the widget work on the GUI thread. busy_ pairs beginBusy with endBusy, and a
 * one-second timer animates the tray frames.
 */
#include "ui/upload/upload_adapters.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTreeView>

#include "browser/size_text.h"
#include "ui/upload/port_queue.h"
#include "ui/upload/upload_list_model.h"

namespace zd::ui {
namespace {

// findChild searches the whole tree below root. A null root gives a null pointer, and a QPointer
// turns null when its widget is destroyed, so every user checks before touching the widget.
template <typename T>
QPointer<T> Named(QObject* root, const char* name) {
  return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Only tree and table views have a header here; any other view gets null, and ApplyUploadColumns
// then leaves it alone.
QHeaderView* HeaderOf(QAbstractItemView* list) {
  if (auto* tree = qobject_cast<QTreeView*>(list)) return tree->header();
  if (auto* table = qobject_cast<QTableView*>(list)) return table->horizontalHeader();
  return nullptr;
}

// Any UploadWidgets member may be missing, so a null widget is skipped instead of dereferenced.
void SetVisible(QWidget* w, bool visible) {
  if (w) w->setVisible(visible);
}

QString Qs(const std::string& s) { return QString::fromStdString(s); }

// A figure never shows cut: its label grows to the widest text it has shown.
void SetFigure(QLabel* label, const QString& text) {
  if (!label) return;
  label->setText(text);
  const int wide = label->fontMetrics().horizontalAdvance(text) + 6;
  if (label->minimumWidth() < wide) label->setMinimumWidth(wide);
}

}  // namespace

// Each name is looked up on its own, so a missing widget leaves only its own pointer null.
UploadWidgets UploadWidgets::Find(QObject* root) {
  UploadWidgets w;
  w.list = Named<QAbstractItemView>(root, "lwUploadFiles");
  w.totalSize = Named<QLabel>(root, "lTotalSize");
  w.upload = Named<QAction>(root, "tbUpload");
  w.upload1 = Named<QAction>(root, "Upload1");
  w.clearAll = Named<QAction>(root, "tbClearAll");
  w.unavailable = Named<QWidget>(root, "lUnavailable");
  w.hint1 = Named<QWidget>(root, "lSelectFiles1");
  w.hint2 = Named<QWidget>(root, "lSelectFiles2");
  w.checked = Named<QWidget>(root, "iCheckbox");
  w.unchecked = Named<QWidget>(root, "iCheckbox_unchecked");
  w.progressGroup = Named<QWidget>(root, "gbUploadProgress");
  w.sizeGroup = Named<QWidget>(root, "gbSize");
  w.uploaded = Named<QLabel>(root, "lUploaded");
  w.timeLeft = Named<QLabel>(root, "lTimeLeft");
  w.transferRate = Named<QLabel>(root, "lTransferRate");
  w.stop = Named<QWidget>(root, "sbStop");
  // Falls back to the second name only when the first finds nothing.
  if (!w.stop) w.stop = Named<QWidget>(root, "sbStopButton");  // a button showing the action
  return w;
}

void ApplyUploadColumns(QAbstractItemView* list, bool uploadMode) {
  QHeaderView* header = HeaderOf(list);
  // A header with fewer sections than the model's columns, for example before the model is set, is
  // left unchanged.
  if (!header || header->count() < UploadListModel::ColumnCount) return;
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(0);
  // The name takes what the other columns leave, in both layouts.
  header->setSectionResizeMode(UploadListModel::ColName, QHeaderView::Stretch);
  header->setSectionResizeMode(UploadListModel::ColResult, QHeaderView::Fixed);
  header->setSectionResizeMode(UploadListModel::ColMark, QHeaderView::Fixed);
  header->setSectionResizeMode(UploadListModel::ColSize, QHeaderView::Interactive);
  header->setSectionResizeMode(UploadListModel::ColType, QHeaderView::Interactive);
  // ColMark is Fixed, so this width of 16 stays put when the user drags other columns.
  header->resizeSection(UploadListModel::ColMark, 16);
  // Upload mode shows Result and hides Size and Type; list mode does the reverse.
  header->setSectionHidden(UploadListModel::ColResult, !uploadMode);
  header->setSectionHidden(UploadListModel::ColSize, uploadMode);
  header->setSectionHidden(UploadListModel::ColType, uploadMode);
  if (uploadMode) {
    header->resizeSection(UploadListModel::ColResult, 160);
  } else {
    header->resizeSection(UploadListModel::ColSize, 70);
    header->resizeSection(UploadListModel::ColType, 90);
  }
}

// ---- UploadListAdapter ----

UploadListAdapter::UploadListAdapter(UploadListModel& model, UploadWidgets& widgets,
                                     UploadPortQueue& queue)
    : model_(model), w_(widgets), q_(queue) {}

void UploadListAdapter::setRows(const std::vector<UploadRow>& rows) {
  // The flush comes first so that changes queued earlier, such as states for the old rows, land
  // before the rows are replaced. From a worker the vector is captured by value, because the
  // lambda runs after this call has returned.
  if (q_.onGuiThread()) {
    q_.flush();
    model_.setRows(rows);
  } else {
    q_.step([this, rows] { model_.setRows(rows); });
  }
}

void UploadListAdapter::setRowState(int32_t entryIndex, EntryState state) {
  // Coalesced by the queue: two states for the same row within one batch leave only the last.
  q_.rowState(entryIndex, state);
}

void UploadListAdapter::setAllRowStates(const std::vector<EntryState>& states) {
  if (q_.onGuiThread()) {
    q_.flush();
    model_.setAllRowStates(states);
  } else {
    q_.step([this, states] { model_.setAllRowStates(states); });
  }
}

void UploadListAdapter::repaintRow(int32_t entryIndex) { q_.repaint(entryIndex); }

void UploadListAdapter::setUploadColumns(bool uploadMode) {
  // Always a step; on the GUI thread it runs at once after the flush.
  q_.step([this, uploadMode] {
    model_.setUploadMode(uploadMode);
    model_.flushChanges();  // the layout changes now: show the rows' new states with it
    ApplyUploadColumns(w_.list, uploadMode);
  });
}

void UploadListAdapter::setTotalSize(int64_t totalBytes, bool exceedsFreeSpace) {
  q_.step([this, totalBytes, exceedsFreeSpace] {
    if (!w_.totalSize) return;
    SetFigure(w_.totalSize, Qs(SizeWithComma(totalBytes)));
    const Rgb c = TotalSizeColor(exceedsFreeSpace);
    QPalette pal = w_.totalSize->palette();
    pal.setColor(QPalette::WindowText, QColor(c.r, c.g, c.b));
    w_.totalSize->setPalette(pal);
  });
}

void UploadListAdapter::setUploadCaption(const std::string& caption) {
  q_.step([this, caption] {
    if (w_.upload) w_.upload->setText(Qs(caption));
    if (w_.upload1) w_.upload1->setText(Qs(caption));
  });
}

void UploadListAdapter::setListCommandsEnabled(bool clearAllEnabled, bool uploadEnabled) {
  q_.step([this, clearAllEnabled, uploadEnabled] {
    // When the hook is set, it alone decides, and the actions are not touched here.
    if (listCommandsChanged) return listCommandsChanged(clearAllEnabled, uploadEnabled);
    if (w_.clearAll) w_.clearAll->setEnabled(clearAllEnabled);
    if (w_.upload) w_.upload->setEnabled(uploadEnabled);
    if (w_.upload1) w_.upload1->setEnabled(uploadEnabled);
  });
}

void UploadListAdapter::setUnavailableVisible(bool visible) {
  q_.step([this, visible] { SetVisible(w_.unavailable, visible); });
}

void UploadListAdapter::showList() {
  q_.step([this] {
    SetVisible(w_.list, true);
    SetVisible(w_.hint1, false);
    SetVisible(w_.hint2, false);
  });
}

void UploadListAdapter::setClearAfterUploadChecked(bool checked) {
  q_.step([this, checked] {
    if (clearAfterUploadChanged) return clearAfterUploadChanged(checked);
    SetVisible(w_.checked, checked);
    SetVisible(w_.unchecked, !checked);
  });
}

// ---- UploadWindowAdapter ----

UploadWindowAdapter::UploadWindowAdapter(UploadListModel& model, UploadWidgets& widgets,
                                         UploadPortQueue& queue, Hooks hooks)
    : model_(model), w_(widgets), q_(queue), hooks_(std::move(hooks)) {
  // The tray picture advances once a second while a process runs.
  trayTimer_.setInterval(1000);
  QObject::connect(&trayTimer_, &QTimer::timeout, [this] { advanceTrayFrame(); });
}

// Only the latest snapshot of a batch reaches showProgress, through the queue's progress callback.
void UploadWindowAdapter::setProgress(const ProgressDisplay& d) { q_.progress(d); }

void UploadWindowAdapter::showProgress(const ProgressDisplay& d) {
  model_.setProgress(d.BarPosition, Qs(d.ProgressText));
  SetFigure(w_.uploaded, Qs(d.Uploaded));
  SetFigure(w_.timeLeft, Qs(d.TimeLeft));
  SetFigure(w_.transferRate, Qs(d.TransferRate));
  if (hooks_.setTrayHint) hooks_.setTrayHint(Qs(d.TrayHint));
}

std::string UploadWindowAdapter::caption() {
  std::lock_guard<std::mutex> lock(captionMutex_);
  // Only the GUI thread refreshes caption_ from the hook. A worker gets the value cached at the
  // last GUI-thread call, for example by processStartingHere. The mutex guards the string between
  // the two.
  if (q_.onGuiThread() && hooks_.caption) caption_ = hooks_.caption().toStdString();
  return caption_;
}

void UploadWindowAdapter::processStarting() {
  q_.step([this] { processStartingHere(); });
}

void UploadWindowAdapter::processStartingHere() {
  caption();  // read now, for the workers' progress texts
  SetVisible(w_.stop, false);
  SetVisible(w_.sizeGroup, false);
  SetVisible(w_.progressGroup, true);
  if (hooks_.hideDownloadLink) hooks_.hideDownloadLink();
  // busy_ keeps beginBusy from being called twice when processStarting repeats, and lets
  // processClosedHere call endBusy only when it is owed.
  if (!busy_ && hooks_.beginBusy) hooks_.beginBusy();
  busy_ = true;
}

void UploadWindowAdapter::processRunning() {
  q_.step([this] { processRunningHere(); });
}

void UploadWindowAdapter::processRunningHere() {
  SetVisible(w_.stop, true);
  // Resetting to 0 and advancing at once shows frame 1 straight away instead of after the first
  // one-second tick.
  trayFrame_ = 0;
  advanceTrayFrame();
  trayTimer_.start();
}

void UploadWindowAdapter::advanceTrayFrame() {
  // For example 0 becomes 1, 4 becomes 5, and 5 wraps to 1.
  trayFrame_ = trayFrame_ % 5 + 1;  // 1..5, the idle picture 0 is left out
  if (hooks_.setTrayFrame) hooks_.setTrayFrame(trayFrame_);
}

void UploadWindowAdapter::processEnded(const UploadOutcome& outcome) {
  q_.step([this, outcome] { processEndedHere(outcome); });
}

void UploadWindowAdapter::processEndedHere(const UploadOutcome& outcome) {
  trayTimer_.stop();
  trayFrame_ = 0;
  if (hooks_.setTrayFrame) hooks_.setTrayFrame(0);
  SetVisible(w_.stop, false);
  // A stopped process gets no notification; only a completed or failed one does.
  if (outcome.end == UploadOutcome::End::Stopped) return;  // the user is at the window
  // A notification needs both hooks set and the window reported as hidden.
  if (hooks_.notify && hooks_.windowHidden && hooks_.windowHidden()) {
    const bool ok = outcome.end == UploadOutcome::End::Completed;
    // Each "\n\r" pair in the summary becomes a single "\n" before it is shown.
    hooks_.notify(ok ? QStringLiteral("Upload completed") : QStringLiteral("Upload error"),
                  Qs(outcome.Summary).replace(QLatin1String("\n\r"), QLatin1String("\n")));
  }
}

void UploadWindowAdapter::processClosed() {
  q_.step([this] { processClosedHere(); });
}

void UploadWindowAdapter::processClosedHere() {
  SetVisible(w_.progressGroup, false);
  SetVisible(w_.sizeGroup, true);
  if (busy_ && hooks_.endBusy) hooks_.endBusy();
  busy_ = false;
  if (hooks_.redrawSpaceBar) hooks_.redrawSpaceBar();
}

void UploadWindowAdapter::spaceUsedChanged() {
  // Not queued: the hook runs on whatever thread calls this.
  if (hooks_.spaceUsedChanged) hooks_.spaceUsedChanged();
}

void UploadWindowAdapter::folderContentChanged(int64_t folderId) {
  // Also not queued; the hook gets the folder id on the caller's thread.
  if (hooks_.folderContentChanged) hooks_.folderContentChanged(folderId);
}

}  // namespace zd::ui
