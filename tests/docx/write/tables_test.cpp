#include "docx/write/tables.h"

#include <gtest/gtest.h>

#include <memory>

#include <stdexcept>
#include <string>
#include <vector>

#include "docx/planning/natural/natural_text_run.h"
#include "parsed_xml.h"
#include "schema_sequences.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;

std::string Wrap(const std::string& body) {
  return "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
         body + "</w:body></w:document>";
}

layout::TextRun SourceRun(std::string text) {
  layout::TextRun run;
  run.text = std::move(text);
  run.font_family = "Arial";
  run.font_size = 10.0;
  run.width = 20.0;
  run.height = 12.0;
  return run;
}

BorderSpec Single(std::int64_t size) { return BorderSpec{1, size, 0x12, 0xAB, 0x00}; }

// A cell with one paragraph of one piece per run, written with its
// geometry.
CellPlan PlannedCell(const layout::LayoutTableCell& cell, std::int64_t width) {
  CellPlan plan;
  plan.emitted = true;
  plan.width = width;
  plan.left_margin = 40;
  plan.right_margin = 60;
  plan.top = plan.left = plan.bottom = plan.right = Single(4);
  if (cell.runs.empty()) return plan;
  NaturalLine& paragraph = plan.paragraphs.emplace_back();
  for (const layout::TextRun& run : cell.runs) paragraph.runs.push_back(MakeNaturalTextRun(run, run.text, 0.0, false));
  CellParagraphGeometry& geometry = plan.geometry.emplace_back();
  geometry.write = true;
  geometry.before = 10;
  geometry.after = 20;
  geometry.line = 240;
  geometry.left_indent = 15;
  return plan;
}

// A rows x columns table; cell texts row-major, "" for an empty cell.
struct Grid {
  layout::LayoutTable table;
  TablePlan plan;
  Grid(std::size_t rows, std::size_t columns, const std::vector<std::string>& texts) {
    table.column_widths.assign(columns, 50.0);
    table.row_heights.assign(rows, 20.0);
    for (const std::string& text : texts) {
      layout::LayoutTableCell& cell = table.cells.emplace_back();
      if (!text.empty()) cell.runs.push_back(SourceRun(text));
    }
    plan.valid = true;
    plan.column_widths.assign(columns, 1000);
    plan.row_heights.assign(rows, 400);
    for (const auto& cell : table.cells) plan.cells.push_back(PlannedCell(cell, 1000));
  }
  std::string Write(double left = 10.0, bool whole_rows = true) const {
    WordXmlStream stream;
    WriteTable(stream, table, left, whole_rows, plan, TableCellContext{});
    return stream.str();
  }
};

TEST(Borders, NilOrStyleSizeAndColour) {
  struct Case {
    BorderSpec border;
    const char* expected;
  };
  const Case cases[] = {
      {BorderSpec{0, 8, 255, 0, 0}, "<w:top w:val=\"nil\"/>"},
      {BorderSpec{1, 4, 0x12, 0xAB, 0x00}, "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"12AB00\"/>"},
      {BorderSpec{2, 6, 0, 0, 0}, "<w:top w:val=\"dotted\" w:sz=\"6\" w:space=\"0\" w:color=\"000000\"/>"},
      {BorderSpec{3, 6, 0, 0, 0}, "<w:top w:val=\"dashed\" w:sz=\"6\" w:space=\"0\" w:color=\"000000\"/>"},
      {BorderSpec{4, 6, 0, 0, 0}, "<w:top w:val=\"dashDotStroked\" w:sz=\"6\" w:space=\"0\" w:color=\"000000\"/>"},
      {BorderSpec{9, 6, 255, 255, 255}, "<w:top w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"FFFFFF\"/>"},
  };
  for (const Case& c : cases) {
    WordXmlStream stream;
    WriteBorder(stream, "top", c.border);
    EXPECT_EQ(stream.str(), c.expected);
  }
}

// One small table written in full, every number worked out by hand.
TEST(Table, OneCellTableExactText) {
  Grid grid(1, 1, {"x"});
  grid.table.header_rows = {true};
  const std::string xml = grid.Write(10.0);
  // The table's left margin is the first cell's 40, so a reader that sets
  // the table off by the table's margin and one that sets it off by the
  // first cell's place it alike.
  const std::string expected_start =
      "<w:tbl><w:tblPr><w:tblW w:w=\"1000\" w:type=\"dxa\"/><w:tblInd w:w=\"200\" w:type=\"dxa\"/>"
      "<w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"40\" "
      "w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar>"
      "<w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"1000\"/></w:tblGrid>"
      "<w:tr><w:trPr><w:cantSplit/><w:trHeight w:val=\"400\" w:hRule=\"exact\"/><w:tblHeader/></w:trPr>"
      "<w:tc><w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/><w:tcBorders>"
      "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"12AB00\"/>"
      "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"12AB00\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"12AB00\"/>"
      "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"12AB00\"/></w:tcBorders>"
      "<w:tcMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"40\" w:type=\"dxa\"/><w:bottom w:w=\"0\" "
      "w:type=\"dxa\"/><w:right w:w=\"60\" w:type=\"dxa\"/></w:tcMar><w:vAlign w:val=\"top\"/></w:tcPr>"
      "<w:p><w:pPr><w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/><w:spacing w:before=\"10\" "
      "w:after=\"20\" w:line=\"240\" w:lineRule=\"exact\"/><w:ind w:left=\"15\"/><w:jc w:val=\"left\"/></w:pPr>";
  EXPECT_EQ(xml.substr(0, expected_start.size()), expected_start);
  const std::string expected_end = "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
  EXPECT_EQ(xml.substr(xml.size() - expected_end.size()), expected_end);
  // Rows that grow, or a table in a text box, may split.
  grid.plan.rows_at_least = true;
  EXPECT_EQ(grid.Write().find("cantSplit"), std::string::npos);
  EXPECT_NE(grid.Write().find("<w:trHeight w:val=\"400\" w:hRule=\"atLeast\"/>"), std::string::npos);
  grid.plan.rows_at_least = false;
  EXPECT_EQ(grid.Write(10.0, false).find("cantSplit"), std::string::npos);
}

// A cell spanning two columns is one w:tc with a grid span; a cell spanning
// two rows restarts a vertical merge that the cell below continues with a
// one-twip paragraph.
TEST(Table, ColumnSpansAndVerticalMerges) {
  Grid grid(3, 2, {"wide", "", "tall", "x", "", "y"});
  grid.table.cells[0].column_span = 2;
  grid.table.cells[1].covered_by_horizontal_merge = true;
  grid.plan.cells[1].emitted = false;
  grid.table.cells[2].row_span = 2;
  grid.table.cells[4].continues_vertical_merge = true;
  grid.table.cells[4].row_span = 0;
  const ParsedXml parsed(Wrap(grid.Write()));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.Count("//w:tr[1]/w:tc"), 1u);
  EXPECT_EQ(parsed.Value("//w:tr[1]/w:tc/w:tcPr/w:gridSpan/@w:val"), "2");
  EXPECT_EQ(parsed.Value("//w:tr[2]/w:tc[1]/w:tcPr/w:vMerge/@w:val"), "restart");
  EXPECT_EQ(parsed.Count("//w:tr[3]/w:tc[1]/w:tcPr/w:vMerge[not(@w:val)]"), 1u);
  EXPECT_EQ(parsed.Value("//w:tr[3]/w:tc[1]/w:p/w:pPr/w:spacing/@w:line"), "1");
  EXPECT_EQ(parsed.Count("//w:tr[3]/w:tc[1]//w:r"), 0u);
  EXPECT_EQ(parsed.Count("//w:tr[2]/w:tc[2]/w:tcPr/w:vMerge"), 0u);
  EXPECT_EQ(parsed.Values("//w:t"), (std::vector<std::string>{"wide", "tall", "x", "y"}));
  for (std::size_t i = 1; i <= parsed.Count("//w:tc"); ++i) {
    const std::string path = "(//w:tc)[" + std::to_string(i) + "]/w:tcPr/w:*";
    EXPECT_EQ(testing::SchemaOrderViolation(parsed.Names(path.c_str()),
                                            {"tcW", "gridSpan", "hMerge", "vMerge", "tcBorders", "shd", "noWrap",
                                             "tcMar", "textDirection", "tcFitText", "vAlign", "hideMark"}),
              "");
  }
  // Too few row heights or cell plans for the table is a broken plan.
  grid.plan.row_heights.pop_back();
  EXPECT_THROW(grid.Write(), std::out_of_range);
}

// A cell whose runs are all turned a quarter turn the same way says which
// way its text runs, and its runs stay upright for the cell to turn. The
// values were read from LibreOffice's rendering of a three-cell table:
// "btLr" put its word at the cell's bottom reading upwards (pdftotext gave a
// box 14 pt wide and 26 pt tall at the foot of the cell), "tbRl" at its top
// reading downwards. A run's rotation turns clockwise on the page, so a
// quarter turn reads downwards.
TEST(Table, TurnedCellTextGivesTheCellsTextDirection) {
  struct Case {
    std::vector<double> rotations;  // one run each
    const char* expected;           // "" for none
  };
  const Case cases[] = {
      {{90.0}, "tbRl"},       {{270.0}, "btLr"},       {{-90.0}, "btLr"},  {{90.2, 89.8}, "tbRl"},
      {{0.0}, ""},            {{90.0, 270.0}, ""},     {{90.0, 0.0}, ""},  {{45.0}, ""},
      {{180.0}, ""},          {{-270.0}, "tbRl"},
  };
  for (const Case& c : cases) {
    Grid grid(1, 2, {"Head", "plain"});
    layout::LayoutTableCell& cell = grid.table.cells[0];
    cell.runs.clear();
    for (double rotation : c.rotations) {
      layout::TextRun run = SourceRun("Head");
      run.rotation = rotation;
      cell.runs.push_back(run);
    }
    grid.plan.cells[0] = PlannedCell(cell, 1000);
    const ParsedXml parsed(Wrap(grid.Write()));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    SCOPED_TRACE(c.rotations.front());
    EXPECT_EQ(parsed.Count("//w:tc[1]/w:tcPr/w:textDirection"), *c.expected ? 1u : 0u);
    if (*c.expected) {
      EXPECT_EQ(parsed.Value("//w:tc[1]/w:tcPr/w:textDirection/@w:val"), c.expected);
    }
    // The upright neighbour keeps the default direction.
    EXPECT_EQ(parsed.Count("//w:tc[2]/w:tcPr/w:textDirection"), 0u);
    EXPECT_EQ(testing::SchemaOrderViolation(parsed.Names("//w:tc[1]/w:tcPr/w:*"),
                                            {"tcW", "gridSpan", "hMerge", "vMerge", "tcBorders", "shd", "noWrap",
                                             "tcMar", "textDirection", "tcFitText", "vAlign", "hideMark"}),
              "");
    // The runs carry no turn of their own: the cell turns them.
    EXPECT_EQ(parsed.Count("//w:tc[1]//w:r[.//w:eastAsianLayout or .//w:fitText]"), 0u);
  }
}

// Table borders: all six on the table, and a cell names only the sides the
// source did not draw. Left border only: every cell has its borders but the
// first column leaves its left side to the table.
TEST(Table, TheTwoBorderModes) {
  Grid grid(1, 2, {"a", "b"});
  grid.plan.table_borders = Single(8);
  for (layout::LayoutTableCell& cell : grid.table.cells) {
    cell.top_border.present = cell.left_border.present = cell.bottom_border.present = cell.right_border.present = true;
  }
  grid.table.cells[1].top_border.present = false;
  grid.plan.cells[1].top = BorderSpec{};
  grid.table.cells[1].has_shading = true;
  grid.table.cells[1].shading_rgb = {0xF0, 0x0D, 0x0A};
  ParsedXml parsed(Wrap(grid.Write()));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.Names("//w:tblBorders/w:*"),
            (std::vector<std::string>{"top", "left", "bottom", "right", "insideH", "insideV"}));
  EXPECT_EQ(parsed.Values("//w:tblBorders/w:*/@w:sz"), (std::vector<std::string>(6, "8")));
  EXPECT_EQ(parsed.Count("//w:tc[1]/w:tcPr/w:tcBorders"), 0u);
  EXPECT_EQ(parsed.Names("//w:tc[2]/w:tcPr/w:tcBorders/w:*"), (std::vector<std::string>{"top"}));
  EXPECT_EQ(parsed.Value("//w:tc[2]/w:tcPr/w:tcBorders/w:top/@w:val"), "nil");
  EXPECT_EQ(parsed.Value("//w:tc[2]/w:tcPr/w:shd/@w:fill"), "F00D0A");

  Grid left(2, 2, {"a", "b", "c", "d"});
  left.plan.left_border = Single(12);
  const ParsedXml with_left(Wrap(left.Write()));
  ASSERT_TRUE(with_left.ok()) << with_left.error();
  EXPECT_EQ(with_left.Names("//w:tblBorders/w:*"), (std::vector<std::string>{"left"}));
  EXPECT_EQ(with_left.Values("//w:tblBorders/w:left/@w:sz"), (std::vector<std::string>{"12"}));
  for (const char* row : {"1", "2"}) {
    const std::string first = std::string("//w:tr[") + row + "]/w:tc[1]/w:tcPr/w:tcBorders/w:*";
    const std::string second = std::string("//w:tr[") + row + "]/w:tc[2]/w:tcPr/w:tcBorders/w:*";
    EXPECT_EQ(with_left.Names(first.c_str()), (std::vector<std::string>{"top", "bottom", "right"}));
    EXPECT_EQ(with_left.Names(second.c_str()), (std::vector<std::string>{"top", "left", "bottom", "right"}));
  }
}

TEST(CellParagraphs, EmptyCellsAndSkippedParagraphs) {
  const layout::LayoutTableCell empty;
  const CellPlan plan = PlannedCell(empty, 500);
  for (const auto& [keep, expected] :
       {std::pair{true, "<w:p><w:pPr><w:keepNext/></w:pPr></w:p>"}, std::pair{false, "<w:p/>"}}) {
    WordXmlStream stream;
    WriteCellParagraphs(stream, empty, plan, TableCellContext{}, keep);
    EXPECT_EQ(stream.str(), expected);
  }
  // A cell whose every planned paragraph is skipped still holds a paragraph.
  layout::LayoutTableCell cell;
  cell.runs.push_back(SourceRun("hidden"));
  CellPlan skipped = PlannedCell(cell, 500);
  skipped.geometry[0].write = false;
  WordXmlStream stream;
  WriteCellParagraphs(stream, cell, skipped, TableCellContext{}, true);
  EXPECT_EQ(stream.str(), "<w:p/>");
}

TEST(CellParagraphs, MissingGeometryIsABrokenPlan) {
  layout::LayoutTableCell cell;
  cell.runs.push_back(SourceRun("x"));
  CellPlan plan = PlannedCell(cell, 500);
  plan.geometry.clear();
  WordXmlStream stream;
  WriteCellParagraphs(stream, cell, plan, TableCellContext{}, false);
  EXPECT_TRUE(stream.failed());
  EXPECT_EQ(stream.failure(), "Missing prepared table paragraph geometry");
  EXPECT_EQ(stream.str(), "") << "a cell without geometry was written";
  // The first failure is the one reported.
  stream.Fail("later");
  EXPECT_EQ(stream.failure(), "Missing prepared table paragraph geometry");
}

// A cell's Hebrew painted left to right reads from its start; a line with
// an inline object, which is anchored to a piece by its painted place, keeps
// that order.
TEST(CellParagraphs, PaintedRightToLeftTextReadsFromItsStart) {
  layout::LayoutTableCell cell;
  for (const char* text : {"םלוע", " ", "םולש"}) {
    cell.runs.push_back(SourceRun(text));
    cell.runs.back().source_geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  }
  CellPlan plan = PlannedCell(cell, 500);
  WordXmlStream stream;
  WriteCellParagraphs(stream, cell, plan, TableCellContext{}, false);
  EXPECT_EQ(ParsedXml(Wrap(stream.str())).Values("//w:r/w:t"), (std::vector<std::string>{"שלום", " ", "עולם"}));
  plan.geometry[0].inline_objects.push_back(InlineObjectAnchor{1, nullptr, 0.0, 0.0, 0});
  WordXmlStream anchored;
  WriteCellParagraphs(anchored, cell, plan, TableCellContext{}, false);
  EXPECT_EQ(ParsedXml(Wrap(anchored.str())).Values("//w:r/w:t"), (std::vector<std::string>{"םלוע", " ", "םולש"}));
}

// Centred, right-to-left, overhanging and baseline-aligned paragraphs; the
// properties follow the schema's sequence.
TEST(CellParagraphs, GeometryFormsInSchemaOrder) {
  layout::LayoutTableCell cell;
  cell.runs.push_back(SourceRun("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"));  // Arabic
  cell.runs[0].language = "ar";
  CellPlan plan = PlannedCell(cell, 500);
  plan.geometry[0].right_overhang = true;
  plan.geometry[0].baseline_alignment = true;
  plan.geometry[0].line_rule = 1;
  WordXmlStream stream;
  WriteCellParagraphs(stream, cell, plan, TableCellContext{}, true);
  const ParsedXml parsed(Wrap(stream.str()));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const std::vector<std::string> names = parsed.Names("//w:pPr/w:*");
  EXPECT_EQ(names, (std::vector<std::string>{"keepNext", "autoSpaceDE", "autoSpaceDN", "bidi", "spacing", "ind", "jc",
                                             "textAlignment"}));
  EXPECT_EQ(testing::SchemaOrderViolation(names, testing::kParagraphProperties), "");
  // A right-to-left paragraph names its sides from its start, on the right
  // of the page: the overhang past the cell's right edge is at its start,
  // the cell's left indent at its end.
  EXPECT_EQ(parsed.Value("//w:pPr/w:ind/@w:left"), "-600");
  EXPECT_EQ(parsed.Value("//w:pPr/w:ind/@w:right"), "15");
  EXPECT_EQ(parsed.Value("//w:pPr/w:spacing/@w:lineRule"), "atLeast");
  // Centred and right-aligned paragraphs have no indent; text flush with the
  // cell's right edge is at the start of a right-to-left paragraph.
  for (const auto& [code, name] : {std::pair{1, "center"}, std::pair{2, "left"}}) {
    plan.geometry[0].justification = code;
    WordXmlStream aligned;
    WriteCellParagraphs(aligned, cell, plan, TableCellContext{}, false);
    const ParsedXml xml(Wrap(aligned.str()));
    ASSERT_TRUE(xml.ok());
    EXPECT_EQ(xml.Value("//w:pPr/w:jc/@w:val"), name);
    EXPECT_EQ(xml.Count("//w:pPr/w:ind"), 0u);
  }
}

}  // namespace
}  // namespace nxpdf::docx
