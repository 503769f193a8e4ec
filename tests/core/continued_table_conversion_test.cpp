// A table ruled over three pages, with the same bold header row on each,
// converts in text flow mode into one Word table whose header row repeats on
// every Word page: every cell text reaches the package exactly once.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/pdf_writer.h"

namespace {

using nxpdf::test::CountOccurrences;

constexpr int kPages = 3;
constexpr double kTop = 80.0;        // table top, points from the page top
constexpr double kHeaderRow = 20.0;
constexpr double kBodyRow = 24.0;

int BodyRows(int page) { return page + 1 < kPages ? 20 : 5; }

std::string RowLabel(int page, int row, const char* kind) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %d-%02d", kind, page, row);
  return text;
}

// One page of the table: the grid as stroked lines, the header in
// Helvetica-Bold and the body rows in Helvetica, each text inside its cell.
std::string PageContent(int page) {
  const double xs[] = {72.0, 306.0, 540.0};
  std::vector<double> ys{kTop, kTop + kHeaderRow};
  for (int r = 0; r < BodyRows(page); ++r) ys.push_back(ys.back() + kBodyRow);
  std::string out = "0.8 w\n";
  char line[160];
  for (double y : ys) {
    std::snprintf(line, sizeof line, "72 %.2f m 540 %.2f l S\n", 792.0 - y, 792.0 - y);
    out += line;
  }
  for (double x : xs) {
    std::snprintf(line, sizeof line, "%.2f %.2f m %.2f %.2f l S\n", x, 792.0 - ys.front(), x, 792.0 - ys.back());
    out += line;
  }
  auto text = [&](const char* font, double x, double row_top, double row_height, const std::string& s) {
    std::snprintf(line, sizeof line, "BT /%s 10 Tf %.2f %.2f Td (%s) Tj ET\n", font, x,
                  792.0 - row_top - row_height + 7.0, s.c_str());
    out += line;
  };
  text("F2", 78.0, ys[0], kHeaderRow, "Name");
  text("F2", 312.0, ys[0], kHeaderRow, "Value");
  for (int r = 0; r < BodyRows(page); ++r) {
    text("F1", 78.0, ys[r + 1], kBodyRow, RowLabel(page, r, "Row"));
    text("F1", 312.0, ys[r + 1], kBodyRow, RowLabel(page, r, "Val"));
  }
  return out;
}

std::vector<std::uint8_t> ContinuedTablePdf() {
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int p = 0; p < kPages; ++p) kids += std::to_string(10 + 2 * p) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
  w.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  for (int p = 0; p < kPages; ++p) {
    const int page = 10 + 2 * p;
    w.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                       " 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>");
    w.Stream(page + 1, "", PageContent(p));
  }
  w.EndRevision();
  return w.Bytes();
}

TEST(ContinuedTableConversion, OneWordTableWithARepeatedHeaderRow) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::optional<std::string> xml =
      nxpdf::test::ConvertAndReadPart(ContinuedTablePdf(), "continued-table", "word/document.xml", 1);
  ASSERT_TRUE(xml.has_value());
  EXPECT_EQ(CountOccurrences(*xml, "<w:tbl>"), 1u) << *xml;
  // One header row, marked to repeat at the top of every Word page.
  EXPECT_EQ(CountOccurrences(*xml, "<w:tblHeader/>"), 1u);
  // 1 header row and 20 + 20 + 5 body rows.
  EXPECT_EQ(CountOccurrences(*xml, "<w:tr>"), 46u);

  // The text as Word reads it, with the markup taken out.
  const std::string text = std::regex_replace(*xml, std::regex("<[^>]*>"), "");
  EXPECT_EQ(CountOccurrences(text, "Name"), 1u);
  EXPECT_EQ(CountOccurrences(text, "Value"), 1u);
  for (int p = 0; p < kPages; ++p) {
    for (int r = 0; r < BodyRows(p); ++r) {
      for (const char* kind : {"Row", "Val"}) {
        const std::string label = RowLabel(p, r, kind);
        EXPECT_EQ(CountOccurrences(text, label), 1u) << label;
      }
    }
  }
}

// Without text flow every page keeps its own piece of the table, each with
// its own header row.
TEST(ContinuedTableConversion, FixedModeKeepsOneTablePerPage) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::optional<std::string> xml =
      nxpdf::test::ConvertAndReadPart(ContinuedTablePdf(), "continued-table-fixed", "word/document.xml", 0);
  ASSERT_TRUE(xml.has_value());
  EXPECT_EQ(CountOccurrences(*xml, "<w:tbl>"), 3u);
  const std::string text = std::regex_replace(*xml, std::regex("<[^>]*>"), "");
  EXPECT_EQ(CountOccurrences(text, "Name"), 3u);
}

}  // namespace
