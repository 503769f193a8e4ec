/*
 * Runs the planning passes on a one-page document with the cancel flag already set and expects
 * ConversionStopped for both values of text_flow.
 */
#include "docx/compile/word_plan_passes.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/memory_budget.h"

namespace nxpdf::docx {
namespace {

Document OnePage() {
  Document document;
  layout::Page page;
  page.width = 612;
  page.height = 792;
  document.pages.push_back(std::move(page));
  return document;
}

TEST(RunWordPlanPasses, ACancelledConversionStopsBetweenPasses) {
  for (const bool text_flow : {false, true}) {
    SCOPED_TRACE(text_flow);
    // Set before the passes start, so the result needs no second thread or timing.
    std::atomic<bool> cancel{true};
    const core::ConversionGuard guard(&cancel, nullptr);
    // Destroyed at the end of each turn, before the guard and flag it points to, so the call after
    // the loop runs outside it.
    const core::ConversionScope scope(&guard);
    try {
      RunWordPlanPasses(OnePage(), text_flow, false);
      // Reached only if nothing was thrown; without it, ignoring the flag would pass unnoticed.
      ADD_FAILURE() << "the passes ran to the end of a cancelled conversion";
    } catch (const core::ConversionStopped& stopped) {
      EXPECT_EQ(stopped.error.code, core::Cancelled);
      EXPECT_EQ(stopped.error.message, "PDF conversion was cancelled");
    }
  }
  // Outside a conversion the passes run through.
  EXPECT_EQ(RunWordPlanPasses(OnePage(), true, false).pages.size(), 1u);
}

}  // namespace
}  // namespace nxpdf::docx
