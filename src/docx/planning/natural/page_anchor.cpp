/*
 * Lays a document out page by page as one list of story blocks, so that content keeps its source
 * page. On each page the elements that native flow or the margins do not take are gathered,
 * ordered by paint order, marked as behind or in front of the text, and written between an anchor
 * start and an anchor end block; the native blocks of an enabled plan follow. A page that is
 * nothing but flow skips the anchor. Item blocks hold bare pointers into the document's pages or
 * the story's paragraph store, so both must outlive the blocks. After the last page a closing
 * section break is appended.
 */
#include "docx/planning/natural/page_anchor.h"

#include <algorithm>
#include <cmath>

#include "base/memory_budget.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/planning/natural/behind_text_layering.h"
#include "docx/planning/natural/page_natural_blocks.h"
#include "docx/planning/placement/page_natural_flow.h"
#include "docx/planning/placement/word_plan.h"
#include "docx/positioned/region_predicates.h"

namespace nxpdf::docx {

namespace {

constexpr double kOverlapSlack = 0.25;  // points
constexpr double kEdgeBand = 48.0;      // points from the top or bottom edge

struct Box {
  double left, top, right, bottom;
};

Box BoxOf(double left, double top, double width, double height) {
  return {left, top, left + width, top + height};
}

// Each box starts more than 0.25 pt before the other ends, on both axes.
bool Overlaps(const Box& a, const Box& b) {
  // The slack lets boxes that merely touch count as apart: a box ending at 100 and one starting at
  // 99.8 do not overlap, but one starting at 99.7 does.
  return a.left < b.right - kOverlapSlack && b.left < a.right - kOverlapSlack &&
         a.top < b.bottom - kOverlapSlack && b.top < a.bottom - kOverlapSlack;
}

// `element` has lost its type, so `kind` must name the true one: later code casts by it. A key is
// a paint order, and 0 means the order is not known.
struct GatheredItem {
  std::uint64_t key = 0;
  PositionedItemKind kind = PositionedItemKind::kShape;
  const void* element = nullptr;
  std::uint64_t paragraph = 0;  // a paragraph item's index in the page (a cut line: its source's)
};

template <typename T>
bool Contains(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Shapes and pictures are numbered separately, so an index matches only together with the picture
// flag.
bool IsDecoration(const PageFlowPlan& plan, std::uint64_t index, bool picture) {
  return std::any_of(plan.pageDecorations.begin(), plan.pageDecorations.end(), [&](const PageDecoration& d) {
    return d.sourceIndex == index && d.isPicture == picture;
  });
}

// A list shorter than the page's elements is allowed; an index past its end counts as code 0, no
// role.
bool NonZeroAt(const std::vector<std::int32_t>& codes, std::uint64_t index) {
  return index < codes.size() && codes[index] != 0;
}

// Paint orders of the page's painted elements that lie strictly between
// `low` and `high` and overlap `box`: the elements a paragraph's runs are
// painted around.
std::vector<std::uint64_t> InterleavingPaintOrders(const layout::Page& page, const Box& box,
                                                   std::uint64_t low, std::uint64_t high) {
  std::vector<std::uint64_t> orders;
  auto consider = [&](std::uint64_t order, const Box& element) {
    if (order > low && order < high && Overlaps(element, box)) orders.push_back(order);
  };
  // A shape that neither fills nor strokes leaves no paint, so it cannot separate the runs.
  for (const auto& s : page.shapes)
    if (s.fills || s.strokes) consider(s.paint_order, BoxOf(s.left, s.top, s.width, s.height));
  for (const auto& i : page.images) consider(i.paint_order, BoxOf(i.left, i.top, i.width, i.height));
  for (const auto& r : page.text_runs) consider(r.paint_order, BoxOf(r.left, r.top, r.width, r.height));
  for (const auto& t : page.tables) consider(t.max_paint_order, BoxOf(t.left, t.top, t.width, t.height));
  for (const auto& a : page.attachments) consider(a.paint_order, BoxOf(a.left, a.top, a.width, a.height));
  std::sort(orders.begin(), orders.end());
  // The result must be ascending for the binary search that assigns runs to layers; a repeated
  // order would just add an empty layer.
  orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
  return orders;
}

bool SameGraphic(const layout::InlineObject& a, const layout::InlineObject& b) {
  return a.image == b.image && a.shape == b.shape && a.before_run_paint_order == b.before_run_paint_order &&
         a.after_run_paint_order == b.after_run_paint_order;
}

// `unplaced` holds the paragraph's inline graphics that no earlier line took.
// A line keeps those anchored to one of its runs and takes them out of
// `unplaced`: a graphic standing between the last run of one line and the
// first of the next is written once, with the earlier line.
layout::Paragraph LineParagraph(const layout::Paragraph& source, std::vector<layout::TextRun> runs,
                                bool first_line, std::vector<layout::InlineObject>& unplaced) {
  // Copies the paragraph's settings without its runs, then gives it this line's runs. They must be
  // in place before the pruning, which keeps graphics by the runs they are anchored to.
  layout::Paragraph line = CopyParagraphWithRuns(source, {});
  line.runs = std::move(runs);
  line.inline_objects = unplaced;
  PruneParagraphInlineGraphics(line);
  // The kept graphics are a subsequence of `unplaced`, in its order.
  std::vector<layout::InlineObject> rest;
  // Walks both lists once. With A, B, C unplaced and B kept, B is skipped and A and C remain for
  // later lines.
  auto kept = line.inline_objects.begin();
  for (auto& object : unplaced) {
    if (kept != line.inline_objects.end() && SameGraphic(*kept, object))
      ++kept;
    else
      rest.push_back(std::move(object));
  }
  unplaced = std::move(rest);
  // Needs at least one run. The paint order and the box are rebuilt from the line's own runs,
  // because the source paragraph's values cover lines that are now separate pieces.
  line.paint_order = line.runs.front().paint_order;
  double left = line.runs.front().left, top = line.runs.front().top;
  double right = left + line.runs.front().width, bottom = top + line.runs.front().height;
  for (const auto& run : line.runs) {
    left = std::min(left, run.left);
    top = std::min(top, run.top);
    right = std::max(right, run.left + run.width);
    bottom = std::max(bottom, run.top + run.height);
  }
  line.left = left;
  line.top = top;
  line.width = std::max(right - left, 0.0);
  line.height = std::max(bottom - top, 0.0);
  // Later pieces become plain paragraphs without list data or label, so that a list item cut into
  // three pieces shows its marker and counts its number once.
  if (!first_line) {
    const layout::Paragraph defaults;
    line.role.assign(1, 'P');
    line.list_id = defaults.list_id;
    line.list_kind = defaults.list_kind;
    line.list_level = defaults.list_level;
    line.list_number = defaults.list_number;
    line.list_indent = 0.0;
    line.marker_style = defaults.marker_style;
    line.label_runs.clear();
  }
  return line;
}

// Cuts a positioned paragraph whose runs are painted around overlapping
// elements into one paragraph per line and paint layer, so that Word
// stacks them as the source painted them. Returns the paragraphs to anchor.
std::vector<const layout::Paragraph*> SplitPositionedParagraph(const layout::Page& page,
                                                               const layout::Paragraph& paragraph,
                                                               NaturalStoryLayout& story) {
  const auto& runs = paragraph.runs;
  // A single run cannot be painted around, and a run with order 0 cannot be assigned to a layer,
  // so the paragraph stays whole.
  if (runs.size() < 2 ||
      std::any_of(runs.begin(), runs.end(), [](const layout::TextRun& r) { return r.paint_order == 0; }))
    return {&paragraph};
  const auto [low, high] = std::minmax_element(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
    return a.paint_order < b.paint_order;
  });
  const auto orders = InterleavingPaintOrders(
      page, BoxOf(paragraph.left, paragraph.top, paragraph.width, paragraph.height), low->paint_order,
      high->paint_order);
  if (orders.empty()) return {&paragraph};
  // n separating elements make n + 1 layers, from below the first to above the last.
  std::vector<std::vector<layout::TextRun>> groups(orders.size() + 1);
  for (const auto& run : runs) {
    // With separating orders 5 and 9, runs painted at 3, 6 and 12 go to layers 0, 1 and 2.
    const auto group = std::upper_bound(orders.begin(), orders.end(), run.paint_order) - orders.begin();
    groups[group].push_back(run);
  }
  if (std::count_if(groups.begin(), groups.end(), [](const auto& g) { return !g.empty(); }) < 2)
    return {&paragraph};
  std::vector<const layout::Paragraph*> pieces;
  // A working copy that shrinks as lines take their graphics; the source paragraph is not changed.
  std::vector<layout::InlineObject> unplaced = paragraph.inline_objects;
  bool first = true;
  for (const auto& group : groups) {
    if (group.empty()) continue;
    // Pieces come out layer by layer and, inside a layer, line by line. The first line of the
    // lowest layer that has runs is therefore the one that keeps the role and the list label.
    for (const PhysicalLine& line : SplitRunsIntoLines(group)) {
      std::vector<layout::TextRun> line_runs(group.begin() + static_cast<std::ptrdiff_t>(line.first),
                                             group.begin() + static_cast<std::ptrdiff_t>(line.end));
      story.paragraph_store->push_back(LineParagraph(paragraph, std::move(line_runs), first, unplaced));
      // The pointer is kept while more pieces are added, so the store must not move its elements
      // as it grows.
      pieces.push_back(&story.paragraph_store->back());
      first = false;
    }
  }
  return pieces;
}

// The first run's order comes before the paragraph's own, so a cut line and a whole paragraph are
// keyed alike; a paragraph without runs falls back to its own.
std::uint64_t ParagraphKey(const layout::Paragraph& paragraph) {
  return paragraph.runs.empty() ? paragraph.paint_order : paragraph.runs.front().paint_order;
}

// List paragraphs between the same two other elements take that layer's
// paint orders in list order, so a list keeps its numbering sequence.
void KeyListParagraphs(const layout::Page& page, std::vector<GatheredItem>& items) {
  std::vector<std::uint64_t> others;
  auto add = [&](std::uint64_t order) {
    // Elements without a known order cannot bound a layer.
    if (order != 0) others.push_back(order);
  };
  for (const auto& s : page.shapes) add(s.paint_order);
  for (const auto& i : page.images) add(i.paint_order);
  for (const auto& r : page.text_runs) add(r.paint_order);
  for (const auto& t : page.tables) add(t.max_paint_order);
  for (const auto& l : page.link_regions) add(l.paint_order);
  for (const auto& a : page.attachments) add(a.paint_order);
  std::sort(others.begin(), others.end());

  // The pointers refer into `items`, so that vector must not grow or be reordered before the keys
  // are written back.
  std::vector<std::vector<GatheredItem*>> layers(others.size() + 1);
  for (auto& item : items) {
    if (item.kind != PositionedItemKind::kParagraph) continue;
    const auto* paragraph = static_cast<const layout::Paragraph*>(item.element);
    if (paragraph->list_id == 0) continue;
    const auto layer = std::upper_bound(others.begin(), others.end(), item.key) - others.begin();
    layers[layer].push_back(&item);
  }
  for (auto& layer : layers) {
    if (layer.size() < 2) continue;
    // The layer's own keys are sorted and handed out again, so no paragraph leaves its layer. If
    // lists 2, 1, 2 hold keys 10, 11, 14, the paragraph of list 1 gets 10 and those of list 2 get
    // 11 and 14.
    std::vector<std::uint64_t> keys;
    for (const auto* item : layer) keys.push_back(item->key);
    std::sort(keys.begin(), keys.end());
    auto ordered = layer;
    std::stable_sort(ordered.begin(), ordered.end(), [](const GatheredItem* a, const GatheredItem* b) {
      const auto* pa = static_cast<const layout::Paragraph*>(a->element);
      const auto* pb = static_cast<const layout::Paragraph*>(b->element);
      return std::tie(pa->list_id, a->key) < std::tie(pb->list_id, b->key);
    });
    // Written only after the sort is done, as its comparison reads the old keys.
    for (std::size_t i = 0; i < ordered.size(); ++i) ordered[i]->key = keys[i];
  }
}

// Whether the text that flows over a picture or shape is painted after it,
// so the element belongs behind the text.
template <typename BehindTable>
bool IsBehindFlowingText(const layout::Page& page, const PageFlowPlan& plan, Box box, std::uint64_t order,
                         bool stroked_shape, double stroke_width, BehindTable behind_table) {
  // A stroke paints half its width outside the outline, so a 2 pt line adds 1 pt on each side. The
  // minimum gives even a line without width some extent.
  if (stroked_shape) {
    const double grow = std::max(0.5 * stroke_width, 0.05);
    box = {box.left - grow, box.top - grow, box.right + grow, box.bottom + grow};
  }
  bool behind = false;
  for (std::uint64_t p = 0; p < page.paragraphs.size(); ++p) {
    // An empty reason marks a paragraph that flows. Those with a reason, or with no entry in the
    // plan, do not count here.
    if (p >= plan.paragraphReasons.size() || !plan.paragraphReasons[p].empty()) continue;
    for (const auto& run : page.paragraphs[p].runs) {
      const Box r = BoxOf(run.left, run.top, run.width, run.height);
      const double w = std::min(r.right, box.right) - std::max(r.left, box.left);
      const double h = std::min(r.bottom, box.bottom) - std::max(r.top, box.top);
      if (!(w > kOverlapSlack && h > kOverlapSlack)) continue;
      // A small overlap says little about layering: a run of 100 by 10 pt must be covered by at
      // least 100 square points. Stroked shapes skip this test, because a thin line crossing the
      // text covers little of it.
      if (!stroked_shape && w * h < 0.1 * run.width * run.height) continue;
      // One run painted before the element, or of unknown order, settles the answer, since moving
      // the element behind the text would then reverse the painting. An equal order decides
      // nothing.
      if (run.paint_order == 0 || run.paint_order < order) return false;
      if (run.paint_order > order) behind = true;
    }
  }
  // A table that flows over the element must lie over it as well.
  for (std::uint64_t t = 0; t < page.tables.size(); ++t) {
    if (t >= plan.tableReasons.size() || !plan.tableReasons[t].empty()) continue;
    const layout::LayoutTable& table = page.tables[t];
    if (!Overlaps(BoxOf(table.left, table.top, table.width, table.height), box)) continue;
    if (!behind_table(table)) return false;
    behind = true;
  }
  // Still false when nothing that flows overlaps the element, so it stays in front.
  return behind;
}

// Items painted under an item that goes behind the text follow it there.
void ResolveLayering(const layout::Page& page, const PageFlowPlan& plan, std::vector<PositionedItemBlock>& blocks) {
  std::vector<LayerItem> layers;
  layers.reserve(blocks.size());
  for (const auto& block : blocks) {
    LayerItem layer;
    // Each untyped pointer is cast back to its real type first, since the layer item's element
    // depends on the type assigned to it.
    switch (block.kind) {
      case PositionedItemKind::kShape: layer.element = static_cast<const layout::Shape*>(block.element); break;
      case PositionedItemKind::kPicture: layer.element = static_cast<const layout::Image*>(block.element); break;
      case PositionedItemKind::kTextRun: layer.element = static_cast<const layout::TextRun*>(block.element); break;
      case PositionedItemKind::kParagraph: layer.element = static_cast<const layout::Paragraph*>(block.element); break;
      case PositionedItemKind::kTable: layer.element = static_cast<const layout::LayoutTable*>(block.element); break;
      case PositionedItemKind::kLinkRegion:
        layer.element = static_cast<const layout::LinkRegion*>(block.element);
        break;
      default: layer.element = static_cast<const layout::LayoutAttachment*>(block.element); break;
    }
    layer.behind_text = block.behind_text;
    layers.push_back(layer);
  }
  ResolveBehindTextLayering(page, plan, layers);
  // Results are copied back by index, so `layers` must keep the order and number of `blocks`.
  for (std::size_t k = 0; k < blocks.size(); ++k) blocks[k].behind_text = layers[k].behind_text;
}

// Which elements of a page the native flow writes; they leave the
// positioned layer, everything else stays there so that no text is lost.
struct WrittenNaturally {
  // One flag per element of the page, and one per graphic group of the plan. They start false, so
  // without native placements nothing counts as written.
  std::vector<bool> paragraphs, images, tables, groups;

  WrittenNaturally(const layout::Page& page, const PageFlowPlan* plan, const PageNaturalPlacements* native)
      : paragraphs(page.paragraphs.size()), images(page.images.size()), tables(page.tables.size()),
        groups(plan ? plan->nativeGraphicGroups.size() : 0) {
    if (!native) return;
    // `plan` is read unchecked here: placements must come with the plan they were made from, whose
    // native blocks they match by index. Blocks beyond the shorter list count as not written.
    for (std::size_t k = 0; k < plan->nativeBlocks.size() && k < native->written.size(); ++k) {
      // A block that was planned but not placed keeps its flag false and is thus anchored instead
      // of lost.
      if (native->written[k] == 0) continue;
      const NativeBlock& block = plan->nativeBlocks[k];
      switch (block.kind) {
        case FlowBlockKind::kPicture: images[block.index] = true; break;
        case FlowBlockKind::kTable: tables[block.index] = true; break;
        case FlowBlockKind::kGraphicGroup: groups[block.index] = true; break;
        // Block kinds without a case of their own index the page's paragraphs.
        default: paragraphs[block.index] = true; break;
      }
    }
  }

  bool InGroup(const PageFlowPlan& plan, std::uint64_t index, bool paragraph) const {
    for (std::size_t g = 0; g < plan.nativeGraphicGroups.size(); ++g) {
      const auto& group = plan.nativeGraphicGroups[g];
      // Membership counts only for groups really written; the members of an unplaced group stay in
      // the positioned layer.
      if (groups[g] && Contains(paragraph ? group.paragraphs : group.shapes, index)) return true;
    }
    return false;
  }
};

// The page is nothing but native flow: no anchor paragraph is written.
bool FlowsDirectly(const layout::Page& page, const PageFlowPlan& plan, bool nothing_to_anchor) {
  // Stricter than having nothing to anchor: a page with a shape or picture keeps its anchor even
  // if the plan writes that element elsewhere. Tables must all have an empty reason, and every
  // link region needs its native bit.
  return nothing_to_anchor && page.text_runs.empty() && plan.paragraphReasons.size() == page.paragraphs.size() &&
         page.shapes.empty() && page.images.empty() &&
         std::all_of(plan.tableReasons.begin(), plan.tableReasons.end(),
                     [](const std::string& reason) { return reason.empty(); }) &&
         (page.link_regions.empty() ||
          (plan.nativeLinks.size() >= page.link_regions.size() &&
           std::all_of(plan.nativeLinks.begin(), plan.nativeLinks.begin() + static_cast<std::ptrdiff_t>(
                                                                              page.link_regions.size()),
                       [](bool bit) { return bit; }))) &&
         page.attachments.empty();
}

}  // namespace

// The document needs at least one page, because the closing section is built from the last one.
// Blocks are appended in page order, and section state carries over from page to page.
void LayoutPageLockedStory(const Document& document, NaturalStoryLayout& story) {
  const auto& pages = document.pages;
  const std::uint64_t count = pages.size();
  bool section_emitted = false;
  // First page of the section still open; its page label goes into the break that closes the
  // section.
  std::uint64_t section_first = 0;
  const PageFlowPlan no_plan;
  auto plan_of = [&](std::uint64_t i) -> const PageFlowPlan* {
    // Pages past the end of the plan list have no plan, which is handled like a plan that is not
    // enabled, save for margins, omitted shapes and decorations.
    return i < document.page_flow_plans.size() ? &document.page_flow_plans[i] : nullptr;
  };

  for (std::uint64_t i = 0; i < count; ++i) {
    core::PollConversion();  // cancel and memory limit, once per page
    const auto& page = pages[i];
    const PageFlowPlan* plan = plan_of(i);
    const bool enabled = plan && plan->enabled;
    const PageFlowPlan* next = plan_of(i + 1);
    // A page after the first gets a page break before it only where no section break separates the
    // two, so the same boundary is not broken twice. Without an enabled plan the default one
    // stands in.
    PageNaturalContext context{
        .document = document,
        .page = page,
        .plan = enabled ? *plan : no_plan,
        .story = story,
        .page_break_before = i > 0 && !NeedsSectionBetweenPages(document, i - 1, i),
        .page_index = i,
        .complete_flow_order = enabled && IsCompleteFlowOrder(*plan),
        .multi_column = enabled && plan->flow.column_count > 1,
        .section_after = i + 1 < count && NeedsSectionBetweenPages(document, i, i + 1),
        .next_multi_column = i + 1 < count && next && next->enabled && next->flow.column_count > 1,
        .section_emitted = section_emitted,
        .section_first = section_first,
    };
    // Declared outside the branch because the context keeps a pointer to its content until the
    // page is done.
    std::optional<PageNaturalPlacements> native;
    if (enabled) native = PlacePageNaturalBlocks(document, page, *plan);
    context.placements = native ? &*native : nullptr;
    const WrittenNaturally written(page, plan, context.placements);

    // Gathering, in kind order; elements the plan places elsewhere are left out.
    std::vector<GatheredItem> items;
    // Margin roles remove elements from the page only when the plan really has margin content;
    // otherwise they are anchored here like the rest.
    const bool margin_body = plan && plan->hasMarginContent;
    for (std::uint64_t s = 0; s < page.shapes.size(); ++s) {
      if (plan && (Contains(plan->omittedWhiteCanvasShapes, s) || IsDecoration(*plan, s, false) ||
                   (margin_body && NonZeroAt(plan->shapeMarginRoles, s)) || written.InGroup(*plan, s, false)))
        continue;
      items.push_back({page.shapes[s].paint_order, PositionedItemKind::kShape, &page.shapes[s]});
    }
    for (std::uint64_t p = 0; p < page.images.size(); ++p) {
      if ((plan && IsDecoration(*plan, p, true)) || written.images[p]) continue;
      items.push_back({page.images[p].paint_order, PositionedItemKind::kPicture, &page.images[p]});
    }
    for (const auto& run : page.text_runs) items.push_back({run.paint_order, PositionedItemKind::kTextRun, &run});
    for (std::uint64_t p = 0; p < page.paragraphs.size(); ++p) {
      if ((plan && ((margin_body && NonZeroAt(plan->paragraphMarginRoles, p)) || written.InGroup(*plan, p, true))) ||
          written.paragraphs[p])
        continue;
      for (const auto* piece : SplitPositionedParagraph(page, page.paragraphs[p], story))
        items.push_back({ParagraphKey(*piece), PositionedItemKind::kParagraph, piece, p});
    }
    for (std::uint64_t t = 0; t < page.tables.size(); ++t) {
      if (written.tables[t]) continue;
      items.push_back({page.tables[t].max_paint_order, PositionedItemKind::kTable, &page.tables[t]});
    }
    for (std::uint64_t l = 0; l < page.link_regions.size(); ++l) {
      // Links count as native only under an enabled plan, whereas margin links are left out under
      // a disabled one as well.
      if (plan && ((margin_body && NonZeroAt(plan->linkMarginRoles, l)) || (enabled && IsNativeLink(*plan, l))))
        continue;
      items.push_back({page.link_regions[l].paint_order, PositionedItemKind::kLinkRegion, &page.link_regions[l]});
    }
    for (const auto& a : page.attachments) items.push_back({a.paint_order, PositionedItemKind::kAttachment, &a});

    if (enabled && FlowsDirectly(page, *plan, items.empty())) {
      // The flag tells the native planner whether anchor blocks precede its own: false here, true
      // at the end of the loop.
      PlanPageNaturalBlocks(context, false);
      continue;
    }

    PageAnchorStartBlock start{i, context.page_break_before, false, std::nullopt};
    const bool nothing_else = page.text_runs.empty() && page.paragraphs.empty() && page.tables.empty() &&
                              page.images.empty() && page.link_regions.empty() && page.attachments.empty();
    // With no enabled plan, a section that ends at this page is closed in the anchor paragraph,
    // and the next one starts at page i + 1. A following page with several columns also needs this
    // break.
    if (!enabled && (context.section_after || context.next_multi_column)) {
      start.section = MakeSectionBreak(page, 1, !section_emitted, 0.0, nullptr,
                                       pages[section_first].page_label, false);
      section_emitted = true;
      section_first = i + 1;
      if (nothing_else && page.shapes.empty()) start.space_run = true;
    }
    if (plan && !page.shapes.empty() && nothing_else) {
      bool all_omitted = true;
      // A page whose shapes are all left out as white canvas has nothing to show either, so it
      // gets the space run like an empty page; one remaining shape prevents this.
      for (std::uint64_t s = 0; s < page.shapes.size(); ++s)
        all_omitted = all_omitted && Contains(plan->omittedWhiteCanvasShapes, s);
      if (all_omitted) start.space_run = true;
    }
    story.blocks.emplace_back(std::move(start));

    // Has to run before the sort, since it exchanges the keys the sort uses.
    KeyListParagraphs(page, items);
    // One unknown order makes the whole page keep its gathering order: shapes, pictures, text
    // runs, paragraphs, tables, links, attachments. When sorted, equal keys still keep that order.
    const bool sorted =
        std::all_of(items.begin(), items.end(), [](const GatheredItem& it) { return it.key != 0; });
    if (sorted)
      std::stable_sort(items.begin(), items.end(),
                       [](const GatheredItem& a, const GatheredItem& b) { return a.key < b.key; });

    std::vector<PositionedItemBlock> blocks;
    blocks.reserve(items.size());
    for (const auto& item : items) {
      PositionedItemBlock block{item.element, item.kind, false, false, page.width};
      if (enabled && item.kind == PositionedItemKind::kPicture) {
        const auto* image = static_cast<const layout::Image*>(item.element);
        // Without a paint order there is nothing to compare with the text, so the picture stays in
        // front.
        if (image->paint_order != 0)
          block.behind_text = IsBehindFlowingText(
              page, *plan, BoxOf(image->left, image->top, image->width, image->height), image->paint_order,
              false, 0.0, [image](const layout::LayoutTable& table) { return IsImageBehindTable(*image, table); });
      } else if (enabled && item.kind == PositionedItemKind::kShape) {
        const auto* shape = static_cast<const layout::Shape*>(item.element);
        if (shape->paint_order != 0)
          block.behind_text = IsBehindFlowingText(
              page, *plan, BoxOf(shape->left, shape->top, shape->width, shape->height), shape->paint_order,
              shape->strokes, shape->stroke_width,
              [shape](const layout::LayoutTable& table) { return IsShapeBehindTable(*shape, table); });
      } else if (item.kind == PositionedItemKind::kParagraph) {
        const auto* paragraph = static_cast<const layout::Paragraph*>(item.element);
        // A margin role marks the paragraph whether or not the margin
        // stories took it; cut lines stand for their source paragraph.
        const bool margin_role = plan && NonZeroAt(plan->paragraphMarginRoles, item.paragraph);
        // On a page of 600 by 800 pt a paragraph is wide above 420 pt, and then lies in the edge
        // band if its top is above 48 or below 752. A margin role is enough by itself, whatever
        // the width.
        const bool wide = paragraph->width > 0.7 * page.width;
        block.edge_band = margin_role || (wide && (paragraph->top < kEdgeBand ||
                                                   paragraph->top > page.height - kEdgeBand));
      }
      blocks.push_back(block);
    }
    // Runs after every block has its first answer, because one item going behind the text can take
    // others with it. It is skipped when the paint orders are incomplete.
    if (enabled && sorted) ResolveLayering(page, *plan, blocks);
    for (const auto& block : blocks) story.blocks.emplace_back(block);
    story.blocks.emplace_back(PageAnchorEndBlock{});
    // The flow starts 0.05 pt below the anchor paragraph's 1-twip line.
    if (enabled) PlanPageNaturalBlocks(context, true);
  }

  // Closing section of the document.
  const auto& last = pages[count - 1];
  // Stays empty unless there is a plan for every page and the last one is enabled. It is a copy,
  // so the changes below leave the plan as it was.
  std::optional<DocumentFlow> flow;
  const bool plans_for_every_page = document.page_flow_plans.size() >= count;
  if (plans_for_every_page && document.page_flow_plans[count - 1].enabled) {
    const PageFlowPlan& plan = document.page_flow_plans[count - 1];
    flow = plan.flow;
    // The columns of a complete flow order were written as a layout table.
    if (IsCompleteFlowOrder(plan)) {
      // With the columns already in a table, the section around it must be plain: one column, no
      // full-width lead, no section tops and no top margin.
      ReduceToOneColumn(*flow);
      flow->leading_full_width_entries = 0;
      flow->section_tops.clear();
      flow->top_margin = 0.0;
    }
  }
  // The proof stored at the last page's index; a shorter list simply means there is none.
  const PageContinuation* proof =
      count - 1 < story.boundary_proofs.size() ? &story.boundary_proofs[count - 1] : nullptr;
  const bool proven = proof && proof->enabled;
  const bool continuous = flow && (flow->leading_full_width_entries != 0 || proven);
  // 2 stands for a continuous section; otherwise a last page with a flow gives 1 in a document of
  // two or more pages, and the rest get 0. A proof without a flow does not make the section
  // continuous.
  const std::int32_t type = continuous ? 2 : (flow && count >= 2 ? 1 : 0);
  double top = 0.0;
  // A proven continuation sets the top even when there is no flow. Otherwise a continuous section
  // takes the flow's top margin, and any other takes its first section top if it has one.
  if (proven) {
    top = proof->section_top;
  } else if (flow) {
    top = continuous || flow->section_tops.empty() ? flow->top_margin : flow->section_tops.front();
  }
  // The bound keeps the label lookup on an existing page even if the open section's start lies
  // past the last one.
  AppendSectionBreak(story, last, type, !section_emitted, top, flow ? &*flow : nullptr,
                     pages[std::min(section_first, count - 1)].page_label, false);
}

}  // namespace nxpdf::docx
