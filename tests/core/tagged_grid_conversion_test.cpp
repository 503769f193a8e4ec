// A ruled 2 x 3 grid converts into one Word table whatever its content's
// marked-content tags say when no structure element stands behind them, and
// whatever style suffix its font's name carries; links over its cells and
// over positioned text become Word hyperlinks around the text they cover.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/pdf_writer.h"

namespace {

using nxpdf::test::CountOccurrences;

// How the cell texts are marked.
enum class Tags {
  kNone,          // no marked content at all
  kWithoutTree,   // /TD <</MCID n>> BDC, and the document has no structure tree
  kMcidsNowhere,  // the same, with a tree whose parent tree holds nothing for them
};

constexpr const char* kCells[2][3] = {{"North", "South", "Total"}, {"Apples", "Pears", "Plums"}};

// One page of `content` in font F1 (a non-embedded `base_font`); with
// `cell_link` a link over the second row's middle cell of the grid below.
// With kMcidsNowhere the document has a structure tree whose one element
// has no kids and whose parent-tree entry for the page is an empty array,
// so no MCID names an element.
std::vector<std::uint8_t> OnePagePdf(Tags tags, const std::string& content, const std::string& base_font,
                                     bool cell_link) {
  nxpdf::test::PdfWriter w;
  w.Object(1, tags == Tags::kMcidsNowhere ? "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 10 0 R "
                                            "/MarkInfo << /Marked true >> >>"
                                          : "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R ") +
                  (cell_link ? "/Annots [6 0 R] " : "") + (tags == Tags::kMcidsNowhere ? "/StructParents 0 " : "") +
                  "/Resources << /Font << /F1 5 0 R >> >> >>");
  w.Stream(4, "", content);
  w.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /" + base_font + " /Encoding /WinAnsiEncoding >>");
  // The link covers "Pears" (x 230..259, baseline 642) with a little room.
  w.Object(6, "<< /Type /Annot /Subtype /Link /Rect [226 638 270 654] /Border [0 0 0] "
              "/A << /S /URI /URI (https://example.org/pears) >> >>");
  if (tags == Tags::kMcidsNowhere) {
    w.Object(10, "<< /Type /StructTreeRoot /K 11 0 R /ParentTree 12 0 R >>");
    w.Object(11, "<< /Type /StructElem /S /Document /P 10 0 R >>");
    w.Object(12, "<< /Nums [0 []] >>");
  }
  w.EndRevision();
  return w.Bytes();
}

// The grid: stroked rules at x = 72, 222, 372, 522 and y = 100, 130, 160
// (from the top), each text inside its cell; a link over the middle cell of
// the second row when `cell_link` is set.
std::vector<std::uint8_t> GridPdf(Tags tags, const std::string& base_font, bool cell_link = false) {
  std::string content = "0.8 w\n";
  for (double y : {100.0, 130.0, 160.0}) {
    content += "72 " + std::to_string(792.0 - y) + " m 522 " + std::to_string(792.0 - y) + " l S\n";
  }
  for (double x : {72.0, 222.0, 372.0, 522.0}) {
    content += std::to_string(x) + " 692 m " + std::to_string(x) + " 632 l S\n";
  }
  int mcid = 0;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      const std::string show = "BT /F1 11 Tf " + std::to_string(80 + 150 * column) + " " +
                               std::to_string(792 - 100 - 30 * row - 20) + " Td (" + kCells[row][column] + ") Tj ET";
      if (tags == Tags::kNone) {
        content += show + "\n";
      } else {
        content += "/TD <</MCID " + std::to_string(mcid++) + ">> BDC " + show + " EMC\n";
      }
    }
  }
  return OnePagePdf(tags, content, base_font, cell_link);
}

std::string Text(const std::string& xml) { return std::regex_replace(xml, std::regex("<[^>]*>"), ""); }

// An unruled table of four rows and three aligned columns, then a paragraph
// of two lines, each text marked as `tags` says (cells /TD, lines /P).
std::vector<std::uint8_t> AlignedPdf(Tags tags) {
  const char* rows[4][3] = {
      {"Region", "Sales", "Share"}, {"North", "1,200", "40%"}, {"South", "900", "30%"}, {"West", "900", "30%"}};
  const char* lines[2] = {"This is a paragraph of body text that runs over",
                          "two lines of the page in one column of text."};
  std::string content;
  int mcid = 0;
  const auto marked = [&](const char* tag, const std::string& show) {
    if (tags == Tags::kNone) return show + "\n";
    return std::string("/") + tag + " <</MCID " + std::to_string(mcid++) + ">> BDC " + show + " EMC\n";
  };
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 3; ++k) {
      content += marked("TD", "BT /F1 11 Tf " + std::to_string(72 + 150 * k) + " " + std::to_string(700 - 20 * r) +
                                  " Td (" + rows[r][k] + ") Tj ET");
    }
  }
  for (int i = 0; i < 2; ++i) {
    content += marked("P", "BT /F1 11 Tf 72 " + std::to_string(500 - 14 * i) + " Td (" + lines[i] + ") Tj ET");
  }
  return OnePagePdf(tags, content, "Helvetica", false);
}

// Tags no structure element stands behind count as absent: the page goes
// through the recognisers of untagged pages and comes out as the untagged
// page does (a Word table and flowing text, no text boxes), in both layouts.
TEST(TaggedGridConversion, UnresolvedTagsLeaveThePageAsAnUntaggedOne) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  struct Case {
    const char* name;
    Tags tags;
  };
  const Case cases[] = {
      {"untagged", Tags::kNone},
      {"tags without a structure tree", Tags::kWithoutTree},
      {"tags whose MCIDs point nowhere", Tags::kMcidsNowhere},
  };
  for (int mode : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode ? ", text flow" : ""));
      const std::string name = "tagged-page-" + std::to_string(int(c.tags)) + "-" + std::to_string(mode);
      const std::optional<std::string> xml =
          nxpdf::test::ConvertAndReadPart(AlignedPdf(c.tags), name, "word/document.xml", mode);
      ASSERT_TRUE(xml.has_value());
      EXPECT_EQ(CountOccurrences(*xml, "<w:tbl>"), 1u);
      EXPECT_EQ(CountOccurrences(*xml, "<w:tr>"), 4u);
      EXPECT_EQ(CountOccurrences(*xml, "<w:txbxContent>"), 0u);
      const std::string text = Text(*xml);
      for (const char* word : {"Region", "1,200", "West", "two lines of the page"}) {
        EXPECT_EQ(CountOccurrences(text, word), 1u) << word;
      }
    }
  }
}

// Cell tags without elements do not keep a ruled grid from being a table.
TEST(TaggedGridConversion, UnresolvedCellTagsLeaveARuledGridAWordTable) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  for (Tags tags : {Tags::kWithoutTree, Tags::kMcidsNowhere}) {
    SCOPED_TRACE(int(tags));
    const std::optional<std::string> xml =
        nxpdf::test::ConvertAndReadPart(GridPdf(tags, "Helvetica"), "tagged-grid-" + std::to_string(int(tags)));
    ASSERT_TRUE(xml.has_value());
    EXPECT_EQ(CountOccurrences(*xml, "<w:tbl>"), 1u);
    EXPECT_EQ(CountOccurrences(*xml, "<w:tc>"), 6u);
    const std::string text = Text(*xml);
    for (const auto& row : kCells) {
      for (const char* cell : row) EXPECT_EQ(CountOccurrences(text, cell), 1u) << cell;
    }
  }
}

// A non-embedded font named with a style suffix is its family in that style:
// the grid stays a table and its runs name the family Word knows.
TEST(TaggedGridConversion, StyleSuffixedFontNamesAreTheirFamily) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  struct Case {
    const char* base_font;
    const char* family;
    bool bold;
    bool italic;
  };
  const Case cases[] = {
      {"Arial,Bold", "Arial", true, false},
      {"Arial,BoldItalic", "Arial", true, true},
      {"TimesNewRoman,Italic", "Times New Roman", false, true},
      {"Helvetica-Bold", "Arial", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base_font);
    const std::optional<std::string> xml =
        nxpdf::test::ConvertAndReadPart(GridPdf(Tags::kNone, c.base_font), "styled-grid-" + std::to_string(n++));
    ASSERT_TRUE(xml.has_value());
    EXPECT_EQ(CountOccurrences(*xml, "<w:tbl>"), 1u);
    EXPECT_EQ(CountOccurrences(*xml, "<w:tc>"), 6u);
    const std::string fonts = "w:ascii=\"" + std::string(c.family) + "\"";
    EXPECT_GE(CountOccurrences(*xml, fonts), 1u) << fonts;
    EXPECT_EQ(CountOccurrences(*xml, "w:ascii=\"Arial Bold\""), 0u);
    EXPECT_EQ(CountOccurrences(*xml, "<w:b/>") > 0, c.bold);
    EXPECT_EQ(CountOccurrences(*xml, "<w:i/>") > 0, c.italic);
  }
}

// The hyperlink's relationship points at the link's address.
std::string LinkTarget(const nxpdf::test::ConvertedPackage& package, const std::string& xml) {
  std::smatch id;
  if (!std::regex_search(xml, id, std::regex("<w:hyperlink r:id=\"(rId[0-9]+)\""))) return {};
  const std::string& rels = package.parts.at("word/_rels/document.xml.rels");
  std::smatch target;
  if (!std::regex_search(rels, target, std::regex("Id=\"" + id[1].str() + "\"[^>]*Target=\"([^\"]*)\"")) &&
      !std::regex_search(rels, target, std::regex("Target=\"([^\"]*)\"[^>]*Id=\"" + id[1].str() + "\""))) {
    return {};
  }
  return target[1].str();
}

TEST(TaggedGridConversion, ALinkOverACellRunIsAHyperlinkInTheCell) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::optional<nxpdf::test::ConvertedPackage> package =
      nxpdf::test::ConvertAndReadPackage(GridPdf(Tags::kNone, "Helvetica", true), "linked-grid");
  ASSERT_TRUE(package.has_value());
  const std::string& xml = package->parts.at("word/document.xml");
  ASSERT_EQ(CountOccurrences(xml, "<w:tbl>"), 1u);
  std::smatch cell;
  ASSERT_TRUE(std::regex_search(xml, cell, std::regex("<w:tc>((?:(?!</w:tc>).)*Pears(?:(?!</w:tc>).)*)</w:tc>")));
  const std::string in_cell = cell[1].str();
  ASSERT_EQ(CountOccurrences(in_cell, "<w:hyperlink "), 1u) << in_cell;
  EXPECT_EQ(Text(in_cell.substr(in_cell.find("<w:hyperlink "))).substr(0, 5), "Pears");
  EXPECT_EQ(CountOccurrences(xml, "<w:hyperlink "), 1u);
  EXPECT_EQ(LinkTarget(*package, xml), "https://example.org/pears");
}

// Every element where the PDF painted it: the linked text is a text box,
// and the hyperlink sits inside the box around that text.
TEST(TaggedGridConversion, ALinkOverPositionedTextIsAHyperlinkInItsBox) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [6 0 R 7 0 R] "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  w.Stream(4, "", "BT /F1 14 Tf 72 700 Td (Visit us) Tj ET\nBT /F1 14 Tf 300 500 Td (Contents) Tj ET\n");
  w.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Object(6, "<< /Type /Annot /Subtype /Link /Rect [70 695 140 715] /Border [0 0 0] "
              "/A << /S /URI /URI (https://example.org/visit) >> >>");
  w.Object(7, "<< /Type /Annot /Subtype /Link /Rect [298 495 370 515] /Border [0 0 0] /Dest [3 0 R /XYZ 0 792 0] >>");
  w.EndRevision();
  setenv("NXPDF_LAYOUT", "positioned", 1);
  const std::optional<nxpdf::test::ConvertedPackage> package =
      nxpdf::test::ConvertAndReadPackage(w.Bytes(), "linked-boxes");
  unsetenv("NXPDF_LAYOUT");
  ASSERT_TRUE(package.has_value());
  const std::string& xml = package->parts.at("word/document.xml");
  std::vector<std::string> boxes;
  const std::regex box("<w:txbxContent>((?:(?!</w:txbxContent>).)*)</w:txbxContent>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), box); it != std::sregex_iterator(); ++it) {
    boxes.push_back((*it)[1].str());
  }
  std::size_t linked = 0;
  for (const std::string& content : boxes) {
    const std::string text = Text(content);
    if (text.find("Visit us") != std::string::npos) {
      EXPECT_EQ(CountOccurrences(content, "<w:hyperlink r:id="), 1u) << content;
      ++linked;
    }
    if (text.find("Contents") != std::string::npos) {
      EXPECT_EQ(CountOccurrences(content, "<w:hyperlink w:anchor="), 1u) << content;
      ++linked;
    }
  }
  EXPECT_EQ(linked, 2u) << xml;
  EXPECT_EQ(LinkTarget(*package, xml), "https://example.org/visit");
}

}  // namespace
