// Tables drawn with horizontal rules, end to end on small pages: the cells,
// their runs, insets and borders, what refuses a table in its second phase,
// and the page stage with its guards, its attempt cap and its bookkeeping of
// consumed runs and shapes. Expected values are worked out by hand from the
// fixture (see rule_bounded_fixture.h and the comments).
#include "layout/analysis/tables/rule_bounded_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rule_bounded_fixture.h"

namespace nxpdf::layout {
namespace {

using testing::CellTexts;
using testing::FilledBar;
using testing::FrameOf;
using testing::HorizontalBar;
using testing::MakeRuleTablePage;
using testing::RuleTable;
using testing::RunAt;
using testing::StrokedLine;

std::optional<RuleBoundedTable> BuildFramed(const Page& page) {
  const testing::Framed framed = FrameOf(page);
  if (framed.rules.size() < 3) return std::nullopt;
  return BuildRuleBoundedTable(page, framed.rules, framed.rules[framed.top], framed.rules[framed.second],
                               framed.rules[framed.bottom], {});
}

void EraseRun(Page& page, const std::string& text) {
  std::erase_if(page.text_runs, [&text](const TextRun& run) { return run.text == text; });
}

// Every table on the page hangs together, and no run text (the fixtures
// name every run differently) is in two places.
void ExpectSoundTables(const Page& page) {
  std::map<std::string, int> seen;
  for (const TextRun& run : page.text_runs) ++seen[run.text];
  for (const LayoutTable& table : page.tables) {
    EXPECT_TRUE(IsConsistentTable(table, page.width, page.height));
    for (const LayoutTableCell& cell : table.cells) {
      for (const TextRun& run : cell.runs) ++seen[run.text];
    }
  }
  for (const auto& [text, count] : seen) EXPECT_EQ(count, 1) << text;
}

// An empty table found earlier, with only its box.
LayoutTable TableBox(double left, double top, double width, double height) {
  LayoutTable table;
  table.left = left;
  table.top = top;
  table.width = width;
  table.height = height;
  return table;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

// The expected texts of the fixture's cell (row, column): "H<c>" in the
// header, "r<row>c<c>" below.
std::vector<std::string> FixtureTexts(std::size_t row, std::size_t column) {
  if (row == 0) return {"H" + std::to_string(column)};
  return {"r" + std::to_string(row) + "c" + std::to_string(column)};
}

TEST(RecognizeRuleBoundedTables, ThreeRuleTablesWithAndWithoutVerticalRules) {
  struct Case {
    const char* what;
    std::function<void(Page&)> edit;
    std::vector<double> column_widths;
    std::vector<double> row_heights;
    double inset_left_1_1;           // inset of cell (1, 1): r1c1 at x 205
    bool side_borders;               // cells carry left and right borders at the inner edges
    std::vector<bool> bottom_rules;  // rows whose bottom border a rule gives
  };
  const auto cut_rules = [](Page& p) {
    // Each of the three rules drawn as three touching pieces meeting at 200
    // and 300.
    p.shapes.clear();
    for (double y : {100.0, 120.0, 200.0}) {
      for (auto [a, b] : {std::pair{100.0, 200.0}, {200.0, 300.0}, {300.0, 400.0}}) {
        p.shapes.push_back(HorizontalBar(y, a, b));
      }
    }
  };
  const std::vector<Case> cases = {
      // Header gaps give edges 202 and 302; separators 142.8 and 160.8.
      {"no vertical rules", [](Page&) {}, {102, 100, 98}, {20, 22.8, 18, 39.2}, 3, false,
       {true, false, false, true}},
      {"vertical rules at 200 and 300",
       [](Page& p) {
         p.shapes.push_back(StrokedLine(200, 100, 200, 200));
         p.shapes.push_back(StrokedLine(300, 100, 300, 200));
       },
       {100, 100, 100}, {20, 22.8, 18, 39.2}, 5, true, {true, false, false, true}},
      {"rules in pieces meeting at 200 and 300", cut_rules, {100, 100, 100}, {20, 22.8, 18, 39.2}, 5, false,
       {true, false, false, true}},
      // The top rule only is cut: joined it spans the frame, but a joint of
      // one rule alone is no column edge.
      {"top rule in two touching pieces",
       [](Page& p) {
         p.shapes[0] = HorizontalBar(100, 100, 250);
         p.shapes.push_back(HorizontalBar(100, 250, 400));
       },
       {102, 100, 98}, {20, 22.8, 18, 39.2}, 3, false, {true, false, false, true}},
      {"rules between body rows at 141 and 159",
       [](Page& p) {
         p.shapes.push_back(HorizontalBar(141, 100, 400));
         p.shapes.push_back(HorizontalBar(159, 100, 400));
       },
       {102, 100, 98}, {20, 21, 18, 41}, 3, false, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page = MakeRuleTablePage({});
    c.edit(page);
    page = RecognizeRuleBoundedTables(std::move(page));
    ExpectSoundTables(page);
    ASSERT_EQ(page.tables.size(), 1u);
    EXPECT_TRUE(page.text_runs.empty());
    EXPECT_TRUE(page.shapes.empty());  // every shape was a rule of the table
    const LayoutTable& table = page.tables[0];
    EXPECT_DOUBLE_EQ(table.left, 100);
    EXPECT_DOUBLE_EQ(table.top, 100);
    EXPECT_DOUBLE_EQ(table.width, 300);
    EXPECT_DOUBLE_EQ(table.height, 100);
    ExpectNear(table.column_widths, c.column_widths);
    ExpectNear(table.row_heights, c.row_heights);
    EXPECT_EQ(table.header_rows, (std::vector<bool>{true, false, false, false}));
    ASSERT_EQ(table.cells.size(), 12u);
    for (std::size_t t = 0; t < 4; ++t) {
      for (std::size_t col = 0; col < 3; ++col) {
        SCOPED_TRACE(::testing::Message() << "cell " << t << ", " << col);
        const LayoutTableCell& cell = table.cells[t * 3 + col];
        EXPECT_EQ(CellTexts(cell), FixtureTexts(t, col));
        EXPECT_EQ(cell.top_border.present, t == 0 ? 1 : 0);
        EXPECT_EQ(cell.bottom_border.present, c.bottom_rules[t] ? 1 : 0);
        EXPECT_EQ(cell.left_border.present, c.side_borders && col > 0 ? 1 : 0);
        EXPECT_EQ(cell.right_border.present, c.side_borders && col < 2 ? 1 : 0);
        EXPECT_EQ(cell.column_span, 1u);
        EXPECT_EQ(cell.row_span, 1u);
      }
    }
    // Header cell (0, 0): "H0" at 105, top 105.8. Cell (1, 1): r1c1 at 205,
    // top 125.8 under the row edge 120.
    EXPECT_NEAR(table.cells[0].inset_left, 5, 1e-9);
    EXPECT_NEAR(table.cells[0].inset_top, 5.8, 1e-9);
    EXPECT_NEAR(table.cells[4].inset_left, c.inset_left_1_1, 1e-9);
    EXPECT_NEAR(table.cells[4].inset_top, 5.8, 1e-9);
    // The rules are filled bars one point thick in black.
    EXPECT_DOUBLE_EQ(table.cells[0].top_border.width, 1.0);
    EXPECT_EQ(table.cells[0].top_border.rgb, (Rgb{0, 0, 0}));
  }
}

// A run whose glyph ink reaches `above` over its baseline and `below` under
// it, as the source geometry gives it.
TextRun WithInk(TextRun run, double above, double below) {
  auto geometry = std::make_shared<TextRun::SourceGeometry>();
  const double baseline = run.top + 0.82 * run.font_size;
  geometry->baseline_point = {run.left, baseline};
  geometry->ink_box = {run.left, baseline - above, run.left + run.width, baseline + below};
  geometry->has_ink_box = true;
  run.source_geometry = std::move(geometry);
  return run;
}

TEST(BuildRuleBoundedTable, TablesAsTypesettersSetThem) {
  struct Case {
    const char* what;
    RuleTable table;
    bool inked;  // every run carries glyph ink 6.5 over and 2 under its baseline
    double row_pitch;
    std::vector<double> column_widths;  // empty: no table
    std::vector<double> row_heights;
  };
  RuleTable narrow;  // five columns 11.95 apart: under the header gap of 12.5 at size 10
  narrow.right = 270;
  narrow.column_lefts = {105, 136.95, 168.9, 200.85, 232.8};
  const std::vector<Case> cases = {
      // Through-line gaps give edges 3 before each column: 133.95, 165.9,
      // 197.85, 229.8. Rows at pitch 18 as in the plain fixture.
      {"narrow column gaps", narrow, false, 18, {33.95, 31.95, 31.95, 31.95, 40.2}, {20, 22.8, 18, 39.2}},
      // Rows 10 apart at size 10 (baselines 134, 144, 154): line boxes, 12
      // high, overlap. The ink parts them: the later row's ink top b + 3.5,
      // probed 1 above it, gives edges 136.5 and 146.5.
      {"rows tighter than their line boxes", RuleTable{}, true, 10, {102, 100, 98}, {20, 16.5, 10, 53.5}},
      {"the same rows without ink cannot be parted", RuleTable{}, false, 10, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page = MakeRuleTablePage(c.table);
    for (TextRun& run : page.text_runs) {
      if (run.text[0] == 'r') {
        const int row = run.text[1] - '0';
        const double baseline = c.table.second + 14.0 + c.row_pitch * (row - 1);
        run.top = baseline - 0.82 * run.font_size;
      }
      if (c.inked) run = WithInk(run, 6.5, 2.0);
    }
    const std::optional<RuleBoundedTable> built = BuildFramed(page);
    if (c.column_widths.empty()) {
      EXPECT_FALSE(built.has_value());
      continue;
    }
    ASSERT_TRUE(built.has_value());
    ExpectNear(built->table.column_widths, c.column_widths);
    ExpectNear(built->table.row_heights, c.row_heights);
    const std::size_t columns = c.column_widths.size();
    for (std::size_t t = 0; t < 4; ++t) {
      for (std::size_t col = 0; col < columns; ++col) {
        EXPECT_EQ(CellTexts(built->table.cells[t * columns + col]), FixtureTexts(t, col)) << t << " " << col;
      }
    }
  }
}

TEST(BuildRuleBoundedTable, ColumnRulesDrawnInPiecesAroundTheHorizontalRules) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> pieces;  // spans of the vertical rule at x 200
    bool table;
  };
  const std::vector<Case> cases = {
      {"one rule from top to bottom", {{100, 200}}, true},
      // 3 points open about the top rule (100), the header rule (120) and
      // the bottom rule (200), as a typesetter pads them.
      {"padded about every rule", {{103, 117}, {123, 197}}, true},
      {"the body piece in two touching parts", {{103, 117}, {123, 160}, {160, 197}}, true},
      {"open 15 points in the body", {{103, 117}, {123, 150}, {165, 197}}, false},
      {"open 8 points above the bottom rule", {{103, 117}, {123, 192}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page = MakeRuleTablePage(RuleTable{});
    for (auto [from, to] : c.pieces) page.shapes.push_back(StrokedLine(200, from, 200, to));
    const std::optional<RuleBoundedTable> built = BuildFramed(page);
    ASSERT_EQ(built.has_value(), c.table);
    if (!built) continue;
    // The rule is the edge at 200; the white gap before 305 gives 302.
    ExpectNear(built->table.column_widths, {100, 102, 98});
    for (std::size_t t = 0; t < 4; ++t) {
      EXPECT_EQ(built->table.cells[t * 3].right_border.present, 1) << t;
      EXPECT_EQ(built->table.cells[t * 3 + 1].left_border.present, 1) << t;
      EXPECT_EQ(built->table.cells[t * 3 + 1].right_border.present, 0) << t;
    }
    for (std::size_t i = 0; i < c.pieces.size(); ++i) EXPECT_TRUE(built->shapes.contains(3 + i)) << i;
  }
}

TEST(BuildRuleBoundedTable, HeadersOfUpToThreeLines) {
  // The header rule at 120 with its last line on baseline 114, size 6;
  // further lines 7 above each other, each "L<line><column>" over its
  // column, and the top rule 8 above the first line: four lines fit in the
  // header's 40 points, so only their number refuses them.
  for (int lines = 1; lines <= 4; ++lines) {
    SCOPED_TRACE(lines);
    RuleTable table;
    table.header_font = 6;
    table.top = 106 - 7.0 * (lines - 1);
    Page page = MakeRuleTablePage(table);
    for (int line = 1; line < lines; ++line) {
      for (double left : table.column_lefts) {
        const std::string text = "L" + std::to_string(line) + std::to_string(static_cast<int>(left - 105) / 100);
        page.text_runs.push_back(RunAt(text, left, 114 - 7.0 * line, 20, 6));
      }
    }
    const std::optional<RuleBoundedTable> built = BuildFramed(page);
    ASSERT_EQ(built.has_value(), lines <= 3);
    if (!built) continue;
    ASSERT_EQ(built->table.column_widths.size(), 3u);
    std::vector<std::string> first_cell;
    for (int line = lines - 1; line >= 1; --line) first_cell.push_back("L" + std::to_string(line) + "0");
    first_cell.push_back("H0");
    EXPECT_EQ(CellTexts(built->table.cells[0]), first_cell);
  }
}

TEST(BuildRuleBoundedTable, SecondPhaseRefusals) {
  struct Case {
    const char* what;
    std::function<void(Page&)> edit;
    bool accepted;
  };
  const auto vertical_rules = [](Page& p) {
    p.shapes.push_back(StrokedLine(200, 100, 200, 200));
    p.shapes.push_back(StrokedLine(300, 100, 300, 200));
  };
  const auto row_rules = [](Page& p) {
    p.shapes.push_back(HorizontalBar(140, 100, 400));
    p.shapes.push_back(HorizontalBar(160, 100, 400));
  };
  const auto extra_run = [](double top) {
    return [top](Page& p) {
      TextRun run = RunAt("x", 230, 0);
      run.top = top;
      p.text_runs.push_back(run);
    };
  };
  const auto both = [](std::function<void(Page&)> a, std::function<void(Page&)> b) {
    return [a, b](Page& p) {
      a(p);
      b(p);
    };
  };
  // A table found earlier at the page's top-left corner, 300 high.
  const auto earlier_table = [](double width) {
    return [width](Page& p) { p.tables.push_back(TableBox(0, 0, width, 300)); };
  };
  const std::vector<Case> cases = {
      {"the fixture", [](Page&) {}, true},
      // Rules at 140 and 160 are row edges. A run whose top is 1.5 above the
      // edge 140 belongs to row 2; 1.6 above, to row 1, whose bottom its
      // baseline (138.4 + 8.2 = 146.6) passes by more than 0.75.
      {"a run 1.5 above a row edge", both(row_rules, extra_run(138.5)), true},
      {"a run 1.6 above a row edge", both(row_rules, extra_run(138.4)), false},
      {"a baseline 0.7 below its row's bottom", both(row_rules, extra_run(140.7 - 8.2)), true},
      {"a baseline 0.8 below its row's bottom", both(row_rules, extra_run(140.8 - 8.2)), false},
      {"an empty body cell with columns from rules", both(vertical_rules, [](Page& p) { EraseRun(p, "r2c1"); }),
       true},
      {"an empty body cell with columns from header gaps", [](Page& p) { EraseRun(p, "r2c1"); }, false},
      {"a header over an empty column",
       both(vertical_rules,
            [](Page& p) {
              for (const char* name : {"r1c2", "r2c2", "r3c2"}) EraseRun(p, name);
            }),
       false},
      {"a background inside the frame", [](Page& p) { p.shapes.push_back(FilledBar(150, 150, 50, 30)); }, false},
      {"a background beside the frame", [](Page& p) { p.shapes.push_back(FilledBar(420, 150, 50, 30)); }, true},
      {"a picture inside the frame",
       [](Page& p) {
         Image image;
         image.left = 350;
         image.top = 170;
         image.width = 20;
         image.height = 20;
         p.images.push_back(image);
       },
       false},
      {"a table that reaches 0.5 into the frame", earlier_table(100.5), true},
      {"a table that reaches 1 into the frame", earlier_table(101), false},
      {"a stroked line running out of the frame",
       // From 0.5 above the bottom rule (inside the frame grown by 0.75) to 60
       // below it; the line itself does not reach into the shrunk interior.
       [](Page& p) { p.shapes.push_back(StrokedLine(250, 199.5, 250, 260)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page = MakeRuleTablePage({});
    c.edit(page);
    const std::optional<RuleBoundedTable> built = BuildFramed(page);
    EXPECT_EQ(built.has_value(), c.accepted);
    if (built) {
      EXPECT_TRUE(IsConsistentTable(built->table, page.width, page.height));
    }
  }
}

TEST(BuildRuleBoundedTable, RunsAndShapesItTakesAndItsPaintOrder) {
  Page page = MakeRuleTablePage({});
  page.shapes.push_back(StrokedLine(200, 100, 200, 200));
  page.shapes.push_back(StrokedLine(300, 100, 300, 200));
  EraseRun(page, "r2c1");
  // Row edges 100, 120, 142.8, 160.8, 200. "x" (top 127, baseline 135.2)
  // shares row 1's line in column 1, right of r1c1.
  TextRun x = RunAt("x", 230, 0);
  x.top = 127;
  page.text_runs.push_back(x);
  Image picture;  // outside the frame, painted last
  picture.left = 450;
  picture.width = picture.height = 10;
  picture.paint_order = 1000;
  page.images.push_back(picture);
  page.shapes[2].paint_order = 500;  // the bottom rule

  const std::optional<RuleBoundedTable> built = BuildFramed(page);
  ASSERT_TRUE(built.has_value());
  // Shapes 0..2 are the three rules, 3 and 4 the vertical rules. Runs: 3
  // header, 9 body less r2c1, plus x (index 11).
  EXPECT_EQ(built->shapes, (std::set<std::uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(built->runs, (std::set<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(built->table.max_paint_order, 500u);
  // r2c1 is gone, so cell (2, 1) is empty with no insets.
  EXPECT_EQ(CellTexts(built->table.cells[1 * 3 + 1]), (std::vector<std::string>{"r1c1", "x"}));
  EXPECT_TRUE(built->table.cells[2 * 3 + 1].runs.empty());
  EXPECT_EQ(built->table.cells[2 * 3 + 1].inset_left, 0.0);
  EXPECT_EQ(built->table.cells[2 * 3 + 1].inset_top, 0.0);
  // The vertical rules are stroked half a point wide.
  EXPECT_DOUBLE_EQ(built->table.cells[1 * 3 + 1].left_border.width, 0.5);
  // The page is only read.
  EXPECT_EQ(page.text_runs.size(), 12u);
  EXPECT_EQ(page.shapes.size(), 5u);
}

TEST(BuildRuleBoundedTable, RunsOfOneCellInReadingOrder) {
  // Cell (3, 1) holds r3c1 (x 205, baseline 170) and gets "b" and "a" on its
  // line, right of it, and "c" on a line below: lines top to bottom, each
  // left to right, whatever the list order.
  Page page = MakeRuleTablePage({});
  page.text_runs.push_back(RunAt("c", 210, 185));
  page.text_runs.push_back(RunAt("a", 260, 170.5));
  page.text_runs.push_back(RunAt("b", 230, 169.8));
  const std::optional<RuleBoundedTable> built = BuildFramed(page);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(CellTexts(built->table.cells[3 * 3 + 1]), (std::vector<std::string>{"r3c1", "b", "a", "c"}));
}

Page WithTableBelow(Page page) {
  RuleTable table;
  table.top = 400;
  table.second = 420;
  table.bottom = 500;
  Page below = MakeRuleTablePage(table);
  for (TextRun& run : below.text_runs) run.text = "low " + run.text;
  for (Shape& shape : below.shapes) page.shapes.push_back(shape);
  for (TextRun& run : below.text_runs) page.text_runs.push_back(run);
  return page;
}

TEST(RecognizeRuleBoundedTables, PageGuardsLeaveThePageAsItCame) {
  struct Case {
    const char* what;
    std::size_t runs;
    std::size_t shapes;
    bool found;
  };
  const std::vector<Case> cases = {
      {"8192 runs", 8192, 0, true},
      {"8193 runs", 8193, 0, false},
      {"2048 shapes", 0, 2048, true},
      {"2049 shapes", 0, 2049, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page = MakeRuleTablePage({});
    // Fillers below the table: tiny runs, and 3-point squares (no rule).
    for (std::size_t i = page.text_runs.size(); i < c.runs; ++i) {
      page.text_runs.push_back(RunAt("f" + std::to_string(i), 20 + (i % 50) * 10.0, 300 + (i / 50) * 2.0, 5, 1));
    }
    for (std::size_t i = page.shapes.size(); i < c.shapes; ++i) {
      page.shapes.push_back(FilledBar(20 + (i % 100) * 5.0, 300 + (i / 100) * 5.0, 3, 3));
    }
    const std::size_t runs_before = page.text_runs.size(), shapes_before = page.shapes.size();
    page = RecognizeRuleBoundedTables(std::move(page));
    if (c.found) {
      ASSERT_EQ(page.tables.size(), 1u);
      EXPECT_EQ(page.text_runs.size(), runs_before - 12);
      EXPECT_EQ(page.shapes.size(), shapes_before - 3);
      ExpectSoundTables(page);
    } else {
      EXPECT_TRUE(page.tables.empty());
      EXPECT_EQ(page.text_runs.size(), runs_before);
      EXPECT_EQ(page.shapes.size(), shapes_before);
      EXPECT_EQ(page.text_runs.front().text, "H0");
    }
  }
}

// Two bold headers over two body rows of two columns: six runs, the fewest a
// table holds, and with them the whole page. One run fewer, no table.
TEST(RecognizeRuleBoundedTables, SixRunsOnThePageAreEnoughForATable) {
  RuleTable two_columns;  // header words end at 125, the next starts 130 later
  two_columns.column_lefts = {105, 255};
  two_columns.body_rows = 2;
  two_columns.bold_header = true;
  for (std::size_t runs : {5u, 6u}) {
    SCOPED_TRACE(runs);
    Page page = MakeRuleTablePage(two_columns);
    ASSERT_EQ(page.text_runs.size(), 6u);
    if (runs == 5) page.text_runs.pop_back();
    page = RecognizeRuleBoundedTables(std::move(page));
    if (runs == 5) {
      EXPECT_TRUE(page.tables.empty());
      EXPECT_EQ(page.text_runs.size(), 5u);
      EXPECT_EQ(page.shapes.size(), 3u);
      continue;
    }
    ASSERT_EQ(page.tables.size(), 1u);
    ExpectSoundTables(page);
    EXPECT_TRUE(page.text_runs.empty());
    EXPECT_TRUE(page.shapes.empty());
    ExpectNear(page.tables[0].column_widths, {152, 148});
    EXPECT_EQ(CellTexts(page.tables[0].cells[5]), (std::vector<std::string>{"r2c1"}));
  }
}

// Stacks of equal rules with no text between them: every top rule of a stack
// of m rules tries each bottom rule but the nearest, (m − 1)(m − 2) / 2
// attempts in all, each refused for want of runs. The stacks differ in
// extent, so no stack's rule is a candidate for another's.
void AddRuleStack(Page& page, std::size_t count, double first_y, double start) {
  for (std::size_t i = 0; i < count; ++i) page.shapes.push_back(HorizontalBar(first_y + 10.0 * i, start, start + 250));
}

TEST(RecognizeRuleBoundedTables, AttemptCapStopsTheSearch) {
  struct Case {
    const char* what;
    std::vector<std::size_t> stacks;
    bool found;
  };
  const std::vector<Case> cases = {
      {"120 + 6 + 1 refused attempts: the table is attempt 128", {17, 5, 3}, true},
      {"120 + 6 + 1 + 1 refused attempts: the cap is reached first", {17, 5, 3, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page;
    double y = 10, start = 20;
    for (std::size_t count : c.stacks) {
      AddRuleStack(page, count, y, start);
      y += 10.0 * count + 20;
      start += 10;
    }
    page = WithTableBelow(std::move(page));
    const std::size_t runs_before = page.text_runs.size();
    page = RecognizeRuleBoundedTables(std::move(page));
    EXPECT_EQ(page.tables.size(), c.found ? 1u : 0u);
    EXPECT_EQ(page.text_runs.size(), c.found ? 0u : runs_before);
    ExpectSoundTables(page);
  }
}

TEST(RecognizeRuleBoundedTables, FarthestBottomRuleFirst) {
  // Rules R1..R4 at 100, 120, 200 and 230. R1/R2/R4 is tried first; with a
  // fourth row between R3 and R4 it frames the whole table (R3 an inner rule),
  // without one its band R3..R4 has no row and R1/R2/R3 is taken instead.
  struct Case {
    const char* what;
    bool fourth_row;
    std::vector<double> row_heights;
    std::size_t shapes_left;
  };
  const std::vector<Case> cases = {
      {"a fourth row under R3", true, {20, 22.8, 18, 39.2, 30}, 0},
      {"nothing under R3", false, {20, 22.8, 18, 39.2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page = MakeRuleTablePage({});
    page.shapes.push_back(HorizontalBar(230, 100, 400));
    if (c.fourth_row) {
      for (int col = 0; col < 3; ++col) {
        page.text_runs.push_back(RunAt("r4c" + std::to_string(col), 105 + 100.0 * col, 214));
      }
    }
    page = RecognizeRuleBoundedTables(std::move(page));
    ExpectSoundTables(page);
    ASSERT_EQ(page.tables.size(), 1u);
    ExpectNear(page.tables[0].row_heights, c.row_heights);
    EXPECT_EQ(page.shapes.size(), c.shapes_left);
    if (c.fourth_row) {
      EXPECT_EQ(page.tables[0].cells[3 * 3].bottom_border.present, 1);
    }
  }
}

TEST(RecognizeRuleBoundedTables, TwoTablesOnePageAndWhatIsLeftKeepsItsOrder) {
  Page page;
  page.text_runs.push_back(RunAt("before", 100, 50));
  page.shapes.push_back(FilledBar(20, 20, 30, 30));
  page = WithTableBelow(std::move(page));  // rules 400, 420, 500
  Page upper = MakeRuleTablePage({});      // rules 100, 120, 200
  for (Shape& shape : upper.shapes) page.shapes.push_back(shape);
  for (TextRun& run : upper.text_runs) page.text_runs.push_back(run);
  page.text_runs.push_back(RunAt("after", 100, 700));
  page.shapes.push_back(FilledBar(20, 700, 40, 40));

  page = RecognizeRuleBoundedTables(std::move(page));
  ExpectSoundTables(page);
  ASSERT_EQ(page.tables.size(), 2u);
  // Appended top rule first: the upper table, then the lower.
  EXPECT_DOUBLE_EQ(page.tables[0].top, 100);
  EXPECT_DOUBLE_EQ(page.tables[1].top, 400);
  EXPECT_EQ(CellTexts(page.tables[1].cells[0]), (std::vector<std::string>{"low H0"}));
  ASSERT_EQ(page.text_runs.size(), 2u);
  EXPECT_EQ(page.text_runs[0].text, "before");
  EXPECT_EQ(page.text_runs[1].text, "after");
  ASSERT_EQ(page.shapes.size(), 2u);
  EXPECT_DOUBLE_EQ(page.shapes[0].top, 20);
  EXPECT_DOUBLE_EQ(page.shapes[1].top, 700);
}

TEST(RecognizeRuleBoundedTables, PagesWithoutATableComeBackAsTheyCame) {
  struct Case {
    const char* what;
    std::function<void(Page&)> edit;
  };
  const std::vector<Case> cases = {
      {"no shapes", [](Page& p) { p.shapes.clear(); }},
      {"only two rules", [](Page& p) { p.shapes.pop_back(); }},
      {"a table already on the page overlaps the frame",
       [](Page& p) { p.tables.push_back(TableBox(300, 150, 50, 20)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page = MakeRuleTablePage({});
    c.edit(page);
    const std::size_t runs = page.text_runs.size(), shapes = page.shapes.size(), tables = page.tables.size();
    page = RecognizeRuleBoundedTables(std::move(page));
    EXPECT_EQ(page.text_runs.size(), runs);
    EXPECT_EQ(page.shapes.size(), shapes);
    EXPECT_EQ(page.tables.size(), tables);
    EXPECT_EQ(page.text_runs.front().text, "H0");
  }
}

}  // namespace
}  // namespace nxpdf::layout
