/*
 * Decides which neighbouring runs can be written together and measures the boxes, shifts and tab
 * distances that result. Grouping walks the runs from left to right with a running right edge and
 * compares each run's distance from it with a wide-gap limit and, where asked, a word-gap
 * threshold. FindRunSegment first narrows the range by letter spacing and inline graphics and then
 * leaves the gaps to ExtendRunCluster. The vertical measures work from baselines: runs off the
 * line baseline are given shifts in half points, and the paragraph box is made high enough for
 * them when it has a single line. Functions that need exact source geometry check it before they
 * read it and otherwise return none or false.
 */
#include "docx/measure/run_segments.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/measure/word_spacing.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

using layout::TextRun;

// The same limit in two units: 1584 points are 3168 half points, so the two constants must change
// together.
constexpr double kLargestShift = 1584.0;
constexpr std::int64_t kLargestHalfPoints = 3168;
// The overlap test compares runs pairwise, up to about 16.8 million pairs at this count.
constexpr std::size_t kMostOverlapRuns = 4096;

double Baseline(const TextRun& run) { return layout::EffectiveBaseline(run); }

// A jump further than this from the running right edge is a tab-like gap,
// not a word space.
double WideGap(const TextRun& run) { return std::max(3.0 * run.font_size, 24.0); }

bool StartsWithBlank(std::string_view text) { return !text.empty() && (text[0] == ' ' || text[0] == '\t'); }

// The more sensitive run decides: the smaller threshold of the two applies.
double WordGapThreshold(const TextRun& previous, const TextRun& run) {
  return std::min(EstimateWordGapThreshold(previous), EstimateWordGapThreshold(run));
}

// Looks at the first four flags; later ones do not count here.
bool HasFirstEffects(const TextRun& run) {
  return std::any_of(WordState(run).effect_flags.begin(), WordState(run).effect_flags.begin() + 4,
                     [](std::uint8_t f) { return f != 0; });
}

bool HasLineBreakingControl(std::string_view text) { return text.find_first_of("\r\n\t") != std::string_view::npos; }

// Glyph positions that step forward from 0, one per code point.
bool HasOrderedGlyphPositions(const TextRun& run) {
  // Reads the source geometry without a null check, so callers must have established it first.
  const auto& positions = run.source_geometry->glyph_offsets;
  if (positions.size() < 2 || positions.size() != run.source_geometry->glyph_count ||
      positions.size() != layout::CountUtf8CodePoints(run.text)) {
    return false;
  }
  // The negated comparison also rejects NaN. Equal neighbours pass the loop below, as a glyph may
  // have no advance.
  if (!(std::fabs(positions.front()) <= 1e-7)) return false;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (!std::isfinite(positions[i])) return false;
    if (i > 0 && positions[i] < positions[i - 1]) return false;
  }
  return true;
}

}  // namespace

// For a valid range the segment holds at least the run at `start`. An empty or oversized range
// returns `start` itself as the end, so a loop that steps from end to end would not advance on it.
RunSegment FindRunSegment(const layout::Paragraph& paragraph, std::uint64_t start, std::uint64_t end,
                          bool word_gaps, bool split_letter_spacing) {
  if (start >= end || paragraph.runs.size() < end) return {start, 0.0};
  const std::span<const TextRun> runs = paragraph.runs;
  std::uint64_t stop = start + 1;
  // A letter-spaced first run stays alone: `stop` remains one past it.
  if (!(split_letter_spacing && IsLetterSpacedRun(runs[start]))) {
    // A paint order of 0 does not match any graphic, even if an object holds 0 as well.
    const auto graphic_before = [&](const TextRun& run) {
      return run.paint_order != 0 &&
             std::ranges::any_of(paragraph.inline_objects, [&](const layout::InlineObject& object) {
               return object.before_run_paint_order == run.paint_order;
             });
    };
    // The scan begins after the first run, so a graphic anchored before that run does not end the
    // segment.
    while (stop < end && !(split_letter_spacing && IsLetterSpacedRun(runs[stop])) && !graphic_before(runs[stop]))
      ++stop;
  }
  return ExtendRunCluster(runs, start, stop, word_gaps);
}

// Measures gaps from the furthest right edge so far, not from the previous run, so a short run
// lying inside a longer one does not open a false gap. Runs that step back to the left have a
// negative gap and stay in the cluster.
RunSegment ExtendRunCluster(std::span<const layout::TextRun> runs, std::uint64_t start, std::uint64_t end,
                            bool word_gaps) {
  if (start >= end || runs.size() < end) return {start, 0.0};
  const TextRun& first = runs[start];
  double right = first.left + first.width;
  std::uint64_t next = start + 1;
  for (; next < end; ++next) {
    const TextRun& run = runs[next];
    const double gap = run.left - right;
    // At size 10 a gap of 30 still joins and 30.1 ends the cluster. The negated form also ends it
    // on NaN.
    if (!(gap <= WideGap(run))) break;
    // A run that begins with a blank already holds the separator in its text, and an empty run has
    // no word to separate, so neither is cut off here.
    if (word_gaps && !run.text.empty() && !StartsWithBlank(run.text) &&
        !(gap < WordGapThreshold(runs[next - 1], run))) {
      break;
    }
    right = std::max(right, run.left + run.width);
  }
  return {next, std::max(right - first.left, 0.0)};
}

// The second value of `line` is one past its last run, and `end` may not lie beyond it. `x` serves
// as a precondition only and does not limit which runs are looked at.
bool HasWordGapInRange(const layout::Paragraph& paragraph, std::pair<std::uint64_t, std::uint64_t> line,
                       std::uint64_t end, double x) {
  const auto [first, last] = line;
  if (first >= end || last < end || paragraph.runs.size() < last || !paragraph.inline_objects.empty()) return false;
  const std::span<const TextRun> runs = paragraph.runs;
  if (!(x > runs[first].left)) return false;
  const bool plain = paragraph.list_kind == layout::ListKind::kNone && paragraph.label_runs.empty();
  double edge = runs[first].left;
  bool found = false;
  for (std::uint64_t i = first; i < end; ++i) {
    const TextRun& run = runs[i];
    const double gap = run.left - edge;
    // A wide gap rules the range out only in a paragraph without list or labels, and only before a
    // run with fill render mode. Elsewhere it passes and can itself count as a word gap.
    if (plain && HasFillRenderMode(run) && gap > WideGap(run)) return false;
    // The first run has no predecessor in the range to take a threshold from.
    if (i > first && !StartsWithBlank(run.text) && gap >= WordGapThreshold(runs[i - 1], run)) found = true;
    edge = std::max(edge, run.left + run.width);
  }
  return found;
}

// A single run that fails the first loop makes the answer false for the whole paragraph. That loop
// must finish before the pairs are compared, because the comparison reads every run's geometry
// unchecked.
bool DetectOverlappingRunGlyphs(const layout::Paragraph& paragraph) {
  if (!paragraph.inline_objects.empty() || !paragraph.label_runs.empty() || paragraph.list_kind != layout::ListKind::kNone) return false;
  const std::span<const TextRun> runs = paragraph.runs;
  if (runs.empty() || runs.size() > kMostOverlapRuns) return false;
  for (const TextRun& run : runs) {
    if (!HasExactSourceGeometry(run) || HasFirstEffects(run)) return false;
    if (!std::isfinite(run.font_size) || !(run.font_size > 0.0) || !IsUprightRun(run)) return false;
    if (!std::isfinite(run.source_geometry->origin[0]) || !std::isfinite(run.source_geometry->baseline_point[1]))
      return false;
  }
  for (const TextRun& run : runs) {
    // Such a run cannot serve as the covering one, but it is still tested as the run that starts
    // inside another.
    if (!HasOrderedGlyphPositions(run)) continue;
    const double start = run.source_geometry->origin[0];
    // This is where the last glyph starts, not where it ends, so a run that begins within the last
    // glyph is not reported.
    const double reach = run.source_geometry->glyph_offsets.back();
    const double baseline = run.source_geometry->baseline_point[1];
    for (const TextRun& other : runs) {
      if (&other == &run) continue;
      const double x = other.source_geometry->origin[0];
      // Sizes 12 and 10 allow baselines 2.0 apart; two runs of size 3 would get 0.6 and are raised
      // to 0.75.
      const double tolerance = std::max(0.2 * std::min(run.font_size, other.font_size), 0.75);
      // The margin of 0.01 at both ends keeps runs that merely start at the same point from
      // counting as overlapping.
      if (x > start + 0.01 && x < start + reach - 0.01 &&
          std::fabs(other.source_geometry->baseline_point[1] - baseline) <= tolerance) {
        return true;
      }
    }
  }
  return false;
}

// Finds the pitch first, then how far the box top must lie above the paragraph's top, then the
// height from the number of pitch slots. The steps depend on this order, as each uses the pitch
// found so far. A paragraph without lines gets zero height and pitch.
ParagraphWordBox MeasureParagraphWordBox(const layout::Paragraph& paragraph) {
  const std::span<const TextRun> runs = paragraph.runs;
  const std::vector<layout::PhysicalLine> lines = SplitRunsIntoLines(runs);
  if (lines.empty()) return {paragraph.left, 0.0, paragraph.width, 0.0, 0.0};
  double pitch = MeasureParagraphLinePitch(paragraph);
  if (paragraph.list_kind == layout::ListKind::kLiteralLabels) {
    for (const TextRun& label : paragraph.label_runs)
      pitch = std::max(pitch, std::max(1.2 * label.font_size, label.height));
  }
  const std::span<const TextRun> first = runs.subspan(lines[0].first, lines[0].end - lines[0].first);
  double largest = 0.0;
  for (const TextRun& run : first) largest = std::max(largest, 1.2 * run.font_size);
  // An estimate for when no exact line box can be proved: with a pitch of 14 and a largest size of
  // 10, the line needs 12 and the box starts 2 pt higher.
  double offset = std::max(pitch - largest, 0.0);
  // Only a single line may raise the pitch for shifted runs; with more lines a larger pitch would
  // also move the lines below.
  if (lines.size() == 1 && ProveExactLineBox(first, pitch)) {
    if (const auto height = MeasureShiftedLineBoxHeight(first, Baseline(first.front())))
      pitch = std::max(pitch, *height);
  }
  // Proved again because the pitch may have grown. Subtracted from the top, this offset puts the
  // box top exactly `*baseline_offset` above the first run's baseline, whatever the paragraph's
  // own top was.
  if (const auto baseline_offset = ProveExactLineBox(first, pitch))
    offset = *baseline_offset - (Baseline(first.front()) - paragraph.top);
  // The first line takes one slot and each later one as many as its baseline distance spans, so a
  // larger step between lines adds to the height.
  std::int64_t slots = 1;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    slots += CountPitchSlots(Baseline(runs[lines[k].first]) - Baseline(runs[lines[k - 1].first]), pitch);
  }
  // Three slots at a pitch of 14 give 42.5, and the source height is kept if it is larger.
  return {paragraph.left, paragraph.top - offset, paragraph.width,
          std::max(pitch * static_cast<double>(slots) + 0.5, paragraph.height), pitch};
}

// Gives none as soon as one run cannot be measured, and also when no run needs a shift, so the
// caller then keeps the pitch it has. Trailing blank runs do not count.
std::optional<double> MeasureShiftedLineBoxHeight(std::span<const layout::TextRun> runs, double baseline) {
  const std::span<const TextRun> line = TrimTrailingBlankRuns(runs);
  if (line.empty() || !std::isfinite(baseline)) return std::nullopt;
  double need = 0.0;
  bool shifted = false;
  for (const TextRun& run : line) {
    if (!HasExactSourceGeometry(run) || run.source_geometry->has_clip_rectangle || HasFirstEffects(run) ||
        run.has_stroke || run.vertical_align != 0 || !IsUprightRun(run)) {
      return std::nullopt;
    }
    if (!(run.font_size > 0.0) || !(run.font_size <= kLargestShift)) return std::nullopt;
    const double own = run.source_geometry->baseline_point[1];
    if (!std::isfinite(own) || !(std::fabs(baseline - own) <= kLargestShift)) return std::nullopt;
    const std::int64_t shift =
        std::clamp<std::int64_t>(std::llround(2.0 * (baseline - own)), -kLargestHalfPoints, kLargestHalfPoints);
    // Tested after rounding to half points: 0.2 pt off rounds to 0 and is no shift, while 0.3 pt
    // rounds to one half point.
    shifted = shifted || std::fabs(static_cast<double>(shift) * 0.5) >= 0.25;
    const auto extent = MeasureRunVerticalExtent(run, shift);
    if (!extent) return std::nullopt;
    const auto [ascent, descent] = *extent;
    if (ascent != 0.0 || descent != 0.0) {
      // An ascent of 9.6 needs 9.65 / 0.8 = 12.0625 and a descent of 2 needs 2.05 / 0.2 = 10.25,
      // so the ascent decides.
      need = std::max({need, (std::max(ascent, 0.0) + 0.05) / 0.8, (std::max(descent, 0.0) + 0.05) / (1.0 - 0.8)});
    }
  }
  if (!shifted) return std::nullopt;
  // Rounded up, since rounding to the nearest step could cut into the room just computed: 12.0625
  // becomes 12.1.
  const double height = std::ceil(need * 20.0) / 20.0;
  if (!std::isfinite(height) || height > kLargestShift) return std::nullopt;
  return height;
}

// A run with its own explicit baseline must agree with the line to 0.025 and then takes the shift
// from that baseline, which may be 0. Without one, a distance under 0.25 gives none, so this path
// does not return 0.
std::optional<std::int64_t> ComputeRunPositionShift(const layout::TextRun& run, double line_baseline) {
  if (!HasExactSourceGeometry(run) || WordState(run).effect_flags[3]) return std::nullopt;
  if (run.vertical_align != 0 && !HasExplicitRunBaseline(run)) return std::nullopt;
  if (!std::isfinite(run.rotation) || !(std::fabs(run.rotation) < 0.01)) return std::nullopt;
  if (!std::isfinite(run.font_size) || !(run.font_size > 0.0) || !std::isfinite(line_baseline)) return std::nullopt;
  if (run.explicit_baseline) {
    if (!(std::fabs(*run.explicit_baseline - line_baseline) <= 0.025)) return std::nullopt;
    return ComputeExplicitBaselineShift(run);
  }
  const double distance = line_baseline - run.source_geometry->baseline_point[1];
  if (!std::isfinite(distance) || std::fabs(distance) < 0.25 || std::fabs(distance) > kLargestShift)
    return std::nullopt;
  // llround rounds halves away from zero: 0.25 pt gives 1 half point, and 3.2 pt gives 6.
  return std::llround(2.0 * distance);
}

// Applies to vertical alignments 1 and 2; an explicit baseline on a run with alignment 0 gives
// none.
std::optional<std::int64_t> ComputeExplicitBaselineShift(const layout::TextRun& run) {
  if ((run.vertical_align != 1 && run.vertical_align != 2) || !run.source_geometry || !run.explicit_baseline)
    return std::nullopt;
  const double distance = *run.explicit_baseline - run.source_geometry->baseline_point[1];
  if (!std::isfinite(distance) || std::fabs(distance) > kLargestShift) return std::nullopt;
  return std::llround(2.0 * distance);
}

// Uses the same 0.25 pt threshold as ComputeRunPositionShift, so a run too close to shift is not
// given a new baseline either.
bool TakesLineBaseline(const layout::TextRun& run, double line_baseline) {
  return !WordState(run).effect_flags[3] && run.vertical_align == 0 && std::isfinite(run.rotation) &&
         std::fabs(run.rotation) < 0.01 && std::isfinite(line_baseline) &&
         std::fabs(layout::RunBaseline(run) - line_baseline) >= 0.25;
}

std::shared_ptr<layout::TextRun> ShareRunWithBaseline(const layout::TextRun& run, double line_baseline) {
  auto copy = std::make_shared<layout::TextRun>(run);
  if (TakesLineBaseline(run, line_baseline)) copy->explicit_baseline = line_baseline;
  return copy;
}

double ComputeExtraGapBeyondSpace(const layout::TextRun& run, double gap) {
  const double space = WordHalfPointSize(run.font_size) * EstimateRunSpaceAdvance(run) /
                       std::max(run.font_size, 0.1) * run.source_horizontal_scale;
  return RoundToTwentieth(gap - space);
}

// Each advance runs from the right edge reached so far to the right edge of the cluster, so it
// includes the gap in front. The first cluster has none, as the edge starts at its left.
std::vector<LineClusterEdge> MeasureLineClusterEdges(std::span<const layout::TextRun> runs,
                                                     std::int64_t available_twips) {
  std::vector<LineClusterEdge> edges;
  if (runs.empty()) return edges;
  std::vector<std::int64_t> twips;
  double edge = runs.front().left;
  std::size_t start = 0;
  while (start < runs.size()) {
    const TextRun& first = runs[start];
    double right = first.left + first.width;
    std::size_t end = start + 1;
    while (end < runs.size() && runs[end].left - right <= WideGap(runs[end])) {
      right = std::max(right, runs[end].left + runs[end].width);
      ++end;
    }
    double width = std::max(right - first.left, 0.0);
    // One run without width, or with a tab or line break, dissolves the cluster: only its first
    // run is taken now, and the next round starts at the run after it.
    const bool cut = std::ranges::any_of(runs.subspan(start, end - start), [](const TextRun& run) {
      return run.width <= 0.0 || HasLineBreakingControl(run.text);
    });
    if (cut) {
      end = start + 1;
      width = first.width;
    }
    const double advance = std::max(first.left - edge, 0.0) + width;
    // A visible cluster gets at least one twip, even if it rounds to less. Zero marks a cluster
    // that does not advance or whose first run holds a control character.
    const std::int64_t count = advance > 0.0 && !HasLineBreakingControl(first.text)
                                   ? std::max<std::int64_t>(std::llround(20.0 * advance), 1)
                                   : 0;
    twips.push_back(count);
    edges.push_back({end, static_cast<double>(count) / 20.0});
    edge = std::max(edge, first.left + std::max(width, 0.0));
    start = end;
  }
  // Clusters that together overflow the room are squeezed to fit it, keeping
  // at least one twip each.
  const std::int64_t room = available_twips - 2;
  std::int64_t sum = 0;
  for (std::int64_t t : twips) sum += t;
  const auto clusters = static_cast<std::int64_t>(twips.size());
  // A single zero count turns the squeeze off, and so does having more clusters than twips of
  // room.
  if (std::ranges::all_of(twips, [](std::int64_t t) { return t >= 1; }) && clusters <= room && room < sum) {
    std::int64_t cumulative = 0;
    std::int64_t previous_end = 0;
    for (std::int64_t k = 0; k < clusters; ++k) {
      cumulative += twips[static_cast<std::size_t>(k)];
      // Scales the running total, so rounding does not pile up and the last cluster ends exactly
      // at `room`. Counts of 300 and 300 with 402 available leave a room of 400 and end at 200 and
      // 400, 10 pt each.
      std::int64_t cluster_end = std::llround(static_cast<double>(cumulative) * static_cast<double>(room) /
                                              static_cast<double>(sum));
      // The lower bound gives this cluster its one twip, the upper one saves a twip for each
      // cluster still to come. Counts of 1 and 999 in a room of 100 would end the first at 0; it
      // is raised to 1 and the second gets 99.
      cluster_end = std::min(std::max(cluster_end, previous_end + 1), room - (clusters - 1 - k));
      edges[static_cast<std::size_t>(k)].advance = static_cast<double>(cluster_end - previous_end) / 20.0;
      previous_end = cluster_end;
    }
  }
  return edges;
}

bool IsLetterSpacedRun(const layout::TextRun& run) {
  if (WordState(run).target_face_bound || !HasExactSourceGeometry(run)) return false;
  const auto& spacing = run.source_geometry->character_spacing;
  if (!spacing) return false;
  const double magnitude = std::fabs(*spacing);
  // Spacing below 0.025 is lost in rounding to 1/20 pt. The sign does not matter, so tightened
  // runs count too.
  return magnitude >= 0.025 && magnitude <= ComputeHalfSizeTolerance(run.font_size);
}

}  // namespace nxpdf::docx
