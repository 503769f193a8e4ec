// Generated justified paragraphs converted with Word breaking the lines,
// checked on LibreOffice's rendering through pdftotext -bbox: a line that
// fills its column in the source stays one line, and the lines keep the
// source's pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fonts/sfnt_test_fonts.h"
#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/pdf_writer.h"
#include "support/standard_font_page.h"
#include "support/rendered_words.h"

namespace {

// Two-letter words of letters that are all 500/1000 em wide in Times-Roman
// (its AFM: b d g h k n o p q u v x y), so each is 10 pt at 10 pt.
std::string Word(int n) {
  static const char kLetters[] = "bdhknopquvxy";
  constexpr int kCount = sizeof kLetters - 1;
  return {kLetters[n % kCount], kLetters[(n / kCount) % kCount]};
}

// A Letter page in Times-Roman 10 pt: one paragraph at x 72 of `full` lines
// of `per_line` words drawn as TeX draws them (one TJ a line, the word gaps
// as displacements of `gap` points), then a last line of `last` words at
// plain 2.5 pt gaps; baselines `pitch` apart from 700 down. The font comes
// with `encoding` (a name or a dictionary) and each line's first word with
// `lead` before it (a code the encoding maps, or nothing).
std::vector<std::uint8_t> JustifiedPdf(int full, int per_line, double gap, int last, double pitch,
                                       const std::string& encoding = "/WinAnsiEncoding",
                                       const std::string& lead = "") {
  std::string content = "BT /F1 10 Tf\n";
  int next = 0;
  const auto line = [&](int words, double spacing, double y) {
    char head[64];
    std::snprintf(head, sizeof head, "1 0 0 1 72 %.3f Tm [(", y);
    content += head + lead;
    char displacement[32];
    std::snprintf(displacement, sizeof displacement, ")%.1f(", -spacing * 100.0);
    for (int k = 0; k < words; ++k) content += (k ? displacement : "") + Word(next++);
    content += ")] TJ\n";
  };
  double y = 700.0;
  for (int l = 0; l < full; ++l, y -= pitch) line(per_line, gap, y);
  line(last, 2.5, y);
  content += "ET\n";
  return nxpdf::test::StandardFontPage("Times-Roman", content, encoding);
}

// The rendered words of the first page grouped into lines by their tops,
// top down: the number of words and the top of each.
struct RenderedLine {
  double top = 0.0;
  int words = 0;
};

std::vector<RenderedLine> RenderedLines(const std::vector<nxpdf::test::BoxedWord>& words, int page = 0) {
  std::map<long, int> by_top;
  for (const nxpdf::test::BoxedWord& w : words) {
    if (w.page == page) ++by_top[std::lround(w.y_min * 4.0)];
  }
  std::vector<RenderedLine> lines;
  for (const auto& [top, count] : by_top) {
    // A top a quarter point off its neighbour's is the same line.
    if (!lines.empty() && std::fabs(static_cast<double>(top) / 4.0 - lines.back().top) <= 0.5) {
      lines.back().words += count;
      continue;
    }
    lines.push_back({static_cast<double>(top) / 4.0, count});
  }
  return lines;
}

// Lines of 30 words set 466.35 pt wide at stretched gaps of (466.35 - 300)
// / 29 = 5.736 pt: gaps fitted to the twentieth of a point, rounded a hair
// wide, would push each line's last word down, and a line given up too much
// would pull the next line's first word up. Each source line stays one
// rendered line.
TEST(ReflowedLinesConversion, AFullJustifiedLineStaysOneLine) {
  struct Case {
    const char* name;
    int per_line;
    double gap;
  };
  // TeX shrinks the gaps of a line below a plain space: 39 words at
  // (466.35 - 390) / 38 = 2.009 pt gaps fill the column, and the same words
  // at plain 2.5 pt gaps would be 485 pt, 4 % wider than it; 38 words at
  // 2.334 pt gaps would be 472.5 pt, 6 pt wider.
  const Case cases[] = {{"stretched", 30, (466.35 - 300.0) / 29.0},
                        {"loose", 28, (466.35 - 280.0) / 27.0},
                        {"shrunk", 39, (466.35 - 390.0) / 38.0},
                        {"slight", 38, (466.35 - 380.0) / 37.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> pdf = JustifiedPdf(5, c.per_line, c.gap, 8, 12.0);
    const auto pair = nxpdf::test::SourceAndRenderedWords(pdf, std::string("reflow-") + c.name, false, 1);
    if (!pair) GTEST_SKIP() << "soffice or pdftotext is not installed";
    const std::vector<RenderedLine> source = RenderedLines(pair->source);
    ASSERT_EQ(source.size(), 6u);
    const std::vector<RenderedLine> rendered = RenderedLines(pair->rendered);
    ASSERT_EQ(rendered.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
      EXPECT_EQ(rendered[i].words, i + 1 < source.size() ? c.per_line : 8) << "line " << i;
    }
  }
}

// Two Letter pages in Times-Roman 10 pt, each of two paragraphs of 20
// lines of 37 words at plain 2.5 pt gaps, 37 * 10 + 36 * 2.5 = 460 pt from
// x 72.025 to 532.025 (margins of 1440.5 and 1599.5 twips, which round to a
// column 459.95 pt wide), as a TeX page whose lines happen to set at their
// natural gaps; the first paragraph's last line holds 20 words, the
// second's fills the column too. Baselines 12 pt apart from `top` down, the
// second paragraph one blank line lower. From 740 each page's body ends
// above the lowest tenth of the page where a paragraph would run on to the
// next; from 720 its last line stands 564 pt from the top, low enough that
// page 1's second paragraph runs on into page 2's first.
std::vector<std::uint8_t> FullLinePages(double top) {
  std::vector<std::string> contents;
  int next = 0;
  for (int page = 0; page < 2; ++page) {
    std::string& content = contents.emplace_back("BT /F1 10 Tf\n");
    double y = top;
    for (int paragraph = 0; paragraph < 2; ++paragraph, y -= 12.0) {
      for (int l = 0; l < 20; ++l, y -= 12.0) {
        char head[64];
        std::snprintf(head, sizeof head, "1 0 0 1 72.025 %.3f Tm (", y);
        content += head;
        for (int k = 0; k < (l < 19 || paragraph == 1 ? 37 : 20); ++k) content += (k ? " " : "") + Word(next++);
        content += ") Tj\n";
      }
    }
    content += "ET\n";
  }
  return nxpdf::test::StandardFontPages("Times-Roman", contents);
}

// A line that fills its column at plain spaces has no room left for a
// renderer whose widths differ from the source's by a hair, and a cut of its
// word gaps gives the breaker none: it breaks at plain spaces. Each line, a
// paragraph's last one too, stays one line, so each reflowed page holds the
// lines of its source page and the body keeps its two pages. A paragraph
// that runs on from one page to the next makes the pages one story, whose
// column and foot are still the source body's: its lines stand between the
// source's left and right edges, 37 words each, and break where the source
// pages break. The source layout breaks the same pages itself, and its
// pages hold their source pages' lines there too.
TEST(ReflowedLinesConversion, LinesFullAtPlainSpacesKeepTheirPages) {
  struct Case {
    const char* name;
    double top;
    int mode;  // 1 reflow, 0 the source layout
  };
  const Case cases[] = {{"ends-short", 740.0, 1}, {"runs-on", 720.0, 1}, {"runs-on-kept", 720.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pair = nxpdf::test::SourceAndRenderedWords(FullLinePages(c.top), std::string("reflow-full-") + c.name,
                                                          false, c.mode);
    if (!pair) GTEST_SKIP() << "soffice or pdftotext is not installed";
    for (int page = 0; page < 2; ++page) {
      SCOPED_TRACE(page);
      const std::vector<RenderedLine> source = RenderedLines(pair->source, page);
      ASSERT_EQ(source.size(), 40u);
      const std::vector<RenderedLine> rendered = RenderedLines(pair->rendered, page);
      ASSERT_EQ(rendered.size(), source.size());
      for (std::size_t i = 0; i < rendered.size(); ++i) EXPECT_EQ(rendered[i].words, source[i].words) << "line " << i;
    }
    EXPECT_TRUE(RenderedLines(pair->rendered, 2).empty()) << "a third page";
    // The column: no word starts left of the source's 72.025 or ends right
    // of its 532.025, by more than a renderer's rounding.
    double left = 1e9, right = -1e9;
    for (const nxpdf::test::BoxedWord& w : pair->rendered) {
      left = std::min(left, w.x_min);
      right = std::max(right, w.x_max);
    }
    EXPECT_NEAR(left, 72.025, 1.0);
    EXPECT_NEAR(right, 532.025, 1.5);
  }
}

// A font of square glyphs: "n", "o", "u" 500 units high, "d", "h" and "1"
// 700, all 500 wide, the space 250; its ascent and descent (1000 and 300)
// make a line 1.3 em high, more than the body's pitch.
std::vector<std::uint8_t> SquaresFont() {
  nxpdf::fonts::testing::TestFontOptions options;
  options.family = "Squares";
  options.os2 = nxpdf::fonts::testing::Os2Fields{};
  options.os2->typo_ascender = 1000;
  options.os2->typo_descender = -300;
  options.os2->win_ascent = 1000;
  options.os2->win_descent = 300;
  const auto square = [](int top) { return nxpdf::fonts::testing::Square(50, 0, 450, top, 500); };
  return nxpdf::fonts::testing::BuildTrueTypeFont(
      {{{}, 500}, {{}, 250}, square(700), square(700), square(500), square(500), square(500), square(700)},
      {{' ', 1}, {'d', 2}, {'h', 3}, {'n', 4}, {'o', 5}, {'u', 6}, {'1', 7}}, options);
}

// A Letter page in that font at 10 pt set in two columns, at x 72 and
// x 320: in each one paragraph of 6 lines of 14 words at 2.5 pt gaps, the
// last of 6, baselines 10.96 pt apart from 700 down, as a journal sets its
// body. With `mark`, the fourth word of the left column's second line
// carries a footnote mark in 7 pt moved 3.6 pt up, as TeX sets one, with
// no superscript of the font.
std::vector<std::uint8_t> MarkedParagraphPdf(bool mark) {
  static const char kLetters[] = "dhnou";
  std::string content = "BT /F1 10 Tf\n";
  int next = 0;
  for (const double x : {72.0, 320.0}) {
    double y = 700.0;
    for (int l = 0; l < 6; ++l, y -= 10.96) {
      char head[64];
      std::snprintf(head, sizeof head, "1 0 0 1 %.0f %.3f Tm (", x, y);
      content += head;
      for (int k = 0; k < (l < 5 ? 14 : 6); ++k, ++next) {
        content += (k ? " " : "") + std::string{kLetters[next % 5], kLetters[(next / 5) % 5]};
        // The mark 47.5 pt into the line, after four words, and the text
        // back on the baseline after the mark's 3.5 pt.
        if (mark && x == 72.0 && l == 1 && k == 3) content += ") Tj /F1 7 Tf 47.5 3.6 Td (1) Tj /F1 10 Tf 3.5 -3.6 Td (";
      }
      content += ") Tj\n";
    }
  }
  content += "ET\n";
  const std::vector<std::uint8_t> program = SquaresFont();
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  w.Stream(4, "", content);
  std::string widths;
  for (int c = 32; c <= 117; ++c) widths += c == 32 ? "250 " : "500 ";
  w.Object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Squares /FirstChar 32 /LastChar 117 /Widths [" + widths +
                  "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
  w.Object(6, "<< /Type /FontDescriptor /FontName /Squares /Flags 32 /FontBBox [0 -300 1000 1000] /ItalicAngle 0 "
              "/Ascent 1000 /Descent -300 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
  w.Stream(7, "/Length1 " + std::to_string(program.size()),
           std::string_view(reinterpret_cast<const char*>(program.data()), program.size()), true);
  w.EndRevision();
  return w.Bytes();
}

// Lines of a body paragraph keep the source's pitch when one of them holds
// a raised footnote mark: the mark stands higher in the line box than the
// letters (its top 3.6 + 4.9 pt over the baseline, under the 0.8 * 10.96 pt
// the line box gives above it), so the paragraph keeps exact lines of
// 10.96 pt (219 twips) instead of "atLeast" lines that grow to the font's
// 13 pt and push the column down over what lies below it.
TEST(ReflowedLinesConversion, ALineWithARaisedMarkKeepsTheSourcePitch) {
  for (const bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "with a mark" : "plain");
    const auto xml = nxpdf::test::ConvertAndReadPart(MarkedParagraphPdf(mark),
                                                     mark ? "reflow-pitch-mark" : "reflow-pitch-plain",
                                                     "word/document.xml", 1);
    ASSERT_TRUE(xml);
    // The two columns' paragraphs, and no line that may grow.
    EXPECT_EQ(nxpdf::test::CountOccurrences(*xml, "w:line=\"219\" w:lineRule=\"exact\""), 2u);
    EXPECT_EQ(xml->find("w:lineRule=\"atLeast\""), std::string::npos);
    if (mark) {
      EXPECT_NE(xml->find("<w:position w:val=\"7\"/>"), std::string::npos) << "the mark keeps its rise";
    }
  }
}

// In the source layout a paragraph that runs on from one page to the next
// breaks at the page. The part after the break is the same paragraph's
// continuation, not a new paragraph: a renderer that gives it the
// paragraph's space before again (the blank line above page 1's second
// paragraph) would push page 2's lines 12 pt below their source places.
// The substitute font's glyph boxes stand a few points off the source's, the
// same on every line: each page's first and last lines keep page 1's first
// line's shift, by 2 pt, and no shift passes 4 pt.
TEST(ReflowedLinesConversion, APageRunningOnKeepsTheNextPagesLinesInPlace) {
  const auto pair = nxpdf::test::SourceAndRenderedWords(FullLinePages(720.0), "kept-run-on-top", false, 0);
  if (!pair) GTEST_SKIP() << "soffice or pdftotext is not installed";
  std::optional<double> first_shift;
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    const std::vector<RenderedLine> source = RenderedLines(pair->source, page);
    const std::vector<RenderedLine> rendered = RenderedLines(pair->rendered, page);
    ASSERT_EQ(source.size(), 40u);
    ASSERT_EQ(rendered.size(), source.size());
    if (!first_shift) first_shift = rendered.front().top - source.front().top;
    for (const std::size_t line : {std::size_t{0}, source.size() - 1}) {
      SCOPED_TRACE(line);
      const double shift = rendered[line].top - source[line].top;
      EXPECT_NEAR(shift, *first_shift, 2.0);
      EXPECT_LT(std::fabs(shift), 4.0);
    }
  }
}

}  // namespace
