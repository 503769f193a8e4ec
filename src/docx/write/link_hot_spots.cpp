/*
 * Decides which link targets may become relationships and writes the clickable shape laid over a
 * link's area. The shape refers to its relationship only by number, so the caller must create the
 * relationship under that same number. Geometry is taken from the link rectangle in points and
 * converted to EMU; the quad points refine the outline only when they pass the polygon test.
 */
#include "docx/write/link_hot_spots.h"

#include <algorithm>
#include <cmath>

#include "docx/measure/word_units.h"
#include "docx/write/anchor_frame.h"
#include "pdf/uri_safety.h"

namespace nxpdf::docx {
namespace {

// Longest address written as a relationship target.
constexpr std::uint64_t kMaxHyperlinkTarget = 2083;

// The quad points form a proper polygon (3 to 64 points, none outside the
// rectangle by more than 0.01 pt, non-zero area): only then does the hot
// spot follow them rather than the rectangle.
bool UsesPolygon(const layout::LinkRegion& link) {
  const auto& points = link.quad_points;
  const std::size_t n = points.size();
  if (n < 3 || n > 64) return false;
  const double left = link.left(), top = link.top();
  const double right = left + link.width(), bottom = top + link.height();
  for (const auto& [x, y] : points) {
    // Needed before the range test: each comparison with NaN is false, so a NaN coordinate would
    // otherwise pass as inside.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (x < left - 0.01 || x > right + 0.01 || y < top - 0.01 || y > bottom + 0.01) return false;
  }
  // Shoelace sum, twice the signed area. The absolute value accepts either winding direction; a 10
  // by 5 rectangle gives 100. Points on one line give about zero and fall back to the rectangle.
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = points[i];
    const auto& b = points[(i + 1) % n];
    sum += a[0] * b[1] - a[1] * b[0];
  }
  return std::isfinite(sum) && std::fabs(sum) > 1e-8;
}

std::int64_t HotSpotExtent(double points) {
  // At least one point, so the area stays clickable.
  return std::max<std::int64_t>(PointsToEmu(points), 12700);
}

}  // namespace

std::optional<std::string> HyperlinkRelationshipTarget(const layout::LinkRegion& link) {
  // An internal target wins when a link carries both a target and a URI, and it skips the URI
  // check.
  if (!link.target.empty()) return "#" + link.target;
  if (link.uri.empty()) return std::nullopt;
  const pdf::UriCheckResult checked = pdf::SanitizeUri(link.uri, "", kMaxHyperlinkTarget);
  if (checked.status != pdf::UriCheckResult::kAccepted) return std::nullopt;
  return checked.text;
}

void WriteLinkHotSpot(WordXmlStream& out, const layout::LinkRegion& link, std::uint32_t id,
                      std::uint32_t relative_height, std::uint32_t relationship) {
  // The same extents serve as the frame size, the shape size and the path's coordinate space, so
  // path points map one to one onto EMU.
  const std::int64_t w = HotSpotExtent(link.width());
  const std::int64_t h = HotSpotExtent(link.height());
  out << "<w:r><w:drawing>";
  WriteAnchorFrame(out, relative_height, false, "page", "page", PointsToEmu(link.left()), PointsToEmu(link.top()),
                   w, h);
  out << "<wp:docPr id=\"" << DrawingIdText{id} << "\" name=\"PDF Link " << DrawingIdText{id}
      << "\"><a:hlinkClick r:id=\"rId" << relationship
      << "\"/></wp:docPr><wp:cNvGraphicFramePr/>"
      << "<a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
      << "<wps:wsp><wps:cNvSpPr/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
      << "<a:ext cx=\"" << w << "\" cy=\"" << h << "\"/></a:xfrm>";
  if (UsesPolygon(link)) {
    out << "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/>"
        << "<a:pathLst><a:path w=\"" << w << "\" h=\"" << h << "\" fill=\"norm\" stroke=\"0\">";
    // The first point opens the path and the others draw lines; the close element adds the last
    // edge, so the points need not repeat the first.
    bool first = true;
    for (const auto& [x, y] : link.quad_points) {
      // UsesPolygon tolerates points up to 0.01 pt outside the rectangle. Clamping keeps those
      // within the path's box: 0.01 pt left of the edge would be -127 EMU and is written as 0.
      out << (first ? "<a:moveTo>" : "<a:lnTo>") << "<a:pt x=\""
          << std::clamp<std::int64_t>(PointsToEmu(x - link.left()), 0, w) << "\" y=\""
          << std::clamp<std::int64_t>(PointsToEmu(y - link.top()), 0, h) << "\"/>"
          << (first ? "</a:moveTo>" : "</a:lnTo>");
      first = false;
    }
    out << "<a:close/></a:path></a:pathLst></a:custGeom>";
  } else {
    out << "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
  }
  out << "<a:solidFill><a:srgbClr val=\"FFFFFF\"><a:alpha val=\"0\"/></a:srgbClr></a:solidFill>"
      << "<a:ln><a:noFill/></a:ln></wps:spPr><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic>"
      << "</wp:anchor></w:drawing></w:r>";
}

}  // namespace nxpdf::docx
