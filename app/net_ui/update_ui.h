#pragma once

// What the main window does with the update service and the help popup:
// the update hint in the left column, the help popup, the result dialogs
// and the install prompt, up to starting the verified installer. All of
// it runs on the UI thread.

#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "duilib/duilib.h"
#include "net/update_service.h"
#include "net_ui/about_dialog.h"
#include "net_ui/help_menu.h"
#include "net_ui/update_dialog.h"
#include "platform/wide_string.h"

namespace pdf::ui {

// The update service as the main window uses it.
class UpdateControl {
 public:
  virtual ~UpdateControl() = default;
  virtual int State() const = 0;               // pdf::update::UpdateService::State
  virtual std::string LatestVersion() const = 0;  // empty before a successful check
  virtual nxdesk::wstring CurrentVersion() const = 0;
  virtual void Check() = 0;
  virtual void Download() = 0;
  virtual bool TakeResult() = 0;
  // Checks the downloaded installer once more; throws when it fails.
  virtual void VerifyInstaller() = 0;
  // Starts the installer elevated; an error when it did not start.
  virtual std::error_code StartInstaller() = 0;
  virtual void MarkInstallerStarted() = 0;
};

class ServiceUpdateControl final : public UpdateControl {
 public:
  explicit ServiceUpdateControl(pdf::update::UpdateService& service) : service_(service) {}
  int State() const override { return service_.State(); }
  std::string LatestVersion() const override { return service_.Manifest().latestVersion; }
  nxdesk::wstring CurrentVersion() const override { return service_.CurrentVersion(); }
  void Check() override { service_.Check(); }
  void Download() override { service_.Download(); }
  bool TakeResult() override { return service_.TakeResult(); }
  void VerifyInstaller() override { service_.VerifyHeldInstaller(); }
  std::error_code StartInstaller() override { return service_.StartInstaller(); }
  void MarkInstallerStarted() override { service_.MarkInstallerStarted(); }

 private:
  pdf::update::UpdateService& service_;
};

class UpdateUi {
 public:
  struct Host {
    std::function<bool()> conversionRunning;
    std::function<bool()> toolsExportRunning;
    ContactOpener openContactPage = OpenContactPage;
    // The modal dialogs; tests put recorders here.
    std::function<int(DuiLib::HWND, const UpdateDialogContent&)> showUpdateDialog = ShowUpdateDialog;
    std::function<void(DuiLib::HWND, bool, ContactOpener)> showAboutDialog = ShowAboutDialog;
  };

  UpdateUi(std::unique_ptr<UpdateControl> updates, Host host);
  ~UpdateUi();
  UpdateUi(const UpdateUi&) = delete;
  UpdateUi& operator=(const UpdateUi&) = delete;

  // The main window and its controls, once they exist.
  void Attach(DuiLib::HWND window, DuiLib::CPaintManagerUI* manager);

  void ShowHelpMenu();
  void RequestUpdateAction();
  void ShowUpdatePrompt();
  void PollUpdateService();
  void RefreshUpdateHint();
  // kHelpMenuResult from the popup.
  void OnHelpMenuResult(DuiLib::WPARAM item);
  // WM_MOUSEACTIVATE of the main window: a press on the help button while
  // the popup is open closes it and is swallowed (result set, true).
  bool OnMouseActivate(DuiLib::LRESULT& result);

  HelpMenuWindow* Popup() const { return popup_.get(); }
  bool UpdateAsked() const { return updateAsked_; }
  UpdateControl& Updates() { return *updates_; }

 private:
  bool Busy() const;
  void SetHint(bool shown, const nxdesk::wstring& text, bool enabled);

  std::unique_ptr<UpdateControl> updates_;
  Host host_;
  DuiLib::HWND window_ = nullptr;
  DuiLib::CPaintManagerUI* manager_ = nullptr;
  std::unique_ptr<HelpMenuWindow> popup_;
  bool updateAsked_ = false;
};

}  // namespace pdf::ui
