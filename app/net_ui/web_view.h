#pragma once

// The embedded web view as the account window uses it: a popup window that
// shows one page, asks before every navigation, reports finished loads and
// calls of the page's "jsCallCpp", keeps no cookies and opens no other
// window. The engine behind it is WebKitGTK in the application and a
// scripted fake in the tests.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/account.h"
#include "platform/wide_string.h"

namespace pdf::account {

// One call of "jsCallCpp" as the engine saw it.
struct ScriptCall {
  std::size_t argumentCount = 0;
  std::optional<std::string> argument;  // the first argument's text, when it has one
  // The call came from the page's top frame (window === window.top there).
  bool fromTopFrame = false;
};

enum class LoadOutcome { kSucceeded, kFailed, kCancelled };

class WebView {
 public:
  struct Callbacks {
    // The window went and the engine did not ask for it (the user closed it).
    std::function<void()> destroyed;
    // Before the top frame goes to url; true lets it.
    std::function<bool(const std::string& url)> navigation;
    std::function<void(const std::string& url, LoadOutcome outcome)> loadFinished;
  };

  virtual ~WebView() = default;
  virtual void SetCallbacks(Callbacks callbacks) = 0;
  // The view's own record for whoever handles its script calls.
  virtual void SetUserKeyValue(std::string_view key, void* value) = 0;
  virtual void* GetUserKeyValue(std::string_view key) const = 0;
  virtual void SetZoomFactor(double factor) = 0;
  // Cookies are never kept and the page opens no new window.
  virtual void DisableCookiesAndNewWindows() = 0;
  // Runs in the top frame only, before the page's own scripts, at every load.
  virtual void AddTopFrameScript(std::string source) = 0;
  virtual void SetTitle(const nxdesk::wstring& title) = 0;
  virtual void LoadUrl(const std::string& url) = 0;
  virtual void Show() = 0;
  // Restores the window and brings it to the foreground.
  virtual void BringToFront() = 0;
  virtual std::string CurrentUrl() const = 0;
  // Ends the window; the destroyed callback does not run for it.
  virtual void Destroy() = 0;
};

class WebEngine {
 public:
  using ScriptHandler = std::function<void(WebView& view, const ScriptCall& call)>;

  virtual ~WebEngine() = default;
  // Starts the engine on first use and binds "jsCallCpp" to handler; false
  // when it cannot start. Later calls only answer whether it runs.
  virtual bool Start(ScriptHandler handler) = 0;
  virtual bool IsStarted() const = 0;
  virtual void Shutdown() = 0;
  // The DPI of the owner's screen (96 when unknown) and its work area.
  virtual int OwnerDpi(OwnerWindow owner) = 0;
  virtual ScreenRect WorkArea(OwnerWindow owner) = 0;
  // A popup web window owned by owner with that rectangle, or none.
  virtual std::unique_ptr<WebView> CreatePopup(OwnerWindow owner, const ScreenRect& rect) = 0;
  // Hands url to the default browser.
  virtual bool OpenInBrowser(const std::string& url) = 0;
};

// WebKitGTK where the build has it; an engine that never starts otherwise.
WebEngine& DefaultWebEngine();

}  // namespace pdf::account
