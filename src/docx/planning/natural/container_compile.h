// A text container compiled into what the writer emits: one fragment of
// Word lines per paragraph, bound to the body's Word plan.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "docx/model/document_flow.h"
#include "docx/planning/natural/body_story.h"
#include "docx/planning/natural/natural_text_context.h"
#include "docx/planning/placement/word_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

// One fragment per entry, in order. None, with a fault recorded in `plan`
// that sealing reports, for an invalid context, an empty container, an entry
// without runs or outside `pages`, or a numbering-id count other than the
// entry count ("Invalid native paragraph planning input"), and for a natural
// container without a plan that still matches it ("Natural text context
// changed after compilation").
std::vector<NaturalFragment> CompileNaturalTextPlan(const std::vector<StoryParagraph>& container,
                                                    std::span<const layout::Page> pages, const DocumentFlow& flow,
                                                    const NaturalTextContext& context,
                                                    std::span<const std::int32_t> numbering_ids, WordPlan& plan,
                                                    const std::shared_ptr<const WordNaturalTextPlan>& natural_plan);

}  // namespace nxpdf::docx
