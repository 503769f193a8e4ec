// The opening every floating drawing of the package shares (text boxes,
// shapes, pictures, link hot spots), and the dash pattern that shape and
// box outlines share, so that all of them stack, position and dash alike.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "docx/write/word_xml_stream.h"

namespace nxpdf::layout {
struct TextRun;
}

namespace nxpdf::docx {

// Text painted with no ink (a scan's recognised text) is there to be found
// and copied, never seen: its box goes behind the document, beneath the
// picture it lies on, so that a renderer drawing its letters anyway hides
// them.
bool PaintsNoInk(const layout::TextRun& run);

// Opens "<wp:anchor ...>" and writes its frame up to "<wp:wrapNone/>": never
// wrapping, never locked, laid out in cells, overlapping allowed, stacked by
// `relative_height`. x, y, cx and cy are EMU; the bases are the
// relativeFrom values ("page", "character", "line", "paragraph"). The
// caller writes docPr and the graphic and closes "</wp:anchor>".
void WriteAnchorFrame(WordXmlStream& out, std::uint32_t relative_height, bool behind,
                      std::string_view horizontal_base, std::string_view vertical_base, std::int64_t x,
                      std::int64_t y, std::int64_t cx, std::int64_t cy);

// "<a:custDash>" with one "<a:ds>" per dash/space pair, lengths relative to
// the line width (at least 0.1 pt). An odd PDF dash array is repeated once,
// as PDF does. Writes nothing for an empty array.
void WriteDashPattern(WordXmlStream& out, std::span<const double> dash, double line_width);

}  // namespace nxpdf::docx
