/*
 * Parses the styles and settings parts as XML and checks them through XPath queries, along with
 * the byte scan that tells whether a text holds East Asian characters. Each generated part goes
 * into a ParsedXml, and ok() is asserted before the queries, so malformed output is reported with
 * the parser's error and ends that test. The styles tests get their input through one helper that
 * varies just the document language and the flowing flag. Order matters as much as content here:
 * WordprocessingML fixes the sequence of child elements, so names are compared as ordered lists or
 * against a schema sequence.
 */
#include "docx/write/styles.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parsed_xml.h"
#include "schema_sequences.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;
using testing::SchemaOrderViolation;

// The document stays at its defaults apart from the language, so a difference between two results
// comes from the language or from flowing.
std::string Styles(const std::string& language, bool flowing) {
  Document document;
  document.properties.language = language;
  return WriteStylesPart(document, flowing);
}

// A given language fills all three attributes of w:lang. An empty one falls back to en-US and
// zh-CN, and the bidi query must then yield kNone.
TEST(StylesPart, DefaultLanguage) {
  constexpr const char* kNone = "<none>";
  struct Case {
    const char* language;
    const char* val;
    const char* east_asia;
    const char* bidi;
  };
  // The last two rows check escaping: a raw & would make the part malformed, and a raw quote would
  // end the attribute after "he". Parsing undoes the escapes, so the expected values are the plain
  // strings.
  const Case cases[] = {
      {"de-DE", "de-DE", "de-DE", "de-DE"},
      {"", "en-US", "zh-CN", kNone},
      {"x&y", "x&y", "x&y", "x&y"},
      {"he\"IL", "he\"IL", "he\"IL", "he\"IL"},
  };
  for (const Case& c : cases) {
    const ParsedXml xml(Styles(c.language, false));
    ASSERT_TRUE(xml.ok()) << c.language << ": " << xml.error();
    const char* lang = "/w:styles/w:docDefaults/w:rPrDefault/w:rPr/w:lang";
    EXPECT_EQ(xml.Value((std::string(lang) + "/@w:val").c_str()), c.val) << c.language;
    EXPECT_EQ(xml.Value((std::string(lang) + "/@w:eastAsia").c_str()), c.east_asia) << c.language;
    EXPECT_EQ(xml.Value((std::string(lang) + "/@w:bidi").c_str()), c.bidi) << c.language;
  }
}

TEST(StylesPart, StyleIdsAndNames) {
  const ParsedXml xml(Styles("", false));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Values("/w:styles/w:style/@w:styleId"),
            (std::vector<std::string>{"Normal", "Heading1", "Heading2", "Heading3", "Heading4",
                                      "Heading5", "Heading6", "Caption", "TOC1", "TOC2", "TOC3",
                                      "TOC4", "TOC5", "TOC6", "TOC7", "TOC8", "TOC9"}));
  EXPECT_EQ(xml.Values("/w:styles/w:style/w:name/@w:val"),
            (std::vector<std::string>{"Normal", "heading 1", "heading 2", "heading 3", "heading 4",
                                      "heading 5", "heading 6", "caption", "TOC 1", "TOC 2", "TOC 3",
                                      "TOC 4", "TOC 5", "TOC 6", "TOC 7", "TOC 8", "TOC 9"}));
  EXPECT_EQ(xml.Values("/w:styles/w:style[@w:default='1']/@w:styleId"), (std::vector<std::string>{"Normal"}));
  // Normal, six headings, the caption and nine TOC levels make 17; without Normal itself, 16 are
  // based on it.
  EXPECT_EQ(xml.Count("/w:styles/w:style[@w:type='paragraph']"), 17u);
  EXPECT_EQ(xml.Count("/w:styles/w:style[w:basedOn/@w:val='Normal']"), 16u);
  // Outline levels count from zero, so Heading1 has 0 and Heading6 has 5.
  EXPECT_EQ(xml.Values("//w:style[starts-with(@w:styleId,'Heading')]/w:pPr/w:outlineLvl/@w:val"),
            (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  EXPECT_EQ(xml.Value("//w:pPrDefault/w:pPr/w:spacing/@w:line"), "240");
}

TEST(StylesPart, HeadingsKeepWithNextOnlyWhenTextFlows) {
  for (bool flowing : {false, true}) {
    const ParsedXml xml(Styles("", flowing));
    ASSERT_TRUE(xml.ok()) << xml.error();
    const std::vector<std::string> expected =
        flowing ? std::vector<std::string>{"keepNext", "keepLines", "outlineLvl"}
                : std::vector<std::string>{"outlineLvl"};
    for (int level = 1; level <= 6; ++level) {
      const std::string path = "//w:style[@w:styleId='Heading" + std::to_string(level) + "']/w:pPr/*";
      EXPECT_EQ(xml.Names(path.c_str()), expected) << "flowing " << flowing << " level " << level;
    }
    // Holds in both modes: flowing must not spread keepNext to Normal, the caption or the TOC
    // styles.
    EXPECT_EQ(xml.Count("//w:style[not(starts-with(@w:styleId,'Heading'))]//w:keepNext"), 0u);
  }
}

TEST(StylesPart, PropertiesFollowTheSchemaSequence) {
  for (bool flowing : {false, true}) {
    const ParsedXml xml(Styles("fr-FR", flowing));
    ASSERT_TRUE(xml.ok()) << xml.error();
    EXPECT_EQ(xml.Names("/w:styles/*")[0], "docDefaults");
    EXPECT_EQ(xml.Names("//w:docDefaults/*"), (std::vector<std::string>{"rPrDefault", "pPrDefault"}));
    EXPECT_EQ(SchemaOrderViolation(xml.Names("//w:pPrDefault/w:pPr/*"), testing::kParagraphProperties), "");
    EXPECT_EQ(SchemaOrderViolation(xml.Names("//w:rPrDefault/w:rPr/*"), testing::kRunProperties), "");
    // XPath positions start at 1, so the loop runs from 1 up to and including the count.
    for (std::size_t i = 1; i <= xml.Count("/w:styles/w:style"); ++i) {
      const std::string style = "/w:styles/w:style[" + std::to_string(i) + "]";
      EXPECT_EQ(SchemaOrderViolation(xml.Names((style + "/*").c_str()), testing::kStyle), "") << style;
      EXPECT_EQ(SchemaOrderViolation(xml.Names((style + "/w:pPr/*").c_str()), testing::kParagraphProperties), "")
          << style;
    }
  }
}

TEST(SettingsPart, DefaultTabStopOnly) {
  const std::string text = WriteSettingsPart();
  // The exact byte length catches changes the queries below would miss, such as added whitespace
  // or another attribute on the root.
  EXPECT_EQ(text.size(), 183u);
  const ParsedXml xml(text);
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Names("/w:settings/*"), (std::vector<std::string>{"defaultTabStop"}));
  // The value is in twips, 1440 to the inch, so 720 is half an inch.
  EXPECT_EQ(xml.Value("/w:settings/w:defaultTabStop/@w:val"), "720");
}

TEST(SettingsPart, CompressesPunctuationWhenAsked) {
  const ParsedXml xml(WriteSettingsPart({.compress_punctuation = true}));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Names("/w:settings/*"), (std::vector<std::string>{"defaultTabStop", "characterSpacingControl"}));
  EXPECT_EQ(xml.Value("/w:settings/w:characterSpacingControl/@w:val"), "compressPunctuation");
}

TEST(SettingsPart, EastAsianTextIsFoundByItsCharacters) {
  struct Case {
    const char* name;
    std::string_view text;
    bool east_asian;
  };
  // The texts are raw UTF-8. The comma row splits its literal because a hex escape takes in
  // following hex digits, so "\x8C2" would be read as one escape. The ligature is U+FB01 and
  // shares its lead byte EF with the full-width comma U+FF0C, so the lead byte alone cannot
  // decide. In the row across a step, seven ASCII bytes put the ideograph at offsets 7 to 9, over
  // the boundary at 8.
  const Case cases[] = {
      {"Chinese ideographs", "<w:t>\xE4\xBD\xA0\xE5\xA5\xBD</w:t>", true},
      {"a full-width comma alone", "1\xEF\xBC\x8C" "2", true},
      {"an ideographic comma", "\xE3\x80\x81", true},
      {"katakana", "\xE3\x82\xAB\xE3\x83\x8A", true},
      {"Hangul", "\xED\x95\x9C\xEA\xB5\xAD", true},
      {"Latin with accents", "caf\xC3\xA9 na\xC3\xAFve", false},
      {"the euro sign", "\xE2\x82\xAC 5", false},
      {"a ligature just past the compatibility ideographs", "\xEF\xAC\x81le", false},
      {"an emoji", "\xF0\x9F\x98\x80", false},
      {"an ideograph cut short", "ab\xE4\xBD", false},
      {"nothing", "", false},
      // Long ASCII stretches are passed eight bytes at a time: the mark may
      // sit at any byte of a stretch, straddle its end, or end the text.
      {"an ideograph after sixteen ASCII bytes", "<w:t>0123456789a\xE4\xBD\xA0</w:t>", true},
      {"an ideograph across an eight-byte step", "0123456\xE4\xBD\xA0 and more ASCII text", true},
      {"an ideograph ending a long text", "a long run of plain ASCII words\xEF\xBC\x8C", true},
      {"long ASCII alone", "<w:r><w:t>plain words and nothing else at all</w:t></w:r>", false},
      {"an accent then a cut ideograph after ASCII", "0123456789caf\xC3\xA9 0123456\xE4\xBD", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasEastAsianText(c.text), c.east_asian) << c.name;
}

// Embedded fonts are kept on a save only when the settings ask for it; the
// two requests precede the tab stop, in the order of CT_Settings.
TEST(SettingsPart, EmbeddedFontsAskToBeKept) {
  // Designated initializers must follow the order in which the members are declared, so
  // embeds_fonts has to stay ahead of compress_punctuation.
  const ParsedXml xml(WriteSettingsPart({.embeds_fonts = true, .compress_punctuation = true}));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Names("/w:settings/*"),
            (std::vector<std::string>{"embedTrueTypeFonts", "saveSubsetFonts", "defaultTabStop",
                                      "characterSpacingControl"}));
  const ParsedXml without(WriteSettingsPart({}));
  ASSERT_TRUE(without.ok()) << without.error();
  EXPECT_EQ(without.Count("//w:embedTrueTypeFonts"), 0u);
}

}  // namespace
}  // namespace nxpdf::docx
