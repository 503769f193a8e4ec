#include "desk/main_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk_fixture.h"
#include "duilib/headless.h"
#include "ui/shell_dialogs.h"

namespace nxdesk::testing {
namespace {

using namespace DuiLib;

// Answers every file or folder dialog with the same paths.
class DialogAnswer : public pdf::ui::FileDialogHost {
 public:
  std::vector<wstring> Run(HWND, const pdf::ui::FileDialogRequest& request) override {
    requests.push_back(request);
    return paths;
  }
  std::vector<wstring> paths;
  std::vector<pdf::ui::FileDialogRequest> requests;
};

class MainDlgTest : public DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    UseHeadless();
    CPaintManagerUI::SetResourcePath(FromPath(fs::path(NXPDF_SOURCE_DIR) / "skin"));
    HeadlessDriver::ClearMessageBoxes();
    dlg_ = new MainDlg(u"1.0.22.0");
    hwnd_ = dlg_->Create(nullptr, u"Folvane", WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 0, 0,
                         1120, 780);
    ASSERT_NE(hwnd_, nullptr);
    dlg_->ShowWindow(true, true);
    driver_.SetWindow(hwnd_);
    driver_.Pump();
  }
  void TearDown() override {
    if (IsWindow(hwnd_)) dlg_->DestroyWindow();
    delete dlg_;
    pdf::ui::SetFileDialogHost(nullptr);
    DeskTest::TearDown();
  }

  CControlUI* Control(std::u16string_view name) const { return dlg_->m_pm.FindControl(name); }
  wstring Text(std::u16string_view name) const {
    CControlUI* control = Control(name);
    return control != nullptr ? control->GetText() : u"<missing>";
  }
  bool Enabled(std::u16string_view name) const { return Control(name) != nullptr && Control(name)->IsEnabled(); }
  bool Visible(std::u16string_view name) const { return Control(name) != nullptr && Control(name)->IsVisible(); }

  void Add(const std::vector<fs::path>& files) {
    std::vector<std::string> paths;
    for (const fs::path& file : files) paths.push_back(file.string());
    dlg_->AddFilesToQueue(paths);
    driver_.Pump();
  }
  // Lets the window's timers run until the run has ended.
  bool RunEnds() {
    return WaitUntil([this] {
      driver_.Advance(100);
      return !IsWindow(hwnd_) || !dlg_->Queue().Busy();
    });
  }

  MainDlg* dlg_ = nullptr;
  HWND hwnd_ = nullptr;
  HeadlessDriver driver_;
};

TEST_F(MainDlgTest, SkinHoldsEveryNamedControl) {
  for (const char16_t* name :
       {u"tab_word", u"tab_images", u"tab_merge", u"tab_extract", u"tab_delete", u"upgrade_hint_row", u"upgrade_hint",
        u"account_login", u"account_signout", u"help_menu", u"minbtn", u"maxbtn", u"restorebtn", u"closebtn",
        u"conversion_tabs", u"queue_count", u"select_all", u"clear", u"add_files", u"empty_add", u"empty_state",
        u"queue_panel", u"file_list", u"password", u"output_path", u"choose_folder", u"same_folder", u"progress_area",
        u"progress_text", u"progress", u"summary", u"open_folder", u"start", u"cancel"}) {
    EXPECT_NE(Control(name), nullptr) << std::string(name, name + std::char_traits<char16_t>::length(name)).size();
  }
  EXPECT_EQ(Text(u"summary"), u"添加 PDF 文件，开始你的第一次转换");
  EXPECT_EQ(Text(u"queue_count"), u"文件列表  /  0");
  EXPECT_EQ(Text(u"output_path"), u"添加 PDF 后显示 DOCX 输出路径");
  EXPECT_TRUE(Visible(u"empty_state"));
  EXPECT_FALSE(Visible(u"queue_panel"));
  EXPECT_FALSE(Visible(u"cancel"));
  EXPECT_FALSE(Visible(u"progress_area"));
  EXPECT_FALSE(Enabled(u"start"));
  EXPECT_EQ(Control(u"start")->GetBkColor(), 0xFFE8E8EDu);
  EXPECT_TRUE(Visible(u"account_login"));
  EXPECT_FALSE(Visible(u"account_signout"));
}

TEST_F(MainDlgTest, AddedFilesShowTheirRowsAndTheSkippedCount) {
  const fs::path a = Write("in/a.pdf");
  Add({a, Write("in/notes.txt", "x"), a, root_ / "in" / "missing.pdf"});
  EXPECT_EQ(Text(u"summary"), u"已添加有效 PDF；跳过 1 个重复文件、2 个无效文件。");
  EXPECT_FALSE(Visible(u"empty_state"));
  EXPECT_TRUE(Visible(u"queue_panel"));
  EXPECT_EQ(Text(u"queue_count"), u"文件列表  /  1");
  EXPECT_EQ(Text(u"destination_1"), u"输出：" + FromPath(root_ / "in" / "a.docx"));
  EXPECT_EQ(Text(u"output_path"), FromPath(root_ / "in" / "a.docx"));
  EXPECT_EQ(Text(u"status_1"), u"等待转换");
  EXPECT_TRUE(Enabled(u"start"));
  EXPECT_EQ(Control(u"start")->GetBkColor(), 0xFF0071E3u);

  // Unticking the only entry turns start off and shows the folder hint.
  ASSERT_TRUE(driver_.Select(u"check_1", false));
  EXPECT_FALSE(Enabled(u"start"));
  EXPECT_EQ(Text(u"output_path"), u"添加 PDF 后显示 DOCX 输出路径");
  EXPECT_EQ(Text(u"summary"), u"共 1 个文件 · 已选 0");
  EXPECT_EQ(Text(u"check_1"), u"");
}

TEST_F(MainDlgTest, EscapeKeepsTheWindowOpen) {
  EXPECT_TRUE(driver_.Key(VK_ESCAPE));
  driver_.Pump();
  EXPECT_TRUE(IsWindow(hwnd_));
  EXPECT_TRUE(HeadlessDriver::MessageBoxes().empty());
}

TEST_F(MainDlgTest, RunConvertsAndTheQueueCannotChangeMeanwhile) {
  const fs::path a = Write("in/a.pdf");
  const fs::path b = Write("in/b.pdf", "%PDF-1.7\nwait-cancel\n");
  Add({a, b});
  ASSERT_TRUE(driver_.Click(u"start"));
  EXPECT_TRUE(dlg_->Queue().Busy());
  EXPECT_TRUE(Visible(u"cancel"));
  EXPECT_TRUE(Visible(u"progress_area"));
  EXPECT_FALSE(Visible(u"start"));
  ASSERT_TRUE(WaitUntil([this] {
    driver_.Advance(100);
    return !LogLines("waiting").empty();
  }));

  // Nothing changes the queue while it runs.
  EXPECT_FALSE(driver_.Click(u"clear"));
  EXPECT_FALSE(driver_.Click(u"select_all"));
  EXPECT_FALSE(driver_.Click(u"add_files"));
  EXPECT_FALSE(driver_.Click(u"remove_1"));
  dlg_->PostMessage(kRemoveQueueEntryMessage, 1);
  Add({Write("in/c.pdf")});
  EXPECT_FALSE(driver_.DropFiles({FromPath(root_ / "in" / "c.pdf")}));
  EXPECT_FALSE(driver_.Select(u"check_1", false));
  driver_.Pump();
  EXPECT_EQ(dlg_->Queue().Entries().size(), 2u);
  EXPECT_TRUE(dlg_->Queue().Entries()[0].selected);

  ASSERT_TRUE(driver_.Click(u"cancel"));
  EXPECT_EQ(Text(u"cancel"), u"正在取消…");
  EXPECT_FALSE(Enabled(u"cancel"));
  ASSERT_TRUE(RunEnds());
  EXPECT_EQ(Text(u"status_1"), u"转换完成");
  EXPECT_EQ(Text(u"status_2"), u"已取消");
  EXPECT_EQ(Control(u"status_2")->GetToolTip(), u"转换已取消，未保存未完成的文档。");
  EXPECT_TRUE(Enabled(u"open_1"));
  EXPECT_FALSE(Enabled(u"open_2"));
  EXPECT_EQ(Text(u"destination_1"), u"已保存：" + FromPath(root_ / "in" / "a.docx"));
  EXPECT_EQ(Text(u"summary"), u"共 2 个文件 · 已选 2 · 完成 1");
  EXPECT_TRUE(Visible(u"start"));
  EXPECT_FALSE(Visible(u"cancel"));
  EXPECT_EQ(Names(root_ / "in"), (std::set<std::string>{"a.pdf", "b.pdf", "c.pdf", "a.docx"}));

  // The removal posted meanwhile was refused; now a removal works.
  ASSERT_TRUE(driver_.Click(u"remove_2"));
  EXPECT_EQ(dlg_->Queue().Entries().size(), 1u);
}

TEST_F(MainDlgTest, FailedFileFillsTheBarAndExplainsItself) {
  Add({Write("in/bad.pdf", "%PDF-1.7\nprogress 2 1 10\nfail 3 No trailer\n")});
  ASSERT_TRUE(driver_.Click(u"start"));
  ASSERT_TRUE(RunEnds());
  EXPECT_EQ(Text(u"status_1"), u"转换失败");
  EXPECT_EQ(Control(u"status_1")->GetToolTip(), u"PDF 文件损坏或格式无效。\n\nNo trailer");
  EXPECT_EQ(static_cast<CProgressUI*>(Control(u"progress")->GetInterface(u"Progress"))->GetValue(), 100);
  EXPECT_EQ(Text(u"progress_text"), u"正在处理 1 个文件  ·  100%");
  EXPECT_EQ(Text(u"summary"), u"共 1 个文件 · 已选 1 · 失败 1");
}

TEST_F(MainDlgTest, AnotherFolderAfterARunShowsTheNextOutput) {
  Add({Write("in/a.pdf")});
  ASSERT_TRUE(driver_.Click(u"start"));
  ASSERT_TRUE(RunEnds());
  EXPECT_EQ(Text(u"destination_1"), u"已保存：" + FromPath(root_ / "in" / "a.docx"));
  DialogAnswer answer;
  answer.paths = {FromPath(root_ / "out")};
  pdf::ui::SetFileDialogHost(&answer);
  ASSERT_TRUE(driver_.Click(u"choose_folder"));
  ASSERT_EQ(answer.requests.size(), 1u);
  EXPECT_TRUE(answer.requests[0].pickFolder);
  EXPECT_EQ(answer.requests[0].title, u"选择 Word 文档保存位置");
  EXPECT_EQ(Text(u"destination_1"), u"下次输出：" + FromPath(root_ / "out" / "a.docx"));
  EXPECT_EQ(Text(u"output_path"), FromPath(root_ / "out" / "a.docx"));
}

TEST_F(MainDlgTest, CloseDuringRunAsksAndClosesOnlyAfterTheWorker) {
  Add({Write("in/w.pdf", "%PDF-1.7\nwait-cancel\n"), Write("in/x.pdf")});
  ASSERT_TRUE(driver_.Click(u"start"));
  ASSERT_TRUE(WaitUntil([this] {
    driver_.Advance(100);
    return !LogLines("waiting").empty();
  }));

  // No: the run goes on.
  driver_.AnswerNextMessageBox(IDNO);
  dlg_->Close();
  driver_.Pump();
  ASSERT_EQ(HeadlessDriver::MessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessDriver::MessageBoxes()[0].text, u"文件正在处理，是否取消处理并退出？已完成的输出文件会保留。");
  EXPECT_EQ(HeadlessDriver::MessageBoxes()[0].caption, u"Folvane");
  EXPECT_TRUE(IsWindow(hwnd_));
  EXPECT_TRUE(dlg_->Queue().Busy());
  EXPECT_FALSE(dlg_->IsClosing());

  // Yes: cancelled, the close refused until the worker has stopped.
  driver_.AnswerNextMessageBox(IDYES);
  dlg_->Close();
  driver_.Pump();
  EXPECT_TRUE(dlg_->IsClosing());
  EXPECT_TRUE(IsWindow(hwnd_));
  EXPECT_EQ(Text(u"cancel"), u"正在取消…");
  // A second close while closing asks nothing.
  dlg_->Close();
  driver_.Pump();
  EXPECT_EQ(HeadlessDriver::MessageBoxes().size(), 2u);
  ASSERT_TRUE(WaitUntil([this] {
    driver_.Advance(100);
    return !IsWindow(hwnd_);
  }));
  EXPECT_EQ(LogLines("convert ").size(), 1u);
  EXPECT_EQ(Names(root_ / "in"), (std::set<std::string>{"w.pdf", "x.pdf"}));
}


TEST_F(MainDlgTest, DropsGoToThePageShown) {
  auto* tabs = static_cast<CTabLayoutUI*>(Control(u"conversion_tabs")->GetInterface(u"TabLayout"));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  ASSERT_TRUE(driver_.DropFiles({FromPath(Write("in/a.pdf"))}));
  EXPECT_EQ(dlg_->Queue().Entries().size(), 1u);
  // On the tools page a drop is the tools page's, never the queue's.
  ASSERT_TRUE(driver_.Select(u"tab_merge"));
  EXPECT_EQ(tabs->GetCurSel(), 1);
  const fs::path b = Write("in/b.pdf");
  driver_.DropFiles({FromPath(b)});
  EXPECT_EQ(dlg_->Queue().Entries().size(), 1u);
  ASSERT_TRUE(driver_.Select(u"tab_word"));
  EXPECT_EQ(tabs->GetCurSel(), 0);
  ASSERT_TRUE(driver_.DropFiles({FromPath(b)}));
  EXPECT_EQ(dlg_->Queue().Entries().size(), 2u);
}

TEST_F(MainDlgTest, CtrlOAndTheAddButtonsOpenThePdfDialog) {
  DialogAnswer answer;
  answer.paths = {FromPath(Write("in/a.pdf")), FromPath(Write("in/b.pdf"))};
  pdf::ui::SetFileDialogHost(&answer);
  ASSERT_TRUE(driver_.Key('O', true));
  driver_.Pump();
  ASSERT_EQ(answer.requests.size(), 1u);
  EXPECT_TRUE(answer.requests[0].several);
  EXPECT_FALSE(answer.requests[0].pickFolder);
  EXPECT_EQ(answer.requests[0].filters, pdf::ui::OpenFilesRequest(true, 0).filters);
  EXPECT_EQ(dlg_->Queue().Entries().size(), 2u);
  // The same files again through the button: both are duplicates.
  ASSERT_TRUE(driver_.Click(u"empty_add") || driver_.Click(u"add_files"));
  EXPECT_EQ(dlg_->Queue().Entries().size(), 2u);
  EXPECT_EQ(Text(u"summary"), u"已添加有效 PDF；跳过 2 个重复文件、0 个无效文件。");
}

TEST_F(MainDlgTest, StartButtonPaintsItsState) {
  const auto buttonColour = [this] {
    driver_.Paint();
    const RECT rc = Control(u"start")->GetPos();
    // Beside the text, inside the rounded corners.
    return driver_.PixelAt({rc.left + 8, (rc.top + rc.bottom) / 2});
  };
  EXPECT_EQ(buttonColour(), 0xFFE8E8EDu);
  Add({Write("in/a.pdf")});
  EXPECT_EQ(buttonColour(), 0xFF0071E3u);
  if (const char* png = std::getenv("NXDESK_TEST_PNG")) driver_.WritePng(png);
}

}  // namespace
}  // namespace nxdesk::testing
