#pragma once

// The main window as the update flow sees it: the real main skin with its
// help button and update hint, the routing of the help popup's result, of
// the update timer and of presses, over a scripted update service; every
// dialog the flow shows is recorded and answered from a script.

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "duilib/duilib.h"
#include "duilib/headless.h"
#include "net_ui/update_ui.h"

namespace nxdesk::test {

class FakeUpdates final : public pdf::ui::UpdateControl {
 public:
  int State() const override { return state; }
  std::string LatestVersion() const override { return latest; }
  nxdesk::wstring CurrentVersion() const override { return u"1.0.22.0"; }
  void Check() override {
    ++checks;
    state = 1;
  }
  void Download() override {
    ++downloads;
    state = 4;
  }
  bool TakeResult() override {
    if (!result) return false;
    state = result->first;
    latest = result->second;
    result.reset();
    return true;
  }
  void VerifyInstaller() override {
    ++verifies;
    if (verifyFails) throw std::runtime_error("Update download or verification failed");
  }
  std::error_code StartInstaller() override {
    ++starts;
    return startResult;
  }
  void MarkInstallerStarted() override { started = true; }

  // The task in flight ends with this state and version.
  void Finish(int s, std::string version) { result = {s, std::move(version)}; }

  int state = 0;
  std::string latest;
  std::optional<std::pair<int, std::string>> result;
  int checks = 0, downloads = 0, verifies = 0, starts = 0;
  bool verifyFails = false;
  std::error_code startResult = std::make_error_code(std::errc::operation_not_supported);
  bool started = false;
};

class HostWindow final : public DuiLib::WindowImplBase {
 public:
  explicit HostWindow(pdf::ui::UpdateUi& ui) : ui_(ui) {}
  DuiLib::LPCTSTR GetWindowClassName() const override { return u"TestMainFrame"; }
  void InitWindow() override {
    ui_.Attach(m_hWnd, &m_pm);
    DuiLib::SetTimer(m_hWnd, 75, 200);
  }
  void Notify(DuiLib::TNotifyUI& msg) override {
    const nxdesk::wstring name = msg.pSender ? msg.pSender->GetName() : nxdesk::wstring();
    if (msg.sType == u"click" && name == u"help_menu") return ui_.ShowHelpMenu();
    if (msg.sType == u"click" && name == u"upgrade_hint") return ui_.RequestUpdateAction();
    WindowImplBase::Notify(msg);
  }
  DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM,
                                      bool& bHandled) override {
    bHandled = true;
    DuiLib::LRESULT result = 0;
    if (uMsg == DuiLib::WM_TIMER && wParam == 75) {
      ui_.PollUpdateService();
    } else if (uMsg == pdf::ui::kHelpMenuResult) {
      ui_.OnHelpMenuResult(wParam);
    } else if (uMsg == DuiLib::WM_MOUSEACTIVATE && ui_.OnMouseActivate(result)) {
      return result;
    } else {
      bHandled = false;
    }
    return result;
  }

 protected:
  DuiLib::CDuiString GetSkinFolder() override { return u"skin"; }
  DuiLib::CDuiString GetSkinFile() override { return u"main\\skin.xml"; }

 private:
  pdf::ui::UpdateUi& ui_;
};

// A dialog the flow showed, as it was asked to show it.
struct ShownDialog {
  nxdesk::wstring title, message, primary;
  bool later = false;
};

class UpdateUiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Builds the window over the fake service, or over control when given.
  void Open(std::unique_ptr<pdf::ui::UpdateControl> control = nullptr);

  FakeUpdates* updates = nullptr;
  std::unique_ptr<pdf::ui::UpdateUi> ui;
  std::unique_ptr<HostWindow> host;
  DuiLib::HeadlessDriver driver;
  std::vector<ShownDialog> dialogs;
  std::deque<int> answers;  // what the next dialogs answer (2 when none is left)
  std::vector<bool> aboutNotes;  // the about boxes shown, with or without the note
  bool busy = false;
  bool contactOpens = true;
  int contactOpened = 0;
};

}  // namespace nxdesk::test
