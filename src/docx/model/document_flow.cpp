#include "docx/model/document_flow.h"

#include <cmath>

namespace nxpdf::docx {

bool IsValidColumnLayout(const DocumentFlow& flow) {
  if (flow.column_count < 2) return false;
  if (flow.column_widths.size() != flow.column_count) return false;
  if (flow.column_gaps.size() != flow.column_count - 1) return false;
  for (double width : flow.column_widths) {
    if (!std::isfinite(width) || width <= 0.0) return false;
  }
  for (double gap : flow.column_gaps) {
    if (!std::isfinite(gap) || gap < 0.0) return false;
  }
  return true;
}

}  // namespace nxpdf::docx
