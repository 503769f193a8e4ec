/*
 * Checks how a small mark, drawn as a filled path and then stroked along the same path, is turned
 * into a picture. ComposeOutlinePaint changes the page in place: it removes the two shapes and
 * puts the picture inside a text line when one line clearly owns the mark, or among the page
 * images when none does. If the picture would cost too many pixels, the shapes stay and a warning
 * is added. Each outcome is recorded as a mode and a reason in outline_graphic_decisions, which
 * the tests compare. The last test calls the rasterizer directly to check its budget and errors.
 */
#include "docx/positioned/outline_paint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "layout/analysis/run_coalescing.h"
#include "positioned_page_builders.h"

namespace nxpdf::docx {
namespace {

using test::positioned::GeoRun;
using test::positioned::PageOf;
using test::positioned::ParagraphOf;
using test::positioned::RectShape;

// A closed polygon of `corners` corners (corners + 1 elements with the
// close) around (cx, cy) of radius r.
std::vector<layout::PathElement> Polygon(double cx, double cy, double r, int corners) {
  std::vector<layout::PathElement> path;
  for (int i = 0; i < corners; ++i) {
    const double a = 2.0 * std::numbers::pi * i / corners;
    // The first corner lies at (cx + r, cy). With 15 corners there are one move, 14 lines and the
    // close, 16 elements in all.
    path.push_back({i == 0 ? layout::kMoveTo : layout::kLineTo, cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  path.push_back({layout::kClosePath});
  return path;
}

// The fill and the stroke of one mark centred at (300, 303).
std::vector<layout::Shape> MarkPair(std::uint64_t fill_paint, std::uint64_t stroke_paint, int elements = 16,
                                    double radius = 4.0) {
  layout::Shape fill;
  fill.path = Polygon(300, 303, radius, elements - 1);
  layout::ComputeShapeBox(fill);
  fill.fills = true;
  fill.fill_rgb = {200, 0, 0};
  fill.paint_order = fill_paint;
  // Copied after the path and its box are set, so fill and stroke agree exactly in both; just the
  // paint flags, the stroke width and the paint order differ.
  layout::Shape stroke = fill;
  stroke.fills = false;
  stroke.strokes = true;
  stroke.stroke_width = 0.5;
  stroke.paint_order = stroke_paint;
  return {fill, stroke};
}

// A one-line paragraph with a gap from 290 to 310 where the mark sits.
layout::Paragraph OwnerLine(std::uint64_t before, std::uint64_t after, double top = 300) {
  // The runs cover 100 to 290 and 310 to 400. The mark, about 296 to 304 wide, fits between them
  // without touching either.
  return ParagraphOf({GeoRun(100, top, 190, 10, "before", before), GeoRun(310, top, 90, 10, "after", after)});
}

struct Outcome {
  std::string decisions;
  std::size_t shapes, images;
};

// Takes the page by value, so the caller's page is unchanged. Decisions are joined into one string
// such as "composed_image/ambiguous_owner;", and an empty string means that no pair was found.
Outcome Compose(layout::Page page) {
  ComposeOutlinePaint(page);
  Outcome out{"", page.shapes.size(), page.images.size()};
  for (const auto& d : page.outline_graphic_decisions) out.decisions += d.mode + "/" + d.reason + ";";
  return out;
}

TEST(OutlinePaintTest, PairTests) {
  struct Case {
    const char* name;
    std::vector<layout::Shape> shapes;
    bool pair;
  };
  auto wide = MarkPair(7, 8);
  wide[1].stroke_width = 1.2;
  auto dashed = MarkPair(7, 8);
  dashed[1].dash = {1, 1};
  // A pair needs a stroke painted directly after its fill, a path of at least 16 elements, and a
  // thin solid line. The page has no text, so an accepted pair shows up as one decision and the
  // loss of both shapes.
  const Case cases[] = {
      {"paint orders 7 and 8", MarkPair(7, 8), true},
      {"paint orders 7 and 9", MarkPair(7, 9), false},
      {"15-element path", MarkPair(7, 8, 15), false},
      {"16-element path", MarkPair(7, 8, 16), true},
      {"stroke of 1.2 pt", wide, false},
      {"dashed stroke", dashed, false},
  };
  for (const Case& c : cases) {
    layout::Page page = PageOf(612, 792);
    page.shapes = c.shapes;
    const Outcome out = Compose(page);
    EXPECT_EQ(out.decisions.empty(), !c.pair) << c.name;
    EXPECT_EQ(out.shapes, c.pair ? 0u : 2u) << c.name;
  }
}

TEST(OutlinePaintTest, MarkBetweenTwoRunsBecomesInline) {
  layout::Page page = PageOf(612, 792);
  page.shapes = MarkPair(7, 8);
  page.paragraphs = {OwnerLine(5, 10)};
  const double right_before = page.paragraphs[0].left + page.paragraphs[0].width;
  ComposeOutlinePaint(page);
  ASSERT_EQ(page.outline_graphic_decisions.size(), 1u);
  EXPECT_EQ(page.outline_graphic_decisions[0].mode, "inline");
  EXPECT_EQ(page.outline_graphic_decisions[0].reason, "");
  // The decision is identified by the paint order of the fill, not of the stroke.
  EXPECT_EQ(page.outline_graphic_decisions[0].paint_order, 7u);
  EXPECT_TRUE(page.shapes.empty());
  EXPECT_TRUE(page.images.empty());
  const auto& graphic = page.paragraphs[0].inline_objects.at(0);
  ASSERT_TRUE(graphic.image != nullptr);
  // The picture is anchored to the run after the gap, "after" with paint order 10.
  EXPECT_EQ(graphic.before_run_paint_order, 10u);
  EXPECT_EQ(graphic.baseline, 308.0);
  // The picture covers the mark (radius 4 around 300, 303) and little more.
  EXPECT_NEAR(graphic.image->left, 296.0, 0.6);
  EXPECT_NEAR(graphic.image->top, 299.0, 0.6);
  // The tolerance leaves no room for the full raster margin: 2.5 pt on both sides would make the
  // picture 13 pt wide.
  EXPECT_NEAR(graphic.image->width, 8.0, 1.2);
  EXPECT_EQ(graphic.image->format, "png");
  EXPECT_DOUBLE_EQ(page.paragraphs[0].left + page.paragraphs[0].width, right_before);
  // The mark starts at 299, above the runs at 300, so the paragraph has to grow upwards to hold
  // it. Its right edge and its paint order must not move.
  EXPECT_LE(page.paragraphs[0].top, 299.0);
  EXPECT_EQ(page.paragraphs[0].paint_order, 5u);
}

// The mark follows a line whose last word was painted glyph by glyph
// (operations 3 to 6, which the layout joins into one run "ends"), its fill
// right after the word's last glyph: it is painted after that run, as it was
// while the glyphs stood apart. A mark painted one operation later has
// something painted between.
TEST(OutlinePaintTest, MarkAfterAWordJoinedFromGlyphsBecomesInline) {
  struct Case {
    std::uint64_t fill;
    const char* mode;
  };
  for (const Case& c : {Case{7, "inline"}, Case{8, "composed_image"}}) {
    SCOPED_TRACE(c.fill);
    layout::Page page = PageOf(612, 792);
    page.shapes = MarkPair(c.fill, c.fill + 1);
    std::vector<layout::TextRun> runs{GeoRun(100, 300, 170, 10, "before", 1)};
    const std::string word = "ends";
    for (std::size_t i = 0; i < word.size(); ++i) {
      // The glyphs start at 272, 277, 282 and 287 with paint orders 3 to 6, so the word ends at
      // 292, just left of the mark.
      runs.push_back(GeoRun(272 + 5.0 * static_cast<double>(i), 300, 5, 10, word.substr(i, 1), 3 + i));
    }
    page.paragraphs = {ParagraphOf(std::move(runs))};
    page = layout::CoalesceTextRuns(std::move(page));
    // The case makes sense only if the four glyphs really were joined, leaving "before" and
    // "ends".
    ASSERT_EQ(page.paragraphs[0].runs.size(), 2u);
    ComposeOutlinePaint(page);
    ASSERT_EQ(page.outline_graphic_decisions.size(), 1u);
    EXPECT_EQ(page.outline_graphic_decisions[0].mode, c.mode) << page.outline_graphic_decisions[0].reason;
    if (std::string(c.mode) == "inline") {
      const auto& graphic = page.paragraphs[0].inline_objects.at(0);
      EXPECT_EQ(graphic.after_run_paint_order, 3u);  // the joined run's own paint order
    }
  }
}

TEST(OutlinePaintTest, OwnerSearchOutcomes) {
  struct Case {
    const char* name;
    std::function<void(layout::Page&)> build;
    const char* decisions;
    std::size_t images;
  } cases[] = {
      {"two-line paragraph",
       [](layout::Page& p) {
         layout::Paragraph two = OwnerLine(5, 10);
         // This run starts 14 pt lower and makes a second line, so the paragraph can no longer own
         // the mark.
         two.runs.push_back(GeoRun(100, 314, 300, 10, "next", 11));
         p.paragraphs = {two};
       },
       "composed_image/no_supported_inline_owner;", 1},
      {"two owners",
       [](layout::Page& p) {
         layout::Paragraph other = OwnerLine(4, 11);
         p.paragraphs = {OwnerLine(5, 10), other};
       },
       "composed_image/ambiguous_owner;", 1},
      {"rectangle painted between",
       [](layout::Page& p) {
         p.paragraphs = {OwnerLine(5, 10)};
         // Paint order 9 falls between the stroke at 8 and the run at 10. Moving the mark into the
         // line would change its order relative to this rectangle.
         p.shapes.push_back(RectShape(305, 300, 4, 4, 9));
       },
       "composed_image/intervening_paint;", 1},
      {"raster composition",
       [](layout::Page& p) {
         p.raster_composition = true;
         p.paragraphs = {OwnerLine(5, 10)};
       },
       "", 0},
      {"mark too large for one picture",
       [](layout::Page& p) { p.shapes = MarkPair(7, 8, 16, 250); },
       "vector/outline_pixel_budget;", 0},
  };
  for (const Case& c : cases) {
    layout::Page page = PageOf(612, 792);
    page.shapes = MarkPair(7, 8);
    c.build(page);
    // Counted after build, which may add or replace shapes. With the rectangle there are three,
    // and one must be left.
    const std::size_t shapes = page.shapes.size();
    const bool vector = std::string(c.decisions).starts_with("vector");
    ComposeOutlinePaint(page);
    std::string decisions;
    for (const auto& d : page.outline_graphic_decisions) decisions += d.mode + "/" + d.reason + ";";
    EXPECT_EQ(decisions, c.decisions) << c.name;
    EXPECT_EQ(page.images.size(), c.images) << c.name;
    if (vector) {
      EXPECT_EQ(page.shapes.size(), shapes) << c.name;
      ASSERT_EQ(page.warnings.size(), 1u);
      // The raster composition case expects an empty string and skips this branch, because its
      // pair is not replaced.
      EXPECT_EQ(page.warnings[0], "Outline composition retained vector paint: outline_pixel_budget");
    } else if (*c.decisions) {
      EXPECT_EQ(page.shapes.size(), shapes - 2) << c.name;
    }
  }
}

TEST(OutlinePaintTest, RasterizingSpendsThePageBudget) {
  const auto pair = MarkPair(7, 8);
  std::uint64_t budget = 10;
  // The budget is passed by reference and charged on success. A refused call must leave the 10 as
  // it was, so that a smaller mark can still use it.
  auto refused = RasterizeSourceOutline(pair, 612, 792, budget);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.code(), core::LimitExceeded);
  EXPECT_EQ(refused.message(), "outline_pixel_budget");
  EXPECT_EQ(budget, 10u);
  budget = kOutlinePagePixelBudget;
  auto made = RasterizeSourceOutline(pair, 612, 792, budget);
  ASSERT_TRUE(made.has_value()) << made.message();
  // 8 pt + 2 × 2.5 pt margin (half of 0.5 × 10 miter) a side at 6 px/pt: 78 × 78.
  EXPECT_EQ(kOutlinePagePixelBudget - budget, 78u * 78u);
  auto broken = MarkPair(7, 8);
  // The budget is ample at this point, so the error comes from the NaN edge alone.
  broken[0].left = std::nan("");
  EXPECT_EQ(RasterizeSourceOutline(broken, 612, 792, budget).message(), "outline_invalid_bounds");
}

}  // namespace
}  // namespace nxpdf::docx
