// The record an optical cell leaves on its run: what the run was before it
// was set in its one-glyph cell font. Spacing checks read it to judge the
// run as the source run it was made from; the optical cell pass writes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

// What a run was before it was set in its cell. Immutable once shared.
struct WordOpticalCell {
  std::shared_ptr<const layout::TextRun::SourceGeometry> source_geometry;  // the run's own object
  std::shared_ptr<const std::vector<double>> target_advances;  // before the cell
  std::string source_family;
  std::string cell_family;
  std::string text;  // the run's text as written for Word
  double horizontal_scale = 1.0;  // before it was halved
  double size = 0.0;
  bool bold = false;
  bool italic = false;
};

}  // namespace nxpdf::docx
