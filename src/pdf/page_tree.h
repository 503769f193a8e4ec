// The two walks over the page tree (ISO 32000-1, clause 7.7.3):
// WalkPageTree builds every page in document order with the attributes it
// inherits; IndexNavigationPages lists the page objects for destinations.
// Both guard against cycles, trees deeper than 128 levels, and shared
// subtrees that would make the walk exponential (a visit budget).
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "base/result.h"
#include "pdf/document.h"

namespace nxpdf::pdf {

// Pages one walk may build.
inline constexpr std::size_t kMaxPageTreePages = 1000000;

// The values a node passes to its children: its own MediaBox, CropBox and
// Resources (whatever their type) and an integer Rotate replace the
// inherited ones.
Document::InheritedPageValues MergeInheritedPageValues(const PdfDictionary& node,
                                                       const Document::InheritedPageValues& inherited);

// Appends one PageInput per page below `node` to `pages`. `path` holds the
// object numbers of the referenced nodes from the root to `node`.
core::Result<void> WalkPageTree(Document& document, const Object& node,
                                const Document::InheritedPageValues& inherited, std::uint32_t depth,
                                std::set<std::uint32_t>& path, std::vector<PageInput>& pages);

// Appends the decoded streams of a page's /Contents value (a stream or an
// array of them, nested at most 128 deep); a null or missing array element
// is skipped with a warning.
core::Result<void> ReadContents(Document& document, const Object& contents,
                                std::vector<std::vector<std::uint8_t>>& streams, std::uint32_t depth);

// Appends the page objects below `node` to the document's navigation page
// index (a copy of each page object as its parent's Kids gives it).
core::Result<void> IndexNavigationPages(Document& document, const Object& node, std::uint32_t depth,
                                        std::set<std::uint32_t>& path);

}  // namespace nxpdf::pdf
