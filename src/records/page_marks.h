// Page label and named page positions: made by the document model, carried
// unchanged by the page layout to the Word side.
#pragma once

#include <cstdint>
#include <string>

namespace nxpdf::pdf {

struct PageLabel {
  std::uint32_t numbering_style = 1;
  std::uint32_t number = 1;  // page number within its label range
  std::string prefix;
};

// A named position on a page ("nxpdf_dest_<n>", "nxpdf_outline_<n>").
struct BookmarkAnchor {
  std::string name;
  double x = 0.0;  // points from the left edge, top-left page space
  double y = 0.0;  // points down from the top edge
  std::string title;  // the outline item's title; empty for link targets
};

}  // namespace nxpdf::pdf
