// The planner's answers to the questions the page repairs ask: a run flows
// when positioned-content classification gives it no reason to stay positioned,
// monospace is what the Word families say, and glyph positions follow the
// text when Word's spacing rules can rebuild them.
#pragma once

#include <cstdint>

#include "layout/analysis/page_repair.h"

namespace nxpdf::docx {

// Pair and shape loops of one analysis step on one page take at most this
// many steps, the repairs' budget.
inline constexpr std::uint64_t kPositionedContentStepBudget = layout::kPageRepairStepBudget;

const layout::RepairJudges& WordRepairJudges();

}  // namespace nxpdf::docx
