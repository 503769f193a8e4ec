// Floating Word text boxes that keep text at its exact place on the page.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "docx/write/anchor_frame.h"
#include "docx/write/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

// 1 when `degrees` turns clockwise by a quarter turn (90), 3 when by three
// quarters (270, -90), 0 for any other angle, 180 and not finite included.
int QuarterTurnOf(double degrees);

// Where and how a text box is drawn: page box in points, the shape's turn in
// degrees, the text's direction within it (0 across, 1 turned 90 degrees
// clockwise, 3 turned 270) and the insets from the box's own left, top,
// right and bottom edges.
struct TextBoxFrame {
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  double rotation = 0.0;
  int vert = 0;
  std::array<double, 4> insets{};
};

// The frame of `box`, `height` points tall. A box turned by a quarter turn
// becomes the upright box it covers on the page with its text turned
// instead; a `vertical` box is already upright with its text turned 270.
TextBoxFrame FrameTextBox(const layout::TextRun& box, double height, bool vertical);

// One drawing run holding a text box at (box.left, box.top) on the page,
// box.width by `height` points, filled, outlined and rotated as the box's
// container says (see FrameTextBox); `content` writes the box's paragraphs. A clipped box may be
// tiny, keeps negative left and top insets and clips its overflow.
void WriteTextBoxDrawing(WordXmlStream& stream, const layout::TextRun& box, std::uint32_t id,
                         std::uint32_t relative_height, std::string_view name,
                         const std::function<void()>& content, double height, bool clipped,
                         bool vertical);

}  // namespace nxpdf::docx
