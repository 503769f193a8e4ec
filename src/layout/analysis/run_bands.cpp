/*
 * Finds the vertical text-free channels, here called bands, that separate columns on a page, and
 * answers questions about them. Runs are grouped into lines by baseline, each line is cut into
 * spans, and wide gaps between spans are clustered by horizontal position. Each cluster then
 * proposes one x position, which is followed down all the page's lines; every stretch where text
 * stands clear of it can become a band. Overlapping and neighbouring bands are finally reduced to
 * one of their number. One budget is shared by the clustering, following and merging steps, and a
 * page that spends it gets its size but no bands. The query functions at the end read just the
 * finished result, except the blocking test, which reads the page.
 */
#include "layout/analysis/run_bands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "layout/analysis/columns_geometry.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Span {
  double start = 0.0;
  double end = 0.0;
};

// The spans run left to right without overlapping, since MakeLine merges runs that touch or nearly
// touch. The gap search relies on that order.
struct TextLine {
  double baseline = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  double size = 0.0;
  std::vector<Span> spans;
};

struct LineGap {
  double left = 0.0;
  double right = 0.0;
  double baseline = 0.0;
  double size = 0.0;
  double Centre() const { return (left + right) / 2.0; }
};

// The sums are kept beside the members so that each mean costs one division instead of a walk. The
// means divide by the member count, so a cluster must receive its first member before any of them
// is asked for.
struct GapCluster {
  std::vector<const LineGap*> members;
  double centre_sum = 0.0;
  double size_sum = 0.0;
  double left_sum = 0.0;
  double MeanCentre() const { return centre_sum / static_cast<double>(members.size()); }
  double MeanSize() const { return size_sum / static_cast<double>(members.size()); }
  double MeanLeft() const { return left_sum / static_cast<double>(members.size()); }
};

// Counts what the quadratic steps look at; once spent, the page gets no bands.
class Budget {
 public:
  // A charge that does not fit is refused whole and also empties the budget, so later nonzero
  // charges fail too. Callers may therefore return early with partial data and leave it to
  // BuildRunBands to test Spent().
  bool Spend(std::uint64_t count) {
    if (count > left_) {
      left_ = 0;
      spent_ = true;
      return false;
    }
    left_ -= count;
    return true;
  }
  bool Spent() const { return spent_; }

 private:
  std::uint64_t left_ = kRunBandExaminationBudget;
  bool spent_ = false;
};

// Non-finite values must be kept out here because the later sorts compare positions directly and
// the extents are built with min and max. A NaN rotation fails the last comparison and is rejected
// as well.
bool IsBandRun(const TextRun& run, double baseline) {
  return !run.text.empty() && std::isfinite(run.left) && std::isfinite(run.top) && std::isfinite(run.width) &&
         std::isfinite(run.height) && std::isfinite(run.font_size) && std::isfinite(baseline) && run.width > 0.0 &&
         run.height > 0.0 && run.font_size > 0.0 && std::abs(run.rotation) <= 0.5;
}

// A run taken for the lines, with what the lines need of it copied out, so
// that a large page's runs are read once rather than chased through memory
// by every step.
struct LineRun {
  double baseline = 0.0;
  double left = 0.0;
  double right = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  double font_size = 0.0;
  const TextRun* run = nullptr;
};

// `sizes` is scratch, kept across a page's lines.
TextLine MakeLine(std::span<LineRun> runs, std::vector<double>& sizes) {
  StableSortStrictOrder(runs, [](const LineRun& a, const LineRun& b) { return a.left < b.left; });
  TextLine line;
  line.top = kInfinity;
  line.bottom = -kInfinity;
  double baseline_sum = 0.0;
  sizes.clear();
  for (const LineRun& entry : runs) {
    baseline_sum += entry.baseline;
    line.top = std::min(line.top, entry.top);
    line.bottom = std::max(line.bottom, entry.bottom);
    sizes.push_back(entry.font_size);
  }
  line.baseline = baseline_sum / static_cast<double>(runs.size());
  line.size = UpperMedian(sizes);
  // Gaps up to this width count as word spacing. At size 10 it is 3.5: after a span ending at 100,
  // a run starting at 103 extends it and one starting at 104 opens a new span.
  const double joining_gap = std::max(0.35 * line.size, 0.5);
  for (const LineRun& entry : runs) {
    if (line.spans.empty() || entry.left > line.spans.back().end + joining_gap) {
      line.spans.push_back({entry.left, entry.right});
    } else {
      // The maximum matters when a run lies inside the span before it; taking its right edge alone
      // would shrink the span and invent a gap.
      line.spans.back().end = std::max(line.spans.back().end, entry.right);
    }
  }
  return line;
}

std::vector<TextLine> CollectTextLines(const Page& page, std::span<const double> text_run_baselines) {
  std::vector<LineRun> runs;
  const auto take = [&runs](const std::vector<TextRun>& list, std::span<const double> baselines) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const TextRun& run = list[i];
      // Baselines given by the caller match page.text_runs by index; entries past the end of the
      // span are computed. Paragraph and label runs pass an empty span, so theirs are computed
      // here.
      const double baseline = i < baselines.size() ? baselines[i] : EffectiveBaseline(run);
      if (IsBandRun(run, baseline)) {
        runs.push_back({baseline, run.left, run.left + run.width, run.top, run.top + run.height, run.font_size, &run});
      }
    }
  };
  take(page.text_runs, text_run_baselines);
  for (const Paragraph& paragraph : page.paragraphs) {
    take(paragraph.runs, {});
    take(paragraph.label_runs, {});
  }
  // Finite keys (IsBandRun), compared exactly.
  StableSortStrictOrder(runs, [](const LineRun& a, const LineRun& b) {
    return a.baseline < b.baseline || (a.baseline == b.baseline && a.left < b.left);
  });
  std::vector<TextLine> lines;
  std::vector<double> sizes;
  std::size_t first = 0;
  // The loop goes one step past the last run so that the final line is closed too. Each run is
  // compared with the first run of its line, not with its neighbour, so small baseline steps
  // cannot chain separate lines together.
  for (std::size_t i = 1; i <= runs.size(); ++i) {
    if (i < runs.size() &&
        BaselinesShareLine(runs[first].baseline, runs[first].font_size, runs[i].baseline, runs[i].font_size)) {
      continue;
    }
    if (i > first) lines.push_back(MakeLine(std::span<LineRun>(runs).subspan(first, i - first), sizes));
    first = i;
  }
  return lines;
}

std::vector<LineGap> FindLineGaps(const std::vector<TextLine>& lines) {
  std::vector<LineGap> gaps;
  for (const TextLine& line : lines) {
    if (line.spans.size() < 2 || !(line.size > 0.0)) continue;
    const double line_start = line.spans.front().start;
    const double line_end = line.spans.back().end;
    for (std::size_t i = 0; i + 1 < line.spans.size(); ++i) {
      const double c = line.spans[i].end;
      const double d = line.spans[i + 1].start;
      // A gap must be at least 0.75 sizes wide with 4 sizes of line before it and 5 after it,
      // which drops the space behind a bullet or number. At size 10, a line from 50 to 400 with a
      // gap from 200 to 220 passes: 20 against 7.5, 150 against 40, 180 against 50.
      if (d - c >= 0.75 * line.size && c - line_start >= 4.0 * line.size && line_end - d >= 5.0 * line.size) {
        gaps.push_back({c, d, line.baseline, line.size});
      }
    }
  }
  return gaps;
}

// The clusters point into `gaps`, so the caller must keep that vector alive and unchanged while it
// uses them. Sorting comes first for the same reason, and because the result depends on the order
// in which gaps arrive.
std::vector<GapCluster> ClusterGaps(std::vector<LineGap>& gaps, Budget& budget) {
  StableSortStrictOrder(gaps, [](const LineGap& a, const LineGap& b) { return a.left + a.right < b.left + b.right; });
  std::vector<GapCluster> clusters;
  for (const LineGap& gap : gaps) {
    GapCluster* chosen = nullptr;
    double chosen_distance = kInfinity;
    for (GapCluster& cluster : clusters) {
      if (!budget.Spend(1)) return {};
      // The left edge must lie near the cluster's mean left edge, and the gap must also overlap at
      // least one member. Among the clusters that pass both tests, the one with the nearest mean
      // centre wins.
      if (std::abs(cluster.MeanLeft() - gap.left) > 1.5 * std::max(gap.size, cluster.MeanSize())) continue;
      bool overlaps = false;
      for (const LineGap* member : cluster.members) {
        if (!budget.Spend(1)) return {};
        if (std::min(member->right, gap.right) - std::max(member->left, gap.left) > 0.0) {
          overlaps = true;
          break;
        }
      }
      if (!overlaps) continue;
      const double distance = std::abs(cluster.MeanCentre() - gap.Centre());
      if (distance < chosen_distance) {
        chosen = &cluster;
        chosen_distance = distance;
      }
    }
    // Growing the vector may move the clusters, which is harmless here because `chosen` is taken
    // from the new element and used before the next growth.
    if (chosen == nullptr) chosen = &clusters.emplace_back();
    chosen->members.push_back(&gap);
    chosen->centre_sum += gap.Centre();
    chosen->size_sum += gap.size;
    chosen->left_sum += gap.left;
  }
  return clusters;
}

// IsBandBlockedAt, charging each object looked at to the budget.
bool IsBlocked(const Page& page, double x, double y0, double y1, Budget* budget) {
  // All objects are charged up front, even if the first one blocks. A refused charge returns
  // false, which then does not mean the place is free; a null budget means no limit.
  if (budget != nullptr && !budget->Spend(page.images.size() + page.tables.size() + page.attachments.size())) {
    return false;
  }
  // Objects at most 1 high, such as thin rules, do not block, and touching an edge is not enough.
  // When the lines above and below overlap, y0 exceeds y1, and an object must then cover that
  // whole stretch to block.
  const auto blocks = [&](double left, double top, double width, double height) {
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(width) && std::isfinite(height) &&
           width > 0.0 && height > 1.0 && left < x && x < left + width && y1 > top && y0 < top + height;
  };
  for (const Image& image : page.images)
    if (blocks(image.left, image.top, image.width, image.height)) return true;
  for (const LayoutTable& table : page.tables)
    if (blocks(table.left, table.top, table.width, table.height)) return true;
  for (const LayoutAttachment& attachment : page.attachments)
    if (blocks(attachment.left, attachment.top, attachment.width, attachment.height)) return true;
  return false;
}

// The state of one stretch of lines while BuildClusterBands walks down the page. The two lines at
// each end are remembered so that an outermost one can be left out on closing. An edge stays
// infinite until text is seen on its side.
struct Candidate {
  const TextLine* first = nullptr;
  const TextLine* second = nullptr;
  const TextLine* before_last = nullptr;
  const TextLine* last = nullptr;
  // Whether those lines have text on both sides of the channel.
  bool first_across = false;
  bool second_across = false;
  bool before_last_across = false;
  bool last_across = false;
  // The candidate starts right below a line that crosses the channel.
  bool after_crossing = false;
  std::uint64_t lines_left = 0;
  std::uint64_t lines_right = 0;
  double left = -kInfinity;
  double right = kInfinity;
};

bool BandBefore(const RunBand& a, const RunBand& b) {
  return a.top < b.top || (a.top == b.top && BandCentre(a) < BandCentre(b));
}

// Walks all lines in baseline order, not just those with a gap in the cluster, because columns
// with differing baselines have lines on one side only. It may append several bands, or return
// early once the budget is spent.
void BuildClusterBands(const Page& page, const std::vector<TextLine>& lines, const GapCluster& cluster,
                       Budget& budget, std::vector<RunBand>& bands) {
  std::vector<double> centres;
  std::vector<double> sizes;
  for (const LineGap* gap : cluster.members) {
    centres.push_back(gap->Centre());
    sizes.push_back(gap->size);
  }
  // The median keeps a few unusually wide or shifted gaps from moving the position that is
  // followed.
  const double x = UpperMedian(centres);
  const double minimum_width = 0.5 * UpperMedian(sizes);

  Candidate candidate;
  // A paragraph's short last line above a table, or a heading short of the
  // gutter below it, stands on one side only next to a line that crosses
  // the channel: it is that block's line, and the band leaves it out, so
  // that it is not cut off from its paragraph. Columns whose lines do not
  // share baselines have one-sided lines throughout and keep them.
  const auto close = [&](bool at_crossing) {
    // Trimming moves the vertical ends only; the line counts and side edges cover all the lines
    // taken. A line adds at most one to each count, so the three required per side mean at least
    // three lines, and the trimmed top cannot pass the trimmed bottom.
    const TextLine* top = candidate.first;
    if (candidate.after_crossing && !candidate.first_across && candidate.second != nullptr &&
        candidate.second_across) {
      top = candidate.second;
    }
    const TextLine* bottom = candidate.last;
    if (at_crossing && !candidate.last_across && candidate.before_last != nullptr && candidate.before_last_across) {
      bottom = candidate.before_last;
    }
    if (candidate.first != nullptr && candidate.lines_left >= 3 && candidate.lines_right >= 3 &&
        std::isfinite(candidate.left) && std::isfinite(candidate.right) &&
        candidate.right - candidate.left >= minimum_width && budget.Spend(cluster.members.size())) {
      // Some gap of the cluster must lie within the trimmed lines and contain x. Otherwise x may
      // merely run through another part of the page that happens to be clear there.
      std::uint64_t gap_count = 0;
      for (const LineGap* gap : cluster.members) {
        if (gap->baseline >= top->baseline && gap->baseline <= bottom->baseline &&
            gap->left <= x && x <= gap->right) {
          ++gap_count;
        }
      }
      if (gap_count > 0) {
        bands.push_back({candidate.left, candidate.right, top->top, bottom->bottom,
                         candidate.lines_left, candidate.lines_right, gap_count});
      }
    }
    candidate = Candidate{};
    candidate.after_crossing = at_crossing;
  };

  const TextLine* previous_taken = nullptr;
  for (const TextLine& line : lines) {
    if (!budget.Spend(1 + line.spans.size())) return;
    // An object between two lines ends the stretch without marking a crossing, so the next stretch
    // keeps its first line even if that line is one-sided.
    if (previous_taken != nullptr && IsBlocked(page, x, previous_taken->bottom, line.top, &budget)) close(false);
    if (IsBlocked(page, x, line.top, line.bottom, &budget) ||
        std::any_of(line.spans.begin(), line.spans.end(),
                    [x](const Span& span) { return span.start < x && x < span.end; })) {
      close(true);
      // Forgetting the previous line keeps the distance tests from reaching across the crossing
      // line, which would also clear the after_crossing mark just set.
      previous_taken = nullptr;
      continue;
    }
    double left_start = kInfinity, left_end = -kInfinity;
    double right_start = kInfinity, right_end = -kInfinity;
    bool has_left = false, has_right = false;
    // No span contains x at this point, so each lies on one side of it.
    for (const Span& span : line.spans) {
      if (span.end <= x) {
        has_left = true;
        left_start = std::min(left_start, span.start);
        left_end = std::max(left_end, span.end);
      }
      if (span.start >= x) {
        has_right = true;
        right_start = std::min(right_start, span.start);
        right_end = std::max(right_end, span.end);
      }
    }
    const bool sized = line.size > 0.0;
    // Text narrower than 4 sizes does not count towards the three lines needed per side, but it
    // still narrows the channel below.
    const bool left_text = sized && has_left && left_end - left_start >= 4.0 * line.size;
    const bool right_text = sized && has_right && right_end - right_start >= 4.0 * line.size;
    // A large vertical step starts a new stretch before this line is recorded. At size 10,
    // baselines 100 and 145 are split, as 45 exceeds 40.
    if (previous_taken != nullptr &&
        line.baseline - previous_taken->baseline > 4.0 * std::max(line.size, previous_taken->size)) {
      close(false);
    }
    const bool across = has_left && has_right;
    if (candidate.first == nullptr) {
      candidate.first = &line;
      candidate.first_across = across;
    } else if (candidate.second == nullptr) {
      candidate.second = &line;
      candidate.second_across = across;
    }
    candidate.before_last = candidate.last;
    candidate.before_last_across = candidate.last_across;
    candidate.last = &line;
    candidate.last_across = across;
    if (left_text) ++candidate.lines_left;
    if (right_text) ++candidate.lines_right;
    // The channel is what all lines leave free: left texts ending at 290 and 295 with right texts
    // starting at 310 and 305 give 295 to 305.
    if (has_left) candidate.left = std::max(candidate.left, left_end);
    if (has_right) candidate.right = std::min(candidate.right, right_start);
    previous_taken = &line;
  }
  close(false);
}

// A band overlapping an earlier kept one either replaces it or is dropped.
// A wider channel replaces a narrower one only over all of its lines: a
// table or a caption in one column leaves a wider gap over a few lines, and
// it must not take the page-long gutter away from the lines below it.
std::vector<RunBand> MergeOverlappingBands(const std::vector<RunBand>& bands, Budget& budget) {
  // The bands must arrive sorted by BandBefore, since each is weighed against the first kept band
  // it overlaps and the outcome depends on the order.
  std::vector<RunBand> kept;
  for (const RunBand& band : bands) {
    RunBand* overlapping = nullptr;
    for (RunBand& other : kept) {
      if (!budget.Spend(1)) return {};
      if (SpanOverlap(other.left, other.right, band.left, band.right) > 0.0 &&
          SpanOverlap(other.top, other.bottom, band.top, band.bottom) > 0.0) {
        overlapping = &other;
        break;
      }
    }
    if (overlapping == nullptr) {
      kept.push_back(band);
      continue;
    }
    const RunBand& k = *overlapping;
    // Weight is line count times height and decides only when vertical_rules is equal. The new
    // band must win by over a quarter: 20 lines over 200 weigh 4000 and replace a kept 3000, whose
    // threshold is 3750, but not a kept 3500.
    const double band_weight = static_cast<double>(band.lines_left + band.lines_right) * (band.bottom - band.top);
    const double kept_weight = static_cast<double>(k.lines_left + k.lines_right) * (k.bottom - k.top);
    if (band.vertical_rules > k.vertical_rules ||
        (k.left > band.left + 0.5 && k.right - 0.5 <= band.right && band.vertical_rules >= k.vertical_rules &&
         band.top <= k.top && band.bottom >= k.bottom) ||
        (band.vertical_rules == k.vertical_rules && band_weight > 1.25 * kept_weight)) {
      *overlapping = band;
    }
  }
  return kept;
}

// Bands one above the other within 4 line sizes of each other are one gutter.
std::vector<RunBand> MergeNearbyBands(const std::vector<RunBand>& bands, double line_size, Budget& budget) {
  // Two bands compete when their vertical ranges overlap and their centres are less than 4 line
  // sizes apart: at size 10, centres 300 and 335 compete, 300 and 345 do not. The winner is kept
  // whole rather than united with the other; equal vertical_rules favour the one further left.
  std::vector<RunBand> kept;
  for (const RunBand& band : bands) {
    RunBand* near = nullptr;
    for (RunBand& other : kept) {
      if (!budget.Spend(1)) return {};
      if (SpanOverlap(other.top, other.bottom, band.top, band.bottom) > 0.0 &&
          std::abs(BandCentre(other) - BandCentre(band)) < 4.0 * line_size) {
        near = &other;
        break;
      }
    }
    if (near == nullptr) {
      kept.push_back(band);
    } else if (band.vertical_rules > near->vertical_rules ||
               (band.vertical_rules == near->vertical_rules && BandCentre(band) < BandCentre(*near))) {
      *near = band;
    }
  }
  return kept;
}

bool Reaches(const RunBand& band, double y) { return band.top <= y && y <= band.bottom; }

}  // namespace

PageRunBands BuildRunBands(const Page& page) { return BuildRunBands(page, {}); }

PageRunBands BuildRunBands(const Page& page, std::span<const double> text_run_baselines) {
  PageRunBands result;
  // The size is set before any early return because NearestBandCentres uses the width as its limit
  // even when there are no bands.
  result.width = page.width;
  result.height = page.height;
  const std::vector<TextLine> lines = CollectTextLines(page, text_run_baselines);
  std::vector<LineGap> gaps = FindLineGaps(lines);
  Budget budget;
  const std::vector<GapCluster> clusters = ClusterGaps(gaps, budget);
  std::vector<RunBand> bands;
  for (const GapCluster& cluster : clusters) {
    BuildClusterBands(page, lines, cluster, budget, bands);
    // Bands from earlier clusters are dropped here, so the page gets either a complete set or
    // none.
    if (budget.Spent()) return result;
  }
  StableSort(bands, BandBefore);
  bands = MergeOverlappingBands(bands, budget);
  std::vector<double> sizes;
  for (const TextLine& line : lines)
    if (line.size > 0.0) sizes.push_back(line.size);
  bands = MergeNearbyBands(bands, UpperMedian(sizes), budget);
  if (budget.Spent()) return result;
  // Merging replaces bands in place, which can leave them out of order, so they are sorted again.
  StableSort(bands, BandBefore);
  result.bands = std::move(bands);
  return result;
}

// The two positions may come in either order. A centre exactly on one of them does not count as
// between, so equal positions give false.
bool HasBandAt(const PageRunBands& bands, double y, double x1, double x2) {
  const double low = std::min(x1, x2);
  const double high = std::max(x1, x2);
  return std::any_of(bands.bands.begin(), bands.bands.end(), [&](const RunBand& band) {
    return Reaches(band, y) && low < BandCentre(band) && BandCentre(band) < high;
  });
}

// Without a band at y this gives the page's own sides, 0 and the width. With width 600 and centres
// 200 and 400, x = 300 gives 200 and 400, and x = 450 gives 400 and 600. A centre equal to x is
// returned as the second value.
std::pair<double, double> NearestBandCentres(const PageRunBands& bands, double x, double y) {
  double below = -kInfinity;
  double above = kInfinity;
  for (const RunBand& band : bands.bands) {
    if (!Reaches(band, y)) continue;
    const double centre = BandCentre(band);
    if (centre < x) {
      below = std::max(below, centre);
    } else {
      above = std::min(above, centre);
    }
  }
  return {std::max(below, 0.0), std::min(above, bands.width)};
}

// The count serves as a column index at height y, 0 being left of the first band. A centre equal
// to x is counted: with centres 200 and 400, x = 200 gives 1.
std::uint64_t CountBandCentresUpTo(const PageRunBands& bands, double x, double y) {
  return static_cast<std::uint64_t>(std::count_if(bands.bands.begin(), bands.bands.end(), [&](const RunBand& band) {
    return Reaches(band, y) && BandCentre(band) <= x;
  }));
}

bool IsBandBlockedAt(const Page& page, double x, double y0, double y1) { return IsBlocked(page, x, y0, y1, nullptr); }

}  // namespace nxpdf::layout
