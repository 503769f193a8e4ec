#pragma once

// A headless window that hosts the tools page the way the main window does
// (its notifications, timer 73 and dropped files go to the panel), in a
// skin folder of its own that holds the page's skin files, and PDFs made
// at test time.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "duilib/headless.h"
#include "tools_fixture.h"
#include "tools_ui/tools_panel.h"

namespace pdf::tools_ui::testing {

namespace fs = std::filesystem;
using namespace DuiLib;

class ToolsHost final : public WindowImplBase {
 public:
  std::unique_ptr<ToolsPanel> panel;
  std::vector<Mode> finished;  // exportFinished calls
  int runExportCalls = 0;
  bool startOnRunExport = true;

  LPCTSTR GetWindowClassName() const override { return u"ToolsHost"; }
  CDuiString GetSkinFolder() override { return u""; }
  CDuiString GetSkinFile() override { return u"host.xml"; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  CControlUI* Control(std::u16string_view name) { return m_pm.FindControl(name); }
  CPaintManagerUI& Manager() { return m_pm; }
};

class ToolsPageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A PDF of n pages (each shows "Page i") or a 2 × 2 PNG in the scratch folder.
  fs::path Pdf(const std::string& name, int pages);
  fs::path Png(const std::string& name);
  fs::path Encrypted(const std::string& name, int pages, const std::string& password);
  static nxdesk::wstring W(const fs::path& path) { return FromPath(path); }

  ToolsPanel& Panel() { return *host_->panel; }
  CControlUI* Control(std::u16string_view name) { return host_->Control(name); }
  nxdesk::wstring Text(std::u16string_view name);
  bool Visible(std::u16string_view name);
  bool Enabled(std::u16string_view name);
  PdfPageGrid& Grid() { return *Panel().Grid(); }
  void Drop(const std::vector<fs::path>& paths);
  // Runs timer 73 until done holds (true) or 20 s of real time pass.
  bool TickUntil(const std::function<bool()>& done);
  // Ticks until no load is pending and the last results are taken.
  bool LoadsSettle();
  void Tick() { driver_.Advance(80); }

  nxpdf::tools::testing::ScratchDir scratch_;
  fs::path skin_;
  ToolsHost* host_ = nullptr;
  HWND hwnd_ = nullptr;
  HeadlessDriver driver_;
};

// Holds the tools engine's one thread in a render until released, so that
// work queued behind it (an export) stays pending meanwhile.
class ExecutorGate {
 public:
  ExecutorGate();
  ~ExecutorGate() { Release(); }
  void Release();

 private:
  std::promise<void> open_;
  std::future<void> task_;
  bool released_ = false;
};

}  // namespace pdf::tools_ui::testing
