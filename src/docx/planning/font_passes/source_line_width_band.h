// The band of right edges within which Word reproduces every source line
// break of a justified paragraph, as the optical-cell pass reads it: natural
// text planning measures it, the pass only asks for it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace nxpdf::docx {

struct SourceLineWidthBand {
  double lower = 0.0;  // smallest right edge (page x) at which every line fits
  double upper = 0.0;  // largest right edge at which no next line's first word fits
  // One entry per source line: the body run index of its narrowed line-end
  // mark, if any.
  std::vector<std::optional<std::uint64_t>> optical_marks;
  bool plain_marks = false;  // some narrowed mark has no optical cell yet
};

}  // namespace nxpdf::docx
