// The main document part, "word/document.xml".
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "docx/model/document.h"
#include "docx/model/page_margin_content.h"
#include "docx/model/page_warning.h"
#include "docx/planning/font_passes/embedded_font_audit.h"
#include "docx/planning/natural/body_story.h"
#include "docx/planning/placement/word_plan.h"
#include "docx/write/content_types.h"
#include "docx/write/numbering.h"

namespace nxpdf::docx {

inline constexpr const char* kUnsealedDocumentPlanError =
    "The Word document plan must be complete and sealed before XML emission";

// What the part's size follows, counted over the document's pages.
struct DocumentPartCounts {
  std::size_t runs = 0;
  std::size_t cells = 0;
  std::size_t drawings = 0;
  std::size_t pages = 0;
};
DocumentPartCounts CountDocumentPartItems(const Document& document);

// Room to reserve for the part's text from those counts: generous, since
// untouched room is only address space, and never more than 256 MiB, beyond
// which the text grows as it needs.
std::size_t EstimateDocumentPartBytes(const DocumentPartCounts& counts);

// Writes every block of the compiled body story. Fails as Internal when
// the plan is not sealed or the story does not hold one compiled result per
// block. Warnings for single pages go to `warnings` when given.
core::Result<std::string> WriteDocumentPart(const Document& document, bool fonts, const NumberingPlan& numbering,
                                            WordPlan& plan, const EmbeddedFontAudit& font_audit,
                                            const CompiledBodyStory& story,
                                            std::span<const PageMarginContent> margin_content,
                                            std::vector<PageWarning>* warnings = nullptr);
// The same with the package's relationship ids and the flowing-text flag
// (HasFlowingText) that the caller worked out once for the whole package.
core::Result<std::string> WriteDocumentPart(const Document& document, const DocumentRelationshipIds& relationships,
                                            bool flowing, const NumberingPlan& numbering, WordPlan& plan,
                                            const EmbeddedFontAudit& font_audit, const CompiledBodyStory& story,
                                            std::span<const PageMarginContent> margin_content,
                                            std::vector<PageWarning>* warnings = nullptr);

}  // namespace nxpdf::docx
