// The main document part, "word/document.xml".
#pragma once

#include <span>
#include <string>
#include <vector>

#include "docx/document.h"
#include "docx/fonts/embedded_font_audit.h"
#include "docx/natural/body_story.h"
#include "docx/page_margin_content.h"
#include "docx/page_warning.h"
#include "docx/plan/word_plan.h"
#include "docx/writer/numbering.h"

namespace nxpdf::docx {

inline constexpr const char* kUnsealedDocumentPlanError =
    "The Word document plan must be complete and sealed before XML emission";

// Writes every block of the compiled body story. Throws std::logic_error
// when the plan is not sealed or the story does not hold one compiled
// result per block. Warnings for single pages go to `warnings` when given.
std::string WriteDocumentPart(const Document& document, bool fonts, const NumberingPlan& numbering, WordPlan& plan,
                              const EmbeddedFontAudit& font_audit, const CompiledBodyStory& story,
                              std::span<const PageMarginContent> margin_content,
                              std::vector<PageWarning>* warnings = nullptr);

}  // namespace nxpdf::docx
