// Every decoration pass meets pages it cannot make sense of: boxes that are
// not numbers, no pages at all, pages of another size than the rest, and
// fewer plans than pages. None may crash or lose content.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "docx/positioned/decoration_fixture.h"
#include "docx/positioned/positioned_content_passes.h"

namespace nxpdf::docx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Pass = Document (*)(Document);

// The name goes into the failure messages, since a function pointer would not tell which pass
// failed.
struct NamedPass {
  const char* name;
  Pass pass;
};

// All of these take a Document by value and return one, which lets a single loop drive them. A
// pass of the same signature joins the test by a line here.
const NamedPass kPasses[] = {
    {"RasterizeComplexVectorPaint", RasterizeComplexVectorPaint},
    {"NormalizePageShapes", NormalizePageShapes},
    {"MarkVectorDecoratedParagraphs", MarkVectorDecoratedParagraphs},
    {"AttachRunBackgroundShapes", AttachRunBackgroundShapes},
    {"ExpandPageStoryWidths", ExpandPageStoryWidths},
    {"MarkPageBackgrounds", MarkPageBackgrounds},
};

// Every element of the page with NaN in its box, next to ones that are fine.
layout::Page NaNPage() {
  layout::Page page;
  // GlyphRun derives top, baseline point and ink box from these arguments, so the NaN spreads to
  // all of them while the width of 40 stays finite.
  layout::TextRun run = test::GlyphRun("text", kNaN, 40, kNaN, 10, 2);
  page.text_runs.push_back(run);
  page.text_runs.push_back(test::GlyphRun("fine", 100, 40, 200, 10, 3));
  layout::Paragraph paragraph;
  paragraph.left = kNaN;
  paragraph.top = kNaN;
  paragraph.width = kNaN;
  // The same broken run sits in the page's own list, in a paragraph and in a table cell. With the
  // "fine" run that makes 4 runs a page.
  paragraph.runs.push_back(run);
  page.paragraphs.push_back(paragraph);
  layout::Shape shape = test::FilledRect(kNaN, 0, kNaN, 1, {0, 0, 0}, 1);
  page.shapes.push_back(shape);
  // The first copy is already on the page, so the change gives a second shape that differs just in
  // its blend mode.
  shape.blend_mode = layout::kBlendMultiply;
  page.shapes.push_back(shape);
  page.shapes.push_back(test::StrokedLine(100, 140, kNaN, 0.5, {0, 0, 0}, 4));
  layout::Image image;
  image.left = kNaN;
  image.width = kNaN;
  image.blend_mode = layout::kBlendScreen;
  image.paint_order = 5;
  page.images.push_back(image);
  layout::LayoutTable table;
  table.left = kNaN;
  table.column_widths = {kNaN};
  table.row_heights = {kNaN};
  table.cells.resize(1);
  table.cells[0].runs.push_back(run);
  page.tables.push_back(table);
  return page;
}

// Builds a fresh document per call, because the passes consume their input. A variant outside 0 to
// 2 gives an empty document, as 0 does.
Document DamagedDocument(int variant) {
  Document document;
  switch (variant) {
    case 0:  // no pages
      break;
    case 1:
      document.pages.push_back(NaNPage());
      document.page_flow_plans.emplace_back();
      document.page_flow_plans[0].enabled = true;
      document.page_flow_plans[0].reflowing = true;
      document.page_flow_plans[0].hasMarginContent = true;
      // One reason for the page's one paragraph, so this variant has matching list lengths and
      // fails, if at all, on the NaN values.
      document.page_flow_plans[0].paragraphReasons = {""};
      document.page_flow_plans[0].flow.right_margin = kNaN;
      break;
    case 2: {  // pages of other sizes, three pages and one plan
      // A common size, an empty page and a huge one: the heights come to 795.6, 0 and 18720.
      for (double width : {612.0, 0.0, 14400.0}) {
        layout::Page page = NaNPage();
        page.width = width;
        page.height = width * 1.3;
        document.pages.push_back(std::move(page));
      }
      document.page_flow_plans.emplace_back();
      document.document_flow.flow_order.emplace_back();
      document.document_flow.top_margin = kNaN;
      break;
    }
    default:
      break;
  }
  return document;
}

// Adds up the runs of all three holders, so a pass may move a run from one to another without
// changing the sum, while a lost or doubled run shows. The variants give 0, 4 and 12.
std::size_t CountRuns(const Document& document) {
  std::size_t runs = 0;
  for (const layout::Page& page : document.pages) {
    runs += page.text_runs.size();
    for (const auto& paragraph : page.paragraphs) runs += paragraph.runs.size();
    for (const auto& table : page.tables) {
      for (const auto& cell : table.cells) runs += cell.runs.size();
    }
  }
  return runs;
}

TEST(DecorationPasses, DamagedInputComesBackWhole) {
  for (const NamedPass& named : kPasses) {
    for (int variant = 0; variant < 3; ++variant) {
      Document before = DamagedDocument(variant);
      // The counts must be taken before the call, since the document is moved into the pass.
      const std::size_t pages = before.pages.size();
      const std::size_t runs = CountRuns(before);
      // Variant 0 has no first page to read. Shapes are not counted, so the test does not require
      // a pass to keep them on the page.
      const std::size_t images = pages == 0 ? 0 : before.pages[0].images.size();
      const Document after = named.pass(std::move(before));
      EXPECT_EQ(after.pages.size(), pages) << named.name << " variant " << variant;
      EXPECT_EQ(CountRuns(after), runs) << named.name << " variant " << variant;
      if (pages != 0) {
        EXPECT_EQ(after.pages[0].images.size(), images) << named.name << " variant " << variant;
      }
    }
  }
}

}  // namespace
}  // namespace nxpdf::docx
