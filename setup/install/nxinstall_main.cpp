// nxinstall: installs the product from the payload it carries, in a window.
// Runs only below a setup root (NXPDF_SETUP_ROOT).

#include <cstdio>

#include "common/setup_rules.h"
#include "duilib/duilib.h"
#include "duilib/gtk_backend.h"
#include "install/install_dlg.h"
#include "install/installer_program.h"
#include "platform/process.h"
#include "ui/shell_dialogs.h"

int main(int argc, char** argv) {
  using namespace DuiLib;
  if (!nxsetup::SetupRoot()) {
    std::fputs("nxinstall: NXPDF_SETUP_ROOT must name an existing folder\n", stderr);
    return 1;
  }
  nxsetup::PreparedInstaller prepared = nxsetup::PrepareInstaller(nxsetup::EmbeddedPayload());
  if (!prepared.mutex || prepared.temp_folder.empty()) return 1;
  int code = 1;
  bool shown = UseGtk(&argc, &argv);
  if (!prepared.payload_ok) {
    if (shown) MessageBox(nullptr, nxsetup::kPayloadUnreadable, nxsetup::kSetupCaption, MB_ICONERROR);
    std::fputs(nxdesk::WideToUtf8(nxsetup::kPayloadUnreadable).c_str(), stderr);
  } else if (shown) {
    CPaintManagerUI::SetResourcePath(nxsetup::JoinPath(prepared.temp_folder, u"skin"));
    nxsetup::TheInstallerState().temp_folder = prepared.temp_folder;
    nxsetup::InstallerServices services;
    services.launch = [](nxdesk::wstring program, nxdesk::wstring folder) {
      nxdesk::sys::SpawnOptions options;
      options.working_folder = nxdesk::WideToUtf8(folder);
      return nxdesk::sys::Spawn({nxdesk::WideToUtf8(program)}, options).has_value();
    };
    services.pick_folder = [](HWND owner, nxdesk::wstring title) { return pdf::ui::ShowFolderDialog(owner, title); };
    services.open_url = [](HWND owner, nxdesk::wstring url) { return pdf::ui::OpenWithShell(owner, url); };
    auto* dlg = new nxsetup::NXInstallDlg(services);
    if (dlg->CreateFrame()) {
      dlg->CenterWindow();
      dlg->ShowWindow(true);
      CPaintManagerUI::MessageLoop();
      code = 0;
    } else {
      delete dlg;  // a window that cannot be made is a failure
    }
  } else {
    std::fputs("nxinstall: no display for the window\n", stderr);
  }
  nxsetup::RemoveTempWorkDir(prepared.temp_folder, false);
  return code;
}
