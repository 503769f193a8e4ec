// Two questions about the planned document that several part writers must
// answer alike: which pictures become media parts, in which order, and
// whether the document holds flowing text.
#pragma once

#include <vector>

#include "docx/model/document.h"

namespace nxpdf::docx {

// Page pictures of every page in order, then the pictures of the pages'
// paragraphs' inline objects, then those of the document flow's text
// containers, each of the latter two only when not yet listed. Identity is
// the picture object: one shared picture counts once, two equal copies
// twice. A picture without encoded bytes is left out: it would become an
// empty media part that Word refuses, so it gets no number, no part and no
// relationship, and its drawing is not written. The 1-based position is the picture's number in
// "word/media/image" part names and the order of its relationship.
std::vector<const layout::Image*> CollectPackageImages(const Document& document);

// The document flow is enabled, or some page flow plan is enabled with its
// page body flowing.
bool HasFlowingText(const Document& document);

}  // namespace nxpdf::docx
