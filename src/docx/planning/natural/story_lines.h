// The line compilers of paragraphs that keep their source lines: story
// paragraphs of the body and margin stories (lines cut into width-fitted
// segments, separated by hard breaks from the pitch) and table-cell
// paragraphs (lines cut into clusters, each with its exact height).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "docx/planning/natural/natural_text_run.h"
#include "docx/planning/placement/word_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct StoryParagraphSplit {
  bool overlapping = false;  // glyphs overlap: not natural text at all
  bool split_at_gaps = false;
  std::vector<layout::Paragraph> pieces;  // empty: compile the paragraph whole
};

StoryParagraphSplit SplitStoryParagraph(const layout::Paragraph& paragraph, bool list_paragraph,
                                        bool split_at_gaps);

// How a story line reaches its first run when that run starts right of
// the paragraph's edge. A layout group's paragraph has an indent stop for
// every such line, so a tab takes the line there. A body paragraph's tab
// stops hold no indent stops: its lines start at the edge, and only a gap
// wide enough for a tab (with its own stop) or for a space is kept.
enum class LineStart { kIndentTab, kEdge };

// Solves the plan's pending width groups before it returns; a plan with a
// fault stays unsolved, and sealing it reports the fault. With
// `first_line_at_run` the first line starts at its first run (a first-line
// indent put it there) instead of reaching it with a tab.
std::vector<NaturalLine> CompileStoryParagraphLines(const layout::Paragraph& paragraph, bool list_paragraph,
                                                    bool literal_list_marker, WordPlan& plan,
                                                    bool first_line_at_run = false,
                                                    LineStart line_start = LineStart::kIndentTab);

// `plain_copies` compiles without width groups and baseline alignment.
std::vector<NaturalLine> CompileCellParagraphLines(std::span<const layout::TextRun> runs, bool plain_copies,
                                                   std::int64_t cell_width_twips, WordPlan& plan,
                                                   std::optional<bool> complex_override);

}  // namespace nxpdf::docx
