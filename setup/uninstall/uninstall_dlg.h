#pragma once

// The uninstaller: its command lines, the first stage that copies itself
// into a work folder and starts that copy, and the window of the second
// stage. The removal task reports through NX::NXIProgress from its own
// thread, as WM_APP + 666 (progress) and + 667 (finished) on the window's
// thread.

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "install/setup_window.h"
#include "workers/uninstall_worker.h"

namespace nxsetup {

inline constexpr DuiLib::UINT kUninstallProgressMessage = DuiLib::WM_APP + 666;
inline constexpr DuiLib::UINT kUninstallFinishMessage = DuiLib::WM_APP + 667;

struct UninstallCommand {
  bool stage2 = false;
  bool silent = false;
  wstring folder;  // stage 2: as given
  wstring parent;  // stage 2: the first stage's process id, as given
};
// args without the program name; every comparison is exact.
UninstallCommand ParseUninstallCommandLine(const std::vector<wstring>& args);
// The process id of a stage-2 line: decimal, 0 when it is not a number.
long ParseParentId(wstring_view text);

// The files the second stage needs, relative to the install folder and to
// the work folder alike.
const std::vector<std::u16string_view>& StageTwoFiles();

// Starts program with its arguments in folder; false when it could not.
using StartProgram = std::function<bool(const std::vector<std::string>& argv, const std::string& folder)>;
bool StartDetached(const std::vector<std::string>& argv, const std::string& folder);

// Stage 1: copies the stage-two files into a fresh work folder and starts
// the copy there with "--run-from" folder, our process id and, when
// silent, "--silent". 0 when it was started, 1 otherwise (the half-made
// work folder removed).
int RelaunchFromTempCopy(wstring_view install_folder, bool silent, const StartProgram& start = StartDetached);

struct UninstallerServices {
  std::function<int(wstring folder, const UninstallRegistration&, NX::NXIProgress*)> uninstall =
      [](wstring f, const UninstallRegistration& r, NX::NXIProgress* p) { return UninstallFiles(f, r, p); };
  std::function<UninstallRegistration()> registration = MakeUninstallRegistration;
  std::function<bool(wstring folder)> app_running = [](wstring f) { return IsAppRunningFrom(f); };
};

class NXUnInstallDlg : public SetupWindow, public NX::NXIProgress {
 public:
  explicit NXUnInstallDlg(wstring install_folder, UninstallerServices services = {});
  ~NXUnInstallDlg() override;

  DuiLib::LPCTSTR GetWindowClassName() const override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  void Uninstall();

  void Progress(int percent) override { QueueReport(false, percent); }
  void Finish(bool success) override { QueueReport(true, success ? 1 : 0); }

 protected:
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;
  void Finished(bool success) override;

 private:
  wstring install_folder_;
  UninstallerServices services_;
  std::future<void> task_;
};

}  // namespace nxsetup
