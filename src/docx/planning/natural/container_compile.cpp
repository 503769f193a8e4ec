/*
 * Compiles a container of paragraphs into one fragment each, by one of two routes. A natural
 * context takes a text plan, given or compiled on the spot, checks it against the current inputs
 * and builds the fragments from it. Any other context compiles each paragraph's lines separately
 * and derives page and column breaks from neighbouring entries. Unusable input records a fault in
 * the plan and yields no fragments.
 */
#include "docx/planning/natural/container_compile.h"

#include <algorithm>

#include "docx/planning/natural/columns.h"
#include "docx/planning/natural/natural_text_compile.h"
#include "docx/planning/natural/natural_text_plan.h"

namespace nxpdf::docx {
namespace {

// The right edge a paragraph's lines may reach: its column's when the
// context is column bound, else its page's body.
double RightEdgeOf(const StoryParagraph& entry, const layout::Page& page, const DocumentFlow& flow,
                   const NaturalTextContext& context) {
  // A full-width entry is measured against the page even in a column-bound context. On a page 612
  // wide with a right margin of 72, that edge is 540.
  if (context.column_bound && !entry.full_width) {
    return GetColumnLeft(flow, entry.column) + GetColumnWidth(flow, entry.column);
  }
  return page.width - flow.right_margin;
}

}  // namespace

std::vector<NaturalFragment> CompileNaturalTextPlan(const std::vector<StoryParagraph>& container,
                                                    std::span<const layout::Page> pages, const DocumentFlow& flow,
                                                    const NaturalTextContext& context,
                                                    std::span<const std::int32_t> numbering_ids, WordPlan& plan,
                                                    const std::shared_ptr<const WordNaturalTextPlan>& natural_plan) {
  // The empty test is needed because all_of holds for an empty range. The page test here is what
  // allows pages[entry.page] to be indexed below.
  const bool usable = context.valid && !container.empty() &&
                      std::all_of(container.begin(), container.end(), [&](const StoryParagraph& entry) {
                        return entry.page < pages.size() && !entry.paragraph->runs.empty();
                      });
  if (!usable || numbering_ids.size() != container.size()) {
    RecordWordPlanFault(plan, "Invalid native paragraph planning input");
    return {};
  }
  if (context.natural) {
    const std::shared_ptr<const WordNaturalTextPlan> compiled =
        natural_plan != nullptr ? natural_plan : CompileWordNaturalTextPlan(container, pages, flow, context, nullptr);
    // The check also covers a plan handed in by the caller, which may have been compiled before
    // the paragraphs, flow or context changed.
    if (compiled == nullptr || !CheckNaturalTextContext(*compiled, container, pages, flow, context)) {
      RecordWordPlanFault(plan, "Natural text context changed after compilation");
      return {};
    }
    return BuildNaturalFragmentPlan(*compiled, container, plan);
  }

  std::vector<NaturalFragment> fragments(container.size());
  for (std::size_t i = 0; i < container.size(); ++i) {
    const StoryParagraph& entry = container[i];
    NaturalFragment& fragment = fragments[i];
    if (i > 0) {
      const StoryParagraph& previous = container[i - 1];
      // The page is compared first, so going from the second column of one page to the first
      // column of the next gives a page break alone. A column break needs a column change without
      // a page advance.
      if (previous.page < entry.page) {
        // A physical container never flows across a page without a break.
        fragment.break_kind = FragmentBreak::kPage;
        fragment.page_change = true;
        fragment.page_bookmark = true;  // no other block starts the page it opens
      } else if (previous.column != entry.column) {
        fragment.break_kind = FragmentBreak::kColumn;
      }
    }
    const layout::Paragraph& paragraph = entry.paragraph;
    const bool literal_marker = UsesLiteralListMarker(paragraph);
    if (literal_marker) fragment.label_runs = BuildNaturalTextRuns(paragraph, plan);

    NaturalCompileOptions options;
    options.reflow = context.natural;
    options.fit_single_run_lines = flow.intrusion;
    options.first_line_at_run = context.first_line_indented;
    // Zero stands for no numbering. The ids are read by entry index, hence the equal counts
    // required above.
    options.list_paragraph = numbering_ids[i] != 0;
    options.literal_list_marker = literal_marker;
    // The indent comes off the edge: 540 with a right indent of 36 leaves a limit of 504.
    options.right_limit = RightEdgeOf(entry, pages[entry.page], flow, context) - context.right_indent;
    options.use_common_right_edge = true;
    fragment.lines = CompileNaturalTextForPlan(paragraph, options, plan);
  }
  return fragments;
}

}  // namespace nxpdf::docx
