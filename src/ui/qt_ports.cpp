#include "ui/qt_ports.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

namespace zd::ui {

bool QtUiThread::isUiThread() const {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

void QtUiThread::runSync(std::function<void()> fn) {
  if (isUiThread()) {
    fn();
    return;
  }
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        try {
          fn();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

void QtUiThread::post(std::function<void()> fn) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

DialogResult QtDialogs::show(const std::string& caption, const std::string& text, DialogIcon icon,
                             DialogButtons buttons) {
  DialogResult result = DialogResult::Ok;
  ui_.runSync([&] {
    QMessageBox::Icon qicon = icon == DialogIcon::Information ? QMessageBox::Information
                              : icon == DialogIcon::Question  ? QMessageBox::Question
                              : icon == DialogIcon::Warning   ? QMessageBox::Warning
                                                              : QMessageBox::Critical;
    QMessageBox::StandardButtons std = buttons == DialogButtons::Ok ? QMessageBox::Ok
                                       : buttons == DialogButtons::OkCancel
                                           ? QMessageBox::Ok | QMessageBox::Cancel
                                           : QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(qicon, QString::fromStdString(caption), QString::fromStdString(text), std,
                    parent_.data());
    open_.emplace_back(&box);
    int answer = box.exec();
    std::erase_if(open_, [&](const QPointer<QMessageBox>& p) { return p.isNull() || p == &box; });
    switch (answer) {
      case QMessageBox::Cancel: result = DialogResult::Cancel; break;
      case QMessageBox::Yes: result = DialogResult::Yes; break;
      case QMessageBox::No: result = DialogResult::No; break;
      default: result = DialogResult::Ok; break;
    }
  });
  return result;
}

void QtDialogs::closeByCaption(const std::string& caption) {
  ui_.post([this, caption] {
    for (auto& box : open_)
      if (box && box->windowTitle() == QString::fromStdString(caption)) box->done(QMessageBox::Ok);
  });
}

bool QtShell::open(const std::string& target) {
  bool ok = false;
  ui_.runSync([&] {
    QString t = QString::fromStdString(target);
    QUrl url = QFileInfo::exists(t) ? QUrl::fromLocalFile(t) : QUrl(t);
    ok = url.isValid() && QDesktopServices::openUrl(url);
  });
  return ok;
}

}  // namespace zd::ui
