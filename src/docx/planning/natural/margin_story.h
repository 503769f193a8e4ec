// A header or footer story compiled against the Word plan of its part: a
// lone centred header element as one plain line, the page-number paragraph
// as one line around a PAGE field, and every other element in paint order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/natural/layout_group.h"
#include "docx/planning/natural/run_text_box.h"
#include "docx/planning/placement/word_plan.h"
#include "docx/positioned/margin_repeated.h"

namespace nxpdf::docx {

enum class MarginObjectKind : std::int32_t {
  kTextRun = 0,
  kParagraph = 1,
  kFolio = 2,  // a repeated page-number run
  kShape = 3,
  kLink = 4,
  kPicture = 5,
};

// Compiled forms: a run's text box, a paragraph's layout group, a repeated
// page-number run's box height in points; shapes, links and pictures need none.
using MarginObjectPayload = std::variant<std::monostate, TextBoxItem, NaturalLayoutGroup, double>;

// One element of the story in paint order (a "margin item").
struct CompiledMarginObject {
  MarginObjectKind kind = MarginObjectKind::kShape;
  const void* element = nullptr;  // the element of `kind`, owned by the story or its page
  MarginObjectPayload payload;
  bool behind_text = false;  // the flag of the decoration the element came from
};
using MarginItem = CompiledMarginObject;

struct MarginLineRun {
  const layout::TextRun* run = nullptr;  // a run of the story
  bool gap_before = false;           // a space goes before the run
};

// One plain line centred on the reference centre, shifted by an indent.
struct MarginLineBox {
  std::uint64_t top = 0;          // twips; 0 for the folio
  std::uint64_t line_height = 0;  // twips, exact
  std::uint64_t offset = 0;       // twips: twice the centre's distance from the reference centre
  bool negative = false;      // the centre lies left of the reference centre
  std::vector<MarginLineRun> runs;
};

// A margin story becomes a header or footer part when it holds text.
bool MarginStoryHasText(const MarginStory& story);

struct CompiledMarginStory {
  std::optional<MarginLineBox> centred_line;
  std::optional<MarginLineBox> folio_line;
  std::string folio_text;  // the folio's run texts joined
  std::optional<FolioText> folio_parts;  // the number and its label, when the text reads so
  std::vector<std::uint64_t> folio_observations;  // one per folio run
  std::vector<CompiledMarginObject> items;
};

// Widths and margins in points; the document-wide stories pass margins 0
// and `per_page` clear.
CompiledMarginStory CompileMarginStory(const MarginStory& story, bool header, double page_width, WordPlan& plan,
                                       bool per_page, double left_margin, double right_margin);

void CompileMarginItem(CompiledMarginObject& item, WordPlan& plan, bool per_page);

}  // namespace nxpdf::docx
