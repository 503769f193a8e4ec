// Source lists become Word numbering: one abstract numbering and one
// concrete numbering per source list, gathered from the whole document before
// anything is written, each level defined by the first paragraph that uses it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "docx/model/document.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct NumberingLevel {
  std::uint64_t ilvl = 0;             // 0..8
  layout::ListKind number_format = layout::ListKind::kNone;
  std::uint32_t start = 1;            // at least 1
  layout::ListMarkerStyle marker_style;
};

struct NumberingDefinition {
  std::uint32_t list_id = 0;
  std::uint32_t abstract_numbering_id = 0;  // 0-based position
  std::uint32_t numbering_id = 0;           // position + 1
  std::map<std::uint64_t, NumberingLevel> levels;
};

struct NumberingPlan {
  std::map<std::uint32_t, std::size_t> index_by_list_id;
  std::vector<NumberingDefinition> definitions;  // in order of first appearance
};

// Registers the paragraphs of every page, then those of the document flow's
// text containers, in order.
NumberingPlan CollectNumberingDefinitions(const Document& document);

// Adds one paragraph's list; paragraphs without Word numbering (kind 0 or 7,
// list id 0) are ignored, and an existing level is never changed.
void RegisterParagraphList(NumberingPlan& plan, const layout::Paragraph& paragraph);

// The Word numbering id of the paragraph's list, 0 when the paragraph is not
// Word-numbered or its list is not in the plan.
std::uint32_t ParagraphNumberingId(const NumberingPlan& plan, const layout::Paragraph& paragraph);

}  // namespace nxpdf::docx
