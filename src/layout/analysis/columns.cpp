/*
 * Finds text columns on a page in two independent ways. FindEdgeColumns clusters the left edges of
 * paragraphs the caller names, picks the best pair of clusters with the help of the page's run
 * bands, widens and measures both, and returns the rows they share plus an optional gutter.
 * FindColumnGrid instead demands that every body paragraph of the page fit a grid of two to four
 * columns, and gives up at the first one that does not. The last functions read such a grid: they
 * look up a column's width and place a span or paragraph in the one column it fits. Nothing here
 * changes the page; the working state lives in the returned structures.
 */
#include "layout/analysis/columns.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "layout/box.h"
#include "layout/analysis/page_repair.h"
#include "layout/analysis/stable_sort.h"

namespace nxpdf::layout {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

double Right(const Paragraph& p) { return p.left + p.width; }
double Bottom(const Paragraph& p) { return p.top + p.height; }

// The cluster the paragraphs `indices` make (by left edge, not empty).
ColumnCandidate MakeCandidate(const Page& page, std::span<const std::uint64_t> indices) {
  // `indices` must not be empty, since its first paragraph seeds the left edge. Top and bottom
  // start at opposite infinities so that the first member sets both.
  ColumnCandidate c{page.paragraphs[indices.front()].left, 0.0, 0.0, kInfinity, -kInfinity, {}};
  for (std::uint64_t i : indices) {
    const Paragraph& p = page.paragraphs[i];
    c.members.push_back(i);
    c.left = std::min(c.left, p.left);
    // This is the widest single paragraph, not the distance from the smallest left edge to the
    // largest right edge; the later steps still take left + width as the cluster's right edge.
    c.width = std::max(c.width, p.width);
    c.totalHeight += p.height;
    c.top = std::min(c.top, p.top);
    c.bottom = std::max(c.bottom, Bottom(p));
  }
  return c;
}

// Widens each chosen column by the qualifying clusters that are its
// indented continuations: near its left, ending at its right.
void AbsorbContinuations(const Page& page, const std::vector<ColumnCandidate>& qualifying, double tolerance,
                         std::vector<ColumnCandidate>& columns) {
  const double W = page.width;
  // Every test below reads this copy, so widening a column for one cluster does not change which
  // later clusters qualify or which column they are nearest to.
  const std::vector<ColumnCandidate> reference = columns;
  std::vector<double> reference_lefts;
  for (const ColumnCandidate& c : reference) reference_lefts.push_back(c.left);
  for (const ColumnCandidate& q : qualifying) {
    const auto [k, nearest] = NearestEdge(reference_lefts, q.left);
    // The cluster may start anywhere to the left within reach, but at most `tolerance` to the
    // right of the column. On a page 600 wide the reach is 108 points.
    if (nearest > std::max(0.18 * W, 36.0) || q.left > reference[k].left + tolerance) continue;
    const double k_right = reference[k].left + reference[k].width;
    std::size_t taken = 0;
    double extent = -kInfinity, heights = 0.0, top = kInfinity, bottom = -kInfinity;
    for (std::uint64_t m : q.members) {
      const Paragraph& p = page.paragraphs[m];
      // Members are judged one by one: those that end elsewhere add nothing to the extent, heights
      // or rows, and a cluster with no member left is skipped.
      if (!(std::fabs(Right(p) - k_right) <= 2.0 * tolerance)) continue;
      ++taken;
      extent = std::max(extent, Right(p) - q.left);
      heights += p.height;
      top = std::min(top, p.top);
      bottom = std::max(bottom, Bottom(p));
    }
    if (taken == 0) continue;
    // Either the matching members carry real weight (48 points of height beside a column of 400),
    // or at least two of them span a plausible column width, 150 to 270 points on a page 600 wide.
    if (heights / std::max(reference[k].totalHeight, 1.0) >= 0.12 ||
        (taken >= 2 && extent >= 0.25 * W && extent <= 0.45 * W)) {
      ColumnCandidate& live = columns[k];
      live.left = std::min(live.left, q.left);
      live.width = std::max(live.width, extent);
      live.top = std::min(live.top, top);
      live.bottom = std::max(live.bottom, bottom);
    }
  }
}

// Measures each column again over every candidate: the paragraphs starting
// at its left and ending before the next column, then the tall ones ending
// at its right.
void MeasureColumns(const Page& page, std::span<const std::uint64_t> candidates, double median, double tolerance,
                    std::vector<ColumnCandidate>& columns) {
  // Columns must already be in left order, because each one is bounded by the left edge of the
  // next. A column that takes no paragraph keeps an infinite top, which FindEdgeColumns later
  // rejects as not finite.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    ColumnCandidate& col = columns[c];
    col.width = 0.0;
    col.top = kInfinity;
    col.bottom = 0.0;
    const double limit = c + 1 < columns.size() ? columns[c + 1].left - tolerance : page.width;
    auto take = [&](const Paragraph& p) {
      col.width = std::max(col.width, Right(p) - col.left);
      col.top = std::min(col.top, p.top);
      col.bottom = std::max(col.bottom, Bottom(p));
    };
    for (std::uint64_t i : candidates) {
      const Paragraph& p = page.paragraphs[i];
      if (std::fabs(p.left - col.left) <= tolerance && Right(p) <= limit) take(p);
    }
    // This pass needs the width from the first one to know the right edge. It picks up tall
    // paragraphs whose left edge is indented beyond the tolerance. `take` can still widen the
    // column here, so later paragraphs are compared with the updated edge.
    for (std::uint64_t i : candidates) {
      const Paragraph& p = page.paragraphs[i];
      if (p.left >= col.left - tolerance && p.height >= 2.0 * median &&
          std::fabs(Right(p) - (col.left + col.width)) <= tolerance) {
        take(p);
      }
    }
  }
}

// The narrow band between the first and the last column that covers most
// text over the rows both share.
std::optional<RunBand> FindSectionGutter(const PageRunBands& bands, double first_left, double last_left,
                                         double shared_top, double shared_bottom) {
  const RunBand* gutter = nullptr;
  double gutter_score = -kInfinity;
  for (const RunBand& band : bands.bands) {
    const double centre = BandCentre(band);
    if (!(centre > first_left && centre < last_left && band.right - band.left < 0.5 * (last_left - first_left)))
      continue;
    const double overlap = SpanOverlap(band.top, band.bottom, shared_top, shared_bottom);
    if (!(overlap > 0.0)) continue;
    // Lines on both sides weighted by shared rows: 20 + 18 lines over 300 points score 11400,
    // ahead of 60 lines over 100 points at 6000. On a tie the earlier band stays.
    const double score = static_cast<double>(band.lines_left + band.lines_right) * overlap;
    if (!gutter || score > gutter_score) {
      gutter = &band;
      gutter_score = score;
    }
  }
  if (gutter == nullptr) return std::nullopt;
  return *gutter;
}

}  // namespace

bool IsBodyParagraph(const Paragraph& paragraph) { return paragraph.role == "P" && paragraph.list_kind == ListKind::kNone; }

// Candidates whose left edges compare equal keep their relative order, so the result does not
// depend on the sorting method.
void SortColumnCandidatesByLeft(std::span<ColumnCandidate> candidates) {
  StableSort(candidates, [](const ColumnCandidate& a, const ColumnCandidate& b) { return KeyBefore(a.left, b.left); });
}

// Returns indices into `qualifying`, which should be in left order: the pitch is signed, so a pair
// in reverse order falls below the minimum and is skipped.
std::optional<std::pair<std::size_t, std::size_t>> ChooseColumnPair(const std::vector<ColumnCandidate>& qualifying,
                                                                     const PageRunBands& bands, double medianSize,
                                                                     double pageWidth) {
  // At a median size of 10 the minimum pitch is the floor of 72 points; at 14 it is 84.
  const double min_pitch = std::max(6.0 * medianSize, 72.0);
  const double tall = std::max(3.0 * medianSize, 30.0);
  double best_score = -kInfinity;
  std::optional<std::pair<std::size_t, std::size_t>> best;
  for (std::size_t i = 0; i < qualifying.size(); ++i) {
    for (std::size_t j = i + 1; j < qualifying.size(); ++j) {
      const double pitch = qualifying[j].left - qualifying[i].left;
      if (pitch < min_pitch || pitch > 0.65 * pageWidth) continue;
      bool any_narrow = false, gutter = false;
      for (const RunBand& band : bands.bands) {
        // Narrow is relative to this pair's pitch, so the same band can count for a wide pair and
        // not for a closer one.
        if (!(band.right - band.left < 0.5 * pitch)) continue;
        any_narrow = true;
        const double centre = BandCentre(band);
        if (centre > qualifying[i].left && centre < qualifying[j].left && band.bottom - band.top >= tall) gutter = true;
      }
      // A missing gutter counts against the pair only when the page has narrow bands at all.
      // Without any, there is no evidence either way and the pair stays in the running.
      if (any_narrow && !gutter) continue;
      // Text height decides; the pitch acts almost as a tie-break, as a pitch of 250 adds just
      // 2.5.
      const double score = qualifying[i].totalHeight + qualifying[j].totalHeight + 0.01 * pitch;
      if (!best || score > best_score) {
        best_score = score;
        best = std::pair{i, j};
      }
    }
  }
  return best;
}

// Returns nothing as soon as one requirement fails. A missing gutter is not such a failure: the
// result then has an empty `gutter` and the rows shared by the columns alone.
std::optional<EdgeColumns> FindEdgeColumns(const Page& page, std::span<const std::uint64_t> usable,
                                           const PageRunBands& bands) {
  const auto& paragraphs = page.paragraphs;
  const double W = page.width;
  if (!std::isfinite(W) || !(W > 0.0)) return std::nullopt;
  std::vector<double> sizes;
  for (std::uint64_t i : usable) {
    const double size = MaxRunFontSize(paragraphs[i]);
    if (std::isfinite(size) && size > 0.0) sizes.push_back(size);
  }
  if (sizes.empty()) return std::nullopt;
  EdgeColumns found;
  const double median = found.median_size = UpperMedian(sizes);
  if (!(median > 0.0)) return std::nullopt;
  // The slack for edges that count as aligned: 6.5 points at a median size of 10, and never under
  // 4.
  const double tolerance = found.tolerance = std::max(0.65 * median, 4.0);

  std::vector<std::uint64_t>& candidates = found.candidates;
  for (std::uint64_t i : usable) {
    const Paragraph& p = paragraphs[i];
    // On a page 600 wide this keeps widths from 108 to 372 points, which leaves out both narrow
    // fragments and paragraphs that run across the columns.
    if (IsValidBox(p.left, p.top, p.width, p.height) && p.width >= 0.18 * W && p.width <= 0.62 * W &&
        p.height >= 1.0)
      candidates.push_back(i);
  }
  StableSort(std::span<std::uint64_t>(candidates),
             [&](std::uint64_t a, std::uint64_t b) { return KeyBefore(paragraphs[a].left, paragraphs[b].left); });

  std::vector<double> lefts;
  lefts.reserve(candidates.size());
  // `lefts` runs parallel to `candidates`, so the cluster starts found in it also index
  // `candidates`. Both must stay in the same sorted order until the clusters are cut out.
  for (std::uint64_t i : candidates) lefts.push_back(paragraphs[i].left);
  const std::vector<std::size_t> starts = ClusterEdges(lefts, tolerance, EdgeChaining::kAnchored);
  const double tall = std::max(3.0 * median, 30.0);
  std::vector<ColumnCandidate> qualifying;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : candidates.size();
    const std::span<const std::uint64_t> members(candidates.data() + starts[k], end - starts[k]);
    ColumnCandidate c = MakeCandidate(page, members);
    // A single paragraph can stand for a column if it is tall enough, 30 points at a median size
    // of 10; otherwise two members are needed.
    if ((c.members.size() >= 2 || c.totalHeight >= tall) && c.width >= 0.18 * W) qualifying.push_back(std::move(c));
  }
  if (qualifying.size() < 2) return std::nullopt;

  const double min_pitch = std::max(6.0 * median, 72.0);
  const auto best = ChooseColumnPair(qualifying, bands, median, W);
  if (!best) return std::nullopt;
  std::vector<ColumnCandidate>& columns = found.columns;
  columns = {qualifying[best->first], qualifying[best->second]};
  SortColumnCandidatesByLeft(columns);
  AbsorbContinuations(page, qualifying, tolerance, columns);
  // Absorbing can move a left edge, so the order is restored before MeasureColumns uses each
  // column's right-hand neighbour as its limit.
  SortColumnCandidatesByLeft(columns);
  MeasureColumns(page, candidates, median, tolerance, columns);
  for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
    const double pitch = columns[c + 1].left - columns[c].left;
    // The pair met these limits when it was chosen, but its left edges may have moved since, so
    // the pitch is tested again.
    if (!(pitch >= min_pitch && pitch <= 0.65 * W)) return std::nullopt;
  }
  double shared_top = -kInfinity, shared_bottom = kInfinity;
  for (const ColumnCandidate& c : columns) {
    shared_top = std::max(shared_top, c.top);
    shared_bottom = std::min(shared_bottom, c.bottom);
  }
  const double min_band = std::max(median, 12.0);
  if (!std::isfinite(shared_top) || !std::isfinite(shared_bottom) || shared_bottom - shared_top < min_band)
    return std::nullopt;

  found.gutter = FindSectionGutter(bands, columns.front().left, columns.back().left, shared_top, shared_bottom);
  if (found.gutter) {
    // The gutter cuts the shared rows at its bottom but does not lower their top; its top counts
    // only in the height test. Columns sharing 100 to 700 with a gutter from 150 to 500 give 100
    // to 500, tested as 350 points.
    shared_bottom = std::min(shared_bottom, found.gutter->bottom);
    if (shared_bottom - std::max(found.gutter->top, shared_top) < min_band) return std::nullopt;
  }
  found.shared_top = shared_top;
  found.shared_bottom = shared_bottom;
  return found;
}

// Each failed test returns a default grid, dropping whatever was filled in so far; `valid` is set
// just before the two successful returns. A null `body_paragraph_flows` rejects any page with a
// body paragraph, while a null `opening_font_size` merely leaves the size at 0 and the floors
// below in force.
ColumnGrid FindColumnGrid(const Page& page, const ColumnJudges& judges) {
  double size = 0.0;
  std::vector<double> lefts;
  for (const Paragraph& paragraph : page.paragraphs) {
    if (!IsBodyParagraph(paragraph)) continue;
    if (judges.body_paragraph_flows == nullptr || !judges.body_paragraph_flows(paragraph, page)) return {};
    size = std::max(size, judges.opening_font_size != nullptr ? judges.opening_font_size(paragraph) : 0.0);
    lefts.push_back(paragraph.left);
  }
  if (lefts.size() < 4) return {};
  const double b = std::max(0.5 * size, 4.0);
  std::ranges::sort(lefts);
  const std::vector<std::size_t> starts = ClusterEdges(lefts, b, EdgeChaining::kChained);
  if (starts.size() < 2 || starts.size() > 4) return {};
  ColumnGrid grid;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : lefts.size();
    const std::span<const double> cluster = std::span<const double>(lefts).subspan(starts[k], end - starts[k]);
    if (cluster.size() < 2) return {};
    const double median = MedianOf(cluster);
    for (double value : cluster) {
      // A cluster may spread wider than `b`, so each edge is checked against the median. With b =
      // 6, edges 72, 77, 82, 87 and 92 have median 82 and fail, since 72 is 10 away.
      if (!(std::fabs(value - median) <= b)) return {};
    }
    grid.column_lefts.push_back(median);
  }
  const std::size_t n = grid.column_lefts.size();
  std::vector<double> pitches;
  for (std::size_t i = 1; i < n; ++i) {
    const double pitch = grid.column_lefts[i] - grid.column_lefts[i - 1];
    if (!(pitch >= std::max(4.0 * size, 36.0))) return {};
    pitches.push_back(pitch);
  }
  const double e = MedianOf(pitches);
  const bool uniform = std::ranges::all_of(
      pitches, [&](double pitch) { return std::fabs(pitch - e) <= std::max(0.25 * size, 2.0); });
  const double d = grid.column_lefts[0];
  // The first column's left edge serves as the margin on both sides; nothing measures the right
  // margin separately.
  const double content = page.width - 2.0 * d;
  if (d < 0.0 || !(content > 0.0)) return {};
  std::vector<double> widest(n, 0.0);
  for (const Paragraph& paragraph : page.paragraphs) {
    if (!IsBodyParagraph(paragraph)) continue;
    const auto [column, distance] = NearestEdge(grid.column_lefts, paragraph.left);
    if (!(distance <= b)) return {};
    widest[column] = std::max(widest[column], paragraph.width);
  }
  grid.left_margin = d;
  grid.right_margin = d;
  if (uniform) {
    // With equal columns, n widths and n - 1 gaps fill the content, and e is one width plus one
    // gap, so the gap is n × e - content. For a page 612 wide, margin 72 and two columns 246
    // apart: 492 - 468 = 24, leaving a width of 222.
    const double g = static_cast<double>(n) * e - content;
    const double w = e - g;
    // The text must also bear the computed width out: in each column the widest paragraph reaches
    // 65% of it and exceeds it by at most `b`. If this fails, the per-column measurement below
    // gets its turn.
    const bool holds = w >= 72.0 && g >= 12.0 && g <= 72.0 && g <= 0.5 * w &&
                       std::ranges::all_of(widest, [&](double v) { return v >= 0.65 * w && v <= w + b; });
    if (holds) {
      grid.column_width = w;
      grid.column_gap = g;
      grid.valid = true;
      return grid;
    }
  }
  // Here each column but the last is as wide as its widest paragraph plus `b`, and the gap is what
  // remains of the distance to the next column.
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double w = widest[k] + b;
    const double g = grid.column_lefts[k + 1] - grid.column_lefts[k] - w;
    if (!(w >= 72.0 && g >= 12.0 && g <= 72.0 && g <= 0.5 * w && widest[k] >= 0.65 * w)) return {};
    grid.column_widths.push_back(w);
    grid.column_gaps.push_back(g);
  }
  // The last column has no neighbour to bound it, so it runs to the right margin: 612 - 72 - 300 =
  // 240 points for a column starting at 300.
  const double last = page.width - d - grid.column_lefts[n - 1];
  if (!(last >= 72.0 && widest[n - 1] >= 0.65 * last && widest[n - 1] <= last + b)) return {};
  grid.column_widths.push_back(last);
  grid.valid = true;
  return grid;
}

// Tells the two kinds of grid apart: the uniform path leaves both vectors empty, the other fills n
// widths and n - 1 gaps. Adding 1 to the gaps avoids an unsigned wrap for an empty grid, which
// gives false.
bool HasPerColumnWidths(const ColumnGrid& grid) {
  return grid.column_widths.size() == grid.column_lefts.size() &&
         grid.column_gaps.size() + 1 == grid.column_lefts.size();
}

// `column` must be a valid index when the grid has per-column widths; a uniform grid ignores it.
double ColumnWidthAt(const ColumnGrid& grid, std::size_t column) {
  return HasPerColumnWidths(grid) ? grid.column_widths[column] : grid.column_width;
}

// The span must lie inside the column and share its left edge or its centre. In a column at 72
// with width 222, a span 60 wide starting at 153 matches by centre, 183. A second matching column
// makes the answer ambiguous, so nothing is returned.
std::optional<std::size_t> FindSpanColumn(double left, double width, const ColumnGrid& grid, double tolerance) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < grid.column_lefts.size(); ++i) {
    const double x = grid.column_lefts[i];
    const double w = ColumnWidthAt(grid, i);
    const bool inside = x - tolerance <= left && left + width <= x + w + tolerance;
    const bool aligned = std::fabs(left - x) <= tolerance || std::fabs(left + width / 2 - (x + w / 2)) <= tolerance;
    if (!inside || !aligned) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

std::optional<std::size_t> FindParagraphColumn(const Paragraph& paragraph, const ColumnGrid& grid, double tolerance) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < grid.column_lefts.size(); ++i) {
    const double x = grid.column_lefts[i];
    const double w = ColumnWidthAt(grid, i);
    if (!(x - tolerance <= paragraph.left && paragraph.left + paragraph.width <= x + w + tolerance)) continue;
    const double d = paragraph.left - x;
    const double level = static_cast<double>(paragraph.list_level);
    // A paragraph at level 0 must start at the column's edge, while a list item may be indented by
    // up to 72 points per level. At level 2 with tolerance 4, offsets from 0 to 148 are accepted.
    const bool matches = paragraph.list_level == 0 ? std::fabs(d) <= tolerance
                                                   : 4.0 - tolerance <= d && d <= 72.0 * level + tolerance;
    if (!matches) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

}  // namespace nxpdf::layout
