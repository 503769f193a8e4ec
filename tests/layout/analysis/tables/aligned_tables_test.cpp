// Borderless tables on small pages: which candidates become tables, the
// grid and cells they get, what refuses them, and what the stage does to the
// page (runs taken out, tables sorted, caps and the area budget). Expected
// geometry is worked out by hand in the comments (size 10: margin 3).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "layout/analysis/tables/aligned_page.h"
#include "layout/analysis/tables/aligned_rows.h"
#include "layout/analysis/tables/aligned_tables.h"

namespace nxpdf::layout {
namespace {

using test::AlignedPage;

// A region/amount table: names left-aligned at x 72, amounts right-aligned
// at x 230, rows `size` high and 4 pt apart starting at `top`.
// Rows: North 1,200 / South 950 / East 12.5% / West -3 / Central 7.
void AddNumericTable(AlignedPage& p, double top, std::size_t rows, double size = 10.0, double x = 72.0,
                     const std::string& prefix = "") {
  struct Row {
    const char* name;
    double name_width;
    const char* amount;
    double amount_left;
  };
  // Each amount's left edge is 230 minus its width, which makes the column right-aligned. `rows`
  // may be at most 5, the length of this array.
  const Row data[] = {{"North", 25, "1,200", 205}, {"South", 25, "950", 215}, {"East", 20, "12.5%", 205},
                      {"West", 20, "-3", 220},     {"Central", 35, "7", 225}};
  for (std::size_t r = 0; r < rows; ++r) {
    const double y = top + (size + 4.0) * static_cast<double>(r);
    p.Add(prefix + data[r].name, x, y, data[r].name_width, size);
    // The amounts move along with `x`, so their common right edge is 230 + (x - 72), for example
    // 159 for x = 1. Widths do not scale with `size`; only heights and row distances do.
    p.Add(prefix + data[r].amount, data[r].amount_left + (x - 72.0), y, 230.0 - data[r].amount_left, size);
  }
}

// Texts in run order, used to compare which runs a page holds before and after the stage.
std::vector<std::string> Texts(const std::vector<TextRun>& runs) {
  std::vector<std::string> texts;
  for (const TextRun& run : runs) texts.push_back(run.text);
  return texts;
}

// One string per cell in the table's cell order. Several runs in a cell are joined with "|", so a
// wrongly merged cell shows up in the comparison, and a cell without runs gives an empty string.
std::vector<std::string> CellTexts(const LayoutTable& table) {
  std::vector<std::string> texts;
  for (const LayoutTableCell& cell : table.cells) {
    std::string text;
    for (const TextRun& run : cell.runs) text += (text.empty() ? "" : "|") + run.text;
    texts.push_back(text);
  }
  return texts;
}

// Works for any page object that stores left, top, width and height; all other fields keep their
// defaults. Link regions store two corners instead and are filled in by hand.
template <typename T>
T Boxed(double left, double top, double width, double height) {
  T object;
  object.left = left;
  object.top = top;
  object.width = width;
  object.height = height;
  return object;
}

void ExpectConsistent(const Page& page) {
  for (const LayoutTable& table : page.tables) {
    EXPECT_TRUE(IsConsistentTable(table, page.width, page.height)) << "table at " << table.left << "," << table.top;
  }
}

TEST(AlignedTables, BorderlessNumericTableIsFound) {
  AlignedPage p;
  AddNumericTable(p, 100, 4);
  // 3 is neither of the values expected later for left (0) and right (2), so a run whose alignment
  // was not replaced is noticed.
  for (TextRun& run : p.page.text_runs) run.alignment = 3;
  const Page page = RecognizeAlignedTables(p.page);

  ASSERT_EQ(page.tables.size(), 1u);
  EXPECT_TRUE(page.text_runs.empty());
  ExpectConsistent(page);
  const LayoutTable& t = page.tables[0];
  // Columns: names 72..97, amounts 205..230: boundaries 69, (97 + 205) / 2
  // = 151, 233. Rows 100..110, 114..124, 128..138, 142..152: boundaries 97,
  // 112, 126, 140, 155.
  EXPECT_EQ(t.left, 69.0);
  EXPECT_EQ(t.top, 97.0);
  EXPECT_EQ(t.width, 164.0);
  EXPECT_EQ(t.height, 58.0);
  EXPECT_EQ(t.column_widths, (std::vector<double>{82, 82}));
  // Differences of the row boundaries: 112 - 97, 126 - 112, 140 - 126 and 155 - 140. The outer
  // rows are 1 pt higher because the margin of 3 is more than half of the 4 pt gap between rows.
  EXPECT_EQ(t.row_heights, (std::vector<double>{15, 14, 14, 15}));
  EXPECT_EQ(t.header_rows, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(t.max_paint_order, 8u);
  EXPECT_EQ(t.min_paint_order, 0u);
  EXPECT_EQ(CellTexts(t),
            (std::vector<std::string>{"North", "1,200", "South", "950", "East", "12.5%", "West", "-3"}));
  // Cells are stored row by row with two columns, so an even index is a name and an odd one an
  // amount.
  for (std::size_t i = 0; i < t.cells.size(); ++i) {
    // Names line up on the left, amounts on the right; the runs' own
    // alignment (3) is replaced.
    EXPECT_EQ(t.cells[i].runs[0].alignment, i % 2 == 0 ? 0 : 2) << i;
  }
  struct Insets {
    std::size_t cell;
    double left, top, right, bottom;
  };
  // An inset is the distance from the cell's edge to its text. For North: 72 - 69 = 3, 100 - 97 =
  // 3, 151 - 97 = 54 and 112 - 110 = 2. For -3 the left inset is 220 - 151 = 69, since the column
  // boundary is shared by all rows.
  const Insets insets[] = {
      {0, 3, 3, 54, 2},   // North 72..97 in 69..151, 100..110 in 97..112
      {1, 54, 3, 3, 2},   // 1,200 205..230 in 151..233
      {7, 69, 2, 3, 3},   // -3 220..230, 142..152 in 140..155
  };
  for (const Insets& e : insets) {
    const LayoutTableCell& cell = t.cells[e.cell];
    EXPECT_EQ(cell.inset_left, e.left) << e.cell;
    EXPECT_EQ(cell.inset_top, e.top) << e.cell;
    EXPECT_EQ(cell.inset_right, e.right) << e.cell;
    EXPECT_EQ(cell.inset_bottom, e.bottom) << e.cell;
  }
}

TEST(AlignedTables, HeaderRowKeepsItsAlignment) {
  // A bold header over four regular rows: header by bold (2 of 2 over 0 of 8).
  AlignedPage p;
  // The header stands at 86..96, which leaves the same 4 pt gap to the row at 100 as between the
  // other rows, so spacing does not set it apart.
  p.Add("Region", 72, 86, 30, 10, true);
  p.Add("Sales", 205, 86, 25, 10, true);
  AddNumericTable(p, 100, 4);
  for (TextRun& run : p.page.text_runs) run.alignment = 3;
  const Page page = RecognizeAlignedTables(p.page);
  ASSERT_EQ(page.tables.size(), 1u);
  ExpectConsistent(page);
  const LayoutTable& t = page.tables[0];
  EXPECT_EQ(t.header_rows, (std::vector<bool>{true, false, false, false, false}));
  ASSERT_EQ(t.cells.size(), 10u);
  // Both header runs keep the 3 set above, while the body runs below them get the alignment of
  // their column.
  EXPECT_EQ(t.cells[0].runs[0].alignment, 3);
  EXPECT_EQ(t.cells[1].runs[0].alignment, 3);
  EXPECT_EQ(t.cells[2].runs[0].alignment, 0);
  EXPECT_EQ(t.cells[3].runs[0].alignment, 2);
}

// The numeric table's four rows with one more object on the page; the
// table area is 69..233 x 97..155.
TEST(AlignedTables, ObjectsInTheTableAreaRefuseIt) {
  struct Case {
    const char* name;
    std::function<void(Page&)> add;
    bool accepted;
  };
  // The inner lambda captures by copy because it runs long after the parameters of the outer one
  // are gone.
  auto image = [](double left, double top, double width, double height) {
    return [=](Page& page) { page.images.push_back(Boxed<Image>(left, top, width, height)); };
  };
  auto shape = [](double left, double top, double width, double height, bool excluded = false) {
    return [=](Page& page) {
      page.shapes.push_back(Boxed<Shape>(left, top, width, height));
      page.shapes.back().analysis_excluded = excluded;
    };
  };
  // An object may reach up to 0.75 pt into the area 69..233 x 97..155. A picture starting at
  // 232.25 overlaps by 233 - 232.25 = 0.75 and is allowed; one starting at 232 overlaps by 1 and
  // refuses the table. The same holds at the top, where bottoms of 97.75 and 98 meet the edge 97.
  // The tall shape starts far above the area, so a search by top edge alone would miss it.
  const std::vector<Case> cases = {
      {"nothing else", [](Page&) {}, true},
      {"picture inside", image(160, 120, 20, 20), false},
      {"picture 0.75 pt into the right margin", image(232.25, 120, 20, 20), true},
      {"picture 1 pt into the right margin", image(232, 120, 20, 20), false},
      {"picture 0.75 pt below the top edge", image(160, 77.75, 20, 20), true},
      {"picture 1 pt below the top edge", image(160, 78, 20, 20), false},
      {"shape with area inside", shape(160, 120, 10, 10), false},
      {"hairline path across the table", shape(50, 130, 250, 0), true},
      {"tall shape from the top of the page", shape(160, 0, 5, 120), false},
      {"shape withdrawn from analysis", shape(160, 120, 10, 10, true), true},
      {"link rectangle inside",
       [](Page& page) {
         LinkRegion link;
         link.x0 = 100;
         link.y0 = 115;
         link.x1 = 140;
         link.y1 = 125;
         page.link_regions.push_back(link);
       },
       false},
      {"table of an earlier stage overlapping",
       [](Page& page) { page.tables.push_back(Boxed<LayoutTable>(200, 150, 100, 100)); },
       false},
      {"stray run inside, in no row", [](Page& page) {
         page.text_runs.push_back(Boxed<TextRun>(120, 130, 4, 4));
         page.text_runs.back().text = "*";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignedPage p;
    AddNumericTable(p, 100, 4);
    const AlignedRowSet set = CollectAlignedRows(BuildAlignedLines(p.page), 0);
    ASSERT_EQ(set.rows.size(), 4u);
    // Added after the rows were collected, so that a stray run cannot become part of a line and
    // has to be caught by the area test.
    c.add(p.page);
    // Sized after the object was added: with the stray run the page has 9 runs, and the flags are
    // indexed by run.
    std::vector<bool> used(p.page.text_runs.size(), false), claimed(p.page.text_runs.size(), false);
    EXPECT_EQ(BuildAlignedTable(p.page, set.rows, used, claimed).has_value(), c.accepted);
    // The candidate's runs are claimed whether or not it was accepted.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_TRUE(claimed[i]) << i;
  }
}

TEST(AlignedTables, CandidatesThatAreNoTable) {
  struct Case {
    const char* name;
    std::function<void(AlignedPage&)> build;
    bool accepted;
  };
  // Builds a page from a grid of texts, one column per entry of `lefts` and rows 14 pt apart. An
  // empty inner list leaves its row position free, which the header case uses to put a bold row at
  // 100 above its own rows at 114 and 128.
  auto rows = [](std::vector<std::vector<std::string>> texts, std::vector<double> lefts, double width = 30) {
    return [=](AlignedPage& p) {
      for (std::size_t r = 0; r < texts.size(); ++r) {
        for (std::size_t c = 0; c < texts[r].size(); ++c) {
          p.Add(texts[r][c], lefts[c], 100 + 14.0 * static_cast<double>(r), width, 10, false);
        }
      }
    };
  };
  // A first column of numbers that rise by one from any start marks a list and refuses the table;
  // a missing number or a header cell on top breaks that pattern. Grids of short words need both 4
  // rows and 3 columns: 3 x 3 and 4 x 2 are refused, 4 x 3 is accepted.
  const std::vector<Case> cases = {
      {"numbered list 1. 2. 3. 4.", rows({{"1.", "Apples"}, {"2.", "Pears"}, {"3.", "Plums"}, {"4.", "Figs"}},
                                         {72, 150}),
       false},
      {"numbers out of sequence 1. 2. 4.", rows({{"1.", "Apples"}, {"2.", "Pears"}, {"4.", "Figs"}}, {72, 150}),
       true},
      {"list 7) 8) 9): the first number may be any", rows({{"7)", "a"}, {"8)", "b"}, {"9)", "c"}}, {72, 150}),
       false},
      {"header row over two numbered rows",
       [rows](AlignedPage& p) {
         p.Add("No.", 72, 100, 30, 10, true);
         p.Add("Fruit", 150, 100, 30, 10, true);
         rows({{}, {"1.", "Apples"}, {"2.", "Pears"}}, {72, 150})(p);
       },
       true},
      {"short words in 3 rows only", rows({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}}, {72, 150, 228}),
       false},
      {"short words in 4 rows and 3 columns",
       rows({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}, {"j", "k", "l"}}, {72, 150, 228}), true},
      {"short words in 4 rows and 2 columns", rows({{"a", "b"}, {"d", "e"}, {"g", "h"}, {"j", "k"}}, {72, 150}),
       false},
      {"rows 4 pt then 8.5 pt apart",
       [](AlignedPage& p) {
         // These rows end at 124, so the third at 132.5 leaves a gap of 8.5 after one of 4. It
         // keeps the column edges 72 and 230, so only the uneven spacing tells it from an accepted
         // table.
         AddNumericTable(p, 100, 2);
         p.Add("East", 72, 132.5, 20);
         p.Add("12.5%", 205, 132.5, 25);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignedPage p;
    c.build(p);
    const AlignedRowSet set = CollectAlignedRows(BuildAlignedLines(p.page), 0);
    std::vector<bool> used(p.page.text_runs.size(), false), claimed(p.page.text_runs.size(), false);
    EXPECT_EQ(BuildAlignedTable(p.page, set.rows, used, claimed).has_value(), c.accepted);
  }
}

TEST(AlignedTables, GutterIsMeasuredOverAllRows) {
  // Every line has a gap of 12.5 pt or more, but the widest name ends at
  // `name_right` while the leftmost amount starts at 205: the gutter must
  // be max(0.6 × 10, 6) = 6.
  for (const auto& [name_right, accepted] : {std::pair{199.1, false}, std::pair{199.0, true}}) {
    AlignedPage p;
    p.Add("North", 72, 100, 25);
    p.Add("1,200", 205, 100, 25);
    // On its own line this name is more than 25 pt away from the "5" at 225. Only against the
    // amount at 205 in the first row does the gutter shrink to 205 - 199.1 = 5.9, or to exactly 6,
    // which is still accepted.
    p.Add("Long name of a region", 72, 114, name_right - 72);
    p.Add("5", 225, 114, 5);
    p.Add("East", 72, 128, 20);
    p.Add("12", 220, 128, 10);
    const AlignedRowSet set = CollectAlignedRows(BuildAlignedLines(p.page), 0);
    // All three rows must be collected in both cases, so that a refusal below comes from the
    // gutter and not from a short candidate.
    ASSERT_EQ(set.rows.size(), 3u);
    std::vector<bool> used(6, false), claimed(6, false);
    EXPECT_EQ(BuildAlignedTable(p.page, set.rows, used, claimed).has_value(), accepted) << name_right;
  }
}

TEST(AlignedTables, SmallestTableSize) {
  // Size 5 (margin 2): three rows 5 high `gap` apart, names 72..80 and
  // amounts 92..`right`. Height = 15 + 2 gap + 4; width = right + 2 - 70.
  struct Case {
    const char* name;
    double gap, right;
    bool accepted;
  };
  // Both minimums are inclusive. A gap of 2.5 gives 15 + 5 + 4 = 24 and right 116 gives 116 + 2 -
  // 70 = 48; each of the other cases falls 1 pt short in one dimension and keeps the other.
  const Case cases[] = {
      {"height 24, width 48", 2.5, 116, true},
      {"height 23", 2.0, 116, false},
      {"width 47", 2.5, 115, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignedPage p;
    for (int r = 0; r < 3; ++r) {
      const double top = 100 + (5 + c.gap) * r;
      p.Add("a", 72, top, 8, 5);
      p.Add("1", 92, top, c.right - 92, 5);
    }
    const AlignedRowSet set = CollectAlignedRows(BuildAlignedLines(p.page), 0);
    ASSERT_EQ(set.rows.size(), 3u);
    std::vector<bool> used(6, false), claimed(6, false);
    EXPECT_EQ(BuildAlignedTable(p.page, set.rows, used, claimed).has_value(), c.accepted);
  }
}

TEST(AlignedTables, MarginFollowsTheFontSizeInsideThePage) {
  struct Case {
    const char* name;
    double size, x, top, page_width;
    double left, table_top, right;
  };
  // The margin is added on each side of the text: at size 6, 72 - 2 = 70, 100 - 2 = 98 and 230 + 2
  // = 232. In the corner case the text spans 1..159 and the margin of 3 would reach from -2 to
  // 162, so the edges are held to the page at 0 and 160.
  const Case cases[] = {
      {"6 pt: margin 2", 6, 72, 100, 612, 70, 98, 232},
      {"10 pt: margin 3", 10, 72, 100, 612, 69, 97, 233},
      {"14 pt: margin 4", 14, 72, 100, 612, 68, 96, 234},
      {"text at the page's corner", 10, 1, 1, 160, 0, 0, 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignedPage p;
    p.page.width = c.page_width;
    AddNumericTable(p, c.top, 4, c.size, c.x);
    const Page page = RecognizeAlignedTables(p.page);
    ASSERT_EQ(page.tables.size(), 1u);
    ExpectConsistent(page);
    EXPECT_EQ(page.tables[0].left, c.left);
    EXPECT_EQ(page.tables[0].top, c.table_top);
    EXPECT_EQ(page.tables[0].left + page.tables[0].width, c.right);
  }
}

TEST(AlignedTables, FailingFifthRowLeavesAFourRowTable) {
  // A picture covers only the fifth row (its area reaches to 169, the
  // four-row area to 155).
  AlignedPage p;
  // The fifth row stands at 156..166, and the margin of 3 takes the five-row area to 169, into the
  // picture that starts at 160.
  AddNumericTable(p, 100, 5);
  p.page.images.push_back(Boxed<Image>(150, 160, 20, 20));
  const Page page = RecognizeAlignedTables(p.page);
  ASSERT_EQ(page.tables.size(), 1u);
  ExpectConsistent(page);
  EXPECT_EQ(page.tables[0].row_heights.size(), 4u);
  EXPECT_EQ(page.tables[0].top + page.tables[0].height, 155.0);
  // The runs of the dropped row stay on the page as plain text; only runs that went into a table
  // cell are removed.
  EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"Central", "7"}));
}

TEST(AlignedTables, PagesWithoutAnAlignedTableStayAsTheyCame) {
  struct Case {
    const char* name;
    std::function<void(AlignedPage&)> build;
  };
  const std::vector<Case> cases = {
      {"numbered list",
       [](AlignedPage& p) {
         for (int r = 0; r < 4; ++r) {
           p.Add(std::to_string(r + 1) + ".", 72, 100 + 14.0 * r, 10);
           p.Add("item", 150, 100 + 14.0 * r, 30);
         }
       }},
      {"picture over the whole table",
       [](AlignedPage& p) {
         AddNumericTable(p, 100, 4);
         p.page.images.push_back(Boxed<Image>(50, 50, 300, 300));
       }},
      {"5 runs", [](AlignedPage& p) {
         AddNumericTable(p, 100, 3);
         // Removes the amount of the third row and leaves 5 runs, one fewer than three rows of two
         // cells need.
         p.page.text_runs.pop_back();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignedPage p;
    c.build(p);
    // Earlier stages' tables, out of (top, left) order.
    for (double top : {600.0, 500.0}) {
      LayoutTable table;
      table.left = 10;
      table.top = top;
      p.page.tables.push_back(table);
    }
    const std::vector<std::string> before = Texts(p.page.text_runs);
    const Page page = RecognizeAlignedTables(p.page);
    EXPECT_EQ(Texts(page.text_runs), before);
    ASSERT_EQ(page.tables.size(), 2u);
    // The earlier tables keep their unsorted order 600, 500: a page that gains no table is not
    // sorted either.
    EXPECT_EQ(page.tables[0].top, 600.0);
    EXPECT_EQ(page.tables[1].top, 500.0);
  }
}

TEST(AlignedTables, AcceptedTableSortsAllTablesByTopThenLeft) {
  AlignedPage p;
  AddNumericTable(p, 100, 4);
  struct Earlier {
    double left, top;
  };
  // None of these boxes meets the area 69..233 x 97..155 of the new table, as an overlap would
  // refuse it. The first and the last have the same position, which gives the sort a tie to keep
  // in order.
  for (const Earlier e : {Earlier{10, 400}, Earlier{300, 50}, Earlier{5, 400}, Earlier{10, 400}}) {
    LayoutTable table;
    table.left = e.left;
    table.top = e.top;
    table.width = 20;
    table.height = 20;
    table.expected_row_count = static_cast<std::uint64_t>(p.page.tables.size()) + 1;  // marks its place
    p.page.tables.push_back(table);
  }
  const Page page = RecognizeAlignedTables(p.page);
  ASSERT_EQ(page.tables.size(), 5u);
  std::vector<std::pair<double, double>> order;
  for (const LayoutTable& table : page.tables) order.push_back({table.top, table.left});
  // Pairs are (top, left), so the new table at (97, 69) lands second, and at top 400 the left edge
  // 5 goes before 10.
  EXPECT_EQ(order, (std::vector<std::pair<double, double>>{{50, 300}, {97, 69}, {400, 5}, {400, 10}, {400, 10}}));
  // Equal top and left keep their order.
  EXPECT_EQ(page.tables[3].expected_row_count, 1u);
  // The tied tables were added first and fourth. They come out as 1 and then 4, so the sort has to
  // be stable.
  EXPECT_EQ(page.tables[4].expected_row_count, 4u);
}

// Two tables, a line of prose between them, every run named uniquely.
AlignedPage TwoTablePage() {
  AlignedPage p;
  // The prefixes make all 17 texts on the page unique, so a text can stand for its run when runs
  // are counted.
  AddNumericTable(p, 100, 4, 10, 72, "a:");
  // Stands 28 pt below the first table's last row and 30 pt above the second table, both over the
  // row gap limit of 18, and it is a single run across both columns.
  p.Add("A line of prose between the tables", 72, 180, 160);
  AddNumericTable(p, 220, 4, 10, 72, "b:");
  return p;
}

TEST(AlignedTables, StackedTablesAreBothFoundAndNoRunIsInTwo) {
  AlignedPage p = TwoTablePage();
  const std::vector<std::string> before = Texts(p.page.text_runs);
  const Page page = RecognizeAlignedTables(p.page);
  ASSERT_EQ(page.tables.size(), 2u);
  ExpectConsistent(page);
  EXPECT_EQ(page.tables[0].top, 97.0);
  EXPECT_EQ(page.tables[1].top, 217.0);
  EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"A line of prose between the tables"}));
  // Collects the leftover run and then every run in every cell. Equality with the input as a
  // multiset proves both directions: a lost run would be missing, and a run placed in two tables
  // would count twice.
  std::multiset<std::string> seen(page.text_runs.size() ? std::multiset<std::string>{page.text_runs[0].text}
                                                        : std::multiset<std::string>{});
  for (const LayoutTable& table : page.tables) {
    for (const LayoutTableCell& cell : table.cells) {
      for (const TextRun& run : cell.runs) seen.insert(run.text);
    }
  }
  EXPECT_EQ(seen, std::multiset<std::string>(before.begin(), before.end()));
}

TEST(AlignedTables, AreaBudgetStopsFurtherTables) {
  // Examinations: the first table's area meets its own 8 runs; the
  // second's meets its 8 runs and the first table: 17 in all.
  struct Case {
    std::uint64_t budget;
    std::size_t tables;
  };
  // The budget is inclusive: 17 covers both tables and 8 covers the first. One less in either case
  // refuses the table whose area test could not be finished, rather than accepting it unchecked.
  const Case cases[] = {{kAlignedAreaBudget, 2}, {17, 2}, {16, 1}, {8, 1}, {7, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    AlignedPage p = TwoTablePage();
    const std::size_t runs = p.page.text_runs.size();
    const Page page = RecognizeAlignedTables(p.page, c.budget);
    ASSERT_EQ(page.tables.size(), c.tables);
    // A table refused for lack of budget leaves its 8 runs on the page, so only accepted tables
    // lower the count.
    EXPECT_EQ(page.text_runs.size(), runs - 8 * c.tables);
    if (c.tables > 0) {
      EXPECT_EQ(page.tables[0].top, 97.0);
    }
  }
}

TEST(AlignedTables, RunCountLimits) {
  // A three-row table (6 runs) and one-run lines below it to fill the page.
  struct Case {
    std::size_t runs;
    std::size_t tables;
  };
  // Both limits are inclusive: 6 runs are enough and 4096 are still handled, while one more leaves
  // the whole page as it came.
  const Case cases[] = {{6, 1}, {4096, 1}, {4097, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runs);
    AlignedPage p;
    // The last filler of the largest case stands at 200 + 10 × 4096 = 41160, so the page has to be
    // this high to hold it.
    p.page.height = 50000;
    AddNumericTable(p, 100, 3);
    for (std::size_t i = 6; i < c.runs; ++i) p.Add("filler", 72, 200 + 10.0 * static_cast<double>(i), 30, 5);
    const Page page = RecognizeAlignedTables(p.page);
    EXPECT_EQ(page.tables.size(), c.tables);
    EXPECT_EQ(page.text_runs.size(), c.runs - 6 * c.tables);
  }
}

// The indexed area test against the plain scan of every object, over
// random boxes of every kind (tall, flat, negative and non-finite ones
// included).
TEST(AlignedTables, IndexedAreaTestMatchesAPlainScan) {
  // The fixed seed makes a failing trial repeatable with the same standard library.
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> position(0, 400);
  std::uniform_real_distribution<double> extent(-5, 20);
  std::uniform_int_distribution<int> oddity(0, 30);
  // 4 of the 31 possible draws give a special value: NaN, either infinity, or 300 for an extent
  // and 0 for a position. The long extent makes objects that start far from a rectangle and still
  // reach it, and the ordinary range from -5 also gives negative extents.
  auto value = [&](bool is_extent) {
    switch (oddity(random)) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return std::numeric_limits<double>::infinity();
      case 2: return -std::numeric_limits<double>::infinity();
      case 3: return is_extent ? 300.0 : 0.0;
      default: return is_extent ? extent(random) : position(random);
    }
  };
  Page page;
  for (int i = 0; i < 60; ++i) {
    TextRun run;
    // The comma operator evaluates from left to right, so the draws happen in a fixed order; as
    // function arguments their order would be unspecified.
    run.left = value(false), run.top = value(false), run.width = value(true), run.height = value(true);
    page.text_runs.push_back(run);
    Shape shape;
    shape.left = value(false), shape.top = value(false), shape.width = value(true), shape.height = value(true);
    page.shapes.push_back(shape);
    Image image;
    image.left = value(false), image.top = value(false), image.width = value(true), image.height = value(true);
    page.images.push_back(image);
    LinkRegion link;
    link.x0 = value(false), link.y0 = value(false);
    // The far corner is derived from the near one, so extents are distributed as for the other
    // kinds, and a NaN corner makes the extent NaN too.
    link.x1 = link.x0 + value(true), link.y1 = link.y0 + value(true);
    page.link_regions.push_back(link);
  }
  for (int i = 0; i < 3; ++i) {
    LayoutTable table;
    table.left = position(random), table.top = position(random), table.width = 30, table.height = 30;
    page.tables.push_back(table);
  }
  // The reference rule: an overlap has to exceed 0.75 pt on all four sides. A box starting at
  // 232.25 against a right edge of 233 fails, as 233 > 233 is false, while one starting at 232
  // passes that comparison with 233 > 232.75. A comparison with NaN is false, so such a box is no
  // conflict.
  auto reaches = [](double x, double y, double w, double h, const Box& r) {
    return x + w - 0.75 > r.left && r.right > x + 0.75 && y + h - 0.75 > r.top && r.bottom > y + 0.75;
  };
  std::bernoulli_distribution coin(0.5);
  int conflicts = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const double left = position(random), top = position(random);
    const Box rectangle{left, top, left + std::abs(extent(random)), top + std::abs(extent(random))};
    std::vector<bool> claimed(page.text_runs.size());
    for (std::size_t i = 0; i < claimed.size(); ++i) claimed[i] = coin(random);
    bool expected = false;
    for (std::size_t i = 0; i < page.text_runs.size(); ++i) {
      const TextRun& r = page.text_runs[i];
      // Claimed runs belong to the candidate itself and do not count against it; about half are
      // claimed in each trial.
      expected |= !claimed[i] && reaches(r.left, r.top, r.width, r.height, rectangle);
    }
    for (const Shape& s : page.shapes) {
      // Shapes without positive width and height, hairlines included, are ignored. A NaN extent
      // fails this check as well. The other kinds of object have no such condition.
      expected |= s.width > 0 && s.height > 0 && reaches(s.left, s.top, s.width, s.height, rectangle);
    }
    for (const Image& m : page.images) expected |= reaches(m.left, m.top, m.width, m.height, rectangle);
    for (const LinkRegion& l : page.link_regions) expected |= reaches(l.left(), l.top(), l.width(), l.height(), rectangle);
    for (const LayoutTable& t : page.tables) expected |= reaches(t.left, t.top, t.width, t.height, rectangle);
    conflicts += expected ? 1 : 0;
    ASSERT_EQ(HasTableAreaConflict(page, rectangle, claimed), expected) << trial;
  }
  // Both answers occur often enough for the comparison to mean something.
  EXPECT_GT(conflicts, 40);
  EXPECT_LT(conflicts, 360);
}

}  // namespace
}  // namespace nxpdf::layout

namespace nxpdf::layout {
namespace {

// Whether BuildAlignedTable gets as far as its area test with the first
// `count` rows: the candidate's own runs lie level with its area, so the
// area index examines something exactly when the test ran.
bool ReachesAreaTest(const Page& page, std::span<const RowCandidate> rows, const std::vector<bool>& used) {
  // With the largest possible budget the index cannot run out, so the count of examinations
  // depends on the candidate alone.
  AlignedAreaIndex area(page, std::numeric_limits<std::uint64_t>::max());
  // Fresh for every call, because BuildAlignedTable marks the candidate's runs in it, even when it
  // refuses them.
  std::vector<bool> claimed(page.text_runs.size(), false);
  // The result is ignored on purpose: a candidate refused by the area test has still reached it,
  // and that is what is being asked.
  BuildAlignedTable(page, rows, used, claimed, area);
  return area.Examined() > 0;
}

// The prefix screen against the full candidate test on random pages of
// aligned rows: every start line, every candidate length.
TEST(AlignedTables, CandidateScreenAgreesWithTheFullTest) {
  std::mt19937 random(777);
  // Mixes list markers, plain numbers, amounts, short words and one very long text, so that random
  // columns fall on both sides of the content rules.
  const std::vector<std::string> texts = {"1.", "2.", "3.", "4.", "12", "7)", "x", "Total", "$1,200",
                                          "A rather long cell text that goes on and on for quite a while",
                                          "N/A 7", "-3"};
  std::uniform_int_distribution<std::size_t> pick(0, texts.size() - 1);
  std::uniform_int_distribution<int> columns_of(2, 4), rows_of(3, 14), percent(0, 99);
  // Jitter stays within 3 pt, the floor of the cell tolerance, so shifted left edges still line up
  // with an unshifted column. Gaps of 1 to 9 pt stay under the row gap limit of 18.
  std::uniform_real_distribution<double> jitter(-3, 3), gap(1, 9), size_of(2, 14);
  std::size_t compared = 0, passed = 0;
  for (int trial = 0; trial < 150; ++trial) {
    AlignedPage p;
    const int columns = columns_of(random);
    const int row_count = rows_of(random);
    const double size = size_of(random);
    const double pitch_gap = gap(random);
    // Gives a first top between 2 and 8, so the margin above the first row is sometimes cut by the
    // page edge.
    double top = 2 + jitter(random) + 3;
    int sequence = 1;
    for (int r = 0; r < row_count; ++r) {
      const bool bold_row = r == 0 && percent(random) < 30;
      const double row_size = (r == 0 && percent(random) < 20) ? size * 1.3 : size;
      for (int c = 0; c < columns; ++c) {
        std::string text = texts[pick(random)];
        // The number rises only when it is used, so the first column is at times an unbroken list
        // and at times one mixed with other texts.
        if (c == 0 && percent(random) < 50) text = std::to_string(sequence++) + ".";
        const double left = 10 + 110.0 * c + (percent(random) < 30 ? jitter(random) : 0.0);
        // A wide first cell ends near 105 and the next column starts near 120; with jitter on both
        // sides the gutter can shrink from 15 to about 9 pt. Other widths lie between 14 and 26.
        const double width = c == 0 && percent(random) < 10 ? 95.0 : 20 + 2 * jitter(random);
        p.Add(text, left, top, width, row_size, bold_row || percent(random) < 5);
      }
      // Now and then a row gets a gap of its own instead of the page's common one, which produces
      // unevenly spaced candidates.
      top += row_size + (percent(random) < 15 ? gap(random) : pitch_gap);
    }
    const std::vector<AlignedLine> lines = BuildAlignedLines(p.page);
    std::vector<bool> used(p.page.text_runs.size(), false);
    // About one run in fifty counts as already taken, so some candidates contain a run they may
    // not use.
    for (std::size_t i = 0; i < used.size(); ++i) used[i] = percent(random) < 2;
    for (std::size_t start = 0; start < lines.size(); ++start) {
      const AlignedRowSet set = CollectAlignedRows(lines, start);
      // Built once from all collected rows and then asked about every prefix length, whereas the
      // full test is run anew for each prefix.
      const AlignedCandidateScreen screen(p.page, set.rows, used);
      for (std::size_t count = 0; count <= set.rows.size(); ++count) {
        const std::span<const RowCandidate> rows = std::span(set.rows).first(count);
        // Fewer than three rows cannot form a table, so the expected answer is false there without
        // running the full test.
        const bool expected = count >= 3 && ReachesAreaTest(p.page, rows, used);
        // Equality checks both directions: the screen must not drop a candidate that would reach
        // the area test, nor let through one that is refused before it.
        ASSERT_EQ(screen.MayPass(count), expected) << "trial " << trial << " start " << start << " count " << count;
        ++compared;
        passed += expected ? 1 : 0;
      }
    }
  }
  // Both answers occur often enough for the comparison to mean something.
  EXPECT_GT(compared, 1000u);
  EXPECT_GT(passed, 100u);
  EXPECT_GT(compared - passed, 100u);
}

}  // namespace
}  // namespace nxpdf::layout
