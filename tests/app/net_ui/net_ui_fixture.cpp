#include "net_ui_fixture.h"

#include <filesystem>

#include "ui/controls.h"

namespace nxdesk::test {

void UpdateUiTest::SetUp() {
  DuiLib::UseHeadless();
  DuiLib::CPaintManagerUI::SetResourcePath(
      nxdesk::Utf8ToWide((std::filesystem::path(NXPDF_SOURCE_DIR) / "skin").string()));
  pdf::ui::RegisterControlTags();
}

void UpdateUiTest::Open(std::unique_ptr<pdf::ui::UpdateControl> control) {
  auto fake = std::make_unique<FakeUpdates>();
  updates = fake.get();
  if (control) {
    updates = nullptr;
    fake.reset();
  }
  pdf::ui::UpdateUi::Host hooks;
  hooks.conversionRunning = [this] { return busy; };
  hooks.toolsExportRunning = [] { return false; };
  hooks.openContactPage = [this](DuiLib::HWND) {
    ++contactOpened;
    return contactOpens;
  };
  hooks.showUpdateDialog = [this](DuiLib::HWND, const pdf::ui::UpdateDialogContent& content) {
    dialogs.push_back({content.title, content.message, content.primary, content.showLater});
    if (answers.empty()) return 2;
    int answer = answers.front();
    answers.pop_front();
    return answer;
  };
  hooks.showAboutDialog = [this](DuiLib::HWND, bool note, pdf::ui::ContactOpener) { aboutNotes.push_back(note); };
  ui = std::make_unique<pdf::ui::UpdateUi>(control ? std::move(control) : std::move(fake), std::move(hooks));
  host = std::make_unique<HostWindow>(*ui);
  ASSERT_NE(host->Create(nullptr, u"Folvane", 0, 0, 0, 0, 1120, 780), nullptr);
  host->CenterWindow();
  host->ShowWindow(true, true);
  driver.SetWindow(host->GetHWND());
  driver.Pump();
}

void UpdateUiTest::TearDown() {
  host.reset();
  ui.reset();
}

}  // namespace nxdesk::test
