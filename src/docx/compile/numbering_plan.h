// Source lists become Word numbering: one abstract numbering and one
// concrete numbering per source list, gathered from the whole document before
// anything is written, each level defined by the first paragraph that uses it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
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

// A further concrete numbering of a list's abstract numbering that starts
// one level at a given number.
struct NumberingRestart {
  std::uint32_t numbering_id = 0;  // after every definition's
  std::uint32_t abstract_numbering_id = 0;
  std::uint64_t ilvl = 0;
  std::uint32_t start = 1;
};

struct NumberingPlan {
  std::map<std::uint32_t, std::size_t> index_by_list_id;
  std::vector<NumberingDefinition> definitions;  // in order of first appearance
  std::vector<NumberingRestart> restarts;        // in order of numbering id
  // The numbering of each Word-numbered paragraph written in a text box.
  std::unordered_map<const layout::Paragraph*, std::uint32_t> text_box_numbering;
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

// The Word numbering id a text box paragraph is written with: the one the
// story's numbering gave it, else its list's.
std::uint32_t TextBoxNumberingId(const NumberingPlan& plan, const layout::Paragraph& paragraph);

// Decides, in the order the story is written, which concrete numbering each
// Word-numbered paragraph takes so that it shows its own source number. A
// renderer counts a text box's paragraphs apart from the body's, so each of
// them gets a numbering of its own that starts at its number. Body paragraphs
// keep their list's numbering while it counts to their numbers; where it
// would not, a restart at the paragraph's number takes over for the list's
// following body paragraphs.
class StoryNumbering {
 public:
  explicit StoryNumbering(NumberingPlan& plan) : plan_(plan) {}
  // The numbering id of the next body paragraph.
  std::uint32_t BodyParagraph(const layout::Paragraph& paragraph);
  void TextBoxParagraph(const layout::Paragraph& paragraph);

 private:
  struct ListCount {
    std::uint32_t numbering_id = 0;
    std::optional<std::uint64_t> restarted_level;  // the level the numbering overrides
    // The number each level shows next; empty where a renderer may differ.
    std::map<std::uint64_t, std::optional<std::uint32_t>> next;
  };
  std::uint32_t AddRestart(const NumberingDefinition& definition, std::uint64_t ilvl, std::uint32_t start);

  NumberingPlan& plan_;
  std::unordered_map<std::uint32_t, ListCount> counts_;  // by list id
};

}  // namespace nxpdf::docx
