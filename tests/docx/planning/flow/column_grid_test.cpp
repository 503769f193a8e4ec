/*
 * Checks how column geometry is derived from paragraph positions and then used to place content.
 * Pages are built from a list of left edges; detection groups these into columns and yields either
 * one shared width and gap or a list per column. The lookup tests run on a detected grid, so they
 * depend on detection working first. Pages that suggest no usable columns must give a grid whose
 * valid flag is false.
 */
#include "docx/planning/flow/column_grid.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/column_article.h"

namespace nxpdf::docx {
namespace {

// One body paragraph per left, `width` wide, in `size` pt text.
layout::Page PageOfLefts(const std::vector<double>& lefts, double width, double size = 10.0) {
  test::ColumnArticlePage page;
  double top = 100.0;
  for (double left : lefts) {
    page.Body("x", left, top, 2, "end.", width, width);
    top += 30.0;
  }
  // The size is applied to the finished runs, after the paragraphs have their positions, so small
  // text changes no left edge or width.
  for (layout::Paragraph& p : page.page().paragraphs) {
    for (layout::TextRun& r : p.runs) r.font_size = size;
  }
  return page.Take();
}

TEST(DetectColumnGrid, UniformGridOfTwoColumns) {
  // Pitch 243, content width 468, gap 2 x 243 - 468 = 18, width 243 - 18.
  const ColumnGrid grid = DetectColumnGrid(PageOfLefts({72, 72, 315, 315}, 225.0));
  ASSERT_TRUE(grid.valid);
  EXPECT_EQ(grid.left_margin, 72.0);
  // 612 - 315 - 225 = 72: what remains of the page to the right of the last column.
  EXPECT_EQ(grid.right_margin, 72.0);
  EXPECT_EQ(grid.column_width, 225.0);
  EXPECT_EQ(grid.column_gap, 18.0);
  EXPECT_EQ(grid.column_lefts, (std::vector<double>{72.0, 315.0}));
  // Two columns and one gap fill 468 pt while a pitch is one column and one gap, so twice the
  // pitch minus 468 leaves the gap. One width then serves both columns.
  EXPECT_FALSE(HasPerColumnWidths(grid));
}

TEST(DetectColumnGrid, PerColumnGridWhenPitchesDiffer) {
  // Pitches 180 and 200 are not uniform; widths v + b = 150 + 5, gaps
  // 200 - 20 - 155 and 400 - 200 - 155, the last column 612 - 20 - 400 wide.
  const ColumnGrid grid = DetectColumnGrid(PageOfLefts({20, 20, 200, 200, 400, 400}, 150.0));
  ASSERT_TRUE(grid.valid);
  // A shared width of 0 goes with the per-column form; readers must take widths from the list or
  // through ColumnWidthAt.
  EXPECT_EQ(grid.column_width, 0.0);
  EXPECT_EQ(grid.column_widths, (std::vector<double>{155.0, 155.0, 192.0}));
  EXPECT_EQ(grid.column_gaps, (std::vector<double>{25.0, 45.0}));
  EXPECT_TRUE(HasPerColumnWidths(grid));
  EXPECT_EQ(ColumnWidthAt(grid, 2), 192.0);
}

TEST(DetectColumnGrid, NoGrid) {
  struct Case {
    const char* name;
    layout::Page page;
  };
  // The same page gives a valid grid in the first test, so the border on one run, in the first
  // paragraph of the right column, is what rules it out.
  layout::Page boxed = PageOfLefts({72, 72, 315, 315}, 225.0);
  boxed.paragraphs[2].runs[0].container_border.present = true;
  const std::vector<Case> cases = {
      {"three paragraphs", PageOfLefts({72, 72, 315}, 225.0)},
      // Gap 1 pt in the uniform model, 9 pt in the per-column one.
      {"lefts 72, 73, 306, 307", PageOfLefts({72, 73, 306, 307}, 220.0)},
      {"five clusters", PageOfLefts({20, 20, 130, 130, 240, 240, 350, 350, 460, 460}, 100.0)},
      {"a cluster of one", PageOfLefts({72, 72, 250, 250, 400}, 100.0)},
      {"columns 30 pt apart in 6 pt text", PageOfLefts({72, 72, 102, 102}, 25.0, 6.0)},
      {"a boxed body paragraph", boxed},
      {"one column", PageOfLefts({72, 72, 72, 72}, 468.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DetectColumnGrid(c.page).valid);
  }
}

TEST(ColumnLookups, SpanAndParagraphColumns) {
  const ColumnGrid grid = DetectColumnGrid(PageOfLefts({72, 72, 315, 315}, 225.0));
  ASSERT_TRUE(grid.valid);
  // Starts at the left edge of column 0. The next span starts 60 pt into column 1 but matches by
  // its centre: 375 + 52.5 = 315 + 112.5 = 427.5.
  EXPECT_EQ(FindSpanColumn(72, 100, grid, 5.0), std::optional<std::size_t>(0));
  EXPECT_EQ(FindSpanColumn(375, 105, grid, 5.0), std::optional<std::size_t>(1));  // centred
  EXPECT_EQ(FindSpanColumn(72, 468, grid, 5.0), std::nullopt);                     // both columns
  // A tolerance this large lets the picture match both columns: nothing.
  EXPECT_EQ(FindSpanColumn(200, 200, grid, 300.0), std::nullopt);

  layout::Paragraph item;
  item.left = 415.0;  // 100 pt into column 1
  item.width = 100.0;
  // A list level excuses the indent: the item covers 415 to 515, inside column 1, which ends at
  // 540. With level 0 the same position matches nothing, and the paragraph must start at the
  // column's left edge, within the 5 pt tolerance.
  item.list_level = 2;
  EXPECT_EQ(FindParagraphColumn(item, grid, 5.0), std::optional<std::size_t>(1));
  item.list_level = 0;
  EXPECT_EQ(FindParagraphColumn(item, grid, 5.0), std::nullopt);
  item.left = 315.0;
  EXPECT_EQ(FindParagraphColumn(item, grid, 5.0), std::optional<std::size_t>(1));
}

}  // namespace
}  // namespace nxpdf::docx
