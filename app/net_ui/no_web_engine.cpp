// Builds without WebKitGTK: the account window never opens, so the account
// controller tells the user that the page cannot be shown.

#include "net_ui/web_view.h"

namespace pdf::account {
namespace {

class NoWebEngine final : public WebEngine {
 public:
  bool Start(ScriptHandler) override { return false; }
  bool IsStarted() const override { return false; }
  void Shutdown() override {}
  int OwnerDpi(OwnerWindow) override { return 96; }
  ScreenRect WorkArea(OwnerWindow) override { return {}; }
  std::unique_ptr<WebView> CreatePopup(OwnerWindow, const ScreenRect&) override { return nullptr; }
  bool OpenInBrowser(const std::string&) override { return false; }
};

}  // namespace

WebEngine& DefaultWebEngine() {
  static auto* engine = new NoWebEngine();
  return *engine;
}

}  // namespace pdf::account
