// Page steps that repair paragraphs the page analysis cut in the wrong place
// before fixed-content classification gives reasons: side-by-side halves of
// one block, text painted into a line's gap, columns of line numbers,
// numbered labels and raised note markers; and the page's rule segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "docx/fixed/region_predicates.h"
#include "layout/analysis/run_bands.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Pair and shape loops of one analysis step on one page take at most this
// many steps; ten thousand short paragraphs would otherwise make 10^8 pair
// tests.
inline constexpr std::uint64_t kFixedContentStepBudget = 4'000'000;

struct StepBudget {
  std::uint64_t remaining = kFixedContentStepBudget;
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

std::optional<std::vector<SideLine>> MeasureSideBySideLines(const layout::Paragraph& paragraph);
bool CanJoinSideBySide(const layout::Paragraph& left, const layout::Paragraph& right, const layout::Page& page,
                       const std::vector<SideLine>& leftLines, const std::vector<SideLine>& rightLines);
// Both return the number of joins; `budget` bounds the paragraph pairs.
std::size_t JoinSideBySideParagraphs(layout::Page& page, StepBudget& budget);
std::size_t JoinSideBySideParagraphs(layout::Page& page);

bool IsCleanGlyphRun(const layout::TextRun& run);
std::optional<LineFragment> MeasureLineFragment(const layout::Paragraph& paragraph);
std::size_t AbsorbLineGapFragments(layout::Page& page, const layout::PageRunBands& bands, StepBudget& budget);
std::size_t AbsorbLineGapFragments(layout::Page& page, const layout::PageRunBands& bands);

void SplitLineNumberColumns(layout::Page& page, StepBudget& budget);
void AttachNumberLabels(layout::Page& page, const layout::PageRunBands& bands, StepBudget& budget);
void AttachSuperscriptMarkers(layout::Page& page, const layout::PageRunBands& bands, StepBudget& budget);

std::vector<RuleSegment> CollectRuleSegments(const layout::Page& page);
bool IsInsideRuledBox(const layout::Paragraph& paragraph, const std::vector<RuleSegment>& segments);
bool IsMostlyMonospace(const layout::Paragraph& paragraph);
double MaxRunFontSize(const layout::Paragraph& paragraph);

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
void UniteParagraphBox(layout::Paragraph& target, double x, double y, double width, double height);

}  // namespace nxpdf::docx
