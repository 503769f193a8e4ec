// Running heads that alternate between odd and even pages, converted with
// the body as one story: the package gives even pages a header of their own,
// and LibreOffice's rendering, read through pdftotext -bbox, shows on every
// page its own head once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/rendered_words.h"
#include "support/standard_font_page.h"

namespace {

// Two-letter words of lower-case letters, none of the heads' words.
std::string Word(int n) {
  static const char kLetters[] = "bdhknopquvxy";
  constexpr int kCount = sizeof kLetters - 1;
  return {kLetters[n % kCount], kLetters[(n / kCount) % kCount]};
}

// Four Letter pages in Times-Roman 10 pt, each with one paragraph of 40
// lines of 30 words at plain gaps, baselines 12 pt apart from 690 down,
// the paragraph running on from page to page and ending on page 4 after 8
// words. Odd pages carry the head "Alpha Odd" at x 72, even pages "Beta
// Even" at x 450, both on the baseline 750 (42 pt from the top, in the
// top band); every page its number centred on the baseline 40.
std::vector<std::uint8_t> AlternatingHeadPages() {
  std::vector<std::string> contents;
  int next = 0;
  for (int page = 0; page < 4; ++page) {
    std::string& content = contents.emplace_back("BT /F1 10 Tf\n");
    content += page % 2 == 0 ? "1 0 0 1 72 750 Tm (Alpha Odd) Tj\n" : "1 0 0 1 450 750 Tm (Beta Even) Tj\n";
    double y = 690.0;
    for (int l = 0; l < 40; ++l, y -= 12.0) {
      char head[64];
      std::snprintf(head, sizeof head, "1 0 0 1 72 %.3f Tm (", y);
      content += head;
      const int words = page == 3 && l == 39 ? 8 : 30;
      for (int k = 0; k < words; ++k) content += (k ? " " : "") + Word(next++);
      content += ") Tj\n";
    }
    content += "1 0 0 1 303.5 40 Tm (" + std::to_string(page + 1) + ") Tj\nET\n";
  }
  return nxpdf::test::StandardFontPages("Times-Roman", contents);
}

TEST(RunningHeadsConversion, AlternatingHeadsBecomeTheOddAndEvenHeaders) {
  const std::vector<std::uint8_t> pdf = AlternatingHeadPages();
  const auto settings = nxpdf::test::ConvertAndReadPart(pdf, "alt-heads-settings", "word/settings.xml", 1);
  ASSERT_TRUE(settings);
  EXPECT_NE(settings->find("<w:evenAndOddHeaders/>"), std::string::npos);
  const auto odd = nxpdf::test::ConvertAndReadPart(pdf, "alt-heads-odd", "word/header1.xml", 1);
  ASSERT_TRUE(odd);
  EXPECT_NE(odd->find("Alpha Odd"), std::string::npos);
  EXPECT_EQ(odd->find("Beta"), std::string::npos);
  const auto even = nxpdf::test::ConvertAndReadPart(pdf, "alt-heads-even", "word/header2.xml", 1);
  ASSERT_TRUE(even);
  EXPECT_NE(even->find("Beta Even"), std::string::npos);
  EXPECT_EQ(even->find("Alpha"), std::string::npos);
  const auto body = nxpdf::test::ConvertAndReadPart(pdf, "alt-heads-body", "word/document.xml", 1);
  ASSERT_TRUE(body);
  EXPECT_EQ(nxpdf::test::CountOccurrences(*body, "<w:headerReference w:type=\"even\""), 1u);
  // Even pages keep the page number: the footer is named for them too.
  EXPECT_EQ(nxpdf::test::CountOccurrences(*body, "<w:footerReference w:type=\"even\""), 1u);
  EXPECT_EQ(body->find("Alpha"), std::string::npos) << "a head left in the body";

  const auto pair = nxpdf::test::SourceAndRenderedWords(pdf, "alt-heads", false, 1);
  if (!pair) GTEST_SKIP() << "soffice or pdftotext is not installed";
  int pages = 0;
  for (const nxpdf::test::BoxedWord& w : pair->rendered) pages = std::max(pages, w.page + 1);
  EXPECT_GE(pages, 4);
  // The top of the highest word of a page that `pick` takes.
  const auto top_of = [](const std::vector<nxpdf::test::BoxedWord>& words, int page, auto pick) {
    double top = 1e9;
    for (const nxpdf::test::BoxedWord& w : words) {
      if (w.page == page && pick(w)) top = std::min(top, w.y_min);
    }
    return top;
  };
  const auto is_head = [](const nxpdf::test::BoxedWord& w) { return w.text == "Alpha" || w.text == "Beta"; };
  const auto is_body = [](const nxpdf::test::BoxedWord& w) { return w.y_min > 60.0 && w.y_min < 700.0; };
  for (int page = 0; page < pages; ++page) {
    SCOPED_TRACE(page);
    int alpha = 0, beta = 0, number = 0;
    for (const nxpdf::test::BoxedWord& w : pair->rendered) {
      if (w.page != page) continue;
      alpha += w.text == "Alpha" ? 1 : 0;
      beta += w.text == "Beta" ? 1 : 0;
      number += w.text == std::to_string(page + 1) ? 1 : 0;
    }
    EXPECT_EQ(alpha, page % 2 == 0 ? 1 : 0);
    EXPECT_EQ(beta, page % 2 == 0 ? 0 : 1);
    // The footer's page number, on odd and even pages alike.
    EXPECT_EQ(number, 1);
    // The substitute face's boxes stand a point or two off the source's, on
    // every line alike: the head keeps its place over the page's first body
    // line within 2 pt.
    const int source = page % 2;
    const double head_shift = top_of(pair->rendered, page, is_head) - top_of(pair->source, source, is_head);
    const double body_shift = top_of(pair->rendered, page, is_body) - top_of(pair->source, source, is_body);
    EXPECT_NEAR(head_shift, body_shift, 2.0);
  }
}

}  // namespace
