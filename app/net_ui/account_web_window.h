#pragma once

// The login page of the maker's service in a popup web window owned by the
// main window. It navigates only to the login page and the sign-in
// provider's pages, sends the privacy page to the default browser, repairs
// plain-HTTP fetches of the pages' scripts and takes the login message
// from the page's "jsCallCpp" in the top frame of a trusted page. What
// happened ("closed", "load-error" or the login message) waits in a slot of
// one message that the account controller empties on its timer.

#include <memory>
#include <string>
#include <string_view>

#include "net/account.h"
#include "net/service_settings.h"
#include "net_ui/web_view.h"

namespace pdf::account {

inline constexpr char kAccountKey[] = "nxpdf.account";
inline constexpr char kLoginPagePath[] = "/pdf-login.html";

// The fetch wrapper: fetch("http://<domain or host>/...") goes to the
// service's HTTPS origin instead.
std::string FetchRepairScript(const nxdesk::ServiceSettings& settings);

// Defines "jsCallCpp" in the frame it runs in: a call posts, on the named
// message channel, the JSON {"k": secret, "n": argument count, "a": the
// first argument as text or null, "t": whether the frame is the top one}.
// The engine injects it into the top frame alone, with a fresh secret for
// every load, and hears only messages that carry that secret.
std::string JsBridgeScript(std::string_view channel, std::string_view secret);

class AccountWebWindow final : public LoginWindow {
 public:
  // Null engine: DefaultWebEngine().
  explicit AccountWebWindow(WebEngine* engine = nullptr,
                            nxdesk::ServiceSettings settings = nxdesk::CurrentServiceSettings());
  ~AccountWebWindow() override;
  AccountWebWindow(const AccountWebWindow&) = delete;
  AccountWebWindow& operator=(const AccountWebWindow&) = delete;

  bool Open(OwnerWindow owner) override;
  void Close() override;
  std::string TakeMessage() override;

  bool HasWindow() const { return view_ != nullptr; }
  WebView* View() const { return view_.get(); }

  // What "jsCallCpp" does with a call of view; bound to the engine.
  static void HandleScriptCall(WebView& view, const ScriptCall& call);

 private:
  bool OnNavigation(const std::string& url);
  void OnLoadFinished(const std::string& url, LoadOutcome outcome);
  void OnDestroyed();
  void Accept(const ScriptCall& call);

  WebEngine& engine_;
  nxdesk::ServiceSettings settings_;
  std::unique_ptr<WebView> view_;
  std::unique_ptr<WebView> retired_;  // a view the user closed
  bool closing_ = false;
  std::string slot_;
};

// What the application's account controller works with: this window on the
// default engine, and information boxes titled "Folvane" on the owner.
AccountController::Parts DefaultAccountParts();

// Shuts the web engine down if it was started; the application calls it
// once its message loop has ended.
void ShutdownWebView();

}  // namespace pdf::account
