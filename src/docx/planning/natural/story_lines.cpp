#include "docx/planning/natural/story_lines.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/measure/run_segments.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/natural/columns.h"
#include "docx/planning/natural/natural_run_emission.h"

namespace nxpdf::docx {

namespace {

using SharedRun = std::shared_ptr<const layout::TextRun>;

bool HasLineControl(std::string_view text) { return text.find_first_of("\r\n\t") != std::string_view::npos; }

// Trailing white space a contents entry's number must not carry.
void TrimTrailingWhiteSpace(std::string& text) {
  const auto end = text.find_last_not_of(" \t\n\v\f\r");
  text.erase(end == std::string::npos ? 0 : end + 1);
}

double WordGapThreshold(const layout::TextRun* previous, const layout::TextRun& run) {
  const double own = EstimateWordGapThreshold(run);
  return previous == nullptr ? own : std::min(own, EstimateWordGapThreshold(*previous));
}

// A record of one of the paragraph's own runs, not a copy: a run is about
// 800 bytes and a line compiler makes records of every run of the story.
// The paragraphs a story compiles from (the pages', the story layout's and
// the margin stories') are held as long as its compiled lines are, until
// the document part is written.
SharedRun BorrowRun(const layout::TextRun& run) { return SharedRun(SharedRun(), &run); }

// A line's hold on one of its runs: a copy moved onto the line's baseline
// where the run sits off it (which the text's record may still change in
// place, as its only holder), the paragraph's own run otherwise.
struct LineRun {
  std::shared_ptr<layout::TextRun> own;
  SharedRun shared;

  // Without a baseline the run keeps its own.
  LineRun(const layout::TextRun& run, std::optional<double> line_baseline)
      : own(line_baseline && TakesLineBaseline(run, *line_baseline) ? ShareRunWithBaseline(run, *line_baseline)
                                                                      : nullptr),
        shared(own ? SharedRun(own) : BorrowRun(run)) {}

  // Hands the run to the text's record, giving up this hold first.
  template <typename Append>
  void HandOver(Append&& append) {
    if (own) {
      shared.reset();
      append(std::move(own));
    } else {
      append(std::move(shared));
    }
  }
};

// A tab record that carries the run's properties.
NaturalTextRun TabRecord(NaturalRunKind kind, SharedRun run) {
  NaturalTextRun record;
  record.kind = kind;
  record.run = std::move(run);
  return record;
}

bool HasGraphicBefore(const layout::Paragraph& paragraph, const layout::TextRun& run) {
  return std::any_of(paragraph.inline_objects.begin(), paragraph.inline_objects.end(),
                     [&](const layout::InlineObject& object) {
                       return object.before_run_paint_order != 0 &&
                              object.before_run_paint_order == run.paint_order;
                     });
}

// Whether an inline picture is anchored after the run.
bool HasPictureAfter(const layout::Paragraph& paragraph, const layout::TextRun& run) {
  return std::any_of(paragraph.inline_objects.begin(), paragraph.inline_objects.end(),
                     [&](const layout::InlineObject& object) {
                       return object.image && object.after_run_paint_order != 0 &&
                              object.after_run_paint_order == run.paint_order;
                     });
}

NaturalLine& AppendLine(std::vector<NaturalLine>& lines, const layout::PhysicalLine& source) {
  NaturalLine& line = lines.emplace_back();
  line.first_run = source.first;
  line.end_run = source.end;
  return line;
}

// The story compiler's state for one line.
struct StoryLineState {
  const layout::Paragraph& paragraph;
  WordPlan& plan;
  NaturalPieceEmitter emitter;
  RunSegment segment;
  std::uint64_t segment_start = 0;
  std::uint64_t group = 0;
  bool word_gaps = false;

  // `Run` is SharedRun, or an unshared mutable copy the record takes over.
  template <typename Run>
  void AppendTargetedTextRun(Run run, std::string_view text, double target, std::uint64_t group_id, double spacing,
                             bool synthetic) {
    emitter.line->runs.push_back(
        BuildNaturalTextRun(std::move(run), text, target, group_id, spacing, plan, synthetic, true, std::nullopt));
  }

  void OpenSegment(std::uint64_t start, std::uint64_t end, double anchor) {
    segment = FindRunSegment(paragraph, start, end, word_gaps, false);
    segment_start = start;
    group = AddWidthGroup(plan, segment.width, anchor);
  }
};

// Letter spacing that spreads what is left of the gap over a stroked run's
// scalars, so its outline lands where the source drew it.
double StrokedRunSpacing(const layout::TextRun& run, std::string_view text, double gap) {
  const auto* geometry = run.source_geometry.get();
  if (geometry == nullptr || geometry->inexact || geometry->actual_text ||
      !(geometry->glyph_width_sum > 0.0) || WordState(run).word_font_settled || HasLineControl(run.text) ||
      HasLineControl(text) || text.size() < run.text.size())
    return 0.0;
  const std::uint64_t scalars = layout::CountUtf8CodePoints(text);
  if (scalars == 0) return 0.0;
  const double extra = static_cast<double>(text.size() - run.text.size()) * EstimateRunSpaceAdvance(run);
  const double spacing = (gap + run.width - (extra + geometry->glyph_width_sum)) / static_cast<double>(scalars);
  return std::isfinite(spacing) && std::fabs(spacing) <= 0.5 * run.font_size ? spacing : 0.0;
}

}  // namespace

StoryParagraphSplit SplitStoryParagraph(const layout::Paragraph& paragraph, bool list_paragraph,
                                        bool split_at_gaps) {
  StoryParagraphSplit split;
  if (!list_paragraph && DetectOverlappingRunGlyphs(paragraph)) {
    split.overlapping = true;
    return split;
  }
  split.pieces = SplitParagraphIntoLines(paragraph, false);
  if (!split.pieces.empty()) return split;
  if (!split_at_gaps || list_paragraph || !paragraph.label_runs.empty() || !paragraph.inline_objects.empty() ||
      paragraph.runs.empty() || SplitRunsIntoLines(paragraph.runs).size() != 1)
    return split;
  std::vector<std::size_t> starts{0};
  double edge = paragraph.runs.front().left;
  for (std::size_t i = 0; i < paragraph.runs.size(); ++i) {
    const layout::TextRun& run = paragraph.runs[i];
    if (i > 0 && IsWideInlineGap(paragraph, run, edge)) starts.push_back(i);
    edge = std::max(edge, run.left + run.width);
  }
  if (starts.size() < 2) return split;
  split.split_at_gaps = true;
  starts.push_back(paragraph.runs.size());
  for (std::size_t p = 0; p + 1 < starts.size(); ++p) {
    layout::Paragraph piece = CopyParagraphWithRuns(
        paragraph, std::span<const layout::TextRun>(paragraph.runs).subspan(starts[p], starts[p + 1] - starts[p]));
    double right = piece.runs.front().left;
    for (const auto& run : piece.runs) right = std::max(right, run.left + run.width);
    piece.left = piece.runs.front().left;
    piece.width = std::max(0.0, right - piece.left);
    split.pieces.push_back(std::move(piece));
  }
  return split;
}

namespace {

// A line's records were reserved for a space before every run; the lines
// are held until the document is written, so each keeps only what it uses.
void ReleaseSpareLineRecords(std::vector<NaturalLine>& lines) {
  for (NaturalLine& line : lines) line.runs.shrink_to_fit();
}

}  // namespace

std::vector<NaturalLine> CompileStoryParagraphLines(const layout::Paragraph& paragraph, bool list_paragraph,
                                                    bool literal_list_marker, WordPlan& plan,
                                                    bool first_line_at_run, LineStart line_start) {
  const auto& runs = paragraph.runs;
  const auto physical = SplitRunsIntoLines(runs);
  const double pitch = MeasureParagraphLinePitch(paragraph);
  std::vector<NaturalLine> lines;
  lines.reserve(physical.size());
  for (std::size_t li = 0; li < physical.size(); ++li) {
    const layout::PhysicalLine& source_line = physical[li];
    NaturalLine& line = AppendLine(lines, source_line);
    line.baseline = layout::EffectiveBaseline(runs[source_line.first]);
    const auto entry = FindLeaderTabEntry(paragraph, source_line.first, source_line.end, false);

    StoryLineState state{paragraph, plan, {}, {}, 0, 0, !paragraph.inline_objects.empty()};
    state.emitter.plan = &plan;
    state.emitter.paragraph = &paragraph;
    state.emitter.line_baseline = line.baseline;
    state.emitter.line = &line;

    const layout::TextRun& first = runs[source_line.first];
    double x = paragraph.left + (list_paragraph || literal_list_marker ? paragraph.list_indent : 0.0);
    if (li == 0 && first_line_at_run) {
      // The paragraph's first-line indent already starts the line there.
      x = first.left;
    } else if (line_start == LineStart::kEdge) {
      // Text that is not filled starts where its run does.
      if (!HasFillRenderMode(first)) x = first.left;
    } else if (!list_paragraph && !literal_list_marker && !runs.empty() && HasFillRenderMode(runs.front()) &&
        first.left > x + 0.5 && !HasGraphicBefore(paragraph, first)) {
      line.runs.push_back(TabRecord(NaturalRunKind::kPlainTab, BorrowRun(first)));
      x = first.left;
    }

    const std::span<const layout::TextRun> range(runs.data() + source_line.first,
                                                 source_line.end - source_line.first);
    const std::uint64_t end = source_line.first + TrimTrailingBlankRuns(range).size();
    // A run takes its text record and at most one space or tab record
    // before it; room for that spares the record list its regrowth.
    line.runs.reserve(line.runs.size() + 2 * (end - source_line.first));
    state.OpenSegment(source_line.first, end, first.left);

    const layout::TextRun* previous = nullptr;
    for (std::uint64_t k = source_line.first; k < end; ++k) {
      const layout::TextRun& run = runs[k];
      if (entry && k == entry->leader_run) {
        const SharedRun shared = BorrowRun(run);
        if (entry->leader_offset > 0)
          state.AppendTargetedTextRun(shared, std::string_view(run.text).substr(0, entry->leader_offset), 0.0, 0,
                                      0.0, false);
        line.runs.push_back(TabRecord(NaturalRunKind::kLeaderTab, shared));
        x = runs[entry->number_run].left;
        previous = &run;
        if (entry->number_run != k) {
          // The runs between hold the leader: go on at the number.
          k = entry->number_run - 1;
          continue;
        }
        std::string number = run.text.substr(std::min<std::size_t>(entry->number_offset, run.text.size()));
        TrimTrailingWhiteSpace(number);
        if (!number.empty()) state.AppendTargetedTextRun(shared, number, 0.0, 0, 0.0, false);
        x = std::max(x, run.left + std::max(run.width, 0.0));
        continue;
      }

      // Handed to the text's record, which fits the scale of a copy in
      // place unless another record shares it.
      LineRun line_run(run, line.baseline);
      const SharedRun& copy = line_run.shared;
      if (k == state.segment.end) state.OpenSegment(k, end, copy->left);
      AppendAnchoredInlinePictures(state.emitter, paragraph, copy, x, false, line);

      std::string text = run.text;
      std::replace(text.begin(), text.end(), '\t', ' ');
      if (entry && k == entry->number_run)
        text.erase(0, std::min<std::size_t>(entry->number_offset, text.size()));
      bool starts_blank = false;
      if (entry && k + 1 == end) {
        TrimTrailingWhiteSpace(text);
      } else {
        starts_blank = !text.empty() && text.front() == ' ';
      }

      const bool stroked = copy->has_stroke;
      double gap = copy->left - x;
      if (IsWideInlineGap(paragraph, *copy, x)) {
        line.runs.push_back(TabRecord(NaturalRunKind::kPlainTab, copy));
        gap = 0.0;
      } else if (!starts_blank || k > source_line.first) {
        // A gap after a run is carried by a space record of its own, also
        // where the next run starts with its own blank: the width fit would
        // otherwise spread the gap over the characters of the run before,
        // and a line number "17" set apart from its text reads "1   7".
        if (gap >= WordGapThreshold(k == source_line.first ? nullptr : previous, *copy)) {
          if (!entry && !stroked && state.segment_start < k && state.segment.width > 0.0) {
            state.AppendTargetedTextRun(SharedRun(copy), " ", state.segment.width, state.group, 0.0, true);
          } else {
            state.AppendTargetedTextRun(SharedRun(copy), " ", 0.0, 0, ComputeExtraGapBeyondSpace(*copy, gap), true);
          }
          gap = 0.0;
        }
      }
      const double spacing = stroked ? StrokedRunSpacing(*copy, text, gap) : 0.0;
      const double target =
          !entry && !stroked && !HasLineControl(run.text) && !HasLineControl(text) ? state.segment.width : 0.0;
      x = std::max(x, copy->left + std::max(copy->width, 0.0));
      if (HasPictureAfter(paragraph, run)) {
        // The pictures' gap spaces take the run as it was before fitting.
        state.AppendTargetedTextRun(SharedRun(copy), text, target, state.group, spacing, false);
        AppendAnchoredInlinePictures(state.emitter, paragraph, copy, x, true, line);
      } else {
        line_run.HandOver([&](auto held) {
          state.AppendTargetedTextRun(std::move(held), text, target, state.group, spacing, false);
        });
      }
      previous = &run;
    }
    if (li + 1 < physical.size()) {
      line.break_count = static_cast<std::uint64_t>(
          CountPitchSlots(layout::EffectiveBaseline(runs[physical[li + 1].first]) - line.baseline, pitch));
    }
  }
  SolvePendingWidthGroups(plan);
  ReleaseSpareLineRecords(lines);
  return lines;
}

std::vector<NaturalLine> CompileCellParagraphLines(std::span<const layout::TextRun> runs, bool plain_copies,
                                                   std::int64_t cell_width_twips, WordPlan& plan,
                                                   std::optional<bool> complex_override) {
  const auto physical = SplitRunsIntoLines(runs);
  double leftmost = 0.0;
  for (std::size_t i = 0; i < runs.size(); ++i) leftmost = i == 0 ? runs[i].left : std::min(leftmost, runs[i].left);
  std::vector<NaturalLine> lines;
  lines.reserve(physical.size());
  for (std::size_t li = 0; li < physical.size(); ++li) {
    const layout::PhysicalLine& source_line = physical[li];
    NaturalLine& line = AppendLine(lines, source_line);
    const auto range = TrimTrailingBlankRuns(runs.subspan(source_line.first, source_line.end - source_line.first));
    if (range.empty()) continue;
    const layout::TextRun& first = range.front();
    const bool last = li + 1 == physical.size();
    line.baseline = layout::EffectiveBaseline(first);
    const double h = last ? source_line.height : std::max(physical[li + 1].top - source_line.top, 1.0);
    line.line_height = h;

    struct Cluster {
      std::uint64_t end = 0;  // within the range
      double width = 0.0;
      std::uint64_t group = 0;
    };
    std::vector<Cluster> clusters;
    if (!plain_copies) {
      const double lowered = line.baseline - source_line.top;
      const auto offset = ProveExactLineBox(range, h);
      if (offset && lowered > 0.0 && *offset > lowered) {
        line.line_height = RoundToTwentieth(std::max(lowered * h / *offset, 1.0));
        if (!last) line.space_after = std::max(h - line.line_height, 0.0);
      }
      std::int64_t indent = 0;
      if (HasFillRenderMode(first)) {
        const double distance = first.left - leftmost;
        if (std::isfinite(distance) && distance > 0.0) indent = std::max<std::int64_t>(std::llround(20.0 * distance), 0);
      }
      double anchor = first.left;
      std::uint64_t start = 0;
      for (const LineClusterEdge& edge : MeasureLineClusterEdges(range, cell_width_twips - indent)) {
        clusters.push_back({edge.end, edge.advance, AddWidthGroup(plan, edge.advance, anchor)});
        if (start < range.size()) {
          const RunSegment cluster = ExtendRunCluster(range, start, edge.end, false);
          anchor = std::max(anchor, std::max(range[start].left + cluster.width, 0.0));
        }
        start = edge.end;
      }
    }

    // Each run's text record and at most one space record before it.
    line.runs.reserve(2 * range.size());
    std::size_t current = 0;
    double x = first.left;
    const layout::TextRun* previous = nullptr;
    for (std::size_t k = 0; k < range.size(); ++k) {
      const layout::TextRun& run = range[k];
      // Handed to the text's record, which fits the scale of a copy in place
      // unless a space record shares it. Plain copies keep their baseline.
      LineRun line_run(run, plain_copies ? std::nullopt : std::optional<double>(line.baseline));
      const SharedRun& copy = line_run.shared;
      while (current < clusters.size() && k >= clusters[current].end) ++current;
      const Cluster* cluster = current < clusters.size() ? &clusters[current] : nullptr;
      const double target = cluster ? cluster->width : 0.0;
      const std::uint64_t group = cluster ? cluster->group : 0;
      std::string text = run.text;
      const bool starts_blank = !text.empty() && (text.front() == ' ' || text.front() == '\t');
      if (k > 0 && !starts_blank && copy->left - x >= WordGapThreshold(previous, *copy)) {
        if (plain_copies) {
          text.insert(0, 1, ' ');
        } else {
          line.runs.push_back(
              BuildNaturalTextRun(SharedRun(copy), " ", target, group, 0.0, plan, true, false, complex_override));
        }
      }
      x = std::max(x, copy->left + std::max(copy->width, 0.0));
      line_run.HandOver([&](auto held) {
        line.runs.push_back(BuildNaturalTextRun(std::move(held), text, target, group, 0.0, plan, false, !plain_copies,
                                                complex_override));
      });
      previous = &run;
    }
  }
  SolvePendingWidthGroups(plan);
  ReleaseSpareLineRecords(lines);
  return lines;
}

}  // namespace nxpdf::docx
