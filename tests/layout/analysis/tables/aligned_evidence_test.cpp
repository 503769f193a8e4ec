// The measures that tell a borderless table from lined-up prose or a list.
// Thresholds in the comments are the worked-out values each case sits on.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "layout/analysis/tables/aligned_evidence.h"
#include "layout/analysis/tables/aligned_page.h"

namespace nxpdf::layout {
namespace {

using test::AlignedPage;

// One line per row, cell k at x = 72 + 150 k (40 wide), rows 14 pt apart;
// each row's cells become one RowCandidate.
struct Grid {
  // Cells refer to runs by index into this page, so the page and the rows have to be passed on
  // together.
  AlignedPage p;
  std::vector<RowCandidate> rows;

  // Each call places its row below the rows added so far, so the first call makes row 0, the one
  // the tests treat as a possible header. A bold list shorter than the texts leaves the remaining
  // cells plain.
  void AddRow(const std::vector<std::string>& texts, double size = 10.0, std::vector<bool> bold = {}) {
    RowCandidate row;
    // The third row, for example, lands at 100 + 14 × 2 = 128.
    const double top = 100.0 + 14.0 * static_cast<double>(rows.size());
    for (std::size_t k = 0; k < texts.size(); ++k) {
      const bool is_bold = k < bold.size() && bold[k];
      const std::uint64_t index = p.Add(texts[k], 72.0 + 150.0 * static_cast<double>(k), top, 40.0, size, is_bold);
      CellCandidate cell;
      cell.runs.push_back(index);
      cell.left = p[index].left;
      cell.right = p[index].left + 40.0;
      cell.max_font_size = size;
      row.cells.push_back(cell);
    }
    row.top = top;
    // At size 10 the row is 10 high, leaving a gap of 4 to the next top.
    row.bottom = top + size;
    row.max_font_size = size;
    rows.push_back(row);
  }
};

// A row without cells: the spacing test needs just the vertical edges and the font size.
RowCandidate Band(double top, double bottom, double size = 10.0) {
  RowCandidate row;
  row.top = top;
  row.bottom = bottom;
  row.max_font_size = size;
  return row;
}

// A gap runs from one row's bottom to the next row's top, and the largest and smallest gap may
// differ by 4 at size 10. One band of size 20 is enough to raise that limit to 8 for the whole
// list: gaps 24 - 20 = 4 and 56 - 44 = 12 just pass. Two rows have a single gap, which proves no
// regularity.
TEST(AlignedEvidence, RowSpacing) {
  struct Case {
    const char* name;
    std::vector<RowCandidate> rows;
    bool regular;
  };
  const std::vector<Case> cases = {
      {"two rows never", {Band(0, 10), Band(14, 24)}, false},
      {"gaps 4 and 7 at size 10: spread 3 <= max(4, 3)", {Band(0, 10), Band(14, 24), Band(31, 41)}, true},
      {"gaps 4 and 8.5", {Band(0, 10), Band(14, 24), Band(32.5, 42.5)}, false},
      {"size 20 allows 8: gaps 4 and 12", {Band(0, 20, 20), Band(24, 44), Band(56, 66)}, true},
      {"size 20: gaps 4 and 12.5", {Band(0, 20, 20), Band(24, 44), Band(56.5, 66.5)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HasRegularRowSpacing(c.rows), c.regular);
  }
}

TEST(AlignedEvidence, HeaderRowByBoldOrSize) {
  struct Case {
    const char* name;
    // An empty list means that no cell in that row is bold.
    std::vector<bool> first_bold, body_bold;
    double first_size;
    bool header;
  };
  const std::vector<Case> cases = {
      {"3 of 4 bold over 1 of 4", {1, 1, 1, 0}, {1, 0, 0, 0}, 10, true},
      {"2 of 4 bold", {1, 1, 0, 0}, {0, 0, 0, 0}, 10, false},
      {"bold body: 2 of 4", {1, 1, 1, 1}, {1, 1, 0, 0}, 10, false},
      {"11 over 10: 1 < 1.32", {}, {}, 11, false},
      {"12 over 10: 2 >= 1.44", {}, {}, 12, true},
      {"8 over 10: 2 >= 1.2", {}, {}, 8, true},
      {"bold body, header by size only", {1, 1, 1, 1}, {1, 1, 0, 0}, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g;
    g.AddRow({"a", "b", "c", "d"}, c.first_size, c.first_bold);
    g.AddRow({"1", "2", "3", "4"}, 10, c.body_bold);
    EXPECT_EQ(DetectHeaderRow(g.p.page, g.rows), c.header);
  }
  // One row that is both larger and bold still is no header, because there is no body to compare
  // it with.
  Grid single;
  single.AddRow({"a", "b"}, 12, {1, 1});
  EXPECT_FALSE(DetectHeaderRow(single.p.page, single.rows)) << "no body runs";
}

TEST(AlignedEvidence, NumericCells) {
  // Two body rows holding the text in column 0: the column is numeric only
  // when both cells are.
  struct Case {
    std::string text;
    bool numeric;
  };
  // The bytes of the euro sign and the 5 are separate literals because a hex escape would take the
  // 5 as another digit. The two long strings sit on the length limit: 64 bytes pass, 65 do not. A
  // digit is required, and a few letters beside it are tolerated: "N/A 7" passes, "ABC1" does not.
  const std::vector<Case> cases = {
      {"12.5%", true},        {"-3", true},          {"$1,200", true},          {"N/A 7", true},
      {"  7  ", true},        {"\xE2\x82\xAC" "5", true},  {std::string(64, '1'), true},
      {"ABC1", false},        {"2024 Q3 Total", false}, {std::string(65, '1'), false},
      {"ab", false},          {" \t", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Grid g;
    // "word" can never be numeric, so the result depends on column 0 alone.
    g.AddRow({c.text, "word"});
    g.AddRow({c.text, "word"});
    EXPECT_EQ(HasNumericColumn(g.p.page, g.rows, false), c.numeric);
  }
}

// The share is taken over body rows: 3 of 4 is exactly enough, 2 of 3 is not. The same three rows
// change their answer with the header flag, since leaving out "Amount" turns 2 of 3 into 2 of 2. A
// single body row is too little even when it is a number.
TEST(AlignedEvidence, NumericColumnNeedsThreeQuartersOfTheBody) {
  struct Case {
    const char* name;
    std::vector<std::string> column;  // row 0 first
    bool header;
    bool numeric;
  };
  const std::vector<Case> cases = {
      {"4 body rows, 3 numbers", {"1", "2", "x", "4"}, false, true},
      {"4 body rows, 2 numbers", {"1", "x", "y", "4"}, false, false},
      {"header, 4 body rows, 3 numbers", {"Total", "1", "2", "x", "4"}, true, true},
      {"header row not counted: 2 body numbers", {"Amount", "5", "6"}, true, true},
      {"same rows without header: 2 of 3", {"Amount", "5", "6"}, false, false},
      {"one body row", {"Amount", "5"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g;
    // The tested text is in column 1; "label" in column 0 holds no digit and cannot turn the
    // result true.
    for (const std::string& text : c.column) g.AddRow({"label", text});
    EXPECT_EQ(HasNumericColumn(g.p.page, g.rows, c.header), c.numeric);
  }
}

// All conditions must hold: at least 4 rows and 3 columns, no cell above 96 bytes and a mean of at
// most 48. In the 96-byte case the mean is (96 + 11 × 5) / 12, about 12.6, so the case tests the
// limit per cell and not the mean.
TEST(AlignedEvidence, ShortTextGrid) {
  struct Case {
    const char* name;
    std::size_t rows, columns, length, long_cell;  // long_cell: length of cell (0,0)
    bool short_grid;
  };
  const std::vector<Case> cases = {
      {"4 x 3 short cells", 4, 3, 5, 5, true},
      {"one cell of 96 bytes", 4, 3, 5, 96, true},
      {"one cell of 97 bytes", 4, 3, 5, 97, false},
      {"mean 48", 4, 3, 48, 48, true},
      {"mean 49", 4, 3, 49, 49, false},
      {"3 rows", 3, 3, 5, 5, false},
      {"2 columns", 4, 2, 5, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g;
    for (std::size_t r = 0; r < c.rows; ++r) {
      std::vector<std::string> texts(c.columns, std::string(c.length, 'a'));
      // Row 0 alone gets the special length; where it equals the common length this changes
      // nothing.
      if (r == 0) texts[0] = std::string(c.long_cell, 'a');
      g.AddRow(texts);
    }
    EXPECT_EQ(IsShortTextGrid(g.p.page, g.rows), c.short_grid);
  }
}

TEST(AlignedEvidence, ColumnAlignment) {
  struct Cells {
    double left, right;
    bool filled;
  };
  struct Case {
    const char* name;
    std::vector<Cells> column;  // row 0 first
    double size;
    bool header;
    // 0 is left, 1 centred and 2 right. 0 is also the answer when nothing agrees or fewer than two
    // filled body cells remain.
    std::int32_t alignment;
  };
  // Left edges win when both sides agree. Right edges 200, 201.5 and 200.5 spread by 1.5, within
  // the 1.8 allowed at size 10. In the centred case the middles are all 120 while both edges
  // differ by 10.
  const std::vector<Case> cases = {
      {"rights within 1.8, lefts 10 apart", {{190, 200, 1}, {180, 201.5, 1}, {185, 200.5, 1}}, 10, false, 2},
      {"lefts and rights agree", {{100, 140, 1}, {100, 140, 1}, {100, 141, 1}}, 10, false, 0},
      {"centres agree, lefts 10 apart", {{100, 140, 1}, {110, 130, 1}, {105, 135, 1}}, 10, false, 1},
      {"ragged both ways", {{100, 140, 1}, {110, 160, 1}, {120, 130, 1}}, 10, false, 0},
      {"one filled body cell", {{190, 200, 1}, {180, 200, 0}, {0, 0, 0}}, 10, false, 0},
      {"floor 1.25 at size 5", {{180, 200, 1}, {190, 201.25, 1}}, 5, false, 2},
      {"size 5, rights 1.3 apart", {{180, 200, 1}, {190, 201.3, 1}}, 5, false, 0},
      {"header row left out", {{100, 300, 1}, {180, 200, 1}, {190, 200, 1}}, 10, true, 2},
      {"header row counted", {{100, 300, 1}, {180, 200, 1}, {190, 200, 1}}, 10, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RowCandidate> rows;
    for (const Cells& cells : c.column) {
      RowCandidate row;
      CellCandidate cell;
      cell.left = cells.left;
      cell.right = cells.right;
      cell.max_font_size = c.size;
      // The index stands for no real run: no page is passed on, so what counts is whether the list
      // is empty.
      if (cells.filled) cell.runs.push_back(0);
      row.cells.push_back(cell);
      rows.push_back(row);
    }
    EXPECT_EQ(DetectColumnAlignment(rows, 0, c.header), c.alignment);
  }
}

// White space around the number is dropped, and so are dots, brackets and colons after the first
// digit, which is why "1.2" reads as 12. The text must start with a digit, and letters or inner
// spaces reject it. The largest 64-bit value is still read; one more gives no number instead of
// wrapping round to 0.
TEST(AlignedEvidence, ListNumbers) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> number;
  };
  const Case cases[] = {
      {"12.", 12},
      {"3)", 3},
      {"1.2", 12},
      {"  7:\t", 7},
      {"4.)", 4},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {".5", std::nullopt},
      {"a1", std::nullopt},
      {"1 2", std::nullopt},
      {"1a", std::nullopt},
      {"", std::nullopt},
      {" \r\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseListNumber(c.text), c.number);
  }
}

// A space goes in only where two non-empty pieces meet without one. A tab does not count as that
// space, so "Net\t" keeps its tab and gets a space as well.
TEST(AlignedEvidence, CellTextJoinsWithSingleSpaces) {
  struct Case {
    std::vector<std::string> runs;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"Net", "income"}, "Net income"},
      {{"Net ", "income"}, "Net income"},
      {{"Net", " income"}, "Net income"},
      {{"Net", ""}, "Net"},
      {{"", "Net"}, "Net"},
      {{"Net\t", "income"}, "Net\t income"},
      {{"a", "b", "c"}, "a b c"},
  };
  for (const Case& c : cases) {
    AlignedPage p;
    CellCandidate cell;
    // Every run is placed at the same spot, so the expected order can come from nothing but the
    // order of cell.runs.
    for (const std::string& text : c.runs) cell.runs.push_back(p.Add(text, 10, 10, 10));
    EXPECT_EQ(JoinCellText(p.page, cell), c.text);
  }
}

}  // namespace
}  // namespace nxpdf::layout
