#include "docx/compile/numbering_plan.h"

#include <algorithm>

namespace nxpdf::docx {
namespace {

constexpr std::uint64_t kDeepestLevel = 8;

bool IsWordNumbered(const layout::Paragraph& paragraph) {
  return paragraph.list_kind != layout::ListKind::kNone && paragraph.list_kind != layout::ListKind::kLiteralLabels &&
         paragraph.list_id != 0;
}

const NumberingDefinition* DefinitionOf(const NumberingPlan& plan, const layout::Paragraph& paragraph) {
  if (!IsWordNumbered(paragraph)) return nullptr;
  const auto found = plan.index_by_list_id.find(static_cast<std::uint32_t>(paragraph.list_id));
  return found == plan.index_by_list_id.end() ? nullptr : &plan.definitions[found->second];
}

// The level a paragraph is numbered at, when that level shows a number.
const NumberingLevel* CountedLevel(const NumberingDefinition& definition, const layout::Paragraph& paragraph) {
  const auto level = definition.levels.find(std::min(paragraph.list_level, kDeepestLevel));
  if (level == definition.levels.end() || level->second.number_format == layout::ListKind::kBullet) return nullptr;
  return &level->second;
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
  const NumberingDefinition* definition = DefinitionOf(plan, paragraph);
  return definition == nullptr ? 0 : definition->numbering_id;
}

std::uint32_t TextBoxNumberingId(const NumberingPlan& plan, const layout::Paragraph& paragraph) {
  if (const auto found = plan.text_box_numbering.find(&paragraph); found != plan.text_box_numbering.end()) {
    return found->second;
  }
  return ParagraphNumberingId(plan, paragraph);
}

std::uint32_t StoryNumbering::AddRestart(const NumberingDefinition& definition, std::uint64_t ilvl,
                                         std::uint32_t start) {
  NumberingRestart& restart = plan_.restarts.emplace_back();
  restart.numbering_id = static_cast<std::uint32_t>(plan_.definitions.size() + plan_.restarts.size());
  restart.abstract_numbering_id = definition.abstract_numbering_id;
  restart.ilvl = ilvl;
  restart.start = start;
  return restart.numbering_id;
}

std::uint32_t StoryNumbering::BodyParagraph(const layout::Paragraph& paragraph) {
  const NumberingDefinition* definition = DefinitionOf(plan_, paragraph);
  if (definition == nullptr) return 0;
  auto [slot, added] = counts_.try_emplace(definition->list_id);
  ListCount& count = slot->second;
  if (added) {
    count.numbering_id = definition->numbering_id;
    for (const auto& [ilvl, level] : definition->levels) count.next[ilvl] = level.start;
  }
  const NumberingLevel* level = CountedLevel(*definition, paragraph);
  if (level == nullptr) return count.numbering_id;
  const std::uint64_t ilvl = level->ilvl;
  std::optional<std::uint32_t> shown = count.next[ilvl];
  // A number below 1 cannot be started at: the item shows what the list
  // counts to, as it always did.
  if (paragraph.list_number >= 1 && shown != static_cast<std::uint32_t>(paragraph.list_number)) {
    shown = static_cast<std::uint32_t>(paragraph.list_number);
    count.numbering_id = AddRestart(*definition, ilvl, *shown);
    count.restarted_level = ilvl;
    // A new concrete numbering is a list of its own to one renderer and
    // shares the outer levels' counts to another: those are left unknown,
    // so that their next item restarts as well.
    for (auto& [other, next] : count.next) {
      if (other < ilvl) next.reset();
    }
  }
  count.next[ilvl] = shown ? std::optional<std::uint32_t>(*shown + 1) : std::nullopt;
  // The deeper levels count again from their start; a level this numbering
  // overrides may start again at its override or its definition's start.
  for (auto& [other, next] : count.next) {
    if (other <= ilvl) continue;
    if (count.restarted_level == other) {
      next.reset();
    } else {
      next = definition->levels.at(other).start;
    }
  }
  return count.numbering_id;
}

void StoryNumbering::TextBoxParagraph(const layout::Paragraph& paragraph) {
  const NumberingDefinition* definition = DefinitionOf(plan_, paragraph);
  if (definition == nullptr) return;
  const NumberingLevel* level = CountedLevel(*definition, paragraph);
  if (level == nullptr) return;
  const std::uint32_t start =
      paragraph.list_number >= 1 ? static_cast<std::uint32_t>(paragraph.list_number) : level->start;
  plan_.text_box_numbering[&paragraph] = AddRestart(*definition, level->ilvl, start);
}

}  // namespace nxpdf::docx
