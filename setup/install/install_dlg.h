#pragma once

// The installer's window: where to install (with the user agreement to
// accept), the progress of the install task, and the last page. The task
// reports through IProgress from its own thread, as WM_APP + 901
// (progress) and + 902 (finished) on the window's thread.

#include <functional>
#include <future>
#include <optional>

#include "install/setup_window.h"
#include "workers/install_worker.h"

namespace nxsetup {

inline constexpr DuiLib::UINT kInstallProgressMessage = DuiLib::WM_APP + 901;
inline constexpr DuiLib::UINT kInstallFinishMessage = DuiLib::WM_APP + 902;
inline constexpr DuiLib::DWORD kInstallEnabledColor = 0xFF0876E8;
inline constexpr DuiLib::DWORD kInstallDisabledColor = 0xFFE8EDF4;

// What the program knows while it runs: the work folder it unpacked into
// and the folder being installed to.
struct InstallerState {
  wstring temp_folder;
  wstring install_folder;
};
InstallerState& TheInstallerState();

// The outside services of the window; tests replace them.
struct InstallerServices {
  std::function<bool(IProgress*, const UninstallRegistration&, wstring payload, wstring folder)> install =
      InstallFiles;
  std::function<UninstallRegistration()> registration = MakeUninstallRegistration;
  std::function<bool(wstring folder)> app_running = [](wstring f) { return IsAppRunningFrom(f); };
  // Starts the installed application; false when it could not.
  std::function<bool(wstring program, wstring folder)> launch;
  std::function<bool(DuiLib::HWND owner, wstring url)> open_url;
  // The folder the user picked (titled as given), or empty when cancelled.
  std::function<wstring(DuiLib::HWND owner, wstring title)> pick_folder;
};

// The folder proposed for a picked one: the pick itself when its last
// component is "NXPdf" in any case, else the pick and "NXPdf".
wstring ProposedInstallFolder(wstring_view picked);

class InstallerAgreementCheckBox : public DuiLib::CCheckBoxUI {
 public:
  void PaintStatusImage(DuiLib::HDC hDC) override;
};

class NXInstallDlg : public SetupWindow, public IProgress {
 public:
  explicit NXInstallDlg(InstallerServices services = {});
  ~NXInstallDlg() override;

  // The installer's top window as both programs show it: its title, style
  // and size; null when it could not be made.
  DuiLib::HWND CreateFrame();

  DuiLib::LPCTSTR GetWindowClassName() const override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

  void Install();
  void BrowseInstallFolder();
  virtual void OpenUserAgreement();
  void UpdateInstallButton();

  // IProgress: queued for the window's thread, from any thread.
  void Progress(int percent) override { QueueReport(false, percent); }
  void Finish(bool success) override { QueueReport(true, success ? 1 : 0); }

 protected:
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;
  void Finished(bool success) override;

 private:
  bool AgreementAccepted() const;

  InstallerServices services_;
  std::future<void> task_;
};

}  // namespace nxsetup
