// The HTTP exchange of a call against a scripted server: what goes on the wire, and which
// failure each kind of answer gives.
#include <gtest/gtest.h>

#include "service/soap_desktop_app.h"
#include "service/soap_wire.h"
#include "support/canned_http_server.h"

namespace zd {
namespace {

// Password argument for every call here; the tests treat it as opaque text that must reach the
// request body unchanged.
constexpr const char* kPw = "md5:0123456789ABCDEF0123456789ABCDEF";

// Wraps a body fragment in a minimal SOAP 1.1 envelope, using the soapenv prefix the scripted
// answers use.
std::string Envelope(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soapenv:Envelope "
         "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>" +
         body + "</soapenv:Body></soapenv:Envelope>";
}

// Builds a whole 200 text/xml reply whose envelope nests result two levels deep, as r holding x.
// extraHeaders adds raw header lines, each of which must end in CRLF, for example a Set-Cookie
// line.
std::string Ok(const std::string& result, const std::string& extraHeaders = "") {
  return test::CannedHttpServer::Reply(200, "OK", "text/xml; charset=utf-8",
                                       Envelope("<r><x>" + result + "</x></r>"), extraHeaders);
}

// Points a proxy at the scripted server's servlet path with namespace urn:ns. The options default
// to DefaultUserOptions, so the HTTP proxy settings stay off unless a test passes other options.
std::shared_ptr<DesktopApp> ProxyFor(const test::CannedHttpServer& server,
                                     TUserOptions options = DefaultUserOptions()) {
  return CreateServiceProxy(options, {server.url() + "/servlet/services/DesktopApp", "urn:ns"});
}

// Checks the request line, the SOAPAction header (an empty quoted string), a Content-Type of
// exactly text/xml with no charset, and the absence of an Expect header, so the server never has
// to send 100 Continue before the body comes.
TEST(SoapHttp, PostsTheDocumentWithSoapHeaders) {
  test::CannedHttpServer server;
  server.reply(Ok("1234"));
  EXPECT_EQ(ProxyFor(server)->getFreeSpace("a@b.c", kPw), 1234);
  // at(0) throws if the server saw no request, so a missing call fails the test instead of reading
  // past the end.
  const auto req = server.requests().at(0);
  // head holds the raw request head; the text before its first CRLF is the request line.
  EXPECT_EQ(req.head.substr(0, req.head.find("\r\n")),
            "POST /servlet/services/DesktopApp HTTP/1.1");
  EXPECT_EQ(req.header("SOAPAction"), "\"\"");
  EXPECT_EQ(req.header("Content-Type"), "text/xml");
  EXPECT_FALSE(req.hasHeader("Expect"));
  // The body must match what BuildSoapRequest gives for the same method and parameters, in the
  // same order.
  EXPECT_EQ(req.body,
            BuildSoapRequest("urn:ns", "getFreeSpace",
                             {{"login", std::string("a@b.c")}, {"password", std::string(kPw)}}));
}

// One scripted reply and the exact ServiceError text it must produce.
struct StatusCase {
  const char* name;
  std::string reply;
  std::string message;  // with {URL} for the endpoint address
};

// The table shows the rules. 404, 401, 407, 302 and 503 fail on status, with the text "reason
// (code) - 'URL'"; an empty reason is replaced by the standard one, for example 503 becomes
// Service Unavailable. A 200 or 500 reply goes on to the Content-Type check: text/html or
// text/plain fails there even with status 500. A text/xml 500 yields its faultstring, and other
// XML yields the parser's error. Transport failures end in " - URL:... - SOAPAction:\"\"".
TEST(SoapHttp, FailureTable) {
  const std::vector<StatusCase> cases = {
      {"404", test::CannedHttpServer::Reply(404, "Not Found", "text/html", "<html/>"),
       "Not Found (404) - '{URL}'"},
      {"401 is a status failure", test::CannedHttpServer::Reply(401, "Unauthorized", "", ""),
       "Unauthorized (401) - '{URL}'"},
      {"407 is a status failure",
       test::CannedHttpServer::Reply(407, "Proxy Authentication Required", "", ""),
       "Proxy Authentication Required (407) - '{URL}'"},
      {"redirect is not followed",
       test::CannedHttpServer::Reply(302, "Found", "", "", "Location: http://127.0.0.1:1/\r\n"),
       "Found (302) - '{URL}'"},
      {"status without reason text", test::CannedHttpServer::Reply(503, "", "", ""),
       "Service Unavailable (503) - '{URL}'"},
      {"500 with a fault",
       test::CannedHttpServer::Reply(
           500, "Internal Server Error", "text/xml",
           Envelope("<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>"
                    "uploadCancelFile no file</faultstring></soapenv:Fault>")),
       "uploadCancelFile no file"},
      {"500 that is no envelope",
       test::CannedHttpServer::Reply(500, "Internal Server Error", "application/xml", "<error/>"),
       "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, :error found"},
      {"HTML page of a proxy",
       test::CannedHttpServer::Reply(200, "OK", "text/html", "<html>blocked</html>"),
       "Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\""},
      {"plain text with charset",
       test::CannedHttpServer::Reply(500, "Oops", "Text/Plain; charset=UTF-8", "oops"),
       "Received content of invalid Content-Type setting: Text/Plain; charset=UTF-8 - SOAP "
       "expects \"text/xml\""},
      {"dropped connection", test::CannedHttpServer::kDrop,
       "Empty reply from server - URL:{URL} - SOAPAction:\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server per case makes this case's reply the first and only one it serves.
    test::CannedHttpServer server;
    server.reply(c.reply);
    const std::string url = server.url() + "/servlet/services/DesktopApp";
    std::string expected = c.message;
    // Each server listens on its own port, so the first {URL} is replaced with the real endpoint;
    // 5 is the length of "{URL}".
    if (auto p = expected.find("{URL}"); p != std::string::npos) expected.replace(p, 5, url);
    try {
      // uploadCancelFile returns nothing, so only a thrown ServiceError passes the case. Any other
      // exception type escapes the loop and fails the whole test.
      ProxyFor(server)->uploadCancelFile("a", kPw, 1);
      ADD_FAILURE() << "no failure";
    } catch (const ServiceError& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
}

TEST(SoapHttp, ConnectFailureIsATransportFailure) {
  int port;
  {
    // Destroying the server at the closing brace releases the port, so the later connect is
    // expected to be refused, unless another process takes the port in between.
    test::CannedHttpServer closed;  // a port that was just free
    port = closed.port();
  }
  const std::string url =
      "http://127.0.0.1:" + std::to_string(port) + "/servlet/services/DesktopApp";
  auto proxy = CreateServiceProxy(DefaultUserOptions(), {url, "urn:ns"});
  try {
    proxy->hasRightUpload();
    FAIL();
  } catch (const ServiceError& e) {
    const std::string m = e.what();
    // Only the start of the connect error is fixed; the rest of the message may vary, so it is
    // searched for.
    EXPECT_NE(m.find("Failed to connect to 127.0.0.1 port " + std::to_string(port)),
              std::string::npos)
        << m;
    // Whatever the cause, the message ends with the endpoint and the empty SOAPAction.
    EXPECT_EQ(m.substr(m.find(" - URL:")), " - URL:" + url + " - SOAPAction:\"\"");
  }
}

TEST(SoapHttp, OnlyHttpEndpoints) {
  auto proxy = CreateServiceProxy(DefaultUserOptions(), {"file:///etc/hostname", "urn:ns"});
  try {
    proxy->hasRightUpload();
    FAIL();
  } catch (const ServiceError& e) {
    // rfind(prefix, 0) == 0 is a starts-with test: the file endpoint is refused by protocol, and
    // no file is read.
    EXPECT_EQ(std::string(e.what()).rfind("Protocol \"file\" not supported", 0), 0u) << e.what();
  }
}

TEST(SoapHttp, SilentServerEndsInATimeOut) {
  test::CannedHttpServer server;
  // kHang makes the server accept the connection but never answer.
  server.reply(test::CannedHttpServer::kHang);
  SoapHttpSettings s;
  s.endpoint = server.url() + "/servlet/services/DesktopApp";
  // SoapHttpSettings is built directly, and the app wraps its own CurlSoapTransport, so the
  // timeouts can be set below what ProxyFor would give.
  s.receiveTimeoutMs = s.sendTimeoutMs = 1000;  // the rule of the 60 s default, shortened
  SoapDesktopApp app("urn:ns", std::make_shared<CurlSoapTransport>(s));
  try {
    app.hasRightUpload();
    FAIL();
  } catch (const ServiceError& e) {
    const std::string m = e.what();
    // A connection that sends nothing ends with the stall message, not the overall-deadline
    // message of the next test.
    EXPECT_EQ(m.rfind("Operation too slow", 0), 0u) << m;
    EXPECT_EQ(m.substr(m.find(" - URL:")), " - URL:" + s.endpoint + " - SOAPAction:\"\"");
  }
}

TEST(SoapHttp, DrippingAnswerEndsAtTheOverallDeadline) {
  test::CannedHttpServer server;
  // Head at once, then a byte every 200 ms: never slow enough for the stall time-out, and
  // far longer in all than the deadline of a 1 s time-out.
  server.reply(test::CannedHttpServer::kDrip + Ok(std::string(400, ' ') + "true"));
  SoapHttpSettings s;
  s.endpoint = server.url() + "/servlet/services/DesktopApp";
  // All three timeouts are 1 s. At a byte every 200 ms, the 400 padding spaces alone would take 80
  // s, far past any deadline derived from them.
  s.connectTimeoutMs = s.receiveTimeoutMs = s.sendTimeoutMs = 1000;
  SoapDesktopApp app("urn:ns", std::make_shared<CurlSoapTransport>(s));
  try {
    app.hasRightUpload();
    FAIL() << "a dripping answer was waited for to its end";
  } catch (const ServiceError& e) {
    const std::string m = e.what();
    // The message starts with the transport's own text and carries this code's explanation before
    // the URL part.
    EXPECT_EQ(m.rfind("Operation timed out after ", 0), 0u) << m;
    EXPECT_NE(m.find("the answer came too slowly - URL:" + s.endpoint), std::string::npos) << m;
  }
}

// 600,000,000 bytes is more than 512 MiB (536,870,912), so the head alone is enough to refuse. The
// single body byte drips in, and the refusal must come before waiting for the rest.
TEST(SoapHttp, AnswerAnnouncedLargerThanTheLimitIsRefusedBeforeItsBody) {
  test::CannedHttpServer server;
  // The head announces 600 MB; the body never comes.
  server.reply(std::string(test::CannedHttpServer::kDrip) +
               "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 600000000\r\n\r\n<");
  SoapHttpSettings s;
  s.endpoint = server.url() + "/servlet/services/DesktopApp";
  s.receiveTimeoutMs = s.sendTimeoutMs = 1000;
  SoapDesktopApp app("urn:ns", std::make_shared<CurlSoapTransport>(s));
  try {
    app.hasRightUpload();
    FAIL();
  } catch (const ServiceError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("The answer is larger than 512 MiB - URL:", 0), 0u)
        << e.what();
  }
}

// The three replies are served in order. Only the first sets the session cookie, so cookies in the
// later requests can only come from state kept outside the proxy objects.
TEST(SoapHttp, CookiesAndConnectionsOutliveCallsAndProxies) {
  test::CannedHttpServer server;
  server.reply(Ok("true", "Set-Cookie: JSESSIONID=abc123; Path=/\r\n"));
  server.reply(Ok("true"));
  server.reply(Ok("true"));
  EXPECT_TRUE(ProxyFor(server)->hasRightUpload());
  EXPECT_TRUE(ProxyFor(server)->hasRightUpload());  // a new proxy, as after the Options dialog
  // A separate thread with a third proxy still sends the cookie but opens its own connection; that
  // makes two connections in all.
  std::thread([&] { EXPECT_TRUE(ProxyFor(server)->hasRightUpload()); }).join();
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_FALSE(reqs[0].hasHeader("Cookie"));
  EXPECT_EQ(reqs[1].header("Cookie"), "JSESSIONID=abc123");
  EXPECT_EQ(reqs[2].header("Cookie"), "JSESSIONID=abc123");
  EXPECT_EQ(reqs[0].connection, reqs[1].connection);  // the thread's connection is reused
  EXPECT_EQ(server.connections(), 2);                 // the other thread has its own
}

// ApplyProxyOptions changes nothing while UseProxy is false, even when every proxy field is
// filled.
TEST(SoapHttp, ProxyOptionsOnlyWhenSwitchedOn) {
  TUserOptions o = DefaultUserOptions();
  o.ProxyServer = "proxy.local";
  o.ProxyPort = 3128;
  o.ProxyUser = "u";
  o.ProxyPassword = "p";
  o.Authenticate = true;
  SoapHttpSettings s;
  ApplyProxyOptions(o, s);
  EXPECT_EQ(s.proxy, "");
  o.UseProxy = true;
  ApplyProxyOptions(o, s);
  // Host and port are joined with a colon.
  EXPECT_EQ(s.proxy, "proxy.local:3128");
  EXPECT_TRUE(s.proxyAuthenticate);
  EXPECT_EQ(s.proxyUser, "u");
  o.Authenticate = false;
  ApplyProxyOptions(o, s);
  // Turning Authenticate off also clears the user, so no stale credentials remain in the settings.
  EXPECT_FALSE(s.proxyAuthenticate);
  EXPECT_EQ(s.proxyUser, "");
  // The proxy options leave the 60 s timeout defaults as they are.
  EXPECT_EQ(s.connectTimeoutMs, 60000);
  EXPECT_EQ(s.receiveTimeoutMs, 60000);
}

}  // namespace
}  // namespace zd
