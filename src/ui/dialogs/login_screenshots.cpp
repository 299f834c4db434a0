// The login window, its waiting state and the loading window as named pictures for
// scripts/screenshots.
#include "ui/dialogs/login_feature.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "ui/dialogs/loading_window.h"
#include "ui/main_window.h"
#include "ui/screenshots.h"

namespace zd::ui {

namespace {

// The reference service holds the next sign-in check for a while, so that the waiting state
// stays on screen long enough for its picture.
void HoldNextSignIn(const AppContext& ctx) {
  QNetworkAccessManager net;
  QNetworkRequest request(QUrl(QString::fromStdString(
      ctx.serviceRoot + "/admin/fail?op=isExistsLoginPassword&n=1&kind=delay&ms=8000")));
  QNetworkReply* reply = net.post(request, QByteArray());
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
}

// A login window as after a logout: remembered credentials filled in, nothing started.
void ShowLogin(TfMain& w, bool waiting) {
  AppContext& ctx = w.context();
  const bool startingUp = ctx.StartingUp;
  ctx.StartingUp = false;
  if (waiting) HoldNextSignIn(ctx);
  TfLogin login(ctx, ProgramLoginWindowEnv(ctx, nullptr), &w);
  if (waiting) QTimer::singleShot(0, &login, [&login] { login.LoginClick(); });
  login.exec();
  ctx.StartingUp = startingUp;
}

}  // namespace

void RegisterLoginScreenshots() {
  static bool registered = false;  // once per process, however many windows are made
  if (registered) return;
  registered = true;
  RegisterScreenshot({"login", true, {[](TfMain& w) { ShowLogin(w, false); }}});
  RegisterScreenshot({"login-waiting", true, {[](TfMain& w) { ShowLogin(w, true); }}});
  RegisterScreenshot({"loading", true, {[](TfMain& w) {
                        LoadingWindowEnv env;
                        env.finished = [] { return false; };
                        TfLoading loading(w.context(), std::move(env), &w);
                        loading.exec();
                      }}});
}

}  // namespace zd::ui
