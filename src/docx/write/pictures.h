// Pictures of a page as DrawingML pictures. The bytes live in the package's
// media parts; these emitters only refer to the relationship by number.
#pragma once

#include <map>

#include "docx/planning/natural/natural_text_run.h"

#include <cstdint>

#include "docx/write/word_xml_stream.h"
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

inline constexpr const char* kInlinePictureWithoutRelationshipError = "A planned inline image has no relationship";

// One inline picture run of a Word line, raised by the item's position; the
// drawing id comes from `drawing_id`. A picture without a relationship
// throws std::runtime_error.
void WriteInlinePicture(WordXmlStream& out, const NaturalTextRun& item,
                        const std::map<const layout::Image*, std::uint64_t>& picture_ids, std::uint32_t& drawing_id);

}  // namespace nxpdf::docx
