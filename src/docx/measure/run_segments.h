// Cutting a source paragraph into pieces that are written as one Word text
// each, and the paragraph-level measures those pieces need: the run segment
// and the run cluster, word gaps and overlapping glyphs over a range of runs,
// the paragraph's Word box, Word baseline shifts, the extra gap beyond a
// space and the tab distances from cluster to cluster along a line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

struct RunSegment {
  std::uint64_t end = 0;  // one past the segment's last run
  double width = 0.0;     // rightmost edge minus the first run's x, never negative
};

// The box a paragraph takes as a positioned Word paragraph with exact lines.
struct ParagraphWordBox {
  double x = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  double pitch = 0.0;
};

struct LineClusterEdge {
  std::uint64_t end = 0;  // one past the cluster's last run
  double advance = 0.0;   // points, a whole number of twips / 20
};

// The segment that starts at run `start` (below `end`): ended by an inline
// graphic anchored before a run, by a letter-spaced run (with
// `split_letter_spacing`), by a wide gap or (with `word_gaps`) a word gap.
RunSegment FindRunSegment(const layout::Paragraph& paragraph, std::uint64_t start, std::uint64_t end,
                          bool word_gaps, bool split_letter_spacing);

// The runs from `start` that follow one another without a wide gap (and,
// with `word_gaps`, without a word gap).
RunSegment ExtendRunCluster(std::span<const layout::TextRun> runs, std::uint64_t start, std::uint64_t end,
                            bool word_gaps);

// Whether runs line.first .. end - 1 hold a word gap and no wide gap, for a
// line (first, last) and an x right of its first run.
bool HasWordGapInRange(const layout::Paragraph& paragraph, std::pair<std::uint64_t, std::uint64_t> line,
                       std::uint64_t end, double x);

// Whether two runs of a line draw over each other.
bool DetectOverlappingRunGlyphs(const layout::Paragraph& paragraph);

ParagraphWordBox MeasureParagraphWordBox(const layout::Paragraph& paragraph);

// The smallest exact line height in which every run, moved onto `baseline`,
// keeps its ascent in the upper 0.8 and its descent in the lower 0.2.
std::optional<double> MeasureShiftedLineBoxHeight(std::span<const layout::TextRun> runs, double baseline);

// The Word baseline shift (half points, w:position) that moves the run onto
// the line baseline; nothing when it cannot or need not move.
std::optional<std::int64_t> ComputeRunPositionShift(const layout::TextRun& run, double line_baseline);
std::optional<std::int64_t> ComputeExplicitBaselineShift(const layout::TextRun& run);

// A shared copy of the run, placed on the line baseline when it sits 0.25 pt
// or more off it. The run is copied once, straight into the shared record:
// a run is 1 KB, and line compilers make one of these per run.
std::shared_ptr<layout::TextRun> ShareRunWithBaseline(const layout::TextRun& run, double line_baseline);
// Whether ShareRunWithBaseline moves the run onto the line baseline; when
// not, its copy equals the run.
bool TakesLineBaseline(const layout::TextRun& run, double line_baseline);

// The gap beyond one Word space of the run, rounded to 1/20 pt.
double ComputeExtraGapBeyondSpace(const layout::TextRun& run, double gap);

// Distances from cluster to cluster along a line, for tab stops; fitted into
// `available_twips` - 2 twips when they would overflow it.
std::vector<LineClusterEdge> MeasureLineClusterEdges(std::span<const layout::TextRun> runs,
                                                     std::int64_t available_twips);

// Whether the run's source glyphs carry a uniform letter spacing between
// 0.025 pt and the half-size tolerance (never for a run bound to a target
// face).
bool IsLetterSpacedRun(const layout::TextRun& run);

}  // namespace nxpdf::docx
