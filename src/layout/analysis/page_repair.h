// Repairs of paragraphs the page analysis cut in the wrong place: the
// side-by-side halves of one block, text painted into a line's gap, columns
// of line numbers, numbered labels and raised note markers. They run before
// the planner judges what flows, in that order; each pair or shape loop takes
// its steps from a budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/analysis/run_bands.h"
#include "layout/page.h"

namespace nxpdf::layout {

// Pair and shape loops of one repair on one page take at most this many
// steps; ten thousand short paragraphs would otherwise make 10^8 pair tests.
inline constexpr std::uint64_t kPageRepairStepBudget = 4'000'000;

struct StepBudget {
  std::uint64_t remaining = kPageRepairStepBudget;
  bool exhausted = false;
  // Spends one step; false (and `exhausted`) once the budget is gone.
  bool Take() {
    if (remaining == 0) {
      exhausted = true;
      return false;
    }
    --remaining;
    return true;
  }
};

// What the repairs ask of the one who will set the text: whether a run can
// be set as flowing text, whether a font family is monospaced, and whether a
// run's glyph positions follow from its text and spacing. A missing answer
// is "no".
struct RepairJudges {
  bool (*run_may_flow)(const TextRun& run, const Page& page) = nullptr;
  bool (*is_monospace_family)(std::string_view family) = nullptr;
  bool (*glyph_positions_follow_text)(const TextRun& run) = nullptr;
};

struct SideLine {
  double baseline = 0.0;
  double left = 0.0;
  double right = 0.0;
  double largestSize = 0.0;
  std::uint64_t firstPaint = 0;
  std::uint64_t lastPaint = 0;
};

struct LineFragment {
  double left = 0.0;
  double right = 0.0;
  double baseline = 0.0;
  double smallestSize = 0.0;
  double largestSize = 0.0;
  std::uint64_t firstPaint = 0;
};

std::optional<std::vector<SideLine>> MeasureSideBySideLines(const Paragraph& paragraph);
bool CanJoinSideBySide(const Paragraph& left, const Paragraph& right, const Page& page,
                       const std::vector<SideLine>& leftLines, const std::vector<SideLine>& rightLines);
// Both return the number of joins; `budget` bounds the paragraph pairs.
std::size_t JoinSideBySideParagraphs(Page& page, StepBudget& budget);
std::size_t JoinSideBySideParagraphs(Page& page);

bool IsCleanGlyphRun(const TextRun& run, const RepairJudges& judges);
std::optional<LineFragment> MeasureLineFragment(const Paragraph& paragraph, const RepairJudges& judges);
std::size_t AbsorbLineGapFragments(Page& page, const PageRunBands& bands, const RepairJudges& judges,
                                   StepBudget& budget);
std::size_t AbsorbLineGapFragments(Page& page, const PageRunBands& bands, const RepairJudges& judges);

void SplitLineNumberColumns(Page& page, const RepairJudges& judges, StepBudget& budget);
void AttachNumberLabels(Page& page, const PageRunBands& bands, StepBudget& budget);
void AttachSuperscriptMarkers(Page& page, const PageRunBands& bands, StepBudget& budget);

// One line of at most 8 bytes of digits and "(),-[]", with a digit.
bool IsShortNumericMarker(const Paragraph& paragraph);
// The largest font size of the paragraph's runs; 0 without runs.
double MaxRunFontSize(const Paragraph& paragraph);

// Erases the elements whose flag is set, keeping the order of the rest.
template <typename T>
void EraseMarked(std::vector<T>& items, const std::vector<bool>& marked) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i < marked.size() && marked[i]) continue;
    if (out != i) items[out] = std::move(items[i]);
    ++out;
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(out), items.end());
}

// Widens the paragraph's box to the union with (x, y, width, height).
void UniteParagraphBox(Paragraph& target, double x, double y, double width, double height);

}  // namespace nxpdf::layout
