#include "docx/writer/word_xml_stream.h"

#include <locale>
#include <string>
#include <utility>

namespace nxpdf::docx {

// A stream takes the global locale when it is made; a host application
// that installed a grouping or decimal-comma locale must not change the XML.
WordXmlStream::WordXmlStream() { imbue(std::locale::classic()); }

WordXmlStream::~WordXmlStream() = default;

void WordXmlStream::Reserve(std::size_t bytes) {
  std::string text = std::move(*this).str();
  text.reserve(bytes);
  // The string's whole capacity becomes the put area; writing goes on after
  // the text already there.
  str(std::move(text));
  seekp(0, std::ios_base::end);
}

}  // namespace nxpdf::docx
