#include "docx/write/anchored_text_boxes.h"

#include <algorithm>
#include <cmath>
#include <string>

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

void WriteTextBoxDrawing(WordXmlStream& stream, const layout::TextRun& box, std::uint32_t id,
                         std::uint32_t relative_height, std::string_view name,
                         const std::function<void()>& content, double height, bool clipped,
                         bool vertical) {
  const std::int64_t least = clipped ? 1 : kOnePointEmu;
  const std::int64_t width_emu = AtLeast(PointsToEmu(box.width), least);
  const std::int64_t height_emu = AtLeast(PointsToEmu(height), least);

  stream << "<w:r><w:drawing>";
  WriteAnchorFrame(stream, relative_height, false, "page", "page", PointsToEmu(box.left),
                   PointsToEmu(box.top), width_emu, height_emu);
  stream << "<wp:docPr id=\"" << id << "\" name=\"" << XmlText{name} << ' ' << id << '"';
  if (!box.container_description.empty()) {
    stream << " descr=\"" << XmlText{box.container_description} << '"';
  }
  const double rotation = std::isfinite(box.rotation) ? box.rotation * 60000.0 : 0.0;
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
    WriteDashPattern(stream, border.dashes, border.width);
    stream << "</a:ln>";
  } else {
    stream << "<a:ln><a:noFill/></a:ln>";
  }

  stream << "</wps:spPr><wps:txbx><w:txbxContent>";
  if (content) content();
  stream << "</w:txbxContent></wps:txbx>";

  const auto& insets = box.container_insets;
  std::int64_t left = PointsToEmu(insets[0]);
  std::int64_t top = PointsToEmu(insets[1]);
  if (!clipped) {
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
  }
  const std::int64_t right = std::max<std::int64_t>(PointsToEmu(insets[2]), 0);
  const std::int64_t bottom = std::max<std::int64_t>(PointsToEmu(insets[3]), 0);
  stream << "<wps:bodyPr lIns=\"" << left << "\" tIns=\"" << top << "\" rIns=\"" << right
         << "\" bIns=\"" << bottom << "\" anchor=\"t\" wrap=\""
         << (box.container_wrap ? "square" : "none") << '"';
  if (vertical) stream << " vert=\"vert270\"";
  if (clipped) stream << " vertOverflow=\"clip\" horzOverflow=\"clip\"";
  stream << "><a:noAutofit/></wps:bodyPr></wps:wsp>"
         << "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
}

}  // namespace nxpdf::docx
