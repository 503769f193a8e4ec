/*
 * Compiles a paragraph into a tree of layout groups, each of which takes one of three forms:
 * positioned boxes for overlapping runs, Word lines for a whole paragraph, or child groups for its
 * pieces. SplitStoryParagraph decides the form, and BuildNaturalLayoutGroup calls itself for each
 * piece with the same WordPlan.
 */
#include "docx/planning/natural/layout_group.h"

#include <utility>

#include "docx/planning/natural/story_lines.h"
#include "layout/analysis/run_coalescing.h"

namespace nxpdf::docx {

std::vector<layout::TextRun> MergeAsLooseRuns(std::vector<layout::TextRun> runs) {
  // Coalescing works on a page, so the runs travel through a temporary one that holds nothing
  // else.
  layout::Page page;
  page.text_runs = std::move(runs);
  return layout::CoalesceTextRuns(std::move(page)).text_runs;
}

void SetLayoutGroupPageWidth(NaturalLayoutGroup& group, double page_width) {
  group.page_width = page_width;
  for (NaturalLayoutGroup& child : group.children) SetLayoutGroupPageWidth(child, page_width);
}

NaturalLayoutGroup BuildNaturalLayoutGroup(const layout::Paragraph& paragraph,
                                           std::int32_t numbering_id, bool split_at_gaps,
                                           WordPlan& plan) {
  NaturalLayoutGroup group;
  // An empty paragraph yields an empty group; the code below reads the first run.
  if (paragraph.runs.empty()) return group;
  const bool list = numbering_id != 0;
  StoryParagraphSplit split = SplitStoryParagraph(paragraph, list, split_at_gaps);
  group.overlapping = split.overlapping;
  group.split_at_gaps = split.split_at_gaps;
  group.pieces = std::move(split.pieces);
  if (group.overlapping) {
    // Overlapping glyphs cannot share a Word line: each run keeps its box.
    group.text_boxes.reserve(paragraph.runs.size());
    for (const auto& run : paragraph.runs) group.text_boxes.push_back(PlanPositionedTextBoxRun(run, plan));
    return group;
  }
  if (group.pieces.empty()) {
    const bool literal_marker = UsesLiteralListMarker(paragraph);
    // The label is compiled before the lines, and both go into the same plan.
    if (literal_marker) group.label_runs = BuildNaturalTextRuns(paragraph, plan);
    // Only a left-aligned paragraph gets indent stops; the lines of any
    // other start at its edge rather than tab on to a stop it lacks.
    const bool indent_stops = !list && !literal_marker && paragraph.runs.front().alignment == 0;
    group.lines = CompileStoryParagraphLines(paragraph, list, literal_marker, plan, false,
                                             indent_stops ? LineStart::kIndentTab : LineStart::kEdge);
    group.lines.shrink_to_fit();
    group.label_runs.shrink_to_fit();
    group.word_box = MeasureParagraphWordBox(paragraph);
    if (indent_stops) group.tab_stops = CollectParagraphTabStops(paragraph, paragraph.left, true);
    return group;
  }
  group.children.reserve(group.pieces.size());
  // Once a paragraph has been cut at its gaps, its pieces are not cut at gaps again.
  const bool child_split = split_at_gaps && !group.split_at_gaps;
  for (std::size_t i = 0; i < group.pieces.size(); ++i) {
    group.children.push_back(
        BuildNaturalLayoutGroup(group.pieces[i], i == 0 ? numbering_id : 0, child_split, plan));
  }
  return group;
}

}  // namespace nxpdf::docx
