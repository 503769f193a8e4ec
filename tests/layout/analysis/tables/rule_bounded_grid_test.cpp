// The grid of a table framed by a top rule, a rule under its header and a
// bottom rule: which frames are tables and where their columns and rows
// run. Every page starts from the fixture's three-column table; the edges
// expected are worked out by hand in the comments.
#include "layout/analysis/tables/rule_bounded_grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "rule_bounded_fixture.h"

namespace nxpdf::layout {
namespace {

using testing::FrameOf;
using testing::MakeRuleTablePage;
using testing::RuleTable;
using testing::RunAt;
using testing::StrokedLine;

struct Edges {
  std::vector<double> columns;
  std::vector<double> rows;
};

// The fixture's default table. Header words end at 125 and 225 and the next
// begin 80 points later, past max(1.25 × 10, 12): edges 3 points left of
// 205 and 305. Body baselines 134, 152, 170 (tops 125.8, 143.8, 161.8,
// line boxes 12 high): the points 1 above the tops of rows 2 and 3 hold no
// text and part the rows.
const Edges kDefaultEdges{{100, 202, 302, 400}, {100, 120, 142.8, 160.8, 200}};

std::optional<Edges> EdgesOf(const Page& page) {
  const testing::Framed framed = FrameOf(page);
  if (framed.rules.size() < 3) return std::nullopt;
  const std::optional<RuleBoundedGrid> grid =
      BuildRuleBoundedGrid(page, framed.rules, framed.rules[framed.top], framed.rules[framed.second],
                           framed.rules[framed.bottom], {});
  if (!grid) return std::nullopt;
  return Edges{grid->column_edges, grid->row_edges};
}

void ExpectEdges(const std::optional<Edges>& got, const std::optional<Edges>& want) {
  ASSERT_EQ(got.has_value(), want.has_value());
  if (!got) return;
  ASSERT_EQ(got->columns.size(), want->columns.size());
  for (std::size_t i = 0; i < got->columns.size(); ++i) EXPECT_NEAR(got->columns[i], want->columns[i], 1e-9);
  ASSERT_EQ(got->rows.size(), want->rows.size());
  for (std::size_t i = 0; i < got->rows.size(); ++i) EXPECT_NEAR(got->rows[i], want->rows[i], 1e-9);
}

TextRun& RunNamed(Page& page, const std::string& text) {
  for (TextRun& run : page.text_runs) {
    if (run.text == text) return run;
  }
  ADD_FAILURE() << "no run " << text;
  return page.text_runs.front();
}

void MoveBaseline(TextRun& run, double baseline) { run.top = baseline - 0.82 * run.font_size; }

// A caption line above the table: 40 wide at x 105, its box 1.2 em tall as
// text showing builds it, reaching 4 below its baseline.
TextRun CaptionAt(double baseline) {
  TextRun run = RunAt("Table 1", 105, baseline, 40);
  run.height = 12;
  return run;
}

// Gives the run a source geometry with the baseline it already has, as the
// baseline analysis reads it.
void WithSourceBaseline(TextRun& run) {
  auto geometry = std::make_shared<TextRun::SourceGeometry>();
  geometry->baseline_point = {run.left, run.top + 0.82 * run.font_size};
  run.source_geometry = std::move(geometry);
}

void AddVerticalRules(Page& page, const std::vector<double>& xs, double top = 100, double bottom = 200) {
  for (double x : xs) page.shapes.push_back(StrokedLine(x, top, x, bottom));
}

TEST(BuildRuleBoundedGrid, FramesHeadersColumnsAndRows) {
  struct Case {
    const char* what;
    RuleTable table;
    std::function<void(Page&)> edit;
    std::optional<Edges> edges;
  };
  const auto none = [](Page&) {};
  RuleTable header5;  // header words of size 4 on baseline 104 (tops 100.72)
  header5.second = 105;
  header5.header_font = 4;
  header5.header_baseline_offset = 1;
  RuleTable header4_9 = header5;
  header4_9.second = 104.9;
  RuleTable header40;
  header40.second = 140;
  RuleTable header40_1;
  header40_1.second = 140.1;
  RuleTable two_columns;  // header words end at 125, the next starts 130 later: edge 252
  two_columns.column_lefts = {105, 255};
  two_columns.body_rows = 2;
  two_columns.bold_header = true;
  RuleTable gap11 = two_columns;  // second word 11 after the first's end at 125
  gap11.column_lefts = {105, 136};
  RuleTable gap13 = two_columns;
  gap13.column_lefts = {105, 138};
  RuleTable two_columns_plain = two_columns;
  two_columns_plain.bold_header = false;
  RuleTable narrow;  // 10-point wide words that fit 12 and 13 columns of the frame
  narrow.column_lefts = {103, 240, 335};
  narrow.run_width = 10;
  RuleTable tall_header;  // header row 100..130, header words on baseline 124
  tall_header.second = 130;

  const std::vector<Case> cases = {
      {"three rules, columns from header gaps", {}, none, kDefaultEdges},
      // Size 4 header: gaps need max(5, 12) and edges lie 2 left of the words;
      // body tops 110.8, 128.8, 146.8.
      {"header row 5 high", header5, none, Edges{{100, 203, 303, 400}, {100, 105, 127.8, 145.8, 200}}},
      {"header row 4.9 high", header4_9, none, std::nullopt},
      {"header row 40 high", header40, none, Edges{{100, 202, 302, 400}, {100, 140, 162.8, 180.8, 200}}},
      {"header row 40.1 high", header40_1, none, std::nullopt},
      {"a run overlapping the frame by 0.7 is ignored",
       {},
       [](Page& p) { p.text_runs.push_back(RunAt("x", 399.3, 150)); },
       kDefaultEdges},
      {"a run sticking out of the frame",
       {},
       [](Page& p) { p.text_runs.push_back(RunAt("x", 390, 150)); },
       std::nullopt},
      // The caption's box reaches to 101.8, into the frame shrunk to 100.75;
      // its text, 0.2 em below the baseline of 98, ends at 100.
      {"a caption whose box alone reaches into the frame", {},
       [](Page& p) { p.text_runs.push_back(CaptionAt(98)); }, kDefaultEdges},
      {"a caption whose descent reaches into the frame", {},
       [](Page& p) { p.text_runs.push_back(CaptionAt(99)); }, std::nullopt},
      {"a caption whose glyphs end at its baseline", {},
       [](Page& p) {
         TextRun caption = CaptionAt(99);
         auto geometry = std::make_shared<TextRun::SourceGeometry>();
         geometry->baseline_point = {105, 99};
         geometry->ink_box = {105, 92, 145, 99};
         geometry->has_ink_box = true;
         caption.source_geometry = std::move(geometry);
         p.text_runs.push_back(std::move(caption));
       },
       kDefaultEdges},
      // "H0" ends at 125 on baseline 114: a 7-point "2" raised 3.5 right
      // after it, as in "km²", is on the header line.
      {"a superscript in the header", {},
       [](Page& p) {
         p.text_runs.push_back(RunAt("2", 125, 110.5, 4, 7));
         for (const char* name : {"H0", "2", "H1", "H2"}) WithSourceBaseline(RunNamed(p, name));
       },
       kDefaultEdges},
      // Apart from the others it is a header line of its own, and a header
      // word with a column of its own: 35 after "H0", edge 2.1 before it.
      // (That column has no body; the cells refuse it.)
      {"a smaller word raised in the header, apart from the others", {},
       [](Page& p) {
         p.text_runs.push_back(RunAt("2", 160, 110.5, 4, 7));
         for (const char* name : {"H0", "2", "H1", "H2"}) WithSourceBaseline(RunNamed(p, name));
       },
       Edges{{100, 157.9, 202, 302, 400}, kDefaultEdges.rows}},
      {"a run rotated 0.1 degree", {}, [](Page& p) { RunNamed(p, "r2c1").rotation = 0.1; }, kDefaultEdges},
      {"a run rotated 0.2 degree", {}, [](Page& p) { RunNamed(p, "r2c1").rotation = 0.2; }, std::nullopt},
      {"annotation text inside", {}, [](Page& p) { RunNamed(p, "r2c1").is_annotation_text = true; }, std::nullopt},
      {"a run that keeps its glyph geometry", {}, [](Page& p) { RunNamed(p, "r2c1").glyph_exact = true; },
       std::nullopt},
      {"a run with a container background", {},
       [](Page& p) { RunNamed(p, "r2c1").container_fill.present = true; }, std::nullopt},
      {"six runs in two columns", two_columns, none, Edges{{100, 252, 400}, {100, 120, 142.8, 200}}},
      {"five runs", two_columns, [](Page& p) { p.text_runs.pop_back(); }, std::nullopt},
      {"header baselines 1.9 apart share a line", {}, [](Page& p) { MoveBaseline(RunNamed(p, "H1"), 112.1); },
       kDefaultEdges},
      {"header baselines 2.1 apart: two header lines", {}, [](Page& p) { MoveBaseline(RunNamed(p, "H1"), 111.9); },
       kDefaultEdges},
      // Body tops 135.8, 153.8, 171.8 under the header rule at 130.
      {"a header on two baselines",
       tall_header,
       [](Page& p) { p.text_runs.push_back(RunAt("H1b", 205, 112)); },
       Edges{{100, 202, 302, 400}, {100, 130, 152.8, 170.8, 200}}},
      {"a header on four baselines",
       tall_header,
       [](Page& p) {
         for (double baseline : {106.0, 112.0, 118.0}) p.text_runs.push_back(RunAt("Hx", 205, baseline, 20, 5));
       },
       std::nullopt},
      // Too narrow for the header gap, but white through every line of the
      // frame: an edge 3 before the second column, which its 11 keep clear
      // of the first's end (125 + 5.5 = 130.5).
      {"header words 11 apart over a body 11 apart", gap11, none, Edges{{100, 133, 400}, {100, 120, 142.8, 200}}},
      // "r1c0" reaches 135, a point short of the second column: no gap.
      {"header words 11 apart over a body that crosses the gap", gap11,
       [](Page& p) { RunNamed(p, "r1c0").width = 30; }, std::nullopt},
      {"header words 13 apart make an edge 3 left of the second",
       gap13,
       none,
       Edges{{100, 135, 400}, {100, 120, 142.8, 200}}},
      {"two columns with a header not bold", two_columns_plain, none, std::nullopt},
      {"two columns with one of two header words bold",
       two_columns,
       [](Page& p) { RunNamed(p, "H1").bold = false; },
       std::nullopt},
      {"12 columns from vertical rules",
       narrow,
       [](Page& p) { AddVerticalRules(p, {125, 150, 175, 200, 225, 250, 275, 300, 325, 350, 375}); },
       Edges{{100, 125, 150, 175, 200, 225, 250, 275, 300, 325, 350, 375, 400}, kDefaultEdges.rows}},
      {"13 columns from vertical rules",
       narrow,
       [](Page& p) {
         std::vector<double> xs;
         for (int k = 1; k <= 12; ++k) xs.push_back(100 + 300.0 * k / 13);
         AddVerticalRules(p, xs);
       },
       std::nullopt},
      {"vertical rules 0.5 apart give one edge",
       two_columns,
       [](Page& p) {
         AddVerticalRules(p, {250, 250.5});
         p.shapes.back().stroke_rgb = {255, 0, 0};  // another colour: not joined into one rule
       },
       Edges{{100, 250, 400}, {100, 120, 142.8, 200}}},
      // Typesetters leave a few points open where a column rule meets a
      // horizontal one; eight are more than padding.
      {"a vertical rule 2 short of the bottom is a column edge",
       two_columns,
       [](Page& p) { AddVerticalRules(p, {250}, 100, 198); },
       Edges{{100, 250, 400}, {100, 120, 142.8, 200}}},
      {"a vertical rule 8 short of the bottom is no column edge",
       two_columns,
       [](Page& p) { AddVerticalRules(p, {250}, 100, 192); },
       Edges{{100, 252, 400}, {100, 120, 142.8, 200}}},
      {"an inner rule between rows 1 and 2 closes row 1",
       {},
       [](Page& p) { p.shapes.push_back(testing::HorizontalBar(145, 100, 400)); },
       Edges{{100, 202, 302, 400}, {100, 120, 145, 160.8, 200}}},
      {"a band between rules without a row start",
       {},
       [](Page& p) { p.shapes.push_back(testing::HorizontalBar(124, 100, 400)); },
       std::nullopt},
      {"a row 3 high between a rule and the next",
       {},
       [](Page& p) {
         p.shapes.push_back(testing::HorizontalBar(123, 100, 400));
         p.text_runs.push_back(RunAt("r0", 105, 121.5));
       },
       std::nullopt},
      {"row starts 6 apart with no free gap between",
       {},
       [](Page& p) {
         for (const char* name : {"r2c0", "r2c1", "r2c2"}) MoveBaseline(RunNamed(p, name), 140);
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page = MakeRuleTablePage(c.table);
    c.edit(page);
    ExpectEdges(EdgesOf(page), c.edges);
  }
}

TEST(BuildRuleBoundedGrid, GlyphBoxesPartRowsTheirLineBoxesDoNot) {
  // Rows 1 and 2 on baselines 134 and 144: the line box of row 1 (125.8 to
  // 137.8) covers 134.8, one point above row 2's top 135.8, and reaches past
  // that top. The glyphs of row 1 end at the baseline, so with glyph boxes
  // 134.8 is free and parts the rows.
  Page page = MakeRuleTablePage({});
  for (const char* name : {"r2c0", "r2c1", "r2c2"}) MoveBaseline(RunNamed(page, name), 144);
  ExpectEdges(EdgesOf(page), std::nullopt);

  for (int row = 1; row <= 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      TextRun& run = RunNamed(page, "r" + std::to_string(row) + "c" + std::to_string(column));
      const double baseline = run.top + 0.82 * run.font_size;
      auto geometry = std::make_shared<TextRun::SourceGeometry>();
      geometry->baseline_point = {run.left, baseline};
      geometry->ink_box = {run.left, baseline - 7, run.left + run.width, baseline};
      geometry->has_ink_box = true;
      run.source_geometry = std::move(geometry);
    }
  }
  // Row 2 is read by its ink too: its glyphs start at 137, probed 1 above.
  ExpectEdges(EdgesOf(page), Edges{{100, 202, 302, 400}, {100, 120, 136, 160.8, 200}});
}

TEST(FindRunColumn, FirstColumnWhoseWidenedEdgesHoldTheRun) {
  const std::vector<double> edges{100, 200, 300};
  struct Case {
    double left, width;
    std::optional<std::size_t> column;
  };
  const std::vector<Case> cases = {
      {99.25, 10, 0},             // 0.75 left of the frame
      {99.2, 10, std::nullopt},   // 0.8 left of it
      {190, 10.75, 0},            // right end 0.75 past the edge
      {195, 10, std::nullopt},    // straddles the edge
      {199.5, 10, 1},             // starts within 0.75 before the edge: not column 0 (ends at 209.5)
      {200, 0, 0},                // a point on the edge belongs to the first column
      {250, 50.75, 1},
      {250, 50.8, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << " + " << c.width);
    EXPECT_EQ(FindRunColumn(edges, RunAt("x", c.left, 100, c.width)), c.column);
  }
}

TEST(BuildTextOccupancy, LineBoxesOrGlyphBoxesMergedTopFirst) {
  Page page;
  // Line boxes (size 10): 90.2 to 102.2 for baseline 98.4, and 100 to 112
  // for baseline 108.2: they overlap and merge. A run 30 high reaches past
  // its 12-point line box.
  page.text_runs.push_back(RunAt("b", 10, 108.2));
  page.text_runs.push_back(RunAt("a", 10, 98.4));
  TextRun tall = RunAt("t", 10, 150);  // top 141.8
  tall.height = 30;
  page.text_runs.push_back(tall);
  // A run whose glyph box is 200..205, one with a flat glyph box, and one
  // whose glyph box does not count because it is underlined.
  const auto with_ink = [](TextRun run, std::array<double, 4> ink) {
    auto geometry = std::make_shared<TextRun::SourceGeometry>();
    geometry->baseline_point = {run.left, run.top + 0.82 * run.font_size};
    geometry->ink_box = ink;
    geometry->has_ink_box = true;
    run.source_geometry = std::move(geometry);
    return run;
  };
  page.text_runs.push_back(with_ink(RunAt("g", 10, 206), {10, 200, 30, 205}));
  page.text_runs.push_back(with_ink(RunAt("f", 10, 256), {10, 250, 10, 255}));
  TextRun underlined = with_ink(RunAt("u", 10, 306), {10, 300, 30, 305});
  underlined.underline = true;
  page.text_runs.push_back(underlined);
  const std::vector<std::uint64_t> all{0, 1, 2, 3, 4, 5};

  const auto as_pairs = [](const TextOccupancy& occupancy) {
    std::vector<std::pair<double, double>> pairs;
    for (const OccupancyInterval& o : occupancy.intervals) pairs.emplace_back(o.top, o.bottom);
    return pairs;
  };
  const auto near = [](const std::vector<std::pair<double, double>>& got,
                       const std::vector<std::pair<double, double>>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << i;
      EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << i;
    }
  };
  // Without glyph boxes every run gives its line box: g 197.8..209.8,
  // f 247.8..259.8, u 297.8..309.8.
  near(as_pairs(BuildTextOccupancy(page, all, false)),
       {{90.2, 112}, {141.8, 171.8}, {197.8, 209.8}, {247.8, 259.8}, {297.8, 309.8}});
  near(as_pairs(BuildTextOccupancy(page, all, true)),
       {{90.2, 112}, {141.8, 171.8}, {200, 205}, {297.8, 309.8}});
}

TEST(FindRowSeparator, JustAboveTheLaterRowOrTheOnlyGap) {
  const TextRun earlier = RunAt("p", 10, 108.2);  // top 100, line box to 112
  const TextRun later = RunAt("q", 10, 138.2);    // top 130, probe 129
  struct Case {
    const char* what;
    std::vector<OccupancyInterval> occupancy;
    std::optional<double> separator;
  };
  const std::vector<Case> cases = {
      {"the probe is free", {{100, 112}, {130, 142}}, 129},
      {"an interval ending at the probe does not hold it", {{100, 129}, {130, 142}}, 129},
      // Text 100..125 and 128..142: one gap 125..128 below P's line box.
      {"one gap", {{100, 125}, {128, 142}}, 126.5},
      // Gaps 112..115 and 120..124: which one parts the rows is unknown.
      {"two gaps", {{100, 112}, {115, 120}, {124, 142}}, std::nullopt},
      {"no gap", {{100, 142}}, std::nullopt},
      // Unmerged stretches: the first, not the last one above the probe,
      // holds it, and no gap follows P's line box.
      {"a stretch that begins early holds the probe", {{100, 135}, {120, 125}, {130, 142}}, std::nullopt},
      // Text 100..112 then 112.04..142: a gap of 0.04 is none.
      {"a gap of 0.04", {{100, 112}, {112.04, 142}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<double> separator = FindRowSeparator(MakeTextOccupancy(c.occupancy), earlier, later);
    ASSERT_EQ(separator.has_value(), c.separator.has_value());
    if (separator) {
      EXPECT_NEAR(*separator, *c.separator, 1e-9);
    }
  }
}

}  // namespace
}  // namespace nxpdf::layout
