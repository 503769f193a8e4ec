// The title that spans the columns at the top of a column layout's first
// page.
#pragma once

#include <cstdint>

#include "docx/planning/flow/column_grid.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct ColumnTitle {
  layout::Paragraph title;   // with its heading role, runs centred when centred
  layout::Page page;         // the first page without the title
  ColumnGrid grid;           // of that page
  std::uint64_t taken_index = 0;
  bool taken = false;    // the title was a paragraph (else a loose run)
  bool found = false;
};

ColumnTitle DetectColumnTitle(const layout::Page& first_page);

}  // namespace nxpdf::docx
