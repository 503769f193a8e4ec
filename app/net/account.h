#pragma once

// The signed-in user: the login message that the account page hands over,
// kept as the current session and stored, protected for this user, in
// $XDG_DATA_HOME/Brenmoor/nxpdf/session.dat for the next start. Everything
// here runs on the UI thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/data_protection.h"
#include "net/service_settings.h"
#include "platform/wide_string.h"

namespace pdf::account {

struct Session {
  std::string userId;
  std::string token;
  std::string userName;
  bool operator==(const Session&) const = default;
};

inline constexpr std::size_t kLoginMessageLimit = 32768;
inline constexpr std::size_t kSessionFileLimit = 65536;
inline constexpr std::string_view kSessionDescription = "nxpdf session";

bool IsValidSession(const Session& session);
// Fills out only for a valid login message that yields a valid session.
bool ParseLoginMessage(std::string_view text, Session& out);
// The session file's plain text: {"event":"gettoken","token":..,"userid":..,"username":..}.
std::string SessionText(const Session& session);

// The login page "/pdf-login.html" on the service host or the bare web
// domain, exactly or followed by "?" or "#" and more.
bool IsTrustedAccountPage(std::string_view url, const nxdesk::ServiceSettings& settings);
bool IsTrustedAccountPage(std::string_view url);

// Pages of the outside sign-in service: URLs that begin with the configured
// prefix (none without one).
bool IsSigninProviderPage(std::string_view url, const nxdesk::ServiceSettings& settings);
// "/privacy.html" on either origin, which opens in the default browser.
bool IsPrivacyPage(std::string_view url, const nxdesk::ServiceSettings& settings);

// Where the login window goes: 440 by 620 at 96 DPI, scaled to dpi, at most
// the work area less a margin of 32 (scaled) on every side, centred in it.
struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};
ScreenRect LoginWindowRect(int dpi, const ScreenRect& workArea);

// The window that shows the login page (the embedded web view).
using OwnerWindow = void*;
class LoginWindow {
 public:
  virtual ~LoginWindow() = default;
  virtual bool Open(OwnerWindow owner) = 0;
  virtual void Close() = 0;
  // "closed", "load-error", a login message, or empty.
  virtual std::string TakeMessage() = 0;
};

// Shows text in an information box titled "Folvane", owned by owner.
using MessageBoxFunction = std::function<void(OwnerWindow owner, const nxdesk::wstring& text)>;

// <data folder>/Brenmoor/nxpdf/session.dat; empty when there is no data folder.
std::filesystem::path DefaultSessionPath();

class AccountController {
 public:
  struct Parts {
    std::unique_ptr<LoginWindow> window;        // none: the page cannot be opened
    MessageBoxFunction messageBox;               // none: messages are dropped
    nxdesk::net::DataProtector protector{};      // the user's key
  };

  // An empty path selects DefaultSessionPath(); loads the session.
  explicit AccountController(nxdesk::wstring sessionPath = {});
  AccountController(nxdesk::wstring sessionPath, Parts parts);
  ~AccountController();

  void Attach(OwnerWindow owner, std::function<void(bool signedIn)> callback);
  void Detach();
  void OpenLoginPage();
  void Logout();
  void PollWindow();
  bool ApplyLoginMessage(std::string_view message);
  void ShowMessage(const nxdesk::wstring& text);

  const Session& CurrentSession() const { return session_; }
  bool IsSignedIn() const { return IsValidSession(session_); }
  const nxdesk::wstring& LastError() const { return lastError_; }
  const nxdesk::wstring& SessionPath() const { return sessionPath_; }
  bool IsLoginPageOpen() const { return loginPageOpen_; }

  friend void LoadSession(AccountController& controller);
  friend void SaveSession(AccountController& controller);

 private:
  void ReportSignInState();

  nxdesk::wstring sessionPath_;
  Session session_;
  nxdesk::wstring lastError_;
  OwnerWindow owner_ = nullptr;
  std::function<void(bool)> callback_;
  bool reported_ = false;
  bool loginPageOpen_ = false;
  Parts parts_;
};

void LoadSession(AccountController& controller);
// Throws std::runtime_error: "No session storage", the file system's error
// for the folder, "Cannot protect session", "Cannot save session" or
// "Cannot publish session".
void SaveSession(AccountController& controller);

}  // namespace pdf::account
