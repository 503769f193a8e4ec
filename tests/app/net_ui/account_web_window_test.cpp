// The account web window over a scripted web view: where it opens, what it
// lets the page do, and what it reports to the account controller.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "net/account.h"
#include "net_ui/account_web_window.h"

namespace nxdesk::test {
namespace {

using pdf::account::AccountWebWindow;
using pdf::account::LoadOutcome;
using pdf::account::ScreenRect;
using pdf::account::ScriptCall;
using pdf::account::WebEngine;
using pdf::account::WebView;

class FakeView final : public WebView {
 public:
  explicit FakeView(ScreenRect r) : rect(r) {}
  void SetCallbacks(Callbacks c) override { callbacks = std::move(c); }
  void SetUserKeyValue(std::string_view key, void* value) override { values[std::string(key)] = value; }
  void* GetUserKeyValue(std::string_view key) const override {
    auto it = values.find(std::string(key));
    return it == values.end() ? nullptr : it->second;
  }
  void SetZoomFactor(double f) override { zoom = f; }
  void DisableCookiesAndNewWindows() override { locked = true; }
  void AddTopFrameScript(std::string s) override { scripts.push_back(std::move(s)); }
  void SetTitle(const nxdesk::wstring& t) override { title = t; }
  void LoadUrl(const std::string& u) override {
    loads.push_back(u);
    url = u;
  }
  void Show() override { shown = true; }
  void BringToFront() override { ++fronts; }
  std::string CurrentUrl() const override { return url; }
  void Destroy() override { *destroyed = true; }

  // The page goes to u: allowed, it becomes the current page.
  bool Navigate(const std::string& u) {
    bool allowed = callbacks.navigation(u);
    if (allowed) url = u;
    return allowed;
  }

  ScreenRect rect;
  Callbacks callbacks;
  std::map<std::string, void*> values;
  double zoom = 0;
  bool locked = false, shown = false;
  std::vector<std::string> scripts, loads;
  nxdesk::wstring title;
  std::string url;
  int fronts = 0;
  std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
};

class FakeEngine final : public WebEngine {
 public:
  bool Start(ScriptHandler h) override {
    ++starts;
    if (!startable) return false;
    handler = std::move(h);
    return true;
  }
  bool IsStarted() const override { return static_cast<bool>(handler); }
  void Shutdown() override { handler = nullptr; }
  int OwnerDpi(pdf::account::OwnerWindow) override { return dpi; }
  ScreenRect WorkArea(pdf::account::OwnerWindow) override { return work; }
  std::unique_ptr<WebView> CreatePopup(pdf::account::OwnerWindow, const ScreenRect& r) override {
    if (!creatable) return nullptr;
    auto view = std::make_unique<FakeView>(r);
    last = view.get();
    return view;
  }
  bool OpenInBrowser(const std::string& u) override {
    browsed.push_back(u);
    return true;
  }

  // "jsCallCpp" called by the page of the last view.
  void Call(ScriptCall call) { handler(*last, call); }
  void Call(const std::string& message, bool top = true) { Call(ScriptCall{1, message, top}); }

  bool startable = true, creatable = true;
  int starts = 0;
  int dpi = 96;
  ScreenRect work{0, 0, 1920, 1040};
  ScriptHandler handler;
  FakeView* last = nullptr;
  std::vector<std::string> browsed;
};

nxdesk::ServiceSettings Settings() {
  nxdesk::ServiceSettings s;
  s.host = "accounts.example.test";
  s.web_domain = "example.test";
  s.signin_prefix = "https://signin.provider.test/";
  return s;
}

constexpr char kGoodLogin[] = R"({"event":"gettoken","userid":12345,"token":"abc.DEF-123","username":"王小明"})";

class AccountWebWindowTest : public ::testing::Test {
 protected:
  FakeEngine engine;
  AccountWebWindow window{&engine, Settings()};
  int owner = 0;  // stands for the main window
};

TEST_F(AccountWebWindowTest, OpensTheLoginPageLockedAndSizedForTheScreen) {
  struct Case {
    int dpi;
    ScreenRect work;
    ScreenRect expected;  // worked out by hand from 440 x 620, margin 32, scaled
  } cases[] = {
      {96, {0, 0, 1920, 1040}, {740, 210, 1180, 830}},
      {144, {0, 0, 2560, 1400}, {950, 235, 1610, 1165}},     // 660 x 930, centred
      {144, {0, 0, 2560, 600}, {950, 48, 1610, 552}},        // 600 - 96 = 504 high
      {96, {100, 50, 400, 300}, {132, 82, 368, 268}},        // the margin on a small work area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    FakeEngine e;
    e.dpi = c.dpi;
    e.work = c.work;
    AccountWebWindow w(&e, Settings());
    ASSERT_TRUE(w.Open(&owner));
    EXPECT_EQ(e.last->rect, c.expected);
    EXPECT_DOUBLE_EQ(e.last->zoom, c.dpi / 96.0);
    EXPECT_TRUE(e.last->locked);
    EXPECT_TRUE(e.last->shown);
    EXPECT_EQ(e.last->title, u"登录 · Folvane");
    EXPECT_EQ(e.last->loads, std::vector<std::string>{"https://accounts.example.test/pdf-login.html"});
    EXPECT_EQ(e.last->GetUserKeyValue(pdf::account::kAccountKey), &w);
    ASSERT_EQ(e.last->scripts.size(), 1u);
  }
}

TEST_F(AccountWebWindowTest, OpeningAgainBringsTheWindowToTheFront) {
  ASSERT_TRUE(window.Open(&owner));
  FakeView* view = engine.last;
  ASSERT_TRUE(window.Open(&owner));
  EXPECT_EQ(engine.last, view);
  EXPECT_EQ(view->fronts, 1);
  EXPECT_EQ(view->loads.size(), 1u);
}

TEST_F(AccountWebWindowTest, FailsWithoutEngineWindowOrService) {
  engine.startable = false;
  EXPECT_FALSE(window.Open(&owner));
  engine.startable = true;
  engine.creatable = false;
  EXPECT_FALSE(window.Open(&owner));
  EXPECT_FALSE(window.HasWindow());
  FakeEngine e;
  AccountWebWindow none(&e, nxdesk::ServiceSettings{});
  EXPECT_FALSE(none.Open(&owner));
  EXPECT_EQ(e.starts, 0);  // no service: nothing is loaded at all
}

TEST_F(AccountWebWindowTest, NavigatesOnlyToTheLoginPageAndTheSigninProvider) {
  ASSERT_TRUE(window.Open(&owner));
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://accounts.example.test/pdf-login.html", true},
      {"https://example.test/pdf-login.html", true},
      {"https://accounts.example.test/pdf-login.html?next=1", true},
      {"https://accounts.example.test/pdf-login.html#top", true},
      {"https://signin.provider.test/oauth?x=1", true},
      {"https://accounts.example.test/pdf-login.htmlx", false},
      {"https://accounts.example.test/pdf-login.html/x", false},
      {"http://accounts.example.test/pdf-login.html", false},
      {"https://accounts.example.test.evil.test/pdf-login.html", false},
      {"https://signin.provider.test.evil.test/", false},
      {"https://accounts.example.test/other.html", false},
      {"javascript:alert(1)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine.last->callbacks.navigation(c.url), c.allowed) << c.url;
  }
  EXPECT_TRUE(engine.browsed.empty());
  // The privacy page goes to the browser; the window stays where it was.
  EXPECT_FALSE(engine.last->Navigate("https://example.test/privacy.html"));
  EXPECT_EQ(engine.browsed, std::vector<std::string>{"https://example.test/privacy.html"});
  EXPECT_EQ(engine.last->CurrentUrl(), "https://accounts.example.test/pdf-login.html");
}

TEST_F(AccountWebWindowTest, ClosedOnlyWhenTheUserClosesTheWindow) {
  ASSERT_TRUE(window.Open(&owner));
  engine.last->callbacks.destroyed();
  EXPECT_FALSE(window.HasWindow());
  EXPECT_EQ(window.TakeMessage(), "closed");
  EXPECT_EQ(window.TakeMessage(), "");

  ASSERT_TRUE(window.Open(&owner));
  auto destroyed = engine.last->destroyed;
  window.Close();
  EXPECT_TRUE(*destroyed);
  EXPECT_EQ(window.TakeMessage(), "");
}

TEST_F(AccountWebWindowTest, LoadErrorOnlyForAFailedTrustedPage) {
  ASSERT_TRUE(window.Open(&owner));
  auto& finished = engine.last->callbacks.loadFinished;
  finished("https://accounts.example.test/pdf-login.html", LoadOutcome::kSucceeded);
  finished("https://accounts.example.test/pdf-login.html", LoadOutcome::kCancelled);
  finished("https://signin.provider.test/oauth", LoadOutcome::kFailed);
  EXPECT_EQ(window.TakeMessage(), "");
  finished("https://accounts.example.test/pdf-login.html?x", LoadOutcome::kFailed);
  EXPECT_EQ(window.TakeMessage(), "load-error");
}

TEST_F(AccountWebWindowTest, JsCallCppTakesOneValidMessageFromTheTopFrameOfTheLoginPage) {
  ASSERT_TRUE(window.Open(&owner));
  const std::string big(pdf::account::kLoginMessageLimit + 1, ' ');
  struct Case {
    const char* what;
    ScriptCall call;
    std::string page;
  } ignored[] = {
      {"from a frame", {1, kGoodLogin, false}, "https://accounts.example.test/pdf-login.html"},
      {"on the provider's page", {1, kGoodLogin, true}, "https://signin.provider.test/x"},
      {"two arguments", {2, kGoodLogin, true}, "https://accounts.example.test/pdf-login.html"},
      {"no argument", {0, std::nullopt, true}, "https://accounts.example.test/pdf-login.html"},
      {"no text", {1, std::nullopt, true}, "https://accounts.example.test/pdf-login.html"},
      {"too long", {1, std::string(kGoodLogin) + big, true}, "https://accounts.example.test/pdf-login.html"},
      {"wrong event", {1, R"({"event":"x","userid":"1","token":"t","username":"u"})", true},
       "https://accounts.example.test/pdf-login.html"},
      {"user id 0", {1, R"({"event":"gettoken","userid":0,"token":"t","username":"u"})", true},
       "https://accounts.example.test/pdf-login.html"},
  };
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.what);
    engine.last->url = c.page;
    engine.Call(c.call);
    EXPECT_EQ(window.TakeMessage(), "");
  }
  engine.last->url = "https://example.test/pdf-login.html#done";
  engine.Call(kGoodLogin);
  // A second message before the first was taken is dropped.
  engine.Call(R"({"event":"gettoken","userid":"7","token":"zzz","username":"other"})");
  EXPECT_EQ(window.TakeMessage(), kGoodLogin);
  EXPECT_EQ(window.TakeMessage(), "");
  // A view that is not the window's own is not heard.
  FakeView stranger({});
  stranger.url = "https://accounts.example.test/pdf-login.html";
  stranger.SetUserKeyValue(pdf::account::kAccountKey, &window);
  AccountWebWindow::HandleScriptCall(stranger, ScriptCall{1, kGoodLogin, true});
  EXPECT_EQ(window.TakeMessage(), "");
}

TEST_F(AccountWebWindowTest, FetchRepairRewritesPlainHttpOfTheDomainAndHost) {
  auto settings = Settings();
  settings.port = 8443;
  const std::string script = pdf::account::FetchRepairScript(settings);
  // The prefixes as JavaScript literals: the plain forms and the secure target.
  EXPECT_NE(script.find(R"(["http://example.test/","http://accounts.example.test:8443/"])"), std::string::npos);
  EXPECT_NE(script.find(R"("https://accounts.example.test:8443/")"), std::string::npos);
}

// The controller over the window: the page's login message signs the user
// in, the window closes, and a restart finds the session.
TEST_F(AccountWebWindowTest, TheLoginPageSignsTheUserInThroughTheController) {
  char pattern[] = "/tmp/nxdesk-account-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path folder(pattern);
  const auto sessionPath = nxdesk::Utf8ToWide((folder / "session.dat").string());
  auto makeController = [&](FakeEngine& e) {
    pdf::account::AccountController::Parts parts;
    parts.window = std::make_unique<AccountWebWindow>(&e, Settings());
    parts.protector = nxdesk::net::DataProtector(folder / "key");
    return std::make_unique<pdf::account::AccountController>(sessionPath, std::move(parts));
  };
  std::vector<bool> states;
  {
    auto controller = makeController(engine);
    controller->Attach(&owner, [&](bool signedIn) { states.push_back(signedIn); });
    controller->OpenLoginPage();
    ASSERT_NE(engine.last, nullptr);
    auto destroyed = engine.last->destroyed;
    engine.Call(kGoodLogin);
    controller->PollWindow();
    EXPECT_TRUE(controller->IsSignedIn());
    EXPECT_EQ(controller->CurrentSession().userId, "12345");
    EXPECT_TRUE(*destroyed);
    EXPECT_FALSE(controller->IsLoginPageOpen());
  }
  EXPECT_EQ(states, (std::vector<bool>{false, true}));
  FakeEngine again;
  auto restarted = makeController(again);
  EXPECT_TRUE(restarted->IsSignedIn());
  EXPECT_EQ(restarted->CurrentSession().userName, "王小明");
  restarted.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace nxdesk::test
