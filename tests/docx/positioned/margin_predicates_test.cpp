/*
 * Checks the small predicates that decide whether a box lies in a margin band and whether runs or
 * paragraphs repeat from page to page. The run comparisons differ in strictness: one includes the
 * text, one ignores text and lets the width vary, one looks at paint within a given tolerance, and
 * one looks at style without text or box. The last test covers the ASCII helpers for text.
 */
#include "docx/positioned/margin_predicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "margin_fixture.h"

namespace nxpdf::docx {
namespace {

using testing::MarginParagraph;
using testing::MarginRun;

// Ordered comparisons with NaN are false, so a band check that only looks for values out of range
// would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(MarginBandTest, BorderCasesOnAThousandPointPage) {
  struct Case {
    const char* name;
    double top, bottom, page_height;
    bool header, expected;
  };
  // On a 1000 pt page the header band ends at centre 120, the footer band
  // starts at centre 880, and no box taller than 80 belongs to either.
  const Case cases[] = {
      {"80 tall centred at 120, header", 80.0, 160.0, 1000.0, true, true},
      {"80 tall centred at 880, footer", 840.0, 920.0, 1000.0, false, true},
      {"centre 120.01 is past the header band", 80.01, 160.01, 1000.0, true, false},
      {"centre 879.99 is above the footer band", 839.99, 919.99, 1000.0, false, false},
      {"80.01 tall is never margin content", 59.995, 140.005, 1000.0, true, false},
      {"centre 120 is not in the footer band", 80.0, 160.0, 1000.0, false, false},
      {"top equal to bottom", 50.0, 50.0, 1000.0, true, false},
      {"top below bottom", 60.0, 50.0, 1000.0, true, false},
      {"NaN top", kNaN, 50.0, 1000.0, true, false},
      {"infinite bottom", 950.0, std::numeric_limits<double>::infinity(), 1000.0, false, false},
      {"page without height", 10.0, 20.0, 0.0, true, false},
  };
  // The rejected boxes are built to break one limit at a time. The box from 59.995 to 140.005 has
  // its centre at 100, well inside the header band, and fails only by its height of 80.01.
  for (const Case& c : cases) {
    EXPECT_EQ(IsInMarginBand(c.top, c.bottom, c.page_height, c.header), c.expected) << c.name;
  }
}

TEST(MarginLikenessTest, RunsThatDifferOnlyInTextAreAlikeButNotIdentical) {
  const layout::TextRun a = MarginRun("Page 1", 300.0, 750.0, 30.0);
  layout::TextRun b = a;
  b.text = "Page 2";
  EXPECT_TRUE(AreRunsAlikeExceptText(a, b));
  EXPECT_FALSE(AreRunsIdentical(a, b));
  EXPECT_TRUE(AreRunsIdentical(a, a));
}

TEST(MarginLikenessTest, PageNumberGrowingByADigitKeepsItsSlot) {
  // A 10 pt number: widths may differ by up to max(15, 12) = 15.
  const layout::TextRun nine = MarginRun("9", 300.0, 750.0, 5.0);
  struct Case {
    const char* name;
    double left, width;
    bool alike;
  };
  // The first run spans 300 to 305 with its centre at 302.5. A box at 295 that is 10 wide also
  // ends at 305, and one at 297.5 has the same centre. At 310 the left edge, right edge and centre
  // are off by 10, 15 and 12.5, so nothing lines up.
  const Case cases[] = {
      {"same left edge, 10 wider", 300.0, 15.0, true},
      {"same right edge", 295.0, 10.0, true},
      {"same centre", 297.5, 10.0, true},
      {"15 wider keeps the left edge", 300.0, 20.0, true},
      {"15.5 wider is another run", 300.0, 20.5, false},
      {"no edge within 2", 310.0, 10.0, false},
  };
  for (const Case& c : cases) {
    layout::TextRun ten = nine;
    ten.text = "10";
    ten.left = c.left;
    ten.width = c.width;
    EXPECT_EQ(AreRunsAlikeExceptText(nine, ten), c.alike) << c.name;
  }
}

TEST(MarginLikenessTest, OutlineValuesCountOnlyForOutlinedRuns) {
  layout::TextRun a = MarginRun("Title", 100.0, 30.0, 40.0);
  layout::TextRun b = a;
  // The widths differ from the start but are ignored until has_stroke is set on both runs. Later
  // 1.0005 against 1.0 stays within the tolerance of 0.001, and the dash list alone makes the
  // paint differ.
  a.stroke_width = 1.0;
  b.stroke_width = 3.0;
  EXPECT_TRUE(IsSameRunPaint(a, b, 0.001));
  a.has_stroke = b.has_stroke = true;
  EXPECT_FALSE(IsSameRunPaint(a, b, 0.001));
  b.stroke_width = 1.0005;
  EXPECT_TRUE(IsSameRunPaint(a, b, 0.001));
  b.stroke_dashes = {3.0};
  EXPECT_FALSE(IsSameRunPaint(a, b, 0.001));
}

// These comparisons are not reflexive: a run with a container border, or a list item, does not
// even match itself. Code that uses them as plain equality would fail to find such an element.
TEST(MarginLikenessTest, MarkedRunsAndListItemsAreNeverMarginRepeats) {
  layout::TextRun note = MarginRun("Note", 100.0, 30.0, 40.0);
  note.container_border.present = true;
  EXPECT_FALSE(AreRunsIdentical(note, note));
  EXPECT_FALSE(AreRunsAlikeExceptText(note, note));
  // The container flag alone does not mark a run.
  layout::TextRun wrapped = MarginRun("Note", 100.0, 30.0, 40.0);
  wrapped.container_wrap = true;
  EXPECT_TRUE(AreRunsIdentical(wrapped, wrapped));

  layout::Paragraph item = MarginParagraph({MarginRun("One", 100.0, 30.0, 40.0)});
  EXPECT_TRUE(AreParagraphsIdentical(item, item));
  item.list_kind = layout::ListKind::kBullet;
  EXPECT_FALSE(AreParagraphsIdentical(item, item));
}

TEST(MarginLikenessTest, StyleIgnoresTextAndBoxButNotSizeOrFamily) {
  const layout::TextRun a = MarginRun("A", 100.0, 30.0, 40.0);
  layout::TextRun b = MarginRun("B", 400.0, 60.0, 10.0);
  EXPECT_TRUE(IsSameRunStyle(a, b));
  b.font_size = 10.21;
  EXPECT_FALSE(IsSameRunStyle(a, b));
  // The size is set back first, so the last check can fail only because of the family.
  b.font_size = 10.0;
  b.font_family = "Liberation Sans";
  EXPECT_FALSE(IsSameRunStyle(a, b));
}

TEST(MarginTextTest, AsciiSpaceOrPunctuationAndLowerCase) {
  struct Case {
    std::string text;
    bool expected;
  };
  // Empty text passes because it holds no character that could fail. The last entry is a dash
  // outside ASCII, and its UTF-8 bytes do not count as punctuation.
  const Case cases[] = {{"-", true}, {" ", true}, {".", true}, {"", true}, {"- \t(", true},
                        {"a", false}, {"1", false}, {"\xE2\x80\x94", false}};
  for (const Case& c : cases) EXPECT_EQ(IsAsciiSpaceOrPunct(c.text), c.expected) << c.text;
  EXPECT_EQ(AsciiLowerCopy("Page"), "page");
  // Only ASCII letters are lowered. Bytes above 0x7F must stay as they are, since changing a
  // single one could break a UTF-8 sequence.
  EXPECT_EQ(AsciiLowerCopy("\xC3\x84 \xE9\xA1\xB5"), "\xC3\x84 \xE9\xA1\xB5");
}

}  // namespace
}  // namespace nxpdf::docx
