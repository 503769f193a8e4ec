// Whether the body flows as one story across pages, and how: every flow
// entry placed one after the other in the Word flow with one cursor, or the
// one word that says why the pages stay locked.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/natural/flow_placements.h"

namespace nxpdf::docx {

// Why the story does not flow, one word each.
inline constexpr std::string_view kStoryAmbiguousPageOwnership = "ambiguous_page_ownership";
inline constexpr std::string_view kStoryIncompletePageOwnership = "incomplete_page_ownership";
inline constexpr std::string_view kStoryNotContinuousSingleColumn = "not_continuous_single_column";
inline constexpr std::string_view kStoryInvalidPageGeometry = "invalid_page_geometry";
inline constexpr std::string_view kStorySectionBoundary = "section_boundary";
inline constexpr std::string_view kStoryInvalidOrigin = "invalid_story_origin";
inline constexpr std::string_view kStoryContainerBoundary = "container_boundary";
inline constexpr std::string_view kStoryMissingTable = "missing_table";
inline constexpr std::string_view kStoryMissingImage = "missing_image";
inline constexpr std::string_view kStoryMissingParagraph = "missing_paragraph";
inline constexpr std::string_view kStoryEmptyParagraph = "empty_paragraph";
inline constexpr std::string_view kStoryPositionedParagraph = "fixed_paragraph";
inline constexpr std::string_view kStoryUnsupportedObject = "unsupported_story_object";
inline constexpr std::string_view kStoryInvalidSourceOrMeasurement = "invalid_source_or_measurement";
inline constexpr std::string_view kStorySourceOrderConflict = "source_order_conflict";
inline constexpr std::string_view kStoryOverlappingSourceBlocks = "overlapping_source_blocks";

// One planned flow entry of the story.
struct StoryFlowBlock {
  FlowBlockKind kind = FlowBlockKind::kTextContainer;
  std::uint64_t item = 0;                  // container, picture or table index
  std::uint64_t story = 0;                 // 0: the body
  std::uint64_t first_source_page = 0;
  std::uint64_t last_source_page = 0;
  double source_top = 0.0;
  double source_bottom = 0.0;
  // Its occupancy is the block's place in the story; a text container keeps
  // the physical tops and the predicted lines of its own placement.
  FlowPlacement placement;
  bool released_source_page = false;  // starts on a later page than the previous block ended
  bool keep_with_next = false;
  std::optional<std::uint64_t> anchor_block;  // a caption's picture block
};

struct StoryFlowLayout {
  bool flows = false;
  std::string fallback_reason;  // empty when the story flows
  // The head of the planned story: flags, margins and columns of the source
  // flow, without its containers and entries.
  DocumentFlow story_flow;
  // A one-page document without a document flow: the flow made from its
  // page plan, whose containers and entries are the page's own.
  std::optional<DocumentFlow> single_page_flow;
  std::vector<StoryFlowBlock> blocks;  // one per flow entry, in flow order
};

// Reads the document and changes nothing in it; every refusal is a
// fallback reason.
StoryFlowLayout PlanStoryFlow(const Document& document);

// The head of `flow` (flags, margins, columns, lead entries, section tops).
// A flow that does not reflow has its body top and section tops lowered to
// the first content of `pages`.
DocumentFlow BuildStoryDocumentFlow(const DocumentFlow& flow, std::span<const layout::Page> pages);

}  // namespace nxpdf::docx
