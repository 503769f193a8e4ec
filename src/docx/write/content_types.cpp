/*
 * Writes the package's content type list and its relationship parts as XML strings.
 * AssignDocumentRelationshipIds hands out the rId numbers in one fixed pass, and
 * WriteDocumentRelationshipsPartFromIds turns them into entries. Pictures, links and attachments
 * are keyed by their address inside the Document, so that object must stay in place and unmodified
 * from the assignment until the last use of the ids. Part names are spelled out separately in the
 * content types and in the relationships, so a renamed part has to change in both.
 */
#include "docx/write/content_types.h"

#include <cstddef>
#include <string_view>

#include "docx/planning/natural/margin_story.h"
#include "docx/write/link_hot_spots.h"
#include "docx/write/package_pictures.h"
#include "docx/write/xml_escape.h"

namespace nxpdf::docx {
namespace {

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr std::string_view kRelationshipsOpen =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
constexpr std::string_view kOfficeRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Serves both as the start of the part name ("headerPage3.xml") and as the word before "+xml" in
// the content type.
constexpr std::string_view kMarginKinds[] = {"header", "footer"};

// Appends one document relationship.
void AddRelationship(std::string& xml, std::uint64_t id, std::string_view type, std::string_view target,
                     bool external = false) {
  // The target goes in as it is, so a caller whose target may hold XML special characters escapes
  // it first. The type is just the last path segment, such as "header".
  xml += "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"";
  xml += kOfficeRelationship;
  xml += type;
  xml += "\" Target=\"";
  xml += target;
  xml += external ? "\" TargetMode=\"External\"/>" : "\"/>";
}

}  // namespace

std::string WriteContentTypesPart(const PackagePartFlags& flags,
                                  std::span<const PageMarginContent> margin_content) {
  std::string xml;
  xml += kXmlDeclaration;
  // A Default covers parts by file extension, while an Override names one part and takes
  // precedence. The document, styles and settings parts need an Override because the plain "xml"
  // default would otherwise apply to them.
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
  if (flags.fonts) {
    xml +=
        "<Default Extension=\"odttf\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.obfuscatedFont\"/>"
        "<Override PartName=\"/word/fontTable.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/>";
  }
  // Covers the "embeddings/oleObject<n>.bin" targets by extension, so attachments need no entry of
  // their own here.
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
  // The relationship to header2.xml does not look at this flag: its id depends on the header flag
  // and on text in the even header story. The two must agree, or the part is declared without
  // being related, or the reverse.
  if (flags.even_header) {
    xml +=
        "<Override PartName=\"/word/header2.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>";
  }
  // Absent entries are skipped but keep their number: with the first and third present, the parts
  // are headerPage1 and headerPage3. The relationships number them the same way.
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
  // Only the properties part needs an Override; customXml/item1.xml itself falls under the "xml"
  // default.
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
    // Keeps the ids unique and without a gap: custom properties take rId3 after core properties,
    // and rId2 when there are none.
    xml += flags.core ? "<Relationship Id=\"rId3\"" : "<Relationship Id=\"rId2\"";
    xml +=
        " Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "custom-properties\" Target=\"docProps/custom.xml\"/>";
  }
  xml += "</Relationships>";
  return xml;
}

DocumentRelationshipIds AssignDocumentRelationshipIds(const Document& document, bool fonts, bool numbering,
                                                      bool header, bool footer,
                                                      std::span<const PageMarginContent> margin_content) {
  DocumentRelationshipIds ids;
  // Ids follow the order of the steps below, and an optional part that is left out uses up no
  // number. With fonts, a header without even header text, one present margin entry, two pictures
  // and one link, the result is fonts 2, header 3, margin parts 4 and 5, pictures 6 and 7, link 8,
  // settings 9.
  std::uint64_t next = 2;  // styles is rId1
  if (fonts) ids.font_table = next++;
  if (numbering) ids.numbering = next++;
  if (header) ids.header = next++;
  if (footer) ids.footer = next++;
  if (header && MarginStoryHasText(document.even_header_story)) ids.even_header = next++;
  // Sized for all entries, so that the index still matches margin_content; an absent entry keeps
  // its zero ids, which the writer reads as "no parts".
  ids.margin_parts.resize(margin_content.size());
  for (std::size_t i = 0; i < margin_content.size(); ++i) {
    if (!margin_content[i].present) continue;
    ids.margin_parts[i].first = next++;
    ids.margin_parts[i].second = next++;
  }
  if (!document.outline.empty()) ids.outline = next++;
  // The list keeps the order for writing and the map answers lookups by image. Both get the same
  // number, since only the second statement advances the counter.
  for (const layout::Image* image : CollectPackageImages(document)) {
    ids.pictures.emplace_back(image, next);
    ids.picture_ids.emplace(image, next++);
  }
  // Same order as ids.pictures, because the writer reads media.part_of by position in that list.
  std::vector<const layout::Image*> pictures;
  pictures.reserve(ids.pictures.size());
  for (const auto& entry : ids.pictures) pictures.push_back(entry.first);
  ids.media = SharePictureParts(pictures);
  for (const layout::Page& page : document.pages) {
    for (const layout::LinkRegion& link : page.link_regions) {
      // A link without a target gets no entry and uses up no id; the writer then leaves it out as
      // well.
      if (auto target = HyperlinkRelationshipTarget(link)) {
        ids.links.emplace(&link, LinkRelationship{next++, std::move(*target)});
      }
    }
  }
  for (const layout::Page& page : document.pages) {
    for (const layout::LayoutAttachment& attachment : page.attachments) ids.attachments.emplace(&attachment, next++);
  }
  // Takes the next free number without advancing the counter, so a new kind of relationship must
  // get its ids before this step.
  ids.settings = next;
  return ids;
}

std::string WriteDocumentRelationshipsPart(const Document& document, const PackagePartFlags& flags,
                                           std::span<const PageMarginContent> margin_content) {
  // The ids are dropped after writing. Code that also puts rIds into other parts should assign
  // them once and pass that same set to WriteDocumentRelationshipsPartFromIds.
  return WriteDocumentRelationshipsPartFromIds(
      document,
      AssignDocumentRelationshipIds(document, flags.fonts, flags.numbering, flags.header, flags.footer, margin_content),
      margin_content);
}

std::string WriteDocumentRelationshipsPartFromIds(const Document& document, const DocumentRelationshipIds& ids,
                                                  std::span<const PageMarginContent> margin_content) {
  std::string xml;
  xml += kXmlDeclaration;
  xml += kRelationshipsOpen;
  xml +=
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>";
  if (ids.font_table != 0) AddRelationship(xml, ids.font_table, "fontTable", "fontTable.xml");
  if (ids.numbering != 0) AddRelationship(xml, ids.numbering, "numbering", "numbering.xml");
  if (ids.header != 0) AddRelationship(xml, ids.header, "header", "header1.xml");
  if (ids.footer != 0) AddRelationship(xml, ids.footer, "footer", "footer1.xml");
  if (ids.even_header != 0) AddRelationship(xml, ids.even_header, "header", "header2.xml");
  // Only the size of margin_content matters here, and it must be the span the ids were assigned
  // from, since margin_parts is indexed by it. Testing the header id is enough, as header and
  // footer ids are assigned in pairs.
  for (std::size_t n = 1; n <= margin_content.size(); ++n) {
    const auto [header_id, footer_id] = ids.margin_parts[n - 1];
    if (header_id == 0) continue;
    AddRelationship(xml, header_id, "header", "headerPage" + std::to_string(n) + ".xml");
    AddRelationship(xml, footer_id, "footer", "footerPage" + std::to_string(n) + ".xml");
  }
  if (ids.outline != 0) AddRelationship(xml, ids.outline, "customXml", "../customXml/item1.xml");
  for (std::size_t i = 0; i < ids.pictures.size(); ++i) {
    const auto& [image, id] = ids.pictures[i];
    AddRelationship(xml, id, "image", EscapeXmlText(PictureMediaTarget(ids.media.part_of[i], *image)));
  }
  // Links in page order; a bookmark target also goes through a relationship,
  // since drawing hot spots reach bookmarks only through one.
  for (const layout::Page& page : document.pages) {
    for (const layout::LinkRegion& link : page.link_regions) {
      const auto found = ids.links.find(&link);
      if (found == ids.links.end()) continue;
      // External mode tells a package reader not to resolve the target as the name of a part
      // inside the package.
      AddRelationship(xml, found->second.id, "hyperlink", EscapeXmlText(found->second.target), /*external=*/true);
    }
  }
  // Counts on across pages, so the embedded file names do not repeat: two attachments on the first
  // page and one on the next give oleObject1 to oleObject3.
  std::size_t attachment = 0;
  for (const layout::Page& page : document.pages) {
    for (const layout::LayoutAttachment& file : page.attachments) {
      AddRelationship(xml, ids.attachments.at(&file), "oleObject",
                      "embeddings/oleObject" + std::to_string(++attachment) + ".bin");
    }
  }
  AddRelationship(xml, ids.settings, "settings", "settings.xml");
  xml += "</Relationships>";
  return xml;
}

}  // namespace nxpdf::docx
