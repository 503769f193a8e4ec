// The account window's web view on WebKitGTK. Every call and every signal
// runs on the UI thread, in the GTK main loop the window toolkit runs.
//
// What the page may reach: navigations are decided before they start
// (decide-policy), no cookies are kept (an ephemeral context that accepts
// none), no other window opens (the "create" signal and new-window actions
// are refused), and "jsCallCpp" exists only in the top frame: a user script
// injected there alone posts the message with a secret that changes at
// every load of the top frame, so that a frame, which can reach the message channel but not
// the secret, is never heard.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include "duilib/gtk_backend.h"
#include "duilib/duilib.h"
#include "net/service_settings.h"
#include "net_ui/account_web_window.h"
#include "net_ui/web_view.h"
#include "ui/shell_dialogs.h"

namespace pdf::account {
namespace {

// Registration, the signal's detail and the bridge script all use this name, so they must stay in
// step.
constexpr char kChannel[] = "nxpdf";

// Returns 16 random bytes as 32 hex digits, or an empty string when the generator fails. Empty
// switches the bridge off: InstallScripts leaves its script out and OnScriptMessage drops each
// message.
std::string NewSecret() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    // High half first: byte 0xAF becomes "af".
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 15]);
  }
  return text;
}

class WebKitEngine;

// One GTK window with one web view in it. window_ keeps view_ alive and the view keeps manager_
// alive, so the three pointers are borrowed and are cleared together when the window goes. Methods
// that need them do nothing after that.
class WebKitView final : public WebView {
 public:
  WebKitView(WebKitEngine& engine, WebKitWebContext* context, const ScreenRect& rect, GtkWindow* owner);
  // The signal handlers carry this object as their data, so they must be disconnected before it
  // goes away.
  ~WebKitView() override { Destroy(); }

  void SetCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
  // The pointer is stored as it is; whoever sets it keeps ownership and must keep it valid while
  // it can be read back.
  void SetUserKeyValue(std::string_view key, void* value) override { values_[std::string(key)] = value; }
  void* GetUserKeyValue(std::string_view key) const override {
    auto it = values_.find(std::string(key));
    return it == values_.end() ? nullptr : it->second;
  }
  void SetZoomFactor(double factor) override {
    if (view_) webkit_web_view_set_zoom_level(view_, factor);
  }
  // Cookies are already refused on the shared context in WebKitEngine::Start, so just the window
  // setting is left to change here.
  void DisableCookiesAndNewWindows() override {
    if (!view_) return;
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  }
  // Reinstalls the whole set at once, which also changes the secret.
  void AddTopFrameScript(std::string source) override {
    scripts_.push_back(std::move(source));
    InstallScripts();
  }
  void SetTitle(const nxdesk::wstring& title) override {
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), nxdesk::WideToUtf8Replacing(title).c_str());
  }
  void LoadUrl(const std::string& url) override {
    if (view_) webkit_web_view_load_uri(view_, url.c_str());
  }
  void Show() override {
    if (window_) gtk_widget_show_all(window_);
  }
  void BringToFront() override {
    if (!window_) return;
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
  }
  std::string CurrentUrl() const override {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
  }
  void Destroy() override {
    if (!window_) return;
    GtkWidget* window = window_;
    // Cleared first, so a nested call returns at once. The handlers are disconnected before
    // gtk_widget_destroy, which would otherwise run OnWindowDestroyed and report a closing by the
    // user.
    window_ = nullptr;
    g_signal_handlers_disconnect_by_data(window, this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    if (manager_) g_signal_handlers_disconnect_by_data(manager_, this);
    view_ = nullptr;
    manager_ = nullptr;
    gtk_widget_destroy(window);
  }

 private:
  // Replaces the whole script set, because the secret is written into the bridge script's source.
  // If the constructor made A and AddTopFrameScript made B, the start of a load makes C; B is then
  // still accepted and A no longer is.
  void InstallScripts() {
    if (!manager_) return;
    // The page that was loading when the scripts changed may still have
    // got the last ones: its secret stays good for one more load.
    previousSecret_ = std::move(secret_);
    secret_ = NewSecret();
    webkit_user_content_manager_remove_all_scripts(manager_);
    // Works on a copy, so bridge scripts with old secrets do not pile up in scripts_.
    std::vector<std::string> all = scripts_;
    if (!secret_.empty()) all.push_back(JsBridgeScript(kChannel, secret_));
    for (const std::string& source : all) {
      // The two null lists set no URL limits, so the script runs in the top frame of whatever page
      // loads.
      WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                        nullptr);
      webkit_user_content_manager_add_script(manager_, script);
      // The manager holds its own reference once the script is added.
      webkit_user_script_unref(script);
    }
  }

  // Returning TRUE tells WebKit the decision has been made here; FALSE leaves the remaining types,
  // such as responses, to its default handling.
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Refuses by default: without a URI or a navigation callback nothing loads. The URI is tested
    // first because the callback takes a std::string, which cannot be built from null.
    bool allow = uri && self->callbacks_.navigation && self->callbacks_.navigation(uri);
    if (!allow) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    // A load that was cancelled or stopped by a policy decision is told apart from a real failure,
    // so the receiver need not treat it as an error.
    const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                           g_error_matches(error, WEBKIT_POLICY_ERROR,
                                           WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    // WebKit also emits WEBKIT_LOAD_FINISHED after this signal; the flag keeps OnLoadChanged from
    // reporting the same load as a success.
    self->lastLoadFailed_ = true;
    if (self->callbacks_.loadFinished) {
      self->callbacks_.loadFinished(uri ? uri : "", cancelled ? LoadOutcome::kCancelled : LoadOutcome::kFailed);
    }
    // FALSE lets WebKit go on with its own handling of the error.
    return FALSE;
  }

  static gboolean OnTlsError(WebKitWebView* view, const char* uri, GTlsCertificate* certificate,
                             GTlsCertificateFlags, gpointer data);

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
      // The top frame's next document gets a new secret before it is made
      // (frames load without this signal, so they never change it).
      self->lastLoadFailed_ = false;
      self->InstallScripts();
    }
    // The flag is reset at the start of each load, so an earlier failure does not hide a later
    // success.
    if (event != WEBKIT_LOAD_FINISHED || self->lastLoadFailed_) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (self->callbacks_.loadFinished) self->callbacks_.loadFinished(uri ? uri : "", LoadOutcome::kSucceeded);
  }

  // A null widget tells WebKit that no new view will be made, which also covers windows opened by
  // script.
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);

  static void OnWindowDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (!self->window_) return;  // Destroy() took it down
    // All three are cleared before the callback, so a Destroy() made from it finds nothing left to
    // take down. The callback comes last, and no member is used after it.
    self->window_ = nullptr;
    self->view_ = nullptr;
    self->manager_ = nullptr;
    if (self->callbacks_.destroyed) self->callbacks_.destroyed();
  }

  // A reference, so the engine must outlive its views; DefaultWebEngine never deletes its own.
  WebKitEngine& engine_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* manager_ = nullptr;
  Callbacks callbacks_;
  std::map<std::string, void*> values_;
  std::vector<std::string> scripts_;
  std::string secret_;
  std::string previousSecret_;
  bool lastLoadFailed_ = false;
};

// Holds what all views share: the web context, the optional certificate bundle and the script
// handler. A non-null context_ is what "started" means, so views can be created just between Start
// and Shutdown.
class WebKitEngine final : public WebEngine {
 public:
  bool Start(ScriptHandler handler) override {
    // A repeated call keeps the first handler and ignores the one passed in.
    if (context_) return true;
    if (gdk_display_get_default() == nullptr) return false;  // no display: no window
    context_ = webkit_web_context_new_ephemeral();
    if (!context_) return false;
    webkit_cookie_manager_set_accept_policy(webkit_web_context_get_cookie_manager(context_),
                                            WEBKIT_COOKIE_POLICY_ACCEPT_NEVER);
    const nxdesk::ServiceSettings& settings = nxdesk::CurrentServiceSettings();
    if (!settings.ca_file.empty()) {
      GError* error = nullptr;
      // A bundle that cannot be read leaves database_ null. Start still succeeds, and OnTlsError
      // then makes no exceptions.
      database_ = g_tls_file_database_new(settings.ca_file.c_str(), &error);
      if (error) g_error_free(error);
    }
    handler_ = std::move(handler);
    return true;
  }
  bool IsStarted() const override { return context_ != nullptr; }
  // Clears each pointer after its release, so a second call does nothing and a later Start begins
  // afresh.
  void Shutdown() override {
    if (database_) g_object_unref(database_);
    database_ = nullptr;
    if (context_) g_object_unref(context_);
    context_ = nullptr;
    handler_ = nullptr;
  }
  int OwnerDpi(OwnerWindow) override {
    // The override counts just from 48 to 480. atoi gives 0 for text that is no number, which
    // falls through to the screen's value.
    if (const char* forced = std::getenv("NXDESK_DPI")) {
      int dpi = std::atoi(forced);
      if (dpi >= 48 && dpi <= 480) return dpi;
    }
    GdkScreen* screen = gdk_screen_get_default();
    double res = screen ? gdk_screen_get_resolution(screen) : -1;
    // GDK reports -1 when no resolution is set, which ends up as 96.
    return res > 0 ? static_cast<int>(std::lround(res)) : 96;
  }
  ScreenRect WorkArea(OwnerWindow owner) override {
    DuiLib::RECT rc{};
    DuiLib::POINT centre{};
    if (DuiLib::GetWindowRect(static_cast<DuiLib::HWND>(owner), &rc)) {
      // The middle of the owner picks the monitor: a window from x 100 to 900 is looked up at x
      // 500. Without a window rectangle the point stays at 0, 0.
      centre = {rc.left + rc.Width() / 2, rc.top + rc.Height() / 2};
    }
    DuiLib::RECT work = DuiLib::GetWorkArea(centre);
    return {work.left, work.top, work.right, work.bottom};
  }
  std::unique_ptr<WebView> CreatePopup(OwnerWindow owner, const ScreenRect& rect) override {
    if (!context_) return nullptr;
    return std::make_unique<WebKitView>(*this, context_, rect,
                                        DuiLib::GtkWindowOf(static_cast<DuiLib::HWND>(owner)));
  }
  bool OpenInBrowser(const std::string& url) override {
    return pdf::ui::OpenWithShell(nullptr, nxdesk::Utf8ToWide(url));
  }

  WebKitWebContext* Context() const { return context_; }
  GTlsDatabase* Database() const { return database_; }
  const ScriptHandler& Handler() const { return handler_; }

 private:
  WebKitWebContext* context_ = nullptr;
  GTlsDatabase* database_ = nullptr;
  ScriptHandler handler_;
};

// Builds the manager, the view and the window in that order, connects the signals, and installs
// the first scripts last. Nothing is loaded or shown until LoadUrl and Show are called.
WebKitView::WebKitView(WebKitEngine& engine, WebKitWebContext* context, const ScreenRect& rect, GtkWindow* owner)
    : engine_(engine) {
  manager_ = webkit_user_content_manager_new();
  // Context and content manager can be given to a web view just at construction, hence
  // g_object_new with properties.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       manager_, nullptr));
  g_object_unref(manager_);  // the view holds it
  webkit_user_content_manager_register_script_message_handler(manager_, kChannel);
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // A dialog's frame: no maximise box.
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
  // Stays above the main window that opened it.
  if (owner) gtk_window_set_transient_for(GTK_WINDOW(window_), owner);
  gtk_window_set_default_size(GTK_WINDOW(window_), rect.right - rect.left, rect.bottom - rect.top);
  gtk_window_move(GTK_WINDOW(window_), rect.left, rect.top);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(OnTlsError), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  // The detail after "::" limits the signal to this channel. Like the others it passes this object
  // as data, which is how Destroy finds the handlers to disconnect.
  g_signal_connect(manager_, (std::string("script-message-received::") + kChannel).c_str(),
                   G_CALLBACK(OnScriptMessage), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnWindowDestroyed), this);
  InstallScripts();
}

// Gives a certificate WebKit rejected a second check against the configured bundle. If it passes,
// the certificate is allowed for that host and the page is loaded again; otherwise the load is
// reported as failed. Without a bundle, a host or a certificate the check is skipped and the
// answer stays no.
gboolean WebKitView::OnTlsError(WebKitWebView* view, const char* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  GTlsDatabase* database = self->engine_.Database();
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  // Points into parsed, so parsed is released at the very end.
  const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
  bool trusted = false;
  if (database && host && certificate) {
    // The whole chain, the host name and the time, against the configured
    // bundle alone: the one exception made to WebKit's own trust.
    GSocketConnectable* identity = g_network_address_new(host, static_cast<guint16>(std::max(g_uri_get_port(parsed), 0)));
    GError* error = nullptr;
    GTlsCertificateFlags flags = g_tls_database_verify_chain(
        database, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
        G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
    if (error) g_error_free(error);
    g_object_unref(identity);
    // g_error_free does not reset the pointer, so a non-null error still marks a failed check
    // here. Clearing it to null above would lose that.
    trusted = flags == 0 && error == nullptr;
  }
  if (trusted) {
    // The allowance must be in place before the reload, or the same error would come back. It
    // covers this one certificate on this one host.
    webkit_web_context_allow_tls_certificate_for_host(self->engine_.Context(), certificate, host);
    webkit_web_view_load_uri(view, uri);
  } else if (self->callbacks_.loadFinished) {
    self->callbacks_.loadFinished(uri ? uri : "", LoadOutcome::kFailed);
  }
  if (parsed) g_uri_unref(parsed);
  // TRUE marks the error as handled, so WebKit does not go on to load-failed for it.
  return TRUE;
}

// Accepts a string holding a JSON object such as {"k": secret, "n": 1, "a": "x", "t": true}: key,
// argument count, first argument and top-frame mark. Anything else is dropped without an answer to
// the page.
void WebKitView::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value) || self->secret_.empty()) return;
  // The text is a fresh allocation, so it is copied into a std::string and freed before the
  // parsing, which can throw.
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  ScriptCall call;
  try {
    nlohmann::json posted = nlohmann::json::parse(message);
    if (!posted.is_object()) return;
    const std::string key = posted.value("k", std::string());
    // The key is compared before the other fields are read. The empty test matters because
    // previousSecret_ starts out empty and would match a message without a key.
    if (key.empty() || (key != self->secret_ && key != self->previousSecret_)) return;
    call.argumentCount = posted.at("n").get<std::size_t>();
    // "a" has to be present, since at() throws otherwise, but a value that is not a string just
    // leaves argument unset.
    if (posted.at("a").is_string()) call.argument = posted.at("a").get<std::string>();
    call.fromTopFrame = posted.at("t").get<bool>();
  } catch (const std::exception&) {
    return;  // not our bridge's message
  }
  // Called outside the try block, so an exception from the handler is not mistaken for a malformed
  // message.
  if (self->engine_.Handler()) self->engine_.Handler()(*self, call);
}

}  // namespace

WebEngine& DefaultWebEngine() {
  // Created on first use and never deleted, so no destructor runs at exit while GTK or a view
  // might still refer to it.
  static auto* engine = new WebKitEngine();
  return *engine;
}

}  // namespace pdf::account
