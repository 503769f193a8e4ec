// Layout pass C: outline bold, blank runs, baselines, paragraphs of tagged
// block elements and of line geometry, boxed addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "layout/page.h"

namespace nxpdf::layout {

// The structure element a tagged run's paragraph is built from.
struct StructureGroupKey {
  std::uint32_t element_id = 0;  // never 0
  std::uint64_t structure_order = 0;
  std::string role;  // the role the element's paragraph receives
};

// A page holds at most this many tagged groups, a group this many runs.
inline constexpr std::size_t kMaxStructureGroups = 0x4000;
inline constexpr std::size_t kMaxRunsPerStructureGroup = 65536;

Page GroupStructureElements(Page page);

// Filled text whose outline is stroked right after it in the same colour
// becomes bold, and the outline paths leave the page.
Page MarkOutlineBoldRuns(Page page);

// Whether `shape` may be one outline path of `run`; `first` is the first
// path already accepted for the run, whose pen the others must share.
bool IsOutlineStrokeOfRun(const Shape& shape, const TextRun& run, const Shape* first);

// The block-level structure element (a cell's paragraph, a paragraph or
// heading, a list item) whose paragraph the run belongs to.
std::optional<StructureGroupKey> FindStructureElementTag(const TextRun& run);

}  // namespace nxpdf::layout
