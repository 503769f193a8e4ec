// The measurement contract under which a run range of a paragraph is
// written as natural Word text at a right limit: spacing mode, source
// spaces, and at most one word gap or space shortened by a few twentieths
// of a point so that a slightly too wide line still ends where the source
// line ends. Never fails: it falls back to plain target advances.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "docx/measure/run_scalar_advances.h"
#include "layout/analysis/text_lines.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct LineBudget {
  layout::PhysicalLine line;
  NaturalBudget budget;
};

using RunRange = std::pair<std::uint64_t, std::uint64_t>;  // first, end

// Spacing mode 3 with source spaces and wide gaps: every run measured at its
// source glyph positions.
NaturalBudget SourcePositionBudget();

NaturalBudget MeasureNaturalBudget(const layout::Paragraph& paragraph, RunRange range, double x,
                                   std::optional<bool> room, std::optional<bool> condensed, bool allow_derived,
                                   std::optional<double> edge, const std::vector<LineBudget>* line_budgets);

// What the budget of every range of one paragraph at one right limit
// shares, measured once: a line compiler asks for each line's budget.
struct NaturalBudgetFacts {
  NaturalBudget base;  // target advances, source spaces when there is room
  bool prose = false;  // "P" or "BlockQuote"
  std::optional<double> median;
  std::optional<double> mixed;
  bool median_attempt = false;  // source positions may reproduce the median edge
  bool mixed_attempt = false;
};
NaturalBudgetFacts MeasureNaturalBudgetFacts(const layout::Paragraph& paragraph, double x,
                                             std::optional<bool> room, std::optional<bool> condensed);
NaturalBudget MeasureNaturalBudget(const layout::Paragraph& paragraph, RunRange range, double x,
                                   const NaturalBudgetFacts& facts, bool allow_derived, std::optional<double> edge,
                                   const std::vector<LineBudget>* line_budgets);
std::optional<std::vector<LineBudget>> AnalyzeSourceLineBudgets(const layout::Paragraph& paragraph, double x);
std::optional<LineBudget> MeasureLastLineBudget(const layout::Paragraph& paragraph, double x);
bool HasLongParagraphFit(const layout::Paragraph& paragraph, double x);

// While one lives, HasLongParagraphFit keeps its answers for that paragraph
// and gives them again for the same right limit instead of compiling the
// paragraph once more. The paragraph must outlive the memo unchanged; memos
// of one thread nest.
class LongParagraphFitMemo {
 public:
  explicit LongParagraphFitMemo(const layout::Paragraph& paragraph);
  ~LongParagraphFitMemo();
  LongParagraphFitMemo(const LongParagraphFitMemo&) = delete;
  LongParagraphFitMemo& operator=(const LongParagraphFitMemo&) = delete;

 private:
  friend bool HasLongParagraphFit(const layout::Paragraph& paragraph, double x);
  const layout::Paragraph* paragraph_;
  std::vector<std::pair<double, bool>> answers_;  // right limit, fit
  LongParagraphFitMemo* outer_;
};
std::optional<double> MeasureSourceRightEdge(const layout::Paragraph& paragraph, double x);

}  // namespace nxpdf::docx
