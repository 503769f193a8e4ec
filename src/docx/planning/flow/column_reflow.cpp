/*
 * Rebuilds a document set in columns as one continuous flow, or returns it as it came.
 * ReflowColumnDocument finds the grid and a reference body run on the first page, promotes loose
 * runs and lets PlanColumnFlow test every page against that grid. Promotion has to come first,
 * because planning refuses pages that still hold loose runs, apart from what the title detection
 * takes away. After success the paragraphs live in the flow, while pictures and tables stay on
 * their pages and are referred to by page and index.
 */
#include "docx/planning/flow/column_reflow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "docx/planning/flow/column_captions.h"
#include "docx/planning/flow/column_lines.h"
#include "docx/planning/flow/column_title.h"
#include "docx/planning/flow/flowability.h"
#include "docx/planning/flow/flowing_pages.h"
#include "docx/planning/flow/list_continuation.h"
#include "docx/planning/flow/loose_runs.h"
#include "docx/planning/flow/page_columns.h"
#include "docx/planning/flow/paragraph_predicates.h"
#include "layout/analysis/structure/link_regions.h"

namespace nxpdf::docx {
namespace {

// Paragraph and item totals stay below this, and the page count below it
// divided by twice the column count.
constexpr std::uint64_t kFlowCapacity = 262144;

// The plan covers paragraphs, images and tables only, so a page with shapes or attachments does
// not qualify.
bool IsPlainPage(const layout::Page& page) {
  return !page.raster_composition && page.shapes.empty() && page.attachments.empty() &&
         layout::VerifyRunRegionCoverage(page);
}

// The promotion changes only paragraph lists (it appends) and loose-run
// lists; a copy of the runs and the old counts undo it.
LooseRunBackup BackUpLooseRuns(const Document& document) {
  LooseRunBackup backup;
  backup.paragraph_counts.reserve(document.pages.size());
  backup.runs.reserve(document.pages.size());
  for (const layout::Page& page : document.pages) {
    backup.paragraph_counts.push_back(page.paragraphs.size());
    backup.runs.push_back(page.text_runs);
  }
  return backup;
}

// The flow of a document whose loose runs are already promoted, or nothing
// when some page does not fit the grid. The document is only read until
// every test has passed; then its paragraphs move into the flow, since the
// pages give them up anyway.
std::optional<DocumentFlow> PlanColumnFlow(Document& document, const layout::TextRun& reference) {
  const layout::Page& first_page = document.pages.front();
  ColumnTitle title = DetectColumnTitle(first_page);
  const bool titled = title.found;
  ColumnGrid grid = titled ? title.grid : DetectColumnGrid(first_page);
  if (!grid.valid) return std::nullopt;
  const std::uint64_t n = grid.column_lefts.size();
  const std::uint64_t page_count = document.pages.size();
  // Dividing the capacity avoids overflow in a product. Two columns allow 65536 pages.
  if (page_count > kFlowCapacity / (2 * n)) return std::nullopt;

  std::vector<PageColumnPlan> plans;
  plans.reserve(page_count);
  std::vector<double> section_tops;
  section_tops.reserve(page_count);
  std::uint64_t paragraph_total = 0;
  std::uint64_t item_total = 0;
  for (std::uint64_t i = 0; i < page_count; ++i) {
    const layout::Page& page = document.pages[i];
    // With a title, the first page is planned from the copy without it, so indices in that plan
    // refer to the copy until they are shifted below.
    const layout::Page& planned = (i == 0 && titled) ? title.page : page;
    if (!HasSamePageSize(first_page, page) || !IsPlainPage(page) || !planned.text_runs.empty()) return std::nullopt;
    const std::uint64_t p = planned.paragraphs.size();
    const std::uint64_t items = p + planned.images.size() + planned.tables.size();
    if (paragraph_total + p > kFlowCapacity || item_total + items > kFlowCapacity) return std::nullopt;
    PageColumnPlan plan = PlanPageColumns(planned, grid, reference);
    if (!plan.valid) return std::nullopt;
    // A single page has no other page to confirm its columns, so it must pass a further test.
    if (page_count == 1 && !IsFlowingColumnGroups(planned, plan.column_paragraphs)) return std::nullopt;
    if (i == 0 && titled && title.taken) {
      // The plan counted without the title; point it at the page's own list.
      const auto shift = [&](std::uint64_t& index) {
        // If the title was paragraph 3, planned indices 0 to 2 stay and 3 becomes 4. Both lists
        // need the shift, since they are compared with each other when the flow is built; image
        // and table indices are unaffected.
        if (index >= title.taken_index) ++index;
      };
      for (std::vector<std::uint64_t>& list : plan.column_paragraphs) std::ranges::for_each(list, shift);
      for (std::vector<ColumnFlowItem>& items_of_column : plan.column_items) {
        for (ColumnFlowItem& item : items_of_column) {
          if (item.kind == FlowBlockKind::kTextContainer) shift(item.index);
        }
      }
    }
    paragraph_total += p;
    item_total += items;
    double top = std::numeric_limits<double>::infinity();
    for (const std::vector<std::uint64_t>& list : plan.column_paragraphs) {
      // This reads the page's own list and so relies on the shift above. Each column must hold at
      // least one paragraph.
      top = std::min(top, page.paragraphs[list.front()].top);
    }
    section_tops.push_back(top);
    plans.push_back(std::move(plan));
  }

  if (!std::isfinite(section_tops.front())) return std::nullopt;
  // Under a title the first page's columns start lower, so it is left out of the comparison. The
  // others must agree within 2 pt: tops of 72 and 73.5 pass, 72 and 74.5 do not. A titled document
  // of one page leaves nothing to compare and is refused.
  const auto compared = std::span<const double>(section_tops).subspan(titled ? 1 : 0);
  double smallest = std::numeric_limits<double>::infinity();
  double largest = -std::numeric_limits<double>::infinity();
  for (double top : compared) {
    smallest = std::min(smallest, top);
    largest = std::max(largest, top);
  }
  if (!std::isfinite(smallest) || !(largest - smallest <= 2.0)) return std::nullopt;
  // The title adds one paragraph and one item, so the totals need room for one more.
  if (titled && (paragraph_total >= kFlowCapacity || item_total >= kFlowCapacity)) return std::nullopt;

  std::vector<ColumnPlacement> placements;
  placements.reserve(page_count * n);
  for (std::uint64_t i = 0; i < page_count; ++i) {
    for (std::uint64_t c = 0; c < n; ++c) {
      // Placements follow reading order, page by page and column by column. They point into
      // `plans`, which must not change from here on.
      placements.push_back({i, c, &plans[i].column_paragraphs[c], &plans[i].column_items[c]});
    }
  }
  const ListContinuationPlan lists = PlanListContinuations(document, placements, grid);
  if (!lists.valid) return std::nullopt;

  const auto paragraph_at = [&](const ColumnPlacement& placement, bool last) -> const layout::Paragraph& {
    const std::vector<std::uint64_t>& list = *placement.paragraphs;
    return document.pages[placement.page].paragraphs[last ? list.back() : list.front()];
  };
  std::vector<bool> continues(placements.size(), false);
  for (std::size_t j = 1; j < placements.size(); ++j) {
    const ColumnPlacement& before = placements[j - 1];
    const ColumnPlacement& after = placements[j];
    const layout::Paragraph& last = paragraph_at(before, true);
    // A column that ends with a finished paragraph needs no link to the next. Any other ending
    // must be shown to continue there, or the whole document is refused.
    if (EndsAtColumnBreak(last)) continue;
    if (!ContinuesAcrossColumnBreak(last, before.column, paragraph_at(after, false), after.column,
                                    document.pages[before.page], document.pages[after.page], grid)) {
      return std::nullopt;
    }
    continues[j] = true;
  }

  DocumentFlow flow;
  // The first section top is read before the list is moved into the flow further down.
  flow.top_margin = std::max(titled ? title.title.top : section_tops.front(), 0.0);
  flow.column_count = n;
  flow.left_margin = grid.left_margin;
  flow.right_margin = grid.right_margin;
  flow.column_width = grid.column_width;
  flow.column_gap = grid.column_gap;
  flow.column_widths = grid.column_widths;
  flow.column_gaps = grid.column_gaps;
  flow.section_tops = std::move(section_tops);
  flow.text_containers.reserve(paragraph_total + (titled ? 1 : 0));
  flow.flow_order.reserve(item_total + (titled ? 1 : 0));
  if (titled) {
    // The title becomes container 0 and the first flow entry, marked as full width, ahead of all
    // column content.
    flow.text_containers.emplace_back().push_back(StoryParagraph{0, std::move(title.title), 0, true, std::nullopt});
    flow.flow_order.push_back(FlowOrderEntry{FlowBlockKind::kTextContainer, 0, 0, 0, true, std::nullopt});
    flow.leading_full_width_entries = 1;
  }
  const ListIdResolver resolver(lists.pairs);
  for (std::size_t j = 0; j < placements.size(); ++j) {
    const ColumnPlacement& placement = placements[j];
    for (const ColumnFlowItem& item : *placement.items) {
      if (item.kind != FlowBlockKind::kTextContainer) {
        flow.flow_order.push_back(
            FlowOrderEntry{item.kind, placement.page, item.index, placement.column, false, std::nullopt});
        continue;
      }
      // Moving empties the page's paragraph, so every test that reads the pages or can refuse has
      // to be done by now.
      layout::Paragraph paragraph = std::move(document.pages[placement.page].paragraphs[item.index]);
      if (paragraph.list_kind != layout::ListKind::kNone) paragraph.list_id = resolver.Resolve(paragraph.list_id);
      StoryParagraph entry{placement.page, std::move(paragraph), placement.column, false, std::nullopt};
      // Only a column's first paragraph can join the container before it, and it then gets no flow
      // entry of its own. If a picture opens the column, the picture's entry follows that
      // container and the paragraph still joins it.
      const bool joins = item.index == placement.paragraphs->front() && continues[j] && !flow.text_containers.empty();
      if (joins) {
        flow.text_containers.back().push_back(std::move(entry));
      } else {
        flow.flow_order.push_back(FlowOrderEntry{FlowBlockKind::kTextContainer, placement.page,
                                                 flow.text_containers.size(), placement.column, false, std::nullopt});
        flow.text_containers.emplace_back().push_back(std::move(entry));
      }
    }
  }
  return flow;
}

}  // namespace

// List items, captions and headings count as complete whatever their punctuation. Other text must
// end a sentence on its last line; a paragraph without lines does not count as ended.
bool EndsAtColumnBreak(const layout::Paragraph& paragraph) {
  const std::string& role = paragraph.role;
  if (role == "LI" && paragraph.list_kind != layout::ListKind::kNone) return true;
  if (role == "Caption" || role == "TableCaption" || IsHeadingRole(role)) return true;
  const std::vector<ParagraphLine> lines = BuildParagraphLines(paragraph);
  return !lines.empty() && EndsSentence(lines.back().text);
}

bool ContinuesAcrossColumnBreak(const layout::Paragraph& last, std::uint64_t last_column,
                                const layout::Paragraph& next, std::uint64_t next_column,
                                const layout::Page& last_page, const layout::Page& next_page,
                                const ColumnGrid& grid) {
  if (last.role != "P" || last.list_kind != layout::ListKind::kNone || next.role != "P" || next.list_kind != layout::ListKind::kNone) return false;
  if (last.runs.empty() || next.runs.empty() || last_column >= grid.column_lefts.size() ||
      next_column >= grid.column_lefts.size()) {
    return false;
  }
  const std::vector<ParagraphLine> last_lines = BuildParagraphLines(last);
  const std::vector<ParagraphLine> next_lines = BuildParagraphLines(next);
  // Two lines are the least that let the final line's width be judged against another.
  if (last_lines.size() < 2 || next_lines.empty()) return false;
  const layout::TextRun& last_run = LastRunInReadingOrder(last);
  const layout::TextRun& next_run = FirstRunInReadingOrder(next);
  if (!MatchRunTextStyle(last_run, next_run)) return false;
  const ParagraphLine& final_line = last_lines.back();
  if (EndsSentence(final_line.text)) return false;
  double widest = 0.0;
  for (const ParagraphLine& line : last_lines) widest = std::max(widest, line.right - line.left);
  // A short final line suggests that the paragraph ended there. If the widest line is 200 pt, the
  // final one must reach 144 pt.
  if (!(widest > 0.0) || !(final_line.right - final_line.left >= 0.72 * widest)) return false;
  const double c = std::max(last_run.font_size, next_run.font_size);
  const double x_last = grid.column_lefts[last_column];
  const double x_next = grid.column_lefts[next_column];
  // Offsets are taken from each paragraph's own column edge, so columns at different positions
  // compare fairly. In 10 pt type the tolerance is 5 pt, so a first line indented by 20 pt reads
  // as a new paragraph and is refused.
  if (!(std::fabs((final_line.left - x_last) - (next_lines.front().left - x_next)) <= std::max(0.5 * c, 3.0))) {
    return false;
  }
  if (!(std::fabs((last.left - x_last) - (next.left - x_next)) <= std::max(0.35 * c, 3.0))) return false;
  // On pages 800 pt high the last paragraph must reach down to 544 pt and the next must start no
  // lower than 240 pt.
  return last.top + last.height >= 0.68 * last_page.height && next.top <= 0.3 * next_page.height;
}

Document ReflowColumnDocument(Document document) {
  if (document.pages.empty()) return document;
  const layout::Page& first_page = document.pages.front();
  if (!IsPlainPage(first_page)) return document;
  const ColumnGrid grid = DetectColumnGrid(first_page);
  if (!grid.valid) return document;
  const auto body = std::ranges::find_if(first_page.paragraphs, [&](const layout::Paragraph& p) {
    return p.role == "P" && p.list_kind == layout::ListKind::kNone && IsFlowableBodyParagraph(p, first_page);
  });
  if (body == first_page.paragraphs.end()) return document;
  // This must be a copy: the promotion appends to the same paragraph list, which may reallocate
  // and leave a reference dangling.
  const layout::TextRun reference = FirstRunInReadingOrder(*body);

  // The promotion changes the pages; a refusal after it restores them, so
  // that a declined document leaves exactly as it came.
  LooseRunBackup backup = BackUpLooseRuns(document);
  // A refused promotion has not touched the pages, so nothing needs restoring here.
  if (!PromoteLooseRunsToParagraphs(document, grid, reference)) return document;
  std::optional<DocumentFlow> flow = PlanColumnFlow(document, reference);
  if (!flow) {
    // Restoring the loose runs and paragraph counts is enough, because the planning moves
    // paragraphs only after its last refusal.
    RestoreLooseRuns(document, backup);
    return document;
  }
  for (layout::Page& page : document.pages) {
    // What remains in these lists are moved-from paragraphs, which must not stay beside the flow
    // that now owns their content.
    page.paragraphs.clear();
    page.text_runs.clear();
  }
  document.document_flow = std::move(*flow);
  return document;
}

}  // namespace nxpdf::docx
