#include "docx/compile/numbering_plan.h"

#include <algorithm>

namespace nxpdf::docx {
namespace {

constexpr std::uint64_t kDeepestLevel = 8;

bool IsWordNumbered(const layout::Paragraph& paragraph) {
  return paragraph.list_kind != layout::ListKind::kNone && paragraph.list_kind != layout::ListKind::kLiteralLabels &&
         paragraph.list_id != 0;
}

}  // namespace

void RegisterParagraphList(NumberingPlan& plan, const layout::Paragraph& paragraph) {
  if (!IsWordNumbered(paragraph)) return;
  const auto list_id = static_cast<std::uint32_t>(paragraph.list_id);
  auto [slot, added] = plan.index_by_list_id.try_emplace(list_id, plan.definitions.size());
  if (added) {
    NumberingDefinition& definition = plan.definitions.emplace_back();
    definition.list_id = list_id;
    definition.abstract_numbering_id = static_cast<std::uint32_t>(slot->second);
    definition.numbering_id = definition.abstract_numbering_id + 1;
  }
  NumberingDefinition& definition = plan.definitions[slot->second];
  const std::uint64_t ilvl = std::min(paragraph.list_level, kDeepestLevel);
  if (const auto known = definition.levels.find(ilvl); known != definition.levels.end()) {
    // Pages need not hold a list's items in reading order (a tagged page
    // lists them by element): the level counts from its lowest number, not
    // from the number of the item met first, which would shift every label.
    NumberingLevel& level = known->second;
    if (paragraph.list_kind == level.number_format && paragraph.list_number >= 1 &&
        static_cast<std::uint32_t>(paragraph.list_number) < level.start) {
      level.start = static_cast<std::uint32_t>(paragraph.list_number);
    }
    return;
  }
  NumberingLevel& level = definition.levels[ilvl];
  level.ilvl = ilvl;
  level.number_format = paragraph.list_kind;
  // The item number is signed: a number below 1 (a list counted from 0 or a
  // negative number) starts at 1 instead of wrapping to a huge start value.
  level.start = paragraph.list_number >= 1 ? static_cast<std::uint32_t>(paragraph.list_number) : 1;
  level.marker_style = paragraph.marker_style;
}

NumberingPlan CollectNumberingDefinitions(const Document& document) {
  NumberingPlan plan;
  for (const layout::Page& page : document.pages) {
    for (const layout::Paragraph& paragraph : page.paragraphs) RegisterParagraphList(plan, paragraph);
  }
  for (const auto& container : document.document_flow.text_containers) {
    for (const StoryParagraph& entry : container) RegisterParagraphList(plan, entry.paragraph);
  }
  return plan;
}

std::uint32_t ParagraphNumberingId(const NumberingPlan& plan, const layout::Paragraph& paragraph) {
  if (!IsWordNumbered(paragraph)) return 0;
  const auto found = plan.index_by_list_id.find(static_cast<std::uint32_t>(paragraph.list_id));
  if (found == plan.index_by_list_id.end()) return 0;
  return plan.definitions[found->second].numbering_id;
}

}  // namespace nxpdf::docx
