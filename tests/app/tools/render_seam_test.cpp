// The tools' render seam over the page painter: a renderer made from a
// session's bytes paints in slices, pauses when asked, and reports cancel
// and failure the way the tools do.
#include "tools/backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "support/pdf_writer.h"
#include "tools_fixture.h"

namespace nxpdf::tools::backend {
namespace {

using testing::AnswerPause;
using testing::MemorySource;
using testing::RenderTarget;

// A 200 × 200 page, black on its left half (PDF x 0..100).
std::vector<std::uint8_t> HalfBlackPage() {
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
  w.Stream(4, "", "0 0 0 rg 0 0 100 200 re f");
  w.EndRevision();
  return w.Bytes();
}


TEST(PainterRendererTest, PaintsInSlicesAndPausesBetweenThem) {
  const MemorySource source(HalfBlackPage());
  std::unique_ptr<Renderer> renderer = MakeDefaultRenderer(source, {});
  ASSERT_NE(renderer, nullptr);
  // Nothing is read until a page is painted.
  EXPECT_EQ(source.reads, 0);
  std::atomic<bool> cancel{false};
  RenderTarget t(200, 200, &cancel);  // 400 grid rows: 7 slices
  std::unique_ptr<PageRendering> rendering = renderer->Start(t.request);
  ASSERT_NE(rendering, nullptr);
  EXPECT_GT(source.reads, 0);
  AnswerPause pause(true);
  int continued = 0;
  RenderStatus status = RenderStatus::kToBeContinued;
  while (status == RenderStatus::kToBeContinued) {
    status = rendering->Continue(pause);
    ++continued;
  }
  EXPECT_EQ(status, RenderStatus::kDone);
  EXPECT_EQ(continued, 7);
  EXPECT_EQ(pause.asked, 6);
  EXPECT_EQ(t.Blue(50, 100), 0);
  EXPECT_EQ(t.Blue(150, 100), 255);
  EXPECT_EQ(t.Blue(50, 199), 0);
}

TEST(PainterRendererTest, CancelAndFailuresBecomeToolsErrors) {
  const MemorySource source(HalfBlackPage());
  std::unique_ptr<Renderer> renderer = MakeDefaultRenderer(source, {});
  ASSERT_NE(renderer, nullptr);
  std::atomic<bool> cancel{false};

  RenderTarget t(200, 200, &cancel);
  std::unique_ptr<PageRendering> rendering = renderer->Start(t.request);
  ASSERT_NE(rendering, nullptr);
  cancel = true;
  AnswerPause pause(false);
  try {
    rendering->Continue(pause);
    ADD_FAILURE() << "a set cancel flag was not seen";
  } catch (const Error& error) {
    EXPECT_EQ(error.code(), 6);
    EXPECT_STREQ(error.what(), "Task cancelled");
  }

  cancel = false;
  RenderTarget outside(10, 10, &cancel);
  outside.request.page_index = 1;
  try {
    renderer->Start(outside.request);
    ADD_FAILURE() << "page 2 of a one-page document was painted";
  } catch (const Error& error) {
    // The session's own page count let it through: the engine failed.
    EXPECT_EQ(error.code(), 1);
  }

  // A box the session would have refused already (refused before a pixel
  // is touched, so one pixel of memory stands for it).
  RenderTarget huge(1, 1, &cancel);
  huge.request.width = 8192;
  huge.request.height = 4097;
  huge.request.stride = 8192 * 4;
  try {
    renderer->Start(huge.request);
    ADD_FAILURE() << "a bitmap above the pixel limit was painted";
  } catch (const Error& error) {
    EXPECT_EQ(error.code(), 5);
  }

  // Bytes the engine cannot read as a PDF: the session exists, its pages
  // cannot be painted.
  const MemorySource junk(std::vector<std::uint8_t>(64, 'x'));
  std::unique_ptr<Renderer> broken = MakeDefaultRenderer(junk, {});
  ASSERT_NE(broken, nullptr);
  RenderTarget any(10, 10, &cancel);
  try {
    broken->Start(any.request);
    ADD_FAILURE() << "junk was painted";
  } catch (const Error& error) {
    EXPECT_EQ(error.code(), 1);
    EXPECT_STREQ(error.what(), "PDF page rendering failed");
  }
}

}  // namespace
}  // namespace nxpdf::tools::backend
