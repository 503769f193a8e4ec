#include "net_ui/account_web_window.h"

#include <nlohmann/json.hpp>

#include "duilib/duilib.h"

#include <utility>

namespace pdf::account {

std::string FetchRepairScript(const nxdesk::ServiceSettings& settings) {
  nlohmann::json plain = nlohmann::json::array();
  if (!settings.web_domain.empty()) plain.push_back("http://" + settings.web_domain + "/");
  if (!settings.host.empty()) {
    std::string origin = "http://" + settings.host;
    if (settings.port != 443) origin += ":" + std::to_string(settings.port);
    plain.push_back(origin + "/");
  }
  const std::string secure = settings.Origin() + "/";
  // JSON text is a JavaScript literal: the settings cannot break out of it.
  return "(function(){var f=window.fetch;if(typeof f!=='function')return;var p=" + plain.dump() +
         ",s=" + nlohmann::json(secure).dump() +
         ";window.fetch=function(){var a=Array.prototype.slice.call(arguments);"
         "if(typeof a[0]==='string'){for(var i=0;i<p.length;i++){if(a[0].indexOf(p[i])===0){"
         "a[0]=s+a[0].substring(p[i].length);break;}}}return f.apply(this,a);};})();";
}

std::string JsBridgeScript(std::string_view channel, std::string_view secret) {
  // The channel and the secret are read once, before the page's scripts
  // run, and live only inside the closure; jsCallCpp cannot be replaced.
  return "(function(){var w=window.webkit,h=w&&w.messageHandlers&&w.messageHandlers[" +
         nlohmann::json(channel).dump() + "];if(!h)return;var post=h.postMessage.bind(h),k=" +
         nlohmann::json(secret).dump() +
         ",j=JSON.stringify;Object.defineProperty(window,'jsCallCpp',{value:function(m){"
         "post(j({k:k,n:arguments.length,a:(arguments.length>0&&m!==undefined&&m!==null)?String(m):null,"
         "t:window===window.top}));return undefined;},writable:false,configurable:false});})();";
}

AccountWebWindow::AccountWebWindow(WebEngine* engine, nxdesk::ServiceSettings settings)
    : engine_(engine != nullptr ? *engine : DefaultWebEngine()), settings_(std::move(settings)) {}

AccountWebWindow::~AccountWebWindow() { Close(); }

bool AccountWebWindow::Open(OwnerWindow owner) {
  if (view_) {
    view_->BringToFront();
    return true;
  }
  retired_.reset();
  if (!settings_.HasService()) return false;
  if (!engine_.Start(&AccountWebWindow::HandleScriptCall)) return false;
  slot_.clear();
  int dpi = engine_.OwnerDpi(owner);
  if (dpi <= 0) dpi = 96;
  const ScreenRect rect = LoginWindowRect(dpi, engine_.WorkArea(owner));
  view_ = engine_.CreatePopup(owner, rect);
  if (!view_) return false;
  view_->SetZoomFactor(dpi / 96.0);
  view_->SetUserKeyValue(kAccountKey, this);
  WebView::Callbacks callbacks;
  callbacks.destroyed = [this] { OnDestroyed(); };
  callbacks.navigation = [this](const std::string& url) { return OnNavigation(url); };
  callbacks.loadFinished = [this](const std::string& url, LoadOutcome outcome) { OnLoadFinished(url, outcome); };
  view_->SetCallbacks(std::move(callbacks));
  view_->DisableCookiesAndNewWindows();
  view_->AddTopFrameScript(FetchRepairScript(settings_));
  view_->SetTitle(u"登录 · Folvane");
  view_->LoadUrl(settings_.Origin() + kLoginPagePath);
  view_->Show();
  return true;
}

void AccountWebWindow::Close() {
  closing_ = true;
  if (view_) {
    std::unique_ptr<WebView> view = std::move(view_);
    view->SetUserKeyValue(kAccountKey, nullptr);
    view->Destroy();
  }
  retired_.reset();
  slot_.clear();
  closing_ = false;
}

std::string AccountWebWindow::TakeMessage() { return std::exchange(slot_, std::string()); }

void AccountWebWindow::OnDestroyed() {
  // The engine is still inside the going view: the object is kept aside
  // and deleted at the next open or close, never from its own callback.
  if (view_) {
    view_->SetUserKeyValue(kAccountKey, nullptr);
    retired_ = std::move(view_);
  }
  if (!closing_ && slot_.empty()) slot_ = "closed";
}

bool AccountWebWindow::OnNavigation(const std::string& url) {
  if (IsTrustedAccountPage(url, settings_) || IsSigninProviderPage(url, settings_)) return true;
  if (IsPrivacyPage(url, settings_)) engine_.OpenInBrowser(url);
  return false;
}

void AccountWebWindow::OnLoadFinished(const std::string& url, LoadOutcome outcome) {
  if (outcome == LoadOutcome::kFailed && IsTrustedAccountPage(url, settings_) && slot_.empty()) {
    slot_ = "load-error";
  }
}

void AccountWebWindow::HandleScriptCall(WebView& view, const ScriptCall& call) {
  auto* window = static_cast<AccountWebWindow*>(view.GetUserKeyValue(kAccountKey));
  if (window == nullptr || window->view_.get() != &view) return;
  if (!IsTrustedAccountPage(view.CurrentUrl(), window->settings_) || !call.fromTopFrame) return;
  window->Accept(call);
}

void AccountWebWindow::Accept(const ScriptCall& call) {
  if (call.argumentCount != 1 || !slot_.empty()) return;
  if (!call.argument || call.argument->size() > kLoginMessageLimit) return;
  Session ignored;
  if (!ParseLoginMessage(*call.argument, ignored)) return;
  slot_ = *call.argument;
}

AccountController::Parts DefaultAccountParts() {
  AccountController::Parts parts;
  parts.window = std::make_unique<AccountWebWindow>();
  parts.messageBox = [](OwnerWindow owner, const nxdesk::wstring& text) {
    DuiLib::MessageBox(static_cast<DuiLib::HWND>(owner), text, u"Folvane", DuiLib::MB_OK | DuiLib::MB_ICONINFORMATION);
  };
  return parts;
}

void ShutdownWebView() {
  WebEngine& engine = DefaultWebEngine();
  if (engine.IsStarted()) engine.Shutdown();
}

}  // namespace pdf::account
