/*
 * Picks at most one way for the document to flow: decorated text, column reflow, a wide table, and
 * last the single-column story built here. Each earlier pass hands the document on when it leaves
 * the flow empty. For the story, every page is surveyed for paragraph order, counts and start
 * height, and then each pair of neighbouring pages is tested for a paragraph that runs over the
 * break. These tests only read the document; paragraphs move out of the pages once all have
 * passed. The survey's orders hold indices into each page's paragraphs, so those lists must not
 * change between survey and build.
 */
#include "docx/planning/flow/structure_roles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "docx/planning/flow/column_lines.h"
#include "docx/planning/flow/column_reflow.h"
#include "docx/planning/flow/decorated_flow.h"
#include "docx/planning/flow/flow_sorts.h"
#include "docx/planning/flow/flowing_pages.h"
#include "docx/planning/flow/loose_runs.h"
#include "docx/planning/flow/paragraph_predicates.h"
#include "docx/planning/flow/structure_passes.h"
#include "docx/planning/flow/untagged_checks.h"
#include "docx/planning/flow/wide_table.h"
#include "layout/analysis/structure/link_regions.h"

namespace nxpdf::docx {

namespace {

constexpr std::uint64_t kParagraphLimit = 262144;
constexpr std::uint64_t kItemLimit = 524288;

// Pictures and tables add order entries without a text container, so either list alone is enough
// to count as a flow.
bool HasFlow(const DocumentFlow& flow) { return !flow.text_containers.empty() || !flow.flow_order.empty(); }

// The allowance grows with the type: size 12 lets the left edges differ by 6, size 5 still by 3.
bool SameSpacedLeft(const BaselineLine& a, const BaselineLine& b, double size) {
  return std::fabs(a.left - b.left) <= std::max(0.5 * size, 3.0);
}

// What the page tests learn about the document.
struct Survey {
  // One list per page, in page order; the later steps look up the list of page i at orders[i].
  PageOrderLists orders;
  bool tagged = false;
  std::uint64_t paragraphs = 0;
  std::uint64_t items = 0;
  // The infinities let the first surveyed page set both ends of the range.
  double lowest_start = std::numeric_limits<double>::infinity();
  double highest_start = -std::numeric_limits<double>::infinity();
};

// Step 6 for one page.
bool SurveyPage(const Document& document, std::size_t i, Survey& survey) {
  // Pages must come in from index 0 upwards, since page 0 settles whether the document is tagged.
  // A refusal can leave the survey partly updated, so it is of no use afterwards.
  const auto& page = document.pages[i];
  // The story carries paragraphs, pictures and tables only, so a page with anything else is
  // refused. A page without paragraphs is refused too, because order.front() below needs one.
  if (page.raster_composition || !page.shapes.empty() || !page.text_runs.empty() || !page.attachments.empty() ||
      page.paragraphs.empty()) {
    return false;
  }
  if (!layout::VerifyRunRegionCoverage(page) || !HasSamePageSize(document.pages[0], page)) return false;
  const std::uint64_t p = page.paragraphs.size(), q = page.images.size(), r = page.tables.size();
  const std::uint64_t items = survey.items;
  // Subtracting from the limit keeps the sums from wrapping, and each test makes the next
  // subtraction valid. With 524280 items so far, 5 paragraphs fit in the remaining 8, but 4
  // pictures exceed the 3 then left.
  if (p > kParagraphLimit - survey.paragraphs || p > kItemLimit - items || q > kItemLimit - p - items ||
      r > kItemLimit - p - q - items) {
    return false;
  }
  survey.paragraphs += p;
  survey.items += p + q + r;
  auto order = ListPageParagraphsInOrder(page);
  if (i == 0) survey.tagged = page.paragraphs[order.front()].structure_order != 0;
  // A mix of tagged and untagged paragraphs is refused, because the two kinds are joined by
  // different rules.
  for (const std::uint64_t index : order) {
    if ((page.paragraphs[index].structure_order != 0) != survey.tagged) return false;
  }
  if (!ArePageParagraphsOrdered(page, order, survey.tagged)) return false;
  const double start = page.paragraphs[order.front()].top;
  survey.lowest_start = std::min(survey.lowest_start, start);
  survey.highest_start = std::max(survey.highest_start, start);
  survey.orders.push_back(std::move(order));
  return true;
}

// Steps 6 to 11: whether the document is one single-column text; `joins`
// gets one bit per page, set when the page's first paragraph continues the
// previous page's last.
bool IsSingleColumnDocument(const Document& document, Survey& survey, std::vector<std::uint8_t>& joins) {
  const auto& pages = document.pages;
  survey.orders.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!SurveyPage(document, i, survey)) return false;
  }
  // One top margin serves the whole story, so the page starts may spread by 2 at most: 72 and 73.5
  // pass, 72 and 74.5 do not.
  if (!std::isfinite(survey.lowest_start) || survey.highest_start - survey.lowest_start > 2.0) return false;
  if (survey.tagged) {
    for (const auto& page : pages) {
      if (!page.images.empty() || !page.tables.empty()) return false;
    }
  } else if (!CheckUntaggedBodyParagraphs(document, survey.orders) || !CheckUntaggedPictures(document, survey.orders) ||
             !CheckUntaggedTables(document, survey.orders)) {
    return false;
  }
  // A lone page has no break to show that its text flows, so a separate test decides for it.
  const bool single = pages.size() == 1 && IsFlowingTextPage(pages[0], survey.orders[0], survey.tagged);
  if (pages.size() == 1 && !single) return false;

  // Page 0 keeps its 0, having no page before it; the builder reads one entry for every page.
  joins.assign(pages.size(), 0);
  bool any_join = false;
  for (std::size_t i = 1; i < pages.size(); ++i) {
    const auto& before = pages[i - 1];
    const auto& page = pages[i];
    const auto& last = before.paragraphs[survey.orders[i - 1].back()];
    const auto& first = page.paragraphs[survey.orders[i].front()];
    const double last_bottom = last.top + last.height;
    // A picture or table after the last paragraph would end up between the two halves of a joined
    // one. With the paragraph ending at 700, a table starting at 699.6 already counts as below it.
    const auto below = [last_bottom](const auto& object) { return object.top >= last_bottom - 0.5; };
    if (std::any_of(before.tables.begin(), before.tables.end(), below) ||
        std::any_of(before.images.begin(), before.images.end(), below)) {
      return false;
    }
    if (HasObjectAbove(page, first)) return false;
    if (survey.tagged) {
      // Structure numbers may not run backwards over a break. Equal numbers mean one element, so
      // if the halves fail the join test the document is refused rather than splitting that
      // element in two.
      if (last.structure_order > first.structure_order) return false;
      joins[i] = ContinuesTaggedParagraph(last, first, before, page);
      if (last.structure_order == first.structure_order && joins[i] == 0) return false;
    } else {
      joins[i] = ContinuesAcrossPageBreak(last, first, before, page);
      // Without a join, the last paragraph must read as closed; otherwise it is unclear whether
      // the text goes on, and the document keeps its pages.
      if (joins[i] == 0 && !IsClosedParagraph(last)) return false;
    }
    any_join = any_join || joins[i] != 0;
  }
  // Several pages on which no paragraph crosses a break do not become a story, even when every
  // other test passed.
  return any_join || single;
}

// Step 12: the flow, paragraphs moved in from the pages.
DocumentFlow BuildSingleColumnFlow(Document& document, const Survey& survey, const std::vector<std::uint8_t>& joins,
                                   bool text_flow) {
  // Call this only after all tests have passed, as it empties the pages' paragraph lists. Pictures
  // and tables stay in their pages, and the flow points to them by page and index.
  DocumentFlow flow;
  flow.top_margin = std::max(survey.lowest_start, 0.0);
  // The story's column is the body's: from its leftmost text to its
  // rightmost, and in text flow Word breaks its pages where the lowest
  // block of any page ends. Left at the page edges, a paragraph that runs on
  // from page to page is set across the whole sheet and down to its foot.
  double left = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double bottom = -std::numeric_limits<double>::infinity();
  // The extents are measured in a pass of their own, before the second loop takes the paragraphs
  // away.
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    const auto& page = document.pages[i];
    for (const std::uint64_t index : survey.orders[i]) {
      const auto& p = page.paragraphs[index];
      left = std::min(left, p.left);
      right = std::max(right, p.left + p.width);
      bottom = std::max(bottom, p.top + p.height);
    }
    for (const auto& picture : page.images) bottom = std::max(bottom, picture.top + picture.height);
    for (const auto& table : page.tables) bottom = std::max(bottom, table.top + table.height);
  }
  const auto& first = document.pages.front();
  // On a page 612 wide, text from 72 to 540 gives margins of 72 on both sides. If the text has no
  // positive width, the margins keep their defaults.
  if (std::isfinite(left) && std::isfinite(right) && right > left) {
    flow.left_margin = std::max(left, 0.0);
    flow.right_margin = std::max(first.width - right, 0.0);
  }
  // With a page height of 792 and the lowest block ending at 720, the bottom margin is 72. Blocks
  // reaching past the foot give 0, not a negative margin.
  if (text_flow && std::isfinite(bottom)) flow.bottom_margin = std::max(first.height - bottom, 0.0);
  flow.text_containers.reserve(survey.paragraphs);
  flow.flow_order.reserve(survey.items);
  std::vector<FlowItem> items;
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    auto& page = document.pages[i];
    const auto& order = survey.orders[i];
    items.clear();
    for (const std::uint64_t index : order) {
      const auto& p = page.paragraphs[index];
      items.push_back({FlowBlockKind::kTextContainer, index, p.top, p.left, p.paint_order});
    }
    for (std::uint64_t k = 0; k < page.images.size(); ++k) {
      const auto& picture = page.images[k];
      items.push_back({FlowBlockKind::kPicture, k, picture.top, picture.left, picture.paint_order});
    }
    for (std::uint64_t k = 0; k < page.tables.size(); ++k) {
      const auto& table = page.tables[k];
      items.push_back({FlowBlockKind::kTable, k, table.top, table.left, table.min_paint_order});
    }
    SortFlowItems(items);
    for (const FlowItem& item : items) {
      FlowOrderEntry entry;
      entry.kind = item.kind;
      entry.page = i;
      entry.index = item.index;
      // For a picture or table the entry's index is its place in the page; for text it is replaced
      // below by the container's place in the flow.
      if (item.kind != FlowBlockKind::kTextContainer) {
        flow.flow_order.push_back(entry);
        continue;
      }
      StoryParagraph story;
      story.page = i;
      // Moving leaves an empty paragraph in its slot, so the remaining indices of this page stay
      // valid until the list is cleared after the loop.
      story.paragraph = std::move(page.paragraphs[item.index]);
      // A continuation goes into the container of the paragraph it continues and gets no order
      // entry. Two pages of three paragraphs with one join give five containers, the third holding
      // two parts. A paragraph over three pages gathers all its parts in one container.
      if (item.index == order.front() && joins[i] != 0 && !flow.text_containers.empty()) {
        flow.text_containers.back().push_back(std::move(story));
        continue;
      }
      entry.index = flow.text_containers.size();
      flow.text_containers.emplace_back().push_back(std::move(story));
      flow.flow_order.push_back(entry);
    }
    page.paragraphs.clear();
  }
  return flow;
}

}  // namespace

// The shared structure number is the main evidence, so the geometry only has to be plausible: same
// type style, matching left edges, and a place near the break. List items never join here.
bool ContinuesTaggedParagraph(const layout::Paragraph& last, const layout::Paragraph& first,
                              const layout::Page& last_page, const layout::Page& first_page) {
  if (last.structure_order == 0 || last.structure_order != first.structure_order) return false;
  if (last.role != first.role || (last.role != "P" && last.role != "BlockQuote")) return false;
  if (last.list_kind != layout::ListKind::kNone || first.list_kind != layout::ListKind::kNone) return false;
  if (!HasSamePageSize(last_page, first_page) || last.runs.empty() || first.runs.empty()) return false;
  const auto& a = LastRunByBaseline(last);
  const auto& b = FirstRunByBaseline(first);
  if (!MatchRunTextStyle(a, b)) return false;
  const auto last_lines = BuildBaselineLines(last);
  const auto first_lines = BuildBaselineLines(first);
  if (!SameSpacedLeft(last_lines.back(), first_lines.front(), std::max(a.font_size, b.font_size))) return false;
  // On pages 800 high, the first half must end at 440 or lower and the second start at 360 or
  // higher up.
  return last.top + last.height >= 0.55 * last_page.height && first.top <= 0.45 * first_page.height;
}

bool ContinuesAcrossPageBreak(const layout::Paragraph& last, const layout::Paragraph& first,
                              const layout::Page& last_page, const layout::Page& first_page) {
  // With no structure number to rely on, every sign must agree, and the limits are tighter than
  // for tagged text.
  if (last.structure_order != 0 || first.structure_order != 0) return false;
  if (last.role != "P" || first.role != "P" || last.list_kind != layout::ListKind::kNone || first.list_kind != layout::ListKind::kNone) return false;
  if (!HasSamePageSize(last_page, first_page)) return false;
  const auto last_lines = BuildBaselineLines(last);
  const auto first_lines = BuildBaselineLines(first);
  // A single line would be its own widest line and would pass the width test below without proving
  // anything.
  if (last_lines.size() < 2 || first_lines.empty()) return false;
  const auto& a = LastRunByBaseline(last);
  const auto& b = FirstRunByBaseline(first);
  if (!MatchRunTextStyle(a, b) || a.alignment != 0 || b.alignment != 0) return false;
  if (EndsSentence(last_lines.back().text)) return false;
  const auto widest = std::max_element(last_lines.begin(), last_lines.end(), [](const auto& x, const auto& y) {
    return x.right - x.left < y.right - y.left;
  });
  const double widest_width = widest->right - widest->left;
  const double last_width = last_lines.back().right - last_lines.back().left;
  // A short last line suggests that the paragraph ended there: with a widest line of 400, it must
  // be at least 288 wide. The negated comparisons also refuse values that are not numbers.
  if (!(widest_width > 0.0) || !(last_width >= 0.72 * widest_width)) return false;
  const double s = std::max(a.font_size, b.font_size);
  if (!SameSpacedLeft(last_lines.back(), first_lines.front(), s)) return false;
  // The paragraph boxes must agree more closely than the lines above: at size 12 within 4.2, where
  // the lines may differ by 6.
  if (!(std::fabs(last.left - first.left) <= std::max(0.35 * s, 3.0))) return false;
  // A remainder of one line that ends its sentence may stop short of the right edge, so its width
  // is not compared. Otherwise the right edges must agree within 30 at size 12.
  const bool closed_line = first_lines.size() == 1 && EndsSentence(first_lines.front().text);
  if (!closed_line &&
      !(std::fabs(last.left + last.width - (first.left + first.width)) <= std::max(2.5 * s, 18.0))) {
    return false;
  }
  // On pages 800 high this asks for an end at 560 or lower and a start at 240 or higher up.
  return last.top + last.height >= 0.7 * last_page.height && first.top <= 0.3 * first_page.height;
}

Document ChooseDocumentFlow(Document document, bool text_flow) {
  document = PlanDecoratedTextFlow(std::move(document));
  if (!document.document_flow.text_containers.empty()) return document;
  // Regions are assigned before the survey, which refuses a page whose run coverage does not
  // verify.
  for (auto& page : document.pages) layout::AssignRunsToRegions(page);
  document = ReflowColumnDocument(std::move(document));
  if (HasFlow(document.document_flow)) return document;
  document = FlowSingleWideTable(std::move(document));
  if (HasFlow(document.document_flow) || document.pages.empty()) return document;

  LooseRunBackup backup;
  // Loose runs must become paragraphs first, because the survey refuses any page that still has
  // text runs.
  if (!ConvertLooseRunsToParagraphs(document, backup)) return document;
  Survey survey;
  std::vector<std::uint8_t> joins;
  if (!IsSingleColumnDocument(document, survey, joins)) {
    // The survey changed nothing in the document, so putting the loose runs back is all the
    // undoing needed.
    RestoreLooseRuns(document, backup);
    return document;
  }
  document.document_flow = BuildSingleColumnFlow(document, survey, joins, text_flow);
  return document;
}

}  // namespace nxpdf::docx
