// A proxy set in the options takes effect for the very next service call, without a restart.
#include <gtest/gtest.h>

#include "core/options_form.h"
#include "service/service_proxy.h"
#include "service/soap_desktop_app.h"
#include "support/canned_http_server.h"
#include "support/fakes.h"
#include "support/tiny_proxy.h"

namespace zd {
namespace {

std::string Ok() {
  return test::CannedHttpServer::Reply(
      200, "OK", "text/xml",
      "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><r><x>true</x>"
      "</r></e:Body></e:Envelope>");
}

TEST(OptionsProxy, AppliedProxyCarriesTheNextCallAndUntickingGoesDirectAgain) {
  if (!test::TinyProxy::Binary()) GTEST_SKIP() << "tinyproxy is not installed";
  test::TinyProxy proxy;
  test::CannedHttpServer origin;
  test::TempDir dir;
  EventLog log(dir.file("errors.log"));
  const ServiceEndpoint ep{origin.url() + "/servlet/services/DesktopApp", "urn:ns"};
  TUserOptions options = DefaultUserOptions();
  // The holder starts with a proxy built from the default options. recreate swaps in a new one
  // built from the current options, and ApplyOptions runs it when the settings change.
  ServiceProxyHolder holder(CreateServiceProxy(options, ep));
  auto recreate = [&] { holder.replace(CreateServiceProxy(options, ep)); };
  // Queues an OK answer, calls through whatever proxy the holder holds now, and returns the Via
  // header of the latest request. An empty result means the call went direct.
  auto via = [&] {
    origin.reply(Ok());
    EXPECT_TRUE(holder.get()->hasRightUpload());
    return origin.requests().back().header("Via");
  };

  EXPECT_EQ(via(), "");
  OptionsForm form = FillOptionsForm(options, log, [] { return std::nullopt; });
  form.UseProxy = true;
  form.ProxyServer = "127.0.0.1";
  form.ProxyPort = std::to_string(proxy.port());
  // No error from validation is required before the options are applied.
  ASSERT_FALSE(ValidateOptions(form).has_value());
  ApplyOptions(form, options, recreate);
  // The very next call after applying goes through the proxy, with no new holder and no restart.
  EXPECT_NE(via().find("tinyproxy"), std::string::npos);

  form.UseProxy = false;
  // Unticking and applying again rebuilds the proxy with UseProxy false.
  ApplyOptions(form, options, recreate);
  EXPECT_EQ(via(), "");
  EXPECT_EQ(options.ProxyPort, proxy.port());  // kept for the next time it is ticked
}

}  // namespace
}  // namespace zd
