#include "docx/write/word_xml_stream.h"

#include "docx/write/huge_pages.h"

namespace nxpdf::docx {

void WordXmlStream::Reserve(std::size_t bytes) {
  if (bytes <= text_.capacity()) return;
  text_.reserve(HugePageRoom(bytes));
  AdviseHugePages(text_.data(), text_.capacity());
}

}  // namespace nxpdf::docx
