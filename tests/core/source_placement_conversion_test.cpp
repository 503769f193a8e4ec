// Generated pages converted in the default mode, checked on the package and,
// when LibreOffice is installed, on its rendering through pdftotext -bbox:
// paragraphs of a column keep their column (a Word column section's later
// columns are reached by column breaks, a column that is no section is an
// indent), and text slanted by its matrix is italic.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/standard_font_page.h"
#include "support/rendered_words.h"

namespace {

using nxpdf::test::CountOccurrences;

// Words k000q, k001q, ... in reading order; none is a part of another.
std::string Word(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "k%03dq", n);
  return text;
}

// A Letter page that shows `content` with the standard font `font` as F1.
std::vector<std::uint8_t> OnePagePdf(const std::string& font, const std::string& content) {
  return nxpdf::test::StandardFontPage(font, content);
}

// A Letter page in Courier 10 pt (6 pt a character) whose paragraphs stand
// at the given lefts, one after the other down the page or, with `columns`,
// each left a column from the same top; `per_line` words fill a line.
struct Layout {
  std::vector<double> lefts;
  bool columns;
  int paragraphs;  // per column, or in all
  int lines;
  int per_line;
};

std::vector<std::uint8_t> ColumnPdf(const Layout& layout) {
  std::string content;
  int next = 0;
  double y = 684.0;
  const auto paragraph = [&](double left) {
    for (int l = 0; l < layout.lines; ++l) {
      std::string text;
      for (int k = 0; k < layout.per_line; ++k) text += (k ? " " : "") + Word(next++);
      if (l + 1 == layout.lines) text += ".";
      char head[64];
      std::snprintf(head, sizeof head, "BT /F1 10 Tf %.2f %.2f Td (", left, y);
      content += head + text + ") Tj ET\n";
      y -= 12.0;
    }
    y -= 12.0;
  };
  if (layout.columns) {
    for (const double left : layout.lefts) {
      y = 684.0;
      for (int p = 0; p < layout.paragraphs; ++p) paragraph(left);
    }
  } else {
    for (int p = 0; p < layout.paragraphs; ++p) paragraph(layout.lefts[static_cast<std::size_t>(p) % layout.lefts.size()]);
  }
  return OnePagePdf("Courier", content);
}

// The body's paragraphs: each w:p's text, its left indent (twips, -1 when it
// has none) and the column breaks it holds.
struct BodyParagraph {
  std::string text;
  long left = -1;
  std::size_t column_breaks = 0;
};

std::vector<BodyParagraph> BodyParagraphs(const std::string& xml) {
  static const std::regex text("<w:t(?: [^>]*)?>([^<]*)</w:t>");
  static const std::regex indent("<w:ind w:left=\"(-?[0-9]+)\"");
  std::vector<BodyParagraph> out;
  for (std::size_t at = xml.find("<w:p"); at != std::string::npos; at = xml.find("<w:p", at + 1)) {
    const char after = at + 4 < xml.size() ? xml[at + 4] : '\0';
    if (after != '>' && after != ' ') continue;
    const std::size_t end = xml.find("</w:p>", at);
    if (end == std::string::npos) break;
    const std::string body = xml.substr(at, end - at);
    BodyParagraph p;
    for (auto t = std::sregex_iterator(body.begin(), body.end(), text); t != std::sregex_iterator(); ++t)
      p.text += (*t)[1];
    std::smatch m;
    if (std::regex_search(body, m, indent)) p.left = std::stol(m[1]);
    p.column_breaks = CountOccurrences(body, "<w:br w:type=\"column\"/>");
    out.push_back(std::move(p));
    at = end;
  }
  return out;
}

// Where LibreOffice draws each word of the package: its xMin by word. None
// when soffice or pdftotext is missing.
std::optional<std::map<std::string, double>> RenderedLefts(const std::vector<std::uint8_t>& pdf,
                                                           const std::string& name) {
  const auto words = nxpdf::test::SourceAndRenderedWords(pdf, name);
  if (!words) return std::nullopt;
  std::map<std::string, double> lefts;
  for (const nxpdf::test::BoxedWord& w : words->rendered) lefts.emplace(w.text, w.x_min);
  return lefts;
}

// Three columns of three paragraphs, four words a line (138 pt of a 150 pt
// column): one Word section of three columns, and two column breaks, one
// before the first paragraph of each later column. Rendered, each column's
// first word stands at its source left (50, 230, 410).
TEST(SourcePlacementConversion, AThreeColumnPageKeepsEachParagraphInItsColumn) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const Layout layout{{50.0, 230.0, 410.0}, true, 3, 4, 4};
  const std::vector<std::uint8_t> pdf = ColumnPdf(layout);
  const auto xml = nxpdf::test::ConvertAndReadPart(pdf, "three-columns");
  ASSERT_TRUE(xml);
  EXPECT_TRUE(std::regex_search(*xml, std::regex("<w:cols [^>]*w:num=\"3\""))) << *xml;
  const std::vector<BodyParagraph> paragraphs = BodyParagraphs(*xml);
  std::vector<std::string> starts;  // the first word of each paragraph after a column break
  for (const BodyParagraph& p : paragraphs) {
    if (p.column_breaks > 0) starts.push_back(p.text.substr(0, 5) + " x" + std::to_string(p.column_breaks));
  }
  // 16 words a paragraph: column 2 starts at word 48, column 3 at word 96.
  EXPECT_EQ(starts, (std::vector<std::string>{Word(48) + " x1", Word(96) + " x1"}));

  const auto lefts = RenderedLefts(pdf, "three-columns");
  if (!lefts) GTEST_SKIP() << "soffice or pdftotext is not installed";
  for (const auto& [word, left] : {std::pair{Word(0), 50.0}, std::pair{Word(48), 230.0}, std::pair{Word(96), 410.0}}) {
    ASSERT_TRUE(lefts->contains(word)) << word;
    EXPECT_NEAR(lefts->at(word), left, 3.0) << word;
  }
}

// Paragraphs that alternate between two lefts, one below the other, make no
// column section: the one at 315 pt is indented 243 pt (4860 twips) from the
// 72 pt margin, not left at the margin over the first column.
TEST(SourcePlacementConversion, AColumnThatIsNoSectionIsAnIndent) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const auto xml = nxpdf::test::ConvertAndReadPart(ColumnPdf({{72.0, 315.0}, false, 4, 3, 6}), "two-lefts");
  ASSERT_TRUE(xml);
  EXPECT_EQ(CountOccurrences(*xml, "<w:cols w:num"), 0u) << *xml;
  std::vector<long> indents;
  for (const BodyParagraph& p : BodyParagraphs(*xml))
    if (p.text.find(Word(0).substr(0, 1)) != std::string::npos) indents.push_back(p.left);
  EXPECT_EQ(indents, (std::vector<long>{0, 4860, 0, 4860}));
}

// Helvetica slanted 12 degrees by its text matrix (tan 12 = 0.2126) is
// italic on the run; the upright line below it is not.
TEST(SourcePlacementConversion, TextSlantedByItsMatrixIsItalic) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::vector<std::uint8_t> pdf = OnePagePdf("Helvetica",
                                                   "BT /F1 14 Tf 1 0 0.2126 1 72 700 Tm (Slanted words) Tj ET\n"
                                                   "BT /F1 14 Tf 72 660 Td (Upright words) Tj ET\n");
  const auto xml = nxpdf::test::ConvertAndReadPart(pdf, "slanted");
  ASSERT_TRUE(xml);
  static const std::regex run("<w:r><w:rPr>((?:(?!</w:rPr>).)*)</w:rPr><w:t[^>]*>([^<]*)</w:t>");
  std::vector<std::string> seen;
  for (auto r = std::sregex_iterator(xml->begin(), xml->end(), run); r != std::sregex_iterator(); ++r) {
    const std::string properties = (*r)[1];
    const bool italic = properties.find("<w:i/>") != std::string::npos;
    const bool size = properties.find("<w:sz w:val=\"28\"/>") != std::string::npos;
    seen.push_back(std::string((*r)[2]) + (italic ? " i" : "") + (size ? " 14pt" : ""));
  }
  std::string text;
  for (const std::string& s : seen) text += s + "|";
  EXPECT_EQ(text, "Slanted words i 14pt|Upright words 14pt|");
}

}  // namespace

// A ruled 3 x 3 grid 400 pt wide from the 72 pt margin, whose first column's
// text stands 80 pt into its cells: a grid that fits its band keeps its
// width (8000 twips across its columns). The first cell's inset is part of
// the grid, so it takes no room from the band of its own.
TEST(SourcePlacementConversion, AGridWithAnInsetFirstCellKeepsItsWidth) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  std::string content = "0.5 w\n";
  for (const int y : {700, 680, 660, 640}) {
    content += "72 " + std::to_string(y) + " m 472 " + std::to_string(y) + " l S\n";
  }
  for (const int x : {72, 205, 339, 472}) {
    content += std::to_string(x) + " 640 m " + std::to_string(x) + " 700 l S\n";
  }
  const int lefts[] = {152, 209, 343};
  const int baselines[] = {686, 666, 646};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      content += "BT /F1 10 Tf " + std::to_string(lefts[column]) + " " + std::to_string(baselines[row]) + " Td (R" +
                 std::to_string(row) + "C" + std::to_string(column) + ") Tj ET\n";
    }
  }
  const auto xml = nxpdf::test::ConvertAndReadPart(OnePagePdf("Helvetica", content), "inset-grid");
  ASSERT_TRUE(xml);
  const std::size_t grid = xml->find("<w:tblGrid>");
  ASSERT_NE(grid, std::string::npos) << *xml;
  const std::string columns = xml->substr(grid, xml->find("</w:tblGrid>", grid) - grid);
  static const std::regex width("<w:gridCol w:w=\"([0-9]+)\"/>");
  long total = 0;
  for (auto w = std::sregex_iterator(columns.begin(), columns.end(), width); w != std::sregex_iterator(); ++w)
    total += std::stol((*w)[1]);
  EXPECT_NEAR(total, 8000, 20) << columns;
}
