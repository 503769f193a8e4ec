/*
 * Estimates the bytes held by compiled body blocks, by the story lists around them and by a width
 * plan, and charges such a count to the running conversion. A CompiledBytes walker descends from
 * blocks through containers, fragments and lines to run records, feeding the buffers it meets into
 * one HeldBytes tally. Block contents and story frame are separate estimates, so a whole story is
 * the frame plus its blocks. The width plan is tallied directly, without the walker.
 * HoldCompiledBytes is the step that reserves; the estimates only count.
 */
#include "docx/planning/natural/compiled_story_bytes.h"

#include <type_traits>
#include <variant>

#include "base/memory_budget.h"
#include "docx/planning/natural/held_bytes.h"
#include "docx/planning/natural/natural_text_plan.h"

namespace nxpdf::docx {

namespace {

// Holds one running tally for its whole life: calling several methods on the same object adds
// their results together. The methods follow the nesting of the records, so a new owning member in
// one of those records has to be added to the matching method, or the estimate leaves it out.
class CompiledBytes {
 public:
  std::uint64_t total() const { return held_.total(); }

  // The bottom of the walk: lines, labels, joining runs and text boxes all end here. The run goes
  // through SharedRecord because it is held by a shared pointer, unlike the text and the two
  // arrays, which belong to the record itself.
  void Record(const NaturalTextRun& record) {
    held_.Text(record.text);
    held_.Storage(record.scalar_advances);
    held_.Storage(record.split_offsets);
    // A run copy the record owns (one moved onto its line's baseline, or
    // given a fitted scale); a borrowed run is its paragraph's.
    held_.SharedRecord(record.run, [this](const layout::TextRun& run) { held_.Run(run); });
  }

  void Records(const std::vector<NaturalTextRun>& records) {
    held_.Each(records, [this](const NaturalTextRun& record) { Record(record); });
  }

  void Lines(const std::vector<NaturalLine>& lines) {
    held_.Each(lines, [this](const NaturalLine& line) { Records(line.runs); });
  }

  void Fragments(const std::vector<NaturalFragment>& fragments) {
    held_.Each(fragments, [this](const NaturalFragment& fragment) {
      // The joining run is optional, so it is tested before it is dereferenced; the label runs and
      // lines may simply be empty.
      if (fragment.joining_run) Record(*fragment.joining_run);
      Records(fragment.label_runs);
      Lines(fragment.lines);
    });
  }

  void Paragraphs(const std::vector<StoryParagraph>& paragraphs) {
    held_.Each(paragraphs, [this](const StoryParagraph& entry) {
      // A container reads its page's paragraph in place unless a pass
      // changed it; only such a copy is the story's.
      if (entry.paragraph.owned()) {
        // The copy is an allocation of its own, so the size of the Paragraph object is added here
        // besides what it holds.
        held_.Block(sizeof(layout::Paragraph));
        held_.Paragraph(*entry.paragraph);
      }
      // Leaves the lambda for this entry only; the walk goes on with the next one. Anything
      // counted below this point is reached just for entries that have geometry.
      if (!entry.geometry) return;
      held_.Each(entry.geometry->line_pieces, [this](const layout::Paragraph& piece) { held_.Paragraph(piece); });
      held_.Storage(entry.geometry->line_tops);
      held_.Storage(entry.geometry->line_horizontal_corrections);
    });
  }

  // Reached from the laid-out block as well as from each compiled container, and it leads on to
  // the text plan, which a container can also name directly. Passing these pointers through
  // SharedRecord on one tally lets that tally see each such meeting.
  void ParagraphLayout(const std::shared_ptr<const WordNaturalParagraphLayout>& layout) {
    held_.SharedRecord(layout, [this](const WordNaturalParagraphLayout& value) {
      held_.Storage(value.lines);
      held_.Text(value.height_fallback_reason);
      held_.Storage(value.scalar_sources);
      TextPlan(value.natural_text_plan);
    });
  }

  void TextPlan(const std::shared_ptr<const WordNaturalTextPlan>& plan) {
    held_.SharedRecord(plan, [this](const WordNaturalTextPlan& value) {
      Fragments(value.fragments);
      held_.Storage(value.right_limits);
      // One array per element, so the outer vector is walked and each inner one is added.
      held_.Each(value.run_signatures, [this](const auto& signatures) { held_.Storage(signatures); });
      held_.Storage(value.paragraph_signatures);
    });
  }

  // Counts the block as it was laid out, before compiling. An alternative of StoryBlock without a
  // branch below still compiles and adds nothing, so a new kind of block that owns buffers needs
  // its own branch. The decay strips const and reference, without which the type comparisons would
  // never match.
  void Layout(const StoryBlock& block) {
    std::visit(
        [this](const auto& value) {
          using Block = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Block, NaturalParagraphBlock>) {
            Paragraphs(value.pieces);
            ParagraphLayout(value.layout);
          } else if constexpr (std::is_same_v<Block, VerticalGapBlock>) {
            held_.Storage(value.chunks);
          } else if constexpr (std::is_same_v<Block, LayoutTableStartBlock>) {
            held_.Storage(value.grid);
          }
        },
        block);
  }

  void CellTable(const CompiledCellTable& table) {
    held_.Storage(table.column_widths);
    held_.Storage(table.row_heights);
    held_.Each(table.cells, [this](const CellParagraphPlan& cell) {
      Lines(cell.lines);
      held_.Storage(cell.line_boxes);
    });
  }

  // The paragraphs of a cell are a list of NaturalLine, which is why they go through Lines and not
  // through Paragraphs.
  void Table(const TablePlan& table) {
    held_.Storage(table.column_widths);
    held_.Storage(table.row_heights);
    held_.Each(table.cells, [this](const CellPlan& cell) {
      Lines(cell.paragraphs);
      held_.Each(cell.geometry,
                 [this](const CellParagraphGeometry& geometry) { held_.Storage(geometry.inline_objects); });
    });
  }

  void TextBox(const TextBoxItem& box) {
    held_.Run(box.run);
    if (box.natural_run) Record(*box.natural_run);
  }

  // Calls itself for child groups, so the recursion is as deep as the groups are nested.
  void Group(const NaturalLayoutGroup& group) {
    held_.Each(group.pieces, [this](const layout::Paragraph& piece) { held_.Paragraph(piece); });
    held_.Each(group.text_boxes, [this](const TextBoxItem& box) { TextBox(box); });
    held_.Each(group.children, [this](const NaturalLayoutGroup& child) { Group(child); });
    Records(group.label_runs);
    Lines(group.lines);
    held_.Storage(group.tab_stops);
  }

  void Compiled(const CompiledStoryBlock& block) {
    held_.Each(block.containers, [this](const CompiledNaturalTextPlan& container) {
      ParagraphLayout(container.layout);
      TextPlan(container.plan);
      // The container's paragraphs count only where it holds its own list; otherwise this step
      // adds nothing.
      if (container.owned_container) Paragraphs(*container.owned_container);
      held_.Storage(container.format.tab_stops);
      held_.Storage(container.spacers);
      Fragments(container.fragments);
    });
    if (block.cell_table) CellTable(*block.cell_table);
    if (block.table_plan) Table(*block.table_plan);
    if (block.table_box) Table(block.table_box->plan);
    // Two tests are needed in each branch: get_if gives null when the variant holds another kind,
    // and the unique_ptr it finds may itself be empty. The item lives behind that pointer, so its
    // own size is added before its contents.
    if (const auto* box = std::get_if<std::unique_ptr<TextBoxItem>>(&block.positioned_item); box && *box) {
      held_.Block(sizeof(TextBoxItem));
      TextBox(**box);
    } else if (const auto* group = std::get_if<std::unique_ptr<NaturalLayoutGroup>>(&block.positioned_item);
               group && *group) {
      held_.Block(sizeof(NaturalLayoutGroup));
      Group(**group);
    } else if (const auto* table = std::get_if<std::unique_ptr<CompiledCellTable>>(&block.positioned_item);
               table && *table) {
      held_.Block(sizeof(CompiledCellTable));
      CellTable(**table);
    }
    // The slots are optional; an empty one has no text box to descend into.
    held_.Each(block.group_text_boxes, [this](const std::optional<TextBoxItem>& box) {
      if (box) TextBox(*box);
    });
  }

  // Lets the frame estimate add buffers that no walker method covers.
  HeldBytes& held() { return held_; }

 private:
  HeldBytes held_{true};
};

}  // namespace

// Both halves go into the same tally, so records reachable from the layout and from the compiled
// containers are presented to one HeldBytes instead of two.
std::uint64_t EstimateCompiledBlockBytes(const StoryBlock& layout, const CompiledStoryBlock& block) {
  CompiledBytes bytes;
  bytes.Layout(layout);
  bytes.Compiled(block);
  return bytes.total();
}

// Adds the storage of the block lists without descending into the blocks, whose contents
// EstimateCompiledBlockBytes counts.
std::uint64_t EstimateStoryFrameBytes(const CompiledBodyStory& story) {
  CompiledBytes bytes;
  HeldBytes& held = bytes.held();
  held.Storage(story.layout.blocks);
  held.Storage(story.blocks);
  held.Storage(story.warnings);
  // The store is optional. Its paragraphs are each counted as a separate object plus contents, as
  // the owned copies in Paragraphs are.
  if (story.layout.paragraph_store) {
    for (const layout::Paragraph& paragraph : *story.layout.paragraph_store) {
      held.Block(sizeof(layout::Paragraph));
      held.Paragraph(paragraph);
    }
  }
  return bytes.total();
}

// Lists that own nested arrays or strings are walked element by element; flat ones need only their
// storage. The run list is the exception and counts by size: 1,000 runs in space reserved for
// 100,000 add 1,000 times sizeof(WidthRun).
std::uint64_t EstimateWordPlanBytes(const WordPlan& plan) {
  HeldBytes held(true);
  held.Each(plan.groups, [&](const TextWidthGroup& group) { held.Storage(group.members); });
  // The run list is reserved ahead for a whole document's estimate; the
  // untouched rest of that reservation is address space only, so the runs
  // count as recorded.
  if (!plan.runs.empty()) held.Block(plan.runs.size() * sizeof(WidthRun));
  held.Each(plan.constraints, [&](const WidthFitConstraint& constraint) {
    held.Storage(constraint.glyph_advances);
    held.Storage(constraint.calibrated_responses);
  });
  held.Each(plan.font_contexts, [&](const WordFontContext& context) { held.Texts(context.font_identity, context.language); });
  held.Each(plan.run_texts, [&](const std::string& text) { held.Text(text); });
  held.Storage(plan.run_details);
  held.Each(plan.unresolved_groups, [&](const UnresolvedWidthGroup& group) { held.Storage(group.fits); });
  held.Each(plan.width_refinements, [&](const WidthRefinementRecord& record) { held.Storage(record.steps); });
  return held.total();
}

// Succeeds without reserving when the thread has no guard or its guard has no budget. Otherwise
// the outcome of Add is handed back, so the caller has to check it.
core::Result<void> HoldCompiledBytes(core::LastingReservations& held, std::uint64_t bytes) {
  const core::ConversionGuard* guard = core::CurrentConversionGuard();
  if (guard == nullptr || guard->budget() == nullptr) return core::MakeValueResult();
  return held.Add(guard->budget(), bytes);
}

}  // namespace nxpdf::docx
