/*
 * Adapts three checks from the Word side to the callbacks the page repairs take, bundled in one
 * constant with static lifetime that every caller shares by reference.
 */
#include "docx/positioned/repair_judges.h"

#include <string_view>

#include "docx/fonts/word_font_families.h"
#include "docx/measure/word_spacing.h"
#include "docx/positioned/text_positioning.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {

namespace {

bool RunMayFlow(const layout::TextRun& run, const layout::Page& page) {
  return ClassifyTextPositioning(run, page, false).empty();
}

bool IsMonospace(std::string_view family) { return IsMonospaceFamily(family); }

// The count is in code points, not bytes: "é" counts as one although UTF-8 stores it in two.
bool GlyphPositionsFollowText(const layout::TextRun& run) {
  return ValidateRunGlyphPositions(run, layout::CountUtf8CodePoints(run.text));
}

constexpr layout::RepairJudges kWordJudges{RunMayFlow, IsMonospace, GlyphPositionsFollowText};

}  // namespace

const layout::RepairJudges& WordRepairJudges() { return kWordJudges; }

}  // namespace nxpdf::docx
