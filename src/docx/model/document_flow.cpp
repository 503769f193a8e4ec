#include "docx/model/document_flow.h"

#include <cmath>
#include <utility>

namespace nxpdf::docx {

namespace {

// What an entry reads before it is given a paragraph, or once moved from.
const layout::Paragraph& EmptyParagraph() {
  static const layout::Paragraph empty;
  return empty;
}

}  // namespace

ContainerParagraph::ContainerParagraph() : view_(&EmptyParagraph()) {}

ContainerParagraph::ContainerParagraph(layout::Paragraph paragraph)
    : owned_(std::make_unique<layout::Paragraph>(std::move(paragraph))), view_(owned_.get()) {}

ContainerParagraph::ContainerParagraph(const ContainerParagraph& other)
    : owned_(other.owned_ ? std::make_unique<layout::Paragraph>(*other.owned_) : nullptr),
      view_(owned_ ? owned_.get() : other.view_) {}

ContainerParagraph::ContainerParagraph(ContainerParagraph&& other) noexcept
    : owned_(std::move(other.owned_)), view_(std::exchange(other.view_, &EmptyParagraph())) {}

ContainerParagraph& ContainerParagraph::operator=(const ContainerParagraph& other) {
  if (this != &other) *this = ContainerParagraph(other);
  return *this;
}

ContainerParagraph& ContainerParagraph::operator=(ContainerParagraph&& other) noexcept {
  if (this != &other) {
    owned_ = std::move(other.owned_);
    view_ = std::exchange(other.view_, &EmptyParagraph());
  }
  return *this;
}

ContainerParagraph& ContainerParagraph::operator=(layout::Paragraph paragraph) {
  owned_ = std::make_unique<layout::Paragraph>(std::move(paragraph));
  view_ = owned_.get();
  return *this;
}

ContainerParagraph::~ContainerParagraph() = default;

void ContainerParagraph::Borrow(const layout::Paragraph& paragraph) {
  if (&paragraph == owned_.get()) return;
  owned_.reset();
  view_ = &paragraph;
}

layout::Paragraph& ContainerParagraph::Edit() {
  if (owned_ == nullptr) {
    owned_ = std::make_unique<layout::Paragraph>(*view_);
    view_ = owned_.get();
  }
  return *owned_;
}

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
