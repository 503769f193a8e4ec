#include "docx/natural/body_story.h"

#include "docx/natural/story_layout_driver.h"

namespace nxpdf::docx {

namespace {

void CompileStoryBlock(CompiledStoryBlock& result, const StoryBlock& block, const Document& document,
                       WordPlan& plan, const ParagraphNumberingCallback& numbering) {
  if (const auto* table = std::get_if<NaturalTableBlock>(&block)) {
    const bool grow = table->occupancy && table->occupancy->exact_height == 0;
    result.cell_table = CompileTableCellParagraphs(*table->table, plan, false, grow,
                                                   document.layout_feedback.get());
    if (result.cell_table->valid && result.cell_table->table == table->table) {
      result.table_plan = BuildTablePlan(*result.cell_table);
    }
  } else if (const auto* item = std::get_if<PositionedItemBlock>(&block)) {
    switch (item->kind) {
      case kPositionedTextRun:
        result.positioned_item = std::make_unique<TextBoxItem>(
            PlanFixedTextBoxRun(*static_cast<const layout::TextRun*>(item->element), plan));
        break;
      case kPositionedParagraph: {
        const auto& paragraph = *static_cast<const layout::Paragraph*>(item->element);
        result.positioned_item = std::make_unique<NaturalLayoutGroup>(
            BuildNaturalLayoutGroup(paragraph, numbering(paragraph), item->edge_band, plan));
        break;
      }
      case kPositionedTable: {
        const auto& table = *static_cast<const layout::LayoutTable*>(item->element);
        auto compiled = std::make_unique<CompiledCellTable>(
            CompileTableCellParagraphs(table, plan, false, false, nullptr));
        // Only a valid compilation of this very table becomes a Word table in
        // a text box; the writer keeps any other as positioned text.
        if (compiled->valid && compiled->table == &table) {
          result.table_box = TableTextBoxPlan{1, compiled->top, compiled->height, BuildTablePlan(*compiled)};
        }
        result.positioned_item = std::move(compiled);
        break;
      }
      default:
        break;  // shapes, pictures, link regions and attachments need no compiling
    }
  } else if (const auto* group = std::get_if<GraphicGroupBlock>(&block)) {
    if (group->group)
      result.group_text_boxes.resize(group->group->shapes.size() + group->group->paragraphs.size());
  }
  // Natural paragraphs and flowing pictures appear only in story mode and
  // in native page flow, neither of which is laid out yet.
}

}  // namespace

CompiledBodyStory CompileBodyStory(const Document& document, WordPlan& plan,
                                   const ParagraphNumberingCallback& numbering) {
  CompiledBodyStory story;
  story.layout = BuildWordNaturalParagraphLayouts(document);
  story.blocks.resize(story.layout.blocks.size());
  for (std::size_t i = 0; i < story.layout.blocks.size(); ++i)
    CompileStoryBlock(story.blocks[i], story.layout.blocks[i], document, plan, numbering);
  return story;
}

}  // namespace nxpdf::docx
