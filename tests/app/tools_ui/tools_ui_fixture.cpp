/*
 * Builds the window, skin folder and sample files that the tools page tests run on, and drives
 * them without a display. SetUp writes a small host skin, copies the page's skin files beside it
 * and creates the window, whose InitWindow makes the panel. From then on tab changes, timer ticks
 * and dropped files pass through the host to the panel, while the tests advance the timer and wait
 * for the engine thread.
 */
#include "tools_ui_fixture.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "tools/executor.h"
#include "ui/controls.h"
#include "ui/shell_dialogs.h"

namespace pdf::tools_ui::testing {

namespace {

// The Include is looked up under the resource path, so SetUp has to copy panel.xml into the tools
// subfolder. Notify matches the option names by their "tab_" prefix.
constexpr char kHostSkin[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="1120,780">
  <Font id="0" name="Microsoft YaHei UI" size="14" default="true" />
  <Font id="1" name="Microsoft YaHei UI" size="12" />
  <Font id="2" name="Microsoft YaHei UI" size="28" bold="true" />
  <Font id="3" name="Microsoft YaHei UI" size="16" bold="true" />
  <Font id="4" name="Segoe UI" size="19" />
  <Font id="5" name="Microsoft YaHei UI" size="13" bold="true" />
  <HorizontalLayout bkcolor="#FFFFFFFF">
    <VerticalLayout width="224">
      <Option name="tab_word" text="PDF 转 Word" group="tools" selected="true" height="36" />
      <Option name="tab_images" text="图片转 PDF" group="tools" height="36" />
      <Option name="tab_merge" text="PDF 合并" group="tools" height="36" />
      <Option name="tab_extract" text="PDF 提取" group="tools" height="36" />
      <Option name="tab_delete" text="PDF 删除页面" group="tools" height="36" />
    </VerticalLayout>
    <VerticalLayout>
      <Control height="65" />
      <TabLayout name="conversion_tabs" selectedid="0">
        <Control />
        <Include source="tools\panel.xml" />
      </TabLayout>
    </VerticalLayout>
  </HorizontalLayout>
</Window>
)";

}  // namespace

void ToolsHost::InitWindow() {
  panel = std::make_unique<ToolsPanel>(
      m_hWnd, &m_pm,
      [this] {
        ++runExportCalls;
        // With startOnRunExport off the request is counted but nothing starts, so a test can look
        // at the state in between.
        if (startOnRunExport && panel) panel->StartPendingToolsExport();
      },
      [this](Mode mode) { finished.push_back(mode); });
  // Tick advances the driver by the same 80 ms, so one Tick spans one timer period.
  DuiLib::SetTimer(m_hWnd, 73, 80);
  DragAcceptFiles(m_hWnd, true);
}

void ToolsHost::Notify(TNotifyUI& msg) {
  if (msg.sType == u"selectchanged" && msg.pSender != nullptr && msg.pSender->GetName().starts_with(u"tab_")) {
    auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(u"Option"));
    // Only the option that has become selected switches the mode. tab_word has no branch below, so
    // choosing it leaves the panel's mode alone.
    if (option == nullptr || !option->IsSelected() || !panel) return;
    const nxdesk::wstring& name = msg.pSender->GetName();
    if (name == u"tab_merge") panel->SwitchToolsMode(Mode::Merge);
    if (name == u"tab_extract") panel->SwitchToolsMode(Mode::Extract);
    if (name == u"tab_delete") panel->SwitchToolsMode(Mode::DeletePages);
    if (name == u"tab_images") panel->SwitchToolsMode(Mode::ImagesToPdf);
    return;
  }
  if (panel && panel->HandleToolsNotify(msg)) return;
  WindowImplBase::Notify(msg);
}

LRESULT ToolsHost::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  if (uMsg == WM_TIMER && wParam == 73) {
    if (panel) panel->PollToolsTasks();
    bHandled = true;
    return 0;
  }
  if (uMsg == WM_DROPFILES) {
    const std::vector<CDuiString> paths = DragQueryFiles(reinterpret_cast<HDROP>(wParam));
    if (panel) panel->AddToolsFiles(paths);
    bHandled = true;
    return 0;
  }
  bHandled = false;
  return 0;
}

void ToolsPageTest::SetUp() {
  UseHeadless();
  // Tags, skin files and resource path must be in place before Create, which loads the skin and
  // builds the controls from them.
  pdf::ui::RegisterControlTags();
  skin_ = scratch_ / "skin";
  fs::create_directories(skin_ / "tools");
  for (const char* name : {"panel.xml", "password.xml"}) {
    fs::copy_file(fs::path(NXPDF_SOURCE_DIR) / "skin" / "tools" / name, skin_ / "tools" / name);
  }
  std::ofstream(skin_ / "host.xml") << kHostSkin;
  CPaintManagerUI::SetResourcePath(FromPath(skin_));
  // The recorded message boxes are static state, so those of an earlier test are dropped.
  HeadlessDriver::ClearMessageBoxes();
  host_ = new ToolsHost;
  hwnd_ = host_->Create(nullptr, u"Tools", WS_POPUP, 0, 0, 0, 1120, 780);
  ASSERT_NE(hwnd_, nullptr);
  host_->ShowWindow(true, true);
  driver_.SetWindow(hwnd_);
  driver_.Pump();
  fs::create_directories(scratch_ / "in");
}

void ToolsPageTest::TearDown() {
  if (host_ != nullptr) {
    // If Create failed, hwnd_ is null and there is no window to destroy. The panel holds a pointer
    // to the host's paint manager and callbacks into the host, so it goes before the host.
    if (IsWindow(hwnd_)) host_->DestroyWindow();
    host_->panel.reset();
    delete host_;
  }
  pdf::ui::SetFileDialogHost(nullptr);
}

fs::path ToolsPageTest::Pdf(const std::string& name, int pages) {
  const fs::path path = scratch_ / "in" / name;
  // Lets `name` contain a subfolder, as in "sub/a.pdf".
  fs::create_directories(path.parent_path());
  nxpdf::tools::testing::WriteFile(path, nxpdf::tools::testing::MakePagesPdf(pages));
  return path;
}

fs::path ToolsPageTest::Png(const std::string& name) {
  const fs::path path = scratch_ / "in" / name;
  nxpdf::tools::testing::WriteFile(
      path, nxpdf::tools::testing::PngRgba(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255}));
  return path;
}

fs::path ToolsPageTest::Encrypted(const std::string& name, int pages, const std::string& password) {
  const fs::path plain = Pdf("plain-" + name, pages);
  const fs::path path = scratch_ / "in" / name;
  const auto run = nxpdf::tools::testing::RunProgram(
      {"qpdf", "--encrypt", password, password + "-owner", "256", "--", plain.string(), path.string()});
  fs::remove(plain);
  // An empty path tells the caller that qpdf didn't do its work, so the test can skip.
  if (run.exit_code != 0) return {};
  return path;
}

nxdesk::wstring ToolsPageTest::Text(std::u16string_view name) {
  CControlUI* control = Control(name);
  // The marker keeps a missing control apart from one whose text is empty.
  return control != nullptr ? control->GetText() : u"<missing>";
}

bool ToolsPageTest::Visible(std::u16string_view name) {
  CControlUI* control = Control(name);
  return control != nullptr && control->IsVisible();
}

bool ToolsPageTest::Enabled(std::u16string_view name) {
  CControlUI* control = Control(name);
  return control != nullptr && control->IsEnabled();
}

void ToolsPageTest::Drop(const std::vector<fs::path>& paths) {
  std::vector<CDuiString> wide;
  for (const fs::path& path : paths) wide.push_back(W(path));
  // A failed assertion here leaves Drop only; the calling test runs on.
  ASSERT_TRUE(driver_.DropFiles(wide));
}

bool ToolsPageTest::TickUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is tested before the first tick, so nothing advances if it already holds. Ticks
  // move the driver's clock, while the deadline and the sleep use real time, which the engine
  // thread needs to get its work done.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool ToolsPageTest::LoadsSettle() {
  if (!TickUntil([this] { return !Panel().Service().HasPendingLoads(); })) return false;
  Tick();
  return true;
}

ExecutorGate::ExecutorGate() {
  // The task captures its own copy of the shared future, so it doesn't refer back to the gate
  // object.
  std::shared_future<void> opened = open_.get_future().share();
  task_ = nxpdf::tools::backend::Executor::Instance().Submit([opened] { opened.wait(); }, true);
}

void ExecutorGate::Release() {
  // The destructor calls this again after an explicit release, and a second set_value would throw.
  // The promise is set before the wait, as the task can't end until then.
  if (released_) return;
  released_ = true;
  open_.set_value();
  task_.wait();
}

}  // namespace pdf::tools_ui::testing
