/*
 * Adds no markup: a call leaves the stream as it was.
 */
#include "docx/writer/ole_object.h"

namespace nxpdf::docx {

void WriteOleObject(WordXmlStream&, const layout::LayoutAttachment&, std::uint32_t, std::uint32_t, std::uint32_t) {}

}  // namespace nxpdf::docx
