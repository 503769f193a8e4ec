/*
 * Writes pictures as Word runs, either floating in an anchor or standing inline in a line of text.
 * WritePictureAnchor and WriteInlinePicture convert the size from points to EMU, open their own
 * frame and close it again. In between, both call WritePictureGraphic for the shared DrawingML
 * content, which needs that frame to be open already.
 */
#include "docx/write/pictures.h"

#include <algorithm>
#include <cmath>

#include "docx/measure/word_units.h"
#include "docx/write/anchor_frame.h"
#include "docx/write/xml_escape.h"

namespace nxpdf::docx {
namespace {

// Called for both wp:docPr and pic:cNvPr, so the two carry the same id, name and description. The
// caller opens the tag and closes it.
void WritePictureName(WordXmlStream& out, const layout::Image& image, std::uint32_t id) {
  out << " id=\"" << DrawingIdText{id} << "\" name=\"PDF Image " << DrawingIdText{id} << "\"";
  if (!image.description.empty()) out << " descr=\"" << XmlText{image.description} << "\"";
}

}  // namespace

void WritePictureGraphic(WordXmlStream& out, const layout::Image& image, std::uint32_t id,
                         std::uint32_t relationship, std::int64_t cx, std::int64_t cy, std::int64_t rotation) {
  out << "<wp:docPr";
  WritePictureName(out, image, id);
  out << "/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
      << "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
      << "<pic:pic><pic:nvPicPr><pic:cNvPr";
  WritePictureName(out, image, id);
  out << "/><pic:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></pic:cNvPicPr></pic:nvPicPr>"
      << "<pic:blipFill><a:blip r:embed=\"rId" << relationship << "\">";
  // The effect is a child of a:blip, so it has to come before the closing tag; an opacity of 1 or
  // more writes none.
  if (image.opacity < 1.0) out << "<a:alphaModFix amt=\"" << OpacityToDrawingPercent(image.opacity) << "\"/>";
  out << "</a:blip>";
  // One cropped side is enough to write all four. The schema wants a:srcRect between a:blip and
  // a:stretch.
  if (image.crop_left > 0 || image.crop_top > 0 || image.crop_right > 0 || image.crop_bottom > 0) {
    out << "<a:srcRect l=\"" << FractionToDrawingPercent(image.crop_left) << "\" t=\""
        << FractionToDrawingPercent(image.crop_top) << "\" r=\"" << FractionToDrawingPercent(image.crop_right)
        << "\" b=\"" << FractionToDrawingPercent(image.crop_bottom) << "\"/>";
  }
  out << "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm rot=\"" << rotation << "\"";
  if (image.flip_horizontal) out << " flipH=\"1\"";
  if (image.flip_vertical) out << " flipV=\"1\"";
  out << "><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" << cx << "\" cy=\"" << cy
      << "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
      << "</a:graphicData></a:graphic>";
}

void WritePictureAnchor(WordXmlStream& out, const layout::Image& image, std::uint32_t id,
                        std::uint32_t relative_height, std::uint32_t relationship, bool behind,
                        bool paragraph_relative, double y) {
  const std::int64_t x_emu = PointsToEmu(image.left);
  // Only the vertical position can follow the paragraph; the horizontal one is measured from the
  // page in both cases.
  const std::int64_t y_emu = PointsToEmu(paragraph_relative ? y : image.top);
  // Word drops a floating picture of no extent; keep it at least 1 EMU.
  const std::int64_t cx = std::max<std::int64_t>(PointsToEmu(image.width), 1);
  const std::int64_t cy = std::max<std::int64_t>(PointsToEmu(image.height), 1);
  // Degrees become 60000ths, so 90 gives 5400000.
  const double turned = image.rotation * 60000.0;
  // Rounding an infinity or NaN to an integer has no defined result, so such a rotation is written
  // as 0.
  const std::int64_t rotation = std::isfinite(turned) ? std::llround(turned) : 0;
  out << "<w:r><w:drawing>";
  WriteAnchorFrame(out, relative_height, behind, "page", paragraph_relative ? "paragraph" : "page", x_emu, y_emu,
                   cx, cy);
  WritePictureGraphic(out, image, id, relationship, cx, cy, rotation);
  out << "</wp:anchor></w:drawing></w:r>";
}

void WriteInlinePicture(WordXmlStream& out, const NaturalTextRun& item,
                        const std::map<const layout::Image*, std::uint64_t>& picture_ids, std::uint32_t& drawing_id) {
  // A null picture and one missing from the map both end up as end(), so a single check covers
  // them. It runs before any output, so a failure leaves no half-written run.
  const auto found = item.picture == nullptr ? picture_ids.end() : picture_ids.find(item.picture.get());
  if (found == picture_ids.end()) return out.Fail(kInlinePictureWithoutRelationshipError);
  const layout::Image& image = *item.picture;
  // An inline picture may be empty; only negative extents are refused.
  const std::int64_t cx = std::max<std::int64_t>(PointsToEmu(image.width), 0);
  const std::int64_t cy = std::max<std::int64_t>(PointsToEmu(image.height), 0);
  // w:position counts half-points, and picture_position is written without conversion.
  out << "<w:r><w:rPr><w:position w:val=\"" << item.picture_position
      << "\"/></w:rPr><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\""
      << cx << "\" cy=\"" << cy << "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>";
  // The id is used first and then advanced, leaving drawing_id at the next free value. The
  // rotation passed is 0, so image.rotation has no effect here, while crop, flips and opacity
  // still apply.
  WritePictureGraphic(out, image, drawing_id++, static_cast<std::uint32_t>(found->second), cx, cy, 0);
  out << "</wp:inline></w:drawing></w:r>";
}

}  // namespace nxpdf::docx
