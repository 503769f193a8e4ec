// Small services about text runs and lines that every page analysis and the
// Word planning share: baselines, reading order, blank runs, text-block
// roles, physical lines and the text-style test of two runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "layout/page.h"

namespace nxpdf::layout {

// Asks the processor to fetch the source geometry of the run `ahead`
// places after position `i`, when there is one. The geometries are
// separate allocations scattered through the heap, so a loop that reads
// each run's geometry in turn would otherwise wait for memory at every run.
inline void PrefetchSourceGeometry(std::span<const TextRun> runs, std::size_t i, std::size_t ahead = 8) {
  if (i + ahead >= runs.size()) return;
  if (const TextRun::SourceGeometry* geometry = runs[i + ahead].source_geometry.get()) {
    // The baseline point and the flags after the offsets sit on two lines.
    __builtin_prefetch(&geometry->baseline_point);
    __builtin_prefetch(&geometry->vertical);
  }
}

// Whether the effective baselines differ by at most
// max(0.2 × the smaller font size, 0.75).
bool RunsShareBaseline(const TextRun& a, const TextRun& b);
// The same test on baselines and font sizes already read from the runs.
bool BaselinesShareLine(double baseline_a, double size_a, double baseline_b, double size_b);

// Sorts runs into lines top to bottom, each line left to right; leaves the
// list alone when a baseline or left is not finite or a font size not
// positive.
void SortRunsIntoReadingOrder(std::vector<TextRun>& runs);
// The same order as positions into `runs`, for a caller that moves the runs
// into their place itself; 0, 1, 2... when the list would be left alone.
std::vector<std::size_t> ReadingOrderPositions(std::span<const TextRun* const> runs);

// "P", "H", "H1".."H6", "Caption", "BlockQuote", "TOCI", byte for byte.
bool IsTextBlockRole(std::string_view role);

// Whether the run shows nothing: white space without ink and without any
// decoration.
bool IsBlankTextRun(const TextRun& run);

// True when all four values are finite, right > left and bottom > top.
bool IsFiniteNonEmptyBox(double left, double top, double right, double bottom);

// How far a run's text reaches above and below its baseline: the font's
// ascent and descent (0.8 and 0.2 em when the font gives none). Run boxes are
// 1.2 em tall and end well below the descent, so a line set right above
// something reaches into it by a point or two while none of its text does.
double RunTextTop(const TextRun& run);
double RunTextBottom(const TextRun& run);

// Whether the two runs may share one text style (family, weight, slant,
// colours, stroke, and sizes within 8 %).
bool MatchRunTextStyle(const TextRun& a, const TextRun& b);
// The same without family and size: weight, slant, colours and stroke.
bool MatchRunPaintStyle(const TextRun& a, const TextRun& b);

// One physical line of a run span in reading order.
struct PhysicalLine {
  std::uint64_t first = 0;  // index of the line's first run
  std::uint64_t end = 0;    // one past its last run
  double top = 0.0;
  double height = 0.0;
  std::optional<double> baseline;  // FindDominantBaseline of the line's runs
};

// Cuts runs already in reading order into physical lines, covering the span
// without gaps; the caller orders the runs inside each line.
std::vector<PhysicalLine> SplitRunsIntoLines(std::span<const TextRun> runs);

}  // namespace nxpdf::layout
