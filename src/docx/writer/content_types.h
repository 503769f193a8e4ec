// The package skeleton: "[Content_Types].xml", "_rels/.rels" and
// "word/_rels/document.xml.rels". Every relationship id here is the one the
// main document part refers to, because both follow one order: styles, font
// table, numbering, header1, footer1, the per-page header and footer pairs,
// the outline item, pictures, link regions, attachments, settings.
#pragma once

#include <span>
#include <string>

#include "docx/document.h"
#include "docx/page_margin_content.h"

namespace nxpdf::docx {

// Which optional parts the package holds; computed once by the package
// assembly and shared by the content types, the relationships and the part list.
struct PackagePartFlags {
  bool fonts = false;
  bool numbering = false;
  bool header = false;
  bool footer = false;
  bool core = false;
  bool custom = false;
  bool outline = false;
  bool attachments = false;
};

std::string WriteContentTypesPart(const PackagePartFlags& flags,
                                  std::span<const PageMarginContent> margin_content);

// Uses the core and custom flags.
std::string WritePackageRelationshipsPart(const PackagePartFlags& flags);

// Uses the fonts, numbering, header and footer flags; the outline, the
// pictures, the link regions and the attachments come from the document.
std::string WriteDocumentRelationshipsPart(const Document& document, const PackagePartFlags& flags,
                                           std::span<const PageMarginContent> margin_content);

}  // namespace nxpdf::docx
