// The skin viewer behind nxdesk-skin-view.

#include "duilib/skin_view.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "duilib/gtk_backend.h"
#include "duilib/headless.h"
#include "duilib/src/toolkit.h"
#include "duilib/window.h"

namespace DuiLib {
namespace {

// Shows one skin file in a window, or renders it to a PNG and exits, and prints each notification
// the window gets to stdout. The arguments pick a GTK or a headless back end, which has to be in
// place before the window is created. The resource path comes next, because creating the window
// loads the skin through it. An interactive run then stays in the message loop until the window is
// destroyed, while a PNG run writes its picture and returns.
class SkinWindow : public WindowImplBase {
 public:
  SkinWindow(CDuiString file, bool quitOnDestroy) : file_(std::move(file)), quitOnDestroy_(quitOnDestroy) {}

  LPCTSTR GetWindowClassName() const override { return u"NxSkinView"; }
  CDuiString GetSkinFolder() override { return u""; }
  CDuiString GetSkinFile() override { return file_; }

  void Notify(TNotifyUI& msg) override {
    std::string name = msg.pSender ? detail::Narrow(msg.pSender->GetName()) : std::string();
    std::printf("%s %s\n", detail::Narrow(msg.sType).c_str(), name.c_str());
    // A pipe makes stdout fully buffered, so without the flush a reading program would get the
    // lines late.
    std::fflush(stdout);
    WindowImplBase::Notify(msg);
  }

  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override {
    // False for a PNG run, which does not enter the message loop this would end.
    if (quitOnDestroy_) PostQuitMessage(0);
    return WindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
  }

 private:
  CDuiString file_;
  bool quitOnDestroy_;
};

// Status 2 also covers a missing display and a skin outside its root; a failed load or write gives
// 1.
int Usage() {
  std::fprintf(stderr, "usage: nxdesk-skin-view SKIN [--root DIR] [--png OUT] [--dpi N]\n");
  return 2;
}

}  // namespace

int RunSkinViewer(int argc, char** argv) {
  std::string skin, png, root;
  int dpi = 96;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--png" && i + 1 < argc) {
      png = argv[++i];
    } else if (arg == "--dpi" && i + 1 < argc) {
      dpi = std::atoi(argv[++i]);
      // atoi turns text such as "abc" into 0, which this range refuses as well.
      if (dpi < 48 || dpi > 480) return Usage();
    } else if (!arg.empty() && arg[0] == '-') {
      // An option that comes last without its value ends here too.
      return Usage();
    } else if (skin.empty()) {
      skin = std::string(arg);
    } else {
      return Usage();
    }
  }
  if (skin.empty()) return Usage();
  if (png.empty()) {
    if (!UseGtk(&argc, &argv)) {
      std::fprintf(stderr, "nxdesk-skin-view: no display to show the window on\n");
      return 2;
    }
  } else {
    UseHeadless(dpi);
  }
  std::filesystem::path path = std::filesystem::absolute(skin);
  // Includes name files from the skin root, as a program's resource path
  // gives it: the skin's own folder unless --root names the root.
  std::filesystem::path folder = root.empty() ? path.parent_path() : std::filesystem::absolute(root);
  std::filesystem::path file = path.lexically_relative(folder);
  // Root /a and skin /a/x/m.xml give x/m.xml, but root /b gives ../a/x/m.xml, which is refused.
  if (file.empty() || *file.begin() == "..") {
    std::fprintf(stderr, "nxdesk-skin-view: %s is not inside %s\n", path.string().c_str(), folder.string().c_str());
    return 2;
  }
  CPaintManagerUI::SetResourcePath(detail::Widen(folder.string()));
  SkinWindow window(detail::Widen(file.generic_string()), png.empty());
  CDuiString title = detail::Widen(path.filename().string());
  if (!window.Create(nullptr, title.c_str(), WS_POPUP, 0)) {
    std::fprintf(stderr, "nxdesk-skin-view: cannot load %s\n", path.string().c_str());
    return 1;
  }
  // After Create, since the skin may have changed the window's size.
  window.CenterWindow();
  window.ShowWindow(true, true);
  if (!png.empty()) {
    HeadlessDriver driver(window.GetHWND());
    driver.Pump();
    if (!driver.WritePng(png)) {
      std::fprintf(stderr, "nxdesk-skin-view: cannot write %s\n", png.c_str());
      return 1;
    }
    return 0;
  }
  CPaintManagerUI::MessageLoop();
  return 0;
}

}  // namespace DuiLib
