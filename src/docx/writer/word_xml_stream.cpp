#include "docx/writer/word_xml_stream.h"

#include <locale>

namespace nxpdf::docx {

// A stream takes the global locale when it is made; a host application
// that installed a grouping or decimal-comma locale must not change the XML.
WordXmlStream::WordXmlStream() { imbue(std::locale::classic()); }

WordXmlStream::~WordXmlStream() = default;

}  // namespace nxpdf::docx
