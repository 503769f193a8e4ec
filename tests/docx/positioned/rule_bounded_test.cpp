/*
 * Builds synthetic pages of horizontal rules and one-word paragraphs, runs
 * ClassifyRuleBoundedTable on them and checks how many paragraphs get the reason
 * "wide_rule_bounded_table". The reason list runs parallel to page.paragraphs, so each test sizes
 * it after the cells are added. Expected counts are either zero or the full number of cells: a
 * table is marked whole or not at all.
 */
#include "docx/positioned/rule_bounded.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "positioned_page_builders.h"

namespace nxpdf::docx {
namespace {

using test::positioned::GeoRun;
using test::positioned::PageOf;
using test::positioned::ParagraphOf;
using test::positioned::RectShape;

// A dashed rule across a 600 pt page: six 80 pt pieces from x = 30.
void AddDashedRule(layout::Page& page, double y) {
  // A 90 pt step leaves 10 pt gaps between pieces, and the last piece ends at x = 560.
  for (int i = 0; i < 6; ++i) page.shapes.push_back(RectShape(30 + 90.0 * i, y, 80, 0.5));
}

// `count` narrow one-word cells in `columns` columns 100 pt apart, rows of
// 10 pt from `top`.
void AddCells(layout::Page& page, double top, int count, int columns, double column_pitch = 100) {
  for (int i = 0; i < count; ++i) {
    // Cells fill row by row, and the last row may be short: 8 cells in 5 columns give rows of 5
    // and 3.
    const double x = 40 + column_pitch * (i % columns);
    const double y = top + 10.0 * (i / columns);
    page.paragraphs.push_back(ParagraphOf({GeoRun(x, y, 40, 8, "cell")}));
  }
}

int Marked(const std::vector<std::string>& reasons) {
  int n = 0;
  for (const auto& r : reasons) n += r == "wide_rule_bounded_table";
  return n;
}

TEST(RuleBoundedTableTest, CaseTable) {
  struct Case {
    const char* name;
    double band;       // distance between the two dashed rules
    bool middle_rule;  // a third dashed rule between them
    int cells, columns;
    double column_pitch;
    // Expected number of marked paragraphs.
    int marked;
  } cases[] = {
      {"12 cells in 4 columns, rules 40 pt apart", 40, false, 12, 4, 100, 12},
      {"the same rules 39 pt apart", 39, false, 12, 4, 100, 0},
      {"11 cells in 5 columns", 60, false, 11, 5, 100, 0},
      {"8 cells in 5 columns under a middle rule", 60, true, 8, 5, 100, 8},
      {"7 cells in 5 columns under a middle rule", 60, true, 7, 5, 100, 0},
      {"12 cells starting within 12 pt of each other", 60, false, 12, 4, 4, 0},
  };
  for (const Case& c : cases) {
    layout::Page page = PageOf(600, 800);
    AddDashedRule(page, 100);
    if (c.middle_rule) AddDashedRule(page, 100 + c.band / 2);
    AddDashedRule(page, 100 + c.band);
    // Cells start 4 pt below the rule above them. With a 60 pt band and a middle rule at y = 130,
    // 8 cells sit at 134 and 144, leaving the upper half empty.
    AddCells(page, c.middle_rule ? 100 + c.band / 2 + 4 : 104, c.cells, c.columns, c.column_pitch);
    std::vector<std::string> reasons(page.paragraphs.size());
    ClassifyRuleBoundedTable(page, reasons);
    EXPECT_EQ(Marked(reasons), c.marked) << c.name;
  }
}

TEST(RuleBoundedTableTest, SolidRulesFormNoRow) {
  layout::Page page = PageOf(600, 800);
  // Same rule spacing and cells as the first passing case, but each rule is one unbroken 540 pt
  // piece, so only the missing dashes can change the result.
  for (double y : {100.0, 140.0, 180.0}) page.shapes.push_back(RectShape(30, y, 540, 0.5));
  AddCells(page, 104, 12, 4);
  std::vector<std::string> reasons(page.paragraphs.size());
  ClassifyRuleBoundedTable(page, reasons);
  EXPECT_EQ(Marked(reasons), 0);
  EXPECT_TRUE(CollectRuleRows(page).empty());
}

TEST(RuleBoundedTableTest, SetReasonsAreNeitherCountedNorChanged) {
  layout::Page page = PageOf(600, 800);
  AddDashedRule(page, 100);
  AddDashedRule(page, 140);
  AddCells(page, 104, 12, 4);
  std::vector<std::string> reasons(page.paragraphs.size());
  // Presetting one entry takes that cell out of the count, which turns a layout that would
  // otherwise be marked into an unmarked one.
  reasons[0] = "page_edge_text";
  ClassifyRuleBoundedTable(page, reasons);  // 11 countable cells: no table
  EXPECT_EQ(Marked(reasons), 0);
  EXPECT_EQ(reasons[0], "page_edge_text");
  // One entry fewer than there are paragraphs: the call must cope with the mismatch and mark
  // nothing.
  std::vector<std::string> short_list(page.paragraphs.size() - 1);
  ClassifyRuleBoundedTable(page, short_list);
  EXPECT_EQ(Marked(short_list), 0);
}

}  // namespace
}  // namespace nxpdf::docx
