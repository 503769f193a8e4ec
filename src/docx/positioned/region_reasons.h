// The rules that give each paragraph, loose text run and table of a page its
// reason for staying positioned. An empty reason lets the element flow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docx/model/page_flow_plan.h"
#include "docx/positioned/region_predicates.h"
#include "docx/positioned/repair_judges.h"
#include "layout/page.h"

namespace nxpdf::docx {

inline constexpr std::string_view kRegionComplexityLimit = "region_complexity_limit";
// The one page warning of a page whose analysis ran out of steps.
inline constexpr std::string_view kStepBudgetWarning =
    "Fixed content analysis reached its step budget; paragraphs not yet examined stay positioned";

// The paragraphs' text lines sit at the same heights.
bool ParagraphsShareTextLines(const layout::Paragraph& a, const layout::Paragraph& b);
bool InkSpansOverlapX(const layout::Paragraph& a, const layout::Paragraph& b);
bool ParagraphRunsOverlap(const layout::Paragraph& a, const layout::Paragraph& b, bool useGlyphBoxes);

// What the rules know of the page besides the page itself.
struct RegionContext {
  bool pageValid = false;
  std::vector<std::uint64_t> topOrder;
  std::vector<bool> aboveAllText;  // per picture
  std::vector<layout::RuleSegment> segments;
  bool columnSection = false;
  std::vector<bool> placedParagraphs;
  std::vector<bool> placedTables;
  std::vector<std::optional<std::uint64_t>> paragraphColumn;  // column blocks only
  std::vector<std::optional<std::uint64_t>> tableColumn;      // column blocks only
  // Set when an earlier step of the page ran out of steps: no paragraph is
  // judged then.
  bool stepsExhausted = false;
  // Steps each pair or shape loop may take.
  std::uint64_t stepBudget = kPositionedContentStepBudget;
};

// A loose run's reason; empty when it may flow.
std::string LooseRunPositioning(const layout::TextRun& run, const layout::Page& page, bool pageValid);

// Each returns whether it ran out of its step budget.
bool AssignParagraphReasons(layout::Page& page, PageFlowPlan& plan, const RegionContext& context);
void MarkPageEdgeText(const layout::Page& page, PageFlowPlan& plan, const RegionContext& context);
void MarkOutsideColumnFlow(PageFlowPlan& plan, const RegionContext& context);
bool AssignParagraphPairReasons(const layout::Page& page, PageFlowPlan& plan, const RegionContext& context);
void AssignSemanticOrderReasons(const layout::Page& page, PageFlowPlan& plan,
                                const std::vector<std::uint64_t>& sequence);
// Table reasons, and a block for every flowing table the column section
// does not place.
void AssignTableReasons(const layout::Page& page, PageFlowPlan& plan, const RegionContext& context);

}  // namespace nxpdf::docx
