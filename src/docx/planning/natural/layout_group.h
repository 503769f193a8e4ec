// The compiled form of a paragraph the body or a margin story places at a
// page position: its Word lines in one text box, its pieces when it is cut
// apart, or one positioned text box per run when its glyphs overlap.
#pragma once
#include <cstdint>
#include <vector>

#include "docx/measure/run_segments.h"
#include "docx/planning/natural/natural_text_run.h"
#include "docx/planning/natural/run_text_box.h"
#include "docx/planning/placement/word_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct NaturalLayoutGroup {
  bool overlapping = false;  // written as positioned text boxes
  bool split_at_gaps = false;
  // The paragraph's pieces; empty when it is compiled whole.
  std::vector<layout::Paragraph> pieces;
  std::vector<TextBoxItem> text_boxes;  // one per run of an overlapping paragraph
  std::vector<NaturalLayoutGroup> children;  // one per piece
  std::vector<NaturalTextRun> label_runs;    // the literal list label
  std::vector<NaturalLine> lines;
  ParagraphWordBox word_box;
  std::vector<WordTabStop> tab_stops;
  // The width of the page the box stands on, so that a one-line box may
  // leave its line room up to the page's edge; 0 when not known.
  double page_width = 0.0;
};

// Sets the page width of the group and of every piece in it.
void SetLayoutGroupPageWidth(NaturalLayoutGroup& group, double page_width);

// The runs of a table cell as the page's loose runs would be written: runs
// painted one after the other on a line that look alike are merged, so
// that pieces of one word do not stand in separate boxes.
std::vector<layout::TextRun> MergeAsLooseRuns(std::vector<layout::TextRun> runs);

// Exceptions of the Word plan and the line compilers pass through.
NaturalLayoutGroup BuildNaturalLayoutGroup(const layout::Paragraph& paragraph,
                                           std::int32_t numbering_id, bool split_at_gaps,
                                           WordPlan& plan);

}  // namespace nxpdf::docx
