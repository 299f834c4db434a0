#pragma once
// The log viewer TfViewLog: the event log as a two-column list without headers (date text,
// message), with the menu Close, Refresh, Clear, Copy all and Send to Support. A double click
// copies one record's message. Works before sign-in (the mail subject then names no login).
// GUI thread only.
#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "core/log_view.h"
#include "core/ports.h"

class QTreeView;

namespace zd::ui {

struct AppContext;

// Opens the log viewer modally.
void ShowLogViewer(QWidget* parent, AppContext& ctx);

// The rows of the log for the list view (plain object under the view; no item per row).
class LogListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void setRows(std::vector<LogRow> rows);
  const std::vector<LogRow>& rows() const { return rows_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

 private:
  std::vector<LogRow> rows_;
};

class TfViewLog : public QDialog {
  Q_OBJECT
 public:
  struct Deps {
    EventLog& log;
    Shell& shell;
    std::function<std::string()> userLogin;  // "" before the first sign-in attempt
    std::string supportMailbox;
  };
  TfViewLog(Deps deps, QWidget* parent = nullptr);

  void LoadLog();
  void Refresh();
  void Clear();
  void CopyAll();
  void SendToSupport();
  LogListModel* model() const { return model_; }

 private:
  void copyMessage(const QModelIndex& index);

  Deps deps_;
  LogListModel* model_ = nullptr;
  QTreeView* list_ = nullptr;
};

}  // namespace zd::ui
