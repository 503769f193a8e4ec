// A native table with its compiled cell paragraphs.
#pragma once
#include <vector>

#include "docx/plan/run_text_box.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct CompiledCellTable {
  const layout::LayoutTable* table = nullptr;
};

CompiledCellTable CompileTableCellParagraphs(const layout::LayoutTable& table, WordPlan& plan,
                                             bool header_continuation, bool allow_growth,
                                             const WordLayoutFeedback* feedback);

}  // namespace nxpdf::docx
