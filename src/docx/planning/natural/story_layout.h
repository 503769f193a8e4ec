// The body story as an ordered list of blocks that the body writer emits one
// after another, with the story flow and boundary proofs it was laid out from.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "docx/model/document.h"
#include "docx/model/section_break.h"
#include "docx/planning/natural/boundary_proofs.h"
#include "docx/planning/natural/physical_paragraph_plan.h"
#include "docx/planning/natural/story_flow.h"
#include "docx/planning/placement/flow_occupancy.h"

namespace nxpdf::docx {

struct NaturalRightIndentSearch;

// Tag 0. `use_document_margins` is the first-section flag.
using SectionBreakBlock = SectionBreak;

struct SpacerParagraphBlock {  // tag 1
  std::uint64_t space_before = 0;  // twips
  bool page_break_before = false;
  bool column_break = false;
  std::uint64_t page_index = 0;
  bool bookmarks = false;
};

struct PageAnchorStartBlock {  // tag 2
  std::uint64_t page_index = 0;
  bool page_break_before = false;
  bool space_run = false;
  std::optional<SectionBreakBlock> section;
  bool bookmark = true;  // the page's bookmark; off where a block of the page before it holds it
};

struct PageAnchorEndBlock {};  // tag 3

struct ContentsControlBlock {  // tag 4
  bool open = false;
};

struct VerticalGapChunk {
  std::uint64_t line_height = 0;  // exact, twips
  bool page_break_before = false;
};

struct VerticalGapBlock {  // tag 5
  std::vector<VerticalGapChunk> chunks;
  double left_indent = 0.0;
};

struct LayoutTableStartBlock {  // tag 6
  std::vector<std::uint64_t> grid;  // twips: column, gap, column, ...
};

struct LayoutTableEndBlock {};  // tag 7

struct LayoutCellStartBlock {  // tag 8
  std::uint64_t width = 0;
};

struct LayoutCellEndBlock {};  // tag 9

struct LayoutGapCellBlock {  // tag 10
  std::uint64_t width = 0;
};

struct NaturalParagraphBlock {  // tag 11
  std::vector<StoryParagraph> pieces;
  DocumentFlow section_flow;
  std::uint64_t page_index = 0;
  bool new_page = false;
  bool page_break_before = false;
  bool column_start = false;
  bool lead_end = false;
  double space_before = 0.0;
  double space_after = 0.0;
  std::optional<FlowOccupancy> occupancy;
  std::shared_ptr<const WordNaturalParagraphLayout> layout;
  // The right-indent search made on the first piece's paragraph object while
  // the block was placed, for its context when compiled.
  std::shared_ptr<const NaturalRightIndentSearch> right_indent_search;
  bool proven_boundary = false;
};

struct NaturalImageBlock {  // tag 12
  const layout::Image* picture = nullptr;
  std::uint64_t page_index = 0;
  std::uint64_t column = 0;
  DocumentFlow section_flow;
  bool new_page = false;
  bool page_break_before = false;
  bool column_start = false;
  double space_before = 0.0;
  std::optional<FlowOccupancy> occupancy;
  bool keep_with_next = false;
};

struct NaturalTableBlock {  // tag 13
  const layout::LayoutTable* table = nullptr;
  std::uint64_t page_index = 0;
  double left_indent = 0.0;
  std::optional<FlowOccupancy> occupancy;
  double room = 0.0;  // points the grid may take: the band's width; 0 for no limit
};

enum class PositionedItemKind : std::int32_t {
  kShape = 0,
  kPicture = 1,
  kTextRun = 2,
  kParagraph = 3,
  kTable = 4,
  kLinkRegion = 5,
  kAttachment = 6,
};

struct PositionedItemBlock {  // tag 14
  const void* element = nullptr;  // the element of `kind`
  PositionedItemKind kind = PositionedItemKind::kShape;
  bool behind_text = false;
  bool edge_band = false;
  double page_width = 0.0;  // of the element's page; 0 when not known
};

struct GraphicGroupBlock {  // tag 15
  const NativeGraphicGroup* group = nullptr;
  std::uint64_t page_index = 0;
  double left_indent = 0.0;
  bool new_page = false;
  bool page_break = false;
  FlowOccupancy occupancy;
  std::uint64_t carrier_height = 20;  // twips
  std::uint64_t carried_height = 0;
  std::uint64_t before_spacing = 0;
  std::uint64_t left_indent_twips = 0;
};

// The alternative's index is its tag.
using StoryBlock =
    std::variant<SectionBreakBlock, SpacerParagraphBlock, PageAnchorStartBlock, PageAnchorEndBlock,
                 ContentsControlBlock, VerticalGapBlock, LayoutTableStartBlock, LayoutTableEndBlock,
                 LayoutCellStartBlock, LayoutCellEndBlock, LayoutGapCellBlock, NaturalParagraphBlock,
                 NaturalImageBlock, NaturalTableBlock, PositionedItemBlock, GraphicGroupBlock>;

struct NaturalStoryLayout {
  std::vector<StoryBlock> blocks;
  StoryFlowLayout story_flow_layout;
  std::vector<PageContinuation> boundary_proofs;
  // Paragraphs made by splitting; a deque keeps pointers to them valid.
  std::shared_ptr<std::deque<layout::Paragraph>> paragraph_store =
      std::make_shared<std::deque<layout::Paragraph>>();
};

SectionBreakBlock MakeSectionBreak(const layout::Page& page, std::int32_t type, bool first_section,
                                   double top, const DocumentFlow* flow,
                                   const std::optional<layout::PageLabel>& label,
                                   bool own_paragraph);
// The flow of a section of one column over the same page and margins: the
// section of a title or a block over the columns.
DocumentFlow OneColumnCopy(const DocumentFlow& flow);
void AppendSectionBreak(NaturalStoryLayout& story, const layout::Page& page, std::int32_t type,
                        bool first_section, double top, const DocumentFlow* flow,
                        const std::optional<layout::PageLabel>& label, bool own_paragraph);
void AppendSpacerParagraph(NaturalStoryLayout& story, double space_before, bool page_break_before,
                           bool column_break, std::uint64_t page_index, bool bookmarks);
// A table that fits its source page may still end a hair past the page's
// foot in a renderer: Word heights put half its bottom border below the last
// row's boundary and the renderer draws all of it, and the body's closing
// paragraph after the table takes a twip more. The space before such a
// table gives up that overrun (never more than the space it has), so the
// table keeps its page instead of moving, whole, to a new one.
// `word_bottom` is where the table's Word height ends on the page.
double FitTableAboveFoot(const layout::LayoutTable& table, const layout::Page& page, const DocumentFlow& flow,
                         double space, double word_bottom);
void SetContentsControlState(NaturalStoryLayout& story, bool& state, bool open);
bool PageSectionDiffers(const layout::Page& a, const layout::Page& b);
bool NeedsSectionBetweenPages(const Document& document, std::uint64_t i, std::uint64_t j);
DocumentFlow GetPageSectionFlow(const Document& document, std::uint64_t page_index);

}  // namespace nxpdf::docx
