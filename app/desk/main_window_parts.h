#pragma once

// The parts of the main window that other pages of the application provide:
// the tools page, the account session, the update service with the help
// popup and the update prompts, and the daily usage report.

#include <cstdint>
#include <functional>
#include <vector>

#include "duilib/duilib.h"
#include "platform/wide_string.h"

#include "net/account.h"
#include "net/daily_report.h"
#include "net/update_service.h"
#include "net_ui/account_web_window.h"
#include "net_ui/help_menu.h"
#include "net_ui/update_ui.h"
#include "tools_ui/tools_panel.h"

namespace nxdesk {

// The account session, with its login page in the account web window.
class AccountController : public pdf::account::AccountController {
 public:
  AccountController() : pdf::account::AccountController({}, pdf::account::DefaultAccountParts()) {}
};

// The daily usage report on the user's registry, the service's report
// transport and the local date.
class DailyReporter : public pdf::reporting::DailyReporter {
 public:
  DailyReporter(std::int64_t firstDelayMs, std::int64_t recheckMs, std::int64_t retryMs)
      : pdf::reporting::DailyReporter(nullptr, nullptr, nullptr, {firstDelayMs, recheckMs, retryMs}) {}
};

}  // namespace nxdesk
