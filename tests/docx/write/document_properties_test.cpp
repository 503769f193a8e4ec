/*
 * Checks which document properties call for the core part and which for the custom part, and how
 * both parts are written as XML. The two predicates are tried with one field set at a time, while
 * the part writers get a whole Document and their text is parsed back, so most expectations are on
 * names and values as a reader sees them. The custom property writer is also called directly,
 * because it carries a running id from call to call.
 */
#include "docx/write/document_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsed_xml.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;

TEST(DocumentPropertiesParts, WhichPartsExist) {
  struct Case {
    const char* name;
    // A pointer to member, so that one loop can set each listed field by itself.
    std::string DocumentProperties::*field;
    bool core;
    bool custom;
  };
  const Case cases[] = {
      {"title", &DocumentProperties::title, true, false},
      {"creator", &DocumentProperties::creator, true, false},
      {"subject", &DocumentProperties::subject, true, false},
      {"keywords", &DocumentProperties::keywords, true, false},
      {"creation date", &DocumentProperties::creation_date, true, false},
      {"modification date", &DocumentProperties::modification_date, true, false},
      {"language", &DocumentProperties::language, true, false},
      {"document id", &DocumentProperties::document_id, true, false},
      {"creator tool", &DocumentProperties::creator_tool, false, true},
      {"producer", &DocumentProperties::producer, false, true},
      {"rights", &DocumentProperties::rights, false, true},
      {"instance id", &DocumentProperties::instance_id, false, true},
      {"PDF version", &DocumentProperties::pdf_version, false, true},
      {"trapped", &DocumentProperties::trapped, false, true},
      {"metadata date", &DocumentProperties::metadata_date, false, true},
  };
  // With nothing set neither part is wanted, so a true answer in the loop comes from the one field
  // set there.
  EXPECT_FALSE(HasCoreProperties(DocumentProperties{}));
  EXPECT_FALSE(HasCustomProperties(DocumentProperties{}));
  for (const Case& c : cases) {
    // Fresh properties for each case keep an earlier field from answering for this one. Both
    // predicates are asked, so a field counted for the wrong part, or for both, fails.
    DocumentProperties properties;
    properties.*c.field = "x";
    EXPECT_EQ(HasCoreProperties(properties), c.core) << c.name;
    EXPECT_EQ(HasCustomProperties(properties), c.custom) << c.name;
  }
}

TEST(DocumentPropertiesParts, CoreFieldsInOrderAndEscaped) {
  Document document;
  DocumentProperties& p = document.properties;
  p.title = "Fish & Chips";
  p.creator = "A. <Author>";
  p.keywords = "k1, k2";
  p.language = "en-GB";
  p.creation_date = "2024-01-02T03:04:05Z";
  p.modification_date = "2024-02-03T04:05:06+01:00";
  // Set to show that the core writer passes it over: it would otherwise add a name to the list
  // checked below.
  p.producer = "not a core field";
  const std::string text = WriteCorePropertiesPart(document);
  // Looked up in the raw text, because parsing turns the entity back into a plain ampersand.
  EXPECT_NE(text.find("Fish &amp; Chips"), std::string::npos);
  const ParsedXml xml(text);
  ASSERT_TRUE(xml.ok()) << xml.error();
  // Subject and identifier are empty and therefore absent.
  EXPECT_EQ(xml.Names("/cp:coreProperties/*"),
            (std::vector<std::string>{"title", "creator", "keywords", "language", "created", "modified"}));
  EXPECT_EQ(xml.Value("/cp:coreProperties/dc:title"), "Fish & Chips");
  EXPECT_EQ(xml.Value("/cp:coreProperties/dc:creator"), "A. <Author>");
  EXPECT_EQ(xml.Value("/cp:coreProperties/dcterms:created/@xsi:type"), "dcterms:W3CDTF");
  EXPECT_EQ(xml.Value("/cp:coreProperties/dcterms:modified"), "2024-02-03T04:05:06+01:00");
}

// Ids follow the fields written, not the field itself: "PDF Trapped" gets 3 after the producer
// alone, but 6 when all seven are set, since four others come before it.
TEST(DocumentPropertiesParts, CustomPropertyIdsCountFromTwoOverWrittenFields) {
  struct Case {
    const char* name;
    DocumentProperties properties;
    std::vector<std::string> names;
    std::vector<std::string> ids;
  };
  DocumentProperties producer_only;
  producer_only.producer = "P";
  DocumentProperties producer_trapped;
  producer_trapped.producer = "P";
  producer_trapped.trapped = "True";
  DocumentProperties metadata_date;
  metadata_date.metadata_date = "2024-01-01";
  DocumentProperties all;
  all.creator_tool = "T";
  all.producer = "P";
  all.rights = "R";
  all.pdf_version = "1.7";
  all.trapped = "False";
  all.instance_id = "uuid:1";
  all.metadata_date = "2024";
  const Case cases[] = {
      {"producer only", producer_only, {"PDF Producer"}, {"2"}},
      {"producer and trapped", producer_trapped, {"PDF Producer", "PDF Trapped"}, {"2", "3"}},
      {"metadata date only", metadata_date, {"XMP Metadata Date"}, {"2"}},
      {"all seven",
       all,
       {"PDF Creator", "PDF Producer", "PDF Rights", "PDF Version", "PDF Trapped", "XMP Instance ID",
        "XMP Metadata Date"},
       {"2", "3", "4", "5", "6", "7", "8"}},
  };
  for (const Case& c : cases) {
    Document document;
    document.properties = c.properties;
    const ParsedXml xml(WriteCustomPropertiesPart(document));
    ASSERT_TRUE(xml.ok()) << c.name << ": " << xml.error();
    EXPECT_EQ(xml.Values("/cu:Properties/cu:property/@name"), c.names) << c.name;
    EXPECT_EQ(xml.Values("/cu:Properties/cu:property/@pid"), c.ids) << c.name;
    // The names above already fix how many properties there are, so an equal count here means that
    // each of them carries this fmtid.
    EXPECT_EQ(xml.Count("/cu:Properties/cu:property[@fmtid='{D5CDD505-2E9C-101B-9397-08002B2CF9AE}']"),
              c.names.size())
        << c.name;
  }
}

TEST(DocumentPropertiesParts, CustomValueIsEscapedText) {
  std::string xml_text;
  std::uint32_t id = 2;
  // The id is passed by reference and moves only with a written property. This call adds no text
  // and leaves it at 2, so the next property takes 2 without a gap and leaves 3 for the one after.
  WriteCustomProperty(xml_text, id, "A\"B", "");
  EXPECT_EQ(xml_text, "");
  EXPECT_EQ(id, 2u);
  WriteCustomProperty(xml_text, id, "A\"B", "x<y & 'z'");
  EXPECT_EQ(id, 3u);
  // The fragment relies on its parent for namespaces, so the wrapper declares the default one and
  // vt before it is parsed.
  const ParsedXml xml(
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">" +
      xml_text + "</Properties>");
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Value("//cu:property/@name"), "A\"B");
  EXPECT_EQ(xml.Value("//cu:property/vt:lpwstr"), "x<y & 'z'");
}

}  // namespace
}  // namespace nxpdf::docx
