#pragma once

// What the installer's and the uninstaller's windows share: three pages
// shown one at a time, a busy state in which the window refuses to close,
// and the reports of a task on another thread. Those are queued under a
// lock and taken up on the window's thread by a short timer, which sends
// them to the window as its progress and finish messages.

#include <mutex>
#include <utility>
#include <vector>

#include "duilib/duilib.h"

namespace nxsetup {

inline constexpr char16_t kSetupCaption[] = u"Folvane";

class SetupWindow : public DuiLib::WindowImplBase {
 public:
  SetupWindow(DuiLib::UINT progress_message, DuiLib::UINT finish_message)
      : progress_message_(progress_message), finish_message_(finish_message) {}

  DuiLib::LRESULT OnClose(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool& bHandled) override;
  DuiLib::LRESULT OnDestroy(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                            bool& bHandled) override;
  // The report timer, the progress message (clamped to 0..100, shown on
  // page2_progress and page2_textprocess) and the finish message, which
  // ends the busy state, enables closebtn and calls Finished.
  DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                      bool& bHandled) override;
  void OnFinalMessage(DuiLib::HWND hWnd) override;

  bool IsBusy() const { return busy_; }

 protected:
  // Call from InitWindow.
  void StartReports();
  // From any thread.
  void QueueReport(bool finish, int value);
  // Becomes busy: closebtn off, the bar at 0, page 2.
  void EnterBusy();
  virtual void Finished(bool success) = 0;
  void ShowPage(int page);
  DuiLib::CControlUI* Find(std::u16string_view name) const { return m_pm.FindControl(name); }

  bool busy_ = false;

 private:
  DuiLib::UINT progress_message_;
  DuiLib::UINT finish_message_;
  std::mutex reports_mutex_;
  std::vector<std::pair<DuiLib::UINT, DuiLib::WPARAM>> reports_;
};

}  // namespace nxsetup
