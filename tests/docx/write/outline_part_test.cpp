/*
 * Builds small outlines, runs them through the outline writers and checks the XML that comes out.
 * Entry sets just a title and a level, and Paths flattens the written tree into strings, so
 * nesting can be compared with a plain list. The item id is checked alone and again in the
 * properties part, which must carry the same one. Written XML is parsed before it is queried, so
 * malformed output stops a test with the parser's message.
 */
#include "docx/write/outline_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsed_xml.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;

OutlineEntry Entry(std::string title, std::uint64_t level) {
  OutlineEntry entry;
  entry.title = std::move(title);
  entry.level = level;
  return entry;
}

// For each item in document order: its title and the titles on the path to it.
std::vector<std::string> Paths(const ParsedXml& xml) {
  std::vector<std::string> paths;
  const std::size_t count = xml.Count("//nxpdf:item");
  for (std::size_t i = 1; i <= count; ++i) {
    // The brackets make the index count through the whole document; without them XPath would apply
    // it per parent and could match several items.
    const std::string item = "(//nxpdf:item)[" + std::to_string(i) + "]";
    std::string path;
    for (const std::string& title : xml.Values((item + "/ancestor-or-self::nxpdf:item/nxpdf:title").c_str())) {
      path += "/" + title;
    }
    paths.push_back(path);
  }
  return paths;
}

// An entry lands at most one level below the one before it. With levels 0, 3, 1 the 3 is cut to 1,
// so "2" becomes a child of "1", and the next 1 makes "3" a sibling of "2". A first entry has
// nothing to hang under, so its level 2 becomes 0.
TEST(OutlinePart, ItemsNestByLevelAndClampToTheOpenDepth) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::uint64_t>> entries;
    std::vector<std::string> paths;
    std::vector<std::string> levels;
  };
  const Case cases[] = {
      {"siblings and children", {{"1", 0}, {"2", 1}, {"3", 1}, {"4", 0}}, {"/1", "/1/2", "/1/3", "/4"}, {"0", "1", "1", "0"}},
      {"first entry too deep", {{"1", 2}}, {"/1"}, {"0"}},
      {"jump from 0 to 3 becomes a child", {{"1", 0}, {"2", 3}, {"3", 1}}, {"/1", "/1/2", "/1/3"}, {"0", "1", "1"}},
      {"deep chain then back to the top", {{"1", 0}, {"2", 1}, {"3", 2}, {"4", 0}, {"5", 1}},
       {"/1", "/1/2", "/1/2/3", "/4", "/4/5"}, {"0", "1", "2", "0", "1"}},
  };
  for (const Case& c : cases) {
    Document document;
    for (const auto& [title, level] : c.entries) document.outline.push_back(Entry(title, level));
    const ParsedXml xml(WriteOutlinePart(document));
    ASSERT_TRUE(xml.ok()) << c.name << ": " << xml.error();
    // Nested items count too: four entries with two at the top give 4.
    EXPECT_EQ(xml.Value("/nxpdf:pdfOutline/@count"), std::to_string(c.entries.size())) << c.name;
    EXPECT_EQ(xml.Value("/nxpdf:pdfOutline/@version"), "1") << c.name;
    EXPECT_EQ(Paths(xml), c.paths) << c.name;
    EXPECT_EQ(xml.Values("//nxpdf:item/@level"), c.levels) << c.name;
  }
}

TEST(OutlinePart, AttributesOnlyWhenPresent) {
  Document document;
  OutlineEntry full = Entry("Fish & <Chips>", 0);
  full.open = true;
  full.italic = true;
  // The last member is the present flag; 255, 0, 128 are written as the hex pairs FF, 00, 80.
  full.color = {255, 0, 128, true};
  full.view = "XYZ 0 792 0";
  full.sourceLeft = 72.0;
  full.sourceTop = 0.5;
  // Page 0 is a real value, not a mark for absent. Pages are zero-based here and one-based in the
  // XML, so 0 is written as 1 and wordPage 2 as 3.
  full.sourcePage = 0;
  full.wordPage = 2;
  full.wordX = 1e-7;
  full.wordY = 612.25;
  full.bookmark = "nxpdf_outline_1";
  document.outline = {full, Entry("bare", 0)};
  const ParsedXml xml(WriteOutlinePart(document));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Value("(//nxpdf:item)[1]/nxpdf:title"), "Fish & <Chips>");
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"level", "0"},       {"open", "true"},        {"bold", "false"},      {"italic", "true"},
      {"color", "FF0080"},  {"view", "XYZ 0 792 0"}, {"sourceLeft", "72"},   {"sourceTop", "0.5"},
      {"sourcePage", "1"},  {"wordPage", "3"},       {"wordX", "1e-07"},     {"wordY", "612.25"},
      {"bookmark", "nxpdf_outline_1"}};
  std::vector<std::string> names;
  for (const auto& [name, value] : expected) {
    names.emplace_back(name);
    EXPECT_EQ(xml.Value(("(//nxpdf:item)[1]/@" + std::string(name)).c_str()), value) << name;
  }
  // The order is compared too, so the table above must list the attributes as they are written.
  EXPECT_EQ(xml.Names("(//nxpdf:item)[1]/@*"), names);
  // The three flags are written even when false, unlike the other optional attributes.
  EXPECT_EQ(xml.Names("(//nxpdf:item)[2]/@*"), (std::vector<std::string>{"level", "open", "bold", "italic"}));
}

TEST(OutlinePart, ItemIdIsDerivedFromContent) {
  Document one;
  one.outline = {Entry("A", 0)};
  // The known answer for this one-entry outline.
  EXPECT_EQ(MakeOutlineItemId(one), "{7C6B767F-B749-5C31-AB80-C1CB1F73FD3D}");

  Document moved;
  moved.outline = {Entry("A", 0)};
  moved.outline[0].wordPage = 4;
  moved.outline[0].wordX = 10;
  moved.outline[0].wordY = 20;
  EXPECT_EQ(MakeOutlineItemId(moved), MakeOutlineItemId(one)) << "Word position is not part of the id";

  // Starts from a fresh reference outline on each call, so a comparison differs in one field only.
  auto id_with = [](auto change) {
    Document document;
    document.outline = {Entry("A", 0)};
    change(document.outline[0]);
    return MakeOutlineItemId(document);
  };
  const std::string reference = MakeOutlineItemId(one);
  EXPECT_NE(id_with([](OutlineEntry& e) { e.title = "B"; }), reference);
  // In the outline part a first entry at level 3 would be written as 0, just like the reference.
  EXPECT_NE(id_with([](OutlineEntry& e) { e.level = 3; }), reference) << "own level, not the clamped one";
  EXPECT_NE(id_with([](OutlineEntry& e) { e.open = true; }), reference);
  EXPECT_NE(id_with([](OutlineEntry& e) { e.sourcePage = 0; }), reference);
  EXPECT_NE(id_with([](OutlineEntry& e) { e.bookmark = "b"; }), reference);
  EXPECT_NE(id_with([](OutlineEntry& e) { e.color.present = true; }), reference);

  const ParsedXml props(WriteOutlineItemPropsPart(one));
  ASSERT_TRUE(props.ok()) << props.error();
  EXPECT_EQ(props.Value("/ds:datastoreItem/@ds:itemID"), "{7C6B767F-B749-5C31-AB80-C1CB1F73FD3D}");
  EXPECT_EQ(props.Value("/ds:datastoreItem/ds:schemaRefs/ds:schemaRef/@ds:uri"), "urn:nxpdf:pdf-outline:1");
}

TEST(OutlinePart, ItemRelationshipsPointAtTheProperties) {
  const std::string text = WriteOutlineItemRelationshipsPart();
  // Pins the exact length, which also catches whitespace changes that the parsed checks below do
  // not see.
  EXPECT_EQ(text.size(), 294u);
  const ParsedXml xml(text);
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Value("/rel:Relationships/rel:Relationship/@Target"), "itemProps1.xml");
  EXPECT_EQ(xml.Value("/rel:Relationships/rel:Relationship/@Type"),
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXmlProps");
}

}  // namespace
}  // namespace nxpdf::docx
