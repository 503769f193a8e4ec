// Floating Word text boxes that keep text at its exact place on the page.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "docx/write/anchor_frame.h"
#include "docx/write/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

// One drawing run holding a text box at (box.left, box.top) on the page,
// box.width by `height` points, filled, outlined and rotated as the box's
// container says; `content` writes the box's paragraphs. A clipped box may be
// tiny, keeps negative left and top insets and clips its overflow.
void WriteTextBoxDrawing(WordXmlStream& stream, const layout::TextRun& box, std::uint32_t id,
                         std::uint32_t relative_height, std::string_view name,
                         const std::function<void()>& content, double height, bool clipped,
                         bool vertical);

}  // namespace nxpdf::docx
