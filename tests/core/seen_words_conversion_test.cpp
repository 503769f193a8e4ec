// Generated pages of positioned text of each kind converted in the default
// mode and laid out by LibreOffice: every word pdftotext reads on the PDF is
// read on the rendering too, whole, on the line it shares with its
// neighbours, and near its source place, measured from the edge its text is
// aligned to. Words and places are what pdftotext reads on the generated
// PDF, not what the engine thinks it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/pdf_writer.h"
#include "support/rendered_words.h"
#include "support/standard_font_page.h"

namespace {

using nxpdf::test::BoxedWord;

enum class Align { Left, Right, Centre };

// A run of words drawn as one line, and the edge it is aligned to.
struct Piece {
  std::string text;
  Align align;
};

struct SeenCase {
  const char* name;
  std::string content;      // the page's content stream
  std::string annotations;  // the page's /Annots entries, raw
  std::vector<Piece> pieces;
};

// A Letter page with F1 Helvetica, F2 Courier-Bold, F3 a CJK font read
// through Identity-H (codes are Unicode values, mapped back by ToUnicode),
// F4 Helvetica whose codes 1 and 2 are the fi and fl ligatures, and the
// form 11 for annotations' appearances.
std::vector<std::uint8_t> SeenPage(const SeenCase& c, const std::string& appearance) {
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
              "/Resources << /Font << /F1 3 0 R /F2 6 0 R /F3 7 0 R /F4 10 0 R >> >> /Annots [" +
                  c.annotations + "] >>");
  w.Stream(5, "", c.content);
  w.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >>");
  w.Object(7, "<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /Identity-H "
              "/DescendantFonts [8 0 R] /ToUnicode 9 0 R >>");
  w.Object(8, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun "
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 "
              "/FontDescriptor 12 0 R >>");
  w.Stream(9, "",
           "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
           "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
           "1 beginbfrange <0000> <FFFF> <0000> endbfrange\n"
           "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  w.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
               "/BaseEncoding /WinAnsiEncoding /Differences [1 /fi /fl] >> >>");
  w.Stream(11, "/Type /XObject /Subtype /Form /BBox [70 696 250 712] "
               "/Resources << /ExtGState << /G0 << /Type /ExtGState /BM /Multiply >> >> >>",
           appearance);
  w.Object(12, "<< /Type /FontDescriptor /FontName /SimSun /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
               "/Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>");
  w.EndRevision();
  return w.Bytes();
}

std::string Show(const char* font, double size, double x, double y, const std::string& text) {
  char head[96];
  std::snprintf(head, sizeof head, "BT /%s %.2f Tf %.2f %.2f Td ", font, size, x, y);
  return head + text + " Tj ET\n";
}

// Helvetica's advances (per 1000 em) of the characters of a number, from
// its font metrics: every digit 556, the point and the comma 278.
double NumberWidth(const std::string& number, double size) {
  double units = 0;
  for (const char c : number) units += (c == '.' || c == ',') ? 278 : 556;
  return units * size / 1000;
}

// Labels at the left margin and amounts right-aligned at 540 pt, in
// Helvetica 10.44 pt (a size Word holds only to the half point).
SeenCase NumberColumn() {
  SeenCase c{"number-column", "", "", {}};
  const std::pair<const char*, const char*> rows[] = {
      {"Revenue", "22260.55"}, {"Cost of sales", "1,204.10"}, {"Tax", "7.05"}, {"Net income", "21,049.40"}};
  double y = 700;
  for (const auto& [label, amount] : rows) {
    c.content += Show("F1", 10.44, 72, y, "(" + std::string(label) + ")");
    c.content += Show("F1", 10.44, 540 - NumberWidth(amount, 10.44), y, "(" + std::string(amount) + ")");
    c.pieces.push_back({label, Align::Left});
    c.pieces.push_back({amount, Align::Right});
    y -= 14;
  }
  return c;
}

// A Courier-Bold 18 pt title (10.8 pt a character) centred on the page's
// middle, 306 pt, over a left-aligned line of Helvetica.
SeenCase CentredTitle() {
  const std::string title = "Annual Survey of Water Supply";
  const double width = 10.8 * static_cast<double>(title.size());
  SeenCase c{"centred-title", "", "", {}};
  c.content += Show("F2", 18, 306 - width / 2, 700, "(" + title + ")");
  c.content += Show("F1", 10, 72, 660, "(The survey covers each district in the region.)");
  c.pieces = {{title, Align::Centre}, {"The survey covers each district in the region.", Align::Left}};
  return c;
}

// Three columns of six short lines each, at 50, 230 and 410 pt.
SeenCase ThreeColumns() {
  SeenCase c{"three-columns", "", "", {}};
  int n = 0;
  for (const double left : {50.0, 230.0, 410.0}) {
    double y = 700;
    for (int line = 0; line < 6; ++line) {
      std::string text;
      for (int k = 0; k < 3; ++k) {
        char word[16];
        std::snprintf(word, sizeof word, "%sw%02dz", k ? " " : "", n++);
        text += word;
      }
      c.content += Show("F1", 10, left, y, "(" + text + ")");
      c.pieces.push_back({text, Align::Left});
      y -= 12;
    }
  }
  return c;
}

// A Chinese line with full-width commas: a CJK font at 12 pt, 28 characters
// (336 pt) from the left margin.
SeenCase CjkLine() {
  // 中文标点，全角逗号，压缩以后，仍然在同一行里。并且清楚。
  const char* codes[] = {"4E2D", "6587", "6807", "70B9", "FF0C", "5168", "89D2", "9017", "53F7", "FF0C",
                         "538B", "7F29", "4EE5", "540E", "FF0C", "4ECD", "7136", "5728", "540C", "4E00",
                         "884C", "91CC", "3002", "5E76", "4E14", "6E05", "695A", "3002"};
  std::string hex = "<";
  for (const char* code : codes) hex += code;
  hex += ">";
  SeenCase c{"cjk-line", Show("F3", 12, 72, 700, hex), "", {}};
  c.pieces = {{"中文标点，全角逗号，压缩以后，仍然在同一行里。并且清楚。", Align::Left}};
  return c;
}

// A line marked by a yellow highlight whose appearance multiplies.
SeenCase MultiplyHighlight() {
  SeenCase c{"multiply-highlight", Show("F1", 12, 72, 700, "(Highlighted words stay readable)"),
             "<< /Type /Annot /Subtype /Highlight /Rect [70 696 250 712] "
             "/QuadPoints [70 712 250 712 70 696 250 696] /C [1 1 0] /AP << /N 11 0 R >> >>",
             {{"Highlighted words stay readable", Align::Left}}};
  return c;
}

// Words drawn with the fi and fl ligature glyphs.
SeenCase Ligatures() {
  SeenCase c{"ligatures", Show("F4", 12, 72, 700, "(The \001le \002ows to the of\001ce)"), "",
             {{"The file flows to the office", Align::Left}}};
  return c;
}

// Two-digit line numbers in the margin beside numbered lines, whose
// words hold their line's number.
SeenCase LineNumbers() {
  SeenCase c{"line-numbers", "", "", {}};
  double y = 700;
  for (int n = 10; n <= 17; ++n) {
    const std::string number = std::to_string(n);
    std::string text = "n" + number + "a";
    for (const char* tail : {"b", "c", "d"}) text += " n" + number + tail;
    c.content += Show("F1", 10, 40, y, "(" + number + ")");
    c.content += Show("F1", 10, 72, y, "(" + text + ")");
    c.pieces.push_back({number, Align::Left});
    c.pieces.push_back({text, Align::Left});
    y -= 14;
  }
  return c;
}

// Helvetica slanted 12 degrees by its text matrix, over an upright line.
SeenCase SlantedLine() {
  SeenCase c{"slanted",
             "BT /F1 14 Tf 1 0 0.2126 1 72 700 Tm (Slanted words lean) Tj ET\n" +
                 Show("F1", 14, 72, 670, "(Upright letters stand)"),
             "",
             {{"Slanted words lean", Align::Left}, {"Upright letters stand", Align::Left}}};
  return c;
}

// Lines squeezed by the text matrix to 0.767 of their height's width, as a
// scan's hidden text layer sets them, from the left margin: Helvetica words,
// and two CJK words shown apart, the second 6.72 pt after the first's end
// (50 text units from the line's start is 56 pt under x 1.12; the first
// word's four ideographs take 4 x 11 x 1.12 = 49.28 pt).
SeenCase SqueezedLines() {
  SeenCase c{"squeezed-lines",
             "BT /F1 11 Tf 1.12 0 0 1.46 72 700 Tm (Squeezed words keep their places along the line) Tj ET\n"
             // 中文标点, then 年末的财务状况
             "BT /F3 11 Tf 1.12 0 0 1.46 72 660 Tm <4E2D6587680770B9> Tj 50 0 Td <5E74672B76848D2252A172B651B5> Tj "
             "ET\n",
             "",
             {{"Squeezed words keep their places along the line", Align::Left}, {"中文标点 年末的财务状况", Align::Left}}};
  return c;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The word as a search finds it: the fi and fl ligature characters are
// their letters (their Unicode compatibility decompositions).
std::string Searchable(std::string text) {
  for (const auto& [ligature, letters] : {std::pair{"\xEF\xAC\x81", "fi"}, std::pair{"\xEF\xAC\x82", "fl"}}) {
    for (std::size_t at = text.find(ligature); at != std::string::npos; at = text.find(ligature, at))
      text.replace(at, 3, letters);
  }
  return text;
}

// The words by their text, as a search finds them when `searchable`.
std::map<std::string, std::vector<BoxedWord>> ByText(const std::vector<BoxedWord>& words, bool searchable) {
  std::map<std::string, std::vector<BoxedWord>> out;
  for (const BoxedWord& w : words) out[searchable ? Searchable(w.text) : w.text].push_back(w);
  return out;
}

// How far a rendered word may stand from its source place. The edge a line
// is aligned to is placed exactly: 2 pt covers the font size held to the
// half point (10.44 pt drawn at 10.5 pt moves a 40 pt number's far end 0.25
// pt) and rounding to twips. A word further along the line moves by the
// difference of the renderer's advances over the text before it, up to 3 %
// of that distance.
constexpr double kEdge = 2.0;
constexpr double kAdvance = 0.03;

class SeenWordsConversion : public testing::TestWithParam<SeenCase (*)()> {};

TEST_P(SeenWordsConversion, EveryWordIsSeenWholeOnItsLineNearItsPlace) {
  const SeenCase c = GetParam()();
  std::string appearance;
  if (!c.annotations.empty()) appearance = "/G0 gs 1 1 0 rg 70 696 180 16 re f\n";
  const auto words = nxpdf::test::SourceAndRenderedWords(SeenPage(c, appearance), c.name);
  if (!words) GTEST_SKIP() << "soffice or pdftotext is not installed";
  const auto source = ByText(words->source, true);
  const auto rendered = ByText(words->rendered, false);
  std::string seen;
  for (const BoxedWord& w : words->rendered) seen += w.text + " ";
  for (const Piece& piece : c.pieces) {
    SCOPED_TRACE(piece.text);
    std::vector<const BoxedWord*> from, to;
    for (const std::string& word : Split(piece.text)) {
      ASSERT_EQ(source.count(word), 1u) << "the fixture's own word " << word;
      ASSERT_EQ(source.at(word).size(), 1u) << word;
      ASSERT_TRUE(rendered.contains(word)) << word << " is not seen whole; seen: " << seen;
      ASSERT_EQ(rendered.at(word).size(), 1u) << word << "; seen: " << seen;
      from.push_back(&source.at(word).front());
      to.push_back(&rendered.at(word).front());
    }
    // The anchor: where the piece's aligned edge stands, in the source and
    // rendered.
    const auto anchor = [&](const std::vector<const BoxedWord*>& ws) {
      switch (piece.align) {
        case Align::Left: return ws.front()->x_min;
        case Align::Right: return ws.back()->x_max;
        case Align::Centre: return (ws.front()->x_min + ws.back()->x_max) / 2;
      }
      return 0.0;
    };
    const double source_anchor = anchor(from), rendered_anchor = anchor(to);
    EXPECT_NEAR(rendered_anchor, source_anchor, kEdge) << "the aligned edge; seen: " << seen;
    const double line_height = from.front()->y_max - from.front()->y_min;
    for (std::size_t i = 0; i < from.size(); ++i) {
      const BoxedWord& s = *from[i];
      const BoxedWord& r = *to[i];
      SCOPED_TRACE(s.text);
      // On the piece's one line, at its source height (fonts' ascents differ
      // by less than a third of the line).
      EXPECT_EQ(r.page, 0);
      EXPECT_NEAR((r.y_min + r.y_max) / 2, (to.front()->y_min + to.front()->y_max) / 2, line_height / 3);
      EXPECT_NEAR((r.y_min + r.y_max) / 2, (s.y_min + s.y_max) / 2, line_height / 3);
      // Not cut by the page.
      EXPECT_GE(r.x_min, 0.0);
      EXPECT_LE(r.x_max, 612.0);
      // Near its place: the edge of the word on the piece's aligned side.
      const double s_edge = piece.align == Align::Right ? s.x_max
                            : piece.align == Align::Left ? s.x_min
                                                         : (s.x_min + s.x_max) / 2;
      const double r_edge = piece.align == Align::Right ? r.x_max
                            : piece.align == Align::Left ? r.x_min
                                                         : (r.x_min + r.x_max) / 2;
      EXPECT_NEAR(r_edge, s_edge, kEdge + kAdvance * std::abs(s_edge - source_anchor)) << "seen: " << seen;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PositionedText, SeenWordsConversion,
                         testing::Values(&NumberColumn, &CentredTitle, &ThreeColumns, &CjkLine, &MultiplyHighlight,
                                         &Ligatures, &LineNumbers, &SlantedLine, &SqueezedLines),
                         [](const testing::TestParamInfo<SeenCase (*)()>& info) {
                           std::string name = info.param().name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// The gray levels (0 black, 255 white) of a binary PGM's pixels whose
// centres lie in the box, in points at 72 dpi; empty for another format.
std::vector<int> GrayIn(const std::string& pgm, const BoxedWord& box) {
  int width = 0, height = 0, top = 0, consumed = 0;
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &top, &consumed) != 3 || top != 255) return {};
  const std::size_t start = static_cast<std::size_t>(consumed) + 1;  // one white-space byte ends the header
  if (pgm.size() < start + static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return {};
  std::vector<int> out;
  for (int y = std::max(0, static_cast<int>(box.y_min)); y < std::min(height, static_cast<int>(box.y_max)); ++y) {
    for (int x = std::max(0, static_cast<int>(box.x_min)); x < std::min(width, static_cast<int>(box.x_max)); ++x)
      out.push_back(static_cast<unsigned char>(pgm[start + static_cast<std::size_t>(y) * width + x]));
  }
  return out;
}

// A Multiply highlight tints the words it marks and leaves their ink black:
// in each word's box some pixels are dark (the letters) and some are the
// yellow's gray, 226 (0.299 + 0.587 of white), on the PDF drawn by pdftoppm
// and on LibreOffice's rendering alike. Paint above the text would leave no
// dark pixel. The words here are the page's first paint.
TEST(SeenWordsConversion, AMultiplyHighlightLeavesItsWordsInked) {
  const SeenCase c = MultiplyHighlight();
  const auto words =
      nxpdf::test::SourceAndRenderedWords(SeenPage(c, "/G0 gs 1 1 0 rg 70 696 180 16 re f\n"), "highlight-ink", true);
  if (!words) GTEST_SKIP() << "soffice, pdftotext or pdftoppm is not installed";
  for (const auto& [side, list, pgm] : {std::tuple{"source", &words->source, &words->source_gray},
                                        std::tuple{"rendered", &words->rendered, &words->rendered_gray}}) {
    ASSERT_EQ(list->size(), 4u) << side;
    for (const BoxedWord& w : *list) {
      const std::vector<int> gray = GrayIn(*pgm, w);
      ASSERT_FALSE(gray.empty()) << side << " " << w.text;
      const auto dark = std::count_if(gray.begin(), gray.end(), [](int g) { return g < 110; });
      const auto tint = std::count_if(gray.begin(), gray.end(), [](int g) { return g >= 216 && g <= 236; });
      EXPECT_GT(dark, 0) << side << " " << w.text;
      EXPECT_GT(tint, static_cast<std::ptrdiff_t>(gray.size() / 4)) << side << " " << w.text;
    }
  }
}

// On the package: each amount's paragraph is set right, so that no left
// indent pins its start and a wider rendering grows to the left; each label
// keeps the left.
TEST(SeenWordsConversion, RightAlignedAmountsAreSetRight) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const auto xml = nxpdf::test::ConvertAndReadPart(SeenPage(NumberColumn(), ""), "number-column-package");
  ASSERT_TRUE(xml);
  static const std::regex paragraph("<w:p>(?:(?!</w:p>).)*?<w:jc w:val=\"([a-z]+)\"/>(?:(?!</w:p>).)*?<w:t[^>]*>([^<]*)</w:t>");
  std::string seen;
  for (auto p = std::sregex_iterator(xml->begin(), xml->end(), paragraph); p != std::sregex_iterator(); ++p)
    seen += std::string((*p)[2]) + " " + std::string((*p)[1]) + "|";
  EXPECT_EQ(seen, "Revenue left|22260.55 right|Cost of sales left|1,204.10 right|Tax left|7.05 right|"
                  "Net income left|21,049.40 right|");
}

// On the package: a line squeezed by its text matrix, in fonts the
// converter has no program to measure, keeps the squeeze as a character
// scale. 11 pt under x 1.12 is 12.32 pt across, set at the height's
// 11 x 1.46 = 16.06 pt, which Word holds as 16 pt: 12.32 / 16 is 77 %.
TEST(SeenWordsConversion, SqueezedLinesKeepTheirSqueezeWithoutAFontProgram) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const auto xml = nxpdf::test::ConvertAndReadPart(SeenPage(SqueezedLines(), ""), "squeezed-package");
  ASSERT_TRUE(xml);
  static const std::regex run("<w:r><w:rPr>((?:(?!</w:rPr>).)*)</w:rPr><w:t[^>]*>([^<]*)</w:t>");
  static const std::regex scale("<w:w w:val=\"([0-9]+)\"/>");
  std::string text;
  for (auto r = std::sregex_iterator(xml->begin(), xml->end(), run); r != std::sregex_iterator(); ++r) {
    const std::string properties = (*r)[1];
    const std::string words = (*r)[2];
    text += words;
    if (words.find_first_not_of(' ') == std::string::npos) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(properties, m, scale)) << words;
    EXPECT_NEAR(std::stoi(m[1]), 77, 1) << words;
  }
  EXPECT_NE(text.find("Squeezed"), std::string::npos) << text;
  EXPECT_NE(text.find("状况"), std::string::npos) << text;
}

}  // namespace

namespace {

// A line drawn through a left-right mirror (-1 0 0 1 Tm) runs leftwards
// from 540 pt with mirrored glyphs. Word cannot mirror glyphs, so the
// reader gets one upright line that reads in the order the page draws it,
// inside the x range pdftotext reads of the mirrored letters. A half-turn
// of the box would stand the words on their heads or read the line
// backwards.
TEST(SeenWordsConversion, AMirroredLineReadsForwardsInItsOwnPlace) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> words;  // in the order the content draws them
  };
  const Case cases[] = {
      {"mirror-one-show", "BT /F1 12 Tf -1 0 0 1 540 700 Tm (alpha beta gamma delta) Tj ET\n",
       {"alpha", "beta", "gamma", "delta"}},
      {"mirror-moved-shows",
       "BT /F1 12 Tf -1 0 0 1 540 700 Tm (alpha) Tj 40 0 Td (beta) Tj 40 0 Td (gamma) Tj ET\n",
       {"alpha", "beta", "gamma"}},
      // Each word space shown on its own, as a producer that shows glyph
      // by glyph does: the spaces paint nothing, the words are one line.
      {"mirror-spaced-shows",
       "BT /F1 12 Tf -1 0 0 1 540 700 Tm (alpha) Tj ( ) Tj (beta) Tj ( ) Tj (gamma) Tj ( ) Tj (delta) Tj ET\n",
       {"alpha", "beta", "gamma", "delta"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeenCase page{c.name, c.content, "", {}};
    const auto words = nxpdf::test::SourceAndRenderedWords(SeenPage(page, ""), c.name);
    if (!words) GTEST_SKIP() << "soffice or pdftotext is not installed";
    ASSERT_FALSE(words->source.empty());
    double x_min = 612, x_max = 0;
    for (const BoxedWord& w : words->source) {
      x_min = std::min(x_min, w.x_min);
      x_max = std::max(x_max, w.x_max);
    }
    std::vector<BoxedWord> rendered = words->rendered;
    std::sort(rendered.begin(), rendered.end(),
              [](const BoxedWord& a, const BoxedWord& b) { return a.x_min < b.x_min; });
    std::vector<std::string> seen;
    for (const BoxedWord& w : rendered) seen.push_back(w.text);
    EXPECT_EQ(seen, c.words) << "left to right, as a reader reads it";
    const double room = kEdge + kAdvance * (x_max - x_min);
    for (const BoxedWord& w : rendered) {
      SCOPED_TRACE(w.text);
      EXPECT_GE(w.x_min, x_min - room);
      EXPECT_LE(w.x_max, x_max + room);
      EXPECT_NEAR((w.y_min + w.y_max) / 2, (words->source.front().y_min + words->source.front().y_max) / 2,
                  (words->source.front().y_max - words->source.front().y_min) / 3);
    }
  }
}

}  // namespace

namespace {

// On the package: the pieces of one mirrored line, word spaces shown on
// their own between them, are one box holding the line in the order it is
// drawn; a square painted between two shows keeps them apart, since it may
// cover the gap.
TEST(SeenWordsConversion, AMirroredLineIsOneBoxInDrawingOrder) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> boxes;  // each box's text, in the package's order
  };
  const Case cases[] = {
      {"mirror-spaces-package",
       "BT /F1 12 Tf -1 0 0 1 540 700 Tm (alpha) Tj ( ) Tj (beta) Tj ( ) Tj (gamma) Tj ET\n",
       {"alpha beta gamma"}},
      {"mirror-square-between-package",
       "BT /F1 12 Tf -1 0 0 1 540 700 Tm (alpha) Tj ET 0 0 1 rg 100 100 5 5 re f "
       "BT /F1 12 Tf -1 0 0 1 505 700 Tm (beta) Tj ET\n",
       {"alpha", "beta"}},
  };
  static const std::regex box("<wps:txbx>((?:(?!</wps:txbx>).)*)</wps:txbx>");
  static const std::regex text("<w:t[^>]*>([^<]*)</w:t>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeenCase page{c.name, c.content, "", {}};
    const auto xml = nxpdf::test::ConvertAndReadPart(SeenPage(page, ""), c.name);
    ASSERT_TRUE(xml);
    std::vector<std::string> boxes;
    for (auto b = std::sregex_iterator(xml->begin(), xml->end(), box); b != std::sregex_iterator(); ++b) {
      const std::string inner = (*b)[1];
      std::string words;
      for (auto t = std::sregex_iterator(inner.begin(), inner.end(), text); t != std::sregex_iterator(); ++t)
        words += (*t)[1];
      if (!words.empty()) boxes.push_back(words);
    }
    EXPECT_EQ(boxes, c.boxes);
  }
}

}  // namespace

namespace {

// Helvetica's advances per 1000 em, from its published font metrics: the
// widths Arial is drawn to.
int HelveticaAdvance(char c) {
  switch (c) {
    case ' ': case 'f': case 't': return 278;
    case 'i': case 'l': return 222;
    case 'c': case 's': return 500;
    case 'A': return 667;
    case 'D': case 'R': return 722;
    default: return 556;  // a d e h n o
  }
}

// A line in a TrueType font the PDF does not embed, whose descriptor names
// the Arial family; its widths are `percent` of Arial's.
std::vector<std::uint8_t> StandInFontPage(const std::string& base_font, int percent, const std::string& text) {
  std::string widths;
  for (int code = 32; code <= 122; ++code)
    widths += std::to_string(HelveticaAdvance(static_cast<char>(code)) * percent / 100) + " ";
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  w.Stream(4, "", "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET\n");
  w.Object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /" + base_font +
                  " /FirstChar 32 /LastChar 122 /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R /Widths [" + widths +
                  "] >>");
  w.Object(6, "<< /Type /FontDescriptor /FontName /" + base_font +
                  " /FontFamily (Arial) /Flags 32 /FontBBox [-182 -307 1000 1086] /ItalicAngle 0 /Ascent 905 "
                  "/Descent -212 /CapHeight 716 /StemV 80 >>");
  w.EndRevision();
  return w.Bytes();
}

// A narrow font that Word is given Arial for sets the line at the source's
// width in Arial's own advances: on the package, each run's characters at
// Arial's widths under the run's character scale and spacing add up to the
// source's width within the 3 % a renderer may differ by; LibreOffice,
// whose substitute for Arial has Arial's widths, sets the words inside the
// source's span. At full width Arial would run 22 % past it. A source in
// Arial itself is set at full scale.
TEST(SeenWordsConversion, AFaceGivenForANarrowFontIsCondensedToTheSourceWidth) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::string text = "Rate of Accidental Deaths";
  struct Case {
    const char* name;
    const char* base_font;
    int percent;  // the source font's widths, of Arial's
  };
  const Case cases[] = {{"narrow-stand-in", "ArialNarrow", 82}, {"arial-itself", "ArialMT", 100}};
  static const std::regex run("<w:r><w:rPr>((?:(?!</w:rPr>).)*)</w:rPr><w:t[^>]*>([^<]*)</w:t>");
  static const std::regex scale("<w:w w:val=\"([0-9]+)\"/>");
  static const std::regex spacing("<w:spacing w:val=\"(-?[0-9]+)\"/>");
  static const std::regex size("<w:sz w:val=\"([0-9]+)\"/>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double source = 0;
    for (const char ch : text) source += HelveticaAdvance(ch) * c.percent / 100 * 12.0 / 1000;
    const auto pdf = StandInFontPage(c.base_font, c.percent, text);
    const auto xml = nxpdf::test::ConvertAndReadPart(pdf, std::string("stand-in-") + c.name);
    ASSERT_TRUE(xml);
    double word = 0;
    std::string seen;
    for (auto r = std::sregex_iterator(xml->begin(), xml->end(), run); r != std::sregex_iterator(); ++r) {
      const std::string properties = (*r)[1];
      const std::string words = (*r)[2];
      std::smatch m;
      const double percent = std::regex_search(properties, m, scale) ? std::stod(m[1]) : 100.0;
      const double twips = std::regex_search(properties, m, spacing) ? std::stod(m[1]) : 0.0;
      ASSERT_TRUE(std::regex_search(properties, m, size)) << words;
      const double points = std::stod(m[1]) / 2;
      for (const char ch : words) word += HelveticaAdvance(ch) * points / 1000 * percent / 100 + twips / 20;
      seen += words;
    }
    EXPECT_EQ(seen, text);
    EXPECT_LE(word, source * 1.03);
    EXPECT_GE(word, source * 0.97);

    const auto words = nxpdf::test::SourceAndRenderedWords(pdf, std::string("stand-in-seen-") + c.name);
    if (!words) continue;  // soffice or pdftotext is not installed
    ASSERT_FALSE(words->source.empty());
    ASSERT_FALSE(words->rendered.empty());
    const double left = words->source.front().x_min, right = words->source.back().x_max;
    double rendered_right = 0;
    for (const BoxedWord& w : words->rendered) rendered_right = std::max(rendered_right, w.x_max);
    EXPECT_LE(rendered_right, right + 0.03 * (right - left));
    EXPECT_EQ(words->rendered.size(), words->source.size());
  }
}

}  // namespace

namespace {

// A ruled table turned a quarter turn, as a landscape table is printed on an
// upright page: each table line is a run of Helvetica 8 pt cells on one
// baseline, the cells 90 pt apart along it from 96 pt above the page's
// foot (`down`: 0 -1 1 0 Tm, reading down from 96 pt below its top, as a
// page turned clockwise reads; else 0 1 -1 0 Tm, reading up), the rules
// stroked before the text or between its lines.
std::vector<std::uint8_t> TurnedTablePage(int lines, int cells, bool down, bool rules_between_lines) {
  std::string content;
  auto rule = [&](int line) {
    char r[96];
    std::snprintf(r, sizeof r, "0.5 w %.2f 90 m %.2f %.2f l S\n", 96.0 + 14.0 * line, 96.0 + 14.0 * line,
                  90.0 + 90.0 * cells);
    content += r;
  };
  if (!rules_between_lines)
    for (int line = 0; line <= lines; ++line) rule(line);
  for (int line = 0; line < lines; ++line) {
    if (rules_between_lines) rule(line);
    for (int cell = 0; cell < cells; ++cell) {
      const std::string word = "L" + std::to_string(line) + "C" + std::to_string(cell) + "x";
      char head[96];
      std::snprintf(head, sizeof head, "BT /F1 8 Tf %s %.2f %.2f Tm (", down ? "0 -1 1 0" : "0 1 -1 0",
                    (down ? 100.0 : 106.0) + 14.0 * line, down ? 696.0 - 90.0 * cell : 96.0 + 90.0 * cell);
      content += head + word + ") Tj ET\n";
    }
  }
  if (rules_between_lines) rule(lines);
  return nxpdf::test::StandardFontPage("Helvetica", content);
}

// The cells of a table line turned to read down the page are one turned box
// reaching each cell with a tab: a renderer lays out a page of a thousand
// turned boxes, one per cell, in minutes. On the package there are far
// fewer boxes than cells; on LibreOffice's rendering every cell's word is
// read whole where the source draws it, within a few points along and
// across its line. A table reading up keeps its words in place too.
TEST(SeenWordsConversion, ATurnedTableLineIsOneBoxWithItsCellsInPlace) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  constexpr int kLines = 12;
  constexpr int kCells = 6;
  struct Case {
    const char* name;
    bool down;
    bool rules_between;
    long most_boxes;
  };
  const Case cases[] = {
      {"turned-down-rules-first", true, false, kLines},
      {"turned-down-rules-between", true, true, kLines},
      {"turned-up-rules-first", false, false, kLines * kCells},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> pdf = TurnedTablePage(kLines, kCells, c.down, c.rules_between);
    const auto xml = nxpdf::test::ConvertAndReadPart(pdf, std::string(c.name) + "-package");
    ASSERT_TRUE(xml);
    static const std::regex box("<wps:txbx>");
    const long boxes = std::distance(std::sregex_iterator(xml->begin(), xml->end(), box), std::sregex_iterator());
    EXPECT_GE(boxes, 1);
    EXPECT_LE(boxes, c.most_boxes) << "one box per table line at most, not one per cell";

    const auto words = nxpdf::test::SourceAndRenderedWords(pdf, c.name);
    if (!words) GTEST_SKIP() << "soffice or pdftotext is not installed";
    ASSERT_EQ(words->source.size(), static_cast<std::size_t>(kLines * kCells));
    // Where each line starts, in pdftotext's y (down the page).
    const double line_start = c.down ? 96.0 : 696.0;
    for (const BoxedWord& s : words->source) {
      SCOPED_TRACE(s.text);
      const auto r = std::find_if(words->rendered.begin(), words->rendered.end(),
                                  [&](const BoxedWord& w) { return w.text == s.text; });
      ASSERT_NE(r, words->rendered.end()) << "the word is read whole on the rendering";
      // Across the line (x) within 2 pt; along it (y) the word starts where
      // the source's does within 2 pt and 3 % of its distance along the line.
      EXPECT_NEAR((r->x_min + r->x_max) / 2, (s.x_min + s.x_max) / 2, kEdge);
      const double s_start = c.down ? s.y_min : s.y_max;
      const double r_start = c.down ? r->y_min : r->y_max;
      EXPECT_NEAR(r_start, s_start, kEdge + kAdvance * std::abs(s_start - line_start));
    }
  }
}

}  // namespace
