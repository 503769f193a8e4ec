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
  // Pieces of the paragraph; an overlapping paragraph has one, holding the
  // runs its text boxes are planned for.
  std::vector<layout::Paragraph> pieces;
  std::vector<TextBoxItem> text_boxes;  // one per run of the overlapping piece
  std::vector<NaturalLayoutGroup> children;
  std::vector<NaturalTextRun> label_runs;
};

// The runs of a paragraph or table cell as the page's loose runs would be
// written: runs painted one after the other on a line that look alike are
// merged. Until paragraphs and cells are compiled into Word lines, each run
// becomes a text box of its own, and unmerged pieces of one word would
// stand in separate boxes.
std::vector<layout::TextRun> MergeAsLooseRuns(std::vector<layout::TextRun> runs);

NaturalLayoutGroup BuildNaturalLayoutGroup(const layout::Paragraph& paragraph,
                                           std::int32_t numbering_id, bool split_at_gaps,
                                           WordPlan& plan);

}  // namespace nxpdf::docx
