#pragma once
// Set-up shared by the Qt tests of the main window: a fresh context for a window with its own
// data folder, and an answer to the next message box that the window opens.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>

#include "ui/app_context.h"

namespace zd::test {

// A service address where nothing listens, for windows that must not reach a service.
inline const std::string kNoService = "http://127.0.0.1:9";

// A context whose data folder is `dataFolder` and whose service and web pages are at `serviceUrl`.
inline std::unique_ptr<ui::AppContext> NewAppContext(const std::string& dataFolder,
                                                     const std::string& serviceUrl = kNoService) {
  auto ctx = std::make_unique<ui::AppContext>();
  ctx->appDataFolder = dataFolder;
  ctx->serviceRoot = serviceUrl;
  ctx->webRoot = serviceUrl;
  return ctx;
}

// What the answered box said; `seen` counts the boxes answered.
struct BoxAnswer {
  QString title, text;
  int seen = 0;
};

// Answers the next message box that offers `button` with it, once the box is open (it is looked
// for every 10 ms, `tries` times); records its title and text.
inline void AnswerNextBox(QMessageBox::StandardButton button, BoxAnswer* out, int tries = 3000) {
  QTimer::singleShot(10, [button, out, tries] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->button(button)) {
      if (tries > 0) AnswerNextBox(button, out, tries - 1);
      return;
    }
    ++out->seen;
    out->title = box->windowTitle();
    out->text = box->text();
    box->button(button)->click();
  });
}

}  // namespace zd::test
