// Ruled tables flow as Word tables of the body where nothing really stands
// in their way: inside a frame drawn around the page (print marks, a page
// border), whose lines pass nowhere over the table, inside one column of a
// two-column page, where the table flows in its column, and around a table
// nested in one of its cells, which goes into a box over it.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/pdf_writer.h"

namespace {

using nxpdf::test::CountOccurrences;

// One letter-size page of `content` in F1, a non-embedded Helvetica.
std::vector<std::uint8_t> OnePagePdf(const std::string& content) {
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  w.Stream(4, "", content);
  w.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.EndRevision();
  return w.Bytes();
}

constexpr const char* kCells[2][3] = {{"North", "South", "Total"}, {"Apples", "Pears", "Plums"}};

// One page: a 2 x 3 grid of stroked rules at x = 72, 222, 372, 522 and
// y = 100, 130, 160 from the top, each text inside its cell, and `frame`
// (PDF content) painted after the grid.
std::vector<std::uint8_t> FramedGridPdf(const std::string& frame) {
  std::string content = "0.8 w\n";
  for (double y : {100.0, 130.0, 160.0}) {
    content += "72 " + std::to_string(792.0 - y) + " m 522 " + std::to_string(792.0 - y) + " l S\n";
  }
  for (double x : {72.0, 222.0, 372.0, 522.0}) {
    content += std::to_string(x) + " 692 m " + std::to_string(x) + " 632 l S\n";
  }
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      content += "BT /F1 11 Tf " + std::to_string(80 + 150 * column) + " " + std::to_string(792 - 100 - 30 * row - 20) +
                 " Td (" + kCells[row][column] + ") Tj ET\n";
    }
  }
  content += frame;
  return OnePagePdf(content);
}

// How many Word tables lie in text boxes, and how many in the body.
struct TablePlaces {
  std::size_t boxed = 0;
  std::size_t body = 0;
};

TablePlaces PlacesOf(const std::string& xml) {
  TablePlaces places;
  std::size_t in_boxes = 0;
  const std::regex box("<w:txbxContent>[\\s\\S]*?</w:txbxContent>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), box); it != std::sregex_iterator(); ++it) {
    in_boxes += CountOccurrences(it->str(), "<w:tbl>");
  }
  places.boxed = in_boxes;
  places.body = CountOccurrences(xml, "<w:tbl>") - in_boxes;
  return places;
}

TEST(TableFrameConversion, AFrameAroundThePageLeavesTheTableInTheFlow) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  struct Case {
    const char* name;
    std::string frame;
  };
  const Case cases[] = {
      {"no frame", ""},
      {"page border", "1 w 20 20 572 752 re S\n"},
      {"crop marks and a border", "0.5 w 10 30 m 30 30 l S 582 30 m 602 30 l S 36 36 540 720 re S\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> xml =
        nxpdf::test::ConvertAndReadPart(FramedGridPdf(c.frame), "framed-grid-" + std::to_string(n++));
    ASSERT_TRUE(xml.has_value());
    const TablePlaces places = PlacesOf(*xml);
    EXPECT_EQ(places.body, 1u);
    EXPECT_EQ(places.boxed, 0u);
    EXPECT_EQ(CountOccurrences(*xml, "<w:tc>"), 6u);
  }
}

// A two-column page: three paragraphs of four lines in each column (x 72
// and 320, 10 pt Helvetica on a 12 pt pitch, the second column's lines half
// a line lower, so that no row of the page reads across both), and under
// the second column's text a ruled 2 x 2 grid from x 320 to 500, y 420 to
// 460 from the top.
std::vector<std::uint8_t> TwoColumnPagePdf() {
  const char* lines[4] = {"Each column of this page holds a few lines", "of running text that wraps within its own",
                          "narrow measure, as a journal sets it, before", "the paragraph ends."};
  std::string content;
  for (int column = 0; column < 2; ++column) {
    for (int block = 0; block < 3; ++block) {
      for (int line = 0; line < 4; ++line) {
        const int top = 100 + block * 80 + line * 12;
        content += "BT /F1 10 Tf " + std::to_string(72 + 248 * column) + " " + std::to_string(792 - top - 8) +
                   " Td (" + lines[line] + ") Tj ET\n";
      }
    }
  }
  content += "0.8 w\n";
  for (double y : {420.0, 440.0, 460.0}) {
    content += "320 " + std::to_string(792.0 - y) + " m 500 " + std::to_string(792.0 - y) + " l S\n";
  }
  for (double x : {320.0, 410.0, 500.0}) {
    content += std::to_string(x) + " 372 m " + std::to_string(x) + " 332 l S\n";
  }
  const char* cells[4] = {"Rows", "Count", "North", "12"};
  for (int cell = 0; cell < 4; ++cell) {
    content += "BT /F1 10 Tf " + std::to_string(326 + 90 * (cell % 2)) + " " +
               std::to_string(792 - 420 - 20 * (cell / 2) - 14) + " Td (" + cells[cell] + ") Tj ET\n";
  }
  return OnePagePdf(content);
}

TEST(TableFrameConversion, ATableInOneColumnFlowsInThatColumn) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::optional<std::string> xml = nxpdf::test::ConvertAndReadPart(TwoColumnPagePdf(), "column-grid");
  ASSERT_TRUE(xml.has_value());
  EXPECT_EQ(PlacesOf(*xml).boxed, 0u);
  // The grid is a Word table of four cells in the flow, after the second
  // column's last line.
  const std::size_t rows = xml->find(">Rows<");
  ASSERT_NE(rows, std::string::npos);
  const std::size_t table = xml->rfind("<w:tbl>", rows);
  ASSERT_NE(table, std::string::npos);
  const std::size_t table_end = xml->find("</w:tbl>", rows);
  ASSERT_NE(table_end, std::string::npos);
  const std::string grid = xml->substr(table, table_end - table);
  EXPECT_EQ(CountOccurrences(grid, "<w:tc>"), 4u);
  for (const char* cell : {">Count<", ">North<", ">12<"}) EXPECT_EQ(CountOccurrences(grid, cell), 1u) << cell;
  EXPECT_EQ(CountOccurrences(*xml, "paragraph ends."), 6u);
  EXPECT_GT(table, xml->rfind("paragraph ends."));
}

// Stroked rules at each x from `xs` and each y (from the top) from `ys`,
// across the whole grid.
std::string GridRules(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::string content;
  for (double y : ys) {
    content += std::to_string(xs.front()) + " " + std::to_string(792.0 - y) + " m " + std::to_string(xs.back()) + " " +
               std::to_string(792.0 - y) + " l S\n";
  }
  for (double x : xs) {
    content += std::to_string(x) + " " + std::to_string(792.0 - ys.front()) + " m " + std::to_string(x) + " " +
               std::to_string(792.0 - ys.back()) + " l S\n";
  }
  return content;
}

std::string TextAt(double x, double top, double size, const std::string& text) {
  return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(792.0 - top) + " Td (" +
         text + ") Tj ET\n";
}

// A ruled 3 x 3 grid (x 72, 222, 372, 522; y 100, 150, 200, 250 from the
// top) whose middle cell holds a ruled 2 x 2 grid (x 232, 297, 362; y 160,
// 175, 190); a short text in every other cell of both.
std::vector<std::uint8_t> NestedGridPdf() {
  std::string content = "0.8 w\n" + GridRules({72, 222, 372, 522}, {100, 150, 200, 250});
  content += GridRules({232, 297, 362}, {160, 175, 190});
  const char* outer[9] = {"North", "South", "East", "West", "", "Total", "Apples", "Pears", "Plums"};
  for (int cell = 0; cell < 9; ++cell) {
    if (*outer[cell] != '\0') content += TextAt(80 + 150 * (cell % 3), 130 + 50 * (cell / 3), 11, outer[cell]);
  }
  const char* inner[4] = {"one", "two", "three", "four"};
  for (int cell = 0; cell < 4; ++cell) content += TextAt(236 + 65 * (cell % 2), 171 + 15 * (cell / 2), 9, inner[cell]);
  return OnePagePdf(content);
}

TEST(TableFrameConversion, TheTableAroundANestedOneFlows) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::optional<std::string> xml = nxpdf::test::ConvertAndReadPart(NestedGridPdf(), "nested-grid");
  ASSERT_TRUE(xml.has_value());
  const TablePlaces places = PlacesOf(*xml);
  EXPECT_EQ(places.body, 1u);
  EXPECT_EQ(places.boxed, 1u);
  const std::string text = std::regex_replace(*xml, std::regex("<[^>]*>"), " ");
  for (const char* word : {"North", "Total", "Plums", "one", "four"}) {
    EXPECT_EQ(CountOccurrences(text, std::string(" ") + word + " "), 1u) << word;
  }
}

}  // namespace
