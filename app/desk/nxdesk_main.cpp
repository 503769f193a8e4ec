// nxdesk: the desktop application. Opens the main window with the PDF files
// given as arguments already queued, and runs until it is closed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "desk/desk_text.h"
#include "desk/main_dlg.h"
#include "duilib/gtk_backend.h"

namespace {

constexpr char16_t kVersion[] = u"1.0.22.0";

// The skin folder beside the program.
nxdesk::wstring SkinFolder() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path folder = ec ? std::filesystem::current_path(ec) : program.parent_path();
  return nxdesk::Utf8ToWide((folder / "skin").native());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace DuiLib;
  // The display stands where the system's graphics start-up stood: without
  // one there is no window to show.
  if (!UseGtk(&argc, &argv)) {
    std::fputs("nxdesk: cannot open the display\n", stderr);
    return 1;
  }
  CPaintManagerUI::SetInstance(nullptr);
  CPaintManagerUI::SetResourcePath(SkinFolder());

  auto* dlg = new nxdesk::MainDlg(kVersion);
  if (dlg->Create(nullptr, u"Folvane", WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 0, 0, 1120,
                  780) == nullptr) {
    MessageBox(nullptr, u"无法加载界面，请确认 skin 文件夹与程序位于同一目录。", u"Folvane", MB_OK | MB_ICONERROR);
    delete dlg;
    // A window that never came is a failed start.
    return 1;
  }
  dlg->SetIcon(101);
  dlg->CenterWindow();
  const std::vector<std::string> paths(argv + 1, argv + argc);
  dlg->AddFilesToQueue(paths);
  dlg->ShowWindow(true, true);
  CPaintManagerUI::MessageLoop();
  delete dlg;
  pdf::account::ShutdownWebView();
  return 0;
}
