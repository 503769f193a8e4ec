// Source lists become Word numbering: one abstract numbering and one
// concrete numbering per source list, gathered from the whole document before
// anything is written, each level defined by the first paragraph that uses it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "docx/model/document.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct NumberingLevel {
  std::uint64_t ilvl = 0;             // 0..8
  std::int32_t number_format = 0;     // the list kind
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

// The label Word shows for a paragraph it numbers: the bullet, or the
// paragraph's list number in its list's format (decimal, letters repeated
// past Z as Word does, roman up to 3999) between the marker's prefix and
// suffix, with a full stop when the marker has neither. For writers that
// must show the label themselves.
std::string WordListLabelText(const layout::Paragraph& paragraph);

// "word/numbering.xml"; written only for a plan with at least one definition.
std::string WriteNumberingPart(const NumberingPlan& plan);

}  // namespace nxpdf::docx
