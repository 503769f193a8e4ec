/*
 * Groups text runs into physical lines by their baselines and answers small questions about runs,
 * such as whether two share a style or one shows nothing. Ordering and splitting both find lines
 * with LineEnd, a greedy scan that extends a line while LineSpread admits the next run. That scan
 * looks at neighbours only, so the runs of a line must already be adjacent. ReadingOrderPositions
 * arranges this by sorting on baseline first, while SplitRunsIntoLines relies on its caller for
 * it.
 */
#include "layout/analysis/text_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "layout/analysis/baselines.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/stable_sort.h"

namespace nxpdf::layout {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A 12 pt size allows 2.4 points. Below 3.75 pt the floor takes over: 3 pt would give 0.6 but gets
// 0.75.
double LineTolerance(double size) { return std::max(0.2 * size, 0.75); }

// The baseline spread a line may hold. Runs placed on another line's
// baseline by baseline analysis carry an explicit baseline; their (smaller)
// size must not tighten the bound while plain runs are present.
struct LineSpread {
  // An empty spread is inverted, so the first run added sets both ends. smallest_plain_size stays
  // infinite until a plain run arrives, which is how Admits tells whether there is one.
  double lowest = kInfinity;
  double highest = -kInfinity;
  double smallest_size = kInfinity;
  double smallest_plain_size = kInfinity;

  static LineSpread Of(const TextRun& run) {
    LineSpread spread;
    spread.Add(run);
    return spread;
  }

  void Add(const TextRun& run) {
    const double baseline = EffectiveBaseline(run);
    lowest = std::min(lowest, baseline);
    highest = std::max(highest, baseline);
    smallest_size = std::min(smallest_size, run.font_size);
    if (!run.explicit_baseline) smallest_plain_size = std::min(smallest_plain_size, run.font_size);
  }

  // Whether `run` may join without the spread leaving the bound.
  bool Admits(const TextRun& run) const {
    // Trying the run on a copy lets its own size count too. With 12 pt plain runs at baselines 100
    // and 102 the bound is 2.4; a plain 6 pt run at 101 would cut it to 1.2, below the spread of
    // 2, and is refused. The same run with an explicit baseline leaves the bound at 2.4 and joins.
    LineSpread with = *this;
    with.Add(run);
    const double size = std::isfinite(with.smallest_plain_size) ? with.smallest_plain_size : with.smallest_size;
    return !(with.highest - with.lowest > LineTolerance(size));
  }
};

// Index one past the last run of the line that starts at `first`.
template <typename RunAt>
std::size_t LineEnd(std::size_t first, std::size_t count, RunAt run_at) {
  // The bound holds for the whole line, not from one run to the next: 12 pt runs at 100, 102 and
  // 104 give a line of two, since 4 exceeds 2.4. `first` must be below `count`. The result is at
  // least first + 1, so loops that step by it always advance.
  LineSpread spread = LineSpread::Of(run_at(first));
  std::size_t end = first + 1;
  while (end < count && spread.Admits(run_at(end))) {
    spread.Add(run_at(end));
    ++end;
  }
  return end;
}

// A 10 pt run reaches at least 12 points below its top; a height of 15 would win over that.
double RunLineBottom(const TextRun& run) { return run.top + std::max(1.2 * run.font_size, run.height); }

bool WithinHundredth(double a, double b) { return std::fabs(a - b) <= 0.01; }

}  // namespace

bool RunsShareBaseline(const TextRun& a, const TextRun& b) {
  return BaselinesShareLine(EffectiveBaseline(a), a.font_size, EffectiveBaseline(b), b.font_size);
}

// Unlike LineSpread, this makes no exception for explicit baselines: the smaller size sets the
// tolerance, so 12 pt and 6 pt may differ by 1.2 points.
bool BaselinesShareLine(double baseline_a, double size_a, double baseline_b, double size_b) {
  return std::fabs(baseline_a - baseline_b) <= LineTolerance(std::min(size_a, size_b));
}

std::vector<std::size_t> ReadingOrderPositions(std::span<const TextRun* const> runs) {
  std::vector<std::size_t> positions(runs.size());
  for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  for (const TextRun* run : runs) {
    // One unusable run keeps the whole list in its given order, because NaN has no consistent
    // place in a sort. The negated size test catches a NaN size as well as zero and negative ones.
    if (!std::isfinite(RunBaseline(*run)) || !std::isfinite(run->left) || !(run->font_size > 0.0)) return positions;
  }
  struct Key {
    double baseline;
    double left;
    std::uint64_t paint_order;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    keys.push_back({EffectiveBaseline(*runs[i]), runs[i]->left, runs[i]->paint_order, i});
  }
  // Baseline comes first so that the runs of one line end up next to each other, as LineEnd needs.
  StableSort(keys, [](const Key& a, const Key& b) {
    if (a.baseline != b.baseline) return a.baseline < b.baseline;
    if (a.left != b.left) return a.left < b.left;
    return a.paint_order < b.paint_order;
  });
  const auto by_left = [](const Key& a, const Key& b) {
    if (a.left != b.left) return a.left < b.left;
    return a.paint_order < b.paint_order;
  };
  std::size_t first = 0;
  while (first < keys.size()) {
    const std::size_t end =
        LineEnd(first, keys.size(), [&](std::size_t i) -> const TextRun& { return *runs[keys[i].index]; });
    // Within a line small baseline differences must no longer decide. A 12 pt run at baseline 100
    // and left 200 sorted ahead of one at baseline 101 and left 50; this second sort puts the left
    // one first.
    StableSort(std::span<Key>(keys).subspan(first, end - first), by_left);
    first = end;
  }
  // Each entry names the input run that belongs at place i, not the place where run i goes.
  for (std::size_t i = 0; i < keys.size(); ++i) positions[i] = keys[i].index;
  return positions;
}

void SortRunsIntoReadingOrder(std::vector<TextRun>& runs) {
  std::vector<const TextRun*> pointers;
  pointers.reserve(runs.size());
  for (const TextRun& run : runs) pointers.push_back(&run);
  const std::vector<std::size_t> positions = ReadingOrderPositions(pointers);
  // The positions are a permutation, so ascending order means every run is already in place.
  if (std::ranges::is_sorted(positions)) return;
  // Sort positions, not runs, so each run is moved once.
  std::vector<TextRun> sorted;
  sorted.reserve(runs.size());
  // No position occurs twice, so no run is read after it has been moved from.
  for (const std::size_t position : positions) sorted.push_back(std::move(runs[position]));
  runs = std::move(sorted);
}

bool IsTextBlockRole(std::string_view role) {
  static constexpr std::string_view kRoles[] = {"P",  "H",  "H1",      "H2",         "H3",  "H4",
                                                "H5", "H6", "Caption", "BlockQuote", "TOCI"};
  return std::ranges::find(kRoles, role) != std::end(kRoles);
}

bool IsBlankTextRun(const TextRun& run) {
  if (!IsWhiteSpaceOnly(run.text)) return false;
  if (run.is_annotation_text || run.container_fill.present || run.container_border.present ||
      !run.rich_text_spans.empty() || run.has_stroke || run.underline || run.strikethrough) {
    return false;
  }
  if (run.source_geometry && run.source_geometry->has_ink_box) {
    const auto& box = run.source_geometry->ink_box;
    // An ink box with a value that is not finite proves nothing, so the run counts as visible.
    if (!std::ranges::all_of(box, [](double v) { return std::isfinite(v); })) return false;
    return box[2] <= box[0] || box[3] <= box[1];
  }
  // Without ink evidence only ASCII white space is known to paint nothing;
  // the wide spaces may be drawn by a font as visible glyphs.
  return std::ranges::all_of(run.text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsFiniteNonEmptyBox(double left, double top, double right, double bottom) {
  return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom) &&
         right > left && bottom > top;
}

double RunTextTop(const TextRun& run) {
  // y grows downwards, so the ascent is subtracted and the descent added. A 10 pt run at baseline
  // 100 without font metrics spans 92 to 102.
  return RunBaseline(run) - run.font_metrics.ascent.value_or(0.8) * run.font_size;
}

double RunTextBottom(const TextRun& run) {
  return RunBaseline(run) + run.font_metrics.descent.value_or(0.2) * run.font_size;
}

bool MatchRunTextStyle(const TextRun& a, const TextRun& b) {
  const double larger = std::max(a.font_size, b.font_size);
  if (!(larger > 0.0)) return false;
  if (a.font_family != b.font_family) return false;
  // The allowance is measured on the larger size: 12 pt matches 11.1 pt but not 11 pt, as 1
  // exceeds 0.96. Matching does not carry over: 10 matches 10.8 and 10.8 matches 11.6, yet 10 does
  // not match 11.6.
  return MatchRunPaintStyle(a, b) && std::fabs(a.font_size - b.font_size) <= 0.08 * larger;
}

bool MatchRunPaintStyle(const TextRun& a, const TextRun& b) {
  if (a.bold != b.bold || a.italic != b.italic || a.has_fill != b.has_fill || a.fill_color != b.fill_color ||
      !WithinHundredth(a.fill_alpha, b.fill_alpha)) {
    return false;
  }
  if (a.has_stroke != b.has_stroke) return false;
  // Both runs agree on has_stroke by now, so testing one is enough. Stroke details are ignored
  // when neither has a stroke. The dash counts are compared before the loop, which indexes both
  // lists by the length of the first.
  if (a.has_stroke) {
    if (a.stroke_color != b.stroke_color || !WithinHundredth(a.stroke_width, b.stroke_width) ||
        !WithinHundredth(a.stroke_alpha, b.stroke_alpha) || a.stroke_cap != b.stroke_cap ||
        a.stroke_join != b.stroke_join || !WithinHundredth(a.miter_limit, b.miter_limit) ||
        a.stroke_dashes.size() != b.stroke_dashes.size()) {
      return false;
    }
    for (std::size_t i = 0; i < a.stroke_dashes.size(); ++i) {
      if (!WithinHundredth(a.stroke_dashes[i], b.stroke_dashes[i])) return false;
    }
  }
  return true;
}

std::vector<PhysicalLine> SplitRunsIntoLines(std::span<const TextRun> runs) {
  std::vector<PhysicalLine> lines;
  std::size_t first = 0;
  while (first < runs.size()) {
    const std::size_t end = LineEnd(first, runs.size(), [&](std::size_t i) -> const TextRun& { return runs[i]; });
    const std::span<const TextRun> line_runs = runs.subspan(first, end - first);
    // The box of the runs that sit on their own baseline; raised or lowered
    // runs placed on this line must not stretch it. When every run was
    // placed, all of them make the box.
    double top = kInfinity;
    double bottom = -kInfinity;
    const bool any_plain = std::ranges::any_of(line_runs, [](const TextRun& r) { return !r.explicit_baseline; });
    for (const TextRun& run : line_runs) {
      if (any_plain && run.explicit_baseline) continue;
      top = std::min(top, run.top);
      bottom = std::max(bottom, RunLineBottom(run));
    }
    // The line has at least one run and the loop above took at least one, so top and bottom are
    // set. With a 12 pt plain run of height 12 at top 100 and a raised 7 pt run at top 96, the
    // line keeps top 100 and gets height 14.4.
    PhysicalLine line;
    line.first = first;
    line.end = end;
    line.top = top;
    line.height = bottom - top;
    // Unlike the box, the baseline is found from all the line's runs, the placed ones included.
    line.baseline = FindDominantBaseline(line_runs);
    lines.push_back(line);
    first = end;
  }
  return lines;
}

}  // namespace nxpdf::layout
