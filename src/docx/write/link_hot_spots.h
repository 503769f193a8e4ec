// Link areas written as positioned objects: an invisible shape over the
// linked area whose drawing properties carry a click hyperlink. Also the one
// check every hyperlink of the package passes before it gets a relationship.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "docx/write/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The target a link's relationship points at, unescaped: "#" and the
// bookmark for an internal link, else the URI when it is an absolute http,
// https or mailto address (normalised and percent-encoded). Nothing for an
// empty target or any other address (file paths, UNC shares, javascript...):
// the PDF must not decide what a click in Word launches, so such a link is
// written as plain text and reported as a page warning by the caller.
std::optional<std::string> HyperlinkRelationshipTarget(const layout::LinkRegion& link);

// The page warning for a link whose target was refused.
inline constexpr const char* kRefusedLinkWarning = "A link with an unsupported target was written as plain text";

// Writes exactly one drawing run: a white, fully transparent, unoutlined
// shape over the link rectangle (or its quad polygon when that is a proper
// polygon inside the rectangle), carrying the hyperlink "rId" relationship.
void WriteLinkHotSpot(WordXmlStream& out, const layout::LinkRegion& link, std::uint32_t id,
                      std::uint32_t relative_height, std::uint32_t relationship);

}  // namespace nxpdf::docx
