/*
 * Builds small documents of 612 x 792 pages and checks which paragraphs, rules and links are
 * assigned to a running header or footer, and which paragraph becomes the page number. PageParts
 * describes a page, MakePage lays it out, and MakeDocument plans all pages together. Tests then
 * move the document into DetectMarginStories and read the results from page_flow_plans, which
 * holds one plan per page. Where a test changes the finished pages or plans, it does so after
 * planning and before detection. Two tests check the reading of bare and labelled numbers on their
 * own.
 */
#include "docx/positioned/margin_stories.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "margin_fixture.h"

namespace nxpdf::docx {
namespace {

using testing::BodyParagraph;
using testing::MarginParagraph;
using testing::MarginRun;
using testing::PlanAllPages;
using testing::Rule;

// Spellings that are not canonical are refused rather than read loosely: IIII, IC and the
// mixed-case Iv give nothing, and neither do 0 and the padded 007. Letter case picks the kind, so
// IV and iv share the value 4 but differ in kind.
TEST(FolioNumberTest, DecimalAndRomanNumbers) {
  struct Case {
    const char* text;
    std::optional<std::pair<std::int32_t, std::int32_t>> expected;  // kind, value
  };
  const Case cases[] = {
      {"IV", std::pair{kFolioUpperRoman, 4}},
      {"iv", std::pair{kFolioLowerRoman, 4}},
      {"IIII", std::nullopt},
      {"MMMM", std::nullopt},
      {"IC", std::nullopt},
      {"Iv", std::nullopt},
      {"0", std::nullopt},
      {"007", std::nullopt},
      {"12", std::pair{kFolioDecimal, 12}},
      {"MCMXCIX", std::pair{kFolioUpperRoman, 1999}},
      {"", std::nullopt},
      {"ivxlcdmivxlcdmi", std::nullopt},  // 15 letters, no canonical numeral
      {"iiiiiiiiiiiiiiii", std::nullopt},  // 16 letters
      {"2147483647", std::pair{kFolioDecimal, 2147483647}},
      // Beyond a signed page-number start.
      {"2147483648", std::nullopt},
      {"4294967295", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto number = ParseFolioNumber(c.text);
    // A mismatch ends the test here, so past the next line both optionals hold a value and the
    // dereferences below are valid.
    ASSERT_EQ(number.has_value(), c.expected.has_value()) << c.text;
    if (!number) continue;
    EXPECT_EQ(number->kind, c.expected->first) << c.text;
    EXPECT_EQ(number->value, c.expected->second) << c.text;
    EXPECT_EQ(number->text, "") << c.text;
  }
}

// A 612 x 792 page: the header band holds centres up to 95.04, the footer
// band from 696.96.
struct PageParts {
  // With these defaults {"Report"} is a page with just a head, and {{}, {}, "1"} a page with just
  // a number. The default centre 306 is half the page width.
  PageParts(std::optional<std::string> head_text = {}, std::optional<std::string> foot_text = {},
            std::optional<std::string> folio_text = {}, double centre = 306.0)
      : head(std::move(head_text)), foot(std::move(foot_text)), folio(std::move(folio_text)), folio_centre(centre) {}
  std::optional<std::string> head;   // over a rule at 56
  std::optional<std::string> foot;   // under a rule at 726
  std::optional<std::string> folio;  // centred on folio_centre at 750
  double folio_centre;
};

// The body is always paragraph 0; head, foot and folio follow in that order when present. Indexes
// shift with the parts: a lone folio is paragraph 1, but behind a foot it is paragraph 2. A head
// or foot brings its own rule, a folio brings none.
layout::Page MakePage(const PageParts& parts) {
  layout::Page page;
  page.paragraphs.push_back(BodyParagraph());
  if (parts.head) {
    page.paragraphs.push_back(MarginParagraph({MarginRun(*parts.head, 250.0, 40.0, 100.0)}));
    page.shapes.push_back(Rule(72.0, 56.0, 468.0));
  }
  if (parts.foot) {
    page.paragraphs.push_back(MarginParagraph({MarginRun(*parts.foot, 250.0, 730.0, 100.0)}));
    page.shapes.push_back(Rule(72.0, 726.0, 468.0));
  }
  if (parts.folio) {
    // At 5 pt per character "12" is 10 pt wide and starts at 301, so a number stays centred
    // whatever its length.
    const double width = 5.0 * static_cast<double>(parts.folio->size());
    page.paragraphs.push_back(MarginParagraph({MarginRun(*parts.folio, parts.folio_centre - width / 2.0, 750.0, width)}));
  }
  return page;
}

Document MakeDocument(const std::vector<PageParts>& parts) {
  Document document;
  for (const auto& p : parts) document.pages.push_back(MakePage(p));
  PlanAllPages(document);
  return document;
}

// The roles run parallel to the page's paragraphs: 0 stays in the body, 1 is header, and 2 is
// footer, which includes the page number. An empty vector means that the plan was left alone,
// which is not the same as a row of zeros.
std::vector<std::int32_t> Roles(const PageFlowPlan& plan) { return plan.paragraphMarginRoles; }

// Head, rule and consecutive numbers all match here, yet two pages are too few to count as
// repetition.
TEST(MarginStoriesTest, TwoPagesAreLeftAlone) {
  Document document = MakeDocument({{"Report", {}, "1"}, {"Report", {}, "2"}});
  document = DetectMarginStories(std::move(document));
  for (const auto& plan : document.page_flow_plans) {
    EXPECT_TRUE(plan.paragraphMarginRoles.empty());
    EXPECT_FALSE(plan.hasMarginContent);
  }
}

TEST(MarginStoriesTest, RunningHeadNeedsItsRule) {
  Document with_rule = DetectMarginStories(MakeDocument({{"Report"}, {"Report"}, {"Report"}}));
  for (const auto& plan : with_rule.page_flow_plans) {
    EXPECT_EQ(Roles(plan), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(plan.paragraphReasons[1], "page_header_story");
    EXPECT_TRUE(plan.hasMarginContent);
    EXPECT_EQ(plan.shapeMarginRoles, (std::vector<std::int32_t>{1}));
    // A header paragraph also leaves the native reading order and the native blocks, so just the
    // body paragraph remains in both.
    EXPECT_EQ(plan.nativeReadingOrder, (std::vector<std::uint64_t>{0}));
    ASSERT_EQ(plan.nativeBlocks.size(), 1u);
    EXPECT_EQ(plan.nativeBlocks[0].index, 0u);
  }
  Document without = MakeDocument({{"Report"}, {"Report"}, {"Report"}});
  // The heads still repeat in text and position, so the missing rule is the single difference from
  // the first document.
  for (auto& page : without.pages) page.shapes.clear();
  without = DetectMarginStories(std::move(without));
  for (const auto& plan : without.page_flow_plans) {
    EXPECT_EQ(Roles(plan), (std::vector<std::int32_t>{0, 0}));
    EXPECT_FALSE(plan.hasMarginContent);
    EXPECT_EQ(plan.paragraphReasons[1], "");
  }
}

TEST(MarginStoriesTest, CentredPageNumbersBecomeTheFolio) {
  Document document = DetectMarginStories(MakeDocument({{{}, {}, "1"}, {{}, {}, "2"}, {{}, {}, "3"}}));
  for (std::size_t i = 0; i < 3; ++i) {
    const PageFlowPlan& plan = document.page_flow_plans[i];
    EXPECT_EQ(Roles(plan), (std::vector<std::int32_t>{0, 2})) << i;
    EXPECT_EQ(plan.paragraphReasons[1], "page_footer_story");
    EXPECT_EQ(plan.folioParagraph, std::optional<std::uint64_t>(1)) << i;
    EXPECT_EQ(plan.folioKind, kFolioDecimal);
    // The start is stored on the page that opens a sequence and stays empty on pages that continue
    // it. A value on a later page would mean a restart.
    EXPECT_EQ(plan.folioStart, i == 0 ? std::optional<std::int32_t>(1) : std::nullopt) << i;
    // From the folio's top at 750 to the page bottom.
    EXPECT_DOUBLE_EQ(plan.flow.bottom_margin, 42.0);
  }
  // 25 pt off the centre of the page (more than max(2 x 10, 20)): no folio,
  // and without a rule nothing at all.
  PageParts off{{}, {}, "1", 331.0};
  // The pages still count 1, 2, 3, so nothing but the position, 331 against a centre of 306, rules
  // them out.
  std::vector<PageParts> parts(3, off);
  for (int i = 0; i < 3; ++i) parts[i].folio = std::to_string(i + 1);
  Document shifted = DetectMarginStories(MakeDocument(parts));
  for (const auto& plan : shifted.page_flow_plans) {
    EXPECT_EQ(Roles(plan), (std::vector<std::int32_t>{0, 0}));
    EXPECT_FALSE(plan.folioParagraph.has_value());
  }
}

// Pieces of one line as a word processor writes them: kerned letters
// touch, a word gap is a space; a second line is no part of the label.
TEST(MarginStoriesTest, LabelIsReadFromTheWholeLine) {
  struct Piece {
    const char* text;
    double left, width, top;
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::optional<std::uint64_t> number;  // nothing: no labelled folio
    const char* prefix;
    const char* middle;
  };
  // In the first case "P" ends at 280.66 and "a" starts at 280.6, so they touch, while "ge" ends
  // at 294.52 and "2" starts at 297.1, a gap of 2.58 pt that is read as a space. The gap from
  // 312.93 to 315.4 gives the space after "of", and the line reads "Page 2 of 3".
  const Case cases[] = {
      {"kerned pieces", {{"P", 275.1, 5.56, 789}, {"a", 280.6, 4.43, 789}, {"ge", 285.09, 9.43, 789},
                         {"2", 297.1, 5, 789}, {" of", 302.1, 10.83, 789}, {"3", 315.4, 5, 789}},
       2, "Page ", " of "},
      {"a bare number in pieces", {{"1", 300, 5, 789}, {"2", 305, 5, 789}}, std::nullopt, "", ""},
      {"label on a line of its own", {{"Page", 280, 20, 770}, {"2", 300, 5, 789}}, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    std::vector<layout::TextRun> runs;
    // Piece lists the width before the top, while MarginRun takes the top first, so the two change
    // places here.
    for (const Piece& piece : c.pieces) runs.push_back(MarginRun(piece.text, piece.left, piece.top, piece.width));
    const std::optional<FolioText> folio = LabelledFolioText(MarginParagraph(std::move(runs)), 3);
    ASSERT_EQ(folio.has_value(), c.number.has_value()) << c.name;
    if (!folio) continue;
    EXPECT_EQ(folio->number, *c.number) << c.name;
    EXPECT_EQ(folio->pattern.prefix, c.prefix) << c.name;
    EXPECT_EQ(folio->pattern.middle, c.middle) << c.name;
    EXPECT_EQ(folio->total_text, "3") << c.name;
  }
}

// A footer line that labels its number is the folio like the bare number,
// one group per label; a total must be the document's page count.
TEST(MarginStoriesTest, LabelledPageNumbersBecomeTheFolio) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // the footer of each page
    std::optional<std::int32_t> start;  // nothing: no folio
  };
  // Two of the failing rows are short of pages: with "p. 2" in the middle the "Page" label is left
  // with two, and in the skipping row just 3 and 4 are consecutive.
  const Case cases[] = {
      {"word label", {"Page 1", "Page 2", "Page 3"}, 1},
      {"with the page count", {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}, 1},
      {"dashes", {"- 5 -", "- 6 -", "- 7 -"}, 5},
      {"a count that is not the page count", {"Page 1 of 4", "Page 2 of 4", "Page 3 of 4"}, std::nullopt},
      {"no page label", {"Chapter 1", "Chapter 2", "Chapter 3"}, std::nullopt},
      {"labels that differ", {"Page 1", "p. 2", "Page 3"}, std::nullopt},
      {"numbers that skip", {"Page 1", "Page 3", "Page 4"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<PageParts> parts;
    for (const std::string& text : c.texts) parts.push_back({{}, {}, text});
    const Document document = DetectMarginStories(MakeDocument(parts));
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const PageFlowPlan& plan = document.page_flow_plans[i];
      const bool folio = c.start.has_value();
      EXPECT_EQ(Roles(plan), (std::vector<std::int32_t>{0, folio ? 2 : 0})) << c.name << " " << i;
      EXPECT_EQ(plan.folioParagraph.has_value(), folio) << c.name << " " << i;
      if (!folio) continue;
      EXPECT_EQ(plan.folioKind, kFolioDecimal) << c.name;
      EXPECT_EQ(plan.folioStart, i == 0 ? c.start : std::nullopt) << c.name << " " << i;
    }
  }
}

// Numbering that falls from 3 back to 1 opens a new sequence and does not spoil the old one. The
// start 1 is expected at i = 0 and i = 3, and all six pages keep their folio.
TEST(MarginStoriesTest, RestartingNumbersFormTwoSequences) {
  std::vector<PageParts> parts;
  for (const char* number : {"1", "2", "3", "1", "2", "3"}) parts.push_back({{}, {}, number});
  Document document = DetectMarginStories(MakeDocument(parts));
  for (std::size_t i = 0; i < 6; ++i) {
    const PageFlowPlan& plan = document.page_flow_plans[i];
    EXPECT_TRUE(plan.folioParagraph.has_value()) << i;
    EXPECT_EQ(plan.folioStart, i % 3 == 0 ? std::optional<std::int32_t>(1) : std::nullopt) << i;
  }
}

// The roman pages are just two, so their numbers count as a folio on the strength of the running
// footer they share with the decimal pages. Without that footer they get none, while 1, 2, 3 form
// a sequence in both rounds.
TEST(MarginStoriesTest, RomanFrontMatterNeedsRunningFootersOnItsPages) {
  for (const bool with_footer : {true, false}) {
    std::vector<PageParts> parts;
    for (const char* number : {"i", "ii", "1", "2", "3"}) {
      PageParts p{{}, std::string("Annual Report"), number};
      if (!with_footer && (number[0] == 'i')) p.foot.reset();
      parts.push_back(p);
    }
    Document document = MakeDocument(parts);
    if (!with_footer) {
      document.pages[0].shapes.clear();
      document.pages[1].shapes.clear();
    }
    document = DetectMarginStories(std::move(document));
    const auto& plans = document.page_flow_plans;
    EXPECT_EQ(plans[2].folioStart, std::optional<std::int32_t>(1));
    EXPECT_EQ(plans[2].folioKind, kFolioDecimal);
    if (with_footer) {
      EXPECT_EQ(plans[0].folioKind, kFolioLowerRoman);
      EXPECT_EQ(plans[0].folioStart, std::optional<std::int32_t>(1));
      EXPECT_EQ(plans[0].folioParagraph, std::optional<std::uint64_t>(2));
      EXPECT_EQ(plans[1].folioParagraph, std::optional<std::uint64_t>(2));
      EXPECT_FALSE(plans[1].folioStart.has_value());
    } else {
      EXPECT_FALSE(plans[0].folioParagraph.has_value());
      EXPECT_FALSE(plans[1].folioParagraph.has_value());
    }
  }
}

// The last number is the largest int32, so a check that computed its successor in that type would
// overflow.
TEST(MarginStoriesTest, LargestPageNumbersStartAPositiveSequence) {
  std::vector<PageParts> parts;
  for (const char* number : {"2147483645", "2147483646", "2147483647"}) parts.push_back({{}, {}, number});
  Document document = DetectMarginStories(MakeDocument(parts));
  EXPECT_EQ(document.page_flow_plans[0].folioStart, std::optional<std::int32_t>(2147483645));
  EXPECT_TRUE(document.page_flow_plans[2].folioParagraph.has_value());

  parts.clear();
  // These numbers are consecutive too, but cut to 32 signed bits 4294967293 would turn into -3. No
  // page may get a start or a folio from them.
  for (const char* number : {"4294967293", "4294967294", "4294967295"}) parts.push_back({{}, {}, number});
  Document too_large = DetectMarginStories(MakeDocument(parts));
  for (const auto& plan : too_large.page_flow_plans) {
    EXPECT_FALSE(plan.folioStart.has_value());
    EXPECT_FALSE(plan.folioParagraph.has_value());
  }
}

TEST(MarginStoriesTest, OneCharacterOfAnotherStyleIsAnotherGroup) {
  Document document = MakeDocument({{"Report"}, {"Report"}, {"Report"}, {"Report"}});
  // The last page's head is "R" and a bold "eport".
  layout::Paragraph& head = document.pages[3].paragraphs[1];
  // Copied before the first run is changed, so the bold run inherits its top and height. The two
  // runs then cover 250 to 260 and 260 to 350, the same span as the 100 pt head of the other
  // pages, and the style alone sets this page apart.
  layout::TextRun bold = head.runs[0];
  head.runs[0].text = "R";
  head.runs[0].width = 10.0;
  bold.text = "eport";
  bold.left = 260.0;
  bold.width = 90.0;
  bold.bold = true;
  head.runs.push_back(bold);
  document = DetectMarginStories(std::move(document));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Roles(document.page_flow_plans[i]), (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(Roles(document.page_flow_plans[3]), (std::vector<std::int32_t>{0, 0}));
}

// Roles and margin content are separate results. The head of the two-column page still gets the
// header role, but the page carries no margin content, and its shape and link roles stay empty.
TEST(MarginStoriesTest, TwoColumnPageKeepsRolesWithoutMarginContent) {
  Document document = MakeDocument({{"Report"}, {"Report"}, {"Report"}});
  document.page_flow_plans[1].flow.column_count = 2;
  document = DetectMarginStories(std::move(document));
  const PageFlowPlan& plan = document.page_flow_plans[1];
  EXPECT_EQ(Roles(plan), (std::vector<std::int32_t>{0, 1}));
  EXPECT_FALSE(plan.hasMarginContent);
  EXPECT_TRUE(plan.shapeMarginRoles.empty());
  EXPECT_TRUE(plan.linkMarginRoles.empty());
}

TEST(MarginStoriesTest, HeaderEndingAt60LiftsTheBodyTop) {
  Document document;
  for (int i = 0; i < 3; ++i) {
    layout::Page page;
    layout::Paragraph body = BodyParagraph();
    body.top = 80.0;
    page.paragraphs.push_back(body);
    layout::TextRun head = MarginRun("Report", 250.0, 44.0, 100.0);
    // The head reaches from 44 to 44 + 16 = 60, which is above the body text at 80, so 60 can
    // become the top of the body.
    head.height = 16.0;
    page.paragraphs.push_back(MarginParagraph({head}));
    page.shapes.push_back(Rule(72.0, 59.0, 468.0));
    // A header link over the head, a body link over the text.
    page.link_regions.push_back(testing::Link("https://example.com/", "", 250.0, 44.0, 350.0, 60.0));
    page.link_regions.push_back(testing::Link("https://example.com/b", "", 72.0, 80.0, 472.0, 92.0));
    document.pages.push_back(std::move(page));
  }
  PlanAllPages(document);
  // One top lies above the header's end and one below it. The result is the larger of each value
  // and 60: 10 rises to 60 and 70 stays.
  for (auto& plan : document.page_flow_plans) plan.flow.section_tops = {10.0, 70.0};
  document = DetectMarginStories(std::move(document));
  for (const auto& plan : document.page_flow_plans) {
    EXPECT_DOUBLE_EQ(plan.flow.top_margin, 60.0);
    EXPECT_EQ(plan.flow.section_tops, (std::vector<double>{60.0, 70.0}));
    EXPECT_EQ(plan.linkMarginRoles, (std::vector<std::int32_t>{1, 0}));
  }
}

TEST(MarginStoriesTest, DamagedInputLeavesTheDocumentIntact) {
  // Plans shorter than the page list.
  Document short_plans = MakeDocument({{"Report"}, {"Report"}, {"Report"}});
  // With three pages and two plans nothing is detected at all, so even page 0, whose plan exists,
  // has no roles.
  short_plans.page_flow_plans.pop_back();
  short_plans = DetectMarginStories(std::move(short_plans));
  EXPECT_TRUE(short_plans.page_flow_plans[0].paragraphMarginRoles.empty());
  EXPECT_EQ(short_plans.pages[0].paragraphs.size(), 2u);

  Document empty = DetectMarginStories(Document{});
  EXPECT_TRUE(empty.pages.empty());

  // NaN boxes and a page of NaN height are never margin content.
  Document nan_boxes = MakeDocument({{"Report"}, {"Report"}, {"Report"}, {"Report"}});
  // Three pages lose one value each: the head's left edge, the page height and the rule's top. The
  // fourth page is whole but has no partners left, so it gets zeros as well. Ordered comparisons
  // with NaN are false, so a check that merely rejects values out of range would let these boxes
  // pass.
  nan_boxes.pages[0].paragraphs[1].left = std::numeric_limits<double>::quiet_NaN();
  nan_boxes.pages[1].height = std::numeric_limits<double>::quiet_NaN();
  nan_boxes.pages[2].shapes[0].top = std::numeric_limits<double>::quiet_NaN();
  nan_boxes = DetectMarginStories(std::move(nan_boxes));
  for (const auto& plan : nan_boxes.page_flow_plans) {
    EXPECT_EQ(Roles(plan), (std::vector<std::int32_t>{0, 0}));
  }
  EXPECT_EQ(nan_boxes.pages[3].paragraphs.size(), 2u);
}

}  // namespace
}  // namespace nxpdf::docx
