// The compiled body story: every story block compiled against the body's
// Word plan before the plan is sealed and the XML written.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "docx/document.h"
#include "docx/natural/cell_table.h"
#include "docx/natural/layout_group.h"
#include "docx/natural/story_layout.h"
#include "docx/plan/run_text_box.h"
#include "docx/plan/word_plan.h"

namespace nxpdf::docx {

struct CompiledNaturalTextPlan {
  std::shared_ptr<const WordNaturalParagraphLayout> layout;
  std::shared_ptr<const WordNaturalTextPlan> plan;
  std::uint8_t recompiled = 0;
  const std::vector<StoryParagraph>* container = nullptr;
  std::optional<std::vector<StoryParagraph>> owned_container;
  std::int32_t numbering_id = 0;
  std::uint8_t new_page = 0;
  std::uint8_t column_start = 0;
  std::uint8_t proven_boundary = 0;
  std::optional<DocumentFlow> section_reset;
};

struct PictureParagraphPlan {
  std::uint64_t space_before = 0;  // twips
  std::uint64_t carried_height = 0;
  std::uint64_t left_indent = 0;
  std::uint64_t right_indent = 0;
  std::int64_t baseline_offset = 0;
  std::uint8_t keep_with_next = 0;
  std::uint64_t unadjusted_space_before = 0;
};

using CompiledPositionedItem =
    std::variant<std::monostate, std::unique_ptr<TextBoxItem>, std::unique_ptr<NaturalLayoutGroup>,
                 std::unique_ptr<CompiledCellTable>, double>;

struct CompiledStoryBlock {
  std::vector<CompiledNaturalTextPlan> containers;
  std::optional<CompiledCellTable> cell_table;
  std::optional<PictureParagraphPlan> picture;
  CompiledPositionedItem positioned_item;
  std::vector<std::optional<TextBoxItem>> group_text_boxes;
};

struct CompiledBodyStory {
  NaturalStoryLayout layout;
  std::vector<CompiledStoryBlock> blocks;  // one per story block, same order
};

// Maps a paragraph to its Word numbering id (0 when none).
using ParagraphNumberingCallback = std::function<std::int32_t(const layout::Paragraph&)>;

CompiledBodyStory CompileBodyStory(const Document& document, WordPlan& plan,
                                   const ParagraphNumberingCallback& numbering);

}  // namespace nxpdf::docx
