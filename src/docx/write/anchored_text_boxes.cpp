/*
 * Writes a floating text box as one run holding a DrawingML shape with Word paragraphs inside.
 * WriteTextBoxDrawing first asks FrameTextBox for the geometry, which turns a quarter-turned box
 * into an upright one with turned text, and takes position, extent, rotation, insets and text
 * direction from that frame alone. Fill, outline, description and wrapping come from the run's
 * container fields. The paragraphs come from a callback that must write to the same stream, since
 * it runs between the opening and closing tags of the box.
 */
#include "docx/write/anchored_text_boxes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "docx/measure/run_box.h"
#include "docx/measure/word_units.h"
#include "docx/write/xml_escape.h"

namespace nxpdf::docx {
namespace {

constexpr std::int64_t kOnePointEmu = 12700;

std::string Hex(const layout::Rgb& color) { return FormatHexColor(color[0], color[1], color[2]); }

void WriteSolidFill(WordXmlStream& stream, const layout::Rgb& color, double opacity) {
  stream << "<a:solidFill><a:srgbClr val=\"" << Hex(color) << "\">";
  if (opacity < 1.0) stream << "<a:alpha val=\"" << OpacityToDrawingPercent(opacity) << "\"/>";
  stream << "</a:srgbClr></a:solidFill>";
}

std::int64_t AtLeast(std::int64_t value, std::int64_t least) {
  if (value < 1) value = 0;
  return std::max(value, least);
}

}  // namespace

int QuarterTurnOf(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  // The remainder lies between -180 and 180, so 270 and -90 both arrive as -90 and 450 arrives as
  // 90.
  const double turn = std::remainder(degrees, 360.0);
  if (std::abs(turn - 90.0) < kUprightDegrees) return 1;
  if (std::abs(turn + 90.0) < kUprightDegrees) return 3;
  return 0;
}

TextBoxFrame FrameTextBox(const layout::TextRun& box, double height, bool vertical) {
  TextBoxFrame frame{box.left, box.top, box.width, height, box.rotation, vertical ? 3 : 0, box.container_insets};
  if (!std::isfinite(frame.rotation)) frame.rotation = 0.0;
  const int quarter = vertical ? 0 : QuarterTurnOf(frame.rotation);
  // Half turns and slanted boxes keep their rotation here, and a vertical box keeps its own insets
  // and the direction 3 set above.
  if (quarter == 0) return frame;
  // A renderer that ignores the shape's turn would lay the text flat across
  // the page; an upright box as it appears on the page, its text turned by
  // the body's direction, reads the same everywhere. Turning about the centre
  // keeps the centre and swaps the extents.
  const double cx = box.left + 0.5 * box.width;
  const double cy = box.top + 0.5 * height;
  // A box at (100, 200), 80 wide and 20 tall, has its centre at (140, 210); turned by 90 degrees
  // it becomes a box at (130, 170), 20 wide and 80 tall.
  frame.left = cx - 0.5 * height;
  frame.top = cy - 0.5 * box.width;
  frame.width = height;
  frame.height = box.width;
  frame.rotation = 0.0;
  frame.vert = quarter;
  // Insets 1, 2, 3, 4 become 4, 1, 2, 3 for a clockwise turn and 2, 3, 4, 1 for a
  // counter-clockwise one.
  const auto& in = box.container_insets;  // left, top, right, bottom of the text
  // The page's left edge faces the text's bottom when the text turns
  // clockwise, its top when it turns counter-clockwise.
  frame.insets = quarter == 1 ? std::array<double, 4>{in[3], in[0], in[1], in[2]}
                              : std::array<double, 4>{in[1], in[2], in[3], in[0]};
  return frame;
}

void WriteTextBoxDrawing(WordXmlStream& stream, const layout::TextRun& box, std::uint32_t id,
                         std::uint32_t relative_height, std::string_view name,
                         const std::function<void()>& content, double height, bool clipped,
                         bool vertical) {
  const TextBoxFrame frame = FrameTextBox(box, height, vertical);
  // A clipped box may shrink to a single EMU; any other box keeps at least one point each way.
  const std::int64_t least = clipped ? 1 : kOnePointEmu;
  const std::int64_t width_emu = AtLeast(PointsToEmu(frame.width), least);
  const std::int64_t height_emu = AtLeast(PointsToEmu(frame.height), least);

  stream << "<w:r><w:drawing>";
  WriteAnchorFrame(stream, relative_height, PaintsNoInk(box), "page", "page", PointsToEmu(frame.left),
                   PointsToEmu(frame.top), width_emu, height_emu);
  stream << "<wp:docPr id=\"" << DrawingIdText{id} << "\" name=\"" << XmlText{name} << ' ' << DrawingIdText{id} << '"';
  if (!box.container_description.empty()) {
    stream << " descr=\"" << XmlText{box.container_description} << '"';
  }
  // DrawingML counts angles in 60000ths of a degree, so 45 degrees is 2700000. The clamp below
  // keeps the rounded value within a signed 32-bit integer.
  const double rotation = frame.rotation * 60000.0;
  stream << "/><wp:cNvGraphicFramePr/><a:graphic><a:graphicData "
            "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp>"
         << "<wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:xfrm rot=\""
         << std::llround(std::clamp(rotation, -2.1e9, 2.1e9))
         << "\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" << width_emu << "\" cy=\"" << height_emu
         << "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";

  const layout::TextContainerFill& fill = box.container_fill;
  if (fill.present) {
    WriteSolidFill(stream, fill.rgb, fill.opacity);
  } else {
    stream << "<a:noFill/>";
  }
  const layout::TextContainerBorder& border = box.container_border;
  if (border.present) {
    // A tenth of a point keeps a hairline border visible.
    stream << "<a:ln w=\"" << AtLeast(PointsToEmu(border.width), 1270) << "\">";
    WriteSolidFill(stream, border.rgb, border.opacity);
    // The schema wants the line's fill before its dash pattern.
    WriteDashPattern(stream, border.dashes, border.width);
    stream << "</a:ln>";
  } else {
    stream << "<a:ln><a:noFill/></a:ln>";
  }

  stream << "</wps:spPr><wps:txbx><w:txbxContent>";
  // An empty callback is skipped, because calling an empty std::function throws.
  if (content) content();
  stream << "</w:txbxContent></wps:txbx>";

  const auto& insets = frame.insets;
  std::int64_t left = PointsToEmu(insets[0]);
  std::int64_t top = PointsToEmu(insets[1]);
  // Negative left and top insets pull the text outside the box, which only a clipped box may do;
  // right and bottom are held at 0 or more for both kinds.
  if (!clipped) {
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
  }
  const std::int64_t right = std::max<std::int64_t>(PointsToEmu(insets[2]), 0);
  const std::int64_t bottom = std::max<std::int64_t>(PointsToEmu(insets[3]), 0);
  stream << "<wps:bodyPr lIns=\"" << left << "\" tIns=\"" << top << "\" rIns=\"" << right
         << "\" bIns=\"" << bottom << "\" anchor=\"t\" wrap=\""
         << (box.container_wrap ? "square" : "none") << '"';
  // Direction 0 writes no attribute, which leaves the text running across.
  if (frame.vert == 1) stream << " vert=\"vert\"";
  if (frame.vert == 3) stream << " vert=\"vert270\"";
  if (clipped) stream << " vertOverflow=\"clip\" horzOverflow=\"clip\"";
  stream << "><a:noAutofit/></wps:bodyPr></wps:wsp>"
         << "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
}

}  // namespace nxpdf::docx
