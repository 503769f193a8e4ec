#include "install/setup_window.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace nxsetup {

namespace {

using namespace DuiLib;

constexpr UINT_PTR kReportTimer = 1;
constexpr UINT kReportPeriodMs = 30;

}  // namespace

void SetupWindow::StartReports() { SetTimer(m_hWnd, kReportTimer, kReportPeriodMs); }

void SetupWindow::QueueReport(bool finish, int value) {
  std::lock_guard lock(reports_mutex_);
  reports_.emplace_back(finish ? finish_message_ : progress_message_, static_cast<WPARAM>(value));
}

void SetupWindow::EnterBusy() {
  busy_ = true;
  if (CControlUI* close = Find(u"closebtn")) close->SetEnabled(false);
  if (auto* bar = static_cast<CProgressUI*>(Find(u"page2_progress"))) bar->SetValue(0);
  ShowPage(2);
}

void SetupWindow::ShowPage(int page) {
  for (int i = 1; i <= 3; ++i)
    if (CControlUI* p = Find(u"page" + nxdesk::Utf8ToWide(std::to_string(i)))) p->SetVisible(i == page);
}

LRESULT SetupWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  bHandled = true;
  if (uMsg == WM_TIMER && wParam == kReportTimer) {
    std::vector<std::pair<UINT, WPARAM>> taken;
    {
      std::lock_guard lock(reports_mutex_);
      taken.swap(reports_);
    }
    for (const auto& [message, w] : taken) SendMessage(message, w, 0);
    return 0;
  }
  if (uMsg == progress_message_) {
    int percent = std::clamp(static_cast<int>(static_cast<intptr_t>(wParam)), 0, 100);
    if (auto* bar = static_cast<CProgressUI*>(Find(u"page2_progress"))) bar->SetValue(percent);
    if (CControlUI* text = Find(u"page2_textprocess")) text->SetText(nxdesk::Utf8ToWide(std::to_string(percent) + "%"));
    return 0;
  }
  if (uMsg == finish_message_) {
    busy_ = false;
    if (CControlUI* close = Find(u"closebtn")) close->SetEnabled(true);
    Finished(wParam != 0);
    return 0;
  }
  bHandled = false;
  return 0;
}

LRESULT SetupWindow::OnClose(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = busy_;
  return 0;
}

LRESULT SetupWindow::OnDestroy(UINT, WPARAM, LPARAM, bool& bHandled) {
  KillTimer(m_hWnd, kReportTimer);
  PostQuitMessage(0);
  bHandled = false;
  return 0;
}

void SetupWindow::OnFinalMessage(HWND hWnd) {
  WindowImplBase::OnFinalMessage(hWnd);
  delete this;
}

}  // namespace nxsetup
