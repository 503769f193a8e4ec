/*
 * Checks the parsing of page number labels and the extraction of content that repeats in the
 * margins. ParseFolioPattern accepts a text only for the given page and page count, while
 * SplitFolioText takes other page numbers too and also returns the digits.
 * ExtractRepeatedMarginContent takes a document by value and returns it, with repeated titles
 * moved into the header story and page numbers described by one repeated run in the footer story.
 * The tests therefore move a document in and go on with the result.
 */
#include "docx/positioned/margin_repeated.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "margin_fixture.h"

namespace nxpdf::docx {
namespace {

using testing::MarginParagraph;
using testing::MarginRun;

TEST(FolioPatternTest, LabelsAroundThePageNumber) {
  struct Case {
    const char* text;
    std::uint64_t page, count;
    std::optional<FolioPattern> expected;
  };
  // "Page 1 of 12" splits around its two numbers into "Page ", " of " and an empty suffix. A
  // fitting number is not enough: "Chapter" is no accepted label, "and" no accepted separator, and
  // "01" has a leading zero. Case does not matter for "OF", but the pattern keeps it as written.
  const Case cases[] = {
      {"Page 1 of 12", 1, 12, FolioPattern{"Page ", " of ", "", true}},
      {"- 1 -", 1, 12, FolioPattern{"- ", "", " -", false}},
      {"Chapter 1", 1, 12, std::nullopt},
      {"p. 1", 1, 12, FolioPattern{"p. ", "", "", false}},
      {"\xE7\xAC\xAC" "1\xE9\xA1\xB5", 1, 12, FolioPattern{"\xE7\xAC\xAC", "", "\xE9\xA1\xB5", false}},
      {"01", 1, 12, std::nullopt},
      {"Page 1 of 12", 1, 11, std::nullopt},  // a total that is not the page count
      {"7", 7, 12, FolioPattern{"", "", "", false}},
      {"1", 2, 12, std::nullopt},
      {"1 / 12", 1, 12, FolioPattern{"", " / ", "", true}},
      {"1 and 12", 1, 12, std::nullopt},
      {"1 OF 12", 1, 12, FolioPattern{"", " OF ", "", true}},
      {"1.2.3", 1, 12, std::nullopt},  // three digit groups
      {"Seite", 1, 12, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto pattern = ParseFolioPattern(c.text, c.page, c.count);
    // Stopping here on a mismatch guarantees that expected holds a value whenever pattern does,
    // which the dereferences below depend on.
    ASSERT_EQ(pattern.has_value(), c.expected.has_value()) << c.text;
    if (!pattern) continue;
    EXPECT_EQ(pattern->prefix, c.expected->prefix) << c.text;
    EXPECT_EQ(pattern->middle, c.expected->middle) << c.text;
    EXPECT_EQ(pattern->suffix, c.expected->suffix) << c.text;
    EXPECT_EQ(pattern->has_total, c.expected->has_total) << c.text;
  }
}

// The split keeps the number as written and, unlike the page test, takes
// any page's number; the page count is checked only when given.
TEST(FolioPatternTest, SplitKeepsTheNumbersOfAnyPage) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> count;
    std::optional<std::uint64_t> number;  // nothing: not a labelled page number
    const char* prefix;
    const char* middle;
    const char* suffix;
    const char* total;
  };
  // Without a total the number is not held against the page count, so "- 23 -" passes with 12
  // pages. With a total, that total must equal the count: 12 against 11 is refused, while no count
  // at all leaves it unchecked.
  const Case cases[] = {
      {"Page 7", 12, 7, "Page ", "", "", ""},
      {"Page 7 of 12", 12, 7, "Page ", " of ", "", "12"},
      {"Page 7 of 12", 11, std::nullopt, "", "", "", ""},
      {"Page 7 of 12", std::nullopt, 7, "Page ", " of ", "", "12"},
      {"- 23 -", 12, 23, "- ", "", " -", ""},
      {"Chapter 3", 12, std::nullopt, "", "", "", ""},
      {"Page 07", 12, std::nullopt, "", "", "", ""},
      {"Page", 12, std::nullopt, "", "", "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<FolioText> folio = SplitFolioText(c.text, c.count);
    ASSERT_EQ(folio.has_value(), c.number.has_value()) << c.text;
    if (!folio) continue;
    EXPECT_EQ(folio->number, *c.number) << c.text;
    // Numbers with leading zeros are refused, so the digits as written equal the number converted
    // back to text.
    EXPECT_EQ(folio->number_text, std::to_string(*c.number)) << c.text;
    EXPECT_EQ(folio->total_text, c.total) << c.text;
    EXPECT_EQ(folio->pattern.prefix, c.prefix) << c.text;
    EXPECT_EQ(folio->pattern.middle, c.middle) << c.text;
    EXPECT_EQ(folio->pattern.suffix, c.suffix) << c.text;
    // Comparing the first character with the terminator tells whether the expected total is
    // non-empty.
    EXPECT_EQ(folio->pattern.has_total, *c.total != '\0') << c.text;
  }
}

TEST(FolioPatternTest, CanonicalDecimalsUpToSixtyFourBits) {
  EXPECT_EQ(ParseCanonicalDecimal("0"), 0u);
  // This is 2^64 - 1, the largest 64-bit value. The next number up must give no result; plain
  // unsigned arithmetic would wrap it to 0.
  EXPECT_EQ(ParseCanonicalDecimal("18446744073709551615"), 18446744073709551615u);
  EXPECT_EQ(ParseCanonicalDecimal("18446744073709551616"), std::nullopt);
  EXPECT_EQ(ParseCanonicalDecimal("00"), std::nullopt);
  EXPECT_EQ(ParseCanonicalDecimal(""), std::nullopt);
  EXPECT_EQ(ParseCanonicalDecimal("1a"), std::nullopt);
}

// Pages of a report: a running title at 30 pt and a footer "Page i of n".
Document ReportPages(std::size_t count) {
  // The order of the runs matters to the tests: the title is first, so it can be erased or copied
  // through begin() and front(), and the footer is last. The body run at 300 pt lies outside both
  // bands.
  Document document;
  for (std::size_t i = 0; i < count; ++i) {
    layout::Page page;
    page.text_runs.push_back(MarginRun("Annual Report", 250.0, 30.0, 80.0));
    page.text_runs.push_back(MarginRun("Body", 72.0, 300.0, 40.0));
    page.text_runs.push_back(
        MarginRun("Page " + std::to_string(i + 1) + " of " + std::to_string(count), 280.0, 750.0, 50.0));
    document.pages.push_back(std::move(page));
  }
  return document;
}

// The two kinds of repeat are treated differently. The title is the same on all pages and leaves
// them, so three runs become two. The page number changes from page to page, so the story only
// describes it, with the label parts around an empty run text.
TEST(RepeatedMarginContentTest, TitleLeavesThePagesAndPageNumbersBecomeOneRepeatedRun) {
  Document document = ExtractRepeatedMarginContent(ReportPages(12));
  ASSERT_EQ(document.header_story.runs.size(), 1u);
  EXPECT_EQ(document.header_story.runs[0].text, "Annual Report");
  EXPECT_TRUE(document.header_story.repeated_runs.empty());
  ASSERT_EQ(document.footer_story.repeated_runs.size(), 1u);
  const RepeatedMarginRun& folio = document.footer_story.repeated_runs[0];
  EXPECT_EQ(folio.prefix, "Page ");
  EXPECT_EQ(folio.middle, " of ");
  EXPECT_EQ(folio.suffix, "");
  EXPECT_TRUE(folio.with_total);
  EXPECT_EQ(folio.run.text, "");
  EXPECT_TRUE(document.footer_story.compiled);
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    const auto& runs = document.pages[i].text_runs;
    ASSERT_EQ(runs.size(), 2u) << i;
    // The body run has moved to index 0 because the title before it was taken out.
    EXPECT_EQ(runs[0].text, "Body");
    // The page numbers stay where the pages show them.
    EXPECT_EQ(runs[1].text, "Page " + std::to_string(i + 1) + " of 12");
  }
}

TEST(RepeatedMarginContentTest, DocumentsThatDoNotQualifyStayUnchanged) {
  struct Case {
    const char* name;
    std::size_t pages;
    double width_change;
    std::uint32_t rotation;
  };
  const Case cases[] = {{"two pages", 2, 0.0, 0},
                        {"a page 1.5 pt wider", 3, 1.5, 0},
                        {"a rotated page", 3, 0.0, 90},
                        {"a page of NaN width", 3, std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    Document document = ReportPages(c.pages);
    // Only the last page is changed, and that alone disqualifies the whole document. Adding NaN
    // makes the width NaN; the cases with 0.0 leave it as it was.
    document.pages.back().width += c.width_change;
    document.pages.back().rotation = c.rotation;
    document = ExtractRepeatedMarginContent(std::move(document));
    EXPECT_TRUE(document.header_story.runs.empty()) << c.name;
    EXPECT_TRUE(document.footer_story.repeated_runs.empty()) << c.name;
    // All three runs are still on the page, so nothing was moved out before the document was
    // turned down.
    EXPECT_EQ(document.pages.front().text_runs.size(), 3u) << c.name;
  }
  // A page 1 pt wider still qualifies.
  Document document = ReportPages(3);
  // With three pages this also shows that the two-page case above fails by its page count. The
  // allowed difference in width lies between 1 pt, accepted here, and 1.5 pt, refused above.
  document.pages.back().width += 1.0;
  document = ExtractRepeatedMarginContent(std::move(document));
  EXPECT_EQ(document.header_story.runs.size(), 1u);
}

// A title has to appear exactly once on each page to be moved. One page without it, or one page
// with two copies, keeps it in place throughout the document.
TEST(RepeatedMarginContentTest, MissingOrDoubledTitleStaysOnEveryPage) {
  Document missing = ReportPages(4);
  missing.pages[2].text_runs.erase(missing.pages[2].text_runs.begin());
  missing = ExtractRepeatedMarginContent(std::move(missing));
  EXPECT_TRUE(missing.header_story.runs.empty());
  EXPECT_EQ(missing.pages[0].text_runs.size(), 3u);

  Document doubled = ReportPages(4);
  // The argument refers to an element of the vector that grows; push_back has to handle this even
  // when it reallocates. The page then holds 3 + 1 = 4 runs.
  doubled.pages[1].text_runs.push_back(doubled.pages[1].text_runs.front());
  doubled = ExtractRepeatedMarginContent(std::move(doubled));
  EXPECT_TRUE(doubled.header_story.runs.empty());
  EXPECT_EQ(doubled.pages[1].text_runs.size(), 4u);
}

TEST(RepeatedMarginContentTest, CounterThatDoesNotRunWithThePagesIsNoPageNumber) {
  // The first round shows 2, 3, 4, 5 and the second 1, 2, 4, 5. Both have a well-formed label, but
  // a page number must equal the page's position, counted from 1, on all pages.
  for (const int skip : {0, 1}) {
    Document document;
    for (int i = 0; i < 4; ++i) {
      layout::Page page;
      // Starting at 2, or jumping from 2 to 4.
      const int shown = skip == 0 ? i + 2 : (i < 2 ? i + 1 : i + 2);
      page.text_runs.push_back(MarginRun("- " + std::to_string(shown) + " -", 290.0, 750.0, 20.0));
      document.pages.push_back(std::move(page));
    }
    document = ExtractRepeatedMarginContent(std::move(document));
    EXPECT_TRUE(document.footer_story.repeated_runs.empty()) << skip;
  }
}

TEST(RepeatedMarginContentTest, VaryingWidthsKeepTheSharedEdge) {
  struct Case {
    const char* name;
    bool centred;
    double expected_left;
    std::int32_t expected_alignment;
  };
  // Ten pages: "1" to "9" are 5 pt wide, "10" is 10 pt wide. Right-aligned
  // at 540 gives x = 540 - 10; centred on 306 gives x = 306 - 10 / 2.
  const Case cases[] = {{"right edge 540", false, 530.0, 2}, {"centre 306", true, 301.0, 1}};
  for (const Case& c : cases) {
    Document document;
    for (int i = 1; i <= 10; ++i) {
      layout::Page page;
      const double width = i < 10 ? 5.0 : 10.0;
      // In the right-aligned case the left edge moves from 535 to 530 on the last page while the
      // right edge stays at 540. In the centred case it moves from 303.5 to 301 and the centre
      // stays at 306.
      const double left = c.centred ? 306.0 - width / 2.0 : 540.0 - width;
      page.text_runs.push_back(MarginRun(std::to_string(i), left, 750.0, width));
      document.pages.push_back(std::move(page));
    }
    document = ExtractRepeatedMarginContent(std::move(document));
    ASSERT_EQ(document.footer_story.repeated_runs.size(), 1u) << c.name;
    const layout::TextRun& run = document.footer_story.repeated_runs[0].run;
    // The repeated run takes the widest width, 10, and is placed from the edge or centre the pages
    // share. The alignment records which one that was, 2 for the right edge and 1 for the centre.
    EXPECT_DOUBLE_EQ(run.left, c.expected_left) << c.name;
    EXPECT_DOUBLE_EQ(run.width, 10.0) << c.name;
    EXPECT_EQ(run.alignment, c.expected_alignment) << c.name;
  }
}

TEST(RepeatedMarginContentTest, AtMost128RepeatedParagraphsPerBand) {
  Document document;
  for (int p = 0; p < 3; ++p) {
    layout::Page page;
    for (int k = 0; k < 130; ++k) {
      layout::TextRun run = MarginRun("H" + std::to_string(k), 72.0, 10.0 + k * 0.5, 20.0);
      // The height is set before the paragraph is built because MarginParagraph derives its box
      // from the run. The last paragraph ends at 10 + 129 * 0.5 + 1 = 75.5 pt, still inside the
      // header band, so only the limit can hold it back.
      run.height = 1.0;
      page.paragraphs.push_back(MarginParagraph({run}));
    }
    document.pages.push_back(std::move(page));
  }
  document = ExtractRepeatedMarginContent(std::move(document));
  // Paragraphs are taken in page order until the limit is reached: H0 to H127 move to the header,
  // and H128 and H129 stay on the pages.
  ASSERT_EQ(document.header_story.paragraphs.size(), 128u);
  EXPECT_EQ(document.header_story.paragraphs.back().runs[0].text, "H127");
  for (const auto& page : document.pages) {
    ASSERT_EQ(page.paragraphs.size(), 2u);
    EXPECT_EQ(page.paragraphs[0].runs[0].text, "H128");
  }
}

TEST(RepeatedMarginContentTest, EmptyDocumentAndPagesWithoutRunsStayIntact) {
  Document empty = ExtractRepeatedMarginContent(Document{});
  EXPECT_TRUE(empty.pages.empty());
  Document document = ReportPages(3);
  // A page without runs cannot hold the title, so the title is not on all pages and the other
  // pages keep their three runs.
  document.pages[1].text_runs.clear();
  document = ExtractRepeatedMarginContent(std::move(document));
  EXPECT_TRUE(document.header_story.runs.empty());
  EXPECT_EQ(document.pages[0].text_runs.size(), 3u);
}

}  // namespace
}  // namespace nxpdf::docx
