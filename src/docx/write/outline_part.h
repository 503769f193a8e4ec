// The PDF outline travels in the package as a custom XML data part of its
// own vocabulary ("urn:nxpdf:pdf-outline:1"), so that a reader can rebuild
// the bookmark tree: "customXml/item1.xml" holds the tree,
// "customXml/itemProps1.xml" declares the data store item and
// "customXml/_rels/item1.xml.rels" links the two.
#pragma once

#include <string>

#include "docx/model/document.h"

namespace nxpdf::docx {

// The nested item tree; a level deeper than the open depth allows becomes
// the deepest possible level, so the tree is always well formed.
std::string WriteOutlinePart(const Document& document);

std::string WriteOutlineItemPropsPart(const Document& document);

std::string WriteOutlineItemRelationshipsPart();

// A braced name-based GUID derived from the outline's content (not from the
// Word page or position), so the same outline always gets the same id.
std::string MakeOutlineItemId(const Document& document);

}  // namespace nxpdf::docx
