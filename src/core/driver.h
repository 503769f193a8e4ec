// Pieces of the conversion driver that stand on their own.
#pragma once

#include <cstdint>
#include <vector>

#include "docx/model/document.h"
#include "pdf/document.h"

namespace nxpdf::pdf_to_docx {

// Which PDF pages a conversion takes: first .. first + selected - 1.
struct PageSelection {
  std::uint32_t first = 0;
  std::uint32_t selected = 0;
};

// page_count 0, or above the pages left after `first_page`, takes them all.
// `first_page` must be below `pdf_pages`.
PageSelection SelectPages(std::uint32_t pdf_pages, std::uint32_t first_page, std::uint32_t page_count);

// Points outline entries at the pages of the output: an entry on a selected
// page gets its 0-based output page (and a "nxpdf_page_" bookmark its new
// 1-based number); one on another page keeps its title but loses its
// output page, position and bookmark.
void RenumberOutlineEntries(std::vector<pdf::OutlineEntry>& entries, const PageSelection& selection);

}  // namespace nxpdf::pdf_to_docx
