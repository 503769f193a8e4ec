/*
 * Turns the runs of tagged block elements into paragraphs and hands the runs left over to the
 * line-geometry recogniser. GroupStructureElements is the entry point and its order matters:
 * outline strokes are folded into bold text first, blank runs then leave, and only after that are
 * baselines and run indexes taken, since both refer to positions in the run list. Runs are
 * gathered per element id, and a group becomes a paragraph only if all of its runs agree and are
 * usable. A refused group keeps its runs in the page, so its text is still seen by the geometry
 * pass.
 */
#include "layout/analysis/structure/structure_groups.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "layout/analysis/baselines.h"
#include "layout/box.h"
#include "layout/analysis/erase_positions.h"
#include "layout/analysis/structure/boxed_urls.h"
#include "layout/analysis/structure/list_items.h"
#include "layout/analysis/structure/paragraphs.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {


bool IsCellRole(const std::string& type) { return type == "TD" || type == "TH"; }

// Id 0 yields no key, so a run under such an element counts as untagged.
std::optional<StructureGroupKey> KeyOf(const StructureTag& entry, std::string role) {
  if (entry.element_id == 0) return std::nullopt;
  return StructureGroupKey{static_cast<std::uint32_t>(entry.element_id), entry.structure_order, std::move(role)};
}

// Runs gathered for one element id. `run_indexes` are positions in page.text_runs and hold only
// while no run is removed from that list.
struct StructureGroup {
  std::uint32_t element_id = 0;
  std::uint64_t structure_order = 0;
  std::string role;
  // Once false it is never set back: a single conflicting or unusable run refuses the whole group.
  bool consistent = true;
  Box bounds = EmptyBox();
  std::vector<std::uint64_t> run_indexes;
};

// Paint order 0 is refused because the outline search starts at the next order and would claim
// whatever shape has order 1.
bool MayCarryOutline(const TextRun& run) {
  return !run.text.empty() && run.has_fill && !run.has_stroke && !run.is_annotation_text && !run.container_wrap &&
         !run.container_fill.present && !run.container_border.present && run.paint_order != 0 &&
         !(run.width <= 0.0) && !(run.height <= 0.0) && !(run.font_size <= 0.0) && std::fabs(run.rotation) <= 0.1;
}

}  // namespace

// A cell wins over any other block on the path. For P followed by TD the key has the id of the P
// but the role TD, so each paragraph of a cell stays separate and is still marked as cell text.
std::optional<StructureGroupKey> FindStructureElementTag(const TextRun& run) {
  const std::vector<StructureTag>& path = run.semantic_path;
  const auto cell = std::find_if(path.begin(), path.end(),
                                 [](const StructureTag& entry) { return IsCellRole(entry.structure_type); });
  if (cell != path.end()) {
    for (auto entry = path.begin(); entry != cell; ++entry) {
      if (IsTextBlockRole(entry->structure_type) && entry->element_id != 0) return KeyOf(*entry, cell->structure_type);
    }
    return KeyOf(*cell, cell->structure_type);
  }
  const auto block = std::find_if(path.begin(), path.end(),
                                  [](const StructureTag& entry) { return IsTextBlockRole(entry.structure_type); });
  // The first text block decides even when its id is 0; the list item search below is then not
  // reached.
  if (block != path.end()) return KeyOf(*block, block->structure_type);
  for (const StructureTag& entry : path) {
    if (entry.structure_type == "LI" && entry.element_id != 0) return KeyOf(entry, "P");
  }
  return std::nullopt;
}

bool IsOutlineStrokeOfRun(const Shape& shape, const TextRun& run, const Shape* first) {
  if (!shape.strokes || shape.fills || shape.analysis_excluded || shape.blend_mode != kBlendNormal) return false;
  if (shape.stroke_rgb != run.fill_color || shape.stroke_alpha != run.fill_alpha || shape.stroke_shape_alpha != 1.0 ||
      !shape.dash.empty()) {
    return false;
  }
  // The negated comparison also turns away a NaN width.
  if (shape.path.size() < 5 || !std::isfinite(shape.stroke_width) || !(shape.stroke_width > 0.0)) return false;
  // Slack for the pen reaching past the run's box: 1.8 at size 12, and the floor of 0.75 for sizes
  // below 5.
  const double e = std::max(0.15 * run.font_size, 0.75);
  const Box box = RunBox(run);
  if (!(shape.left >= box.left - e && shape.top >= box.top - e && shape.left + shape.width <= box.right + e &&
        shape.top + shape.height <= box.bottom + e)) {
    return false;
  }
  if (first) {
    return shape.stroke_rgb == first->stroke_rgb && std::fabs(shape.stroke_width - first->stroke_width) <= 0.01 &&
           std::fabs(shape.stroke_alpha - first->stroke_alpha) <= 0.001 && shape.line_cap == first->line_cap &&
           shape.line_join == first->line_join && std::fabs(shape.miter_limit - first->miter_limit) <= 0.01 &&
           shape.dash.size() == first->dash.size();
  }
  return true;
}

Page MarkOutlineBoldRuns(Page page) {
  if (page.text_runs.empty() || page.shapes.empty()) return page;
  // Shapes by paint order, one sorted array rather than a hash node per
  // shape; an order that two shapes share names neither.
  constexpr std::size_t kShared = std::numeric_limits<std::size_t>::max();
  std::vector<std::pair<std::uint64_t, std::size_t>> by_order;
  by_order.reserve(page.shapes.size());
  for (std::size_t s = 0; s < page.shapes.size(); ++s) {
    if (page.shapes[s].paint_order != 0) by_order.emplace_back(page.shapes[s].paint_order, s);
  }
  std::sort(by_order.begin(), by_order.end());
  std::size_t distinct = 0;
  // Compacts in place. Orders 7, 7, 9 become 7 marked kShared and 9 with its shape index.
  for (std::size_t k = 0; k < by_order.size(); ++k) {
    if (distinct > 0 && by_order[distinct - 1].first == by_order[k].first) {
      by_order[distinct - 1].second = kShared;
    } else {
      by_order[distinct++] = by_order[k];
    }
  }
  by_order.resize(distinct);
  const auto shape_at = [&by_order](std::uint64_t order) -> const std::pair<std::uint64_t, std::size_t>* {
    // Index 0 is the smallest second member, so the search lands on the entry with this order if
    // there is one.
    const auto it = std::lower_bound(by_order.begin(), by_order.end(), std::make_pair(order, std::size_t{0}));
    return it != by_order.end() && it->first == order ? &*it : nullptr;
  };

  std::vector<std::uint8_t> taken(page.shapes.size(), 0);
  bool any_taken = false;
  std::vector<std::size_t> outline;
  for (TextRun& run : page.text_runs) {
    if (!MayCarryOutline(run)) continue;
    outline.clear();
    // Outline paths must follow the run at consecutive paint orders; the first gap, shared order,
    // taken shape or mismatch ends the walk. The test against 0 stops it when the order wraps
    // around.
    for (std::uint64_t order = run.paint_order + 1; order != 0; ++order) {
      const auto* it = shape_at(order);
      // kShared must be tested before `taken` is read, as it is no valid index.
      if (it == nullptr || it->second == kShared || taken[it->second]) break;
      const Shape& shape = page.shapes[it->second];
      if (!IsOutlineStrokeOfRun(shape, run, outline.empty() ? nullptr : &page.shapes[outline.front()])) break;
      outline.push_back(it->second);
    }
    if (outline.empty()) continue;
    Box united = EmptyBox();
    for (const std::size_t s : outline) {
      const Shape& shape = page.shapes[s];
      united = UnionBox(united, {shape.left, shape.top, shape.left + shape.width, shape.top + shape.height});
    }
    const double e = std::max(0.15 * run.font_size, 0.75);
    // Together the paths must span the run, so a stroke under a few glyphs does not make it bold.
    // The share of 0.7 matters for narrow runs: at size 12 and width 6 the edge slack alone would
    // accept a span of 2.4, while this asks for 4.2.
    if (IsFiniteNonEmptyBox(united.left, united.top, united.right, united.bottom) && united.left <= run.left + e &&
        united.right >= run.left + run.width - e && united.top <= run.top + e &&
        united.bottom >= run.top + 0.5 * run.font_size && united.right - united.left >= 0.7 * run.width) {
      run.bold = true;
      // Shapes are claimed only on success, so a refused run leaves them for a later one.
      for (const std::size_t s : outline) taken[s] = 1;
      any_taken = true;
    }
  }
  // Erasing waits until all runs are done because `by_order` and `taken` refer to shape positions.
  if (any_taken) ErasePositions(page.shapes, [&](std::size_t s) { return taken[s] != 0; });
  return page;
}

Page GroupStructureElements(Page page) {
  page = MarkOutlineBoldRuns(std::move(page));
  std::erase_if(page.text_runs, [](const TextRun& run) { return IsBlankTextRun(run); });
  // Without runs there are neither groups nor line blocks to make.
  if (page.text_runs.empty()) return MergeBoxedUrlLines(std::move(page));
  std::vector<double> baselines;
  AnalyseRunBaselines(page.text_runs, baselines);

  // Ordered by element id, which is also the order in which the paragraphs are appended.
  std::map<std::uint32_t, StructureGroup> groups;
  for (std::uint64_t i = 0; i < page.text_runs.size(); ++i) {
    const TextRun& run = page.text_runs[i];
    std::optional<StructureGroupKey> key = FindStructureElementTag(run);
    if (!key) continue;
    auto it = groups.find(key->element_id);
    if (it == groups.end()) {
      // At the limit new elements get no group and their runs stay loose, while existing groups
      // still take runs.
      if (groups.size() >= kMaxStructureGroups) continue;
      StructureGroup group;
      group.element_id = key->element_id;
      group.structure_order = key->structure_order;
      group.role = std::move(key->role);
      it = groups.emplace(group.element_id, std::move(group)).first;
    } else if (key->structure_order != it->second.structure_order || key->role != it->second.role) {
      it->second.consistent = false;
    }
    StructureGroup& group = it->second;
    // The same usable-run test as list items: text, no annotation or
    // container, no exact placement, upright, a finite non-empty box.
    if (IsListEligibleRun(run) && group.run_indexes.size() < kMaxRunsPerStructureGroup) {
      group.run_indexes.push_back(i);
      group.bounds = UnionBox(group.bounds, RunBox(run));
    } else {
      // A run beyond the size limit also lands here, so an oversized element is refused whole
      // rather than cut short.
      group.consistent = false;
    }
  }

  // Nearly every run of a tagged page joins a group: one flag per run
  // instead of a tree node each.
  std::vector<bool> used;
  bool any_used = false;
  std::vector<const TextRun*> members;
  for (const auto& [id, group] : groups) {
    const Box& b = group.bounds;
    // The box may stand out of the page by one point at most on each side.
    if (!group.consistent || group.run_indexes.empty() || !IsFiniteNonEmptyBox(b.left, b.top, b.right, b.bottom) ||
        b.left < -1.0 || b.top < -1.0 || b.right > page.width + 1.0 || b.bottom > page.height + 1.0) {
      continue;
    }
    Paragraph paragraph;
    paragraph.role = group.role;
    paragraph.structure_order = group.structure_order;
    paragraph.is_table_cell = IsCellRole(group.role);
    Box box = EmptyBox();
    std::uint64_t paint_order = std::numeric_limits<std::uint64_t>::max();
    members.clear();
    for (const std::uint64_t index : group.run_indexes) {
      const TextRun& run = page.text_runs[index];
      box = UnionBox(box, RunBox(run));
      paint_order = std::min(paint_order, run.paint_order);
      members.push_back(&run);
    }
    // Each run belongs to one group, so it moves, straight into its place in
    // reading order; RemoveFlaggedRuns drops what is left of it.
    paragraph.runs.reserve(members.size());
    // The positions are worked out once, before the first run is moved from. Moved runs keep their
    // slots, so the indexes of later groups stay valid.
    for (const std::size_t position : ReadingOrderPositions(members)) {
      const std::uint64_t index = group.run_indexes[position];
      paragraph.runs.push_back(std::move(page.text_runs[index]));
      if (used.empty()) used.resize(page.text_runs.size(), false);
      used[index] = true;
      any_used = true;
    }
    paragraph.left = std::max(box.left, 0.0);
    paragraph.top = std::max(box.top, 0.0);
    // Measured from the clamped left edge, so the right edge stays put: a box from -0.5 to 100
    // gives left 0 and width 100.
    paragraph.width = box.right - paragraph.left;
    paragraph.height = box.bottom - paragraph.top;
    paragraph.paint_order = paint_order;
    page.paragraphs.push_back(std::move(paragraph));
  }

  // When no tagged group took runs the list is the one just marked.
  const bool list_unchanged = !any_used;
  // Removal shifts the remaining runs, so `baselines` no longer matches them and the call below
  // has to work them out anew.
  if (any_used) RemoveFlaggedRuns(page, used);
  return MergeBoxedUrlLines(list_unchanged ? RecognizeParagraphsWithCurrentBaselines(std::move(page), baselines)
                                           : RecognizeParagraphs(std::move(page)));
}

}  // namespace nxpdf::layout
