/*
 * Drives backend::RenderPage with a fake painter that records each start, so size, cancellation
 * and error handling are tested without real drawing. OpenPages writes a small PDF into a scratch
 * directory and opens it, and Render turns a thrown Error into an Outcome that the tables can
 * compare. The painter is chosen when a document is opened, so FakeRendererScope has to be set up
 * before OpenPages is called. Tests script the fake and read its records through fake.shared().
 */
#include "tools/render_page.h"

#include <gtest/gtest.h>

#include "tools_fixture.h"

namespace nxpdf::tools {
namespace {

using backend::RenderStatus;
using testing::FakeRendererScope;
using testing::MakePdf;
using testing::ScratchDir;
using testing::WriteFile;

// A document whose pages have the given media boxes (width, height).
std::unique_ptr<backend::Document> OpenPages(const ScratchDir& dir, const std::vector<std::pair<double, double>>& sizes,
                                             const std::string& name = "pages.pdf") {
  // Objects are numbered from 1 by their place in this list. The empty second entry holds the
  // place of the page tree, which can be written only once all kids are known; page i becomes
  // object 3 + i.
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(sizes[i].first) + " " +
                      std::to_string(sizes[i].second) + "] >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>";
  WriteFile(dir / name, MakePdf(objects));
  std::string password;
  return std::make_unique<backend::Document>(dir / name, password, 1, MakeCancellation());
}

// The code -1 means that nothing was thrown; 0 would not do, as it is a real error code.
struct Outcome {
  std::shared_ptr<const Bitmap> bitmap;
  int code = -1;
  std::string message;
};

// Catches only Error, so an exception of another type still fails the test.
Outcome Render(const backend::Document& document, std::uint32_t page, RenderOptions options,
               const Cancellation& cancel = MakeCancellation()) {
  Outcome outcome;
  try {
    outcome.bitmap = backend::RenderPage(document, page, options, cancel);
  } catch (const Error& e) {
    outcome.code = e.code();
    outcome.message = e.what();
  }
  return outcome;
}

// The page, after its turn, is scaled by the smaller of the two box ratios. 600 x 800 in 300 x 300
// gives min(0.5, 0.375), so 225 x 300, and an odd rotation swaps the sides. Small pages are
// enlarged: 0.5 x 0.5 in 7 x 9 is scaled by 14 to 7 x 7. The 14400 point square would fill 8192 x
// 8192, which passes the side limit but not the pixel limit.
TEST(RenderPage, BitmapFitsTheBox) {
  ScratchDir dir;
  FakeRendererScope fake;
  auto document = OpenPages(dir, {{600, 800}, {1, 20000}, {14400, 14400}, {0.5, 0.5}});
  struct Case {
    std::uint32_t page;
    RenderOptions options;
    std::uint32_t width, height;
    int code;
    const char* message;
  } cases[] = {
      {0, {300, 300, 0, false}, 225, 300, -1, ""},
      {0, {300, 300, 1, false}, 300, 225, -1, ""},
      {0, {300, 300, 2, true}, 225, 300, -1, ""},
      {1, {8192, 8192, 0, false}, 1, 8192, -1, ""},  // the floor is 0, raised to 1
      {3, {7, 9, 3, false}, 7, 7, -1, ""},
      {2, {8192, 8192, 0, false}, 0, 0, 5, "Rendered page exceeds the pixel limit"},
      {0, {8193, 300, 0, false}, 0, 0, 0, "Invalid render dimensions or rotation"},
      {0, {300, 0, 0, false}, 0, 0, 0, "Invalid render dimensions or rotation"},
      {0, {300, 300, 4, false}, 0, 0, 0, "Invalid render dimensions or rotation"},
      {0, {300, 300, -1, false}, 0, 0, 0, "Invalid render dimensions or rotation"},
      // The box is checked before the page is looked at.
      {9, {300, 300, 9, false}, 0, 0, 0, "Invalid render dimensions or rotation"},
      {9, {300, 300, 0, false}, 0, 0, 0, "Page index is outside the document"},
  };
  for (const Case& c : cases) {
    Outcome outcome = Render(*document, c.page, c.options);
    EXPECT_EQ(outcome.code, c.code) << c.page << " " << c.options.max_width;
    EXPECT_EQ(outcome.message, c.message);
    // A refused request has no bitmap and no start to inspect.
    if (c.code != -1) continue;
    ASSERT_TRUE(outcome.bitmap);
    EXPECT_EQ(outcome.bitmap->width, c.width);
    EXPECT_EQ(outcome.bitmap->height, c.height);
    EXPECT_EQ(outcome.bitmap->stride, 4 * c.width);
    EXPECT_EQ(outcome.bitmap->pixels.size(), std::size_t{4} * c.width * c.height);
    // The last start belongs to this row, since refused rows never get as far as the painter.
    const auto& seen = fake.shared().starts.back().request;
    EXPECT_EQ(seen.width, c.width);
    EXPECT_EQ(seen.rotation, c.options.rotation);
    EXPECT_EQ(seen.draw_forms, c.options.draw_forms);
  }
  // Only the renders that passed every check reached the painter.
  EXPECT_EQ(fake.shared().starts.size(), 5u);
}

TEST(RenderPage, UnpaintedAreasStayOpaqueWhite) {
  ScratchDir dir;
  FakeRendererScope fake;
  auto document = OpenPages(dir, {{100, 100}});
  Outcome outcome = Render(*document, 0, {10, 10, 0, false});
  ASSERT_TRUE(outcome.bitmap) << outcome.message;
  const auto& px = outcome.bitmap->pixels;
  EXPECT_EQ(px[0], 0);  // what the painter drew
  EXPECT_EQ(px[3], 255);
  // The fake paints only the first pixel, four bytes, so every byte after it must still hold the
  // white that was there before painting. ASSERT stops at the first wrong byte instead of
  // reporting hundreds.
  for (std::size_t i = 4; i < px.size(); ++i) ASSERT_EQ(px[i], 255) << i;
}

// The script lists what the painter returns slice by slice, and slices is the number of Continue
// calls expected. Cancellation gives code 6, even when the last slice reported it was done; a
// failed slice and a failed start both give code 1.
TEST(RenderPage, SlicesCancelAndFailures) {
  ScratchDir dir;
  FakeRendererScope fake;
  auto document = OpenPages(dir, {{100, 100}});
  struct Case {
    const char* name;
    std::vector<RenderStatus> script;
    int cancel_at_slice;  // 0: never
    bool fail_start;
    int code;
    int slices;
  } cases[] = {
      {"one slice", {RenderStatus::kDone}, 0, false, -1, 1},
      {"three slices", {RenderStatus::kToBeContinued, RenderStatus::kToBeContinued, RenderStatus::kDone}, 0, false, -1, 3},
      {"cancelled in the second slice",
       {RenderStatus::kToBeContinued, RenderStatus::kToBeContinued, RenderStatus::kDone}, 2, false, 6, 2},
      // Seen at the end, after the last slice too.
      {"cancelled in the last slice", {RenderStatus::kDone}, 1, false, 6, 1},
      {"painting failed", {RenderStatus::kToBeContinued, RenderStatus::kFailed}, 0, false, 1, 2},
      {"no page from the painter", {RenderStatus::kDone}, 0, true, 1, 0},
  };
  for (const Case& c : cases) {
    Cancellation cancel = MakeCancellation();
    {
      std::lock_guard lock(fake.shared().mutex);
      fake.shared().script = c.script;
      fake.shared().fail_start = c.fail_start;
      // Clearing the records makes starts[0] below belong to this row.
      fake.shared().starts.clear();
      // The token is captured by value because the callback stays in the shared state after this
      // iteration ends. Slices count from 1, so 0 never matches.
      fake.shared().on_slice = [cancel, at = c.cancel_at_slice](int slice) {
        if (slice == at) cancel->store(true);
      };
    }
    Outcome outcome = Render(*document, 0, {50, 50, 0, false}, cancel);
    EXPECT_EQ(outcome.code, c.code) << c.name << ": " << outcome.message;
    if (c.code == 6) {
      EXPECT_EQ(outcome.message, "Task cancelled");
    }
    if (c.code == 1) {
      EXPECT_EQ(outcome.message, "PDF page rendering failed");
    }
    // A failed start may leave no record, which counts as zero slices.
    int slices = fake.shared().starts.empty() ? 0 : fake.shared().starts[0].continues;
    EXPECT_EQ(slices, c.slices) << c.name;
    if (c.cancel_at_slice) {
      EXPECT_GE(fake.shared().starts[0].pauses_asked_true, 1) << c.name << ": the pause query saw the flag";
      // The painter gets the address of the caller's own flag, so a store made during painting
      // reaches it.
      EXPECT_EQ(fake.shared().starts[0].request.cancel_flag, cancel.get());
    }
  }
  // A flag set before the start: nothing is painted.
  Cancellation cancelled = MakeCancellation();
  cancelled->store(true);
  // Drops the record of the last row, so the check for an empty list sees this render alone.
  fake.shared().starts.clear();
  EXPECT_EQ(Render(*document, 0, {50, 50, 0, false}, cancelled).code, 6);
  EXPECT_TRUE(fake.shared().starts.empty());
}

TEST(RenderPage, PainterGetsTheVisibleBoxAndRotations) {
  ScratchDir dir;
  FakeRendererScope fake;
  // /Rotate stands on the page tree node, so the page has to inherit it, and the CropBox halves
  // the visible width from 600 to 300.
  WriteFile(dir / "rotated.pdf",
            MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 270 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /CropBox [0 0 300 800] >>"}));
  std::string password;
  backend::Document document(dir / "rotated.pdf", password, 1, MakeCancellation());
  Outcome outcome = Render(document, 0, {400, 400, 1, true});
  ASSERT_TRUE(outcome.bitmap) << outcome.message;
  // Shown turned by /Rotate 270 (800 × 300), then a quarter more: 300 × 800.
  EXPECT_EQ(outcome.bitmap->width, 150u);
  // 300 x 800 in a 400 x 400 box is scaled by 0.5 to 150 x 400.
  EXPECT_EQ(outcome.bitmap->height, 400u);
  const auto& request = fake.shared().starts.back().request;
  // The page's own turn is passed in quarter turns, 270 / 90 = 3, and stays separate from the
  // requested one. The box is passed unturned, 300 wide and 800 high.
  EXPECT_EQ(request.page_rotate, 3);
  EXPECT_EQ(request.rotation, 1);
  EXPECT_DOUBLE_EQ(request.box[2], 300);
  EXPECT_DOUBLE_EQ(request.box[3], 800);
  EXPECT_TRUE(request.draw_forms);
}

TEST(RenderPage, WithoutPainterRenderingFails) {
  ScratchDir dir;
  // Opened without a painter, as a build without one would.
  auto previous = backend::SetRendererFactory(
      [](const backend::RenderSource&, std::span<const std::uint8_t>) { return std::unique_ptr<backend::Renderer>(); });
  // Opening succeeds even though the factory returns no painter; only rendering fails.
  auto document = OpenPages(dir, {{100, 100}});
  // The earlier factory is back before the render, yet the render still fails, because the
  // document keeps what it got on opening. Restoring it also keeps later tests unaffected.
  backend::SetRendererFactory(previous);
  Outcome outcome = Render(*document, 0, {50, 50, 0, false});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.message, "PDF page rendering failed");
}

}  // namespace
}  // namespace nxpdf::tools
