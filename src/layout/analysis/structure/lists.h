// Layout pass B: tagged list items, then lists found from their labels.
#pragma once

#include <cstdint>
#include <string>

#include "layout/page.h"

namespace nxpdf::layout {

// Where a run sits in a tagged list: its "L", "LI" and "Lbl" or "LBody"
// elements.
struct ListStructureTags {
  std::uint32_t list_element_id = 0;
  std::uint32_t item_element_id = 0;
  std::uint64_t item_order = 0;  // structure order of the "LI" element
  std::uint64_t level = 0;       // nesting level 0..8
  bool is_body = false;      // in "LBody", else in "Lbl"
  std::string numbering;         // ListNumbering of the "L" element
  bool found = false;
};

// Reads the run's structure path, innermost first: a "Lbl" or "LBody", then
// an "LI", then an "L", the last two with non-zero element ids.
ListStructureTags FindListStructureTags(const TextRun& run);

// Turns the page's list items into "LI" paragraphs: first the tagged lists,
// then untagged lists among the runs without structure tags. What does not
// read as a consistent list stays as plain runs.
Page RecognizeLists(Page page);

}  // namespace nxpdf::layout
