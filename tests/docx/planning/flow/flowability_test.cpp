/*
 * Checks which text runs, list items and tables are accepted as flowable. The tests start from an
 * object that passes, then change a property in place or on a copy, so that a refusal can be
 * traced to that change. For tables the answer is an optional pair of paint orders, and an empty
 * optional is the refusal.
 */
#include "docx/planning/flow/flowability.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "support/column_article.h"
#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

using test::ColumnArticlePage;

TEST(FlowableRuns, RotationAlignmentAndDecoration) {
  layout::TextRun run = test::RunOver(10, 50, 100, 12, 10, "word");
  EXPECT_TRUE(IsFlowableBodyRun(run));
  // The size of the angle counts, not its direction: 0.5 still passes, while -0.6 is already too
  // much.
  run.rotation = 0.5;
  EXPECT_TRUE(IsFlowableBodyRun(run));
  run.rotation = -0.6;
  EXPECT_FALSE(IsFlowableBodyRun(run));
  // Rotation goes back to zero first, so that the alignment alone decides the next result.
  run.rotation = 0.0;
  run.alignment = 1;  // centred: a heading or caption run, not body text
  EXPECT_FALSE(IsFlowableBodyRun(run));
  EXPECT_TRUE(IsFlowableRun(run));
  run.alignment = 0;
  run.width = 0.0;  // body text may be empty of width, a structured run not
  EXPECT_TRUE(IsFlowableBodyRun(run));
  EXPECT_FALSE(IsFlowableRun(run));
  run.width = 40.0;
  run.container_wrap = true;
  EXPECT_FALSE(IsFlowableBodyRun(run));
}

TEST(IsFlowableListItem, MarkerAndTextStart) {
  ColumnArticlePage page;
  page.Item(72, 100, 5, 1, 1);  // a bullet with its dot
  const layout::TextRun reference = page.Run("body", 72, 0, 100);
  layout::Page p = page.Take();
  EXPECT_TRUE(IsFlowableListItem(p.paragraphs[0], p, reference));
  layout::Paragraph no_marker = p.paragraphs[0];
  no_marker.marker_style.marker_text.clear();
  EXPECT_FALSE(IsFlowableListItem(no_marker, p, reference));
  // Only the text start differs from the accepted paragraph; 3.6 pt is just past the 3.5 pt
  // allowed.
  layout::Paragraph far = p.paragraphs[0];
  far.runs[0].left += 3.6;  // beyond max(0.35 x 10, 3) of left + marker indent
  EXPECT_FALSE(IsFlowableListItem(far, p, reference));
  layout::Paragraph literal = p.paragraphs[0];
  literal.list_kind = layout::ListKind::kLiteralLabels;
  EXPECT_FALSE(IsFlowableListItem(literal, p, reference));
}

// Row heights and column widths add up exactly to the 40 pt height and 200 pt width. The runs get
// paint orders 40 to 43 and the table's own highest is 50, hence the expected range 40 to 50.
layout::LayoutTable TwoByTwo() {
  layout::LayoutTable table;
  table.left = 72;
  table.top = 300;
  table.width = 200;
  table.height = 40;
  table.column_widths = {100, 100};
  table.row_heights = {20, 20};
  table.max_paint_order = 50;
  table.cells.resize(4);
  std::uint64_t paint = 40;
  for (layout::LayoutTableCell& cell : table.cells) {
    cell.runs.push_back(test::RunOver(80, 120, 305, 10, 8, "cell"));
    cell.runs.back().paint_order = paint++;
  }
  return table;
}

TEST(FlowTablePaintRange, RangeOverTheTableAndItsRuns) {
  const layout::Page page;
  const layout::LayoutTable table = TwoByTwo();
  EXPECT_EQ(FlowTablePaintRange(table, page), (std::optional<std::pair<std::uint64_t, std::uint64_t>>{{40, 50}}));

  layout::LayoutTable merged = TwoByTwo();
  merged.cells[0].row_span = 2;  // the cell below continues it: row span 0
  // Cells are stored row by row, so index 2 lies directly below index 0.
  merged.cells[2].row_span = 0;
  merged.cells[2].continues_vertical_merge = true;
  EXPECT_EQ(FlowTablePaintRange(merged, page), std::nullopt);

  layout::LayoutTable across = TwoByTwo();
  across.cells[0].column_span = 2;  // the covered cell is skipped
  across.cells[1].covered_by_horizontal_merge = true;
  // If this cell were read, its 0 would replace 40 as the lowest paint order.
  across.cells[1].runs[0].paint_order = 0;
  EXPECT_EQ(FlowTablePaintRange(across, page), (std::optional<std::pair<std::uint64_t, std::uint64_t>>{{40, 50}}));

  layout::LayoutTable unpainted = TwoByTwo();
  unpainted.max_paint_order = 0;
  EXPECT_EQ(FlowTablePaintRange(unpainted, page), std::nullopt);
  layout::LayoutTable short_rows = TwoByTwo();
  short_rows.row_heights = {10, 10};  // 20 of 40 pt: beyond max(2 %, 2 pt)
  EXPECT_EQ(FlowTablePaintRange(short_rows, page), std::nullopt);
}

}  // namespace
}  // namespace nxpdf::docx
