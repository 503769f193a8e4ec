#include "docx/write/ole_object.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "docx/measure/word_units.h"
#include "docx/write/xml_escape.h"

namespace nxpdf::docx {
namespace {

// A VML length in points at whole-EMU precision with six decimals. to_chars
// never reads the locale: a host that installed a decimal-comma locale would
// otherwise move the icon ("72,000000pt" is no length).
std::string VmlPoints(double points) {
  char buffer[48];
  const double value = static_cast<double>(PointsToEmu(points)) / 12700.0;
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

}  // namespace

void WriteOleObject(WordXmlStream& stream, const layout::LayoutAttachment& attachment, std::uint32_t id,
                    std::uint32_t z_order, std::uint32_t relationship) {
  // A placement without extent still needs a visible, clickable icon.
  const double width = attachment.width <= 1.0 ? 1.0 : attachment.width;
  const double height = attachment.height <= 1.0 ? 1.0 : attachment.height;
  stream << "<w:r><w:object w:dxaOrig=\"" << std::max<long long>(1, std::llround(width * 20)) << "\" w:dyaOrig=\""
         << std::max<long long>(1, std::llround(height * 20)) << "\">";
  stream << "<v:rect id=\"_x0000_s" << DrawingIdText{id}
         << "\" style=\"position:absolute;margin-left:" << VmlPoints(attachment.left)
         << "pt;margin-top:" << VmlPoints(attachment.top) << "pt;width:" << VmlPoints(width)
         << "pt;height:" << VmlPoints(height) << "pt;z-index:" << z_order
         << ";mso-wrap-style:none;mso-position-horizontal-relative:page;mso-position-vertical-relative:page\" "
            "filled=\"f\" stroked=\"f\" o:ole=\"\" alt=\""
         << XmlText{attachment.description} << "\"/>";
  // The object id wraps like the 32-bit number it is.
  stream << "<o:OLEObject Type=\"Embed\" ProgID=\"Package\" ShapeID=\"_x0000_s" << DrawingIdText{id}
         << "\" DrawAspect=\"Icon\" ObjectID=\"_" << DrawingIdText{id, 1000000000u} << "\" r:id=\"rId" << relationship
         << "\"/></w:object></w:r>";
}

}  // namespace nxpdf::docx
