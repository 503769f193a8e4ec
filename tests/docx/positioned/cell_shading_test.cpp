/*
 * Checks how rectangles painted on a page are handed over to the text runs of table cells, and the
 * box subtraction that cuts frame lines clear of glyphs. The pass tests build a page with one
 * table of one cell, put shapes in page.shapes, run a pass on the page in place and then read both
 * sides: what the run took and what the page still holds. A shape that a run takes leaves the
 * page. Where it lands on the run depends on the cell's own fill and on whether the run has target
 * advances.
 */
#include "docx/positioned/cell_shading.h"

#include <gtest/gtest.h>

#include <array>

#include "docx/fonts/run_word_state.h"
#include "docx/positioned/decoration_fixture.h"

namespace nxpdf::docx {
namespace {

using layout::Box;

// Plain arrays let gtest compare and print whole lists, so the order of the boxes and their exact
// coordinates are both part of the expectation.
std::vector<std::array<double, 4>> Corners(const std::vector<Box>& boxes) {
  std::vector<std::array<double, 4>> corners;
  for (const Box& box : boxes) corners.push_back({box.left, box.top, box.right, box.bottom});
  return corners;
}

TEST(SubtractRectangle, CutsStripsInOrderAndKeepsMissedPieces) {
  struct Case {
    const char* name;
    Box cut;
    std::vector<std::array<double, 4>> expected;
  };
  // Strips above and below the cut take the full width, side strips just the rows between them, so
  // no area appears twice: 10 by 10 less the 2 by 2 hole gives 40 + 40 + 8 + 8 = 96. A side where
  // the cut reaches past the rectangle gives no strip, and a shared edge without area leaves the
  // rectangle whole.
  const Case cases[] = {
      {"hole in the middle", {4, 4, 6, 6}, {{0, 0, 10, 4}, {0, 6, 10, 10}, {0, 4, 4, 6}, {6, 4, 10, 6}}},
      {"far away", {20, 20, 30, 30}, {{0, 0, 10, 10}}},
      {"touching edge only", {10, 0, 12, 10}, {{0, 0, 10, 10}}},
      {"covers the left half", {-1, -1, 5, 11}, {{5, 0, 10, 10}}},
      {"covers all", {-1, -1, 11, 11}, {}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(Corners(SubtractRectangle({{0, 0, 10, 10}}, test.cut)), test.expected) << test.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx

namespace nxpdf::docx {
namespace {

using test::FilledRect;
using test::GlyphRun;

constexpr layout::Rgb kGrey{200, 200, 200};
constexpr layout::Rgb kBlack{0, 0, 0};

// One table whose only cell holds a 10 pt run "x = 1" from x 50 to 80 on
// baseline 100, painted fifth.
layout::Page CodeCellPage(const char* font) {
  layout::Page page;
  layout::LayoutTable table;
  table.left = 40;
  table.top = 80;
  table.width = 60;
  table.height = 30;
  table.column_widths = {60};
  table.row_heights = {30};
  table.cells.resize(1);
  layout::TextRun run = GlyphRun("x = 1", 50, 30, 100, 10, 5, font);
  // Five advances of 6 pt, one per character, add up to the run's width of 30. A run without them
  // does not get its background as shading.
  docx::EditWordState(run).target_advances = std::make_shared<const std::vector<double>>(5, 6.0);
  table.cells[0].runs.push_back(run);
  page.tables.push_back(std::move(table));
  return page;
}

// The background: 12 pt high (1.2 em) around the baseline, 0.5 pt left of
// the run and 0.5 pt past its end.
layout::Shape CodeBackground(std::uint64_t order) { return FilledRect(49.5, 91, 31, 12, kGrey, order); }

TEST(AttachCellRunShading, MonospaceCellRunTakesItsBackground) {
  struct Case {
    const char* name;
    const char* font;
    std::vector<layout::Shape> shapes;
    std::vector<std::uint64_t> attached;  // paint orders of the run's decoration shapes
  };
  // The two-background case lists order 3 ahead of order 2 on the page but expects 2 then 3, so
  // the attached shapes must come out sorted.
  const Case cases[] = {
      {"monospace", "Courier", {CodeBackground(2)}, {2}},
      {"proportional", "Helvetica", {CodeBackground(2)}, {}},
      {"two backgrounds of one colour, in paint order",
       "Courier",
       {CodeBackground(3), FilledRect(49.5, 92, 20, 10, kGrey, 2)},
       {2, 3}},
      // A grey piece painted after the run covers its glyphs: the group is
      // spoiled.
      {"paint over the glyphs", "Courier", {CodeBackground(2), FilledRect(55, 95, 10, 5, kGrey, 7)}, {}},
  };
  for (const Case& test : cases) {
    layout::Page page = CodeCellPage(test.font);
    page.shapes = test.shapes;
    AttachCellRunShading(page);
    const layout::TextRun& run = page.tables[0].cells[0].runs[0];
    // Stops here on a wrong count, before the loop could index past the end of a shorter list.
    ASSERT_EQ(run.decoration_shapes.size(), test.attached.size()) << test.name;
    for (std::size_t i = 0; i < test.attached.size(); ++i) {
      EXPECT_EQ(run.decoration_shapes[i]->paint_order, test.attached[i]) << test.name;
    }
    // No shape may be lost or painted twice: the spoiled group leaves both on the page (2 - 0),
    // the two-background case leaves none (2 - 2).
    EXPECT_EQ(page.shapes.size(), test.shapes.size() - test.attached.size()) << test.name;
    // The cell has no fill of its own here, so the background stays a drawing.
    EXPECT_EQ(run.has_shading, 0) << test.name;
  }
}

TEST(AttachCellRunShading, FilledCellCutsFrameLinesAroundGlyphs) {
  // The left frame line (x 49.5 to 50) meets the glyph box (50, 93, 80, 102)
  // grown by 0.25: what is left is the part above 92.75, the part below
  // 102.25 and a 0.25 pt sliver left of 49.75.
  layout::Page page = CodeCellPage("Courier");
  // The cell's fill switches the result: the grey box becomes the run's shading colour and the
  // black line goes to shading_pieces.
  page.tables[0].cells[0].has_shading = true;
  page.shapes = {CodeBackground(2), FilledRect(49.5, 91, 0.5, 12, kBlack, 3)};
  AttachCellRunShading(page);
  const layout::TextRun& run = page.tables[0].cells[0].runs[0];
  EXPECT_TRUE(page.shapes.empty());
  EXPECT_EQ(run.has_shading, 1);
  EXPECT_EQ(run.shading_color, kGrey);
  EXPECT_TRUE(run.decoration_shapes.empty());
  // Same strip order as SubtractRectangle: above, below, left. There is no right strip, because
  // the line ends at x 50, inside the grown box.
  const std::array<double, 4> expected[] = {
      {49.5, 91, 50, 92.75}, {49.5, 102.25, 50, 103}, {49.5, 92.75, 49.75, 102.25}};
  ASSERT_EQ(run.shading_pieces.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const layout::Shape& piece = *run.shading_pieces[i];
    EXPECT_EQ((std::array<double, 4>{piece.left, piece.top, piece.left + piece.width, piece.top + piece.height}),
              expected[i]);
    EXPECT_EQ(piece.fill_rgb, kBlack);
    // Move, three lines and close: a cut piece is a complete rectangle path again.
    EXPECT_EQ(piece.path.size(), 5u);
  }
}

TEST(AttachCellRunShading, UnmeasuredRunKeepsMembersAsDrawing) {
  layout::Page page = CodeCellPage("Courier");
  page.tables[0].cells[0].has_shading = true;
  // The page is otherwise that of the test before, so the missing advances alone turn shading back
  // into drawings.
  docx::EditWordState(page.tables[0].cells[0].runs[0]).target_advances.reset();
  page.shapes = {CodeBackground(2), FilledRect(49.5, 91, 0.5, 12, kBlack, 3)};
  AttachCellRunShading(page);
  const layout::TextRun& run = page.tables[0].cells[0].runs[0];
  EXPECT_TRUE(page.shapes.empty());
  EXPECT_EQ(run.has_shading, 0);
  // Both shapes still leave the page, uncut and in paint order.
  ASSERT_EQ(run.decoration_shapes.size(), 2u);
  EXPECT_EQ(run.decoration_shapes[0]->paint_order, 2u);
  EXPECT_EQ(run.decoration_shapes[1]->paint_order, 3u);
}

// A run whose source text is the text it shows, where it shows it.
layout::TextRun ExactRun(std::string text, double x, double width, std::uint64_t order) {
  layout::TextRun run = GlyphRun(text, x, width, 15, 10, order);
  auto source = std::make_shared<layout::TextRun::SourceText>();
  source->operation = order;
  source->text = run.text;
  source->left = x;
  source->width = width;
  source->geometry = run.source_geometry;
  run.source_text = source;
  return run;
}

TEST(AttachRuledCellFills, FillBehindARowInsideTheCellBorders) {
  struct Case {
    const char* name;
    double fill_left;
    int runs;
    bool attached;
  };
  // The cell's left border is 2 pt wide, so a fill must start at least
  // 1 pt inside the cell.
  const Case cases[] = {
      {"1.1 pt inside, two runs", 1.1, 2, true},
      {"0.9 pt inside, on the border", 0.9, 2, false},
      {"a single run", 1.1, 1, false},
  };
  for (const Case& test : cases) {
    layout::Page page;
    layout::LayoutTable table;
    table.width = 200;
    table.height = 40;
    table.column_widths = {200};
    table.row_heights = {40};
    table.cells.resize(1);
    table.cells[0].left_border = {1, kBlack, 2.0, {}};
    if (test.runs == 2) {
      table.cells[0].runs.push_back(ExactRun("ab", 1.5, 48.5, 10));
      table.cells[0].runs.push_back(ExactRun("cd", 50, 48, 11));
    } else {
      // Spans 1.5 to 98 like the two runs together, so just the number of runs differs.
      table.cells[0].runs.push_back(ExactRun("abcd", 1.5, 96.5, 10));
    }
    page.tables.push_back(std::move(table));
    // The right edge stays at 98.1, just past the text's end at 98, and order 3 paints the fill
    // before runs 10 and 11.
    page.shapes.push_back(FilledRect(test.fill_left, 5, 98.1 - test.fill_left, 14, kGrey, 3));
    AttachRuledCellFills(page);
    const layout::TextRun& first = page.tables[0].cells[0].runs[0];
    EXPECT_EQ(page.shapes.size(), test.attached ? 0u : 1u) << test.name;
    // The first run takes the fill for the whole row, although it lies behind both runs.
    EXPECT_EQ(first.decoration_shapes.size(), test.attached ? 1u : 0u) << test.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx
