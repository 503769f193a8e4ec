// The compiled body story: every story block compiled against the body's
// Word plan before the plan is sealed and the XML written.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "base/memory_budget.h"
#include "base/result.h"
#include "docx/model/document.h"
#include "docx/model/page_warning.h"
#include "docx/planning/natural/cell_table.h"
#include "docx/planning/natural/columns.h"
#include "docx/planning/natural/layout_group.h"
#include "docx/planning/natural/natural_text_run.h"
#include "docx/planning/natural/run_text_box.h"
#include "docx/planning/natural/story_layout.h"
#include "docx/planning/natural/table_plan.h"
#include "docx/planning/placement/word_plan.h"

namespace nxpdf::docx {

// The Word paragraph properties of one flowing paragraph; lengths in twips.
struct CompiledParagraphFormat {
  bool overflow_punctuation_off = false;
  // The hanging-label indentation although the paragraph has no numbering.
  bool label_hanging = false;
  bool page_break_before = false;
  bool line_at_least = false;  // "atLeast" instead of "exact"
  // The body run of the first piece whose properties the paragraph mark takes.
  std::optional<std::uint64_t> mark_run;
  bool word_wrap_off = false;
  std::optional<bool> kinsoku;
  std::int32_t justification = 0;  // 1 centre, 2 right, 3 both, other left
  std::int64_t left = 0;
  std::int64_t right = 0;
  std::optional<std::int64_t> first_line;
  std::int64_t hanging = 0;
  std::int64_t before = 0;
  std::int64_t after = 0;
  std::int64_t line = 0;
  std::vector<WordTabStop> tab_stops;
};

// The break written before a piece of a flowing container.
enum class FragmentBreak : std::uint8_t { kNone = 0, kPage = 1, kColumn = 2 };

// One paragraph's share of a flowing container: the Word lines of one piece.
struct NaturalFragment {
  FragmentBreak break_kind = FragmentBreak::kNone;
  bool page_change = false;  // the piece lies on a later page than the one before
  bool page_bookmark = false;
  // One space in the style of the previous piece's last run, written before
  // the break; never on the first fragment.
  std::optional<NaturalTextRun> joining_run;
  std::vector<NaturalTextRun> label_runs;  // a literal list label
  std::vector<NaturalLine> lines;
};

// An empty paragraph of exact height that carries vertical space.
struct SpacerLine {
  std::int64_t height = 0;  // twips
  bool page_break_before = false;
};

struct CompiledNaturalTextPlan {
  std::shared_ptr<const WordNaturalParagraphLayout> layout;
  std::shared_ptr<const WordNaturalTextPlan> plan;
  bool recompiled = false;
  const std::vector<StoryParagraph>* container = nullptr;
  std::optional<std::vector<StoryParagraph>> owned_container;
  std::int32_t numbering_id = 0;
  bool new_page = false;
  bool column_start = false;
  bool proven_boundary = false;
  std::optional<DocumentFlow> section_reset;  // the paragraph ends a section
  CompiledParagraphFormat format;
  std::int64_t spacer_gate = 0;  // spacers are written only when positive
  double spacer_left = 0.0;      // points
  std::vector<SpacerLine> spacers;
  std::vector<NaturalFragment> fragments;  // one per container paragraph
  bool page_bookmark = false;          // the paragraph starts its page
  bool keep_next = false;
};

struct PictureParagraphPlan {
  std::uint64_t space_before = 0;  // twips
  std::uint64_t carried_height = 0;
  std::uint64_t left_indent = 0;
  std::uint64_t right_indent = 0;
  std::uint64_t picture_top = 0;  // twips below the paragraph's top
  bool keep_with_next = false;
  std::uint64_t unadjusted_space_before = 0;
};

using CompiledPositionedItem =
    std::variant<std::monostate, std::unique_ptr<TextBoxItem>, std::unique_ptr<NaturalLayoutGroup>,
                 std::unique_ptr<CompiledCellTable>, double>;

// A table kept at its place as a text box: written only when `emit`.
struct TableTextBoxPlan {
  bool emit = false;
  double top = 0.0;     // points
  double height = 0.0;  // points
  TablePlan plan;
};

struct CompiledStoryBlock {
  std::vector<CompiledNaturalTextPlan> containers;
  std::optional<CompiledCellTable> cell_table;
  std::optional<TablePlan> table_plan;       // a table block written as a Word table
  std::optional<TableTextBoxPlan> table_box;  // a positioned table written in a text box
  std::optional<PictureParagraphPlan> picture;
  CompiledPositionedItem positioned_item;
  std::vector<std::optional<TextBoxItem>> group_text_boxes;
};

struct CompiledBodyStory {
  NaturalStoryLayout layout;
  std::vector<CompiledStoryBlock> blocks;  // one per story block, same order
  // What the compilation had to leave out, for the page warnings.
  std::vector<PageWarning> warnings;
  // The story's records counted in the conversion's budget, block by block
  // as they are compiled, until the story is released.
  core::LastingReservations held;
};

inline constexpr const char* kSkippedParagraphWithoutTextWarning =
    "Skipping a paragraph without text runs in a flowing text container";
inline constexpr const char* kSkippedParagraphOffPagesWarning =
    "Skipping a paragraph of a flowing text container that lies on no page of the document";
inline constexpr const char* kSkippedContainerWarning =
    "Skipping a flowing text container whose paragraph properties could not be derived";

// DetectTocEntryLevel (the contents level of a paragraph) is the column
// geometry's.

// Maps a paragraph to its Word numbering id (0 when none).
using ParagraphNumberingCallback = std::function<std::int32_t(const layout::Paragraph&)>;

// Lays the body out and compiles every block against `plan`; a table whose
// layout feedback does not fit it fails the story (CompileTableCellParagraphs).
core::Result<CompiledBodyStory> CompileBodyStory(const Document& document, WordPlan& plan,
                                                 const ParagraphNumberingCallback& numbering);

// Compiles the blocks of a body laid out already.
core::Result<CompiledBodyStory> CompileBodyStoryLayout(const Document& document, NaturalStoryLayout layout,
                                                       WordPlan& plan, const ParagraphNumberingCallback& numbering);

// Compiles one block into `result`; what it leaves out is added to
// `warnings`. A paragraph block cut into one Word paragraph per line gives
// its stored line pieces to those lines.
core::Result<void> CompileStoryBlock(CompiledStoryBlock& result, StoryBlock& block, const Document& document,
                                     WordPlan& plan, const ParagraphNumberingCallback& numbering,
                                     std::vector<PageWarning>& warnings);

}  // namespace nxpdf::docx
