/*
 * Builds three XML parts as strings by appending fixed text and then the optional pieces in a set
 * order. The flags and the margin content decide which optional parts are named, so the calls for
 * one package need the same values: a part declared in one list and absent from another leaves the
 * package inconsistent. Fixed ids are written out by hand, while the document relationships draw
 * theirs from a running counter. There the order of the calls is therefore part of the result.
 */
#include "docx/writer/content_types.h"

#include <cstddef>
#include <string_view>

#include "docx/writer/package_pictures.h"
#include "docx/writer/xml_escape.h"

namespace nxpdf::docx {
namespace {

// Carries no line break. Two of the writers append one themselves, and the document relationships
// go straight on to the root element.
constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr std::string_view kRelationshipsOpen =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
// Ends in a slash so that a short type name such as "image" completes it. The core-properties type
// has a different base and is spelled out where it is used.
constexpr std::string_view kOfficeRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Each word serves as file name stem, as content type word and as relationship type. Header comes
// first, so it takes the lower id of each pair.
constexpr std::string_view kMarginKinds[] = {"header", "footer"};

// Appends one document relationship with the next id.
class RelationshipList {
 public:
  // Keeps a reference to the caller's string, which must outlive the list. The caller may go on
  // appending to the same string between calls and afterwards.
  explicit RelationshipList(std::string& xml) : xml_(xml) {}
  // The type and target go into the attributes as they are, so a caller must escape any text that
  // comes from the document. The first call, Add("fontTable", "fontTable.xml"), writes rId2 and
  // the next one rId3.
  void Add(std::string_view type, std::string_view target, bool external = false) {
    xml_ += "<Relationship Id=\"rId" + std::to_string(next_id_++) + "\" Type=\"";
    xml_ += kOfficeRelationship;
    xml_ += type;
    xml_ += "\" Target=\"";
    xml_ += target;
    xml_ += external ? "\" TargetMode=\"External\"/>" : "\"/>";
  }

 private:
  std::string& xml_;
  std::size_t next_id_ = 2;  // styles is rId1
};

}  // namespace

std::string WriteContentTypesPart(const PackagePartFlags& flags,
                                  std::span<const PageMarginContent> margin_content) {
  std::string xml;
  xml += kXmlDeclaration;
  xml +=
      "\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
      "  <Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
      "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
      "  <Default Extension=\"png\" ContentType=\"image/png\"/>\n"
      "  <Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>\n"
      "  <Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>\n"
      "  <Default Extension=\"tif\" ContentType=\"image/tiff\"/>\n"
      "  <Default Extension=\"tiff\" ContentType=\"image/tiff\"/>\n"
      "  <Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
      "  <Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>\n"
      "  <Override PartName=\"/word/settings.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>";
  // The extension default covers any number of font files, so only the font table needs an entry
  // of its own.
  if (flags.fonts) {
    xml +=
        "<Default Extension=\"odttf\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.obfuscatedFont\"/>"
        "<Override PartName=\"/word/fontTable.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/>";
  }
  if (flags.attachments) {
    xml +=
        "<Default Extension=\"bin\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>";
  }
  if (flags.numbering) {
    xml +=
        "<Override PartName=\"/word/numbering.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>";
  }
  if (flags.header) {
    xml +=
        "<Override PartName=\"/word/header1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>";
  }
  if (flags.footer) {
    xml +=
        "<Override PartName=\"/word/footer1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>";
  }
  // n is the page number in the part name and n - 1 the index. A page without content is skipped
  // but keeps its number: with pages 1 and 3 present the names are headerPage1, footerPage1,
  // headerPage3 and footerPage3.
  for (std::size_t n = 1; n <= margin_content.size(); ++n) {
    if (!margin_content[n - 1].present) continue;
    for (std::string_view kind : kMarginKinds) {
      xml += "<Override PartName=\"/word/";
      xml += kind;
      xml += "Page" + std::to_string(n) +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.";
      xml += kind;
      xml += "+xml\"/>";
    }
  }
  if (flags.core) {
    xml +=
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
  }
  if (flags.custom) {
    xml +=
        "<Override PartName=\"/docProps/custom.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.custom-properties+xml\"/>";
  }
  // Only the properties part needs an override; customXml/item1.xml is covered by the default for
  // the xml extension.
  if (flags.outline) {
    xml +=
        "<Override PartName=\"/customXml/itemProps1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.customXmlProperties+xml\"/>";
  }
  xml += "</Types>";
  return xml;
}

std::string WritePackageRelationshipsPart(const PackagePartFlags& flags) {
  std::string xml;
  xml += kXmlDeclaration;
  xml += "\n";
  xml += kRelationshipsOpen;
  xml +=
      "\n  <Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/>";
  if (flags.core) {
    xml +=
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
        "core-properties\" Target=\"docProps/core.xml\"/>";
  }
  if (flags.custom) {
    // Keeps the ids consecutive: the custom properties get rId3 after the core properties and rId2
    // without them.
    xml += flags.core ? "<Relationship Id=\"rId3\"" : "<Relationship Id=\"rId2\"";
    xml +=
        " Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "custom-properties\" Target=\"docProps/custom.xml\"/>";
  }
  xml += "</Relationships>";
  return xml;
}

// The id of an entry is its position, so adding, dropping or moving a call shifts every later id.
// The ids that the document body uses are computed elsewhere from the same inputs and must change
// in step.
std::string WriteDocumentRelationshipsPart(const Document& document, const PackagePartFlags& flags,
                                           std::span<const PageMarginContent> margin_content) {
  std::string xml;
  xml += kXmlDeclaration;
  xml += kRelationshipsOpen;
  xml +=
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>";
  RelationshipList relationships(xml);
  if (flags.fonts) relationships.Add("fontTable", "fontTable.xml");
  if (flags.numbering) relationships.Add("numbering", "numbering.xml");
  if (flags.header) relationships.Add("header", "header1.xml");
  if (flags.footer) relationships.Add("footer", "footer1.xml");
  // Uses the same test and the same names as the content types, and each present page takes two
  // ids.
  for (std::size_t n = 1; n <= margin_content.size(); ++n) {
    if (!margin_content[n - 1].present) continue;
    for (std::string_view kind : kMarginKinds) {
      relationships.Add(kind, std::string(kind) + "Page" + std::to_string(n) + ".xml");
    }
  }
  // When this entry is written, the ids of all pictures, links, attachments and the settings move
  // up by one.
  if (!document.outline.empty()) relationships.Add("customXml", "../customXml/item1.xml");
  // Pictures are numbered from 1 in the order in which they are collected, and the image format
  // becomes the extension: a first picture of format "png" gives media/image1.png.
  std::size_t picture = 0;
  for (const layout::Image* image : CollectPackageImages(document)) {
    relationships.Add("image", "media/image" + std::to_string(++picture) + "." +
                                   EscapeXmlText(image->format));
  }
  // Every link region gets a relationship, also those that point at a
  // bookmark: the drawing hot spots reach bookmarks only through one.
  for (const layout::Page& page : document.pages) {
    for (const layout::LinkRegion& link : page.link_regions) {
      // A non-empty target wins over the URI and becomes a fragment: target "sec2" gives "#sec2".
      // Both forms are marked external, so the target is not looked up as a part of the package.
      relationships.Add("hyperlink",
                        link.target.empty() ? EscapeXmlText(link.uri) : "#" + EscapeXmlText(link.target),
                        /*external=*/true);
    }
  }
  // Counts across pages, which keeps the names unique: two attachments on the first page and one
  // on the second give oleObject1 to oleObject3.
  std::size_t attachment = 0;
  for (const layout::Page& page : document.pages) {
    for (std::size_t i = 0; i < page.attachments.size(); ++i) {
      relationships.Add("oleObject", "embeddings/oleObject" + std::to_string(++attachment) + ".bin");
    }
  }
  // Comes last, so it moves no other id.
  relationships.Add("settings", "settings.xml");
  xml += "</Relationships>";
  return xml;
}

}  // namespace nxpdf::docx
