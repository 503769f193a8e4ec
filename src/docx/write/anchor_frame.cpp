/*
 * Writes the DrawingML that floating drawings have in common: the opening of the anchor with its
 * position and extent, and the custom dash list of an outline. WriteAnchorFrame leaves the anchor
 * element open, so the caller must finish it on the same stream.
 */
#include "docx/write/anchor_frame.h"

#include "layout/page.h"

#include <algorithm>

#include "docx/measure/word_units.h"

namespace nxpdf::docx {

bool PaintsNoInk(const layout::TextRun& run) { return !run.has_fill && !run.has_stroke; }

// Offsets go out as given and may be negative, but a negative extent is written as 0, because the
// schema's extents are unsigned.
void WriteAnchorFrame(WordXmlStream& out, std::uint32_t relative_height, bool behind,
                      std::string_view horizontal_base, std::string_view vertical_base, std::int64_t x,
                      std::int64_t y, std::int64_t cx, std::int64_t cy) {
  out << "<wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" relativeHeight=\""
      << relative_height << "\" behindDoc=\"" << (behind ? 1 : 0)
      << "\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
      << "<wp:simplePos x=\"0\" y=\"0\"/>"
      << "<wp:positionH relativeFrom=\"" << horizontal_base << "\"><wp:posOffset>" << x
      << "</wp:posOffset></wp:positionH>"
      << "<wp:positionV relativeFrom=\"" << vertical_base << "\"><wp:posOffset>" << y
      << "</wp:posOffset></wp:positionV>"
      << "<wp:extent cx=\"" << std::max<std::int64_t>(cx, 0) << "\" cy=\"" << std::max<std::int64_t>(cy, 0) << "\"/>"
      << "<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>"
      << "<wp:wrapNone/>";
}

void WriteDashPattern(WordXmlStream& out, std::span<const double> dash, double line_width) {
  const std::size_t n = dash.size();
  if (n == 0) return;
  // An odd array needs n pairs to come back to its start: 1, 2, 3 gives 1/2, 3/1, 2/3 through the
  // modulo below, while four lengths need only two pairs.
  const std::size_t pairs = n % 2 == 1 ? n : n / 2;
  // A hairline (width 0) still dashes at a visible scale.
  const double base = std::max(line_width, 0.1);
  out << "<a:custDash>";
  for (std::size_t i = 0; i < pairs; ++i) {
    out << "<a:ds d=\"" << RatioToPositivePercent(dash[(2 * i) % n] / base) << "\" sp=\""
        << RatioToPositivePercent(dash[(2 * i + 1) % n] / base) << "\"/>";
  }
  out << "</a:custDash>";
}

}  // namespace nxpdf::docx
