#include "docx/planning/feedback/word_feedback.h"

#include <utility>

namespace nxpdf::docx {

Document ApplyWordLayoutFeedback(Document document, const PaintedFaceWorkers& workers) {
  const std::shared_ptr<const WordLayoutFeedback> feedback = document.layout_feedback;
  if (!feedback) return ApplyPaginationConstraints(std::move(document), 0, workers);
  if (!feedback->line_box_keys.empty()) {
    document = ApplyPaginationConstraints(std::move(document), 0, workers);
  } else if (!document.pagination_constraints.available) {
    // The pagination pass must not see feedback that does not ask for it.
    document.layout_feedback.reset();
    document = ApplyPaginationConstraints(std::move(document), 0, workers);
    document.layout_feedback = feedback;
  }
  return ApplyLineFeedback(std::move(document));
}

}  // namespace nxpdf::docx
