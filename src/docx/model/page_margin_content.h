// The margin content of one page: its own header and footer stories, when the
// page needs them, and the footer distance and page numbering of its section.
// Positioned content and page decoration makes one per page; the package writer
// names the per-page header and footer parts after the pages whose entry is
// present.
#pragma once

#include <optional>
#include <string>

#include "docx/model/document.h"
#include "records/page_marks.h"

namespace nxpdf::docx {

struct PageMarginContent {
  bool present = false;
  MarginStory header_story;
  MarginStory footer_story;
  double footer_distance = 0.0;  // points; the page section's footer distance
  bool has_page_number = false;  // the footer's folio is the page's page-number paragraph
  bool own_numbering = false;    // the section takes `page_label`, not the break's
  std::optional<pdf::PageLabel> page_label;
  std::optional<std::string> trailing_text;
};

}  // namespace nxpdf::docx
