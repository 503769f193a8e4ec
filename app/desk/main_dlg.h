#pragma once

// The application's one top-level window: the conversion page with its
// queue, the tools page, the navigation and the header. It routes every
// notification, message, timer and key; the rules behind the conversion
// page live in ConversionQueue, the work in ConversionService.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "desk/conversion_queue.h"
#include "desk/conversion_service.h"
#include "desk/main_window_parts.h"
#include "duilib/duilib.h"

namespace nxdesk {

// Private messages of the main window.
inline constexpr DuiLib::UINT kRemoveQueueEntryMessage = DuiLib::WM_APP + 20;
inline constexpr DuiLib::UINT kHelpMenuResultMessage = DuiLib::WM_APP + 108;
// Its timers.
inline constexpr DuiLib::UINT_PTR kConversionTimer = 71;
inline constexpr DuiLib::UINT_PTR kToolsTimer = 73;
inline constexpr DuiLib::UINT_PTR kAccountTimer = 74;
inline constexpr DuiLib::UINT_PTR kUpdateTimer = 75;

class MainDlg : public DuiLib::WindowImplBase {
 public:
  explicit MainDlg(wstring version);
  ~MainDlg() override;

  DuiLib::LPCTSTR GetWindowClassName() const override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
  DuiLib::LRESULT OnClose(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool& bHandled) override;
  DuiLib::LRESULT OnDestroy(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                            bool& bHandled) override;
  DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                      bool& bHandled) override;

  // The conversion page.
  void AddFilesToQueue(std::span<const wstring> paths);
  void AddFilesToQueue(std::span<const std::string> nativePaths);
  void BrowseQueueFiles();
  void RefreshOutputPaths();
  void RebuildQueueList();
  void RefreshConversionPage();
  void SetConversionUiBusy(bool on);
  void StartConversion();
  void PollConversionProgress();
  void OpenOutputFolder();

  const ConversionQueue& Queue() const { return queue_; }
  bool IsClosing() const { return closing_; }

 protected:
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;
  DuiLib::LRESULT ResponseDefaultKeyEvent(DuiLib::WPARAM wParam) override;

 private:
  void ShowAddResult(const AddOutcome& outcome);
  void ShowAccountState(bool signedIn);
  bool IsToolsExportRunning() const;
  void SetText(std::u16string_view name, std::u16string_view text, bool tooltip = false);
  void SetEnabled(std::u16string_view name, bool enabled);
  void SetVisible(std::u16string_view name, bool visible);

  // Members in the order they are given up last to first: the help popup
  // goes first, the queue last; the service cancels and joins its worker.
  ConversionQueue queue_;  // entries, output folder and generation, ids, busy
  ConversionService conversionService_;
  bool closing_ = false;
  std::unique_ptr<pdf::tools_ui::ToolsPanel> toolsPanel_;
  AccountController accountController_;
  pdf::update::UpdateService updateService_;
  DailyReporter dailyReporter_;
  // The help popup and the update-asked flag, with the update prompts.
  pdf::ui::UpdateUi updateUi_;
};

}  // namespace nxdesk
