// An Arabic word painted as a PDF paints it, its glyphs from left to right in
// visual order, one of them the lam-alef ligature whose ToUnicode text is
// lam then alef, reaches Word in reading order, right to left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "docx/write/parsed_xml.h"
#include "fonts/sfnt_test_fonts.h"
#include "support/docx_conversion.h"
#include "support/pdf_writer.h"
#include "support/rendered_words.h"

namespace nxpdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using docx::testing::ParsedXml;

// Three glyphs of distinct shapes, so that their order shows on a
// rendering: glyph 1 (meem, U+0645) a low square, glyph 2 (the lam-alef
// ligature, U+FEFB) a tall bar, glyph 3 (seen, U+0633) a wide block.
Bytes ArabicFont() {
  fonts::testing::TestFontOptions options;
  options.family = "ArabicBoxes";
  return fonts::testing::BuildTrueTypeFont({{{}, 500},
                                            fonts::testing::Square(50, 0, 450, 400, 500),
                                            fonts::testing::Square(150, 0, 350, 800, 500),
                                            fonts::testing::Square(50, 0, 950, 300, 1000)},
                                           {{0x0645, 1}, {0xFEFB, 2}, {0x0633, 3}}, options);
}

// A 300 by 200 page whose font F1 is the embedded TrueType `program`, codes
// 1 to 4 of the given widths, read through a ToUnicode map of `bfchars`
// (its "<code> <text>" lines), showing `content`.
Bytes OneFontPage(const Bytes& program, const std::string& name, const std::string& widths, std::size_t entries,
                  const std::string& bfchars, const std::string& content) {
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  w.Stream(4, "", content);
  w.Object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FirstChar 1 /LastChar " +
                  std::to_string(entries) + " /Widths [" + widths + "] /FontDescriptor 6 0 R /ToUnicode 8 0 R >>");
  w.Object(6, "<< /Type /FontDescriptor /FontName /" + name +
                  " /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                  "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
  w.Stream(7, "/Length1 " + std::to_string(program.size()),
           std::string_view(reinterpret_cast<const char*>(program.data()), program.size()), true);
  w.Stream(8, "",
           "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
           "/CMapName /Arabic-UCS def /CMapType 2 def\n"
           "1 begincodespacerange <00> <FF> endcodespacerange\n" +
               std::to_string(entries) + " beginbfchar\n" + bfchars +
               "endbfchar\n"
               "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  w.EndRevision();
  return w.Bytes();
}

// A page that shows codes 1, 2, 3 (meem, lam-alef, seen) from x 100 at
// 20 pt: visual order of "salaam", which reads seen, lam, alef, meem.
Bytes SalaamPdf() {
  return OneFontPage(ArabicFont(), "ArabicBoxes", "500 500 1000", 3, "<01> <0645>\n<02> <06440627>\n<03> <0633>\n",
                     "BT /F1 20 Tf 100 100 Td <010203> Tj ET\n");
}

// Four base letters of distinct shapes, each its own glyph (no joining
// forms, so a renderer draws them as the PDF does): meem a low square, seen
// a wide block, beh a tall bar, noon a small square.
Bytes LettersFont() {
  fonts::testing::TestFontOptions options;
  options.family = "ArabicLetters";
  return fonts::testing::BuildTrueTypeFont({{{}, 500},
                                            fonts::testing::Square(50, 0, 450, 400, 500),
                                            fonts::testing::Square(50, 0, 950, 300, 1000),
                                            fonts::testing::Square(150, 0, 350, 800, 500),
                                            fonts::testing::Square(100, 0, 300, 200, 400)},
                                           {{0x0645, 1}, {0x0633, 2}, {0x0628, 3}, {0x0646, 4}}, options);
}

// One line of two Arabic words far apart, as a table row or a form's label
// and value are painted, each word's glyphs from left to right: on the left
// "سمن" (seen, meem, noon: painted noon, meem, seen), on the right "بس"
// (beh, seen: painted seen, beh).
Bytes TabbedLinePdf() {
  return OneFontPage(LettersFont(), "ArabicLetters", "500 1000 500 400", 4,
                     "<01> <0645>\n<02> <0633>\n<03> <0628>\n<04> <0646>\n",
                     "BT /F1 20 Tf 30 120 Td <040102> Tj 170 0 Td <0203> Tj ET\n");
}

// One Arabic word, "سمن" (seen, meem, noon), set as some producers set a
// script whose letters must touch: painted in reading order, right to left,
// by a character spacing more negative than the glyphs are wide (-30 at
// 20 pt), in two strings, the second moved on 12 pt so that it abuts the
// first. Seen spans x 200 to 220, meem 190 to 200, noon 182 to 190.
Bytes BackwardSpacedWordPdf() {
  return OneFontPage(LettersFont(), "ArabicLetters", "500 1000 500 400", 4,
                     "<01> <0645>\n<02> <0633>\n<03> <0628>\n<04> <0646>\n",
                     "BT /F1 20 Tf -30 Tc 200 120 Td [<0201> -600 <04>] TJ ET\n");
}

// One Arabic word, "سمن" (seen, meem, noon, painted noon, meem, seen), on
// a turned line (`matrix` is its text matrix's a b c d), set
// as a producer sets a script whose marks and joins it places itself: the
// PDF's widths (150 each at 20 pt, 9 pt in all) are far narrower than the
// glyphs the font program holds (400 to 1000), so only the text's width in
// that face says how long a line a renderer sets.
Bytes TurnedNarrowWordPdf(const std::string& matrix) {
  return OneFontPage(LettersFont(), "ArabicLetters", "150 150 150 150", 4,
                     "<01> <0645>\n<02> <0633>\n<03> <0628>\n<04> <0646>\n",
                     "BT /F1 20 Tf " + matrix + " 150 100 Tm <040102> Tj ET\n");
}

// The words of text, split at white space, with the bidirectional controls
// pdftotext puts around right-to-left stretches taken out, sorted.
std::vector<std::string> SortedWords(std::string text) {
  for (const char* control : {"\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",
                              "\xE2\x80\x8E", "\xE2\x80\x8F"}) {
    for (std::size_t at = text.find(control); at != std::string::npos; at = text.find(control)) {
      text.replace(at, 3, " ");
    }
  }
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  std::sort(words.begin(), words.end());
  return words;
}

TEST(RightToLeftConversion, AnArabicWordReadsInOrderWithItsLigatureWhole) {
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const auto package = test::ConvertAndReadPackage(SalaamPdf(), "right-to-left");
  ASSERT_TRUE(package);
  const std::string& xml = package->parts.at("word/document.xml");
  const ParsedXml document(xml);
  ASSERT_TRUE(document.ok()) << document.error();
  // Seen, lam, alef, meem: U+0633 U+0644 U+0627 U+0645. Letter by letter
  // the painted text would read seen, alef, lam, meem.
  EXPECT_EQ(docx::testing::InnermostParagraphTexts(document), std::vector<std::string>{"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"}) << xml;
  // Word shows it right to left: its runs and its paragraph say so.
  EXPECT_FALSE(document.Values("//w:p[w:pPr/w:bidi]//w:r[w:rPr/w:rtl]/w:t").empty()) << xml;
}

// Words as pdftotext reads them on the PDF: the Word text holds each of them
// in reading order, and LibreOffice draws each where the PDF painted it, so
// pdftotext reads the same words on its rendering.
TEST(RightToLeftConversion, AnArabicLineWithATabReadsInOrderWhereThePdfPaintsIt) {
  const Bytes pdf = TabbedLinePdf();
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode == 0 ? "keep" : "reflow");
    const auto pair = test::SourceAndRenderedWords(pdf, "right-to-left-tab", false, mode);
    if (!pair) GTEST_SKIP() << "soffice or pdftotext is not installed";
    // seen meem noon, and beh seen.
    const std::vector<std::string> words = SortedWords(pair->source_text);
    ASSERT_EQ(words, (std::vector<std::string>{"\xD8\xA8\xD8\xB3", "\xD8\xB3\xD9\x85\xD9\x86"})) << pair->source_text;
    EXPECT_EQ(SortedWords(pair->rendered_text), words) << pair->rendered_text;
    // Where the PDF paints each word (pdftotext -bbox gives a word's letters
    // as painted), the rendering paints the same letters.
    ASSERT_EQ(pair->source.size(), 2u);
    for (const test::BoxedWord& source : pair->source) {
      const auto at = std::find_if(pair->rendered.begin(), pair->rendered.end(), [&](const test::BoxedWord& seen) {
        return seen.text == source.text && std::fabs(seen.x_min - source.x_min) < 6.0 &&
               std::fabs(seen.y_max - source.y_max) < 6.0;
      });
      EXPECT_NE(at, pair->rendered.end()) << source.text << " at " << source.x_min << ", " << source.y_max;
    }
  }
  const auto package = test::ConvertAndReadPackage(pdf, "right-to-left-tab");
  ASSERT_TRUE(package);
  const ParsedXml document(package->parts.at("word/document.xml"));
  ASSERT_TRUE(document.ok()) << document.error();
  std::string runs;
  for (const std::string& text : document.Values("//w:t")) runs += text + " ";
  EXPECT_EQ(SortedWords(runs), (std::vector<std::string>{"\xD8\xA8\xD8\xB3", "\xD8\xB3\xD9\x85\xD9\x86"})) << runs;
}

// A word whose letters the PDF paints backwards, each before the one painted
// earlier, stays one word: its strings' runs cover the ink they paint, so no
// gap opens between them.
TEST(RightToLeftConversion, AWordPaintedBackwardsStaysOneWord) {
  const Bytes pdf = BackwardSpacedWordPdf();
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const auto pair = test::SourceAndRenderedWords(pdf, "right-to-left-backwards");
  if (!pair) GTEST_SKIP() << "soffice or pdftotext is not installed";
  // seen meem noon
  const std::vector<std::string> words = SortedWords(pair->source_text);
  ASSERT_EQ(words, std::vector<std::string>{"\xD8\xB3\xD9\x85\xD9\x86"}) << pair->source_text;
  EXPECT_EQ(SortedWords(pair->rendered_text), words) << pair->rendered_text;
  const auto package = test::ConvertAndReadPackage(pdf, "right-to-left-backwards");
  ASSERT_TRUE(package);
  const ParsedXml document(package->parts.at("word/document.xml"));
  ASSERT_TRUE(document.ok()) << document.error();
  std::string runs;
  for (const std::string& text : document.Values("//w:t")) runs += text;
  EXPECT_EQ(SortedWords(runs), words) << runs;
}

// A word on a line turned by a quarter turn, either way, or upside down, is
// drawn whole on one line where the PDF paints it: its box is as long as the word set in its face, not as the
// PDF's narrower widths, so a renderer does not wrap it letter by letter.
TEST(RightToLeftConversion, AWordOnATurnedLineIsDrawnWholeOnOneLine) {
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const struct {
    const char* name;
    const char* matrix;
  } kTurns[] = {{"counter-clockwise", "0 1 -1 0"}, {"clockwise", "0 -1 1 0"}, {"upside down", "-1 0 0 -1"}};
  for (const auto& turn : kTurns) {
    SCOPED_TRACE(turn.name);
    const auto pair = test::SourceAndRenderedWords(TurnedNarrowWordPdf(turn.matrix), "right-to-left-turned");
    if (!pair) GTEST_SKIP() << "soffice or pdftotext is not installed";
    // seen meem noon
    const std::vector<std::string> words = SortedWords(pair->source_text);
    ASSERT_EQ(words, std::vector<std::string>{"\xD8\xB3\xD9\x85\xD9\x86"}) << pair->source_text;
    EXPECT_EQ(SortedWords(pair->rendered_text), words) << pair->rendered_text;
    // Where the PDF paints it: the drawn word's box meets the painted one.
    ASSERT_EQ(pair->source.size(), 1u);
    const test::BoxedWord& source = pair->source.front();
    const auto at = std::find_if(pair->rendered.begin(), pair->rendered.end(), [&](const test::BoxedWord& seen) {
      return seen.x_min < source.x_max && source.x_min < seen.x_max && seen.y_min < source.y_max &&
             source.y_min < seen.y_max;
    });
    EXPECT_NE(at, pair->rendered.end()) << source.x_min << " " << source.y_min << " " << source.x_max << " "
                                        << source.y_max;
  }
}

}  // namespace
}  // namespace nxpdf
