// The page classifier end to end: golden plans of small pages written as
// text, the edge cases of the reason rules, the step budget, and random
// broken geometry.
#include "docx/positioned/positioned_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <random>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include "docx/positioned/column_section.h"
#include "docx/positioned/positioned_content_passes.h"
#include "docx/positioned/region_reasons.h"
#include "layout/analysis/run_coalescing.h"
#include "layout/analysis/tables/ruled_page.h"
#include "positioned_page_builders.h"

namespace nxpdf::docx {
namespace {

using test::positioned::BlockOf;
using test::positioned::GeoRun;
using test::positioned::PageOf;
using test::positioned::ParagraphOf;
using test::positioned::PictureAt;
using test::positioned::PlainRun;
using test::positioned::RectShape;

const char* KindName(FlowBlockKind kind) {
  return kind == FlowBlockKind::kTable ? "table" : kind == FlowBlockKind::kPicture ? "picture" : "paragraph";
}

std::string Reason(const std::string& r) { return r.empty() ? "native" : "positioned " + r; }

// The plan as text: flow geometry, blocks in order, then every reason.
std::string DumpPlan(const PageFlowPlan& plan) {
  std::ostringstream out;
  out << "enabled " << int(plan.enabled) << "\n";
  const DocumentFlow& f = plan.flow;
  out << "section columns " << f.column_count << " left " << f.left_margin << " right " << f.right_margin << " top "
      << f.top_margin << " leading " << f.leading_full_width_entries;
  for (double w : f.column_widths) out << " width " << w;
  for (double g : f.column_gaps) out << " gap " << g;
  for (double t : f.section_tops) out << " sectiontop " << t;
  out << "\n";
  for (const NativeBlock& b : plan.nativeBlocks) {
    out << "block " << KindName(b.kind) << " " << b.index;
    if (b.full_width) out << " full";
    if (b.kind == FlowBlockKind::kTextContainer && !b.full_width && f.column_count > 1) out << " column " << b.column;
    out << "\n";
  }
  out << "reading";
  for (auto i : plan.nativeReadingOrder) out << " " << i;
  out << "\n";
  for (std::size_t i = 0; i < plan.paragraphReasons.size(); ++i)
    out << "paragraph " << i << " " << Reason(plan.paragraphReasons[i]) << "\n";
  for (std::size_t i = 0; i < plan.tableReasons.size(); ++i)
    out << "table " << i << " " << Reason(plan.tableReasons[i]) << "\n";
  for (std::size_t i = 0; i < plan.textReasons.size(); ++i) out << "text " << i << " " << plan.textReasons[i] << "\n";
  for (std::size_t i = 0; i < plan.nativeImages.size(); ++i)
    out << "picture " << i << " " << (plan.nativeImages[i] ? "native" : "positioned") << "\n";
  return out.str();
}

PageFlowPlan Classify(layout::Page& page, const layout::PageRunBands& bands = {}) {
  PageFlowPlan plan;
  ClassifyPagePositionedContent(page, plan, bands);
  return plan;
}

layout::LayoutTable GridTable(double x, double y, double w, double h, int rows, int columns) {
  layout::LayoutTable t;
  t.left = x;
  t.top = y;
  t.width = w;
  t.height = h;
  t.column_widths.assign(columns, w / columns);
  t.row_heights.assign(rows, h / rows);
  t.cells.resize(static_cast<std::size_t>(rows * columns));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      t.cells[r * columns + c].runs = {GeoRun(x + c * w / columns + 2, y + r * h / rows + 2, 20, 8, "v")};
    }
  }
  return t;
}

// The outline of a rectangle, stroked with a `line` pt pen, painted at `paint`.
layout::Shape OutlineShape(double x, double y, double w, double h, double line, std::uint64_t paint) {
  layout::Shape s = RectShape(x, y, w, h, paint);
  s.fills = false;
  s.strokes = true;
  s.stroke_width = line;
  return s;
}

// ---- Golden plans ------------------------------------------------------------

TEST(PositionedContentGoldenTest, OneColumnWithAPicture) {
  layout::Page page = PageOf(612, 792);
  page.paragraphs.push_back(ParagraphOf({GeoRun(72, 100, 468, 10, "A heading across the page", 1)}));
  page.paragraphs.push_back(BlockOf(72, 320, 468, 10, 3, 14, 2));
  page.images.push_back(PictureAt(156, 150, 300, 150, 10));
  EXPECT_EQ(DumpPlan(Classify(page)),
            "enabled 1\n"
            "section columns 1 left 72 right 67 top 0 leading 0\n"
            "block paragraph 0\n"
            "block picture 0\n"
            "block paragraph 1\n"
            "reading 0 1\n"
            "paragraph 0 native\n"
            "paragraph 1 native\n"
            "picture 0 native\n");
}

// Three four-line paragraphs per column, lines 14 pt apart, paragraphs 70 pt
// apart from y = 130; columns at x = 72 and 320, each 220 wide.
void AddTwoColumns(layout::Page& page) {
  std::uint64_t paint = 100;
  for (double top : {130.0, 200.0, 270.0}) {
    for (double x : {72.0, 320.0}) {
      page.paragraphs.push_back(BlockOf(x, top, 220, 10, 4, 14, paint));
      paint += 10;
    }
  }
}

TEST(PositionedContentGoldenTest, TwoColumnsUnderAFullWidthTable) {
  layout::Page page = PageOf(612, 792);
  page.tables.push_back(GridTable(72, 60, 468, 50, 2, 3));
  AddTwoColumns(page);
  EXPECT_EQ(DumpPlan(Classify(page)),
            "enabled 1\n"
            "section columns 2 left 72 right 72 top 60 leading 1 width 220 width 220 gap 28 sectiontop 130\n"
            "block table 0 full\n"
            "block paragraph 0 column 0\n"
            "block paragraph 2 column 0\n"
            "block paragraph 4 column 0\n"
            "block paragraph 1 column 1\n"
            "block paragraph 3 column 1\n"
            "block paragraph 5 column 1\n"
            "reading 0 2 4 1 3 5\n"
            "paragraph 0 native\nparagraph 1 native\nparagraph 2 native\n"
            "paragraph 3 native\nparagraph 4 native\nparagraph 5 native\n"
            "table 0 native\n");
}

TEST(PositionedContentGoldenTest, LineNumberedListing) {
  layout::Page page = PageOf(612, 792);
  std::vector<layout::TextRun> numbers, code;
  for (int i = 0; i < 3; ++i) {
    layout::TextRun n = GeoRun(34, 200 + 14.0 * i, 6, 10, std::to_string(7 + i), 1 + 2 * i);
    n.font_family = "Courier New";
    auto text = std::make_shared<layout::TextRun::SourceText>();
    text->text = n.text;
    text->font_family = "Courier New";
    text->geometry = n.source_geometry;
    n.source_text = text;
    numbers.push_back(n);
    code.push_back(GeoRun(60, 200 + 14.0 * i, 300, 10, "int x = 0;", 2 + 2 * i));
  }
  page.paragraphs = {ParagraphOf(numbers), ParagraphOf(code)};
  PageFlowPlan plan = Classify(page);
  ASSERT_EQ(page.paragraphs.size(), 1u);
  EXPECT_EQ(page.paragraphs[0].runs.size(), 6u);
  EXPECT_EQ(DumpPlan(plan),
            "enabled 1\n"
            "section columns 1 left 34 right 247 top 0 leading 0\n"
            "block paragraph 0\n"
            "reading 0\n"
            "paragraph 0 native\n");
}

TEST(PositionedContentGoldenTest, RuleBoundedTable) {
  layout::Page page = PageOf(600, 800);
  page.paragraphs.push_back(BlockOf(40, 60, 520, 10, 2, 14, 1));
  for (double y : {100.0, 150.0}) {
    for (int i = 0; i < 6; ++i) page.shapes.push_back(RectShape(30 + 90.0 * i, y, 80, 0.5));
  }
  // Cells 165 pt apart (too far for a label beside its text), run bands
  // between the columns.
  layout::PageRunBands bands;
  for (int i = 0; i < 12; ++i) {
    page.paragraphs.push_back(ParagraphOf({GeoRun(35 + 165.0 * (i % 4), 106 + 12.0 * (i / 4), 30, 8, "cell", 10 + i)}));
  }
  for (int k = 0; k < 3; ++k) bands.bands.push_back({65 + 165.0 * k, 200 + 165.0 * k, 100, 150, 3, 3, 0});
  const std::string expected =
      "enabled 1\n"
      "section columns 1 left 40 right 35 top 0 leading 0\n"
      "block paragraph 0\n"
      "reading 0\n"
      "paragraph 0 native\n"
      "paragraph 1 positioned wide_rule_bounded_table\nparagraph 2 positioned wide_rule_bounded_table\n"
      "paragraph 3 positioned wide_rule_bounded_table\nparagraph 4 positioned wide_rule_bounded_table\n"
      "paragraph 5 positioned wide_rule_bounded_table\nparagraph 6 positioned wide_rule_bounded_table\n"
      "paragraph 7 positioned wide_rule_bounded_table\nparagraph 8 positioned wide_rule_bounded_table\n"
      "paragraph 9 positioned wide_rule_bounded_table\nparagraph 10 positioned wide_rule_bounded_table\n"
      "paragraph 11 positioned wide_rule_bounded_table\nparagraph 12 positioned wide_rule_bounded_table\n";
  EXPECT_EQ(DumpPlan(Classify(page, bands)), expected);
}

// ---- Reason rules --------------------------------------------------------------

TEST(RegionReasonsTest, CaseTable) {
  struct Case {
    const char* name;
    std::function<void(layout::Page&)> build;
    std::vector<std::string> reasons;  // of the page's paragraphs after classification
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"invalid page",
       [&](layout::Page& p) {
         p.width = 0;
         p.paragraphs.push_back(BlockOf(72, 300, 300, 10, 2, 14));
       },
       {"invalid_page_geometry"}},
      {"raster composition",
       [](layout::Page& p) {
         p.raster_composition = true;
         p.paragraphs.push_back(BlockOf(72, 300, 300, 10, 2, 14));
       },
       {"raster_composition"}},
      {"NaN box", [&](layout::Page& p) { p.paragraphs.push_back(BlockOf(72, 300, 300, 10, 2, 14)); p.paragraphs[0].top = nan; },
       {"invalid_paragraph_geometry"}},
      {"second run rotated",
       [](layout::Page& p) {
         p.paragraphs.push_back(BlockOf(72, 300, 300, 10, 2, 14));
         p.paragraphs[0].runs[1].rotation = 5;
         p.shapes.push_back(RectShape(72, 300, 300, 30, 50));
       },
       {"rotated_text"}},
      {"shape and table over a paragraph: the later test wins",
       [](layout::Page& p) {
         p.paragraphs.push_back(BlockOf(72, 300, 300, 10, 2, 14, 1));
         p.shapes.push_back(RectShape(72, 300, 300, 30, 50));
         p.tables.push_back(GridTable(100, 305, 100, 20, 1, 1));
       },
       {"intersecting_table_region"}},
      {"shape painted over a paragraph",
       [](layout::Page& p) {
         p.paragraphs.push_back(BlockOf(72, 300, 300, 10, 2, 14, 1));
         p.shapes.push_back(RectShape(72, 300, 300, 30, 50));
       },
       {"intersecting_vector_paint"}},
      // The two lines run 72..372 across and 300..326 down.
      {"frame drawn around a paragraph after it",
       [](layout::Page& p) {
         p.paragraphs.push_back(BlockOf(72, 300, 300, 10, 2, 14, 1));
         p.shapes.push_back(OutlineShape(66, 294, 312, 40, 1, 50));
       },
       {""}},
      {"outline whose side crosses a paragraph's lines",
       [](layout::Page& p) {
         p.paragraphs.push_back(BlockOf(72, 300, 300, 10, 2, 14, 1));
         p.shapes.push_back(OutlineShape(200, 294, 200, 40, 1, 50));
       },
       {"intersecting_vector_paint"}},
      {"shape painted behind a paragraph",
       [](layout::Page& p) {
         p.paragraphs.push_back(BlockOf(72, 300, 300, 10, 2, 14, 10));
         p.shapes.push_back(RectShape(72, 300, 300, 30, 5));
       },
       {""}},
      {"499 pt page, top 10",
       [](layout::Page& p) {
         p.height = 499;
         p.paragraphs.push_back(BlockOf(72, 10, 300, 10, 2, 14));
       },
       {""}},
      {"792 pt page, top 23.9",
       [](layout::Page& p) { p.paragraphs.push_back(BlockOf(72, 23.9, 300, 10, 2, 14)); },
       {"page_edge_text"}},
      {"side by side without a column section",
       [](layout::Page& p) {
         p.paragraphs.push_back(BlockOf(72, 300, 200, 10, 3, 14, 1));
         p.paragraphs.push_back(BlockOf(320, 300, 200, 10, 3, 14, 20));
       },
       {"parallel_text_columns", "parallel_text_columns"}},
      {"overlapping boxes",
       [](layout::Page& p) {
         p.paragraphs.push_back(BlockOf(72, 300, 200, 10, 3, 14, 1));
         p.paragraphs.push_back(BlockOf(200, 310, 200, 10, 3, 14, 20));
       },
       {"intersecting_text_regions", "intersecting_text_regions"}},
      {"one-line note beside a four-line paragraph",
       [](layout::Page& p) {
         p.paragraphs.push_back(BlockOf(72, 300, 300, 10, 4, 14, 1));
         p.paragraphs.push_back(ParagraphOf({GeoRun(420, 300, 60, 10, "note", 30)}));
       },
       {"", "adjacent_side_text"}},
      // Boxes 1.2 em tall, lines 1.15 em apart: the heading's box reaches
      // 0.6 pt into the block's, its text ends above the block's text.
      {"one-line heading right above a single-spaced block",
       [](layout::Page& p) {
         std::vector<layout::TextRun> heading = {GeoRun(72, 300, 60, 12, "Heading", 1)};
         std::vector<layout::TextRun> block;
         for (int i = 0; i < 3; ++i) block.push_back(GeoRun(72, 313.8 + 13.8 * i, 300, 12, "line text here", 2 + i));
         for (layout::TextRun& run : heading) run.height = 14.4;
         for (layout::TextRun& run : block) run.height = 14.4;
         p.paragraphs.push_back(ParagraphOf(heading));
         p.paragraphs.push_back(ParagraphOf(block));
       },
       {"", ""}},
      {"one-line note beside the last line of a block",
       [](layout::Page& p) {
         p.paragraphs.push_back(BlockOf(72, 300, 300, 10, 4, 14, 1));
         p.paragraphs.push_back(ParagraphOf({GeoRun(420, 342, 60, 10, "note", 30)}));
       },
       {"", "adjacent_side_text"}},
      {"semantic orders 3, 5, 4",
       [](layout::Page& p) {
         for (int i = 0; i < 3; ++i) p.paragraphs.push_back(BlockOf(72, 100 + 60.0 * i, 300, 10, 2, 14));
         p.paragraphs[0].structure_order = 3;
         p.paragraphs[1].structure_order = 5;
         p.paragraphs[2].structure_order = 4;
       },
       {"", "semantic_order_geometry_conflict", "semantic_order_geometry_conflict"}},
      {"overlapping glyph advances",
       [](layout::Page& p) {
         p.paragraphs.push_back(ParagraphOf({GeoRun(72, 300, 100, 10, "abc"), GeoRun(150, 300, 100, 10, "de")}));
       },
       {"overlapping_glyph_advances"}},
  };
  for (const Case& c : cases) {
    layout::Page page = PageOf(612, 792);
    c.build(page);
    const PageFlowPlan plan = Classify(page);
    EXPECT_EQ(plan.paragraphReasons, c.reasons) << c.name;
  }
}

TEST(RegionReasonsTest, RunCountLimit) {
  for (auto [count, reason] : {std::pair{65536, ""}, std::pair{65537, "region_complexity_limit"}}) {
    layout::Page page = PageOf(612, 792);
    layout::Paragraph p;
    p.left = 72;
    p.top = 300;
    p.width = 10;
    p.height = 10;
    p.runs.assign(static_cast<std::size_t>(count), PlainRun(72, 300, 0.0001, 10, ""));
    page.paragraphs.push_back(std::move(p));
    PageFlowPlan plan;
    plan.paragraphReasons.resize(1);
    RegionContext context;
    context.pageValid = true;
    context.topOrder = {0};
    AssignParagraphReasons(page, plan, context);
    // 65,536 empty runs go on to the region tests; the glyph test passes.
    EXPECT_EQ(plan.paragraphReasons[0], reason) << count;
  }
}

TEST(RegionReasonsTest, TableReasons) {
  layout::Page page = PageOf(612, 792);
  layout::LayoutTable table = GridTable(72, 300, 200, 40, 1, 2);
  // A tilt inside the table check's 0.5 degree tolerance is no reason; a
  // cell run beyond the page edge is.
  table.cells[0].runs[0].rotation = 0.4;
  table.cells[1].runs[0].left = 700;
  page.tables.push_back(table);
  page.tables.push_back(GridTable(72, 500, 200, 40, 1, 2));
  page.paragraphs.push_back(ParagraphOf({GeoRun(400, 505, 100, 10, "beside", 1)}));
  const PageFlowPlan plan = Classify(page);
  EXPECT_EQ(plan.paragraphReasons, std::vector<std::string>{""});
  EXPECT_EQ(plan.tableReasons,
            (std::vector<std::string>{"table_cell_text_outside_page", "table_shares_text_vertical_band"}));
}

// Text on a table's rows keeps the table out of the flow only when that text
// flows too: two flowing blocks cannot share a Word line, but a paragraph
// already set in its own box leaves the rows to the table.
TEST(RegionReasonsTest, TextBesideATableKeepsItPositionedOnlyWhenItFlows) {
  struct Case {
    const char* name;
    double top;      // of the one-line paragraph to the right of the table at 500..540
    double rotation; // a turned line is positioned
    std::string paragraph_reason;
    std::string table_reason;
  };
  const Case cases[] = {
      {"flowing, on the rows", 505, 0, "", "table_shares_text_vertical_band"},
      {"turned, on the rows", 505, 45, "rotated_text", ""},
      {"flowing, below the rows", 560, 0, "", ""},
  };
  for (const Case& c : cases) {
    layout::Page page = PageOf(612, 792);
    page.tables.push_back(GridTable(72, 500, 200, 40, 1, 2));
    page.paragraphs.push_back(ParagraphOf({GeoRun(400, c.top, 100, 10, "beside", 1)}));
    page.paragraphs[0].runs[0].rotation = c.rotation;
    const PageFlowPlan plan = Classify(page);
    EXPECT_EQ(plan.paragraphReasons, std::vector<std::string>{c.paragraph_reason}) << c.name;
    EXPECT_EQ(plan.tableReasons, std::vector<std::string>{c.table_reason}) << c.name;
    const bool table_flows = std::any_of(plan.nativeBlocks.begin(), plan.nativeBlocks.end(), [](const NativeBlock& b) {
      return b.kind == FlowBlockKind::kTable && b.index == 0;
    });
    EXPECT_EQ(table_flows, c.table_reason.empty()) << c.name;
  }
}

// Two tables on the same rows cannot both flow. One nested in a cell of the
// other goes into its own box over the outer table, which flows; tables side
// by side, or one across two cells of the other, both stay where they are.
TEST(RegionReasonsTest, ATableNestedInACellLeavesTheOuterTableToFlow) {
  // The outer table runs 72..522 across and 270..384 down in 3 x 3 cells of
  // 150 x 38; its middle cell spans 222..372 and 308..346.
  struct Case {
    const char* name;
    layout::LayoutTable second;
    std::vector<std::string> reasons;  // outer, second
    std::size_t holder = 4;             // the outer cell whose text the second table holds
  };
  const Case cases[] = {
      {"in the middle cell", GridTable(228, 310, 140, 30, 2, 2), {"", "parallel_table_regions"}},
      {"touching the middle cell's edges", GridTable(222, 308, 150, 38, 2, 2), {"", "parallel_table_regions"}},
      {"across two cells", GridTable(300, 310, 140, 30, 2, 2),
       {"parallel_table_regions", "parallel_table_regions"}},
      {"beside the table", GridTable(530, 300, 60, 30, 1, 1), {"parallel_table_regions", "parallel_table_regions"}},
      // Rows of 15 pt: its top rule 4 pt above the outer table's first text
      // line is still in the first cell; a whole row of 20 pt above is not.
      {"rising 4 pt above the table from its first cell", GridTable(78, 266, 140, 30, 2, 2),
       {"", "parallel_table_regions"}, 0},
      {"a row above the table", GridTable(78, 250, 140, 40, 2, 2),
       {"parallel_table_regions", "parallel_table_regions"}, 0},
      // 4 pt past the middle cell's bottom, within half a row, but into the
      // cell below.
      {"reaching into the cell below", GridTable(228, 310, 140, 40, 2, 2),
       {"parallel_table_regions", "parallel_table_regions"}},
  };
  for (const Case& c : cases) {
    layout::Page page = PageOf(612, 792);
    layout::LayoutTable outer = GridTable(72, 270, 450, 114, 3, 3);
    outer.cells[c.holder].runs.clear();  // the nested table holds that cell's text
    page.tables = {outer, c.second};
    const PageFlowPlan plan = Classify(page);
    EXPECT_EQ(plan.tableReasons, c.reasons) << c.name;
  }
}

// One shape painted over the two-cell table 72..272 across, 300..340 down
// (cells split at 172), and the reason that keeps the table positioned.
struct ShapeOverTableCase {
  const char* name;
  layout::Shape shape;
  std::string table_reason;
};

void ExpectTableReasonsUnderShapes(std::span<const ShapeOverTableCase> cases) {
  for (const ShapeOverTableCase& c : cases) {
    layout::Page page = PageOf(612, 792);
    page.tables.push_back(GridTable(72, 300, 200, 40, 1, 2));
    page.shapes.push_back(c.shape);
    const PageFlowPlan plan = Classify(page);
    EXPECT_EQ(plan.tableReasons, std::vector<std::string>{c.table_reason}) << c.name;
  }
}

// A stroke painted after the table (over it on the page) keeps the table
// positioned only where its line passes over the table; a frame drawn
// around the table or around the page encloses it without touching it.
TEST(RegionReasonsTest, StrokesOverATableCountWhereTheirLinesPass) {
  const auto stroked = [](std::vector<layout::PathElement> path, double width) {
    layout::Shape s;
    s.path = std::move(path);
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (const layout::PathElement& e : s.path) {
      if (e.kind == layout::kClosePath) continue;
      left = std::min(left, e.x1);
      top = std::min(top, e.y1);
      right = std::max(right, e.x1);
      bottom = std::max(bottom, e.y1);
    }
    s.left = left;
    s.top = top;
    s.width = right - left;
    s.height = bottom - top;
    s.strokes = true;
    s.stroke_width = width;
    s.paint_order = 100;  // after every cell run
    return s;
  };
  const auto rectangle = layout::ruled_fixture::RectanglePath;
  using Case = ShapeOverTableCase;
  // The table spans 72..272 across and 300..340 down.
  const Case cases[] = {
      {"page frame", stroked(rectangle(6, 6, 606, 786), 1), ""},
      {"frame 3 pt around the table", stroked(rectangle(69, 297, 275, 343), 1), ""},
      // A line's own half width keeps it 0.5 pt off the table; the rule
      // keeps a whole width and half a point more of room for joins.
      {"frame 1 pt around, 1 pt line", stroked(rectangle(71, 299, 273, 341), 1), "table_intersects_vector_paint"},
      {"line across a row", stroked({{layout::kMoveTo, 60, 320}, {layout::kLineTo, 290, 320}}, 1),
       "table_intersects_vector_paint"},
      {"frame whose closing side crosses the table",
       stroked({{layout::kMoveTo, 50, 320}, {layout::kLineTo, 50, 250}, {layout::kLineTo, 300, 250},
                {layout::kLineTo, 300, 320}, {layout::kClosePath}},
               1),
       "table_intersects_vector_paint"},
      {"curve bulging into the table",
       stroked({{layout::kMoveTo, 50, 290}, {layout::kCurveTo, 150, 330, 200, 330, 300, 290}}, 1),
       "table_intersects_vector_paint"},
      {"filled frame around the page", RectShape(6, 6, 600, 780, 100), "table_intersects_vector_paint"},
  };
  ExpectTableReasonsUnderShapes(cases);
}

// A mark painted over a table inside one cell and clear of every run (a
// circled sign or a check box beside a cell's text) stays in front of the
// table, which flows under it at the same place; a mark over text, across
// a cell edge or reaching text with its line keeps the table positioned.
TEST(RegionReasonsTest, AMarkBesideACellsTextLeavesTheTableToFlow) {
  using Case = ShapeOverTableCase;
  // The table spans 72..272 across and 300..340 down in two cells split at
  // 172; each cell's run is 20 x 8 at 2 pt in from its top left corner
  // (74..94 and 174..194 across, 302..310 down).
  const Case cases[] = {
      {"filled mark beside the first cell's text", RectShape(120, 312, 9, 9, 100), ""},
      {"outlined circle beside the second cell's text", OutlineShape(200, 312, 9, 9, 1, 100), ""},
      {"filled mark over the first cell's text", RectShape(76, 303, 9, 6, 100), "table_intersects_vector_paint"},
      {"mark across the edge between the cells", RectShape(166, 312, 12, 9, 100), "table_intersects_vector_paint"},
      // 195..204 clears the run, but a 4 pt line reaches 2 pt out, to 193.
      {"thick outline reaching the text", OutlineShape(195, 302, 9, 6, 4, 100), "table_intersects_vector_paint"},
  };
  ExpectTableReasonsUnderShapes(cases);
}

// A 12 pt line at top 300 has its baseline at 309.6 and its descent down to
// 312, while its 1.2 em box reaches 314.4. A table set right below the text
// meets only the box; one whose top rises into the descent meets the text,
// which then goes into its own box over the table (boxes do not push the
// flow), and the table still flows.
TEST(RegionReasonsTest, LineRightAboveATable) {
  struct Case {
    double table_top;
    std::string paragraph_reason;
    std::string table_reason;
  };
  const std::vector<Case> cases = {
      {312.7, "", ""},
      {311.6, "", ""},  // 0.4 into the descent: within the half point
      {311.4, "intersecting_table_region", ""},
      {310.5, "intersecting_table_region", ""},
  };
  for (const Case& c : cases) {
    layout::Page page = PageOf(612, 792);
    layout::TextRun line = GeoRun(72, 300, 300, 12, "line right above", 1);
    line.height = 14.4;
    page.paragraphs.push_back(ParagraphOf({line}));
    page.tables.push_back(GridTable(72, c.table_top, 300, 40, 1, 2));
    const PageFlowPlan plan = Classify(page);
    EXPECT_EQ(plan.paragraphReasons, std::vector<std::string>{c.paragraph_reason}) << c.table_top;
    EXPECT_EQ(plan.tableReasons, std::vector<std::string>{c.table_reason}) << c.table_top;
  }
}

TEST(PositionedContentTest, LooseRunsBecomeLineParagraphsSplitAtRunBands) {
  layout::Page page = PageOf(612, 792);
  layout::TextRun tagged = GeoRun(72, 300, 100, 10, "figure", 1);
  layout::StructureTag figure;
  figure.structure_type = "Figure";
  tagged.semantic_path = {figure};
  page.text_runs = {tagged, GeoRun(300, 400, 100, 10, "right", 3), GeoRun(72, 400, 100, 10, "left", 2)};
  layout::PageRunBands bands;
  bands.bands.push_back({172, 300, 390, 420, 3, 3, 0});
  const PageFlowPlan plan = Classify(page, bands);
  EXPECT_EQ(plan.textReasons, (std::vector<std::string>{"unresolved_semantic_structure"}));
  ASSERT_EQ(page.paragraphs.size(), 2u);  // the band keeps the two runs apart
  EXPECT_EQ(page.paragraphs[0].runs[0].text, "left");
  EXPECT_EQ(page.paragraphs[0].paint_order, 2u);
  // Side by side on one line without a column section.
  EXPECT_EQ(plan.paragraphReasons, (std::vector<std::string>{"parallel_text_columns", "parallel_text_columns"}));
}

// A usable link region over (x0, y0)-(x1, y1).
layout::LinkRegion LinkOver(double x0, double y0, double x1, double y1) {
  layout::LinkRegion link;
  link.x0 = x0;
  link.y0 = y0;
  link.x1 = x1;
  link.y1 = y1;
  link.uri = "https://example.org/";
  link.paint_order = 99;
  return link;
}

TEST(PositionedContentTest, LinkOfFlowingTextOnlyIsNative) {
  layout::Page page = PageOf(612, 792);
  page.text_runs = {GeoRun(72, 400, 100, 10, "left", 2)};
  page.link_regions.push_back(LinkOver(70, 398, 175, 412));
  const PageFlowPlan plan = Classify(page);
  EXPECT_EQ(plan.nativeLinks, (std::vector<bool>{true}));
  EXPECT_EQ(page.paragraphs[0].runs[0].link_region_index, 1u);
}

TEST(PositionedContentTest, LinkOfPositionedTextIsNotNative) {
  layout::Page page = PageOf(612, 792);
  page.paragraphs.push_back(BlockOf(72, 300, 300, 10, 2, 14, 1));
  page.text_runs = {GeoRun(72, 500, 100, 10, "loose", 9)};
  page.text_runs[0].fill_alpha = 0.5;  // positioned: a paint effect
  page.link_regions.push_back(LinkOver(70, 498, 175, 512));
  const PageFlowPlan plan = Classify(page);
  EXPECT_EQ(page.text_runs[0].link_region_index, 1u);
  EXPECT_EQ(plan.nativeLinks, (std::vector<bool>{false}));
  EXPECT_EQ(plan.textReasons, (std::vector<std::string>{"text_paint_effect"}));
}

layout::Paragraph TwoLines() {
  return ParagraphOf({GeoRun(72, 300, 200, 10, "a line", 1), GeoRun(72, 314, 150, 10, "ends here", 2)});
}

// A 6 pt mark raised 3 pt above the last line (baseline 322), 1 pt after it.
layout::Paragraph Mark(std::uint64_t paint) { return ParagraphOf({GeoRun(223, 319 - 4.8, 4, 6, "1", paint)}); }

TEST(PositionedContentTest, FootnoteMarkContinuesTheLastLine) {
  layout::Page page = PageOf(612, 792);
  page.paragraphs = {TwoLines(), Mark(4)};
  Classify(page);
  ASSERT_EQ(page.paragraphs.size(), 1u);
  ASSERT_EQ(page.paragraphs[0].runs.size(), 3u);
  EXPECT_EQ(page.paragraphs[0].runs[2].explicit_baseline, 322.0);
  EXPECT_EQ(page.paragraphs[0].runs[2].vertical_align, 0);  // continued, not made a superscript

  struct Case {
    std::uint64_t paint;
    bool continues;
  } cases[] = {{3, true}, {6, true}, {7, false}, {2, false}};
  for (const Case& c : cases) EXPECT_EQ(CanContinueLastLine(TwoLines(), Mark(c.paint), {}).has_value(), c.continues) << c.paint;
  layout::Paragraph far = Mark(4);
  far.runs[0].left = 228.01;  // gap 6.01 > half the line's size
  far.left = 228.01;
  EXPECT_FALSE(CanContinueLastLine(TwoLines(), far, {}));
}

// A tagged producer places every glyph with its own operator: the last line's
// last word "ends" is four pieces (operations 2 to 5), which the layout joins
// into one run, and the line's tail " here" is a paragraph of its own painted
// right after it. It continues the line counted from the word's last piece,
// as it did while the pieces stood apart; a tail painted five operations
// after that piece does not.
TEST(PositionedContentTest, TheTailOfALineContinuesAWordJoinedFromGlyphs) {
  auto earlier = [] {
    std::vector<layout::TextRun> runs{GeoRun(72, 300, 200, 10, "a line", 1)};
    const std::string word = "ends";
    for (std::size_t i = 0; i < word.size(); ++i) {
      runs.push_back(GeoRun(72 + 5.0 * static_cast<double>(i), 314, 5, 10, word.substr(i, 1), 2 + i));
    }
    layout::Page page = PageOf(612, 792);
    page.paragraphs.push_back(ParagraphOf(std::move(runs)));
    page = layout::CoalesceTextRuns(std::move(page));
    return page.paragraphs[0];
  };
  ASSERT_EQ(earlier().runs.size(), 2u);
  ASSERT_EQ(earlier().runs[1].text, "ends");
  struct Case {
    std::uint64_t paint;
    bool continues;
  } cases[] = {{6, true}, {8, true}, {9, true}, {10, false}};
  for (const Case& c : cases) {
    const layout::Paragraph tail = ParagraphOf({GeoRun(92, 314, 25, 10, " here", c.paint)});
    EXPECT_EQ(CanContinueLastLine(earlier(), tail, {}).has_value(), c.continues) << c.paint;
  }
  layout::Page page = PageOf(612, 792);
  page.paragraphs = {earlier(), ParagraphOf({GeoRun(92, 314, 25, 10, " here", 8)})};
  Classify(page);
  ASSERT_EQ(page.paragraphs.size(), 1u);
  EXPECT_EQ(page.paragraphs[0].runs.size(), 3u);
}

TEST(PositionedContentTest, PictureNearTheBottomStaysPositioned) {
  layout::Page page = PageOf(612, 792);
  page.paragraphs.push_back(BlockOf(72, 100, 468, 10, 2, 14, 1));
  page.images.push_back(PictureAt(156, 600, 300, 144.1, 10));  // bottom 744.1 > 744
  EXPECT_EQ(Classify(page).nativeImages, (std::vector<bool>{false}));
}

// ---- Column sections -------------------------------------------------------------

TEST(ColumnSectionTest, PitchOf71And72Points) {
  auto cluster = [](double left) { return ColumnCandidate{left, 200, 100, 0, 100, {0, 1}}; };
  EXPECT_FALSE(ChooseColumnPair({cluster(100), cluster(171)}, {}, 10, 612));
  EXPECT_EQ(ChooseColumnPair({cluster(100), cluster(172)}, {}, 10, 612), (std::pair<std::size_t, std::size_t>{0, 1}));
  // A narrow band elsewhere makes the pair inadmissible; one in the gutter
  // (tall enough) admits it.
  layout::PageRunBands bands;
  bands.bands.push_back({400, 410, 0, 100, 1, 1, 0});
  EXPECT_FALSE(ChooseColumnPair({cluster(100), cluster(172)}, bands, 10, 612));
  bands.bands.push_back({130, 140, 0, 30, 1, 1, 0});
  EXPECT_TRUE(ChooseColumnPair({cluster(100), cluster(172)}, bands, 10, 612).has_value());
  bands.bands.back().bottom = 29.9;
  EXPECT_FALSE(ChooseColumnPair({cluster(100), cluster(172)}, bands, 10, 612));
}

TEST(ColumnSectionTest, CaseTable) {
  struct Case {
    const char* name;
    std::function<void(layout::Page&)> build;
    bool section;
  } cases[] = {
      {"two columns", [](layout::Page& p) { AddTwoColumns(p); }, true},
      {"page width 0", [](layout::Page& p) { AddTwoColumns(p); p.width = 0; }, false},
      {"half of eight paragraphs monospace",
       [](layout::Page& p) {
         AddTwoColumns(p);
         p.paragraphs.push_back(BlockOf(72, 400, 220, 10, 2, 14, 500));
         p.paragraphs.push_back(BlockOf(320, 400, 220, 10, 2, 14, 600));
         for (int i = 0; i < 4; ++i)
           for (auto& r : p.paragraphs[i].runs) r.font_family = "Courier New";
       },
       false},
      {"three of seven monospace",
       [](layout::Page& p) {
         AddTwoColumns(p);
         p.paragraphs.push_back(BlockOf(72, 400, 220, 10, 2, 14, 500));
         for (int i = 0; i < 4; ++i)
           for (auto& r : p.paragraphs[i].runs) r.font_family = "Courier New";
       },
       true},
      {"one paragraph per column and a leading table: three blocks",
       [](layout::Page& p) {
         p.tables.push_back(GridTable(72, 60, 468, 50, 2, 3));
         p.paragraphs.push_back(BlockOf(72, 130, 220, 10, 4, 14, 100));
         p.paragraphs.push_back(BlockOf(320, 130, 220, 10, 4, 14, 110));
       },
       false},
  };
  for (const Case& c : cases) {
    layout::Page page = PageOf(612, 792);
    c.build(page);
    std::vector<std::string> reasons(page.paragraphs.size());
    DocumentFlow flow;
    const auto blocks = PlanColumnSection(page, reasons, {}, flow);
    EXPECT_EQ(blocks.has_value(), c.section) << c.name;
  }
}

// The columns run at x 72 and 320, 220 wide, their paragraphs end at 326.
// A table inside one column flows in that column after its paragraphs, and
// a table in the other column on the same rows is no neighbour of it; one
// across the gutter belongs to neither column.
TEST(ColumnSectionTest, ATableInOneColumnFlowsInThatColumn) {
  struct Case {
    const char* name;
    std::vector<layout::LayoutTable> tables;
    std::vector<std::string> table_reasons;
    std::string blocks;  // kind index column, "full" for a full-width block
  };
  const std::string columns = "p0 c0, p2 c0, p4 c0, ";
  const Case cases[] = {
      {"one in each column",
       {GridTable(72, 340, 200, 40, 2, 2), GridTable(320, 340, 200, 40, 2, 2)},
       {"", ""},
       "p0 c0, p2 c0, p4 c0, t0 c0, p1 c1, p3 c1, p5 c1, t1 c1, "},
      {"one in the second column", {GridTable(320, 340, 200, 40, 2, 2)}, {""},
       columns + "p1 c1, p3 c1, p5 c1, t0 c1, "},
      {"across both columns below them", {GridTable(72, 340, 468, 40, 2, 3)}, {""},
       columns + "p1 c1, p3 c1, p5 c1, t0 full, "},
      {"across the gutter", {GridTable(200, 340, 200, 40, 2, 2)}, {"outside_column_flow"},
       columns + "p1 c1, p3 c1, p5 c1, "},
  };
  for (const Case& c : cases) {
    layout::Page page = PageOf(612, 792);
    AddTwoColumns(page);
    page.tables = c.tables;
    const PageFlowPlan plan = Classify(page);
    EXPECT_EQ(plan.flow.column_count, 2u) << c.name;
    EXPECT_EQ(plan.tableReasons, c.table_reasons) << c.name;
    std::string blocks;
    for (const NativeBlock& b : plan.nativeBlocks) {
      blocks += (b.kind == FlowBlockKind::kTable ? "t" : "p") + std::to_string(b.index) +
                (b.full_width ? std::string(" full") : " c" + std::to_string(b.column)) + ", ";
    }
    EXPECT_EQ(blocks, c.blocks) << c.name;
  }
}

TEST(ColumnSectionTest, SingleHeadingAboveTheColumnsIsOutsideTheFlow) {
  layout::Page page = PageOf(612, 792);
  page.paragraphs.push_back(ParagraphOf({GeoRun(72, 80, 468, 14, "A title across both columns", 1)}));
  AddTwoColumns(page);
  const PageFlowPlan plan = Classify(page);
  EXPECT_EQ(plan.flow.column_count, 2u);
  EXPECT_EQ(plan.paragraphReasons[0], "outside_column_flow");
  EXPECT_EQ(plan.nativeBlocks.size(), 6u);
}

// Two listings side by side under their titles, the left one of short lines
// (130 pt, narrower than the least column width, 153 pt, a quarter of the
// page), and a closing note across both. Sizes 9, 9, 12, 12, 14: the median
// size is 12.
void AddListingColumns(layout::Page& page, int left_lines_per_paragraph) {
  page.paragraphs.push_back(BlockOf(72, 100, 100, 12, 1, 14, 1));
  for (int top = 120; top < 408; top += 12 * left_lines_per_paragraph) {
    page.paragraphs.push_back(BlockOf(72, top, 130, 9, left_lines_per_paragraph, 12, 10 + top));
  }
  page.paragraphs.push_back(BlockOf(320, 100, 130, 12, 1, 14, 1000));
  page.paragraphs.push_back(BlockOf(320, 120, 200, 9, 8, 12, 1010));
  page.paragraphs.push_back(BlockOf(72, 430, 468, 14, 2, 17, 2000));
}

// The section the planner makes of the page's paragraphs, all free to flow.
std::optional<std::vector<NativeBlock>> SectionOf(const layout::Page& page, DocumentFlow& flow) {
  return PlanColumnSection(page, std::vector<std::string>(page.paragraphs.size()), {}, flow);
}

TEST(ColumnSectionTest, ListingOfShortLinesIsAColumnAndTheClosingNoteFollowsAtFullWidth) {
  layout::Page page = PageOf(612, 792);
  AddListingColumns(page, 24);
  DocumentFlow flow;
  const auto planned = SectionOf(page, flow);
  ASSERT_TRUE(planned.has_value());
  // The left column takes the least width; the gap is what is left of the
  // 248 pt pitch; the last column reaches the note's right edge, 540, so the
  // right margin is 612 - 540.
  EXPECT_EQ(flow.column_count, 2u);
  EXPECT_EQ(flow.left_margin, 72.0);
  EXPECT_EQ(flow.column_widths, (std::vector<double>{153.0, 220.0}));
  EXPECT_EQ(flow.column_gaps, (std::vector<double>{95.0}));
  EXPECT_EQ(flow.right_margin, 72.0);
  std::vector<std::string> blocks;
  for (const NativeBlock& b : *planned) {
    blocks.push_back(std::to_string(b.index) + (b.full_width ? " full" : " column " + std::to_string(b.column)));
  }
  EXPECT_EQ(blocks, (std::vector<std::string>{"0 column 0", "1 column 0", "2 column 1", "3 column 1", "4 full"}));
}

TEST(ColumnSectionTest, ShortLineAstrideTheGutterBelowTheColumnsStaysOutOfTheSection) {
  layout::Page page = PageOf(612, 792);
  AddListingColumns(page, 24);
  page.paragraphs.push_back(BlockOf(200, 760, 140, 9, 1, 12, 3000));  // a line from 200 to 340
  DocumentFlow flow;
  const auto planned = SectionOf(page, flow);
  ASSERT_TRUE(planned.has_value());
  EXPECT_TRUE(std::ranges::none_of(*planned, [](const NativeBlock& b) { return b.index == 5; }));
}

TEST(ColumnSectionTest, NarrowStripOfOneLineParagraphsIsNoColumn) {
  layout::Page page = PageOf(612, 792);
  AddListingColumns(page, 1);
  DocumentFlow flow;
  EXPECT_FALSE(SectionOf(page, flow).has_value());
  EXPECT_EQ(flow.column_count, 1u);
}

// ---- Step budget -----------------------------------------------------------------

TEST(StepBudgetTest, ExhaustedPairLoopLimitsTheUnjudgedParagraphs) {
  layout::Page page = PageOf(612, 792);
  // Six one-line paragraphs whose rows all overlap: fifteen pairs.
  for (int i = 0; i < 6; ++i) page.paragraphs.push_back(BlockOf(72 + 80.0 * i, 300, 60, 10, 1, 14, 1 + i));
  PageFlowPlan plan;
  plan.paragraphReasons.resize(6);
  RegionContext context;
  context.pageValid = true;
  context.topOrder = {0, 1, 2, 3, 4, 5};
  context.stepBudget = 3;  // pairs (0, 1), (0, 2) and (0, 3)
  EXPECT_TRUE(AssignParagraphPairReasons(page, plan, context));
  EXPECT_EQ(plan.paragraphReasons,
            (std::vector<std::string>{"parallel_text_columns", "parallel_text_columns", "parallel_text_columns",
                                      "parallel_text_columns", "region_complexity_limit", "region_complexity_limit"}));
  PageFlowPlan full;
  full.paragraphReasons.resize(6);
  context.stepBudget = 15;
  EXPECT_FALSE(AssignParagraphPairReasons(page, full, context));
  for (const auto& r : full.paragraphReasons) EXPECT_EQ(r, "parallel_text_columns");
}

TEST(StepBudgetTest, ExhaustedJoinStepPositionsEveryParagraph) {
  layout::Page page = PageOf(612, 792);
  page.paragraphs.push_back(BlockOf(50, 100, 200, 12, 3, 14, 1));
  page.paragraphs.push_back(BlockOf(400, 300, 100, 12, 3, 14, 10));
  PageFlowPlan plan;
  ClassifyPagePositionedContent(page, plan, {}, 1);
  EXPECT_EQ(plan.paragraphReasons,
            (std::vector<std::string>{"region_complexity_limit", "region_complexity_limit"}));
  EXPECT_EQ(plan.enabled, 0);
  EXPECT_EQ(page.warnings.size(), 1u);
}

// ---- Broken geometry ---------------------------------------------------------------

TEST(PositionedContentRandomTest, BrokenGeometryClassifiesWithoutFault) {
  std::mt19937_64 random(20261217);
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), -5.0, 0.0};
  auto value = [&](double lo, double hi) {
    if (random() % 8 == 0) return specials[random() % 5];
    return lo + (hi - lo) * static_cast<double>(random() % 10000) / 10000.0;
  };
  auto paint = [&]() -> std::uint64_t { return random() % 4 == 0 ? 0 : random() % 6; };
  auto run = [&]() {
    layout::TextRun r = random() % 2 ? GeoRun(value(0, 600), value(0, 780), value(-5, 200), value(-1, 20), "ab 12", paint())
                                     : PlainRun(value(0, 600), value(0, 780), value(-5, 200), value(-1, 20), "x", paint());
    r.width = value(-5, 200);
    r.height = value(-1, 20);
    if (random() % 5 == 0) r.explicit_baseline = value(0, 800);
    return r;
  };
  for (int iteration = 0; iteration < 60; ++iteration) {
    Document document;
    for (int p = 0; p < 3; ++p) {
      layout::Page page = PageOf(random() % 10 == 0 ? value(-1, 1) : 612, 792);
      const int paragraphs = static_cast<int>(random() % 12);
      for (int i = 0; i < paragraphs; ++i) {
        std::vector<layout::TextRun> runs;
        const int count = static_cast<int>(random() % 5);
        for (int k = 0; k < count; ++k) runs.push_back(run());
        layout::Paragraph para = ParagraphOf(runs);
        if (random() % 4 == 0) para.width = value(-10, 300);
        if (random() % 6 == 0) para.structure_order = random() % 4;
        page.paragraphs.push_back(std::move(para));
      }
      for (int i = static_cast<int>(random() % 6); i > 0; --i) page.text_runs.push_back(run());
      for (int i = static_cast<int>(random() % 6); i > 0; --i) {
        layout::Shape s = RectShape(value(0, 600), value(0, 780), value(-5, 300), value(-5, 300), paint());
        s.strokes = random() % 2 == 1;
        page.shapes.push_back(s);
      }
      for (int i = static_cast<int>(random() % 3); i > 0; --i)
        page.images.push_back(PictureAt(value(0, 600), value(0, 780), value(-5, 300), value(-5, 300), paint()));
      if (random() % 3 == 0) page.tables.push_back(GridTable(value(0, 300), value(0, 700), value(-5, 300), 40, 2, 2));
      if (random() % 3 == 0) {
        layout::LinkRegion link;
        link.x1 = value(0, 600);
        link.y1 = value(0, 700);
        page.link_regions.push_back(link);
        if (!page.text_runs.empty()) page.text_runs[0].link_region_index = 1 + random() % 3;
      }
      document.pages.push_back(std::move(page));
    }
    document = ClassifyPositionedContent(std::move(document));
    ASSERT_EQ(document.page_flow_plans.size(), document.pages.size());
    for (std::size_t p = 0; p < document.pages.size(); ++p) {
      const layout::Page& page = document.pages[p];
      const PageFlowPlan& plan = document.page_flow_plans[p];
      ASSERT_EQ(plan.paragraphReasons.size(), page.paragraphs.size());
      ASSERT_EQ(plan.textReasons.size(), page.text_runs.size());
      ASSERT_EQ(plan.tableReasons.size(), page.tables.size());
      ASSERT_EQ(plan.nativeImages.size(), page.images.size());
      ASSERT_EQ(plan.nativeLinks.size(), page.link_regions.size());
      for (const auto& r : plan.textReasons) EXPECT_FALSE(r.empty());
      EXPECT_EQ(plan.enabled, !plan.nativeBlocks.empty());
      std::vector<bool> in_block(page.paragraphs.size(), false), table_block(page.tables.size(), false);
      for (const NativeBlock& b : plan.nativeBlocks) {
        if (b.kind == FlowBlockKind::kTable) {
          ASSERT_LT(b.index, page.tables.size());
          EXPECT_TRUE(plan.tableReasons[b.index].empty());
          table_block[b.index] = true;
        } else if (b.kind == FlowBlockKind::kPicture) {
          ASSERT_LT(b.index, page.images.size());
          EXPECT_TRUE(plan.nativeImages[b.index]);
        } else {
          ASSERT_LT(b.index, page.paragraphs.size());
          EXPECT_TRUE(plan.paragraphReasons[b.index].empty());
          in_block[b.index] = true;
        }
      }
      // Every paragraph and table either has a reason or a block.
      for (std::size_t i = 0; i < page.paragraphs.size(); ++i)
        EXPECT_TRUE(!plan.paragraphReasons[i].empty() || in_block[i]) << i;
      for (std::size_t i = 0; i < page.tables.size(); ++i)
        EXPECT_TRUE(!plan.tableReasons[i].empty() || table_block[i]) << i;
      for (auto i : plan.nativeReadingOrder) ASSERT_LT(i, page.paragraphs.size());
      // Broken geometry never flows.
      for (std::size_t i = 0; i < page.paragraphs.size(); ++i) {
        const auto& para = page.paragraphs[i];
        if (!IsValidBox(para.left, para.top, para.width, para.height)) {
          EXPECT_FALSE(plan.paragraphReasons[i].empty());
        }
      }
    }
  }
}

TEST(PositionedContentPassTest, LeavesAPlannedDocumentStoryAlone) {
  Document document;
  document.pages.push_back(PageOf(612, 792));
  document.document_flow.text_containers.emplace_back();
  document = ClassifyPositionedContent(std::move(document));
  EXPECT_TRUE(document.page_flow_plans.empty());
  Document plain;
  plain.pages.push_back(PageOf(612, 792));
  plain.pages.push_back(PageOf(612, 792));
  plain = ClassifyPositionedContent(std::move(plain));
  EXPECT_EQ(plain.page_flow_plans.size(), 2u);
}

}  // namespace
}  // namespace nxpdf::docx
