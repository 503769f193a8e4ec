/*
 * Builds small font catalogues by hand, writes them out as the font table and its relationships
 * part, and reads the XML back through XPath. The rule that ties the two parts together is the
 * numbering: the K-th style slot, counted across the families, is `rIdK` in the table, and `rIdK`
 * must name `fonts/fontK.odttf` in the relationships. Each half is checked in its own test, so a
 * change to the numbering has to be made in both writers.
 */
#include "docx/write/font_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsed_xml.h"
#include "schema_sequences.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;
using testing::SchemaOrderViolation;

// The three bytes are a placeholder for a font program. The tests look at the style flags and the
// key, never at the bytes.
WordFontStyleSlot Slot(bool bold, bool italic, std::string key) {
  return WordFontStyleSlot{bold, italic, std::move(key), {1, 2, 3}};
}

TEST(FontTable, EmbedIdsCountSlotsOverFamilies) {
  WordFontCatalog catalog;
  // Each family is filled in before the next is added, because growing the container may move the
  // earlier ones and leave this reference dangling.
  WordFontFamily& serif = catalog.families.emplace_back();
  serif.name = "Serif's";
  // Four usb words, then two csb words. They are written as eight upper-case hex digits padded
  // with zeros, so 0xABCDEF must come out as 00ABCDEF.
  serif.signature = {0x1, 0xFFFFFFFF, 0xABCDEF, 0, 0x20000000, 0x10};
  // The charset is written as two hex digits: 134 becomes 86, and 2 below becomes 02 with its
  // leading zero.
  serif.charset = 134;
  serif.charset_present = true;
  // Catalogue order bold italic, regular: Word reads regular first.
  serif.style_slots = {Slot(true, true, "{00000000-0000-0000-0000-000000000001}"),
                       Slot(false, false, "{00000000-0000-0000-0000-000000000002}")};
  WordFontFamily& sans = catalog.families.emplace_back();
  sans.name = "Sans";
  sans.charset = 2;
  sans.charset_present = true;
  sans.style_slots = {Slot(false, true, "{00000000-0000-0000-0000-000000000003}")};
  WordFontFamily& empty = catalog.families.emplace_back();
  empty.name = "No Program";

  // Two slots in the first family, one in the second and none in the third.
  EXPECT_EQ(CountEmbeddedFontParts(catalog), 3u);
  const ParsedXml xml(WriteFontTablePart(catalog));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Values("/w:fonts/w:font/@w:name"), (std::vector<std::string>{"Serif's", "Sans", "No Program"}));
  EXPECT_EQ(xml.Values("/w:fonts/w:font/w:charset/@w:val"), (std::vector<std::string>{"86", "02"}));
  const std::vector<std::pair<const char*, const char*>> signature = {
      {"usb0", "00000001"}, {"usb1", "FFFFFFFF"}, {"usb2", "00ABCDEF"},
      {"usb3", "00000000"}, {"csb0", "20000000"}, {"csb1", "00000010"}};
  for (const auto& [name, value] : signature) {
    EXPECT_EQ(xml.Value(("/w:fonts/w:font[1]/w:sig/@w:" + std::string(name)).c_str()), value) << name;
  }
  EXPECT_EQ(xml.Names("/w:fonts/w:font[1]/*"),
            (std::vector<std::string>{"charset", "sig", "embedRegular", "embedBoldItalic"}));
  // Part K is the K-th slot in catalogue order, whatever order the elements take.
  EXPECT_EQ(xml.Value("//w:font[1]/w:embedBoldItalic/@r:id"), "rId1");
  EXPECT_EQ(xml.Value("//w:font[1]/w:embedBoldItalic/@w:fontKey"), "{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(xml.Value("//w:font[1]/w:embedRegular/@r:id"), "rId2");
  EXPECT_EQ(xml.Value("//w:font[2]/w:embedItalic/@r:id"), "rId3");
  // A family without programs is declared but embeds nothing.
  EXPECT_EQ(xml.Names("/w:fonts/w:font[3]/*"), (std::vector<std::string>{"sig"}));
  for (std::size_t i = 1; i <= 3; ++i) {
    const std::string font = "/w:fonts/w:font[" + std::to_string(i) + "]/*";
    EXPECT_EQ(SchemaOrderViolation(xml.Names(font.c_str()), testing::kFont), "") << font;
  }
}

TEST(FontTable, EveryStyleHasItsElement) {
  struct Case {
    bool bold;
    bool italic;
    const char* element;
  };
  const Case cases[] = {{false, false, "embedRegular"},
                        {true, false, "embedBold"},
                        {false, true, "embedItalic"},
                        {true, true, "embedBoldItalic"}};
  for (const Case& c : cases) {
    WordFontCatalog catalog;
    catalog.families.emplace_back().style_slots = {Slot(c.bold, c.italic, "{K}")};
    const ParsedXml xml(WriteFontTablePart(catalog));
    ASSERT_TRUE(xml.ok()) << xml.error();
    // With no charset set, `sig` is the family's first child. Skipping it leaves the embed element
    // alone, so a second one would fail the comparison too.
    EXPECT_EQ(xml.Names("//w:font/*[position() > 1]"), (std::vector<std::string>{c.element}));
  }
}

TEST(FontTable, RelationshipsNameOneFontPartEach) {
  // Zero fonts must still give a well-formed part, with empty id and target lists.
  for (std::size_t count : {0u, 1u, 3u}) {
    const ParsedXml xml(WriteFontTableRelationshipsPart(count));
    ASSERT_TRUE(xml.ok()) << xml.error();
    std::vector<std::string> ids;
    std::vector<std::string> targets;
    for (std::size_t k = 1; k <= count; ++k) {
      ids.push_back("rId" + std::to_string(k));
      targets.push_back("fonts/font" + std::to_string(k) + ".odttf");
    }
    EXPECT_EQ(xml.Values("/rel:Relationships/rel:Relationship/@Id"), ids);
    EXPECT_EQ(xml.Values("/rel:Relationships/rel:Relationship/@Target"), targets);
    EXPECT_EQ(xml.Count("//rel:Relationship[@Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/font']"),
              count);
  }
}

}  // namespace
}  // namespace nxpdf::docx
