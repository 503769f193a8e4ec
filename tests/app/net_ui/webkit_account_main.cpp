// The account window on WebKitGTK against a loopback HTTPS service whose
// certificate comes from a CA made for the test: the login page signs the
// user in through "jsCallCpp", a frame of that page is not heard, and a
// page that does not load reports "load-error". Runs under a display
// (xvfb-run); without one it reports itself skipped.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "net/account.h"
#include "net_fixture.h"
#include "net_ui/account_web_window.h"

namespace nxdesk::test {
namespace {

using pdf::account::AccountWebWindow;

constexpr char kFirst[] = R"({"event":"gettoken","userid":"101","token":"tok-101","username":"first"})";
constexpr char kSecond[] = R"({"event":"gettoken","userid":"202","token":"tok-202","username":"second"})";

std::string Js(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

// A loopback port where nothing listens (any more).
std::uint16_t FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ADD_FAILURE() << "no loopback port";
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// Runs the GTK main loop until done() or 30 s.
bool RunUntil(const std::function<bool()>& done) {
  // Generous: on a loaded machine a new web view's processes can take half a
  // minute to start under the sanitizers; a passing run returns at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

class WebKitAccountTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The bundle the engine trusts besides the system's, read at its start.
    folder_ = new ScratchFolder();
    pki_ = new TestPki(folder_->path());
    ::setenv("NXDESK_CA_FILE", pki_->ca.c_str(), 1);
  }
  static void TearDownTestSuite() {
    pdf::account::ShutdownWebView();
    delete pki_;
    delete folder_;
  }
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }

  static ScratchFolder* folder_;
  static TestPki* pki_;
};
ScratchFolder* WebKitAccountTest::folder_ = nullptr;
TestPki* WebKitAccountTest::pki_ = nullptr;

TEST_F(WebKitAccountTest, TheTopFrameSignsInAFrameIsNotHeardAFailedLoadIsReported) {
  TlsServer server(pki_->server_cert, pki_->server_key, [](const HttpRequest& request, Connection& c) {
    std::string page;
    std::string headers = "Content-Type: text/html; charset=utf-8\r\n";
    if (request.target == "/pdf-login.html") {
      // A cookie offered here must never come back; a new window must not open.
      headers += "Set-Cookie: session=s1; Path=/\r\n";
      page = "<html><body><script>document.cookie='page=p1';window.open('/pdf-login.html?popup');jsCallCpp(" +
             Js(kFirst) + ");</script></body></html>";
    } else if (request.target == "/pdf-login.html?framed") {
      // The frame tries both ways in; the page speaks once it has loaded.
      page = "<html><body><iframe src=\"/pdf-login.html?inner\"></iframe><script>"
             "window.addEventListener('load', function () { jsCallCpp(" + Js(kSecond) + "); });"
             "</script></body></html>";
    } else if (request.target == "/pdf-login.html?inner") {
      page = "<html><body><script>"
             "if (typeof jsCallCpp === 'function') jsCallCpp(" + Js(kFirst) + ");"
             "var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.nxpdf;"
             "if (h) h.postMessage(JSON.stringify({k:'guess',n:1,a:" + Js(kFirst) + ",t:true}));"
             "</script></body></html>";
    }
    c.Send(HttpResponse(page.empty() ? 404 : 200, page, headers));
  });
  nxdesk::ServiceSettings settings = server.Settings(pki_->ca);

  // The login page signs the user in through the controller.
  {
    pdf::account::AccountController::Parts parts;
    parts.window = std::make_unique<AccountWebWindow>(nullptr, settings);
    parts.protector = nxdesk::net::DataProtector(folder_->path() / "key");
    pdf::account::AccountController controller(nxdesk::Utf8ToWide((folder_->path() / "session.dat").string()),
                                               std::move(parts));
    controller.Attach(nullptr, nullptr);
    controller.OpenLoginPage();
    ASSERT_TRUE(controller.IsLoginPageOpen());
    ASSERT_TRUE(RunUntil([&] {
      controller.PollWindow();
      return controller.IsSignedIn() || !controller.IsLoginPageOpen();
    }));
    EXPECT_TRUE(controller.IsSignedIn());
    EXPECT_EQ(controller.CurrentSession().userId, "101");
  }

  // A frame of the login page: neither its jsCallCpp (it has none) nor a
  // post of its own is heard; the page's own call after it is.
  {
    nxdesk::ServiceSettings framed = settings;
    AccountWebWindow window(nullptr, framed);
    ASSERT_TRUE(window.Open(nullptr));
    window.View()->LoadUrl(settings.Origin() + "/pdf-login.html?framed");
    std::string message;
    std::vector<std::string> seen;
    ASSERT_TRUE(RunUntil([&] {
      message = window.TakeMessage();
      if (!message.empty()) seen.push_back(message);
      return message.find("202") != std::string::npos;
    })) << ::testing::PrintToString(seen) << " url " << window.View()->CurrentUrl() << " requests " << server.requests().size();
    EXPECT_EQ(message, kSecond);
    // The frame did load and run; no cookie came back, no window opened.
    bool innerLoaded = false;
    for (const HttpRequest& request : server.requests()) {
      innerLoaded |= request.target == "/pdf-login.html?inner";
      EXPECT_EQ(request.headers.count("cookie"), 0u) << request.target;
      EXPECT_NE(request.target, "/pdf-login.html?popup");
    }
    EXPECT_TRUE(innerLoaded);
  }

  // Nothing listens: the login page fails to load.
  {
    nxdesk::ServiceSettings nowhere = settings;
    nowhere.port = FreePort();
    AccountWebWindow window(nullptr, nowhere);
    ASSERT_TRUE(window.Open(nullptr));
    std::string message;
    ASSERT_TRUE(RunUntil([&] { return !(message = window.TakeMessage()).empty(); }));
    EXPECT_EQ(message, "load-error");
  }
}

TEST_F(WebKitAccountTest, ACertificateOfAnotherCaIsRefused) {
  TlsServer server(pki_->other_server_cert, pki_->other_server_key, [](const HttpRequest&, Connection& c) {
    c.Send(HttpResponse(200, "<html><body><script>jsCallCpp('x')</script></body></html>",
                        "Content-Type: text/html\r\n"));
  });
  AccountWebWindow window(nullptr, server.Settings(pki_->ca));
  ASSERT_TRUE(window.Open(nullptr));
  std::string message;
  ASSERT_TRUE(RunUntil([&] { return !(message = window.TakeMessage()).empty(); }));
  EXPECT_EQ(message, "load-error");
}

}  // namespace
}  // namespace nxdesk::test
