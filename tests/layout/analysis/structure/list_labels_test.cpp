/*
 * Checks how label text is read as a bullet or number and when two labels belong to one style.
 * DetectListLabel returns each plausible reading of a bare text, while ParseListLabel is given a
 * numbering name and returns one reading, with kind 0 for a refusal. Below them, SplitListLabel
 * cuts the text into prefix, core and suffix, and the roman and letter parsers give a core its
 * value. The tables go through ExpectReading, which also pins the font defaults of a label.
 */
#include "layout/analysis/structure/list_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nxpdf::layout {
namespace {

// One expected reading: kind, number, prefix, suffix, marker text.
struct Reading {
  // The numeric value of the list kind: 0 none, 1 bullet, 2 decimal, 3 and 4 upper and lower case
  // letters, 5 and 6 upper and lower case roman.
  std::int32_t kind;
  // Bullets and refused labels carry 1 here, so the number alone does not tell whether a label was
  // read.
  std::int32_t number;
  std::string prefix;
  std::string suffix;
  // Set for bullets; numbered kinds leave it empty and are described by prefix and suffix.
  std::string marker;
};

// The font checks take no expected value: a reading made from text alone has the family "Arial"
// and size 0, whatever the text was.
void ExpectReading(const ListLabel& label, const Reading& expected, const std::string& context) {
  EXPECT_EQ(static_cast<int>(label.kind), expected.kind) << context;
  EXPECT_EQ(label.number, expected.number) << context;
  EXPECT_EQ(label.marker_style.prefix, expected.prefix) << context;
  EXPECT_EQ(label.marker_style.suffix, expected.suffix) << context;
  EXPECT_EQ(label.marker_style.marker_text, expected.marker) << context;
  EXPECT_EQ(label.marker_style.font_family, "Arial") << context;
  EXPECT_EQ(label.marker_style.font_size, 0.0) << context;
}

TEST(DetectListLabel, ReadsEveryPlausibleNumbering) {
  struct Case {
    std::string text;
    // The order matters: where a text parses both ways, the letter reading comes before the roman
    // one.
    std::vector<Reading> readings;
  };
  // Letters count in base 26 with A as 1 and Z as 26, so "IV" is 9 × 26 + 22 = 256 as letters and
  // 4 as a roman numeral. A reading that does not parse drops out: "VX" is no numeral and stays 22
  // × 26 + 24 = 596, while "MCMXCIX" is too large for letters and stays 1999.
  const std::vector<Case> cases = {
      // Bullets: every bullet character reads as U+2022; symbols stay.
      {"\u2022", {{1, 1, "", "", "\u2022"}}},
      {" \u2022 ", {{1, 1, "", "", "\u2022"}}},
      {"\u25E6", {{1, 1, "", "", "\u2022"}}},
      {"-", {{1, 1, "", "", "\u2022"}}},
      {"\u2013", {{1, 1, "", "", "\u2022"}}},
      {"*", {{1, 1, "", "", "\u2022"}}},
      {"\u2192", {{1, 1, "", "", "\u2192"}}},
      {"\u2756", {{1, 1, "", "", "\u2756"}}},
      // Decimal.
      {"1.", {{2, 1, "", ".", ""}}},
      {"12)", {{2, 12, "", ")", ""}}},
      {"(1)", {{2, 1, "(", ")", ""}}},
      {"[3]", {{2, 3, "[", "]", ""}}},
      {"1.)", {{2, 1, "", ".)", ""}}},
      {"\t4:\r\n", {{2, 4, "", ":", ""}}},
      {"007.", {{2, 7, "", ".", ""}}},
      {"1000000.", {{2, 1000000, "", ".", ""}}},
      {"1 )", {{2, 1, "", "", ""}}},  // trailing punctuation with a space
      {"1 .", {{2, 1, "", "", ""}}},
      // Letters and roman numerals: both readings where both parse.
      {"a.", {{4, 1, "", ".", ""}}},
      {"A.", {{3, 1, "", ".", ""}}},
      {"b)", {{4, 2, "", ")", ""}}},
      {"i.", {{4, 9, "", ".", ""}, {6, 1, "", ".", ""}}},
      {"c.", {{4, 3, "", ".", ""}, {6, 100, "", ".", ""}}},
      {"C.", {{3, 3, "", ".", ""}, {5, 100, "", ".", ""}}},
      {"IV)", {{3, 256, "", ")", ""}, {5, 4, "", ")", ""}}},
      {"(iv)", {{4, 256, "(", ")", ""}, {6, 4, "(", ")", ""}}},
      {"ii.", {{4, 243, "", ".", ""}, {6, 2, "", ".", ""}}},
      {"ZZ.", {{3, 702, "", ".", ""}}},
      {"az]", {{4, 52, "", "]", ""}}},
      {"AAAAA.", {{3, 475255, "", ".", ""}}},
      {"MMMM.", {{3, 237627, "", ".", ""}}},     // roman above 3999
      {"IIII.", {{3, 164511, "", ".", ""}}},     // not a canonical numeral
      {"VX.", {{3, 596, "", ".", ""}}},
      {"MCMXCIX.", {{5, 1999, "", ".", ""}}},    // letters above 1,000,000
  };
  for (const Case& c : cases) {
    const std::vector<ListLabel> readings = DetectListLabel(c.text);
    // The loop below indexes the expected readings by the actual count, so a mismatch has to end
    // the test before it reads past their end.
    ASSERT_EQ(readings.size(), c.readings.size()) << "'" << c.text << "'";
    for (std::size_t i = 0; i < readings.size(); ++i) {
      ExpectReading(readings[i], c.readings[i], "'" + c.text + "' reading " + std::to_string(i));
    }
  }
}

TEST(DetectListLabel, RefusesTextsThatAreNoLabel) {
  // The refusals cover a missing or unknown closing mark, brackets that do not pair, text after
  // the mark, mixed case, and values outside 1 to 1,000,000. 4294967296 is 2^32, which would wrap
  // to 0 in 32 bits, and the twenty nines exceed even 64 bits. Ordinary spaces around a label are
  // trimmed, but the no-break space before "1." is not.
  for (const std::string text :
       {"", "   ", "\u2022)", "\u2022 x", "1", "1-", "(1.", "[a)", "(1]", "1.2.", "0.", "1000001.",
        "4294967296.", "99999999999999999999.", "Ab.", "AAAAAA.", "a", "x1.", "\u00A01.", "Word",
        "\u2022\u2022"}) {
    EXPECT_TRUE(DetectListLabel(text).empty()) << "'" << text << "'";
  }
}

TEST(ParseListLabel, ReadsUnderTheListNumberingName) {
  struct Case {
    std::string text;
    std::string name;
    Reading expected;
  };
  // 64 characters is the longest text taken as a literal bullet; one more and the label is
  // refused.
  const std::string long_literal(64, 'x');
  // The name outweighs the text: "1." is a circle under "Circle", the literal bullet "1." under
  // "None", the number 1 without a name, and nothing under "UpperRoman". Names are compared with
  // their case, so "disc" is unknown. With a space before the mark the number is still read but
  // the suffix stays empty, as in "x :", which gives roman 10.
  const std::vector<Case> cases = {
      // Bullet names: any non-empty text is that bullet.
      {"x", "Disc", {1, 1, "", "", "\u2022"}},
      {"1.", "Circle", {1, 1, "", "", "\u25CB"}},
      {" anything ", "Square", {1, 1, "", "", "\u25A0"}},
      {"", "Disc", {0, 1, "", "", ""}},
      {" \t", "Circle", {0, 1, "", "", ""}},
      {"\r\n", "Square", {0, 1, "", "", ""}},
      // No name or "None": bullets, symbols, else the text itself.
      {"\u25AA", "", {1, 1, "", "", "\u2022"}},
      {"\u2713", "None", {1, 1, "", "", "\u2713"}},
      {"1.", "None", {1, 1, "", "", "1."}},
      {"\u2022)", "None", {1, 1, "", "", "\u2022)"}},
      {"a.", "", {1, 1, "", "", "a."}},
      {"b .", "", {1, 1, "", "", "b ."}},
      {long_literal, "None", {1, 1, "", "", long_literal}},
      {long_literal + "x", "None", {0, 1, "", "", ""}},
      {"50%", "None", {0, 1, "", "", ""}},
      {"a\tb", "", {0, 1, "", "", ""}},
      {"", "None", {0, 1, "", "", ""}},
      // Decimal only without a name or under "Decimal".
      {"1.", "", {2, 1, "", ".", ""}},
      {"1)", "", {2, 1, "", ")", ""}},
      {"1 )", "", {2, 1, "", "", ""}},
      {"7.", "Decimal", {2, 7, "", ".", ""}},
      {"\u2022", "Decimal", {0, 1, "", "", ""}},
      {"a.", "Decimal", {0, 1, "", "", ""}},
      {"1.", "UpperRoman", {0, 1, "", "", ""}},
      // Letter names read the letters their way only.
      {"a.", "UpperAlpha", {0, 1, "", "", ""}},
      {"a.", "LowerAlpha", {4, 1, "", ".", ""}},
      {"AB)", "UpperAlpha", {3, 28, "", ")", ""}},
      {"iv)", "LowerRoman", {6, 4, "", ")", ""}},
      {"(IV)", "UpperRoman", {5, 4, "(", ")", ""}},
      {"IIII.", "UpperRoman", {0, 1, "", "", ""}},
      {"b .", "LowerAlpha", {4, 2, "", "", ""}},
      {"q :", "LowerRoman", {0, 1, "", "", ""}},
      {"x :", "LowerRoman", {6, 10, "", "", ""}},
      {"ix :", "LowerRoman", {6, 9, "", "", ""}},
      // An unknown name reads nothing.
      {"1.", "Dash", {0, 1, "", "", ""}},
      {"\u2022", "disc", {0, 1, "", "", ""}},
  };
  for (const Case& c : cases) {
    // Refusals are compared in full as well: kind 0 comes with number 1, empty marks and the
    // default font.
    ExpectReading(ParseListLabel(c.text, c.name), c.expected, "'" + c.text + "' as '" + c.name + "'");
  }
}

TEST(SplitListLabel, CutsPrefixCoreAndSuffix) {
  struct Case {
    std::string text;
    // Decides which characters may form the core: "a." splits in letter mode and is not found in
    // digit mode.
    LabelCoreMode mode;
    bool found;
    std::string prefix, core, suffix;
  };
  // An opening bracket needs its own closing one, and the core may not be empty. A suffix can have
  // two characters, as in "1.)". The split itself takes no space, so "1 ." is not found here
  // although DetectListLabel reads it as 1.
  const std::vector<Case> cases = {
      {"1.", LabelCoreMode::kDigits, true, "", "1", "."},
      {"12)", LabelCoreMode::kDigits, true, "", "12", ")"},
      {"a:", LabelCoreMode::kLetters, true, "", "a", ":"},
      {"(iv)", LabelCoreMode::kLetters, true, "(", "iv", ")"},
      {"[3]", LabelCoreMode::kDigits, true, "[", "3", "]"},
      {"1.)", LabelCoreMode::kDigits, true, "", "1", ".)"},
      {"a.]", LabelCoreMode::kLetters, true, "", "a", ".]"},
      {"1", LabelCoreMode::kDigits, false, "", "", ""},
      {"1 .", LabelCoreMode::kDigits, false, "", "", ""},
      {"1-", LabelCoreMode::kDigits, false, "", "", ""},
      {"(1.", LabelCoreMode::kDigits, false, "", "", ""},
      {"[a)", LabelCoreMode::kLetters, false, "", "", ""},
      {"1.2.", LabelCoreMode::kDigits, false, "", "", ""},
      {"a.", LabelCoreMode::kDigits, false, "", "", ""},
      {"(.", LabelCoreMode::kLetters, false, "", "", ""},
  };
  for (const Case& c : cases) {
    const ListLabelParts parts = SplitListLabel(c.text, c.mode);
    EXPECT_EQ(parts.found, c.found) << c.text;
    // Without a match only the flag counts; the three parts are not checked.
    if (!c.found) continue;
    EXPECT_EQ(parts.prefix, c.prefix) << c.text;
    EXPECT_EQ(parts.core, c.core) << c.text;
    EXPECT_EQ(parts.suffix, c.suffix) << c.text;
  }
}

TEST(ListLabelNumbers, RomanAndLetterValues) {
  struct Roman {
    std::string text;
    LetterCase letter_case;
    // No value means refused, which keeps a failed parse apart from every number.
    std::optional<std::int32_t> value;
  };
  // Only the canonical spelling in the requested case parses: 4 is "IV" and not "IIII", and 99
  // written as "IC" is refused. 3999 is the largest value, so "MMMM" has none.
  const std::vector<Roman> romans = {
      {"I", LetterCase::kUpper, 1},        {"IV", LetterCase::kUpper, 4},
      {"XC", LetterCase::kUpper, 90},      {"MCMXCIX", LetterCase::kUpper, 1999},
      {"MMMCMXCIX", LetterCase::kUpper, 3999}, {"iv", LetterCase::kLower, 4},
      {"IIII", LetterCase::kUpper, std::nullopt}, {"IC", LetterCase::kUpper, std::nullopt},
      {"VX", LetterCase::kUpper, std::nullopt},   {"MMMM", LetterCase::kUpper, std::nullopt},
      {"iv", LetterCase::kUpper, std::nullopt},   {"IV", LetterCase::kLower, std::nullopt},
      {"", LetterCase::kUpper, std::nullopt},     {"IVA", LetterCase::kUpper, std::nullopt},
  };
  for (const Roman& r : romans) EXPECT_EQ(ParseRomanNumber(r.text, r.letter_case), r.value) << r.text;

  EXPECT_EQ(FormatRomanNumber(4), "IV");
  // Built from the largest part down: M, CM, XC and IV give 1000 + 900 + 90 + 4.
  EXPECT_EQ(FormatRomanNumber(1994), "MCMXCIV");
  EXPECT_EQ(FormatRomanNumber(3999), "MMMCMXCIX");

  EXPECT_EQ(ParseLetterNumber("A", LetterCase::kUpper), 1);
  EXPECT_EQ(ParseLetterNumber("Z", LetterCase::kUpper), 26);
  // There is no zero digit, so after Z = 26 comes AA = 1 × 26 + 1 = 27, and "az" is 26 + 26 = 52.
  EXPECT_EQ(ParseLetterNumber("AA", LetterCase::kUpper), 27);
  EXPECT_EQ(ParseLetterNumber("az", LetterCase::kLower), 52);
  // The limit is the same 1,000,000 as for decimal labels. B, D, W, G, N are 2, 4, 23, 7, 14:
  // 913952 + 70304 + 15548 + 182 + 14 = 1000000. The next label, ending in O, is one too many.
  EXPECT_EQ(ParseLetterNumber("BDWGN", LetterCase::kUpper), 1000000);
  EXPECT_EQ(ParseLetterNumber("BDWGO", LetterCase::kUpper), std::nullopt);
  EXPECT_EQ(ParseLetterNumber("a", LetterCase::kUpper), std::nullopt);
  EXPECT_EQ(ParseLetterNumber("", LetterCase::kLower), std::nullopt);
}

TEST(IsSameListLabelStyle, ComparesKindAndDecoration) {
  ListLabel bullet = MakeBulletLabel("\u2022");
  // Each variant is a copy with one field changed, so the comparison shows whether that field
  // counts. For bullets the font family and the marker text do, the size does not.
  ListLabel other_font = bullet;
  other_font.marker_style.font_family = "Symbol";
  ListLabel other_size = bullet;
  other_size.marker_style.font_size = 14.0;
  EXPECT_TRUE(IsSameListLabelStyle(bullet, other_size));
  EXPECT_FALSE(IsSameListLabelStyle(bullet, other_font));
  EXPECT_FALSE(IsSameListLabelStyle(bullet, MakeBulletLabel("\u2192")));

  const ListLabel one = ParseListLabel("1.", "");
  const ListLabel nine = ParseListLabel("9.", "");
  const ListLabel paren = ParseListLabel("2)", "");
  const ListLabel letter = ParseListLabel("b.", "LowerAlpha");
  // For numbered labels the family is ignored, unlike for bullets, and so is the number: "1."
  // matches "9." in another font. Kind and suffix must agree, which parts "1." from "2)" and from
  // "b.".
  ListLabel other_family = nine;
  other_family.marker_style.font_family = "Symbol";
  EXPECT_TRUE(IsSameListLabelStyle(one, nine));
  EXPECT_TRUE(IsSameListLabelStyle(one, other_family));
  EXPECT_FALSE(IsSameListLabelStyle(one, paren));
  EXPECT_FALSE(IsSameListLabelStyle(one, letter));
  EXPECT_FALSE(IsSameListLabelStyle(one, bullet));
}

}  // namespace
}  // namespace nxpdf::layout
