// The compiled form of a paragraph the body or a margin story places at a
// page position.
#pragma once
#include <cstdint>
#include <vector>

#include "docx/plan/run_text_box.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct NaturalLayoutGroup {
  std::uint8_t overlapping = 0;  // written as positioned text boxes
  std::uint8_t split_at_gaps = 0;
  std::vector<layout::Paragraph> pieces;
  std::vector<TextBoxItem> text_boxes;  // one per run of an overlapping paragraph
  std::vector<NaturalLayoutGroup> children;
  std::vector<NaturalTextRun> label_runs;
};

NaturalLayoutGroup BuildNaturalLayoutGroup(const layout::Paragraph& paragraph,
                                           std::int32_t numbering_id, bool split_at_gaps,
                                           WordPlan& plan);

}  // namespace nxpdf::docx
