/*
 * Checks which page-sized shapes and pictures are treated as background instead of content.
 * IsPageFrameRect judges a single shape by its geometry, while MarkPageBackgrounds works on the
 * whole document and writes to each page's plan: white canvases go into omittedWhiteCanvasShapes,
 * frames and faint pictures into pageDecorations. Paint order relative to the text matters
 * throughout, so TextPage lets a test choose the order of its runs and place shapes before or
 * after them.
 */
#include "docx/positioned/page_backgrounds.h"

#include <gtest/gtest.h>

#include "docx/positioned/decoration_fixture.h"
#include "docx/positioned/positioned_content_passes.h"
#include "image/encoded_image.h"

namespace nxpdf::docx {
namespace {

using test::FilledRect;
using test::GlyphRun;

constexpr layout::Rgb kWhite{255, 255, 255};
constexpr layout::Rgb kLightGrey{240, 240, 240};

// A US Letter page (612 × 792) with two runs painted `first_text` and
// `first_text + 1`.
layout::Page TextPage(std::uint64_t first_text) {
  layout::Page page;
  layout::Paragraph paragraph;
  paragraph.runs.push_back(GlyphRun("Hello", 72, 40, 100, 12, first_text));
  paragraph.runs.push_back(GlyphRun("world", 115, 40, 100, 12, first_text + 1));
  page.paragraphs.push_back(paragraph);
  return page;
}

// A plan that lets the page carry decorations: one column, two blocks read.
PageFlowPlan SingleColumnPlan() {
  PageFlowPlan plan;
  plan.enabled = true;
  plan.flow.column_count = 1;
  plan.nativeReadingOrder = {0, 1};
  return plan;
}

// The white canvas test relies on the default plan, so leaving out a canvas does not depend on the
// column count or reading order that SingleColumnPlan sets.
Document OnePage(layout::Page page, PageFlowPlan plan = {}) {
  Document document;
  document.pages.push_back(std::move(page));
  document.page_flow_plans.push_back(std::move(plan));
  return document;
}

TEST(IsPageFrameRect, BoxPathAndCoverage) {
  const layout::Page page;
  struct Case {
    const char* name;
    layout::Shape shape;
    bool frame;
  };
  layout::Shape open_path = FilledRect(30, 30, 552, 732, kLightGrey, 1);
  // Element 4 is the close of the rectangle. A line back to the first corner draws the same
  // outline but leaves the path open, which is enough to refuse it.
  open_path.path[4] = {layout::kLineTo, 30, 30};
  layout::Shape stroked = FilledRect(30, 30, 552, 732, kLightGrey, 1);
  stroked.strokes = true;
  // The widths are 489.6 / 612 = 80 % and 428.4 / 612 = 70 %, so the limit lies between them. The
  // height may drop to 475.2 / 792 = 60 %. Side margins must match: the uneven case has 0 on the
  // left and 60 on the right. Top and bottom need not match, as the 60 % case has 30 above and
  // 286.8 below.
  const Case cases[] = {
      {"80 % wide, 92 % high", FilledRect(61.2, 30, 489.6, 732, kLightGrey, 1), true},
      {"70 % wide", FilledRect(91.8, 30, 428.4, 732, kLightGrey, 1), false},
      {"60 % high", FilledRect(61.2, 30, 489.6, 475.2, kLightGrey, 1), true},
      {"uneven side margins", FilledRect(0, 30, 552, 732, kLightGrey, 1), false},
      {"four line-tos without close", open_path, false},
      {"stroked", stroked, false},
  };
  for (const Case& test : cases) EXPECT_EQ(IsPageFrameRect(test.shape, page), test.frame) << test.name;
}

TEST(MarkPageBackgrounds, WhiteCanvasPaintedFirstIsOmitted) {
  struct Case {
    const char* name;
    layout::Shape shape;
    std::uint64_t first_text;
    bool omitted;
  };
  layout::Shape open_path = FilledRect(0, 0, 612, 792, kWhite, 1);
  open_path.path[4] = {layout::kLineTo, 0, 0};
  layout::Shape named = FilledRect(0, 0, 612, 792, kWhite, 1);
  named.name = "Background";
  // A canvas must be white, unnamed, closed and painted before the text. In the second case the
  // edges are off by 0.04 pt at the left and top, while right and bottom still land on 612 and
  // 792.
  const Case cases[] = {
      {"white, painted first", FilledRect(0, 0, 612, 792, kWhite, 1), 2, true},
      {"within 0.05 pt of the page", FilledRect(0.04, -0.04, 611.96, 792.04, kWhite, 1), 2, true},
      {"light grey", FilledRect(0, 0, 612, 792, kLightGrey, 1), 2, false},
      {"a run painted before it", FilledRect(0, 0, 612, 792, kWhite, 2), 1, false},
      {"four line-tos without close", open_path, 2, false},
      {"named", named, 2, false},
  };
  for (const Case& test : cases) {
    layout::Page page = TextPage(test.first_text);
    page.shapes.push_back(test.shape);
    const Document document = MarkPageBackgrounds(OnePage(std::move(page)));
    const auto& omitted = document.page_flow_plans[0].omittedWhiteCanvasShapes;
    // The list holds indexes into the page's shapes, and the canvas is the single shape, so index
    // 0 is expected.
    EXPECT_EQ(omitted, test.omitted ? std::vector<std::uint64_t>{0} : std::vector<std::uint64_t>{}) << test.name;
    EXPECT_TRUE(document.page_flow_plans[0].pageDecorations.empty()) << test.name;
  }
}

// A page-sized 10 × 10 PNG, transparent but for one pixel of alpha `alpha`.
layout::Image FaintPicture(std::uint8_t alpha, double opacity, std::uint64_t order) {
  std::vector<std::uint8_t> rgba(10 * 10 * 4, 0);
  // Byte 3 is the alpha of the first pixel; the other 99 pixels stay fully transparent.
  rgba[3] = alpha;
  layout::Image image;
  image.encoded_bytes = pdf::EncodePng(10, 10, 4, rgba, 1 << 20).value();
  image.format = "png";
  image.width = 612;
  image.height = 792;
  image.opacity = opacity;
  image.paint_order = order;
  return image;
}

TEST(MarkPageBackgrounds, FramesAndWatermarksBecomePageDecorations) {
  struct Case {
    const char* name;
    void (*build)(layout::Page&, PageFlowPlan&);
    std::vector<PageDecoration> expected;
  };
  const auto frame = [](layout::Page& page, PageFlowPlan&) {
    page.shapes.push_back(FilledRect(30, 30, 552, 732, kLightGrey, 1));
  };
  // Expected values are the source index, whether it is a picture, and whether it lies behind the
  // text. The index counts within shapes or within images, depending on the second value. The
  // first two pictures differ in opacity alone: alpha 40 at opacity 1 is too strong for a
  // watermark, while at 0.5 it has the effect of 20 and is accepted.
  const Case cases[] = {
      {"frame painted first", frame, {{0, 0, 1}}},
      {"watermark at opacity 1, alpha 40",
       [](layout::Page& page, PageFlowPlan&) { page.images.push_back(FaintPicture(40, 1.0, 10)); }, {}},
      {"watermark at opacity 0.5 painted after the text",
       [](layout::Page& page, PageFlowPlan&) { page.images.push_back(FaintPicture(40, 0.5, 10)); }, {{0, 1, 0}}},
      {"watermark painted before the text",
       [](layout::Page& page, PageFlowPlan&) { page.images.push_back(FaintPicture(40, 0.5, 1)); }, {{0, 1, 1}}},
      {"a table on the page",
       [](layout::Page& page, PageFlowPlan&) {
         page.shapes.push_back(FilledRect(30, 30, 552, 732, kLightGrey, 1));
         page.tables.emplace_back();
       },
       {}},
      {"an attachment on the page",
       [](layout::Page& page, PageFlowPlan&) {
         page.shapes.push_back(FilledRect(30, 30, 552, 732, kLightGrey, 1));
         page.attachments.emplace_back();
       },
       {}},
      {"two section columns",
       [](layout::Page& page, PageFlowPlan& plan) {
         page.shapes.push_back(FilledRect(30, 30, 552, 732, kLightGrey, 1));
         plan.flow.column_count = 2;
       },
       {}},
      {"another shape painted between the frame and the text",
       [](layout::Page& page, PageFlowPlan&) {
         page.shapes.push_back(FilledRect(30, 30, 552, 732, kLightGrey, 2));
         page.shapes.push_back(FilledRect(100, 300, 50, 50, {0, 0, 0}, 1));
       },
       {}},
  };
  for (const Case& test : cases) {
    // The runs get paint orders 5 and 6, so a picture at 1 lies behind the text and one at 10 in
    // front of it.
    layout::Page page = TextPage(5);
    PageFlowPlan plan = SingleColumnPlan();
    test.build(page, plan);
    const Document document = MarkPageBackgrounds(OnePage(std::move(page), std::move(plan)));
    const PageFlowPlan& out = document.page_flow_plans[0];
    // The sizes must agree before the loop indexes both lists, so a mismatch stops the test here.
    ASSERT_EQ(out.pageDecorations.size(), test.expected.size()) << test.name;
    for (std::size_t i = 0; i < test.expected.size(); ++i) {
      EXPECT_EQ(out.pageDecorations[i].sourceIndex, test.expected[i].sourceIndex) << test.name;
      EXPECT_EQ(out.pageDecorations[i].isPicture, test.expected[i].isPicture) << test.name;
      EXPECT_EQ(out.pageDecorations[i].behindText, test.expected[i].behindText) << test.name;
    }
    // A decoration marks the page as having margin content, and a page without one must not be
    // marked.
    EXPECT_EQ(out.hasMarginContent, !test.expected.empty()) << test.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx
