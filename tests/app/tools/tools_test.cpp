/*
 * Drives the tools facade through its futures, with a fake renderer, and checks session numbers,
 * error codes, the render cache, the order of work on the executor thread and the exported PDFs.
 * Each test gets its own scratch directory with a three-page PDF and its own facade. Session
 * numbers come from one counter of the process, so the tests compare them with the first one they
 * get and not with fixed values. Renders are counted through the fake's list of starts, which
 * tells a cache hit from a new render.
 */
#include "tools/tools.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tools/export.h"
#include "tools_fixture.h"

namespace nxpdf::tools {
namespace {

using testing::FakeRendererScope;
using testing::MakePagesPdf;
using testing::ScratchDir;
using testing::WriteFile;

// Takes the future's result, so a future can be passed only once. Returns -1 when the call
// succeeded, and then leaves message as it was; an exception other than Error goes on to the test.
template <typename T>
int ErrorCode(std::future<T>& future, std::string* message = nullptr) {
  try {
    future.get();
  } catch (const Error& e) {
    if (message) *message = e.what();
    return e.code();
  }
  return -1;
}

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "three.pdf", MakePagesPdf(3));
  }
  SessionInfo OpenOk(const std::filesystem::path& path) {
    return tools_.Open(path, "", MakeCancellation()).get();
  }
  // Destroyed in reverse order: tools_ goes first, while the fake renderer and the files still
  // exist.
  ScratchDir dir_;
  FakeRendererScope fake_;
  Tools tools_;
};

TEST_F(ToolsTest, SessionsAndTheirIdentifiers) {
  SessionInfo first = OpenOk(dir_ / "three.pdf");
  EXPECT_EQ(first.page_count, 3u);
  EXPECT_NE(first.session, 0u);

  // A flag set before the start takes no identifier.
  Cancellation cancelled = MakeCancellation();
  cancelled->store(true);
  auto refused = tools_.Open(dir_ / "three.pdf", "", cancelled);
  EXPECT_EQ(ErrorCode(refused), 6);
  SessionInfo second = OpenOk(dir_ / "three.pdf");
  EXPECT_EQ(second.session, first.session + 1);

  // A flag set while the file is read uses up its identifier.
  Cancellation during = MakeCancellation();
  fake_.on_open = [during] { during->store(true); };
  auto late = tools_.Open(dir_ / "three.pdf", "", during);
  EXPECT_EQ(ErrorCode(late), 6);
  fake_.on_open = nullptr;
  // The late open took first + 2 although it failed, so this one gets first + 3.
  EXPECT_EQ(OpenOk(dir_ / "three.pdf").session, first.session + 3);

  // One counter for every facade of the process.
  Tools other;
  std::uint64_t from_other = other.Open(dir_ / "three.pdf", "", MakeCancellation()).get().session;
  EXPECT_EQ(from_other, first.session + 4);

  // Closed and unknown sessions.
  tools_.Close(first.session).get();
  // Closing a number that no open gave out is no error: get() would throw it.
  tools_.Close(987654).get();
  std::string message;
  auto closed = tools_.Render(first.session, 0, {10, 10, 0, false}, MakeCancellation());
  EXPECT_EQ(ErrorCode(closed, &message), 7);
  EXPECT_EQ(message, "PDF document session is closed");
  auto never = tools_.Render(0, 0, {10, 10, 0, false}, MakeCancellation());
  EXPECT_EQ(ErrorCode(never), 7);
  auto other_facade = tools_.Render(from_other, 0, {10, 10, 0, false}, MakeCancellation());
  EXPECT_EQ(ErrorCode(other_facade), 7) << "sessions belong to their facade";
}

TEST_F(ToolsTest, FifoAndMissingFilesDoNotBlockTheExecutor) {
  // Nothing writes to the pipe, so an ordinary blocking open for reading would wait without end
  // and hold up the opens after it.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.pdf").c_str(), 0600), 0);
  std::string message;
  auto fifo = tools_.Open(dir_ / "pipe.pdf", "", MakeCancellation());
  EXPECT_EQ(ErrorCode(fifo, &message), 4);
  EXPECT_EQ(message, "Cannot open PDF file");
  auto missing = tools_.Open(dir_ / "none.png", "", MakeCancellation());
  EXPECT_EQ(ErrorCode(missing, &message), 4);
  EXPECT_EQ(message, "Cannot read the image file");
  EXPECT_EQ(OpenOk(dir_ / "three.pdf").page_count, 3u);
}

TEST_F(ToolsTest, RenderCacheHitsAndSeparateEntries) {
  std::uint64_t s = OpenOk(dir_ / "three.pdf").session;
  RenderOptions base{100, 100, 0, false};
  auto first = tools_.Render(s, 1, base, MakeCancellation()).get();
  auto again = tools_.Render(s, 1, base, MakeCancellation()).get();
  EXPECT_EQ(first.get(), again.get()) << "the same bitmap object";
  EXPECT_EQ(fake_.shared().starts.size(), 1u);
  // Each entry differs from base in one field, so a field left out of the cache key would return
  // the first bitmap.
  RenderOptions variants[] = {{101, 100, 0, false}, {100, 99, 0, false}, {100, 100, 1, false}, {100, 100, 0, true}};
  for (const RenderOptions& v : variants) {
    auto other = tools_.Render(s, 1, v, MakeCancellation()).get();
    EXPECT_NE(other.get(), first.get());
  }
  auto page0 = tools_.Render(s, 0, base, MakeCancellation()).get();
  EXPECT_NE(page0.get(), first.get());
  // One start for base, four for the variants, one for page 0.
  EXPECT_EQ(fake_.shared().starts.size(), 6u);
  // Closing drops the session's renders; the bitmap the caller holds stays.
  tools_.Close(s).get();
  EXPECT_EQ(first->width, 66u);
}

TEST_F(ToolsTest, CacheDropsTheLeastRecentlyShownPastItsLimit) {
  // Pages of 4096 × 4096 points in a box of the same size: 64 MiB each.
  WriteFile(dir_ / "large.pdf", MakePagesPdf(3, 4096, 4096));
  std::uint64_t s = OpenOk(dir_ / "large.pdf").session;
  RenderOptions box{4096, 4096, 0, false};
  auto render = [&](std::uint32_t page) { return tools_.Render(s, page, box, MakeCancellation()).get(); };
  // The shared pointer ends with the statement; the address is kept to be compared and is not read
  // through.
  const Bitmap* a = render(0).get();
  const Bitmap* b = render(1).get();
  EXPECT_EQ(render(0).get(), a) << "two pages fill the 128 MiB exactly";
  EXPECT_EQ(fake_.shared().starts.size(), 2u);
  render(2);  // pushes out page 1, the least recently shown
  EXPECT_EQ(render(0).get(), a);
  EXPECT_EQ(fake_.shared().starts.size(), 3u);
  // Judged by the number of starts and not by the address, because a new bitmap may land where the
  // dropped one was.
  std::shared_ptr<const Bitmap> b_again = render(1);
  EXPECT_EQ(fake_.shared().starts.size(), 4u) << "page 1 was rendered again";
  (void)b;
  tools_.Close(s).get();
}

TEST_F(ToolsTest, RenderRunsBetweenExportBatches) {
  WriteFile(dir_ / "long.pdf", MakePagesPdf(130));
  std::uint64_t long_doc = OpenOk(dir_ / "long.pdf").session;
  std::uint64_t small = OpenOk(dir_ / "three.pdf").session;
  std::vector<std::string> events;  // touched only on the executor thread
  fake_.shared().on_slice = [&](int) { events.push_back("render"); };
  // 130 pages are imported in batches of 64, 64 and 2, which gives the reports at 64, 128 and 130.
  std::vector<std::uint32_t> all(130);
  for (std::uint32_t i = 0; i < 130; ++i) all[i] = i;
  ExportPlan plan;
  plan.outputs.push_back(MakeExportOutput(long_doc, all, dir_ / "out" / "long.pdf"));
  plan.outputs.push_back(MakeExportOutput(small, {2}, dir_ / "out" / "small.pdf"));
  // Set by the progress callback and read only after report.get(), when the export no longer calls
  // it.
  std::future<std::shared_ptr<const Bitmap>> during, after;
  auto report = tools_.Export(plan, MakeCancellation(), [&](ExportStage stage, unsigned done, unsigned) {
    events.push_back(std::to_string(static_cast<int>(stage)) + ":" + std::to_string(done));
    if (stage == ExportStage::ImportingPages && done == 64)
      during = tools_.Render(small, 0, {20, 20, 0, false}, MakeCancellation());
    // Asked for at the last page, with no further batch to slip in front of: it runs after the
    // export.
    if (stage == ExportStage::OutputSaved && done == 131)
      after = tools_.Render(small, 1, {20, 20, 0, false}, MakeCancellation());
  });
  ExportReport r = report.get();
  ASSERT_TRUE(r.error_message.empty()) << r.error_message;
  during.get();
  // Both renders must be over before events is read, since they write to it on the executor
  // thread.
  after.get();
  // Stage and pages done so far. The count goes on over both outputs, 130 + 1 = 131, and the
  // render asked for at 64 stands before the batch that ends at 128.
  std::vector<std::string> want{"0:64",  "render", "0:128", "0:130", "1:130", "2:130", "3:130",
                                "0:131", "1:131",  "2:131", "3:131", "render"};
  EXPECT_EQ(events, want);
  EXPECT_EQ(testing::QpdfPageCount(dir_ / "out" / "long.pdf"), 130);
}

TEST_F(ToolsTest, DestroyingTheFacadeWaitsForARunningExport) {
  // Declared outside the block, since the callback writes to events until the facade is gone.
  std::vector<std::string> events;
  std::future<ExportReport> report;
  {
    Tools tools;
    std::uint64_t s = tools.Open(dir_ / "three.pdf", "", MakeCancellation()).get().session;
    ExportPlan plan;
    plan.outputs.push_back(MakeExportOutput(s, {0, 1, 2}, dir_ / "e.pdf"));
    report = tools.Export(plan, MakeCancellation(), [&](ExportStage stage, unsigned, unsigned) {
      if (stage == ExportStage::OutputPublished) events.push_back("published");
    });
  }
  events.push_back("destroyed");
  EXPECT_EQ(events, (std::vector<std::string>{"published", "destroyed"}));
  // A wait of zero only asks for the state: the result must already be there when the destructor
  // returns.
  ASSERT_EQ(report.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(report.get().outputs.size(), 1u);
}

TEST_F(ToolsTest, PicturesJoinIntoOnePdf) {
  std::uint64_t s = OpenOk(dir_ / "three.pdf").session;
  // Two pixels of four bytes each: opaque red, and blue with alpha 128.
  WriteFile(dir_ / "pic.png", testing::PngRgba(2, 1, {255, 0, 0, 255, 0, 0, 255, 128}));
  SessionInfo picture = OpenOk(dir_ / "pic.png");
  EXPECT_EQ(picture.page_count, 1u);
  ExportPlan plan;
  // The picture's single page is used twice, on both sides of a PDF page: one session may appear
  // more than once in an output.
  plan.outputs.push_back({dir_ / "joined.pdf", {{picture.session, 0}, {s, 1}, {picture.session, 0}}});
  ExportReport r = tools_.Export(plan, MakeCancellation(), {}).get();
  ASSERT_TRUE(r.error_message.empty()) << r.error_message;
  EXPECT_EQ(testing::QpdfPageCount(dir_ / "joined.pdf"), 3);
  // qpdf --check exits with 0 only when it finds neither errors nor warnings.
  EXPECT_EQ(testing::RunProgram({"qpdf", "--check", (dir_ / "joined.pdf").string()}).exit_code, 0);
}

}  // namespace
}  // namespace nxpdf::tools
