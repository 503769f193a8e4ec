#include "docx/natural/cell_table.h"

namespace nxpdf::docx {

// Cell paragraphs are not compiled yet; the record names its table.
CompiledCellTable CompileTableCellParagraphs(const layout::LayoutTable& table, WordPlan& /*plan*/,
                                             bool /*header_continuation*/, bool /*allow_growth*/,
                                             const WordLayoutFeedback* /*feedback*/) {
  return CompiledCellTable{&table};
}

}  // namespace nxpdf::docx
