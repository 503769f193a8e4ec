// Text under a clip that cuts its line box: the package places it with no
// inset below zero, and, when LibreOffice is installed, its rendering
// (pdftotext -bbox) shows every clipped word where the source has it.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/rendered_words.h"
#include "support/standard_font_page.h"
#include "support/unembedded_font_page.h"

namespace {

// A Letter page in Helvetica 10 pt: "Clipped words here" on the baseline
// y 700 under the clip `clip` (a PDF re operand), "Free line" below it and
// a line far away, both unclipped.
std::vector<std::uint8_t> ClippedLinePdf(const std::string& clip) {
  return nxpdf::test::StandardFontPage("Helvetica",
                                       "q " + clip + " re W n BT /F1 10 Tf 72 700 Td (Clipped words here) Tj ET Q\n"
                                       "BT /F1 10 Tf 72 660 Td (Free line) Tj ET\n"
                                       "BT /F1 10 Tf 300 500 Td (Other text far away) Tj ET\n");
}

TEST(ClippedTextConversion, ClippedWordsStandWhereTheSourceHasThem) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  // Helvetica's capitals reach 7.2 pt above the baseline, its descenders
  // 2.1 pt below; the word processor's line box of a 10 pt line reaches 12
  // pt above it. Each clip hides nothing of the words but descenders and
  // side bearing, yet starts after the line box's top or left.
  struct Case {
    const char* name;
    const char* clip;  // x y width height
  };
  const Case cases[] = {
      {"top 1 pt above the capitals, bottom below the descenders", "72 697 228 11.2"},
      {"top just above the capitals, left 3 pt into the first letter", "75 697 225 11"},
      {"top 1.8 pt above the capitals, bottom through the descenders", "72 698.5 228 10.5"},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> pdf = ClippedLinePdf(c.clip);
    const auto xml = nxpdf::test::ConvertAndReadPart(pdf, "clipped-line");
    ASSERT_TRUE(xml) << c.name;
    // A renderer that takes an inset below zero as zero would draw the text
    // lower or further right and clip what then lies outside the box.
    EXPECT_FALSE(std::regex_search(*xml, std::regex("[ltrb]Ins=\"-"))) << c.name;
    EXPECT_NE(xml->find("vertOverflow=\"clip\""), std::string::npos) << c.name;

    const auto words = nxpdf::test::SourceAndRenderedPlaces(pdf, "clipped-line");
    if (!words) GTEST_SKIP() << "soffice or pdftotext is not installed";
    const auto& [source, seen] = *words;
    // The renderer's font differs from the source's, so each place is taken
    // relative to the unclipped line's: both lines move by the same amount.
    ASSERT_TRUE(source.contains("Free") && seen.contains("Free")) << c.name;
    const double dx = seen.at("Free")[0] - source.at("Free")[0];
    const double dy = seen.at("Free")[3] - source.at("Free")[3];
    for (const char* word : {"Clipped", "words", "here"}) {
      ASSERT_TRUE(source.contains(word)) << c.name << ": " << word;
      ASSERT_TRUE(seen.contains(word)) << c.name << ": " << word << " is not seen";
      EXPECT_NEAR(seen.at(word)[3] - source.at(word)[3], dy, 1.0) << c.name << ": " << word;
      if (std::string(word) == "Clipped") {
        EXPECT_NEAR(seen.at(word)[0] - source.at(word)[0], dx, 1.0) << c.name;
      }
    }
  }
}

// A report's cell text in Tahoma 9.12 pt, which the package does not embed,
// under a clip from its descenders (1.92 pt below the baseline) to an em
// above it, as a spreadsheet writes each cell, between two unclipped lines.
std::vector<std::uint8_t> ClippedCellPdf() {
  return nxpdf::test::UnembeddedTahomaPage(
      "BT /F1 9.12 Tf 1.0001 0 0 1 53.28 501.36 Tm (Header above) Tj ET\n"
      "q 214.8 470.64 268.8 11.04 re W* n BT /F1 9.12 Tf 1.0001 0 0 1 214.8 472.56 Tm "
      "(Cheque 085900 BILL) Tj ET Q\n"
      "BT /F1 9.12 Tf 1.0001 0 0 1 53.28 300 Tm (Free line) Tj ET\n",
      842, 595);
}

TEST(ClippedTextConversion, ClippedCellTextWithoutFontMetricsStandsOnItsBaseline) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::vector<std::uint8_t> pdf = ClippedCellPdf();
  const auto xml = nxpdf::test::ConvertAndReadPart(pdf, "clipped-cell");
  ASSERT_TRUE(xml);
  ASSERT_NE(xml->find("vertOverflow=\"clip\""), std::string::npos);
  // The box's exact line is 13.7 pt (1.5 x 9.12, to a twentieth), its
  // baseline 0.8 of it below the top: the top stands at 595 - 472.56 -
  // 10.96 = 111.48 pt, 1,415,796 EMU, not at the text's top (114.96 pt).
  const std::size_t text = xml->find("Cheque");
  ASSERT_NE(text, std::string::npos);
  const std::string head = "<wp:positionV relativeFrom=\"page\"><wp:posOffset>";
  const std::size_t at = xml->rfind(head, text);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(xml->substr(at + head.size(), 12)), 1415796.0, 1300.0);

  const auto words = nxpdf::test::SourceAndRenderedPlaces(pdf, "clipped-cell");
  if (!words) GTEST_SKIP() << "soffice or pdftotext is not installed";
  const auto& [source, seen] = *words;
  // The renderer's substitute descends 0.03 em further than Tahoma: the
  // words' bottoms stand within a point of the source's, not 3.5 pt low.
  for (const char* word : {"Cheque", "085900", "BILL"}) {
    ASSERT_TRUE(source.contains(word)) << word;
    ASSERT_TRUE(seen.contains(word)) << word;
    EXPECT_NEAR(seen.at(word)[3], source.at(word)[3], 1.0) << word;
  }
}

}  // namespace
