/*
 * Takes an uninstall through both stages. The first stage uses its own folder as the install
 * folder, checks it against the registration and starts a copy from a work folder. That copy gets
 * the install folder from its command line, waits for its starter to exit, takes the uninstall
 * mutex and removes the files silently or from the window. Once the work folder is proved, every
 * exit of the second stage passes through finish, which deletes it.
 */
#include "uninstall/uninstaller_program.h"

#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#include "common/setup_rules.h"
#include "duilib/duilib.h"
#include "install/installer_program.h"
#include "platform/process.h"
#include "uninstall/uninstall_dlg.h"

namespace nxsetup {

namespace {

constexpr char16_t kNotInstalled[] = u"未找到有效的安装信息，请从系统“已安装的应用”进入卸载，或重新安装后再试。";

// The second stage runs only from a work folder it can prove is one.
bool IsOwnWorkFolder(const std::string& folder) {
  std::string name = folder.substr(folder.find_last_of('/') + 1);
  struct stat st;
  // lstat judges the marker itself, so a symbolic link in its place fails S_ISREG.
  return name.starts_with(kUninstallPrefix) &&
         ::lstat((folder + "/" + std::string(kTempMarkerFile)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int UninstallerMain(const std::vector<wstring>& args, const std::string& own_program, bool can_show_window) {
  using namespace DuiLib;
  if (!SetupRoot()) return 1;
  size_t cut = own_program.find_last_of('/');
  // A cut of 0 would leave an empty folder name.
  if (cut == std::string::npos || cut == 0) return 1;
  const std::string own_folder = own_program.substr(0, cut);
  UninstallCommand command = ParseUninstallCommandLine(args);
  wstring folder;
  if (command.stage2) {
    // Returned without finish: a folder not proved to be a work folder must not be deleted.
    if (!IsOwnWorkFolder(own_folder)) return 1;
    folder = NormalizeInstallPath(command.folder);
  } else {
    folder = nxdesk::Utf8ToWide(own_folder);
  }
  const wstring own = nxdesk::Utf8ToWide(own_folder);
  auto finish = [&](int code) {
    // In the first stage own is the install folder, hence the stage2 condition.
    if (command.stage2) RemoveTempWorkDir(own, true);
    return code;
  };
  if (!IsRegisteredInstallDir(folder, MakeUninstallRegistration())) {
    if (!command.silent) {
      if (can_show_window) MessageBox(nullptr, kNotInstalled, kSetupCaption, MB_ICONERROR);
      std::fprintf(stderr, "%s\n", nxdesk::WideToUtf8(kNotInstalled).c_str());
    }
    return finish(1);
  }
  if (!command.stage2) return RelaunchFromTempCopy(folder, command.silent);

  // ParseParentId gives 0 for text that is no number, which skips the wait; a wait that fails or
  // runs past 30 seconds ends the run before anything is deleted.
  if (long parent = ParseParentId(command.parent); parent > 0) {
    auto ended = nxdesk::sys::WaitForProcessExit(static_cast<pid_t>(parent), std::chrono::milliseconds(30000));
    if (!ended || !*ended) return finish(1);
  }
  nxdesk::sys::MutexHoldPtr mutex = TakeSetupMutex(kUninstallMutexName);
  if (!mutex) return finish(1);
  if (command.silent) return finish(UninstallFiles(folder, MakeUninstallRegistration(), nullptr));
  if (!can_show_window) {
    std::fputs("nxuninstall: no display for the window\n", stderr);
    return finish(1);
  }
  CPaintManagerUI::SetResourcePath(nxdesk::Utf8ToWide(own_folder + "/skin"));
  auto* dlg = new NXUnInstallDlg(folder);
  int code = 1;
  if (dlg->Create(nullptr, u"Folvane · 卸载", WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 620, 440)) {
    dlg->CenterWindow();
    dlg->ShowWindow(true);
    CPaintManagerUI::MessageLoop();
    code = 0;
  } else {
    delete dlg;
  }
  return finish(code);
}

}  // namespace nxsetup
