// Two questions about the planned document that several part writers must
// answer alike: which pictures become media parts, in which order, and
// whether the document holds flowing text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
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

// The media parts the pictures are stored in. A picture whose format and
// bytes equal an earlier picture's is stored once: both refer to the part
// of the first. Pictures are told apart by a hash of their bytes and, when
// the hashes agree, by comparing the bytes.
struct PackagePictureParts {
  // Per picture, in the order given, the 1-based number of its media part.
  std::vector<std::uint32_t> part_of;
  // The picture whose bytes each part holds, in part order.
  std::vector<const layout::Image*> parts;
};
PackagePictureParts SharePictureParts(std::span<const layout::Image* const> pictures);

// "media/image<part>.<format>", the target of a relationship to the part;
// the package entry is this under "word/".
std::string PictureMediaTarget(std::uint32_t part, const layout::Image& picture);

// The document flow is enabled, or some page flow plan is enabled with its
// page body flowing.
bool HasFlowingText(const Document& document);

}  // namespace nxpdf::docx
