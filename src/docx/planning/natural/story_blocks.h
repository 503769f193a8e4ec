// The entries of a story that flows across pages as story blocks: a text
// container becomes one natural paragraph block per chunk (cut where Word
// could not carry it on as one paragraph), a picture an inline picture
// block, a table a spacer and a native table; page changes become page or
// section breaks.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/natural/story_flow.h"
#include "docx/planning/natural/story_layout.h"

namespace nxpdf::docx {

// The walk state of one story, shared by every entry laid out.
struct StoryCursor {
  const Document& document;
  const DocumentFlow& section_flow;
  NaturalStoryLayout& story;
  bool section_start_pending = true;
  bool page_placed = false;  // `last_page` and `last_column` hold a placement
  std::uint64_t last_page = 0;
  std::uint64_t last_column = 0;
  double bottom = 0.0;  // points
  bool contents_open = false;
  bool section_emitted = false;
  std::uint64_t section_first_page = 0;
  // The planned block of the entry being laid out; its placement replaces
  // a computed one.
  const StoryFlowBlock* flow_block = nullptr;
  // A section of columns that starts below a block over the columns: its
  // page and where its columns start there.
  std::optional<std::pair<std::uint64_t, double>> band_top = std::nullopt;
};

struct StoryPageStep {
  bool new_page = false;
  bool page_break = false;
};

// Cuts the container where Word cannot continue it as one paragraph and
// appends one natural paragraph block per chunk.
void LayoutStoryContainer(StoryCursor& cursor, const std::vector<StoryParagraph>& container, double space_after,
                          bool lead_end);
void LayoutStoryContainerChunk(StoryCursor& cursor, std::vector<StoryParagraph> pieces, double space_after,
                               bool lead_end);
// The page transition before a chunk, picture or table on `page`; appends
// a section break where the page geometry or numbering changes.
StoryPageStep AdvanceStoryPage(StoryCursor& cursor, std::uint64_t page);
double GetPageBodyTop(const DocumentFlow& flow, std::uint64_t page);
void LayoutStoryImage(StoryCursor& cursor, const FlowOrderEntry& entry);
void LayoutStoryTable(StoryCursor& cursor, const FlowOrderEntry& entry);

}  // namespace nxpdf::docx
