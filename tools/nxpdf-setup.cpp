// nxpdf-setup: the setup programs' code without a display.
//   nxpdf-setup install [FOLDER]  prepares the installer as nxinstall does,
//       ticks the agreement and clicks install in a headless window: exit 0
//       on the last page, 1 after a failure box (its text on stderr).
//   nxpdf-setup unzip ARCHIVE DIR  extracts with NX::unZip: exit 0 or 1.
// Like the programs, it works only below NXPDF_SETUP_ROOT.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "common/setup_rules.h"
#include "duilib/headless.h"
#include "install/install_dlg.h"
#include "install/installer_program.h"
#include "nx/zip_reader.h"

namespace {

int Usage() {
  std::fputs("usage: nxpdf-setup install [FOLDER] | unzip ARCHIVE DIR\n", stderr);
  return 2;
}

void PrintBoxes() {
  for (const auto& box : DuiLib::HeadlessDriver::MessageBoxes())
    std::fprintf(stderr, "%s\n", nxdesk::WideToUtf8(box.text).c_str());
}

int Install(const char* folder) {
  using namespace DuiLib;
  if (!nxsetup::SetupRoot()) {
    std::fputs("nxpdf-setup: NXPDF_SETUP_ROOT must name an existing folder\n", stderr);
    return 1;
  }
  nxsetup::PreparedInstaller prepared = nxsetup::PrepareInstaller(nxsetup::EmbeddedPayload());
  if (!prepared.mutex || prepared.temp_folder.empty()) return 1;
  int code = 1;
  UseHeadless();
  if (!prepared.payload_ok) {
    std::fprintf(stderr, "%s\n", nxdesk::WideToUtf8(nxsetup::kPayloadUnreadable).c_str());
  } else {
    CPaintManagerUI::SetResourcePath(nxsetup::JoinPath(prepared.temp_folder, u"skin"));
    nxsetup::TheInstallerState().temp_folder = prepared.temp_folder;
    auto* dlg = new nxsetup::NXInstallDlg;
    HWND hwnd = dlg->CreateFrame();
    if (!hwnd) {
      delete dlg;
    } else {
      dlg->ShowWindow(true);
      HeadlessDriver driver(hwnd);
      driver.Pump();
      CPaintManagerUI* pm = driver.Manager();
      if (folder) pm->FindControl(u"editpath")->SetText(nxdesk::Utf8ToWide(folder));
      // Every box is answered with OK and its text reported.
      for (int i = 0; i < 8; ++i) HeadlessDriver::AnswerNextMessageBox(IDOK);
      bool clicked = driver.Select(u"agreement_check") && driver.Click(u"btnInstall");
      while (clicked && dlg->IsBusy()) {
        driver.Advance(30);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      CControlUI* done = pm->FindControl(u"page3");
      code = done && done->IsVisible() ? 0 : 1;
      if (code) PrintBoxes();
      dlg->DestroyWindow();
    }
  }
  nxsetup::RemoveTempWorkDir(prepared.temp_folder, false);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "install") == 0 && argc <= 3) return Install(argc == 3 ? argv[2] : nullptr);
  if (argc == 4 && std::strcmp(argv[1], "unzip") == 0)
    return NX::unZip(nxdesk::Utf8ToWide(argv[2]), nxdesk::Utf8ToWide(argv[3])) ? 0 : 1;
  return Usage();
}
