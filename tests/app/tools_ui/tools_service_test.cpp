/*
 * Runs the tools service against real files and the real engine thread, and checks what comes back
 * through polling. Loads, renders and exports are queued by one call and their outcome is picked
 * up by a later Poll, so the tests queue work, poll until the service has nothing pending, then
 * inspect the collected results. Failures of queued work arrive as codes and texts in those
 * results, whereas starting an export while another is outstanding throws at once.
 */
#include "tools_ui/tools_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tools/executor.h"
#include "tools_fixture.h"
#include "tools_ui/tools_paths.h"
#include "tools_ui_fixture.h"

namespace pdf::tools_ui {
namespace {

using nxpdf::tools::Error;
using nxpdf::tools::testing::ScratchDir;
using testing::ExecutorGate;

// Polls until done says so, or 20 s pass.
template <typename F>
bool PollUntil(PdfToolsService& service, std::vector<PdfToolsService::PollResult>& seen, F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // A poll hands its results over once, so each one is kept. Polling comes before the check, so
    // when `done` turns true the poll that made it so is seen.back(), which several tests rely on.
    seen.push_back(service.Poll());
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(ToolsErrorText, EngineCodesAndTheFallback) {
  const std::vector<std::pair<int, std::u16string>> table = {
      {1, u"PDF 格式无效、已损坏或页面无法处理。"},
      {2, u"文件需要密码，或密码不正确。请填写密码后重新添加该文件。"},
      {3, u"该文件的加密方式暂不支持。"},
      {4, u"无法读写文件，请检查文件占用、输出目录和磁盘空间。"},
      {5, u"文件或预览尺寸超出资源限制。"},
      {6, u"操作已取消。"},
      {7, u"文档已关闭，请重新添加。"},
      {10, u"图片无效或无法解码，请使用 JPG、JPEG 或 PNG 文件。"},
      {0, u"无法完成操作：Bad request"},
      {8, u"无法完成操作：Bad request"},
      {9, u"无法完成操作：Bad request"},
      {42, u"无法完成操作：Bad request"},
  };
  // Codes 0, 8, 9 and 42 have no text of their own, so they get the general prefix followed by the
  // exception's message, as a plain std::runtime_error does.
  for (const auto& [code, text] : table) EXPECT_EQ(ToolsErrorText(Error(code, "Bad request")), text) << code;
  EXPECT_EQ(ToolsErrorText(std::runtime_error("请先添加文件。")), u"无法完成操作：请先添加文件。");
  EXPECT_EQ(ToolsErrorText(std::make_exception_ptr(Error(4, "x"))), u"无法读写文件，请检查文件占用、输出目录和磁盘空间。");
}

TEST(WipeSecret, OverwritesEveryByteItHeld) {
  std::string secret = "a password longer than the small-string buffer";
  const char* data = secret.data();
  // Pointer and capacity are noted before the wipe, because afterwards the string is empty and its
  // size no longer tells how far to look.
  const std::size_t capacity = secret.capacity();
  WipeSecret(secret);
  EXPECT_TRUE(secret.empty());
  EXPECT_EQ(secret.data(), data);  // the same buffer, now zeros
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(data[i], '\0') << i;
}

// Gives each test a fresh folder, service and poll history. Members are destroyed in reverse
// order, so the service goes before the folder object that its work reads from and writes to.
class ToolsServiceTest : public ::testing::Test {
 protected:
  std::filesystem::path Pdf(const std::string& name, int pages) {
    const auto path = dir_ / name;
    nxpdf::tools::testing::WriteFile(path, nxpdf::tools::testing::MakePagesPdf(pages));
    return path;
  }
  ScratchDir dir_;
  PdfToolsService service_;
  std::vector<PdfToolsService::PollResult> seen_;
};

TEST_F(ToolsServiceTest, NothingPendingPollsEmpty) {
  const auto result = service_.Poll();
  EXPECT_TRUE(result.loads.empty());
  EXPECT_TRUE(result.renders.empty());
  EXPECT_FALSE(result.report);
  EXPECT_TRUE(result.exportError.empty());
  EXPECT_FALSE(service_.IsExportRunning());
}

TEST_F(ToolsServiceTest, LoadsReportSessionsAndFailures) {
  const auto good = Pdf("good.pdf", 3);
  const auto damaged = dir_ / "damaged.pdf";
  nxpdf::tools::testing::WriteFile(damaged, "%PDF-1.7\nthis is no PDF at all\n");
  service_.Load(FromPath(good), "");
  service_.Load(FromPath(damaged), "");
  service_.Load(FromPath(dir_ / "missing.pdf"), "");
  ASSERT_TRUE(PollUntil(service_, seen_, [&] { return !service_.HasPendingLoads(); }));
  std::vector<PdfToolsService::LoadResult> loads;
  // Three loads may finish within one poll or spread over several, so the polls are joined first.
  // The indexes below then also check that results come in the order of the Load calls.
  for (auto& poll : seen_) loads.insert(loads.end(), poll.loads.begin(), poll.loads.end());
  ASSERT_EQ(loads.size(), 3u);
  ASSERT_TRUE(loads[0].info);
  EXPECT_EQ(loads[0].info->page_count, 3u);
  EXPECT_TRUE(loads[0].error.empty());
  EXPECT_FALSE(loads[1].info);
  EXPECT_EQ(loads[1].code, 1);
  EXPECT_EQ(loads[1].error, u"PDF 格式无效、已损坏或页面无法处理。");
  EXPECT_EQ(loads[2].code, 4);
}

TEST_F(ToolsServiceTest, WrongPasswordGivesCodeTwo) {
  const auto plain = Pdf("plain.pdf", 1);
  const auto locked = dir_ / "locked.pdf";
  // qpdf takes the user password first, then the owner password and the key length, so "right" is
  // the one that opens the file as a user.
  const auto run = nxpdf::tools::testing::RunProgram(
      {"qpdf", "--encrypt", "right", "owner", "256", "--", plain.string(), locked.string()});
  if (run.exit_code != 0) GTEST_SKIP() << "qpdf is needed";
  service_.Load(FromPath(locked), "wrong");
  ASSERT_TRUE(PollUntil(service_, seen_, [&] { return !service_.HasPendingLoads(); }));
  ASSERT_EQ(seen_.back().loads.size(), 1u);
  EXPECT_EQ(seen_.back().loads[0].code, 2);
  EXPECT_EQ(seen_.back().loads[0].error, u"文件需要密码，或密码不正确。请填写密码后重新添加该文件。");
  seen_.clear();
  service_.Load(FromPath(locked), "right");
  ASSERT_TRUE(PollUntil(service_, seen_, [&] { return !service_.HasPendingLoads(); }));
  ASSERT_TRUE(seen_.back().loads.at(0).info);
  EXPECT_TRUE(seen_.back().loads[0].info->encrypted);
}

TEST_F(ToolsServiceTest, CancelledWorkReportsNothingOrAnEmptyText) {
  const auto good = Pdf("good.pdf", 2);
  // Without the gate the load could finish before CancelAll and show up as a result. Being a
  // local, the gate is also released before the fixture's service is destroyed if an assertion
  // leaves early.
  ExecutorGate gate;  // nothing runs until the tokens are set
  service_.Load(FromPath(good), "");
  // No load returned 1234567, yet the error text is expected to be empty: the cancellation has to
  // take effect before an unknown session could be reported.
  service_.Render(1234567, 0, {224, 280, 0, true}, 16, 7);
  service_.CancelAll();
  gate.Release();
  ASSERT_TRUE(PollUntil(service_, seen_,
                        [&] { return !service_.HasPendingLoads() && service_.PendingRenderCount() == 0; }));
  std::size_t loads = 0;
  std::vector<PdfToolsService::RenderResult> renders;
  for (auto& poll : seen_) {
    loads += poll.loads.size();
    renders.insert(renders.end(), poll.renders.begin(), poll.renders.end());
  }
  EXPECT_EQ(loads, 0u);
  // The render is reported, with its tag and generation, no bitmap and no text.
  ASSERT_EQ(renders.size(), 1u);
  EXPECT_EQ(renders[0].tag, 16u);
  EXPECT_EQ(renders[0].generation, 7u);
  EXPECT_FALSE(renders[0].bitmap);
  EXPECT_TRUE(renders[0].error.empty());
}

TEST_F(ToolsServiceTest, OneExportAtATimeAndItsReportOnce) {
  const auto good = Pdf("good.pdf", 2);
  service_.Load(FromPath(good), "");
  ASSERT_TRUE(PollUntil(service_, seen_, [&] { return !service_.HasPendingLoads(); }));
  const std::uint64_t session = seen_.back().loads.at(0).info->session;
  nxpdf::tools::ExportPlan plan;
  // Page indexes start at 0, so this writes the second page and then the first, two pages in all.
  plan.outputs.push_back({dir_ / "out.pdf", {{session, 1}, {session, 0}}});
  service_.Export(plan);
  // Finished or not, it runs until a poll takes its result.
  while (service_.IsExportRunning()) {
    // The pause gives the export time to finish, so the next call can also meet one that is done
    // but not yet collected, which must be refused as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_THROW(service_.Export(plan), std::runtime_error);
    auto poll = service_.Poll();
    if (poll.report) {
      ASSERT_EQ(poll.report->outputs.size(), 1u);
      EXPECT_EQ(poll.report->outputs[0], dir_ / "out.pdf");
      EXPECT_FALSE(poll.report->cancelled);
      EXPECT_EQ(nxpdf::tools::testing::QpdfPageCount(dir_ / "out.pdf"), 2);
      EXPECT_EQ(service_.CurrentProgress().stage.load(), 3);
    }
  }
  // The report went out with the earlier poll, and that same poll made room for the next export.
  EXPECT_FALSE(service_.Poll().report);
  try {
    service_.Export(plan);
  } catch (...) {
    ADD_FAILURE() << "a second export after the first was taken is refused";
  }
}

TEST_F(ToolsServiceTest, ExportRefusedByTheEngineArrivesAsAnError) {
  nxpdf::tools::ExportPlan plan;
  plan.outputs.push_back({dir_ / "out.pdf", {{999, 0}}});
  // Session 999 was never loaded, but Export itself doesn't throw for it. The refusal comes from
  // the engine thread and arrives in exportError of the poll that ends the run, with no output
  // file left behind.
  service_.Export(plan);
  ASSERT_TRUE(PollUntil(service_, seen_, [&] { return !service_.IsExportRunning(); }));
  EXPECT_FALSE(seen_.back().report);
  EXPECT_FALSE(seen_.back().exportError.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.pdf"));
}

}  // namespace
}  // namespace pdf::tools_ui
