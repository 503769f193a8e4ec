// A paragraph written one Word paragraph per source line, and a vertical
// space cut into near-equal pieces that empty paragraphs can carry.
#pragma once

#include <cstdint>
#include <vector>

#include "docx/model/document_flow.h"

namespace nxpdf::docx {

// One source line as a container of its own, with the space before it and
// after it (points; the space after is 0 except on the last line).
struct PhysicalLineEntry {
  std::vector<StoryParagraph> container;
  double space_before = 0.0;
  double space_after = 0.0;
};

// One line entry per line piece of a container that holds exactly one entry
// that is not natural text and that is cut into lines (stored line pieces,
// or a pitch that drifts); empty otherwise. `space_before` is added to the
// first line, `space_after` given to the last. Never fails.
std::vector<PhysicalLineEntry> SplitContainerIntoPhysicalLines(const std::vector<StoryParagraph>& container,
                                                               const DocumentFlow& flow, double space_before = 0.0,
                                                               double space_after = 0.0);
// The same for a container the caller is done with: its stored line pieces
// are moved into the lines instead of copied (the container keeps its
// entries, their stored pieces emptied when it is cut).
std::vector<PhysicalLineEntry> SplitContainerIntoPhysicalLines(std::vector<StoryParagraph>&& container,
                                                               const DocumentFlow& flow, double space_before = 0.0,
                                                               double space_after = 0.0);

// Where one of those lines stands (points): the top of its box, its pitch
// and the spaces SplitContainerIntoPhysicalLines gives it.
struct PhysicalLineGeometry {
  double top = 0.0;
  double pitch = 0.0;
  double space_before = 0.0;
  double space_after = 0.0;
};

// The geometry of the lines SplitContainerIntoPhysicalLines makes of the
// container, one per line, without making their containers.
std::vector<PhysicalLineGeometry> MeasureContainerPhysicalLines(const std::vector<StoryParagraph>& container,
                                                                const DocumentFlow& flow, double space_before = 0.0,
                                                                double space_after = 0.0);

struct BalancedChunk {
  std::int64_t size = 0;
  bool first = false;
};

// `count` (at least 1) cut into the fewest chunks of at most
// clamp(limit, 1, 480), sizes differing by at most 1, larger ones first; the
// first chunk carries `flag_first`.
std::vector<BalancedChunk> SplitIntoBalancedChunks(std::int64_t count, std::int64_t limit, bool flag_first);

}  // namespace nxpdf::docx
