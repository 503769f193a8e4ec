// Header and footer parts: "word/header1.xml", "word/footer1.xml" and the
// per-page "headerPage<N>.xml" / "footerPage<N>.xml" with their relationships.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "docx/planning/font_passes/embedded_font_audit.h"
#include "docx/planning/natural/margin_story.h"
#include "docx/planning/placement/word_plan.h"
#include "docx/write/content_types.h"

namespace nxpdf::docx {

inline constexpr const char* kUnsealedStoryPlanError = "The Word story plan must be sealed before XML emission";

// Fails as Internal when `plan` is not sealed. `next_drawing_id`, when
// given, receives the first drawing id the part left unused.
core::Result<std::string> WriteMarginStoryPart(bool header, std::uint32_t first_drawing_id, std::uint64_t page_count,
                                               const CompiledMarginStory& story, const EmbeddedFontAudit& font_audit,
                                               WordPlan& plan, bool flowing,
                                               std::uint32_t* next_drawing_id = nullptr);

// The relationships of a per-page part: one per link (with an accepted
// target) and picture of its positioned items, ids from 1 in item order;
// a picture the package holds no media part for fails as Internal.
core::Result<std::string> WriteMarginStoryRelationshipsPart(const CompiledMarginStory& story,
                                                            const DocumentRelationshipIds& ids);

}  // namespace nxpdf::docx
