// Whether two pages own the same margin content, so that one Word section's
// header and footer can serve both, and if not the first difference.
#pragma once

#include <cstdint>
#include <string>

#include "docx/model/document.h"
#include "docx/positioned/margin_stories.h"

namespace nxpdf::docx {

// True when the margins of pages `a` (the earlier) and `b` are
// interchangeable. `reason`, when given, is left holding the failing stage's
// name ("missing_margin_ownership", "page_owned_decoration",
// "different_header", "different_footer", "different_folio_geometry",
// "different_margin_objects", "different_margin_rules",
// "different_margin_links"), or the empty text on success.
bool CompareMarginOwnership(const Document& document, std::uint64_t a, std::uint64_t b, std::string* reason);

// The paragraph seen as a margin candidate of `role`: its visible bytes
// without band prefix, runs not screened.
MarginCandidate BuildMarginCandidate(std::int32_t role, const Document& document, std::uint64_t page,
                                     std::uint64_t paragraph);

}  // namespace nxpdf::docx
