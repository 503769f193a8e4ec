/*
 * Turns layout text runs into records of Word text, binds them to a WordPlan and works out the tab
 * stops of a paragraph. A record starts as a run, its text with tabs as spaces and the slice of
 * source text it stands for. Binding may then fit the run's horizontal scale, and after that
 * registers the source observation and, for a usable target width, the width run. The fit has to
 * come first, because both registrations are given the run it may replace. List labels pass
 * through the same binding run by run, while tab stops are gathered line by line as right and left
 * stops and merged at the end.
 */
#include "docx/planning/natural/natural_text_run.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/measure/source_glyph_scale.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/natural/columns.h"

namespace nxpdf::docx {

// The shared empty run lets callers read a record without a run as one with empty text and default
// formatting. Otherwise the reference lasts only as long as something still holds that run.
const layout::TextRun& TextRunOf(const NaturalTextRun& record) {
  static const layout::TextRun kEmpty;
  return record.run ? *record.run : kEmpty;
}

NaturalTextRun MakeNaturalTextRun(std::shared_ptr<const layout::TextRun> run, std::string_view text,
                                  double spacing, bool synthetic) {
  NaturalTextRun result;
  result.run = std::move(run);
  result.text = std::string(text);
  // One byte replaces one byte, so the text keeps its length; this comes before the slicing so
  // that the slice is matched against the text the record really holds.
  std::replace(result.text.begin(), result.text.end(), '\t', ' ');
  const layout::TextRun& source = TextRunOf(result);
  result.source_slice = layout::SliceSourceText(source, result.text);
  // A synthetic piece stands for no characters of the source, so the computed slice gives way to a
  // fresh one that carries just the match kind and the run's source text, with its other fields at
  // their defaults.
  if (synthetic) {
    layout::SourceTextSlice slice;
    slice.match = layout::SourceTextMatch::WhiteSpaceOnly;
    slice.source_text = source.source_text;
    result.source_slice = std::move(slice);
  }
  result.spacing = spacing;
  return result;
}

NaturalTextRun MakeNaturalTextRun(const layout::TextRun& run, std::string_view text, double spacing,
                                  bool synthetic) {
  return MakeNaturalTextRun(std::make_shared<const layout::TextRun>(run), text, spacing, synthetic);
}

namespace {

// `writable` is the record's run seen as changeable: a fitted scale is set on
// it in place while the record is its only holder, and on a copy otherwise.
NaturalTextRun BuildBoundRecord(std::shared_ptr<const layout::TextRun> run, layout::TextRun* writable,
                                  std::string_view text, double target_width, std::uint64_t group, double spacing,
                                  WordPlan& plan, bool synthetic, bool fit_source_scale,
                                  std::optional<bool> complex_override) {
  NaturalTextRun result = MakeNaturalTextRun(std::move(run), text, spacing, synthetic);
  result.complex_override = complex_override;
  // Fitting needs planned target advances on the run; a synthetic piece is left out because its
  // text is not in the source.
  if (fit_source_scale && !synthetic && result.run && WordState(*result.run).target_advances) {
    const SourceGlyphScaleFit fit =
        FitSourceGlyphScale(*result.run, result.text, *WordState(*result.run).target_advances, spacing);
    if (fit.valid) {
      const double held = result.run->source_horizontal_scale;
      // Zero and negative zero compare equal, so the sign bits are compared too: a held 0.0 and a
      // fitted -0.0 count as different and the fitted value is stored.
      if (fit.effective_horizontal_scale == held && std::signbit(fit.effective_horizontal_scale) == std::signbit(held)) {
        // The run already carries the fitted scale: a copy would equal it.
      } else if (writable != nullptr && result.run.use_count() == 1) {
        // `writable` points at the object result.run holds, and a count of one means no other
        // record sees this change. With a second holder the branch below gives this record its own
        // run.
        writable->source_horizontal_scale = fit.effective_horizontal_scale;
      } else {
        // Only a piece that is its whole run fits, so this copy is made at
        // most once per run.
        auto fitted = std::make_shared<layout::TextRun>(*result.run);
        fitted->source_horizontal_scale = fit.effective_horizontal_scale;
        result.run = std::move(fitted);
      }
      // The fit gives spacing in twentieths of a point and the record keeps points, so 30 becomes
      // 1.5. Without a valid fit the caller's spacing stays.
      result.spacing = fit.spacing / 20.0;
    }
  }
  // Taken after the fit, so the plan records the run with its final scale and not the one passed
  // in.
  const layout::TextRun& source = TextRunOf(result);
  result.source_observation =
      RegisterSourceObservation(plan, source, result.text, result.source_slice, complex_override);
  result.target_width = target_width;
  // Outside this range, and for NaN, no width run is recorded: width_run_id stays 0 and
  // split_offsets stays empty, though target_width keeps the value given.
  if (target_width > 0.0 && target_width <= 1584.0) {
    result.split_offsets = RecordWidthRun(plan, group, source, result.text, result.spacing,
                                          &result.width_run_id, result.source_slice, complex_override);
  }
  return result;
}

}  // namespace

NaturalTextRun BuildNaturalTextRun(std::shared_ptr<const layout::TextRun> run, std::string_view text,
                                   double target_width, std::uint64_t group, double spacing,
                                   WordPlan& plan, bool synthetic, bool fit_source_scale,
                                   std::optional<bool> complex_override) {
  return BuildBoundRecord(std::move(run), nullptr, text, target_width, group, spacing, plan, synthetic,
                            fit_source_scale, complex_override);
}

NaturalTextRun BuildNaturalTextRun(std::shared_ptr<layout::TextRun> run, std::string_view text,
                                   double target_width, std::uint64_t group, double spacing,
                                   WordPlan& plan, bool synthetic, bool fit_source_scale,
                                   std::optional<bool> complex_override) {
  // The pointer is read before the move empties `run`. The move into a pointer to const shares the
  // same count, so it is still one if the caller kept no copy.
  layout::TextRun* writable = run.get();
  return BuildBoundRecord(std::move(run), writable, text, target_width, group, spacing, plan, synthetic,
                            fit_source_scale, complex_override);
}

NaturalTextRun BuildNaturalTextRun(const layout::TextRun& run, std::string_view text,
                                   double target_width, std::uint64_t group, double spacing,
                                   WordPlan& plan, bool synthetic, bool fit_source_scale,
                                   std::optional<bool> complex_override) {
  // The copy made here is changeable and has no other holder, so a fitted scale is set on it
  // without copying the run a second time.
  return BuildNaturalTextRun(std::make_shared<layout::TextRun>(run), text, target_width, group, spacing, plan,
                             synthetic, fit_source_scale, complex_override);
}

std::vector<NaturalTextRun> BuildNaturalTextRuns(const layout::Paragraph& paragraph, WordPlan& plan) {
  std::vector<NaturalTextRun> records;
  records.reserve(paragraph.label_runs.size());
  // `edge` is the right end of the label so far. Starting at the paragraph's left makes an indent
  // before the first run count as a gap too.
  double edge = paragraph.left;
  const layout::TextRun* previous = nullptr;
  for (const layout::TextRun& run : paragraph.label_runs) {
    std::string text = run.text;
    // A run that already begins with a blank keeps its text, as added spaces would widen the gap
    // twice.
    if (text.empty() || (text[0] != ' ' && text[0] != '\t')) {
      const double gap = run.left - edge;
      double threshold = EstimateWordGapThreshold(run);
      // The smaller threshold of the two neighbours decides, so a gap that is wide for either run
      // becomes spaces.
      if (previous != nullptr) threshold = std::min(threshold, EstimateWordGapThreshold(*previous));
      if (gap >= threshold) {
        // A 9 pt gap with a 3 pt space advance gives three spaces. The lower bound keeps at least
        // one once the threshold is met, and the upper one limits the text a distant run can add.
        const auto spaces = std::clamp<long long>(std::llround(gap / EstimateRunSpaceAdvance(run)), 1, 256);
        text.insert(0, static_cast<std::size_t>(spaces), ' ');
      }
    }
    records.push_back(BuildNaturalTextRun(run, text, 0.0, 0, 0.0, plan, false, false, std::nullopt));
    // A run lying inside the previous ones does not pull the edge back, and a negative width
    // counts as zero.
    edge = std::max(edge, run.left + std::max(run.width, 0.0));
    previous = &run;
  }
  return records;
}

bool UsesLiteralListMarker(const layout::Paragraph& paragraph) {
  // The layout keeps the recognised marker's number as the list number
  // (the list marker field of the line geometry's list tests).
  return paragraph.list_kind == layout::ListKind::kLiteralLabels && paragraph.list_number != 0 && !paragraph.label_runs.empty();
}

namespace {

// Equals 1584 points at 20 twips to the point.
constexpr std::int64_t kLargestTabTwips = 31680;
constexpr std::size_t kMostTabStops = 64;

// Rounds points to twips: 36.0 gives 720, 0.02 gives 0 and 2000.0 is cut to 31680. Zero, negative
// and non-finite distances give 0.
std::int64_t TabTwips(double distance) {
  if (!std::isfinite(distance) || distance <= 0.0) return 0;
  const long long twips = std::llround(20.0 * distance);
  if (twips < 1) return 0;
  return std::min<std::int64_t>(twips, kLargestTabTwips);
}

// The sort is stable and unique keeps the first of equals, so the stop added first at a position
// is the one that stays.
void SortUnique(std::vector<WordTabStop>& stops) {
  std::stable_sort(stops.begin(), stops.end(),
                   [](const WordTabStop& a, const WordTabStop& b) { return a.position < b.position; });
  stops.erase(std::unique(stops.begin(), stops.end(),
                          [](const WordTabStop& a, const WordTabStop& b) { return a.position == b.position; }),
              stops.end());
}

}  // namespace

std::vector<WordTabStop> MergeTabStops(std::vector<WordTabStop> right, std::vector<WordTabStop> left) {
  // The first right stop at a position wins over later ones there.
  SortUnique(right);
  SortUnique(left);
  // The binary search relies on `right` being sorted by position, which SortUnique has just done.
  std::erase_if(left, [&](const WordTabStop& stop) {
    return std::binary_search(right.begin(), right.end(), stop,
                              [](const WordTabStop& a, const WordTabStop& b) { return a.position < b.position; });
  });
  std::vector<WordTabStop> stops = std::move(right);
  if (stops.size() > kMostTabStops) stops.resize(kMostTabStops);
  const std::size_t room = kMostTabStops - stops.size();
  // Both lists are sorted, so cutting drops the stops farthest right: 60 right stops and 10 left
  // ones keep the first 4 left ones.
  if (left.size() > room) left.resize(room);
  stops.insert(stops.end(), left.begin(), left.end());
  std::stable_sort(stops.begin(), stops.end(),
                   [](const WordTabStop& a, const WordTabStop& b) { return a.position < b.position; });
  return stops;
}

std::vector<WordTabStop> CollectContentsEntryStops(const layout::Paragraph& paragraph, double origin_x,
                                                   std::vector<WordTabStop> left) {
  std::vector<WordTabStop> right;
  for (const layout::PhysicalLine& line : SplitRunsIntoLines(paragraph.runs)) {
    const auto entry = FindLeaderTabEntry(paragraph, line.first, line.end, true);
    if (entry) right.push_back({TabTwips(entry->number_right - origin_x), entry->leader_kind, true});
  }
  return MergeTabStops(std::move(right), std::move(left));
}

std::vector<WordTabStop> CollectParagraphTabStops(const layout::Paragraph& paragraph, double origin_x,
                                                  bool with_indent_stops) {
  std::vector<WordTabStop> right;
  std::vector<WordTabStop> left;
  for (const layout::PhysicalLine& line : SplitRunsIntoLines(paragraph.runs)) {
    const auto entry = FindLeaderTabEntry(paragraph, line.first, line.end, false);
    if (entry) right.push_back({TabTwips(entry->number_right - origin_x), entry->leader_kind, true});
    double edge = paragraph.left;
    const layout::TextRun& first = paragraph.runs[line.first];
    // An indent of up to half a point is taken as none. Moving the edge to the first run keeps a
    // written indent from being counted again as a wide gap below.
    if (with_indent_stops && first.left > paragraph.left + 0.5) {
      left.push_back({TabTwips(first.left - paragraph.left), 0, false});
      edge = first.left;
    }
    // On a line with a leader the scan ends at the leader run, since the right stop already places
    // what follows it.
    const std::uint64_t stop = entry ? entry->leader_run : line.end;
    for (std::uint64_t k = line.first; k < stop; ++k) {
      const layout::TextRun& run = paragraph.runs[k];
      if (IsWideInlineGap(paragraph, run, edge)) left.push_back({TabTwips(run.left - origin_x), 0, false});
      edge = std::max(edge, run.left + run.width);
    }
  }
  return MergeTabStops(std::move(right), std::move(left));
}

}  // namespace nxpdf::docx
