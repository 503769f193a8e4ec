/*
 * Drives the tools page in a headless window: the tests choose tabs, drop files, click, or hand
 * notifications straight to the panel, and then read the controls, the page grid and the panel's
 * state. Opening files, password dialogs, thumbnails and exports move on with the ticks, so a test
 * waits with LoadsSettle or TickUntil before it checks a result; what is checked right after a
 * drop or click is the state in between. Saved PDFs are read back with qpdf and pdftotext, outside
 * the program's own code.
 */
#include "tools_ui/tools_panel.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tools_ui_fixture.h"
#include "ui/shell_dialogs.h"

namespace pdf::tools_ui::testing {
namespace {

using nxpdf::tools::testing::QpdfPageCount;
using nxpdf::tools::testing::RunProgram;

// Answers every file or folder dialog with the same paths.
class DialogAnswer : public pdf::ui::FileDialogHost {
 public:
  // Keeps the request for the test to inspect. The paths are read at the time of the call, so a
  // test may set them after it has installed the host.
  std::vector<nxdesk::wstring> Run(HWND, const pdf::ui::FileDialogRequest& request) override {
    requests.push_back(request);
    return paths;
  }
  std::vector<nxdesk::wstring> paths;
  std::vector<pdf::ui::FileDialogRequest> requests;
};

// The text of page `page` (from 1) of a PDF, as pdftotext reads it.
std::string PageText(const fs::path& pdf, int page) {
  // The same first and last page limits the output to one page; "-" sends the text to standard
  // output. The line and page breaks after it are trimmed below, so that callers can compare whole
  // strings.
  const auto run = RunProgram({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-"});
  std::string text = run.output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST_F(ToolsPageTest, RefreshRulesOverModesAndStates) {
  // What a mode shows while it has no file. The add label is also the one the multi-file modes
  // keep once files are there.
  struct Row {
    Mode mode;
    const char16_t* tab;
    const char16_t* title;
    const char16_t* add;
    const char16_t* hint;
    const char16_t* start;
  };
  const std::vector<Row> rows = {
      {Mode::Merge, u"tab_merge", u"PDF 合并", u"添加文件", u"选择或拖入 PDF、JPG、PNG", u"开始合并"},
      {Mode::Extract, u"tab_extract", u"PDF 提取", u"选择 PDF", u"选择或拖入 PDF 文件", u"提取并保存"},
      {Mode::DeletePages, u"tab_delete", u"PDF 删除页面", u"选择 PDF", u"选择或拖入 PDF 文件", u"保存 PDF"},
      {Mode::ImagesToPdf, u"tab_images", u"图片转 PDF", u"添加图片", u"选择或拖入 JPG、PNG 图片", u"生成 PDF"},
  };
  // The rows share one panel, so each has to end with no files: the next begins with the checks
  // for the empty page.
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.mode));
    ASSERT_TRUE(driver_.Select(row.tab));
    EXPECT_EQ(Panel().CurrentMode(), row.mode);
    EXPECT_TRUE(Panel().IsToolsPageActive());
    // Without files.
    EXPECT_EQ(Text(u"tools_title"), row.title);
    EXPECT_EQ(Text(u"tools_add"), row.add);
    EXPECT_EQ(Text(u"tools_empty_hint"), row.hint);
    EXPECT_EQ(Text(u"tools_start"), row.start);
    EXPECT_TRUE(Visible(u"tools_empty"));
    EXPECT_TRUE(Visible(u"tools_file_area"));
    // The height of the file area follows the state: 132 when empty, then 84 in Extract and 60 in
    // DeletePages once a file is shown.
    EXPECT_EQ(Control(u"tools_file_area")->GetFixedHeight(), 132);
    EXPECT_TRUE(Visible(u"tools_form_spacer"));
    EXPECT_FALSE(Visible(u"tools_delete_workspace"));
    EXPECT_FALSE(Visible(u"tools_clear"));
    EXPECT_FALSE(Visible(u"tools_single"));
    EXPECT_FALSE(Enabled(u"tools_start"));
    EXPECT_TRUE(Visible(u"tools_start"));
    EXPECT_FALSE(Visible(u"tools_cancel"));
    EXPECT_FALSE(Visible(u"tools_progress"));
    EXPECT_FALSE(Enabled(u"tools_folder"));
    EXPECT_FALSE(Enabled(u"tools_choose_folder"));
    EXPECT_FALSE(Enabled(u"tools_close_file"));
    EXPECT_FALSE(Visible(u"tools_security"));
    EXPECT_FALSE(Visible(u"tools_open_folder"));
    // With a file.
    const fs::path file = row.mode == Mode::ImagesToPdf ? Png("pic.png") : Pdf("doc.pdf", 3);
    Drop({file});
    // Read before any tick, while the file is still loading; the add button and the tabs are
    // locked until the load settles.
    EXPECT_EQ(Text(u"tools_status"), u"正在打开 1 个文件…");
    EXPECT_FALSE(Enabled(u"tools_add"));  // loading
    EXPECT_FALSE(Enabled(u"tab_merge"));
    ASSERT_TRUE(LoadsSettle());
    EXPECT_TRUE(Enabled(u"tab_merge"));
    EXPECT_FALSE(Visible(u"tools_status"));
    // Merge and ImagesToPdf collect files and hide the file area; Extract and DeletePages hold one
    // file, which the add button then offers to replace.
    const bool multi = row.mode == Mode::Merge || row.mode == Mode::ImagesToPdf;
    EXPECT_EQ(Text(u"tools_add"), multi ? row.add : u"更换文件");
    EXPECT_FALSE(Visible(u"tools_empty"));
    EXPECT_EQ(Visible(u"tools_file_area"), !multi);
    if (!multi) {
      EXPECT_EQ(Control(u"tools_file_area")->GetFixedHeight(), row.mode == Mode::Extract ? 84 : 60);
    }
    EXPECT_EQ(Visible(u"tools_single"), !multi);
    EXPECT_EQ(Visible(u"tools_file_info"), row.mode == Mode::Extract);
    EXPECT_EQ(Visible(u"tools_clear"), multi);
    EXPECT_EQ(Visible(u"tools_select_all"), row.mode == Mode::Extract);
    EXPECT_TRUE(Visible(u"tools_delete_workspace"));
    EXPECT_FALSE(Visible(u"tools_form_spacer"));
    EXPECT_TRUE(Enabled(u"tools_folder"));
    EXPECT_TRUE(Enabled(u"tools_page_grid"));
    EXPECT_EQ(Text(u"tools_filename"), W(file.filename()));
    // The label has only the file name, the tooltip the full path.
    EXPECT_EQ(Control(u"tools_filename")->GetToolTip(), W(file));
    EXPECT_EQ(Text(u"tools_source_path"), W(file));
    // Merge and pictures have pages to save; extract needs a choice, delete a deletion.
    EXPECT_EQ(Enabled(u"tools_start"), multi);
    // A conversion running elsewhere blocks the start. When it ends, the button goes back to what
    // the mode's own rule says, so it stays disabled in the single-file modes, where nothing is
    // chosen or deleted yet.
    Panel().SetToolsConversionRunning(true);
    EXPECT_FALSE(Enabled(u"tools_start"));
    Panel().SetToolsConversionRunning(false);
    EXPECT_EQ(Enabled(u"tools_start"), multi);
    // Either button empties the list; which of them applies depends on the mode.
    ASSERT_TRUE(driver_.Click(multi ? u"tools_clear" : u"tools_close_file"));
    EXPECT_TRUE(Panel().Files().empty());
    EXPECT_TRUE(Visible(u"tools_empty"));
    fs::remove(file);
  }
}

TEST_F(ToolsPageTest, DropsAreCappedCheckedAndKeptOnce) {
  std::vector<fs::path> many;
  // Two more than the 128 that one drop may add. The surplus is left out, and the rest is still
  // loaded.
  for (int i = 0; i < 130; ++i) many.push_back(Pdf("m" + std::to_string(i) + ".pdf", 1));
  Drop(many);
  EXPECT_EQ(Panel().Service().PendingLoadCount(), 128u);
  EXPECT_EQ(Text(u"tools_status"), u"一次最多添加 128 个文件。");
  // The red of warnings and errors; a cancelled export uses grey instead.
  EXPECT_EQ(static_cast<CLabelUI*>(Control(u"tools_status"))->GetTextColor(), 0xFFB42318u);
  ASSERT_TRUE(LoadsSettle());
  EXPECT_EQ(Panel().Files().size(), 128u);
  // Each file has one page, so pages and files are both 128.
  EXPECT_EQ(Text(u"tools_delete_count"), u"共 128 页 · 128 个文件");
  ASSERT_TRUE(driver_.Click(u"tools_clear"));

  // Mode 1: the first accepted PDF of three, and then it replaces the file shown.
  ASSERT_TRUE(driver_.Select(u"tab_extract"));
  const fs::path a = Pdf("a.pdf", 2), b = Pdf("b.pdf", 3), c = Pdf("c.pdf", 4);
  // The picture is passed over, a is taken, and b and c are left out because the mode holds one
  // file.
  Drop({Png("p.png"), a, b, c});
  EXPECT_EQ(Panel().Service().PendingLoadCount(), 1u);
  ASSERT_TRUE(LoadsSettle());
  ASSERT_EQ(Panel().Files().size(), 1u);
  EXPECT_EQ(Panel().Files()[0].info.path, a);
  Drop({c});
  ASSERT_TRUE(LoadsSettle());
  ASSERT_EQ(Panel().Files().size(), 1u);
  EXPECT_EQ(Panel().Files()[0].info.path, c);
  // The four pages of c show that the information follows the replacement.
  EXPECT_EQ(Text(u"tools_file_info"), u"4 页");
  // The same file again: nothing added, the mode's hint.
  Drop({c});
  EXPECT_EQ(Text(u"tools_status"), u"请选择 PDF 文件。");
  EXPECT_EQ(Panel().Service().PendingLoadCount(), 0u);

  // Mode 3 skips PDFs; mode 0 takes them and pictures in capitals. A file
  // named only ".png" is no picture: the mode's hint.
  ASSERT_TRUE(driver_.Select(u"tab_images"));
  // The PDF left from Extract is dropped, since this mode takes pictures only.
  EXPECT_TRUE(Panel().Files().empty());
  Drop({a});
  EXPECT_EQ(Text(u"tools_status"), u"请选择 JPG、JPEG 或 PNG 图片；已添加的图片不会重复添加。");
  Drop({Png(".png")});
  EXPECT_EQ(Text(u"tools_status"), u"请选择 JPG、JPEG 或 PNG 图片；已添加的图片不会重复添加。");
  ASSERT_TRUE(driver_.Select(u"tab_merge"));
  // Three paths but two loads: the missing file is sorted out before anything is opened, and the
  // upper-case extension is accepted.
  Drop({a, Png("UP.PNG"), fs::path(scratch_ / "in" / "missing.pdf")});
  EXPECT_EQ(Text(u"tools_status"), u"正在打开 2 个文件…");
  ASSERT_TRUE(LoadsSettle());
  EXPECT_EQ(Panel().Files().size(), 2u);
}

TEST_F(ToolsPageTest, SwitchingToASingleFileModeKeepsOnePdf) {
  const fs::path a = Pdf("a.pdf", 2), b = Pdf("b.pdf", 3), p = Png("p.png");
  ASSERT_TRUE(driver_.Select(u"tab_merge"));
  // Dropped one at a time, with each load settled first, so that the order is surely picture, a,
  // b.
  Drop({p});
  ASSERT_TRUE(LoadsSettle());
  Drop({a});
  ASSERT_TRUE(LoadsSettle());
  Drop({b});
  ASSERT_TRUE(LoadsSettle());
  ASSERT_EQ(Panel().Files().size(), 3u);
  // The picture is current: the first PDF stays.
  Panel().FocusToolsKey(Panel().Order().entries().front().key);
  EXPECT_EQ(Panel().CurrentIndex(), 0u);
  ASSERT_TRUE(driver_.Select(u"tab_delete"));
  // The current file is a picture, which this mode cannot show, so the choice falls on a, the
  // first PDF in the list, and not on b.
  ASSERT_EQ(Panel().Files().size(), 1u);
  EXPECT_EQ(Panel().Files()[0].info.path, a);
  // In this mode the grid's items are page numbers from 0; in the multi-file modes they are keys
  // of the page order.
  EXPECT_EQ(Grid().Items(), (std::vector<PdfPageGrid::Item>{0, 1}));
  // The page order belongs to the multi-file modes only.
  EXPECT_EQ(Panel().Order().entries().size(), 0u);
}

TEST_F(ToolsPageTest, DamagedAndEncryptedFiles) {
  const fs::path locked1 = Encrypted("l1.pdf", 2, "one");
  const fs::path locked2 = Encrypted("l2.pdf", 1, "two");
  // Encrypted gives an empty path when it could not make the file, and the test is skipped instead
  // of failing.
  if (locked1.empty() || locked2.empty()) GTEST_SKIP() << "qpdf is needed";
  const fs::path damaged = scratch_ / "in" / "broken.pdf";
  nxpdf::tools::testing::WriteFile(damaged, "%PDF-1.4\nno objects here\n");
  ASSERT_TRUE(driver_.Select(u"tab_merge"));
  // Filled by the three answers below, which are used up in the order they are queued. They have
  // to be queued before the drop, because the dialogs open during the ticks.
  std::vector<std::u16string> asked;
  std::vector<std::uint64_t> when;  // virtual time of each dialog
  // The first dialog gets a wrong password, the second is cancelled, the
  // third (the first file again, marked as a retry) the right one.
  HeadlessDriver::AnswerNextModal([&](HeadlessDriver& d) {
    asked.push_back(d.Manager()->FindControl(u"password_file")->GetText() + u"|" +
                    d.Manager()->FindControl(u"password_hint")->GetText());
    when.push_back(HeadlessDriver::Now());
    d.Type(u"file_password", u"bad");
    d.Click(u"password_ok");
  });
  HeadlessDriver::AnswerNextModal([&](HeadlessDriver& d) {
    asked.push_back(d.Manager()->FindControl(u"password_file")->GetText());
    when.push_back(HeadlessDriver::Now());
    d.Click(u"password_cancel");
  });
  HeadlessDriver::AnswerNextModal([&](HeadlessDriver& d) {
    asked.push_back(d.Manager()->FindControl(u"password_file")->GetText() + u"|" +
                    d.Manager()->FindControl(u"password_hint")->GetText());
    d.Type(u"file_password", u"one");
    d.Key(VK_RETURN);
  });
  Drop({locked1, locked2, damaged});
  // Three dialogs are not enough to stop at: the load started with the right password must end
  // too.
  ASSERT_TRUE(TickUntil([&] { return asked.size() == 3 && !Panel().Service().HasPendingLoads(); }));
  Tick();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], u"l1.pdf|此 PDF 需要密码");
  EXPECT_EQ(asked[1], u"l2.pdf");
  // The file with the wrong password was asked for again only after l2.pdf had its turn, and only
  // the retry has the hint about a wrong password.
  EXPECT_EQ(asked[2], u"l1.pdf|密码不正确，请重试");
  // Both files needed a password after one batch: one dialog a tick.
  ASSERT_EQ(when.size(), 2u);
  EXPECT_GE(when[1] - when[0], 80u);
  // Only l1.pdf is left: l2.pdf was cancelled and broken.pdf could not be read.
  ASSERT_EQ(Panel().Files().size(), 1u);
  EXPECT_TRUE(Panel().Files()[0].info.encrypted);
  EXPECT_TRUE(Visible(u"tools_security"));
  EXPECT_TRUE(Visible(u"tools_decrypt"));
  EXPECT_FALSE(Visible(u"tools_unsigned"));
  // Without consent the export is refused with the box's own label.
  ASSERT_TRUE(driver_.Click(u"tools_start"));
  EXPECT_EQ(Text(u"tools_status"), u"无法完成操作：输出将不带密码。请先勾选“允许另存为无密码文件”。");
  // The refusal comes before the host is asked to run the export.
  EXPECT_EQ(host_->runExportCalls, 0);
  ASSERT_TRUE(driver_.Select(u"tools_decrypt"));
  // The tick is part of the button's text, so the text itself changes with the consent.
  EXPECT_EQ(Text(u"tools_decrypt"), u"✓ 允许另存为无密码文件");
  ASSERT_TRUE(driver_.Click(u"tools_start"));
  ASSERT_TRUE(TickUntil([&] { return !Panel().IsToolsExportRunning(); }));
  EXPECT_EQ(Text(u"tools_status"), u"处理完成，已保存 1 个 PDF。");
  // The two pages of l1.pdf, counted without handing qpdf a password.
  EXPECT_EQ(QpdfPageCount(scratch_ / "in" / "合并.pdf"), 2);
}

TEST_F(ToolsPageTest, NamesThatDifferInCaseAreTwoFiles) {
  ASSERT_TRUE(driver_.Select(u"tab_merge"));
  // Needs a file system that tells upper from lower case; on another one the second file would
  // overwrite the first.
  const fs::path lower = Pdf("a.pdf", 1), upper = Pdf("A.pdf", 2);
  Drop({lower, upper});
  ASSERT_TRUE(LoadsSettle());
  EXPECT_EQ(Panel().Files().size(), 2u);
  // The exact same path is still recognised as a repeat, so the comparison of paths is by case and
  // not switched off.
  Drop({upper});
  EXPECT_EQ(Text(u"tools_status"), u"请选择 PDF、JPG、JPEG 或 PNG 文件；已添加的文件不会重复添加。");
}

TEST_F(ToolsPageTest, APdfWithoutPagesIsRefusedWithItsLine) {
  // The objects are well formed, but the page tree has no kids and a count of 0. Such a file gets
  // the same message as a damaged one.
  const fs::path empty = scratch_ / "in" / "empty.pdf";
  nxpdf::tools::testing::WriteFile(empty, nxpdf::tools::testing::MakePdf(
                                              {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
  ASSERT_TRUE(driver_.Select(u"tab_extract"));
  Drop({empty});
  ASSERT_TRUE(LoadsSettle());
  EXPECT_TRUE(Panel().Files().empty());
  EXPECT_EQ(Text(u"tools_status"), u"empty.pdf：PDF 格式无效、已损坏或页面无法处理。");
  EXPECT_FALSE(Enabled(u"tools_start"));
}

TEST_F(ToolsPageTest, ADamagedPdfIsReportedAfterItsBatch) {
  const fs::path damaged = scratch_ / "in" / "broken.pdf";
  nxpdf::tools::testing::WriteFile(damaged, "%PDF-1.4\nno objects here\n");
  ASSERT_TRUE(driver_.Select(u"tab_merge"));
  Drop({Pdf("fine.pdf", 2), damaged});
  ASSERT_TRUE(LoadsSettle());
  // The line begins with the file's name, since the batch held more than one file; the error does
  // not keep fine.pdf from being added.
  EXPECT_EQ(Text(u"tools_status"), u"broken.pdf：PDF 格式无效、已损坏或页面无法处理。");
  EXPECT_EQ(static_cast<CLabelUI*>(Control(u"tools_status"))->GetTextColor(), 0xFFB42318u);
  EXPECT_EQ(Panel().Files().size(), 1u);
}

TEST_F(ToolsPageTest, MergeLabelsCountsEditsAndUndo) {
  ASSERT_TRUE(driver_.Select(u"tab_merge"));
  // Two drops, each settled, so that the pages of one.pdf come before those of two.pdf.
  Drop({Pdf("one.pdf", 3)});
  ASSERT_TRUE(LoadsSettle());
  Drop({Pdf("two.pdf", 3)});
  ASSERT_TRUE(LoadsSettle());
  EXPECT_EQ(Text(u"tools_delete_count"), u"共 6 页 · 2 个文件");
  const auto& entries = Panel().Order().entries();
  ASSERT_EQ(entries.size(), 6u);
  driver_.Paint();
  // Labels: the file name, " · ", the page number.
  const POINT hover{(Grid().CellRect(4).left + Grid().CellRect(4).right) / 2, Grid().CellRect(4).top + 60};
  driver_.MouseMove(hover);
  // Entries 0 to 2 are one.pdf and 3 to 5 two.pdf, so cell 4 holds the second page of two.pdf.
  // Pages are shown from 1 and stored from 0.
  EXPECT_EQ(Grid().GetToolTip(), u"two.pdf · 2 · 拖动调整顺序");
  EXPECT_FALSE(Visible(u"tools_undo_delete"));
  // Move the last page first, delete the second: what the grid shows.
  TNotifyUI move;
  move.sType = u"page_move";
  move.pSender = Control(u"tools_page_grid");
  // wParam is the key of the entry, not its place in the grid; lParam is the slot it goes to.
  move.wParam = static_cast<WPARAM>(entries[5].key);
  move.lParam = 0;
  EXPECT_TRUE(Panel().HandleToolsNotify(move));
  EXPECT_TRUE(Visible(u"tools_undo_delete"));
  TNotifyUI remove = move;
  remove.sType = u"page_delete";
  // Looked up again after the move: place 1 now holds the first page of one.pdf.
  remove.wParam = static_cast<WPARAM>(Panel().Order().entries()[1].key);
  Panel().HandleToolsNotify(remove);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
  for (const auto& e : Panel().Order().entries()) order.emplace_back(e.session, e.page);
  const std::uint64_t s1 = Panel().Files()[0].info.session, s2 = Panel().Files()[1].info.session;
  // The move gives s2/2, s1/0, s1/1, s1/2, s2/0, s2/1; the deletion then takes out s1/0.
  EXPECT_EQ(order, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{s2, 2}, {s1, 1}, {s1, 2}, {s2, 0}, {s2, 1}}));
  EXPECT_EQ(Grid().Items().size(), 5u);
  // The file count does not follow the pages: both files stay listed, even when no page of theirs
  // is left.
  EXPECT_EQ(Text(u"tools_delete_count"), u"共 5 页 · 2 个文件");
  // Ctrl+Z on the page undoes the deletion, then the move.
  EXPECT_TRUE(Panel().UndoToolsEdit());
  EXPECT_EQ(Panel().Order().entries().size(), 6u);
  EXPECT_TRUE(Panel().UndoToolsEdit());
  // The moved page, number 2 of two.pdf, is back at the end.
  EXPECT_EQ(Panel().Order().entries()[5].page, 2u);
  // Two edits were made, so a third undo finds nothing and says so.
  EXPECT_FALSE(Panel().UndoToolsEdit());
  EXPECT_FALSE(Visible(u"tools_undo_delete"));
  // Every page deleted: allowed, and nothing to start.
  while (!Panel().Order().entries().empty()) {
    // The first key is read anew each time, because the deletion before has taken the old one
    // away. The loop ends only if the last page may go as well.
    remove.wParam = static_cast<WPARAM>(Panel().Order().entries()[0].key);
    Panel().HandleToolsNotify(remove);
  }
  EXPECT_EQ(Text(u"tools_delete_count"), u"共 0 页 · 2 个文件");
  EXPECT_FALSE(Enabled(u"tools_start"));
}

TEST_F(ToolsPageTest, DeletePagesAndExtractSelections) {
  ASSERT_TRUE(driver_.Select(u"tab_delete"));
  const fs::path ten = Pdf("ten.pdf", 10);
  Drop({ten});
  ASSERT_TRUE(LoadsSettle());
  TNotifyUI remove;
  remove.sType = u"page_delete";
  remove.pSender = Control(u"tools_page_grid");
  // Here wParam is the page number in the file, from 0, and it does not shift when other pages are
  // deleted.
  for (WPARAM page : {WPARAM{1}, WPARAM{4}}) {
    remove.wParam = page;
    Panel().HandleToolsNotify(remove);
  }
  EXPECT_EQ(Text(u"tools_delete_count"), u"剩余 8 页 · 已删除 2 页");
  EXPECT_EQ(Grid().Items(), (std::vector<PdfPageGrid::Item>{0, 2, 3, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(Enabled(u"tools_start"));
  ASSERT_TRUE(driver_.Click(u"tools_undo_delete"));
  // Only the latest deletion, page 4, comes back; page 1 stays deleted.
  EXPECT_EQ(Grid().Items(), (std::vector<PdfPageGrid::Item>{0, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Text(u"tools_delete_count"), u"剩余 9 页 · 已删除 1 页");
  // Save: a new file beside the source, the source unchanged.
  const std::string before = nxpdf::tools::testing::ReadFile(ten);
  ASSERT_TRUE(driver_.Click(u"tools_start"));
  ASSERT_TRUE(TickUntil([&] { return !Panel().IsToolsExportRunning(); }));
  EXPECT_EQ(Text(u"tools_status"), u"处理完成，已保存 1 个 PDF。");
  EXPECT_EQ(host_->finished, (std::vector<Mode>{Mode::DeletePages}));
  const fs::path out = scratch_ / "in" / "ten_删除后.pdf";
  EXPECT_EQ(QpdfPageCount(out), 9);
  // Page 1 (counted from 0) is gone, so the second page saved is the source's third.
  EXPECT_EQ(PageText(out, 2), "Page 3");
  EXPECT_EQ(nxpdf::tools::testing::ReadFile(ten), before);
  EXPECT_TRUE(Visible(u"tools_open_folder"));
  // The field keeps the path just saved, although a file of that name now exists.
  EXPECT_EQ(Text(u"tools_folder"), W(out));
  // Only one page left cannot go.
  for (int i = 0; i < 9; ++i) {
    // Nine tries with nine pages left: eight succeed and the last is refused. With the page
    // deleted before, that makes 9.
    remove.wParam = Grid().Items().front();
    Panel().HandleToolsNotify(remove);
  }
  EXPECT_EQ(Grid().Items().size(), 1u);
  EXPECT_EQ(Text(u"tools_delete_count"), u"剩余 1 页 · 已删除 9 页");

  // Extract: toggling twice leaves nothing chosen.
  ASSERT_TRUE(driver_.Select(u"tab_extract"));
  ASSERT_EQ(Panel().Files().size(), 1u);
  // The file is carried over from DeletePages, but its deletions are not: all ten pages can be
  // chosen.
  EXPECT_EQ(Text(u"tools_delete_count"), u"已选 0 / 10 页");
  TNotifyUI toggle = remove;
  toggle.sType = u"page_toggle";
  toggle.wParam = 3;
  Panel().HandleToolsNotify(toggle);
  EXPECT_EQ(Text(u"tools_delete_count"), u"已选 1 / 10 页");
  EXPECT_TRUE(Enabled(u"tools_start"));
  Panel().HandleToolsNotify(toggle);
  EXPECT_EQ(Text(u"tools_delete_count"), u"已选 0 / 10 页");
  EXPECT_FALSE(Enabled(u"tools_start"));
  // Pages run from 0 to 9, so 10 is the first number out of range and must change nothing.
  toggle.wParam = 10;  // not a page
  Panel().HandleToolsNotify(toggle);
  EXPECT_TRUE(Panel().Files()[0].selected.empty());
  ASSERT_TRUE(driver_.Click(u"tools_select_all"));
  EXPECT_EQ(Text(u"tools_delete_count"), u"已选 10 / 10 页");
  // With every page chosen the button offers the reverse, and the next click clears the choice.
  EXPECT_EQ(Text(u"tools_select_all"), u"取消全选");
  EXPECT_EQ(Grid().Selection().size(), 10u);
  ASSERT_TRUE(driver_.Click(u"tools_select_all"));
  EXPECT_EQ(Text(u"tools_select_all"), u"全选");
  EXPECT_FALSE(Panel().UndoToolsEdit());  // extract has no undo
}

TEST_F(ToolsPageTest, ThumbnailsFourAtATimeAndStaleOnesIgnored) {
  ASSERT_TRUE(driver_.Select(u"tab_extract"));
  Drop({Pdf("twenty.pdf", 20)});
  // Stops at the very tick that added the file, before any thumbnail can have come back.
  ASSERT_TRUE(TickUntil([&] { return !Panel().Files().empty(); }));
  // The tick that took the file asked for the first four visible pages.
  EXPECT_EQ(Panel().PendingThumbnails(), (std::set<std::uint32_t>{0, 1, 2, 3}));
  // At least eight pages are visible, so it is the limit of four, and not the size of the view,
  // that holds back the rest.
  EXPECT_GE(Grid().GetVisibleItems().size(), 8u);
  // Page 7 is outside the first four, so further requests must have followed as the earlier ones
  // finished.
  ASSERT_TRUE(TickUntil([&] { return Grid().HasThumbnail(0) && Grid().HasThumbnail(7); }));
  // Rendered by the engine's painter: page 1's picture is not blank.
  driver_.Paint();
  // A render that finishes after a rebuild belongs to an old generation.
  const std::uint64_t before = Panel().Generation();
  // Asked for with the current generation, which the rebuild on the next line makes old before the
  // result is taken in.
  Panel().Service().Render(Panel().Files()[0].info.session, 19, {224, 280, 0, true}, 19 + 16, before);
  Panel().RebuildToolsGrid();
  EXPECT_EQ(Panel().Generation(), before + 1);
  // Waits for the render to end, so that the missing thumbnail below means it was ignored and not
  // merely late.
  ASSERT_TRUE(TickUntil([&] { return Panel().Service().PendingRenderCount() == 0; }));
  Tick();
  EXPECT_FALSE(Grid().HasThumbnail(19));
}

TEST_F(ToolsPageTest, DefaultNamesAndTheNewFileField) {
  DialogAnswer folder;
  pdf::ui::SetFileDialogHost(&folder);
  ASSERT_TRUE(driver_.Select(u"tab_extract"));
  const fs::path report = Pdf("报告.pdf", 2);
  Drop({report});
  ASSERT_TRUE(LoadsSettle());
  EXPECT_EQ(Panel().DefaultToolsOutputPath(), W(scratch_ / "in" / "报告_提取.pdf"));
  EXPECT_EQ(Text(u"tools_folder"), W(scratch_ / "in" / "报告_提取.pdf"));
  // An existing file: the field shows the free candidate.
  nxpdf::tools::testing::WriteFile(scratch_ / "in" / "报告_提取.pdf", "taken");
  // The field looks for a free name when the panel is refreshed, so a file made since then shows
  // only after this call.
  Panel().RefreshToolsPanel();
  EXPECT_EQ(Text(u"tools_folder"), W(scratch_ / "in" / "报告_提取(1).pdf"));
  // A typed name survives choosing another folder.
  fs::create_directories(scratch_ / "out");
  ASSERT_TRUE(driver_.Type(u"tools_folder", u"x"));
  // The text is set directly, so the change is reported to the panel by hand below.
  Control(u"tools_folder")->SetText(u"选中页");
  TNotifyUI edited;
  edited.sType = u"textchanged";
  edited.pSender = Control(u"tools_folder");
  Panel().HandleToolsNotify(edited);
  // Kept as typed, with neither folder nor extension; choosing a folder completes it to a full
  // path.
  EXPECT_EQ(Panel().CustomOutput(), std::optional<nxdesk::wstring>(u"选中页"));
  // Set before the click, since the dialog is answered while the click is handled.
  folder.paths = {W(scratch_ / "out")};
  ASSERT_TRUE(driver_.Click(u"tools_choose_folder"));
  ASSERT_EQ(folder.requests.size(), 1u);
  EXPECT_TRUE(folder.requests[0].pickFolder);
  EXPECT_EQ(folder.requests[0].title, u"选择 PDF 保存目录");
  EXPECT_EQ(Panel().CustomOutput(), std::optional<nxdesk::wstring>(W(scratch_ / "out" / "选中页.pdf")));
  EXPECT_EQ(Text(u"tools_folder"), W(scratch_ / "out" / "选中页.pdf"));
  // A typed path the rule refuses gives way to the default name.
  Control(u"tools_folder")->SetText(u"bad.txt");
  Panel().HandleToolsNotify(edited);
  ASSERT_TRUE(driver_.Click(u"tools_choose_folder"));
  // The default name has no "(1)" here: the file that takes the name lies in the other folder.
  EXPECT_EQ(Panel().CustomOutput(), std::optional<nxdesk::wstring>(W(scratch_ / "out" / "报告_提取.pdf")));
  // An empty field refuses the start with the rule's own message.
  Control(u"tools_folder")->SetText(u"");
  Panel().HandleToolsNotify(edited);
  TNotifyUI toggle = edited;
  toggle.sType = u"page_toggle";
  toggle.pSender = Control(u"tools_page_grid");
  // One page is chosen so that the start is possible at all and the empty path is the only thing
  // left to refuse.
  toggle.wParam = 1;
  Panel().HandleToolsNotify(toggle);
  ASSERT_TRUE(driver_.Click(u"tools_start"));
  EXPECT_EQ(Text(u"tools_status"), u"无法完成操作：请填写新文件路径。");
  // Merge: "合并.pdf" beside the first file, unless a folder was chosen.
  ASSERT_TRUE(driver_.Select(u"tab_merge"));
  // The folder picked in Extract no longer counts after the change of mode.
  EXPECT_EQ(Panel().DefaultToolsOutputPath(), W(scratch_ / "in" / "合并.pdf"));
  ASSERT_TRUE(driver_.Select(u"tab_images"));
  EXPECT_TRUE(Panel().Files().empty());
  // Without a file there is no folder or name to build the path from, so it is empty.
  EXPECT_EQ(Panel().DefaultToolsOutputPath(), u"");
  Drop({Png("scan.png")});
  ASSERT_TRUE(LoadsSettle());
  EXPECT_EQ(Panel().DefaultToolsOutputPath(), W(scratch_ / "in" / "scan_图片.pdf"));
}

TEST_F(ToolsPageTest, ExportProgressCancelAndRefusalsWhileBusy) {
  ASSERT_TRUE(driver_.Select(u"tab_merge"));
  Drop({Pdf("a.pdf", 2), Png("b.png")});
  ASSERT_TRUE(LoadsSettle());
  {
    // While the gate stands, the export cannot begin: the progress values written below are not
    // overwritten, and the cancellation comes before any output.
    ExecutorGate gate;  // the export waits behind it
    ASSERT_TRUE(driver_.Click(u"tools_start"));
    EXPECT_EQ(host_->runExportCalls, 1);
    ASSERT_TRUE(Panel().IsToolsExportRunning());
    EXPECT_TRUE(Visible(u"tools_cancel"));
    EXPECT_TRUE(Visible(u"tools_progress"));
    EXPECT_FALSE(Visible(u"tools_start"));
    EXPECT_FALSE(Enabled(u"tab_extract"));
    // Stage 2 with 3 of 10 done.
    Progress& progress = Panel().Service().CurrentProgress();
    progress.stage = 2;
    progress.done = 3;
    progress.total = 10;
    // The panel reads the progress on a tick, so a new value shows only after one.
    Tick();
    EXPECT_EQ(Text(u"tools_status"), u"正在保存… 3 / 10");
    EXPECT_EQ(static_cast<CProgressUI*>(Control(u"tools_progress"))->GetValue(), 28);
    progress.stage = 0;
    Tick();
    // The count stays the same; only the wording depends on the stage.
    EXPECT_EQ(Text(u"tools_status"), u"正在处理… 3 / 10");
    // Drops, mode changes, adding and closing do nothing meanwhile.
    Drop({Pdf("c.pdf", 1)});
    EXPECT_EQ(Panel().Service().PendingLoadCount(), 0u);
    Panel().SwitchToolsMode(Mode::Extract);
    EXPECT_EQ(Panel().CurrentMode(), Mode::Merge);
    TNotifyUI click;
    click.sType = u"click";
    click.pSender = Control(u"tools_clear");
    // Handed straight to the panel, so what refuses the click is the panel and not a disabled
    // button.
    Panel().HandleToolsNotify(click);
    EXPECT_EQ(Panel().Files().size(), 2u);
    ASSERT_TRUE(driver_.Click(u"tools_cancel"));
    EXPECT_EQ(Text(u"tools_status"), u"正在取消，已完成的输出文件会保留。");
    // One request is enough: the button is locked until the export has ended.
    EXPECT_FALSE(Enabled(u"tools_cancel"));
  }
  // The gate went with its block; only now can the export run, see the flag and end.
  ASSERT_TRUE(TickUntil([&] { return !Panel().IsToolsExportRunning(); }));
  EXPECT_EQ(Text(u"tools_status"), u"已取消，已保存 0 个 PDF。");
  EXPECT_EQ(static_cast<CLabelUI*>(Control(u"tools_status"))->GetTextColor(), 0xFF667085u);
  // The host hears only of exports that were completed, and a cancelled one leaves no file either.
  EXPECT_TRUE(host_->finished.empty());
  EXPECT_FALSE(fs::exists(scratch_ / "in" / "合并.pdf"));
  // Then a run to its end: the merged file in the order shown.
  ASSERT_TRUE(driver_.Click(u"tools_start"));
  ASSERT_TRUE(TickUntil([&] { return !Panel().IsToolsExportRunning(); }));
  EXPECT_EQ(Text(u"tools_status"), u"处理完成，已保存 1 个 PDF。");
  EXPECT_EQ(host_->finished, (std::vector<Mode>{Mode::Merge}));
  // Two pages of a.pdf and one for the picture.
  EXPECT_EQ(QpdfPageCount(scratch_ / "in" / "合并.pdf"), 3);
  EXPECT_EQ(PageText(scratch_ / "in" / "合并.pdf", 2), "Page 2");
  // The tooltip adds the saved path to the status, after a blank line and with a line break at its
  // end.
  EXPECT_EQ(Control(u"tools_status")->GetToolTip(),
            u"处理完成，已保存 1 个 PDF。\n\n" + W(scratch_ / "in" / "合并.pdf") + u"\n");
}

}  // namespace
}  // namespace pdf::tools_ui::testing
