// A header or footer story compiled for the Word plan of its part: its text
// paragraph, its page-number paragraph and its positioned items.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "docx/document.h"
#include "docx/natural/layout_group.h"
#include "docx/plan/run_text_box.h"
#include "docx/plan/word_plan.h"

namespace nxpdf::docx {

struct MarginTextPiece {
  layout::TextRun run;
  bool leading_space = false;  // a one-space run in the piece's style goes first
};

enum MarginObjectKind : std::int32_t {
  kMarginTextRun = 0,
  kMarginParagraph = 1,
  kMarginFolio = 2,
  kMarginShape = 3,
  kMarginLink = 4,
  kMarginPicture = 5,
};

// Payload kinds: 1 run text box, 2 paragraph text box, 4 page-number box
// (its height in points); shapes, links and pictures need none.
using MarginObjectPayload = std::variant<std::monostate, TextBoxItem, NaturalLayoutGroup, double>;

struct CompiledMarginObject {
  std::int32_t kind = kMarginShape;
  const void* element = nullptr;  // the element of `kind`, owned by the story
  MarginObjectPayload payload;
  bool behind_text = false;
};

struct CompiledMarginStory {
  bool text_paragraph = false;
  std::int64_t before_spacing = 0;  // twips
  std::int64_t line_height = 0;
  std::int64_t indent = 0;
  bool indent_right = false;
  std::vector<MarginTextPiece> pieces;

  bool page_number_paragraph = false;
  std::int64_t page_number_line_height = 0;
  std::int64_t page_number_indent = 0;
  bool page_number_indent_right = false;
  layout::TextRun page_number_run;
  std::string page_number_text;
  std::vector<std::uint64_t> page_number_sources;

  std::vector<CompiledMarginObject> items;
};

CompiledMarginStory CompileMarginStory(const MarginStory& story, bool header, double page_width, WordPlan& plan,
                                       bool use_page_flow, double left_margin, double right_margin);

}  // namespace nxpdf::docx
