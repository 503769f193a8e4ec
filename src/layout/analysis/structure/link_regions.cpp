#include "layout/analysis/structure/link_regions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "layout/analysis/source_text.h"
#include "layout/analysis/stable_sort.h"

namespace nxpdf::layout {

namespace {

// Region-run pairs one page may cost; pages beyond it get no links.
constexpr std::uint64_t kRegionRunPairBound = 0x400000;
// Paragraph and run visits the shrinking of tall regions may cost.
constexpr std::uint64_t kShrinkSteps = 0x400000;
constexpr std::size_t kMaxNormalizedRegions = 4096;

struct OwnedRun {
  TextRun* run = nullptr;
  std::uint64_t group = 0;
};

// Every run of the page once: paragraph label runs and runs (one group per
// paragraph), the page's own runs (one group together: each is a box of its
// own, so a link over several of them links each box, as a URL broken over
// two positioned lines is), then table cell runs (one group per cell).
std::vector<OwnedRun> CollectRunOwnerGroups(Page& page) {
  std::vector<OwnedRun> runs;
  std::uint64_t group = 0;
  for (Paragraph& paragraph : page.paragraphs) {
    for (TextRun& run : paragraph.label_runs) runs.push_back({&run, group});
    for (TextRun& run : paragraph.runs) runs.push_back({&run, group});
    ++group;
  }
  for (TextRun& run : page.text_runs) runs.push_back({&run, group});
  ++group;
  for (LayoutTable& table : page.tables) {
    for (LayoutTableCell& cell : table.cells) {
      for (TextRun& run : cell.runs) runs.push_back({&run, group});
      ++group;
    }
  }
  return runs;
}

template <typename Visit>
void ForEachPageRun(const Page& page, Visit&& visit) {
  for (const Paragraph& paragraph : page.paragraphs) {
    for (const TextRun& run : paragraph.label_runs) visit(run);
    for (const TextRun& run : paragraph.runs) visit(run);
  }
  for (const TextRun& run : page.text_runs) visit(run);
  for (const LayoutTable& table : page.tables)
    for (const LayoutTableCell& cell : table.cells)
      for (const TextRun& run : cell.runs) visit(run);
}

bool IsNear(double a, double b) { return std::abs(a - b) <= 0.5; }

// Quad points, when given, must be the region's own four corners in
// perimeter order: a rotated or crossed quadrilateral is not a rectangle of
// text.
bool HasRectangleQuadPoints(const LinkRegion& region) {
  const auto& points = region.quad_points;
  if (points.empty()) return true;
  if (points.size() != 4) return false;
  std::array<bool, 4> corners{};
  for (std::size_t j = 0; j < 4; ++j) {
    const auto& point = points[j];
    const auto& next = points[(j + 1) % 4];
    if (std::abs(next[0] - point[0]) > 0.5 && std::abs(next[1] - point[1]) > 0.5) return false;
    int column = 0;
    if (IsNear(point[0], region.left())) {
      column = 0;
    } else if (IsNear(point[0], region.left() + region.width())) {
      column = 1;
    } else {
      return false;
    }
    int row = 0;
    if (IsNear(point[1], region.top())) {
      row = 0;
    } else if (IsNear(point[1], region.top() + region.height())) {
      row = 1;
    } else {
      return false;
    }
    corners[static_cast<std::size_t>(row * 2 + column)] = true;
  }
  return std::all_of(corners.begin(), corners.end(), [](bool seen) { return seen; });
}

// Runs that are not text on the page's flow never take a link.
bool CanTakeLink(const TextRun& run) {
  return !run.text.empty() && !run.is_annotation_text && !run.container_fill.present &&
         !run.container_border.present && !run.container_wrap && std::isfinite(run.left) &&
         std::isfinite(run.top) && std::isfinite(run.width) && std::isfinite(run.height) &&
         std::isfinite(run.font_size) && run.width > 0.0 && run.height > 0.0 && run.font_size > 0.0 &&
         std::abs(run.rotation) <= 0.5;
}

// The glyph ink where it is what the reader sees, else the run's box.
std::array<double, 4> LinkTestBox(const TextRun& run) {
  const std::array<double, 4> plain{run.left, run.top, run.left + run.width, run.top + run.height};
  if (!run.source_geometry || !run.source_geometry->has_ink_box || run.has_stroke || run.underline ||
      run.strikethrough) {
    return plain;
  }
  const auto& ink = run.source_geometry->ink_box;
  if (!std::all_of(ink.begin(), ink.end(), [](double v) { return std::isfinite(v); }) || !(ink[2] > ink[0]) ||
      !(ink[3] > ink[1])) {
    return plain;
  }
  return ink;
}

// The run overlaps the region across and along enough to be a candidate.
bool TouchesRegion(const TextRun& run, double left, double top, double right, double bottom) {
  const double horizontal = std::min(run.left + run.width, right) - std::max(run.left, left);
  const double vertical = std::min(run.top + run.height, bottom) - std::max(run.top, top);
  return horizontal > 0.0 && vertical >= std::min(0.25 * run.height, 2.0);
}

// The runs a usable region takes, or nothing when it fails.
bool CollectRegionRuns(const LinkRegion& region, const std::vector<OwnedRun>& owned,
                       std::vector<const OwnedRun*>& taken) {
  const double left = region.left();
  const double top = region.top();
  const double right = left + region.width();
  const double bottom = top + region.height();
  for (const OwnedRun& entry : owned) {
    const TextRun& run = *entry.run;
    if (!CanTakeLink(run) || !TouchesRegion(run, left, top, right, bottom)) continue;
    // A run the link's edge only grazes (the closing bracket after a
    // citation) has no character under the link, and is not its text.
    const std::vector<CharacterSpan> spans = CharacterSpans(run);
    const CoveredCharacters covered = CharactersUnder(spans, left, right);
    if (covered.last == covered.first) continue;
    const std::array<double, 4> box = LinkTestBox(run);
    const double slack = std::max(0.3 * run.font_size, 2.0);
    const bool whole = covered.first == 0 && covered.last == spans.size();
    // A link drawn over the middle of taller text (a formula's sign, a
    // heading's capitals) still covers it.
    const double middle = 0.5 * (box[1] + box[3]);
    const bool across = (box[1] >= top - slack && box[3] <= bottom + slack) || (middle >= top && middle <= bottom);
    // Ink whose middle lies above or below the link (the arrow under a label
    // set over it, a tall bracket beside it) is not its text, however far its
    // edge reaches in.
    if (!across) continue;
    if (!whole) return false;  // the link covers the run only partly
    if (!taken.empty() && taken.front()->group != entry.group) return false;
    taken.push_back(&entry);
  }
  return !taken.empty();
}

struct MergedRegion {
  LinkRegion region;
  std::size_t first = 0;
  std::size_t members = 1;
};

bool RegionBefore(const LinkRegion& a, bool usable_a, const LinkRegion& b, bool usable_b) {
  if (usable_a != usable_b) return usable_a;
  if (!usable_a) return false;
  if (a.uri != b.uri) return a.uri < b.uri;
  if (a.target != b.target) return a.target < b.target;
  if (a.top() != b.top()) return a.top() < b.top();
  if (a.height() != b.height()) return a.height() < b.height();
  return a.left() < b.left();
}

bool CanMergeRegions(const LinkRegion& last, const LinkRegion& next, const Page& page) {
  return IsUsableLinkRegion(last, page) && IsUsableLinkRegion(next, page) && last.quad_points.empty() &&
         next.quad_points.empty() && last.uri == next.uri && last.target == next.target &&
         std::abs(next.top() - last.top()) <= 0.5 && std::abs(next.height() - last.height()) <= 0.5 &&
         next.left() <= last.left() + last.width() + 0.5 && next.left() + next.width() >= last.left() - 0.5;
}

// Steps of the paragraph scan; false once the budget is used up.
class StepBudget {
 public:
  bool Take() {
    if (left_ == 0) return false;
    --left_;
    return true;
  }

 private:
  std::uint64_t left_ = kShrinkSteps;
};

enum class Shrink { kKeep, kCut, kOutOfBudget };

// Finds the one paragraph at the bottom of a merged region much taller than
// its text, and cuts the region down to it.
Shrink ShrinkToBottomLine(LinkRegion& region, const Page& page, StepBudget& budget) {
  const Paragraph* match = nullptr;
  double match_size = 0.0;
  for (const Paragraph& paragraph : page.paragraphs) {
    if (!budget.Take()) return Shrink::kOutOfBudget;
    double size = 0.0;
    for (const TextRun& run : paragraph.runs) {
      if (!budget.Take()) return Shrink::kOutOfBudget;
      size = std::max(size, run.font_size);
    }
    if (paragraph.runs.empty() || !std::isfinite(paragraph.left) || !std::isfinite(paragraph.top) ||
        !std::isfinite(paragraph.width) || !std::isfinite(paragraph.height) || !(paragraph.width > 0.0) ||
        !(paragraph.height > 0.0) || !(size > 0.0)) {
      continue;
    }
    const double margin = std::max(0.5 * size, 2.0);
    if (region.height() > 3.0 * size && paragraph.height <= 2.0 * size &&
        paragraph.width >= 0.8 * region.width() && paragraph.left >= region.left() - margin &&
        paragraph.left + paragraph.width <= region.left() + region.width() + margin &&
        std::abs(paragraph.top + paragraph.height - (region.top() + region.height())) <= margin) {
      if (match != nullptr) return Shrink::kKeep;  // two lines fit: which one is the link is unclear
      match = &paragraph;
      match_size = size;
    }
  }
  if (match == nullptr) return Shrink::kKeep;
  const double top = std::max(match->top - 0.3 * match_size, 0.0);
  const double bottom = std::min(match->top + match->height + 0.3 * match_size, page.height);
  region.y0 = top;
  region.y1 = bottom;
  return Shrink::kCut;
}

}  // namespace

std::vector<CharacterSpan> CharacterSpans(const TextRun& run) {
  std::vector<CharacterSpan> spans;
  const std::string& text = run.text;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    spans.push_back({i, next, 0.0, 0.0});
    i = next;
  }
  const TextRun::SourceGeometry* geometry = run.source_geometry.get();
  const bool exact = geometry != nullptr && !geometry->inexact && !geometry->actual_text &&
                     geometry->glyph_offsets.size() == spans.size();
  const double share = run.width / static_cast<double>(std::max<std::size_t>(spans.size(), 1));
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const double start = exact ? geometry->glyph_offsets[k] : share * static_cast<double>(k);
    const double stop = k + 1 < spans.size() ? (exact ? geometry->glyph_offsets[k + 1] : share * static_cast<double>(k + 1))
                                             : run.width;
    spans[k].x0 = run.left + start;
    spans[k].x1 = run.left + std::max(stop, start);
  }
  return spans;
}

CoveredCharacters CharactersUnder(std::span<const CharacterSpan> spans, double left, double right) {
  CoveredCharacters covered{spans.size(), 0, spans.size()};
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const double middle = 0.5 * (spans[k].x0 + spans[k].x1);
    if (middle < left || middle > right) continue;
    covered.first = std::min(covered.first, k);
    covered.last = k + 1;
  }
  if (covered.last == 0) covered.first = 0;
  return covered;
}

bool IsUsableLinkRegion(const LinkRegion& region, const Page& page) {
  const double left = region.left();
  const double top = region.top();
  const double width = region.width();
  const double height = region.height();
  return region.uri.empty() != region.target.empty() && std::isfinite(left) && std::isfinite(top) &&
         std::isfinite(width) && std::isfinite(height) && left >= -0.5 && top >= -0.5 && width > 0.0 &&
         height > 0.0 && left + width <= page.width + 0.5 && top + height <= page.height + 0.5 &&
         region.paint_order != 0;
}

void NormalizeLinkRegions(Page& page) {
  const std::vector<LinkRegion>& regions = page.link_regions;
  if (regions.size() < 2 || regions.size() > kMaxNormalizedRegions) return;
  std::vector<bool> usable(regions.size());
  std::vector<std::size_t> order(regions.size());
  for (std::size_t i = 0; i < regions.size(); ++i) {
    usable[i] = IsUsableLinkRegion(regions[i], page);
    order[i] = i;
  }
  StableSort(order, [&](std::size_t a, std::size_t b) { return RegionBefore(regions[a], usable[a], regions[b], usable[b]); });

  std::vector<MergedRegion> merged;
  for (const std::size_t position : order) {
    const LinkRegion& next = regions[position];
    if (!merged.empty() && CanMergeRegions(merged.back().region, next, page)) {
      MergedRegion& last = merged.back();
      const double right = std::max(last.region.x1, next.x1);
      last.region.x0 = std::min(last.region.x0, next.x0);
      last.region.x1 = right;
      last.region.paint_order = std::max(last.region.paint_order, next.paint_order);
      last.first = std::min(last.first, position);
      ++last.members;
    } else {
      merged.push_back({next, position, 1});
    }
  }

  StepBudget budget;
  for (MergedRegion& entry : merged) {
    if (entry.members < 2) continue;
    if (ShrinkToBottomLine(entry.region, page, budget) == Shrink::kOutOfBudget) return;
  }

  StableSort(merged, [](const MergedRegion& a, const MergedRegion& b) { return a.first < b.first; });
  std::vector<LinkRegion> normalized;
  normalized.reserve(merged.size());
  for (MergedRegion& entry : merged) normalized.push_back(std::move(entry.region));
  page.link_regions = std::move(normalized);
}

namespace {

// The run's geometry restated for one piece of it: the same font, matrix
// and baseline, so that the passes still find the piece's line (a raised
// note mark beside it looks for its line among such runs), but no glyph
// offsets, ink or drawn glyphs, which describe the whole run, and marked
// inexact, as its extent is a share of the run's rather than measured.
std::shared_ptr<const TextRun::SourceGeometry> PieceGeometry(const TextRun& run, const TextRun& piece,
                                                            bool ends_run) {
  const TextRun::SourceGeometry* whole = run.source_geometry.get();
  if (whole == nullptr) return nullptr;
  auto geometry = std::make_shared<TextRun::SourceGeometry>(*whole);
  const double shift = piece.left - run.left;
  for (std::array<double, 2>* point : {&geometry->origin, &geometry->baseline_point}) {
    (*point)[0] += shift * geometry->baseline_direction[0];
    (*point)[1] += shift * geometry->baseline_direction[1];
  }
  geometry->extent = piece.width;
  geometry->advance = piece.width;
  geometry->glyph_width_sum = 0.0;
  geometry->glyph_offsets.clear();
  geometry->glyph_sequences.clear();
  geometry->glyph_count = CountUtf8CodePoints(piece.text);
  if (!ends_run) {
    geometry->last_glyph_width.reset();
    geometry->trailing_whitespace_width = 0.0;
  }
  geometry->has_ink_box = false;
  geometry->inexact = true;
  return geometry;
}

// A piece of a run: its own text and extent, with the run's geometry
// restated for the piece.
TextRun LinkRunPiece(const TextRun& run, const CharacterSpan& first, const CharacterSpan& last,
                     std::uint32_t link_index) {
  TextRun piece = run;
  piece.text = run.text.substr(first.begin, last.end - first.begin);
  piece.left = first.x0;
  piece.width = std::max(last.x1 - first.x0, 0.0);
  piece.source_geometry = PieceGeometry(run, piece, last.end == run.text.size());
  piece.source_text = nullptr;
  piece.link_region_index = link_index;
  return piece;
}

// A run a split may cut: upright text placed freely, of more than one
// character.
bool CanSplitForLink(const TextRun& run) {
  return CanTakeLink(run) && !run.glyph_exact && run.rich_text_spans.empty() && run.text.size() > 1;
}

}  // namespace

void SplitRunsAtLinkEdges(Page& page) {
  const std::vector<LinkRegion>& regions = page.link_regions;
  if (regions.empty() || page.text_runs.empty() || regions.size() > 0xFFFFFFFFull ||
      regions.size() > kRegionRunPairBound / page.text_runs.size()) {
    return;
  }
  std::vector<std::size_t> usable;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (IsUsableLinkRegion(regions[i], page) && HasRectangleQuadPoints(regions[i])) usable.push_back(i);
  }
  if (usable.empty()) return;
  // Runs are marked where they are; only a page with a run to cut is
  // rebuilt, its other runs moved once.
  std::vector<std::pair<std::size_t, std::vector<TextRun>>> cuts;
  std::size_t pieces = 0;
  std::vector<CharacterSpan> spans;
  std::vector<std::uint32_t> marks;
  for (std::size_t r = 0; r < page.text_runs.size(); ++r) {
    TextRun& run = page.text_runs[r];
    if (!CanTakeLink(run)) continue;
    // Each character takes the one region its middle lies in; a character
    // under two regions, or under none, stays unmarked.
    spans.clear();
    marks.clear();
    for (const std::size_t i : usable) {
      const LinkRegion& region = regions[i];
      const double right = region.left() + region.width();
      if (!TouchesRegion(run, region.left(), region.top(), right, region.top() + region.height())) continue;
      if (spans.empty()) {
        spans = CharacterSpans(run);
        marks.assign(spans.size(), 0);
      }
      const CoveredCharacters covered = CharactersUnder(spans, region.left(), right);
      for (std::size_t k = covered.first; k < covered.last; ++k) {
        marks[k] = marks[k] == 0 ? static_cast<std::uint32_t>(i + 1) : 0xFFFFFFFFu;
      }
    }
    for (std::uint32_t& mark : marks) {
      if (mark == 0xFFFFFFFFu) mark = 0;
    }
    const bool uniform = std::all_of(marks.begin(), marks.end(), [&](std::uint32_t m) { return m == marks.front(); });
    if (marks.empty() || uniform || !CanSplitForLink(run)) {
      run.link_region_index = marks.empty() || !uniform ? 0 : marks.front();
      continue;
    }
    std::vector<TextRun> cut;
    for (std::size_t k = 0; k < spans.size();) {
      std::size_t end = k + 1;
      while (end < spans.size() && marks[end] == marks[k]) ++end;
      cut.push_back(LinkRunPiece(run, spans[k], spans[end - 1], marks[k]));
      k = end;
    }
    pieces += cut.size();
    cuts.emplace_back(r, std::move(cut));
  }
  if (cuts.empty()) return;
  std::vector<TextRun> runs;
  runs.reserve(page.text_runs.size() - cuts.size() + pieces);
  std::size_t next = 0;
  for (std::size_t r = 0; r < page.text_runs.size(); ++r) {
    if (next < cuts.size() && cuts[next].first == r) {
      for (TextRun& piece : cuts[next].second) runs.push_back(std::move(piece));
      ++next;
      continue;
    }
    runs.push_back(std::move(page.text_runs[r]));
  }
  page.text_runs = std::move(runs);
}

bool AssignRunsToRegions(Page& page) {
  const std::vector<OwnedRun> owned = CollectRunOwnerGroups(page);
  for (const OwnedRun& entry : owned) entry.run->link_region_index = 0;
  NormalizeLinkRegions(page);
  const std::vector<LinkRegion>& regions = page.link_regions;
  if (regions.empty()) return true;
  if (owned.empty()) return false;
  if (regions.size() > 0xFFFFFFFFull || regions.size() > kRegionRunPairBound / owned.size()) return false;

  std::vector<bool> failed(regions.size());
  std::vector<std::vector<const OwnedRun*>> taken(regions.size());
  std::map<const TextRun*, std::size_t> claims;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const LinkRegion& region = regions[i];
    if (!IsUsableLinkRegion(region, page) || !HasRectangleQuadPoints(region) ||
        !CollectRegionRuns(region, owned, taken[i])) {
      failed[i] = true;
      continue;
    }
    for (const OwnedRun* entry : taken[i]) {
      const auto [claim, added] = claims.emplace(entry->run, i);
      if (!added) {
        failed[claim->second] = true;
        failed[i] = true;
      }
    }
  }
  bool all_linked = true;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (failed[i]) {
      all_linked = false;
      continue;
    }
    for (const OwnedRun* entry : taken[i]) entry->run->link_region_index = static_cast<std::uint32_t>(i + 1);
  }
  return all_linked;
}

bool VerifyRunRegionCoverage(const Page& page) {
  const std::size_t count = page.link_regions.size();
  std::vector<bool> named(count);
  bool valid = true;
  ForEachPageRun(page, [&](const TextRun& run) {
    const std::uint32_t index = run.link_region_index;
    if (index == 0) return;
    if (index > count) {
      valid = false;
      return;
    }
    named[index - 1] = true;
  });
  return valid && std::all_of(named.begin(), named.end(), [](bool seen) { return seen; });
}

void ClearRunLinkIndexes(Page& page) {
  for (const OwnedRun& entry : CollectRunOwnerGroups(page)) entry.run->link_region_index = 0;
}

bool RunLiesUnderRegion(const TextRun& run, const LinkRegion& region) {
  const double slack = std::max(0.3 * run.font_size, 2.0);
  const double x = run.left + 0.5 * run.width;
  const double y = run.top + 0.5 * run.height;
  return x >= region.x0 - slack && x <= region.x1 + slack && y >= region.y0 - slack && y <= region.y1 + slack;
}

const LinkRegion* RegionOfRun(const Page& page, const TextRun& run) {
  const std::uint32_t index = run.link_region_index;
  if (index == 0 || index - 1 >= page.link_regions.size()) return nullptr;
  return &page.link_regions[index - 1];
}

}  // namespace nxpdf::layout
