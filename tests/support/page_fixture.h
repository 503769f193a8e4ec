// Generated multi-page documents for the page worker pool: pages of text
// lines in two standard fonts, filled and stroked rectangles, with a shared
// resource dictionary and compressed content, each page a little different
// so that pages cannot be mistaken for one another. Also a canonical text
// form of a page layout, so that two layouts can be compared as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout/page.h"

namespace nxpdf::test {

// `pages` pages of about `lines_per_page` text lines each. When
// `null_contents_element` is set, page 2 (if any) lists a null element in its
// Contents array, which page reading reports once as a document warning.
std::vector<std::uint8_t> MakeTextPagesPdf(int pages, int lines_per_page, bool null_contents_element = false);

// Every member of the page that the interpreter or the layout passes set,
// one per line, numbers with full precision; shared records are shown by
// their contents, never by their addresses.
std::string DumpPageLayout(const layout::Page& page);

}  // namespace nxpdf::test
