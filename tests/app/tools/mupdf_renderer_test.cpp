// The MuPDF painter behind the tools' render seam, over small hand-written
// pages: every expected pixel is worked out by hand from the page
// coordinates (a point at PDF (x, y) of a box h points high lands at pixel
// (x - llx, h - (y - lly)) at one pixel a point, before any turn).
#include "tools/mupdf/mupdf_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tools/render_page.h"
#include "tools_fixture.h"

namespace nxpdf::tools {
namespace {

using testing::AnswerPause;
using testing::MakePdf;
using testing::MemorySource;
using testing::RenderTarget;
using testing::ScratchDir;
using testing::WriteFile;

using Rgb = std::array<int, 3>;
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kGreen{0, 255, 0};

Rgb At(const Bitmap& bitmap, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = bitmap.pixels.data() + std::size_t{y} * bitmap.stride + std::size_t{x} * 4;
  return {p[2], p[1], p[0]};
}

bool Near(const Rgb& a, const Rgb& b) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > 8) return false;
  return true;
}

std::string Show(const Rgb& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// One page: a red square over x 0..100, y 0..50 (bottom left of the media
// box) and a blue one over x 100..200, y 50..100 (top right).
std::string QuartersPdf(const std::string& page_extra = "", const std::string& annots = "",
                        const std::vector<std::string>& more = {}) {
  std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R " + page_extra + annots + " >>",
  };
  const std::string content = "1 0 0 rg 0 0 100 50 re f 0 0 1 rg 100 50 100 50 re f";
  objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  objects.insert(objects.end(), more.begin(), more.end());
  return MakePdf(objects);
}

struct Outcome {
  std::shared_ptr<const Bitmap> bitmap;
  int code = -1;
  std::string message;
};

// Sessions opened while it lives paint with MuPDF, whatever the
// environment chose.
class MupdfScope {
 public:
  MupdfScope() : previous_(backend::SetRendererFactory(backend::MakeMupdfRenderer)) {}
  ~MupdfScope() { backend::SetRendererFactory(previous_); }

 private:
  backend::RendererFactory previous_;
};

Outcome RenderFile(const ScratchDir& dir, const std::string& name, const std::string& pdf, RenderOptions options,
                   std::string password = "") {
  WriteFile(dir / name, pdf);
  Outcome outcome;
  try {
    backend::Document document(dir / name, password, 1, MakeCancellation());
    outcome.bitmap = backend::RenderPage(document, 0, options, MakeCancellation());
  } catch (const Error& e) {
    outcome.code = e.code();
    outcome.message = e.what();
  }
  return outcome;
}

TEST(MupdfRendererTest, IsThePainterOfSessions) {
  const char* chosen = std::getenv("NXPDF_TOOLS_RENDERER");
  if (chosen != nullptr && std::string(chosen) == "painter") GTEST_SKIP() << "the engine's painter was asked for";
  using Factory = std::unique_ptr<backend::Renderer> (*)(const backend::RenderSource&, std::span<const std::uint8_t>);
  backend::RendererFactory current = backend::CurrentRendererFactory();
  const Factory* target = current.target<Factory>();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(*target, &backend::MakeMupdfRenderer);
}

TEST(MupdfRendererTest, BoxRotateAndTurnsPlaceThePage) {
  ScratchDir dir;
  MupdfScope mupdf;
  struct Probe {
    std::uint32_t x, y;
    Rgb colour;
  };
  struct Case {
    const char* name;
    std::string page_extra;
    RenderOptions options;
    std::uint32_t width, height;
    std::vector<Probe> probes;
  } cases[] = {
      {"upright", "", {200, 100, 0, false}, 200, 100,
       {{50, 75, kRed}, {150, 25, kBlue}, {50, 25, kWhite}, {150, 75, kWhite}}},
      // A quarter turn clockwise: (u, v) goes to (100 - v, u).
      {"turned once", "", {100, 200, 1, false}, 100, 200,
       {{25, 50, kRed}, {75, 150, kBlue}, {75, 50, kWhite}, {25, 150, kWhite}}},
      {"turned twice", "", {200, 100, 2, false}, 200, 100, {{150, 25, kRed}, {50, 75, kBlue}, {50, 25, kWhite}}},
      // Three quarters: (u, v) goes to (v, 200 - u).
      {"turned three times", "", {100, 200, 3, false}, 100, 200,
       {{75, 150, kRed}, {25, 50, kBlue}, {25, 150, kWhite}}},
      // The page's own /Rotate 90 shows as one turn; 270 and one more is upright.
      {"/Rotate 90", "/Rotate 90 ", {100, 200, 0, false}, 100, 200, {{25, 50, kRed}, {75, 150, kBlue}}},
      {"/Rotate 270 turned once", "/Rotate 270 ", {200, 100, 1, false}, 200, 100,
       {{50, 75, kRed}, {150, 25, kBlue}, {150, 75, kWhite}}},
      // Only the CropBox shows: its left edge (x 100) at pixel 0, at 2 pixels a point.
      {"CropBox", "/CropBox [100 0 200 100] ", {200, 200, 0, false}, 200, 200,
       {{100, 50, kBlue}, {100, 150, kWhite}, {5, 5, kBlue}, {195, 195, kWhite}}},
      {"CropBox turned", "/CropBox [100 0 200 100] ", {200, 200, 1, false}, 200, 200,
       {{150, 100, kBlue}, {50, 100, kWhite}}},
      // Half a pixel a point: the red square covers x 0..50, y 25..50.
      {"scaled down", "", {100, 100, 0, false}, 100, 50, {{25, 37, kRed}, {75, 12, kBlue}, {25, 12, kWhite}}},
  };
  for (const Case& c : cases) {
    Outcome outcome = RenderFile(dir, "quarters.pdf", QuartersPdf(c.page_extra), c.options);
    ASSERT_TRUE(outcome.bitmap) << c.name << ": " << outcome.message;
    EXPECT_EQ(outcome.bitmap->width, c.width) << c.name;
    EXPECT_EQ(outcome.bitmap->height, c.height) << c.name;
    for (const Probe& p : c.probes) {
      const Rgb seen = At(*outcome.bitmap, p.x, p.y);
      EXPECT_TRUE(Near(seen, p.colour)) << c.name << " at " << p.x << "," << p.y << ": " << Show(seen);
    }
    // Painted over opaque white: every pixel stays opaque.
    for (std::size_t i = 3; i < outcome.bitmap->pixels.size(); i += 4) ASSERT_EQ(outcome.bitmap->pixels[i], 255) << c.name;
  }
}

TEST(MupdfRendererTest, DrawFormsDecidesOnAnnotationsAndWidgets) {
  ScratchDir dir;
  MupdfScope mupdf;
  // Objects 5 and 6 are a square annotation (green, x 10..40, y 60..90)
  // and a widget (green, x 160..190, y 10..40), each drawn by its own
  // appearance stream (7 and 8).
  const std::string green = "0 1 0 rg 0 0 30 30 re f";
  const auto appearance = [&green] {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 30 30] /Length " + std::to_string(green.size()) +
           " >>\nstream\n" + green + "\nendstream";
  };
  const std::string pdf = QuartersPdf(
      "", "/Annots [5 0 R 6 0 R]",
      {"<< /Type /Annot /Subtype /Square /Rect [10 60 40 90] /F 4 /AP << /N 7 0 R >> >>",
       "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (b) /Rect [160 10 190 40] /F 4 /AP << /N 8 0 R >> >>",
       appearance(), appearance()});
  for (bool forms : {false, true}) {
    Outcome outcome = RenderFile(dir, "annots.pdf", pdf, {200, 100, 0, forms});
    ASSERT_TRUE(outcome.bitmap) << outcome.message;
    const Rgb expected = forms ? kGreen : kWhite;
    const Rgb annotation = At(*outcome.bitmap, 25, 25), widget = At(*outcome.bitmap, 175, 75);
    EXPECT_TRUE(Near(annotation, expected)) << forms << ": " << Show(annotation);
    EXPECT_TRUE(Near(widget, expected)) << forms << ": " << Show(widget);
    // The contents are drawn either way.
    EXPECT_TRUE(Near(At(*outcome.bitmap, 50, 75), kRed));
  }
}

TEST(MupdfRendererTest, PasswordOpensEncryptedPages) {
  if (!testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is missing";
  ScratchDir dir;
  MupdfScope mupdf;
  WriteFile(dir / "plain.pdf", QuartersPdf());
  struct Case {
    const char* user;
    const char* given;
  } cases[] = {{"user", "user"}, {"user", "owner"}, {"", ""}};
  for (const Case& c : cases) {
    const std::string name = std::string("locked-") + c.user + ".pdf";
    ASSERT_EQ(testing::RunProgram({"qpdf", "--encrypt", c.user, "owner", "256", "--", (dir / "plain.pdf").string(),
                                   (dir / name).string()})
                  .exit_code,
              0);
    std::string password = c.given;
    backend::Document document(dir / name, password, 1, MakeCancellation());
    auto bitmap = backend::RenderPage(document, 0, {200, 100, 0, false}, MakeCancellation());
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(Near(At(*bitmap, 50, 75), kRed)) << c.user << "/" << c.given;
    EXPECT_TRUE(Near(At(*bitmap, 150, 25), kBlue)) << c.user << "/" << c.given;
  }
}

// ---------------------------------------------------------------------------
// The seam itself, over bytes in memory.

// A page 100 points wide and 1000 high, red below y 500, blue above.
std::string TallPdf() {
  const std::string content = "1 0 0 rg 0 0 100 500 re f 0 0 1 rg 0 500 100 500 re f";
  return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 1000] /Contents 4 0 R >>",
                  "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

TEST(MupdfRendererTest, PausedRenderResumesToTheSamePixels) {
  const MemorySource source(TallPdf());
  std::unique_ptr<backend::Renderer> renderer = backend::MakeMupdfRenderer(source, {});
  std::atomic<bool> cancel{false};
  std::vector<std::vector<std::uint8_t>> results;
  for (bool pause_always : {false, true}) {
    RenderTarget t(500, 5000, &cancel, 100, 1000);
    std::unique_ptr<backend::PageRendering> rendering = renderer->Start(t.request);
    ASSERT_NE(rendering, nullptr);
    AnswerPause pause(pause_always);
    int slices = 0;
    backend::RenderStatus status = backend::RenderStatus::kToBeContinued;
    while (status == backend::RenderStatus::kToBeContinued) {
      status = rendering->Continue(pause);
      ++slices;
    }
    EXPECT_EQ(status, backend::RenderStatus::kDone);
    if (pause_always) {
      EXPECT_GT(slices, 1) << "a page of 2.5 million pixels was painted in one slice";
      EXPECT_EQ(pause.asked, slices - 1);
    } else {
      EXPECT_EQ(slices, 1);
    }
    rendering.reset();
    // Five pixels a point: blue down to row 2500, red below.
    Bitmap bitmap{500, 5000, 2000, t.pixels};
    EXPECT_TRUE(Near(At(bitmap, 250, 10), kBlue));
    EXPECT_TRUE(Near(At(bitmap, 250, 2490), kBlue));
    EXPECT_TRUE(Near(At(bitmap, 250, 2510), kRed));
    EXPECT_TRUE(Near(At(bitmap, 499, 4999), kRed));
    results.push_back(std::move(t.pixels));
  }
  EXPECT_TRUE(results[0] == results[1]) << "pausing between bands changed the pixels";
}

TEST(MupdfRendererTest, CancelAndFailuresBecomeToolsErrors) {
  std::atomic<bool> cancel{false};
  const auto expect_error = [](auto&& call, int code, const char* what) {
    try {
      call();
      ADD_FAILURE() << what << ": no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.code(), code) << what << ": " << error.what();
    }
  };
  MemorySource source(TallPdf());
  std::unique_ptr<backend::Renderer> renderer = backend::MakeMupdfRenderer(source, {});

  // Set between two bands: the next slice gives up.
  {
    RenderTarget t(500, 5000, &cancel, 100, 1000);
    std::unique_ptr<backend::PageRendering> rendering = renderer->Start(t.request);
    AnswerPause pause(true);
    ASSERT_EQ(rendering->Continue(pause), backend::RenderStatus::kToBeContinued);
    cancel = true;
    expect_error([&] { rendering->Continue(pause); }, 6, "cancelled between bands");
  }
  // Set before the start: nothing is painted.
  {
    RenderTarget t(10, 100, &cancel, 100, 1000);
    expect_error([&] { renderer->Start(t.request); }, 6, "cancelled before the start");
    EXPECT_TRUE(std::all_of(t.pixels.begin(), t.pixels.end(), [](std::uint8_t b) { return b == 255; }));
  }
  // Set while MuPDF reads the file (a read of the source): seen before
  // the page is drawn.
  {
    cancel = false;
    MemorySource reading(TallPdf());
    std::unique_ptr<backend::Renderer> fresh = backend::MakeMupdfRenderer(reading, {});
    reading.on_read = [&cancel] { cancel = true; };
    RenderTarget t(10, 100, &cancel, 100, 1000);
    expect_error([&] { fresh->Start(t.request); }, 6, "cancelled while reading");
  }
  cancel = false;
  {
    RenderTarget outside(10, 100, &cancel, 100, 1000);
    outside.request.page_index = 1;
    expect_error([&] { renderer->Start(outside.request); }, 1, "a page MuPDF does not have");
    RenderTarget huge(1, 1, &cancel, 100, 1000);
    huge.request.width = 8192;
    huge.request.height = 4097;
    huge.request.stride = 8192 * 4;
    expect_error([&] { renderer->Start(huge.request); }, 5, "above the pixel limit");
    RenderTarget turned(10, 100, &cancel, 100, 1000);
    turned.request.rotation = 4;
    expect_error([&] { renderer->Start(turned.request); }, 0, "rotation 4");
  }
  // Bytes that are no PDF: the session exists (qpdf may have repaired
  // more), its pages cannot be painted.
  {
    const MemorySource junk(std::string(64, 'x'));
    std::unique_ptr<backend::Renderer> broken = backend::MakeMupdfRenderer(junk, {});
    RenderTarget t(10, 10, &cancel, 10, 10);
    expect_error([&] { broken->Start(t.request); }, 1, "junk");
  }
}

}  // namespace
}  // namespace nxpdf::tools
