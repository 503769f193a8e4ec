/*
 * Checks the account part of the program from the login message to the stored session. The first
 * tests cover the single steps: parsing a message, matching page addresses, placing the login
 * window, reading settings and encrypting data. The fixture then joins them in an
 * AccountController with a fake login window, a list in place of message boxes and files in a
 * scratch folder. There a message set in the fake window is picked up by PollWindow, saved as an
 * encrypted file and reported through the callback. Making a second controller on the same folder
 * plays the part of a restart.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <stdexcept>

#include "net/account.h"
#include "net/data_protection.h"
#include "net_fixture.h"

namespace nxdesk::test {
namespace {

using pdf::account::AccountController;
using pdf::account::IsValidSession;
using pdf::account::ParseLoginMessage;
using pdf::account::Session;

TEST(LoginMessageTest, AcceptsAndRefuses) {
  Session out;
  ASSERT_TRUE(ParseLoginMessage(
      R"({"event":"gettoken","userid":12345,"token":"t0k","username":"\u5f20\u4e09","extra":1})", out));
  EXPECT_EQ(out, (Session{"12345", "t0k", "\xE5\xBC\xA0\xE4\xB8\x89"}));
  ASSERT_TRUE(ParseLoginMessage(R"({"event":"gettoken","userid":"007","token":"a","username":"b"})", out));
  // An id given as a string keeps its leading zeros; a trip through a number would give "7".
  EXPECT_EQ(out.userId, "007");
  ASSERT_TRUE(ParseLoginMessage(
      R"({"event":"gettoken","userid":18446744073709551615,"token":"a","username":"b"})", out));
  // This is the largest unsigned 64-bit number. Read as a signed integer or a double it would lose
  // its value, so its digits must come through exactly.
  EXPECT_EQ(out.userId, "18446744073709551615");

  // Builds a message from raw JSON pieces. The caller writes the quotes itself, which lets a case
  // put a number or null where a string belongs.
  auto message = [](std::string userid, std::string token, std::string name,
                    std::string event = "\"gettoken\"") {
    return "{\"event\":" + event + ",\"userid\":" + userid + ",\"token\":" + token +
           ",\"username\":" + name + "}";
  };
  const std::string long_token = "\"" + std::string(16384, 'k') + "\"";
  // 16384 characters is the longest token accepted; the list below has one of 16385.
  ASSERT_TRUE(ParseLoginMessage(message("1", long_token, "\"n\""), out));
  // Holds the last accepted session. Each refusal below must leave out equal to it, so a caller
  // never sees a half-filled session.
  const Session before = out;
  // Each case breaks one rule: ids that are zero, negative, fractional, too long or of the wrong
  // type; tokens with a space, a control character or a non-ASCII letter; then lengths, wrong or
  // missing fields and text that is not a JSON object.
  for (const std::string& text : std::vector<std::string>{
           message("0", "\"a\"", "\"b\""),
           message("\"000\"", "\"a\"", "\"b\""),
           message("-5", "\"a\"", "\"b\""),
           message("\"-5\"", "\"a\"", "\"b\""),
           message("\"123456789012345678901\"", "\"a\"", "\"b\""),
           message("1.5", "\"a\"", "\"b\""),
           message("true", "\"a\"", "\"b\""),
           message("\"\"", "\"a\"", "\"b\""),
           message("1", "\"a b\"", "\"b\""),
           message("1", "\"a\\u007f\"", "\"b\""),
           message("1", "\"\\u00e9\"", "\"b\""),
           message("1", "\"\"", "\"b\""),
           message("1", "\"" + std::string(16385, 'k') + "\"", "\"b\""),
           message("1", "7", "\"b\""),
           message("1", "\"a\"", "\"" + std::string(1025, 'n') + "\""),
           message("1", "\"a\"", "\"\""),
           message("1", "\"a\"", "null"),
           message("1", "\"a\"", "\"b\"", "\"login\""),
           message("1", "\"a\"", "\"b\"", "1"),
           R"({"userid":1,"token":"a","username":"b"})",
           R"({"event":"gettoken","token":"a","username":"b"})",
           R"({"event":"gettoken","userid":1,"username":"b"})",
           R"({"event":"gettoken","userid":1,"token":"a"})",
           R"(["gettoken"])",
           "{not json",
           // Valid, but over 32768 bytes in all.
           message("1", "\"a\"", "\"b\"") + std::string(32768, ' '),
       }) {
    // The output is cut to 100 characters because some cases are many thousands long.
    EXPECT_FALSE(ParseLoginMessage(text, out)) << text.substr(0, 100);
    EXPECT_EQ(out, before);
  }
  // 1024 bytes is the longest name accepted; the list above refuses 1025.
  EXPECT_TRUE(IsValidSession({"1", "a", std::string(1024, 'n')}));
  // An empty session is not valid, which is how a stored sign-out can be told from a sign-in.
  EXPECT_FALSE(IsValidSession({}));
}

TEST(TrustedAccountPageTest, OnlyTheLoginPageOfEitherOrigin) {
  // The two settings give two accepted origins, the service host and the bare web domain. A query
  // or a fragment after the page's path does not matter.
  ServiceSettings settings;
  settings.host = "www.example.com";
  settings.web_domain = "example.com";
  for (const char* url : {"https://example.com/pdf-login.html", "https://www.example.com/pdf-login.html",
                          "https://www.example.com/pdf-login.html?x=1",
                          "https://example.com/pdf-login.html#top"})
    EXPECT_TRUE(pdf::account::IsTrustedAccountPage(url, settings)) << url;
  for (const char* url : {"https://www.example.com/pdf-login.htmlx", "https://www.example.com/pdf-login.html/x",
                          "http://www.example.com/pdf-login.html", "https://evil.com/pdf-login.html",
                          "https://www.example.com.evil.com/pdf-login.html",
                          "https://www.example.com/other.html", "https://www.example.com/"})
    EXPECT_FALSE(pdf::account::IsTrustedAccountPage(url, settings)) << url;
  // With no host or domain set there is no origin to match, so even the usual address is refused.
  EXPECT_FALSE(pdf::account::IsTrustedAccountPage("https://www.example.com/pdf-login.html", ServiceSettings{}));
}

TEST(AccountPagesTest, SigninProviderAndPrivacyPages) {
  ServiceSettings settings;
  settings.host = "www.example.com";
  settings.web_domain = "example.com";
  settings.signin_prefix = "https://open.signin.example/";
  EXPECT_TRUE(pdf::account::IsSigninProviderPage("https://open.signin.example/connect?x=1", settings));
  // The "/" that ends the prefix also ends the host name, so a longer host that starts the same
  // way does not match.
  EXPECT_FALSE(pdf::account::IsSigninProviderPage("https://open.signin.example.evil.net/", settings));
  EXPECT_FALSE(pdf::account::IsSigninProviderPage("http://open.signin.example/", settings));
  settings.signin_prefix = "https://open.signin.example";  // refused as a setting
  // As a plain prefix, the setting without its "/" would match this address. The page check
  // therefore refuses such a prefix itself and does not rely on the settings having been loaded
  // through LoadServiceSettings.
  EXPECT_FALSE(pdf::account::IsSigninProviderPage("https://open.signin.example.evil.net/", settings));
  settings.signin_prefix.clear();
  // Every string starts with the empty one, so an unset prefix needs its own refusal or it would
  // let any page through.
  EXPECT_FALSE(pdf::account::IsSigninProviderPage("https://open.signin.example/", settings));

  // The same two origins as for the login page, with the path again compared in full.
  for (const char* url : {"https://example.com/privacy.html", "https://www.example.com/privacy.html",
                          "https://www.example.com/privacy.html#top"})
    EXPECT_TRUE(pdf::account::IsPrivacyPage(url, settings)) << url;
  for (const char* url : {"https://www.example.com/privacy.htmlx", "https://www.example.com/a/privacy.html",
                          "http://example.com/privacy.html", "https://evil.com/privacy.html"})
    EXPECT_FALSE(pdf::account::IsPrivacyPage(url, settings)) << url;
}

// The window is 440 by 620 at 96 DPI. At 144 that is 660 by 930, and centring gives (2560 - 660) /
// 2 = 950 and (1400 - 930) / 2 = 235.
TEST(AccountPagesTest, LoginWindowFollowsDpiAndWorkArea) {
  using pdf::account::LoginWindowRect;
  using pdf::account::ScreenRect;
  // 144 DPI on a large screen: 660 by 930, centred.
  EXPECT_EQ(LoginWindowRect(144, {0, 0, 2560, 1400}), (ScreenRect{950, 235, 1610, 1165}));
  // A work area 600 high: 600 - 2 x 48 = 504 high.
  ScreenRect low = LoginWindowRect(144, {100, 40, 2100, 640});
  // The scaled height of 930 does not fit, so the height gives way to the work area less its
  // margins.
  EXPECT_EQ(low.bottom - low.top, 504);
  // Positions count from the work area's own top of 40, not from the top of the screen.
  EXPECT_EQ(low.top, 40 + 48);
  // The two sides are limited separately: a width of 2000 has room for 660, so the width keeps its
  // full size although the height shrank.
  EXPECT_EQ(low.right - low.left, 660);
  // Unscaled: (1920 - 440) / 2 = 740 and (1040 - 620) / 2 = 210.
  EXPECT_EQ(LoginWindowRect(96, {0, 0, 1920, 1040}), (ScreenRect{740, 210, 1180, 830}));
  // 120 DPI: 440 x 1.25 = 550, 620 x 1.25 = 775.
  ScreenRect r120 = LoginWindowRect(120, {0, 0, 3000, 2000});
  EXPECT_EQ(r120.right - r120.left, 550);
  EXPECT_EQ(r120.bottom - r120.top, 775);
  // A tiny work area still gives a window of at least one pixel.
  ScreenRect tiny = LoginWindowRect(96, {0, 0, 10, 10});
  // Taking the margins from 10 pixels would leave a negative size, so each side is held at 1.
  EXPECT_EQ(tiny.right - tiny.left, 1);
  EXPECT_EQ(tiny.bottom - tiny.top, 1);
}

TEST(ServiceSettingsTest, ReadsAndRefusesSettings) {
  // Passes the settings in through a lookup function, so the test does not touch the process
  // environment. A name that is not in the map comes back as nullopt, like a variable that is not
  // set.
  auto load = [](std::map<std::string, std::string> values) {
    return LoadServiceSettings([values](std::string_view name) -> std::optional<std::string> {
      auto it = values.find(std::string(name));
      if (it == values.end()) return std::nullopt;
      return it->second;
    });
  };
  ServiceSettings s = load({{"NXDESK_SERVICE_HOST", "Www.Example.com:8443"},
                            {"NXDESK_WEB_DOMAIN", "example.com"},
                            {"NXDESK_SIGNIN_PREFIX", "https://open.signin.example/"},
                            {"NXDESK_CA_FILE", "/etc/ca.pem"}});
  // The host is put into lower case and parted from its port.
  EXPECT_EQ(s.host, "www.example.com");
  EXPECT_EQ(s.port, 8443);
  EXPECT_EQ(s.Origin(), "https://www.example.com:8443");
  // The port belongs to the service host alone; the web domain's origin does not take it over.
  EXPECT_EQ(s.WebDomainOrigin(), "https://example.com");
  EXPECT_EQ(s.signin_prefix, "https://open.signin.example/");
  EXPECT_EQ(s.ca_file, "/etc/ca.pem");
  // Without a port in the setting, the origin names none.
  EXPECT_EQ(load({{"NXDESK_SERVICE_HOST", "example.com"}}).Origin(), "https://example.com");
  EXPECT_FALSE(load({}).HasService());
  // Refused hosts leave HasService false and do not throw. Among them are ports on either side of
  // the range 1 to 65535, an empty label, a leading hyphen, an empty port and text that belongs to
  // other parts of an address.
  for (const char* host : {"", "exa mple.com", "example.com:0", "example.com:65536", "a..b", "-a.com",
                           "example.com:", "user@example.com", "example.com/x"})
    EXPECT_FALSE(load({{"NXDESK_SERVICE_HOST", host}}).HasService()) << host;
  // A prefix that is not an HTTPS origin followed by "/" lets look-alike
  // hosts through: refused.
  for (const char* prefix : {"https://open.signin.example", "http://open.signin.example/",
                             "https://open.signin.example.evil/x y", "https://Open.signin.example/",
                             "open.signin.example/", "https:///x"})
    EXPECT_EQ(load({{"NXDESK_SIGNIN_PREFIX", prefix}}).signin_prefix, "") << prefix;
  // A relative path would depend on the folder the program is started in, so it is dropped and the
  // setting stays empty.
  EXPECT_EQ(load({{"NXDESK_CA_FILE", "relative.pem"}}).ca_file, "");
}

TEST(DataProtectionTest, RoundTripAndRefusals) {
  ScratchFolder folder;
  // Neither the key nor its folder exists yet; both are there after the first Protect, as the stat
  // calls below show.
  net::DataProtector mine(folder / "keys" / "key");
  auto blob = mine.Protect("secret text", "nxpdf session");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->substr(0, 5), std::string("NXDP\x01", 5));
  // 44 bytes in all: the 5 checked above, the 11 of "secret text" unpadded, and 28 more.
  EXPECT_EQ(blob->size(), 5 + 12 + 11 + 16u);
  EXPECT_EQ(blob->find("secret"), std::string::npos);
  EXPECT_EQ(mine.Unprotect(*blob, "nxpdf session"), "secret text");
  // The key file and its folder are the user's alone.
  struct stat info {};
  ASSERT_EQ(::stat((folder / "keys" / "key").c_str(), &info), 0);
  // The mask keeps the permission bits and drops those for the file type.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((folder / "keys").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Two blobs of one text differ (fresh nonces).
  EXPECT_NE(*mine.Protect("secret text", "nxpdf session"), *blob);

  // The description is bound to the blob: the right key with another description does not open it.
  EXPECT_FALSE(mine.Unprotect(*blob, "other description"));
  std::string tampered = *blob;
  // One changed bit in the middle, and below one in the last byte, must each make the whole blob
  // unreadable; no altered text is handed back.
  tampered[20] ^= 1;
  EXPECT_FALSE(mine.Unprotect(tampered, "nxpdf session"));
  tampered = *blob;
  tampered.back() ^= 1;
  EXPECT_FALSE(mine.Unprotect(tampered, "nxpdf session"));
  // 20 bytes are fewer than the 33 that even an empty text would take (44 - 11), so the length has
  // to be checked before the parts are read.
  EXPECT_FALSE(mine.Unprotect(blob->substr(0, 20), "nxpdf session"));
  net::DataProtector other_key(folder / "other" / "key");
  EXPECT_FALSE(other_key.Unprotect(*blob, "nxpdf session"));
  // The same key file, but a protector made for another user id: having the file is not enough.
  net::DataProtector other_uid(folder / "keys" / "key", ::getuid() + 1);
  EXPECT_FALSE(other_uid.Unprotect(*blob, "nxpdf session"));
  // A key file that others may read is not used.
  ASSERT_EQ(::chmod((folder / "keys" / "key").c_str(), 0644), 0);
  // The blob opened with this same object before, so the file's mode is looked at again on use and
  // not just when the key is made.
  EXPECT_FALSE(mine.Unprotect(*blob, "nxpdf session"));
}

// Stands in for the real login window. The controller owns the window, so the test steers it and
// counts its calls through a State that both hold.
class FakeLoginWindow final : public pdf::account::LoginWindow {
 public:
  struct State {
    bool open_fails = false;
    int opens = 0, closes = 0;
    std::string message;
  };
  explicit FakeLoginWindow(std::shared_ptr<State> s) : s_(std::move(s)) {}
  bool Open(pdf::account::OwnerWindow) override {
    // A failed opening counts as well, so opens is the number of attempts.
    ++s_->opens;
    return !s_->open_fails;
  }
  void Close() override {
    ++s_->closes;
    // A message that was not picked up goes with the window and cannot turn up after the next
    // opening.
    s_->message.clear();
  }
  // Empties the message as it returns it, so each one is delivered once.
  std::string TakeMessage() override { return std::exchange(s_->message, {}); }

 private:
  std::shared_ptr<State> s_;
};

// A valid message; the tests expect it to give the session 42, tok, Ann.
constexpr char kLogin[] = R"({"event":"gettoken","userid":42,"token":"tok","username":"Ann"})";

// Makes controllers that share one scratch folder, one fake window state and two lists: boxes for
// the message texts and reports for the signed-in states. The callbacks write into the fixture, so
// a test's controllers must not outlive it.
class AccountControllerTest : public ::testing::Test {
 protected:
  ScratchFolder folder;
  std::shared_ptr<FakeLoginWindow::State> window = std::make_shared<FakeLoginWindow::State>();
  std::vector<std::u16string> boxes;
  std::vector<bool> reports;

  // None of these folders is made here; saving a session has to create them.
  std::u16string SessionPath() { return Utf8ToWide((folder / "data" / "Brenmoor" / "nxpdf" / "session.dat").string()); }

  // Without an argument each controller uses the same key file, as one user's program would on
  // every start. Another path plays another user.
  std::unique_ptr<AccountController> Make(std::filesystem::path key = {}) {
    AccountController::Parts parts;
    parts.window = std::make_unique<FakeLoginWindow>(window);
    parts.messageBox = [this](pdf::account::OwnerWindow, const std::u16string& text) { boxes.push_back(text); };
    parts.protector = net::DataProtector(key.empty() ? folder / "config" / "key" : key);
    auto controller = std::make_unique<AccountController>(SessionPath(), std::move(parts));
    // Attach reports the current state at once, so the first entry in reports tells what was
    // loaded from the file, before anything else happens.
    controller->Attach(nullptr, [this](bool signedIn) { reports.push_back(signedIn); });
    return controller;
  }
};

TEST_F(AccountControllerTest, SignInSurvivesARestartAndSignOutToo) {
  {
    auto controller = Make();
    EXPECT_EQ(reports, std::vector<bool>{false});
    controller->OpenLoginPage();
    controller->OpenLoginPage();  // open already: nothing
    EXPECT_EQ(window->opens, 1);
    window->message = kLogin;
    // One poll does the whole sign-in: it takes the message, saves the session, closes the window
    // and reports true.
    controller->PollWindow();
    EXPECT_TRUE(controller->IsSignedIn());
    EXPECT_FALSE(controller->IsLoginPageOpen());
    EXPECT_EQ(reports, (std::vector<bool>{false, true}));
    EXPECT_EQ(window->closes, 1);
  }
  std::string blob = ReadFile(WideToUtf8(SessionPath()));
  EXPECT_EQ(blob.find("tok"), std::string::npos);  // protected, not plain
  {
    // The list is shared by every controller of the test, so it is emptied to see the new one's
    // reports alone.
    reports.clear();
    auto restarted = Make();
    // The session is loaded without any login page, from the file that the first controller left.
    EXPECT_EQ(restarted->CurrentSession(), (Session{"42", "tok", "Ann"}));
    EXPECT_EQ(reports, std::vector<bool>{true});
    restarted->Logout();
    EXPECT_FALSE(restarted->IsSignedIn());
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
  }
  // The file holds the empty session now.
  net::DataProtector protector(folder / "config" / "key");
  // Opened with a separate protector on the same key file. The description must be the one the
  // controller saves with, or this returns nothing.
  auto plain = protector.Unprotect(ReadFile(WideToUtf8(SessionPath())), "nxpdf session");
  ASSERT_TRUE(plain);
  // Signing out overwrites the file with an empty session and does not delete it. The text has the
  // form of a login message, with fields that do not make a valid session.
  EXPECT_EQ(*plain, R"({"event":"gettoken","token":"","userid":"","username":""})");
  reports.clear();
  auto again = Make();
  EXPECT_FALSE(again->IsSignedIn());
  EXPECT_EQ(reports, std::vector<bool>{false});
}

TEST_F(AccountControllerTest, ASessionFileOfAnotherUserLeavesTheUserSignedOut) {
  {
    auto other_user = Make(folder / "other-user" / "key");
    // Applies and saves a login directly, with no window involved, so a session file exists under
    // the other key.
    ASSERT_TRUE(other_user->ApplyLoginMessage(kLogin));
  }
  reports.clear();
  auto controller = Make();
  // The path is the same but the key is not, so the file cannot be opened. That counts as signed
  // out and is no error.
  EXPECT_FALSE(controller->IsSignedIn());
  EXPECT_EQ(reports, std::vector<bool>{false});
  // The file is left for the next save to replace.
  EXPECT_TRUE(std::filesystem::exists(WideToUtf8(SessionPath())));
  // Oversized and garbage files, too.
  WriteFile(WideToUtf8(SessionPath()), std::string(65537, 'x'));
  // 65537 bytes is one more than 64 KiB.
  EXPECT_FALSE(Make()->IsSignedIn());
  // Four bytes are less than the start of a blob, so this tests a file that ends too early.
  WriteFile(WideToUtf8(SessionPath()), "NXDP");
  EXPECT_FALSE(Make()->IsSignedIn());
}

TEST_F(AccountControllerTest, MessagesOfTheWindow) {
  auto controller = Make();
  controller->OpenLoginPage();
  // Well formed apart from its event, so it is the event alone that makes the controller pass over
  // it.
  window->message = R"({"event":"other","userid":1,"token":"a","username":"b"})";
  controller->PollWindow();
  EXPECT_TRUE(controller->IsLoginPageOpen());  // ignored; the page stays
  EXPECT_FALSE(controller->IsSignedIn());
  // The window also sends plain words that are not JSON. "closed" ends the page quietly;
  // "load-error" ends it with a message box.
  window->message = "closed";
  controller->PollWindow();
  EXPECT_FALSE(controller->IsLoginPageOpen());
  controller->OpenLoginPage();
  window->message = "load-error";
  controller->PollWindow();
  EXPECT_FALSE(controller->IsLoginPageOpen());
  // One box after both events, which shows that "closed" added none.
  EXPECT_EQ(boxes, std::vector<std::u16string>{u"账户页面加载失败，请检查网络后重试。"});
  window->open_fails = true;
  controller->OpenLoginPage();
  // A window that fails to open leaves the page marked as not open, so the user can try again.
  EXPECT_FALSE(controller->IsLoginPageOpen());
  EXPECT_EQ(boxes.back(), u"无法打开账户页面，请检查网络后重试。");
  // No session was accepted in any of these steps, so the report from Attach stays the only one.
  EXPECT_EQ(reports, std::vector<bool>{false});
}

TEST_F(AccountControllerTest, AnUnwritableSessionFolder) {
  auto controller = Make();
  // The session folder cannot be made: a file stands where it would be.
  std::filesystem::create_directories(folder / "data" / "Brenmoor");
  // A file in the folder's place stops the save even for root, whom missing write permission would
  // not stop.
  WriteFile(folder / "data" / "Brenmoor" / "nxpdf", "in the way");
  EXPECT_FALSE(controller->ApplyLoginMessage(kLogin));
  // The sign-in takes effect only if it could be saved; otherwise the next start would silently
  // lose it.
  EXPECT_FALSE(controller->IsSignedIn());
  EXPECT_EQ(controller->LastError(), u"无法保存登录状态，请检查用户目录写入权限后重试。");
  // Signed in while the folder could be written, then it could not.
  std::filesystem::remove(folder / "data" / "Brenmoor" / "nxpdf");
  EXPECT_TRUE(controller->ApplyLoginMessage(kLogin));
  // A login that succeeds clears the error left by the one before.
  EXPECT_TRUE(controller->LastError().empty());
  controller->PollWindow();
  // The refused login adds nothing, and the accepted one shows up once.
  EXPECT_EQ(reports, (std::vector<bool>{false, true}));
  std::filesystem::remove_all(folder / "data" / "Brenmoor" / "nxpdf");
  WriteFile(folder / "data" / "Brenmoor" / "nxpdf", "in the way");
  controller->Logout();
  // Signing out has to save the empty session first. When that fails the user stays signed in, so
  // the program does not claim a sign-out that was not stored.
  EXPECT_TRUE(controller->IsSignedIn());
  EXPECT_EQ(boxes, std::vector<std::u16string>{u"退出失败，请检查用户目录写入权限后重试。"});
  EXPECT_EQ(reports, (std::vector<bool>{false, true}));  // a failed sign-out reports nothing
}

TEST_F(AccountControllerTest, SaveErrors) {
  AccountController::Parts parts;
  // The window and the message box are left unset, as saving needs neither.
  parts.protector = net::DataProtector(folder / "config" / "key");
  AccountController controller(SessionPath(), std::move(parts));
  // A folder with the session file's own name: the data can still be written beside it, but a file
  // cannot be renamed over a folder.
  std::filesystem::create_directories(folder / "data" / "Brenmoor" / "nxpdf" / "session.dat");
  // A folder where the file goes: publishing fails and no .tmp stays.
  try {
    pdf::account::SaveSession(controller);
    // Reached only if nothing was thrown; without it a save that wrongly succeeds would pass
    // unnoticed.
    ADD_FAILURE() << "saved";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot publish session");
  }
  // The temporary file must be removed on the failing path too, or session data would be left
  // lying next to the real file.
  EXPECT_FALSE(std::filesystem::exists(folder / "data" / "Brenmoor" / "nxpdf" / "session.dat.tmp"));
}

}  // namespace
}  // namespace nxdesk::test
