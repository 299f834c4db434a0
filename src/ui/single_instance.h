#pragma once
// One running program per user: the first start listens on a per-user local socket; a later
// start connects, asks the first to come forward and ends. The same socket carries texts of
// double-quoted paths to add to the upload list.
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace zd::ui {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QString socketName, QObject* parent = nullptr);
  // True when this process is now the running instance. False when another one answered:
  // it has been asked to come forward (and given `paths` when not empty).
  bool tryBecomePrimary(const QString& paths = {});

 signals:
  void raiseRequested();
  void pathsReceived(const QString& text);

 private:
  void onNewConnection();
  QString name_;
  QLocalServer server_;
};

}  // namespace zd::ui
