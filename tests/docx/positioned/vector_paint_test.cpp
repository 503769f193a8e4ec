/*
 * Checks RasterizeComplexVectorPaint, which deals with shapes and pictures that use a blend mode.
 * Such paint is composed with what lies under it into an ordinary PNG picture, moved beneath text
 * that it only darkens, or left as it was with the reason counted. The tests build small pages
 * whose paint orders say what lies over what, move them in as a Document and read the returned
 * pages together with graphics_paint_constraints. They also cover clipping at the page edge, the
 * limit on raster size and the layer pixel budget of a page.
 */
#include "docx/positioned/vector_paint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "docx/positioned/decoration_fixture.h"
#include "docx/positioned/positioned_content_passes.h"
#include "image/encoded_image.h"
#include "image/raster_fallback.h"

namespace nxpdf::docx {
namespace {

using test::FilledRect;

// A red 8 × 8 pixel photograph over (100, 100) to (140, 140), painted first.
layout::Image Photograph() {
  // 64 pixels of three interleaved samples, 192 bytes in all, match the 8 by 8 size and the 3
  // channels given to the encoder.
  const std::vector<std::uint8_t> red = [] {
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < 64; ++i) samples.insert(samples.end(), {255, 0, 0});
    return samples;
  }();
  layout::Image image;
  image.encoded_bytes = pdf::EncodePng(8, 8, 3, red, 1 << 20).value();
  image.format = "png";
  image.media_type = "image/png";
  image.left = 100;
  image.top = 100;
  image.width = 40;
  image.height = 40;
  image.paint_order = 1;
  return image;
}

// A blue Multiply square over the middle of the photograph, painted second.
layout::Shape MultiplySquare() {
  // The square covers 110 to 130 both ways, which leaves 10 pt of photograph on every side, so
  // each of its pixels has red beneath it.
  layout::Shape shape = FilledRect(110, 110, 20, 20, {0, 0, 255}, 2);
  shape.blend_mode = layout::kBlendMultiply;
  // The name is set because the finished picture must carry it on as its description.
  shape.name = "overlay";
  return shape;
}

// Each call starts a new Document, so its counters begin afresh and belong to that one page.
Document OnePage(layout::Page page) {
  Document document;
  document.pages.push_back(std::move(page));
  return document;
}

// Follows one successful composition through to its pixels: the shape leaves the page and a
// picture with the same box and paint order takes its place.
TEST(RasterizeComplexVectorPaint, MultiplyOverPhotographBecomesPicture) {
  layout::Page page;
  page.images.push_back(Photograph());
  page.shapes.push_back(MultiplySquare());
  Document document = RasterizeComplexVectorPaint(OnePage(std::move(page)));
  const layout::Page& out = document.pages[0];
  EXPECT_TRUE(out.shapes.empty());
  ASSERT_EQ(out.images.size(), 2u);
  // The photograph stays on the page as its own picture, although its colours also went into the
  // new one.
  EXPECT_EQ(out.images[0].paint_order, 1u);
  const layout::Image& picture = out.images[1];
  EXPECT_EQ(picture.format, "png");
  EXPECT_EQ(picture.media_type, "image/png");
  EXPECT_EQ(picture.paint_order, 2u);
  EXPECT_EQ(picture.description, "overlay");
  // The backdrop is already in the pixels. Had the picture kept Multiply, a viewer would darken
  // the photograph a second time.
  EXPECT_EQ(picture.blend_mode, layout::kBlendNormal);
  EXPECT_DOUBLE_EQ(picture.left, 110);
  EXPECT_DOUBLE_EQ(picture.top, 110);
  EXPECT_DOUBLE_EQ(picture.width, 20);
  EXPECT_DOUBLE_EQ(picture.height, 20);
  const auto pixels = pdf::DecodePng(picture.encoded_bytes, 1 << 24);
  ASSERT_TRUE(pixels);
  // 2 pixels per point; red multiplied by blue is black.
  EXPECT_EQ(pixels->width, 40u);
  EXPECT_EQ(pixels->height, 40u);
  // Row 20, column 20 of a 40 pixel wide grid with four bytes per pixel: (20 × 40 + 20) × 4 =
  // 3280.
  const std::size_t centre = (20 * 40 + 20) * 4;
  EXPECT_EQ(pixels->pixels[centre + 0], 0);
  EXPECT_EQ(pixels->pixels[centre + 1], 0);
  EXPECT_EQ(pixels->pixels[centre + 2], 0);
  // The result is fully opaque, so the photograph beneath cannot show through and change the
  // colour.
  EXPECT_EQ(pixels->pixels[centre + 3], 255);
  const GraphicsPaintConstraints& counters = document.graphics_paint_constraints;
  // The operation is counted twice: once as a blend met and once as a composition that succeeded.
  EXPECT_EQ(counters.blend_operations, 1u);
  EXPECT_EQ(counters.composited_operations, 1u);
}

// Each row changes a page that composes well and names the one counter that must rise. Rows that
// still compose stand beside the refused ones to show where the line runs.
TEST(RasterizeComplexVectorPaint, PaintThatCannotBeComposedStaysAndIsCounted) {
  enum Counter { kComposited, kConflict, kGeometry, kLimit, kFailure };
  // build receives a page that already holds the photograph at order 1 and the Multiply square at
  // order 2.
  struct Case {
    const char* name;
    void (*build)(layout::Page&);
    Counter counted;
  };
  const Case cases[] = {
      {"text painted earlier under it",
       [](layout::Page& page) {
         // The word shares order 1 with the photograph, so no order lies above the picture and yet
         // below the word. In the darkening test further down the word is at 3, which leaves 2 for
         // the paint to move to.
         layout::Paragraph paragraph;
         paragraph.runs.push_back(test::GlyphRun("text", 112, 10, 120, 10, 1));
         page.paragraphs.push_back(paragraph);
       },
       kConflict},
      {"text painted after it",
       [](layout::Page& page) { page.text_runs.push_back(test::GlyphRun("text", 112, 10, 120, 10, 3)); },
       kComposited},
      {"white space painted earlier",
       [](layout::Page& page) {
         // Two spaces leave no ink, so a blank run painted before the square is no conflict, even
         // without glyph geometry to measure.
         layout::TextRun blank = test::GlyphRun("  ", 112, 10, 120, 10, 1);
         blank.source_geometry.reset();
         page.text_runs.push_back(blank);
       },
       kComposited},
      {"another shape with the same paint order",
       [](layout::Page& page) { page.shapes.push_back(FilledRect(115, 115, 5, 5, {0, 255, 0}, 2)); }, kGeometry},
      {"a shape without paint order",
       [](layout::Page& page) { page.shapes.push_back(FilledRect(115, 115, 5, 5, {0, 255, 0}, 0)); }, kGeometry},
      {"an undecodable picture under it",
       [](layout::Page& page) {
         // Three bytes are no PNG. The square needs this picture as its backdrop, so the failure
         // to decode it is counted as a raster failure and the square stays.
         layout::Image broken = Photograph();
         broken.encoded_bytes = {1, 2, 3};
         broken.paint_order = 1;
         page.images[0] = broken;
       },
       kFailure},
      {"wholly outside the page",
       [](layout::Page& page) {
         page.shapes[0] = MultiplySquare();
         // The box and the path are separate data, so both have to move to 700.
         page.shapes[0].left = 700;
         page.shapes[0].path = FilledRect(700, 110, 20, 20, {0, 0, 255}, 2).path;
       },
       kGeometry},
      {"no paint order", [](layout::Page& page) { page.shapes[0].paint_order = 0; }, kGeometry},
      {"a NaN box", [](layout::Page& page) { page.shapes[0].width = std::nan(""); }, kGeometry},
  };
  for (const Case& test : cases) {
    layout::Page page;
    page.images.push_back(Photograph());
    page.shapes.push_back(MultiplySquare());
    test.build(page);
    // Counted before the page is moved away, since some rows add a second shape.
    const std::size_t shapes = page.shapes.size();
    Document document = RasterizeComplexVectorPaint(OnePage(std::move(page)));
    const GraphicsPaintConstraints& counters = document.graphics_paint_constraints;
    EXPECT_EQ(counters.blend_operations, 1u) << test.name;
    // The five comparisons together demand that the expected counter is 1 and the other four are
    // 0, so an operation counted under two reasons fails too.
    EXPECT_EQ(counters.composited_operations, test.counted == kComposited ? 1u : 0u) << test.name;
    EXPECT_EQ(counters.native_backdrop_conflicts, test.counted == kConflict ? 1u : 0u) << test.name;
    EXPECT_EQ(counters.unsupported_geometry, test.counted == kGeometry ? 1u : 0u) << test.name;
    EXPECT_EQ(counters.resource_limits, test.counted == kLimit ? 1u : 0u) << test.name;
    EXPECT_EQ(counters.raster_failures, test.counted == kFailure ? 1u : 0u) << test.name;
    // Refused paint must stay complete: the same number of shapes, no added picture, and the first
    // shape still set to Multiply.
    if (test.counted != kComposited) {
      EXPECT_EQ(document.pages[0].shapes.size(), shapes) << test.name;
      EXPECT_EQ(document.pages[0].images.size(), 1u) << test.name;
      EXPECT_EQ(document.pages[0].shapes[0].blend_mode, layout::kBlendMultiply) << test.name;
    }
  }
}

// Paint that only darkens gives the same look under dark text as over it, while Screen or
// Difference could change the letters and so must stay above them.
TEST(RasterizeComplexVectorPaint, DarkeningPaintOverTextGoesBeneathTheText) {
  // A highlight painted at 5 over a word painted at 3 (and a photograph at
  // 1): paint that only darkens moves to just before the word, 2; paint
  // that may lighten keeps its place.
  struct Case {
    const char* name;
    std::int32_t blend;
    // The order expected afterwards; the shape starts at 5 in all rows.
    std::uint64_t order;
  };
  const Case cases[] = {
      {"a Multiply highlight", layout::kBlendMultiply, 2},
      {"a Darken highlight", layout::kBlendDarken, 2},
      {"a Screen overlay", layout::kBlendScreen, 5},
      {"a Difference overlay", layout::kBlendDifference, 5},
  };
  for (const Case& c : cases) {
    layout::Page page;
    page.images.push_back(Photograph());
    // The yellow box runs from 105 to 145 across and from 108 to 122 down, over both the word and
    // part of the photograph. At order 2 it still lies above the photograph at 1, so it goes on
    // darkening that.
    layout::Shape highlight = FilledRect(105, 108, 40, 14, {255, 255, 0}, 5);
    highlight.blend_mode = c.blend;
    page.shapes.push_back(highlight);
    layout::Paragraph paragraph;
    paragraph.runs.push_back(test::GlyphRun("marked", 108, 30, 120, 10, 3));
    page.paragraphs.push_back(paragraph);
    Document document = RasterizeComplexVectorPaint(OnePage(std::move(page)));
    // Moving is enough here: the highlight remains a shape with its blend mode, and the word keeps
    // order 3.
    ASSERT_EQ(document.pages[0].shapes.size(), 1u) << c.name;
    EXPECT_EQ(document.pages[0].shapes[0].paint_order, c.order) << c.name;
    EXPECT_EQ(document.pages[0].shapes[0].blend_mode, c.blend) << c.name;
    EXPECT_EQ(document.pages[0].paragraphs[0].runs[0].paint_order, 3u) << c.name;
  }
}

// Covers the case where no free order is left below the word. Making room must shift text, shapes,
// links, paragraphs and the page's next order alike, or their relative order would break.
TEST(RasterizeComplexVectorPaint, HighlightOverThePagesFirstPaintGoesBeneathIt) {
  // Painted in this order: 1 the word "first", 2 a loose word elsewhere, 3 a
  // plain square elsewhere, 4 a link elsewhere, 5 a Multiply highlight over
  // "first", 6 the word "later", 7 a Multiply highlight over "later". No
  // order comes before "first": everything moves up one, the first
  // highlight takes 1, and the second one, met afterwards, goes just before
  // "later" (now 7) at 6.
  layout::Page page;
  layout::Paragraph paragraph;
  paragraph.runs.push_back(test::GlyphRun("first", 108, 30, 120, 10, 1));
  paragraph.runs.push_back(test::GlyphRun("later", 108, 30, 220, 10, 6));
  // The paragraph has an order of its own beside those of its runs, and it has to move from 1 to 2
  // with its first run.
  paragraph.paint_order = 1;
  page.paragraphs.push_back(paragraph);
  page.text_runs.push_back(test::GlyphRun("aside", 400, 30, 500, 10, 2));
  page.shapes.push_back(FilledRect(400, 600, 20, 20, {0, 0, 255}, 3));
  layout::LinkRegion link;
  link.x0 = 400;
  link.y0 = 700;
  link.x1 = 450;
  link.y1 = 710;
  link.paint_order = 4;
  page.link_regions.push_back(link);
  // The first highlight lies over the word at 120, the second over the word 100 pt lower.
  for (const auto& [top, order] : {std::pair{108.0, 5u}, std::pair{208.0, 7u}}) {
    layout::Shape highlight = FilledRect(105, top, 40, 14, {255, 255, 0}, order);
    highlight.blend_mode = layout::kBlendMultiply;
    page.shapes.push_back(highlight);
  }
  // The first order not yet used on the page. It rises to 9 with the shift, so paint added later
  // still lands on top.
  page.next_paint_order = 8;
  const Document document = RasterizeComplexVectorPaint(OnePage(std::move(page)));
  const layout::Page& out = document.pages[0];
  ASSERT_EQ(out.shapes.size(), 3u);
  EXPECT_EQ(out.paragraphs[0].runs[0].paint_order, 2u);
  EXPECT_EQ(out.paragraphs[0].runs[1].paint_order, 7u);
  EXPECT_EQ(out.paragraphs[0].paint_order, 2u);
  EXPECT_EQ(out.text_runs[0].paint_order, 3u);
  EXPECT_EQ(out.shapes[0].paint_order, 4u);
  EXPECT_EQ(out.link_regions[0].paint_order, 5u);
  // The shapes keep their places in the list and only the orders change. The shift took this
  // highlight from 5 to 6 before it went to 1, and that leaves 6 free for the second one.
  EXPECT_EQ(out.shapes[1].paint_order, 1u);
  EXPECT_EQ(out.shapes[2].paint_order, 6u);
  EXPECT_EQ(out.next_paint_order, 9u);
}

// The first two rows lie on either side of the byte limit and the third hangs over the page
// corner.
TEST(RasterizeComplexVectorPaint, RasterSizeLimitAndPageClip) {
  enum Counted { kComposited, kLimit, kFailure };
  struct Case {
    const char* name;
    double x, y, side;
    bool broken_picture_under;  // fails the rendering after the size check, cheaply
    Counted counted;
    // Side of the picture expected on the page; 0 where no picture is made.
    double placed_side;
  };
  // 730 pt at 2 px/pt is 1460 × 1460 × 4 = 8,526,400 bytes, over the
  // 8,388,608 limit; 720 pt is 1440 × 1440 × 4 = 8,294,400 bytes, so it
  // passes the size check and reaches the renderer.
  const Case cases[] = {
      {"730 pt square", 10, 10, 730, true, kLimit, 0},
      {"720 pt square", 10, 10, 720, true, kFailure, 0},
      {"overhanging the top-left corner", -10, -10, 30, false, kComposited, 20},
  };
  for (const Case& test : cases) {
    layout::Page page;
    // On an 800 pt page the 730 pt square ends at 740, so the page does not clip it and its full
    // size counts against the limit.
    page.width = 800;
    page.height = 800;
    if (test.broken_picture_under) {
      layout::Image broken = Photograph();
      broken.encoded_bytes = {1, 2, 3};
      page.images.push_back(broken);
    }
    layout::Shape shape = FilledRect(test.x, test.y, test.side, test.side, {0, 0, 255}, 2);
    shape.blend_mode = layout::kBlendScreen;
    page.shapes.push_back(shape);
    Document document = RasterizeComplexVectorPaint(OnePage(std::move(page)));
    const GraphicsPaintConstraints& counters = document.graphics_paint_constraints;
    EXPECT_EQ(counters.composited_operations, test.counted == kComposited ? 1u : 0u) << test.name;
    EXPECT_EQ(counters.resource_limits, test.counted == kLimit ? 1u : 0u) << test.name;
    EXPECT_EQ(counters.raster_failures, test.counted == kFailure ? 1u : 0u) << test.name;
    if (test.counted == kComposited) {
      ASSERT_EQ(document.pages[0].images.size(), 1u) << test.name;
      const layout::Image& picture = document.pages[0].images[0];
      // The square runs from -10 to 20 on both axes. Cut at the page edge it runs from 0 to 20,
      // hence left 0 and a side of 20.
      EXPECT_DOUBLE_EQ(picture.left, std::max(test.x, 0.0)) << test.name;
      EXPECT_DOUBLE_EQ(picture.width, test.placed_side) << test.name;
      EXPECT_DOUBLE_EQ(picture.height, test.placed_side) << test.name;
    }
  }
}

// The budgets stand at a total or one pixel below it, so an error of one in the sum changes a
// row's result.
TEST(RasterizeComplexVectorPaint, StackedOperationsStopAtTheLayerPixelBudget) {
  // Three Multiply squares of 10 pt (20 × 20 = 400 pixels) on one spot,
  // painted in turn. Each composition paints its group's grid, then the white
  // backdrop, the pictures made before it and its own square: 3, 4 and 5
  // times 400 pixels, 1,200 + 1,600 + 2,000 = 4,800 in all. A refused operation spends
  // nothing, and the next one still meets its square beneath it. Each page
  // has a budget of its own.
  struct Case {
    std::uint64_t budget;
    std::size_t pages;
    // Compositions and refusals are totals over all pages of the document, whereas the budget
    // applies to each page.
    std::uint64_t composited;
    std::uint64_t limited;
  };
  const Case cases[] = {
      {4800, 1, 3, 0},  // exactly enough
      {4799, 1, 2, 1},  // the third needs 2,000 with 1,999 left
      {2799, 1, 1, 2},  // the second needs 1,600 with 1,599 left; the third, 2,000
      {1199, 1, 0, 3},
      {4800, 2, 6, 0},
  };
  for (const Case& test : cases) {
    Document document;
    for (std::size_t p = 0; p < test.pages; ++p) {
      // The reference is used only within this pass of the loop, because adding the next page may
      // move the earlier ones in memory.
      layout::Page& page = document.pages.emplace_back();
      page.width = 100;
      page.height = 100;
      for (std::uint64_t k = 0; k < 3; ++k) {
        // The orders 2, 3 and 4 differ on purpose: overlapping shapes with equal orders would be
        // refused as unsupported geometry before the budget matters.
        layout::Shape square = FilledRect(20, 20, 10, 10, {0, 0, 255}, 2 + k);
        square.blend_mode = layout::kBlendMultiply;
        page.shapes.push_back(square);
      }
    }
    document = RasterizeComplexVectorPaint(std::move(document), test.budget);
    const GraphicsPaintConstraints& counters = document.graphics_paint_constraints;
    EXPECT_EQ(counters.blend_operations, 3 * test.pages) << test.budget;
    EXPECT_EQ(counters.composited_operations, test.composited) << test.budget;
    EXPECT_EQ(counters.resource_limits, test.limited) << test.budget;
    const layout::Page& last = document.pages.back();
    // Dividing by the page count gives the pictures on one page: 6 compositions on 2 pages leave 3
    // on the last. The squares that were refused make up the remainder of the three shapes.
    EXPECT_EQ(last.images.size(), test.composited / test.pages) << test.budget;
    EXPECT_EQ(last.shapes.size(), 3 - test.composited / test.pages) << test.budget;
  }
}

// The blended picture comes first in the list but is painted second, so its backdrop has to be
// found by paint order, not by position in the list.
TEST(RasterizeComplexVectorPaint, PictureOperationsKeepTheirPlace) {
  layout::Page page;
  layout::Image screen = Photograph();
  screen.blend_mode = layout::kBlendScreen;
  screen.paint_order = 2;
  screen.description = "screen";
  page.images.push_back(screen);
  page.images.push_back(Photograph());
  page.images[1].paint_order = 1;
  Document document = RasterizeComplexVectorPaint(OnePage(std::move(page)));
  ASSERT_EQ(document.pages[0].images.size(), 2u);
  // The result replaces the picture at the same index and keeps its order and description, while
  // the blend mode becomes Normal.
  EXPECT_EQ(document.pages[0].images[0].blend_mode, layout::kBlendNormal);
  EXPECT_EQ(document.pages[0].images[0].paint_order, 2u);
  EXPECT_EQ(document.pages[0].images[0].description, "screen");
  EXPECT_EQ(document.graphics_paint_constraints.composited_operations, 1u);

  // Turned by 30 degrees it cannot be composed upright.
  layout::Page turned;
  turned.images.push_back(screen);
  turned.images[0].rotation = 30.0;
  document = RasterizeComplexVectorPaint(OnePage(std::move(turned)));
  EXPECT_EQ(document.graphics_paint_constraints.unsupported_geometry, 1u);
  // The refused picture keeps its Screen mode, so the effect the page asked for is not lost.
  EXPECT_EQ(document.pages[0].images[0].blend_mode, layout::kBlendScreen);
}

}  // namespace
}  // namespace nxpdf::docx
