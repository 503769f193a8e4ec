// Pictures of a page as DrawingML pictures. The bytes live in the package's
// media parts; these emitters only refer to the relationship by number.
#pragma once

#include <cstdint>

#include "docx/writer/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

// docPr and the a:graphic holding the pic:pic; cx and cy are EMU, rotation
// is in 60000ths of a degree. The picture's crop, flips and opacity apply.
void WritePictureGraphic(WordXmlStream& out, const layout::Image& image, std::uint32_t id,
                         std::uint32_t relationship, std::int64_t cx, std::int64_t cy, std::int64_t rotation);

// One anchored picture run, at the picture's place on the page, or, when
// `paragraph_relative`, at `y` points below the top of the carrying
// paragraph.
void WritePictureAnchor(WordXmlStream& out, const layout::Image& image, std::uint32_t id,
                        std::uint32_t relative_height, std::uint32_t relationship, bool behind,
                        bool paragraph_relative, double y);

}  // namespace nxpdf::docx
