// The package skeleton: "[Content_Types].xml", "_rels/.rels" and
// "word/_rels/document.xml.rels". Every relationship id here is the one the
// main document part refers to, because both follow one order: styles, font
// table, numbering, header1, footer1, the per-page header and footer pairs,
// the outline item, pictures, link regions, attachments, settings.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "docx/model/document.h"
#include "docx/model/page_margin_content.h"
#include "docx/write/package_pictures.h"

namespace nxpdf::docx {

// Which optional parts the package holds; computed once by the package
// assembly and shared by the content types, the relationships and the part list.
struct PackagePartFlags {
  bool fonts = false;
  bool numbering = false;
  bool header = false;
  bool footer = false;
  bool even_header = false;  // "word/header2.xml", the even pages' head
  bool core = false;
  bool custom = false;
  bool outline = false;
  bool attachments = false;
};

// A hyperlink relationship: its id and its unescaped target.
struct LinkRelationship {
  std::uint64_t id = 0;
  std::string target;
};

// The ids of "word/_rels/document.xml.rels", 0 where a part is absent. The
// relationships part and the main document part both take their ids from
// here, so that no reference can point at another part's relationship.
struct DocumentRelationshipIds {
  std::uint64_t font_table = 0;
  std::uint64_t numbering = 0;
  std::uint64_t header = 0;
  std::uint64_t footer = 0;
  std::uint64_t even_header = 0;
  // (header id, footer id) per margin content entry; (0, 0) when absent.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> margin_parts;
  std::uint64_t outline = 0;
  std::vector<std::pair<const layout::Image*, std::uint64_t>> pictures;  // package order
  std::map<const layout::Image*, std::uint64_t> picture_ids;
  // Per entry of `pictures`, the media part it refers to; pictures with
  // equal bytes share one part.
  PackagePictureParts media;
  // Only links whose target passes the hyperlink check; a refused link has
  // no relationship and stays plain text.
  std::map<const layout::LinkRegion*, LinkRelationship> links;
  std::map<const layout::LayoutAttachment*, std::uint64_t> attachments;
  std::uint64_t settings = 0;
};

// Ids count up from 2 (styles is 1) in the package order: font table,
// numbering, header1, footer1, header2 (the even pages' head, when the
// document has one beside header1), the per-page pairs, the outline item,
// pictures, accepted links (pages in order), attachments, settings.
DocumentRelationshipIds AssignDocumentRelationshipIds(const Document& document, bool fonts, bool numbering,
                                                      bool header, bool footer,
                                                      std::span<const PageMarginContent> margin_content);

std::string WriteContentTypesPart(const PackagePartFlags& flags,
                                  std::span<const PageMarginContent> margin_content);

// Uses the core and custom flags.
std::string WritePackageRelationshipsPart(const PackagePartFlags& flags);

// Uses the fonts, numbering, header and footer flags; the outline, the
// pictures, the link regions and the attachments come from the document.
std::string WriteDocumentRelationshipsPart(const Document& document, const PackagePartFlags& flags,
                                           std::span<const PageMarginContent> margin_content);
// The same from ids the caller assigned once for this part and the main
// document part.
std::string WriteDocumentRelationshipsPartFromIds(const Document& document, const DocumentRelationshipIds& ids,
                                                  std::span<const PageMarginContent> margin_content);

}  // namespace nxpdf::docx
