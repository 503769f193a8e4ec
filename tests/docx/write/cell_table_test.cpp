#include "docx/planning/natural/cell_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "docx/planning/natural/cell_fixture.h"
#include "docx/write/story_blocks.h"
#include "docx/write/tables.h"

namespace nxpdf::docx {
namespace {

using test::KeyedRun;

layout::CellBorder Border(double width, std::vector<double> dash = {}, layout::Rgb rgb = {0, 0, 0}) {
  layout::CellBorder border;
  border.present = true;
  border.width = width;
  border.dash = std::move(dash);
  border.rgb = rgb;
  return border;
}

// A ruled 3 x 3 table at (72, 100): columns of 100.02 pt, rows of 30, 20
// and 20 pt, a 1 pt black border on every cell edge, insets of 2 pt. The
// first cell holds two source lines, every other cell one.
layout::LayoutTable RuledTable() {
  layout::LayoutTable table;
  table.left = 72.0;
  table.top = 100.0;
  table.column_widths = {100.02, 100.02, 100.02};
  table.row_heights = {30.0, 20.0, 20.0};
  table.height = 70.0;
  table.cells.resize(9);
  const double row_tops[] = {100.0, 130.0, 150.0};
  std::uint64_t operation = 1;
  for (std::size_t i = 0; i < 9; ++i) {
    layout::LayoutTableCell& cell = table.cells[i];
    cell.top_border = cell.left_border = cell.bottom_border = cell.right_border = Border(1.0);
    cell.inset_left = cell.inset_right = cell.inset_top = 2.0;
    const double x = 72.0 + 100.02 * static_cast<double>(i % 3) + 2.0;
    const double baseline = row_tops[i / 3] + 10.0;
    cell.runs.push_back(KeyedRun(operation++, "Cell" + std::to_string(i), x, baseline));
  }
  table.cells[0].runs.push_back(KeyedRun(operation++, "Second", 74.0, 122.0));
  return table;
}

WordPlanHandle NewPlan() {
  Document document;
  return CreateWordPlan(document, false);
}

TEST(TableCellParagraphs, RuledTableGetsItsGridBordersAndOneExactLinePerSourceLine) {
  const layout::LayoutTable table = RuledTable();
  auto plan = NewPlan();
  const CompiledCellTable compiled = CompileTableCellParagraphs(table, *plan, false, false, nullptr).value();
  ASSERT_EQ(compiled.valid, 1);
  EXPECT_EQ(compiled.table, &table);
  EXPECT_EQ(compiled.growing, 0);
  // Running sums 100.02, 200.04, 300.06 pt round to 2000, 4001, 6001 twips.
  EXPECT_EQ(compiled.column_widths, (std::vector<std::int64_t>{2000, 2001, 2000}));
  EXPECT_EQ(compiled.row_heights, (std::vector<std::int64_t>{600, 400, 400}));
  // Half the 1 pt border above the first row; 70 pt of rows, the 1 pt
  // bottom border and half a point.
  EXPECT_DOUBLE_EQ(compiled.top, 99.5);
  EXPECT_DOUBLE_EQ(compiled.height, 71.5);
  const BorderSpec single{1, 8, 0, 0, 0};
  ASSERT_TRUE(compiled.uniform_border.has_value());
  EXPECT_EQ(*compiled.uniform_border, single);
  ASSERT_EQ(compiled.cells.size(), 9u);

  const std::int64_t widths[] = {2000, 2001, 2000};
  for (std::size_t i = 0; i < 9; ++i) {
    const CellParagraphPlan& cell = compiled.cells[i];
    EXPECT_EQ(cell.active, 1) << i;
    EXPECT_EQ(cell.width, widths[i % 3]) << i;
    EXPECT_EQ(cell.left_margin, 40) << i;
    EXPECT_EQ(cell.right_margin, 0) << i;  // left-aligned text in exact rows
    EXPECT_DOUBLE_EQ(cell.row_border_allowance, 0.5) << i;
    // Every cell keeps its own borders beside the table's.
    EXPECT_EQ(cell.top, single) << i;
    EXPECT_EQ(cell.right, single) << i;
    // One exact line per source line, each 12 pt (240 twips); the first
    // line sits 2 - 0.5 = 1.5 pt (30 twips) below the row's border.
    const std::size_t source_lines = i == 0 ? 2 : 1;
    ASSERT_EQ(cell.lines.size(), source_lines) << i;
    ASSERT_EQ(cell.line_boxes.size(), source_lines) << i;
    EXPECT_EQ(cell.line_boxes[0].valid, 1) << i;
    EXPECT_EQ(cell.line_boxes[0].before_twips, 30) << i;
    EXPECT_EQ(cell.line_boxes[0].line_twips, 240) << i;
    EXPECT_EQ(cell.line_boxes[0].after_twips, 0) << i;
    EXPECT_EQ(cell.lines[0].runs.front().text, "Cell" + std::to_string(i)) << i;
  }
  EXPECT_EQ(compiled.cells[0].line_boxes[1].before_twips, 0);
  EXPECT_EQ(compiled.cells[0].line_boxes[1].line_twips, 240);
  EXPECT_EQ(compiled.cells[0].lines[1].runs.front().text, "Second");

  // The writer's plan carries the same numbers.
  const TablePlan written = BuildTablePlan(compiled);
  EXPECT_EQ(written.valid, 1);
  EXPECT_EQ(written.rows_at_least, 0);
  EXPECT_EQ(written.column_widths, compiled.column_widths);
  EXPECT_EQ(written.row_heights, compiled.row_heights);
  EXPECT_EQ(written.table_borders, compiled.uniform_border);
  ASSERT_EQ(written.cells.size(), 9u);
  ASSERT_EQ(written.cells[0].paragraphs.size(), 2u);
  ASSERT_EQ(written.cells[0].geometry.size(), 2u);
  EXPECT_EQ(written.cells[0].geometry[0].write, 1);
  EXPECT_EQ(written.cells[0].geometry[0].before, 30);
  EXPECT_EQ(written.cells[0].geometry[0].line, 240);
  EXPECT_EQ(written.cells[0].geometry[0].line_rule, 0);  // exact
  EXPECT_EQ(written.cells[4].width, 2001);
  EXPECT_EQ(written.cells[4].left_margin, 40);
}

// The middle cell of RuledTable spans 172.02 to 272.04 pt, and its Word
// column lies between grid edges of 2000 and 4001 twips (100.05 pt); its
// one run is 6 pt a character, so "218.00" is 36 pt wide.
TEST(TableCellParagraphs, LeftAlignedCellTextKeepsRoomForWiderAdvances) {
  struct Case {
    const char* name;
    std::string text;
    double left;
    double font_size;
    std::int32_t justification;
    std::int64_t left_margin;
    std::int64_t right_margin;
  };
  const Case cases[] = {
      // 62 pt in, it leaves 100.05 - 98 = 2.05 pt: right-aligned that far in.
      {"number against the right edge", "218.00", 234.04, 10.0, 2, 0, 41},
      {"number clear of the edge", "218.00", 200.02, 10.0, 0, 560, 0},
      // 90 pt from 8.5 pt leaves 1.55 pt, over a third of a 4 pt em but
      // under 3 % of 90: the margin becomes 100.05 - 92.7 = 7.35 pt.
      {"wide line short of its slack", std::string(15, '8'), 180.52, 4.0, 0, 147, 0},
  };
  for (const Case& c : cases) {
    layout::LayoutTable table = RuledTable();
    layout::LayoutTableCell& cell = table.cells[4];
    cell.runs = {KeyedRun(40, c.text, c.left, 140.0)};
    cell.runs[0].font_size = c.font_size;
    cell.inset_left = c.left - 172.02;
    cell.inset_right = std::max(272.04 - c.left - 6.0 * static_cast<double>(c.text.size()), 0.0);
    auto plan = NewPlan();
    const CompiledCellTable compiled = CompileTableCellParagraphs(table, *plan, false, false, nullptr).value();
    const CellParagraphPlan& out = compiled.cells[4];
    EXPECT_EQ(out.justification, c.justification) << c.name;
    EXPECT_EQ(out.left_margin, c.left_margin) << c.name;
    EXPECT_EQ(out.right_margin, c.right_margin) << c.name;
  }
}

TEST(TableCellParagraphs, GrowingRowsGetMinimumHeightsAndRightMargins) {
  layout::LayoutTable table = RuledTable();
  auto plan = NewPlan();
  const CompiledCellTable grown = CompileTableCellParagraphs(table, *plan, false, true, nullptr).value();
  ASSERT_EQ(grown.valid, 1);
  EXPECT_EQ(grown.growing, 1);
  // Minimum heights: each row less half a border above and below.
  EXPECT_EQ(grown.row_heights, (std::vector<std::int64_t>{580, 380, 380}));
  EXPECT_EQ(BuildTablePlan(grown).rows_at_least, 1);

  // Rows that grow by themselves take the smaller inset on the right.
  table.keeps_source_height = true;
  for (auto& cell : table.cells) cell.inset_right = 5.0;
  const CompiledCellTable kept = CompileTableCellParagraphs(table, *plan, false, false, nullptr).value();
  EXPECT_EQ(kept.cells[0].right_margin, 40);
  EXPECT_DOUBLE_EQ(kept.top, 100.0);
}

// A grid wider than its band is narrowed to the band: columns of 150, 250
// and 200 pt (3000, 5000 and 4000 twips) into a band of 540 pt (10800
// twips) scale by 0.9 to 2700, 4500 and 3600; the second row's first cell
// spans two columns and takes 7200. Margins of 100 and an indent of 200
// twips become 90 and 180, and rows may grow. Equal thirds of 3000 into
// 1000 round at each edge (333, 667, 1000): 333, 334 and 333.
TEST(TableCellParagraphs, AGridWiderThanItsBandIsScaledDownToIt) {
  auto make = [](std::vector<std::int64_t> twips, std::vector<double> points) {
    TablePlan plan;
    plan.valid = 1;
    layout::LayoutTable table;
    table.column_widths = std::move(points);
    table.row_heights = {20.0, 20.0};
    table.cells.resize(2 * twips.size());
    plan.cells.resize(table.cells.size());
    for (std::size_t i = 0; i < plan.cells.size(); ++i) {
      plan.cells[i].emitted = 1;
      plan.cells[i].width = twips[i % twips.size()];
      plan.cells[i].left_margin = plan.cells[i].right_margin = 100;
      plan.cells[i].geometry.resize(1);
      plan.cells[i].geometry[0].left_indent = 200;
    }
    plan.column_widths = std::move(twips);
    plan.row_heights = {400, 400};
    return std::pair{plan, table};
  };
  auto [plan, table] = make({3000, 5000, 4000}, {150.0, 250.0, 200.0});
  table.cells[3].column_span = 2;
  plan.cells[4].emitted = 0;
  ASSERT_TRUE(FitTablePlanToWidth(plan, table, 10800));
  EXPECT_EQ(plan.column_widths, (std::vector<std::int64_t>{2700, 4500, 3600}));
  std::vector<std::int64_t> widths;
  for (const CellPlan& cell : plan.cells) widths.push_back(cell.width);
  EXPECT_EQ(widths, (std::vector<std::int64_t>{2700, 4500, 3600, 7200, 4500, 3600}));
  EXPECT_EQ(plan.cells[0].left_margin, 90);
  EXPECT_EQ(plan.cells[0].right_margin, 90);
  EXPECT_EQ(plan.cells[5].geometry[0].left_indent, 180);
  EXPECT_EQ(plan.rows_at_least, 1);

  auto [thirds, thirds_table] = make({1000, 1000, 1000}, {50.0, 50.0, 50.0});
  ASSERT_TRUE(FitTablePlanToWidth(thirds, thirds_table, 1000));
  EXPECT_EQ(thirds.column_widths, (std::vector<std::int64_t>{333, 334, 333}));

  // A grid that fits, no band, or a plan that is not this table's stays.
  for (const auto& [room, columns] : {std::pair{12000, 3u}, std::pair{0, 3u}, std::pair{10800, 2u}}) {
    auto [kept, kept_table] = make({3000, 5000, 4000}, {150.0, 250.0, 200.0});
    kept_table.column_widths.resize(columns);
    EXPECT_FALSE(FitTablePlanToWidth(kept, kept_table, room)) << room << " " << columns;
    EXPECT_EQ(kept.column_widths, (std::vector<std::int64_t>{3000, 5000, 4000}));
    EXPECT_EQ(kept.rows_at_least, 0);
  }

  // The written grid is the narrowed one: the ruled 3 x 3 table's 6001
  // twips in a band of 4500 become three columns of 1500, rows at least.
  const layout::LayoutTable ruled = RuledTable();
  auto word_plan = NewPlan();
  TablePlan ruled_plan = BuildTablePlan(CompileTableCellParagraphs(ruled, *word_plan, false, false, nullptr).value());
  ASSERT_TRUE(FitTablePlanToWidth(ruled_plan, ruled, 4500));
  WordXmlStream stream;
  WriteTable(stream, ruled, 0.0, true, ruled_plan, TableCellContext{});
  const std::string xml = stream.str();
  EXPECT_NE(xml.find("<w:tblW w:w=\"4500\" w:type=\"dxa\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<w:tblGrid><w:gridCol w:w=\"1500\"/><w:gridCol w:w=\"1500\"/><w:gridCol w:w=\"1500\"/>"
                     "</w:tblGrid>"),
            std::string::npos);
  EXPECT_EQ(xml.find("w:hRule=\"exact\""), std::string::npos);
}

TEST(TableCellParagraphs, InconsistentGridCompilesInvalidAndTheWriterKeepsItsText) {
  layout::LayoutTable table = RuledTable();
  table.cells.resize(7);  // 3 columns, 7 cells
  auto plan = NewPlan();
  CompiledStoryBlock compiled;
  compiled.cell_table = CompileTableCellParagraphs(table, *plan, false, false, nullptr).value();
  EXPECT_EQ(compiled.cell_table->valid, 0);
  EXPECT_EQ(compiled.cell_table->table, nullptr);
  EXPECT_TRUE(compiled.cell_table->cells.empty());
  EXPECT_TRUE(compiled.cell_table->column_widths.empty());
  EXPECT_EQ(BuildTablePlan(*compiled.cell_table).valid, 0);

  // The body writer falls back to positioned text and tells the page.
  Document document;
  document.pages.emplace_back();
  WordXmlStream stream;
  const std::vector<PageMarginContent> margins(1);
  SectionContext section{stream, document, margins, {}};
  BookmarkPlacement bookmarks;
  DocumentRelationshipIds relationships;
  NumberingPlan numbering;
  std::uint32_t drawing_id = 1;
  std::uint32_t z_order = kFirstRelativeHeight;
  std::vector<PageWarning> warnings;
  const StoryBlockEmitter emitter{stream,        section,    document, bookmarks, compiled,
                                  relationships, drawing_id, z_order,  numbering, &warnings};
  WriteStoryBlock(emitter, NaturalTableBlock{&table, 0, 0.0, std::nullopt});
  const std::string xml = stream.str();
  EXPECT_NE(xml.find("Cell4"), std::string::npos);
  EXPECT_NE(xml.find("Second"), std::string::npos);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text, kTableKeptAsPositionedTextWarning);
}

TEST(TableCellParagraphs, HeightCountsEveryRowAtLeastOneTwip) {
  // Rows of 10, 0.01 and 20 pt count 200 + 1 + 400 twips: 30.05 pt, above
  // the source height of 30.01; no borders, plus half a point.
  layout::LayoutTable table;
  table.top = 50.0;
  table.height = 30.01;
  table.column_widths = {40.0};
  table.row_heights = {10.0, 0.01, 20.0};
  table.cells.resize(3);
  auto plan = NewPlan();
  const CompiledCellTable compiled = CompileTableCellParagraphs(table, *plan, false, false, nullptr).value();
  ASSERT_EQ(compiled.valid, 1);
  EXPECT_DOUBLE_EQ(compiled.height, 30.55);
  EXPECT_DOUBLE_EQ(compiled.top, 50.0);
  EXPECT_EQ(compiled.row_heights, (std::vector<std::int64_t>{200, 1, 399}));
}

TEST(TableCellParagraphs, BorderSpecsFromCellBorders) {
  layout::CellBorder absent = Border(1.0);
  absent.present = false;
  const struct {
    const char* name;
    layout::CellBorder border;
    BorderSpec expected;
  } cases[] = {
      {"absent", absent, {0, 0, 0, 0, 0}},
      {"hairline clamps to 2 eighths", Border(0.1), {1, 2, 0, 0, 0}},
      {"13 pt clamps to 96 eighths", Border(13.0), {1, 96, 0, 0, 0}},
      {"dash (1, 2) at 1 pt is dotted", Border(1.0, {1.0, 2.0}), {2, 8, 0, 0, 0}},
      {"dash (3, 2) at 1 pt is dashed", Border(1.0, {3.0, 2.0}), {3, 8, 0, 0, 0}},
      {"dash (3, 1, 1, 1) is dash-dot", Border(1.0, {3.0, 1.0, 1.0, 1.0}), {4, 8, 0, 0, 0}},
      // A hairline's dots are judged against 0.1 pt: 0.15 is dotted.
      {"dash (0.15, 1) at 0.05 pt is dotted", Border(0.05, {0.15, 1.0}), {2, 2, 0, 0, 0}},
      {"colour kept", Border(0.5, {}, {255, 0, 128}), {1, 4, 255, 0, 128}},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeBorderSpec(c.border), c.expected) << c.name;
}

TEST(TableCellParagraphs, MergedCellsShareTheirOwnersMargins) {
  // Two columns, three rows: the first column is one cell spanning all
  // rows; in row 0 the second column is covered by nothing.
  layout::LayoutTable table;
  table.top = 0.0;
  table.column_widths = {50.0, 50.0};
  table.row_heights = {10.0, 10.0, 10.0};
  table.cells.resize(6);
  table.cells[0].row_span = 3;
  table.cells[0].inset_left = 4.0;
  table.cells[2].continues_vertical_merge = true;
  table.cells[2].row_span = 0;
  table.cells[4].continues_vertical_merge = true;
  table.cells[4].row_span = 0;
  EXPECT_EQ(BuildCellOwnerMap(table), (std::vector<std::size_t>{0, 1, 0, 3, 0, 5}));

  auto plan = NewPlan();
  const CompiledCellTable compiled = CompileTableCellParagraphs(table, *plan, false, false, nullptr).value();
  EXPECT_EQ(compiled.cells[4].left_margin, 80);  // the owner's inset
  EXPECT_TRUE(compiled.cells[4].lines.empty());

  // A horizontal span: the covered cell is not compiled and the spanning
  // cell is as wide as both columns.
  layout::LayoutTable spanned;
  spanned.column_widths = {50.0, 50.03};  // boundaries 1000 and 2001 twips
  spanned.row_heights = {10.0};
  spanned.cells.resize(2);
  spanned.cells[0].column_span = 2;
  spanned.cells[1].covered_by_horizontal_merge = true;
  const CompiledCellTable wide = CompileTableCellParagraphs(spanned, *plan, false, false, nullptr).value();
  EXPECT_EQ(wide.cells[0].width, 2001);
  EXPECT_EQ(wide.cells[1].active, 0);
  EXPECT_EQ(BuildTablePlan(wide).cells[1].emitted, 0);
}

TEST(TableCellParagraphs, UniformBordersAndHeaderRows) {
  layout::LayoutTable table = RuledTable();
  table.header_rows = {true, false, false};
  auto plan = NewPlan();
  const CompiledCellTable continuing = CompileTableCellParagraphs(table, *plan, true, false, nullptr).value();
  EXPECT_EQ(continuing.cells[0].header_row, 1);
  EXPECT_EQ(continuing.cells[3].header_row, 0);
  EXPECT_EQ(CompileTableCellParagraphs(table, *plan, false, false, nullptr).value().cells[0].header_row, 0);

  // One thicker border breaks the uniform border.
  layout::LayoutTable mixed = RuledTable();
  mixed.cells[4].bottom_border = Border(2.0);
  EXPECT_FALSE(CompileTableCellParagraphs(mixed, *plan, false, false, nullptr).value().uniform_border.has_value());

  // Only left borders, the same in every row: a uniform left border.
  layout::LayoutTable left_only = RuledTable();
  for (auto& cell : left_only.cells) cell.top_border = cell.bottom_border = cell.right_border = layout::CellBorder{};
  for (std::size_t i = 0; i < left_only.cells.size(); ++i)
    if (i % 3 != 0) left_only.cells[i].left_border = layout::CellBorder{};
  const CompiledCellTable left = CompileTableCellParagraphs(left_only, *plan, false, false, nullptr).value();
  EXPECT_FALSE(left.uniform_border.has_value());
  ASSERT_TRUE(left.uniform_left_border.has_value());
  EXPECT_EQ(*left.uniform_left_border, (BorderSpec{1, 8, 0, 0, 0}));
  EXPECT_EQ(BuildTablePlan(left).left_border, left.uniform_left_border);
}

TEST(TableCellParagraphs, UnicodeSelectionForACellThatCannotGrowIsBadInput) {
  const layout::LayoutTable table = RuledTable();
  WordLayoutFeedback feedback;
  // Cell 4 is operation 5 of page 0.
  CellParagraphControl control;
  control.bundle_root_operation = 5;
  control.fonts_bound = true;
  feedback.cell_paragraph_controls[{0, 5, 0}] = control;
  auto plan = NewPlan();
  const auto compiled = CompileTableCellParagraphs(table, *plan, false, false, &feedback);
  ASSERT_FALSE(compiled.has_value());
  EXPECT_EQ(compiled.code(), core::InvalidArgument);
  EXPECT_EQ(compiled.message(), "Ordinary cell Unicode selection requires a complete growing physical owner");
}

}  // namespace
}  // namespace nxpdf::docx
