// Whether the body flows as one story across pages, and how.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docx/document.h"
#include "docx/plan/flow_occupancy.h"

namespace nxpdf::docx {

struct StoryFlowBlock {
  std::uint64_t last_page = 0;
  FlowOccupancy placement;
  std::uint8_t keep_with_next = 0;
};

struct StoryFlowLayout {
  bool flows = false;
  std::string fallback_reason;
  DocumentFlow story_flow;
  std::optional<DocumentFlow> single_page_flow;
  std::vector<StoryFlowBlock> blocks;
};

// Reads the document and changes nothing in it.
StoryFlowLayout PlanStoryFlow(const Document& document);

}  // namespace nxpdf::docx
