#include "docx/write/word_xml_stream.h"

#include <algorithm>

#include "docx/write/huge_pages.h"

namespace nxpdf::docx {

void WordXmlStream::Reserve(std::size_t bytes) {
  if (bytes <= text_.capacity()) return;
  text_.reserve(HugePageRoom(bytes));
  AdviseHugePages(text_.data(), text_.capacity());
}

void WordXmlStream::StreamTo(WordXmlSink& sink, std::size_t chunk_bytes) {
  sink_ = &sink;
  spill_at_ = std::max<std::size_t>(chunk_bytes, 1);
}

void WordXmlStream::Flush() {
  if (sink_ == nullptr || text_.empty()) return;
  sink_->Take(text_);
  text_.clear();
}

}  // namespace nxpdf::docx
