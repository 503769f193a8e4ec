/*
 * Writes one layout shape as a floating DrawingML drawing inside a run of its own.
 * WriteShapeDrawing fixes the extent and position in EMU, lets WriteAnchorFrame open the anchor,
 * then writes the path, the fill and the line in that order. The path points are measured from the
 * shape's own left and top, so its box must be computed before the shape comes here.
 */
#include "docx/write/shapes.h"

#include <algorithm>
#include <cmath>

#include "docx/measure/word_units.h"
#include "docx/write/anchor_frame.h"
#include "docx/write/xml_escape.h"

namespace nxpdf::docx {
namespace {

// The smallest extent Word keeps for a shape: a hairline rule must not vanish.
std::int64_t ShapeExtent(double points) {
  // A horizontal rule has height 0 and is written 1 EMU high.
  return std::max<std::int64_t>(std::max<std::int64_t>(PointsToEmu(points), 0), 1);
}

// Makes a page point local to the shape's box. With a left edge of 72 pt, x = 108 pt becomes 36
// pt, or 457200 EMU. Points outside the box, such as the control points of a curve, are pulled to
// its edge.
void WritePoint(WordXmlStream& out, double x, double y, const layout::Shape& shape, std::int64_t w,
                std::int64_t h) {
  out << "<a:pt x=\"" << std::clamp<std::int64_t>(PointsToEmu(x - shape.left), 0, w) << "\" y=\""
      << std::clamp<std::int64_t>(PointsToEmu(y - shape.top), 0, h) << "\"/>";
}

// Full opacity is the default, so a:alpha appears only below 1.
void WriteColor(WordXmlStream& out, const layout::Rgb& rgb, double opacity) {
  out << "<a:solidFill><a:srgbClr val=\"" << FormatHexColor(rgb[0], rgb[1], rgb[2]) << "\">";
  if (opacity < 1.0) out << "<a:alpha val=\"" << OpacityToDrawingPercent(opacity) << "\"/>";
  out << "</a:srgbClr></a:solidFill>";
}

}  // namespace

void WriteShapeDrawing(WordXmlStream& out, const layout::Shape& shape, std::uint32_t id,
                       std::uint32_t relative_height, bool behind, const ShapeCharacterAnchor* anchor) {
  // These values serve both as the extent and as the path's coordinate space, so one path unit is
  // one EMU and Word scales nothing.
  const std::int64_t w = ShapeExtent(shape.width);
  const std::int64_t h = ShapeExtent(shape.height);
  // An anchor changes only where the box is placed; the path stays relative to the shape's left
  // and top.
  const std::int64_t x = PointsToEmu(anchor ? anchor->x_offset : shape.left);
  const std::int64_t y = PointsToEmu(anchor ? anchor->y_offset : shape.top);

  out << "<w:r>";
  // The run properties of an anchored shape's run come with the run emitter
  // (WriteRunProperties), which is not part of this writer yet.
  out << "<w:drawing>";
  WriteAnchorFrame(out, relative_height, behind, anchor ? "character" : "page", anchor ? "line" : "page", x, y,
                   w, h);
  out << "<wp:docPr id=\"" << DrawingIdText{id} << "\" name=\"PDF Shape " << DrawingIdText{id} << "\"";
  if (!shape.name.empty()) out << " descr=\"" << XmlText{shape.name} << "\"";
  out << "/><wp:cNvGraphicFramePr/><a:graphic><a:graphicData "
         "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
      << "<wps:wsp><wps:cNvSpPr/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
      << "<a:ext cx=\"" << w << "\" cy=\"" << h << "\"/></a:xfrm><a:custGeom><a:avLst/><a:gdLst/><a:ahLst/>"
      << "<a:cxnLst/><a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/>"
      << "<a:pathLst><a:path w=\"" << w << "\" h=\"" << h << "\" fill=\"" << (shape.fills ? "norm" : "none")
      << "\" stroke=\"" << (shape.strokes ? 1 : 0) << "\">";
  for (const layout::PathElement& element : shape.path) {
    switch (element.kind) {
      case layout::kMoveTo:
        out << "<a:moveTo>";
        WritePoint(out, element.x1, element.y1, shape, w, h);
        out << "</a:moveTo>";
        break;
      case layout::kLineTo:
        out << "<a:lnTo>";
        WritePoint(out, element.x1, element.y1, shape, w, h);
        out << "</a:lnTo>";
        break;
      case layout::kCurveTo:
        // Two control points come before the end point, which is the order DrawingML reads them
        // in.
        out << "<a:cubicBezTo>";
        WritePoint(out, element.x1, element.y1, shape, w, h);
        WritePoint(out, element.x2, element.y2, shape, w, h);
        WritePoint(out, element.x3, element.y3, shape, w, h);
        out << "</a:cubicBezTo>";
        break;
      case layout::kClosePath:
        out << "<a:close/>";
        break;
      default:
        break;
    }
  }
  out << "</a:path></a:pathLst></a:custGeom>";

  if (shape.fills) {
    WriteColor(out, shape.fill_rgb, shape.fill_alpha);
  } else {
    out << "<a:noFill/>";
  }

  // A 0.05 pt stroke is 635 EMU and is raised to 1270, which is 0.1 pt.
  if (shape.strokes) {
    // Word draws nothing for a zero-width line; a PDF hairline is visible.
    const std::int64_t line = std::max<std::int64_t>(std::max<std::int64_t>(PointsToEmu(shape.stroke_width), 0), 1270);
    const char* cap = shape.line_cap == 1 ? "rnd" : shape.line_cap == 2 ? "sq" : "flat";
    out << "<a:ln w=\"" << line << "\" cap=\"" << cap << "\">";
    WriteColor(out, shape.stroke_rgb, shape.stroke_alpha);
    WriteDashPattern(out, shape.dash, shape.stroke_width);
    // The join must come after the colour and the dash in a:ln.
    if (shape.line_join == 1) {
      out << "<a:round/>";
    } else if (shape.line_join == 2) {
      out << "<a:bevel/>";
    } else {
      out << "<a:miter lim=\"" << RatioToPositivePercent(shape.miter_limit) << "\"/>";
    }
    out << "</a:ln>";
  } else {
    // Absence of a stroke is stated outright rather than left to a default.
    out << "<a:ln><a:noFill/></a:ln>";
  }
  // The wp:anchor closed here was left open by WriteAnchorFrame.
  out << "</wps:spPr><wps:bodyPr/></wps:wsp>"
      << "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
}

}  // namespace nxpdf::docx
