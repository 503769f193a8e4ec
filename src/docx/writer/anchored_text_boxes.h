// Floating Word text boxes that keep text at its exact place on the page, and
// the anchor frame every anchored drawing of the package opens with.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "docx/writer/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The opening of a `wp:anchor` up to and including `wp:wrapNone`: the drawing
// never wraps text, is never locked, may overlap and stacks by
// `relative_height`. Offsets and extent in EMU.
void WriteAnchorFrame(WordXmlStream& stream, std::uint32_t relative_height, bool behind,
                      std::string_view horizontal_base, std::string_view vertical_base,
                      std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

// `a:custDash` for a PDF dash array of lengths in points; an odd array is
// repeated once, as PDF dash arrays are. Nothing for an empty array.
void WriteDashPattern(WordXmlStream& stream, std::span<const double> dashes, double line_width);

// One drawing run holding a text box at (box.left, box.top) on the page,
// box.width by `height` points, filled, outlined and rotated as the box's
// container says; `content` writes the box's paragraphs. A clipped box may be
// tiny, keeps negative left and top insets and clips its overflow.
void WriteTextBoxDrawing(WordXmlStream& stream, const layout::TextRun& box, std::uint32_t id,
                         std::uint32_t relative_height, std::string_view name,
                         const std::function<void()>& content, double height, bool clipped,
                         bool vertical);

}  // namespace nxpdf::docx
