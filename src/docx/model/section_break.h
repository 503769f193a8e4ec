// A stand-alone section break of the compiled body story: the section takes
// the size of `page` and ends here. Natural text planning makes these while
// compiling the body; the section writer reads them.
#pragma once

#include <cstdint>
#include <optional>

#include "docx/model/document_flow.h"
#include "layout/page.h"
#include "records/page_marks.h"

namespace nxpdf::docx {

struct SectionBreak {
  const layout::Page* page = nullptr;  // one of the document's pages, not owned
  std::int32_t section_type = 0;       // 1 next page, 2 continuous, other: no type
  bool use_document_margins = false;   // take the document-wide header and footer
  bool own_paragraph = false;          // wrap the properties in a paragraph of their own
  double top_margin = 0.0;             // points
  std::optional<DocumentFlow> flow;
  std::optional<pdf::PageLabel> page_label;
};

}  // namespace nxpdf::docx
