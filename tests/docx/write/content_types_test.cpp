/*
 * Builds small documents in memory, has the writer produce its relationship and content-type parts
 * as strings, and parses those strings back to compare ids, types, targets and part names. The
 * comparisons are between ordered lists, so a part that moves fails a test just as a missing one
 * does. The relationship helper reduces a parsed part to one string per relationship, which both
 * the document-level and the package-level tests use. The content-type test passes flags and page
 * margins but no document, so whatever depends on document content has to be announced there
 * through the flags.
 */
#include "docx/write/content_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parsed_xml.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;

constexpr const char* kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// "Id Type Target" of each relationship, the type without its common prefix.
std::vector<std::string> Relationships(const ParsedXml& xml) {
  std::vector<std::string> rows;
  // The three queries are matched up by position, which holds as long as each relationship carries
  // all three attributes. One without a Type would shift the later types onto the wrong ids.
  const std::vector<std::string> ids = xml.Values("/rel:Relationships/rel:Relationship/@Id");
  const std::vector<std::string> types = xml.Values("/rel:Relationships/rel:Relationship/@Type");
  const std::vector<std::string> targets = xml.Values("/rel:Relationships/rel:Relationship/@Target");
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::string type = types[i];
    if (type.starts_with(kRelationshipTypes)) type = type.substr(std::string(kRelationshipTypes).size());
    rows.push_back(ids[i] + " " + type + " " + targets[i]);
  }
  return rows;
}

// Four pages, margin entries on pages 1 and 4, two pictures, a link to a
// bookmark and a link to a URI with an ampersand, one attachment.
struct RichDocument {
  Document document;
  std::vector<PageMarginContent> margins;
  RichDocument() {
    document.pages.resize(4);
    // Page numbers in part names count from 1 while these indexes count from 0: margins[0] and
    // margins[3] give headerPage1.xml and headerPage4.xml. Media parts are numbered by picture
    // instead, so the picture on pages[2] becomes image2.tif, not image3.tif.
    document.pages[0].images.emplace_back().format = "png";
    document.pages[0].images.back().encoded_bytes = {1};
    document.pages[2].images.emplace_back().format = "tif";
    // Same single byte as the first picture; the differing format is what keeps the two as
    // separate media parts.
    document.pages[2].images.back().encoded_bytes = {1};
    layout::LinkRegion internal;
    internal.target = "nxpdf_page_3";
    layout::LinkRegion external;
    external.uri = "http://example.org/?a=1&b=2";
    document.pages[1].link_regions = {internal, external};
    document.pages[3].attachments.emplace_back().file_name = "data.csv";
    document.outline.emplace_back().title = "Chapter";
    margins.resize(4);
    margins[0].present = true;
    margins[3].present = true;
  }
};

// Ids run on without gaps and settings comes last, so its id shows how many parts precede it: rId2
// with nothing optional, rId4 with fonts and a header. The rich document gives rId16 with four
// flags set and rId12 with none, because its page margins, pictures, links, attachment and
// customXml entry are written without any flag.
TEST(DocumentRelationships, IdsFollowTheFixedPartOrder) {
  struct Case {
    const char* name;
    PackagePartFlags flags;
    bool rich;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no optional part", {}, false, {"rId1 styles styles.xml", "rId2 settings settings.xml"}},
      {"fonts and header",
       {.fonts = true, .header = true},
       false,
       {"rId1 styles styles.xml", "rId2 fontTable fontTable.xml", "rId3 header header1.xml",
        "rId4 settings settings.xml"}},
      {"fonts, numbering and header",
       {.fonts = true, .numbering = true, .header = true},
       false,
       {"rId1 styles styles.xml", "rId2 fontTable fontTable.xml", "rId3 numbering numbering.xml",
        "rId4 header header1.xml", "rId5 settings settings.xml"}},
      {"footer alone", {.footer = true}, false,
       {"rId1 styles styles.xml", "rId2 footer footer1.xml", "rId3 settings settings.xml"}},
      {"every kind",
       {.fonts = true, .numbering = true, .header = true, .footer = true},
       true,
       {"rId1 styles styles.xml", "rId2 fontTable fontTable.xml", "rId3 numbering numbering.xml",
        "rId4 header header1.xml", "rId5 footer footer1.xml", "rId6 header headerPage1.xml",
        "rId7 footer footerPage1.xml", "rId8 header headerPage4.xml", "rId9 footer footerPage4.xml",
        "rId10 customXml ../customXml/item1.xml", "rId11 image media/image1.png",
        "rId12 image media/image2.tif", "rId13 hyperlink #nxpdf_page_3",
        "rId14 hyperlink http://example.org/?a=1&b=2", "rId15 oleObject embeddings/oleObject1.bin",
        "rId16 settings settings.xml"}},
      {"document parts without the flagged ones",
       {},
       true,
       {"rId1 styles styles.xml", "rId2 header headerPage1.xml", "rId3 footer footerPage1.xml",
        "rId4 header headerPage4.xml", "rId5 footer footerPage4.xml",
        "rId6 customXml ../customXml/item1.xml", "rId7 image media/image1.png",
        "rId8 image media/image2.tif", "rId9 hyperlink #nxpdf_page_3",
        "rId10 hyperlink http://example.org/?a=1&b=2", "rId11 oleObject embeddings/oleObject1.bin",
        "rId12 settings settings.xml"}},
  };
  for (const Case& c : cases) {
    // Built afresh for each case and alive until the end of the iteration, since both the document
    // reference and the margin span below point into it.
    RichDocument rich;
    Document plain;
    plain.pages.resize(1);
    const Document& document = c.rich ? rich.document : plain;
    // The plain document has one page but gets an empty span, so this also covers margin entries
    // being fewer than pages.
    const std::span<const PageMarginContent> margins =
        c.rich ? std::span<const PageMarginContent>(rich.margins) : std::span<const PageMarginContent>();
    const std::string text = WriteDocumentRelationshipsPart(document, c.flags, margins);
    const ParsedXml xml(text);
    // A failed parse ends the whole test, as the lists read from it would mean nothing. The
    // expectations below let the remaining cases run.
    ASSERT_TRUE(xml.ok()) << c.name << ": " << xml.error();
    EXPECT_EQ(Relationships(xml), c.expected) << c.name;
    if (c.rich) {
      // Escaping has to be checked on the raw text: the parser turns &amp; back into a plain
      // ampersand, so the expected target above would not show how it was written.
      EXPECT_NE(text.find("a=1&amp;b=2"), std::string::npos) << c.name;
      // Two values for two links, the bookmark link included; pictures and other parts inside the
      // package add none. The list shows how many relationships have the attribute, not which
      // ones.
      EXPECT_EQ(xml.Values("//rel:Relationship[@TargetMode]/@TargetMode"),
                (std::vector<std::string>{"External", "External"}))
          << c.name;
    } else {
      EXPECT_EQ(xml.Count("//rel:Relationship[@TargetMode]"), 0u) << c.name;
    }
  }
}

// A relationship belongs to a picture object, a media part to a distinct pair of format and bytes.
// Four objects are used here: two equal PNGs on the page, one shared TIFF and one more equal PNG
// in the flow. They give rId2 to rId5, but just image1.png and image2.tif as targets.
TEST(DocumentRelationships, OneImagePerDistinctPicture) {
  Document document;
  layout::Page& page = document.pages.emplace_back();
  // Equal pictures stored twice get a relationship each, both to one media
  // part; equal bytes of another format are another part.
  page.images.resize(2);
  page.images[0].format = page.images[1].format = "png";
  page.images[0].encoded_bytes = page.images[1].encoded_bytes = {1};
  auto shared = std::make_shared<layout::Image>();
  shared->format = "tif";
  shared->encoded_bytes = {1};
  // Both paragraphs hold the same pointer, and the flow below holds it once more. These three uses
  // still yield the single relationship rId4.
  for (int i = 0; i < 2; ++i) page.paragraphs.emplace_back().inline_objects.push_back({shared, nullptr});
  auto flowing = std::make_shared<layout::Image>();
  flowing->format = "png";
  flowing->encoded_bytes = {1};
  layout::Paragraph in_flow;
  // The new PNG object comes first here and gets rId5, after the page's pictures; the shared TIFF
  // already has its id and adds nothing.
  in_flow.inline_objects = {{flowing, nullptr}, {shared, nullptr}};
  document.document_flow.text_containers.emplace_back().push_back({0, in_flow, 0, 0, std::nullopt});
  const ParsedXml xml(WriteDocumentRelationshipsPart(document, {}, {}));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(Relationships(xml),
            (std::vector<std::string>{"rId1 styles styles.xml", "rId2 image media/image1.png",
                                      "rId3 image media/image1.png", "rId4 image media/image2.tif",
                                      "rId5 image media/image1.png", "rId6 settings settings.xml"}));
}

TEST(PackageRelationships, PropertiesFollowTheMainDocument) {
  struct Case {
    bool core;
    bool custom;
    std::vector<std::string> expected;
  };
  // This type lies outside the common prefix that the helper strips, so it stays at full length in
  // the expected rows.
  const std::string core = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
  // All four combinations of the two flags. With custom properties alone they take rId2, so an
  // absent core part leaves no gap in the ids.
  const Case cases[] = {
      {false, false, {"rId1 officeDocument word/document.xml"}},
      {true, false, {"rId1 officeDocument word/document.xml", "rId2 " + core + " docProps/core.xml"}},
      {false, true, {"rId1 officeDocument word/document.xml", "rId2 custom-properties docProps/custom.xml"}},
      {true, true,
       {"rId1 officeDocument word/document.xml", "rId2 " + core + " docProps/core.xml",
        "rId3 custom-properties docProps/custom.xml"}},
  };
  for (const Case& c : cases) {
    PackagePartFlags flags;
    flags.core = c.core;
    flags.custom = c.custom;
    const ParsedXml xml(WritePackageRelationshipsPart(flags));
    ASSERT_TRUE(xml.ok()) << xml.error();
    EXPECT_EQ(Relationships(xml), c.expected) << "core " << c.core << " custom " << c.custom;
  }
}

TEST(ContentTypes, OverridesForEveryWrittenPart) {
  // These three parts are listed even with every flag off, and they come ahead of the optional
  // ones.
  const std::vector<std::string> fixed = {"/word/document.xml", "/word/styles.xml", "/word/settings.xml"};
  {
    const ParsedXml xml(WriteContentTypesPart({}, {}));
    ASSERT_TRUE(xml.ok()) << xml.error();
    EXPECT_EQ(xml.Values("/ct:Types/ct:Override/@PartName"), fixed);
    // The picture extensions are declared although nothing here holds a picture; odttf and bin
    // appear further down, once the flags are set.
    EXPECT_EQ(xml.Values("/ct:Types/ct:Default/@Extension"),
              (std::vector<std::string>{"rels", "xml", "png", "jpg", "jpeg", "tif", "tiff"}));
  }
  RichDocument rich;
  // The outline and attachments flags matter here, unlike in the relationship cases, where the
  // rich document's own content was enough to bring in the customXml and oleObject entries.
  const PackagePartFlags all{.fonts = true, .numbering = true, .header = true, .footer = true,
                             .core = true, .custom = true, .outline = true, .attachments = true};
  const ParsedXml xml(WriteContentTypesPart(all, rich.margins));
  ASSERT_TRUE(xml.ok()) << xml.error();
  std::vector<std::string> overrides = fixed;
  // Listed in the order they must be written, since the whole vector is compared. Pages 2 and 3
  // have no margin entry and so no parts. customXml/item1.xml is not among the overrides and falls
  // under the default for the xml extension.
  for (const char* part : {"/word/fontTable.xml", "/word/numbering.xml", "/word/header1.xml", "/word/footer1.xml",
                           "/word/headerPage1.xml", "/word/footerPage1.xml", "/word/headerPage4.xml",
                           "/word/footerPage4.xml", "/docProps/core.xml", "/docProps/custom.xml",
                           "/customXml/itemProps1.xml"}) {
    overrides.emplace_back(part);
  }
  EXPECT_EQ(xml.Values("/ct:Types/ct:Override/@PartName"), overrides);
  EXPECT_EQ(xml.Values("/ct:Types/ct:Default/@Extension"),
            (std::vector<std::string>{"rels", "xml", "png", "jpg", "jpeg", "tif", "tiff", "odttf", "bin"}));
  // The lists above prove just that the entries exist; these lookups check the content type itself
  // for one per-page footer and for the two extensions that depend on flags.
  EXPECT_EQ(xml.Value("//ct:Override[@PartName='/word/footerPage4.xml']/@ContentType"),
            "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml");
  EXPECT_EQ(xml.Value("//ct:Default[@Extension='odttf']/@ContentType"),
            "application/vnd.openxmlformats-officedocument.obfuscatedFont");
  EXPECT_EQ(xml.Value("//ct:Default[@Extension='bin']/@ContentType"),
            "application/vnd.openxmlformats-officedocument.oleObject");
}

}  // namespace
}  // namespace nxpdf::docx
