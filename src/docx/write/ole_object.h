// An attached file shown in the body as an embedded package object: a VML
// rectangle at the attachment's place on the page, drawn as an icon, whose
// OLE reference points at the embedding part.
#pragma once

#include <cstdint>

#include "docx/write/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Writes exactly one run. `id` names the shape ("_x0000_s" + id) and the
// object; `z_order` is the shape's z-index; `relationship` is the number of
// the "rId" relationship of the attachment's embedding part. Lengths are
// written with "." whatever the process locale.
void WriteOleObject(WordXmlStream& stream, const layout::LayoutAttachment& attachment, std::uint32_t id,
                    std::uint32_t z_order, std::uint32_t relationship);

}  // namespace nxpdf::docx
