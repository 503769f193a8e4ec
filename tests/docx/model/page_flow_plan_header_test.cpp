// Includes only the page-flow-plan header: it must compile on its own.
#include "docx/model/page_flow_plan.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace nxpdf::docx {
namespace {

// Page plans and the document flow share one block record.
static_assert(std::is_same_v<NativeBlock, FlowOrderEntry>);

TEST(PageFlowPlanRecord, DefaultPlanIsEmptyWithDefaultFlowAndDecimalFolio) {
  const PageFlowPlan plan;
  EXPECT_EQ(plan.enabled, 0);
  EXPECT_EQ(plan.reflowing, 0);
  EXPECT_EQ(plan.folioKind, kFolioDecimal);
  EXPECT_FALSE(plan.folioParagraph.has_value());
  EXPECT_FALSE(plan.folioStart.has_value());
  EXPECT_TRUE(plan.nativeBlocks.empty() && plan.paragraphReasons.empty() && plan.textReasons.empty() &&
              plan.paragraphFeedback.empty() && plan.nativeGraphicGroups.empty());
  const std::array<bool, 4> flags{plan.flow.enabled, plan.flow.story_flow, plan.flow.intrusion,
                                  plan.flow.positioned_body};
  EXPECT_EQ(flags, (std::array<bool, 4>{false, false, false, true}));
  EXPECT_EQ(plan.flow.column_count, 1u);
  EXPECT_FALSE(NativeBlock{}.page_span.has_value());
}

}  // namespace
}  // namespace nxpdf::docx
