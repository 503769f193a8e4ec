#pragma once

// The parts of the main window that other pages of the application provide
// and that are not here yet: the tools page, the account session, the
// update service, the daily usage report and the help popup. Each keeps the
// calls the main window makes and does nothing, so that the window's
// routing is complete and the pages drop in behind the same names.

#include <cstdint>
#include <functional>
#include <vector>

#include "duilib/duilib.h"
#include "platform/wide_string.h"

#include "tools_ui/tools_panel.h"

namespace pdf::update {

// Update checks and downloads; this one never finds an update.
class UpdateService {
 public:
  explicit UpdateService(nxdesk::wstring currentVersion) : currentVersion_(std::move(currentVersion)) {}
  void Check() {}
  void Cancel() {}
  const nxdesk::wstring& CurrentVersion() const { return currentVersion_; }

 private:
  nxdesk::wstring currentVersion_;
};

}  // namespace pdf::update

namespace pdf::ui {

// The help popup beside the help button.
class HelpMenuWindow {};

}  // namespace pdf::ui

namespace nxdesk {

// The login session; with no account service nobody is ever signed in.
class AccountController {
 public:
  void Attach(DuiLib::HWND owner, std::function<void(bool signedIn)> showState) {
    owner_ = owner;
    showState_ = std::move(showState);
    if (showState_) showState_(false);
  }
  void Detach() {
    owner_ = nullptr;
    showState_ = nullptr;
  }
  void OpenLoginPage() {}
  void Logout() {
    if (showState_) showState_(false);
  }
  void PollWindow() {}

 private:
  DuiLib::HWND owner_ = nullptr;
  std::function<void(bool)> showState_;
};

// The daily usage report; this one sends nothing.
class DailyReporter {
 public:
  DailyReporter(std::uint32_t firstDelayMs, std::uint32_t recheckMs, std::uint32_t retryMs)
      : firstDelayMs_(firstDelayMs), recheckMs_(recheckMs), retryMs_(retryMs) {}
  void Start() {}
  void Stop() {}

 private:
  std::uint32_t firstDelayMs_;
  std::uint32_t recheckMs_;
  std::uint32_t retryMs_;
};

}  // namespace nxdesk
