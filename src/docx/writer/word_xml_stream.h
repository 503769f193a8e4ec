// The text sink of every part writer and XML emitter of the Word package,
// carrying the writing context that emitters deep inside a body need (the
// story's Word plan, the embedded-font audit, the flowing-text flag) so it
// does not travel through every call.
#pragma once

#include <cstddef>
#include <sstream>

namespace nxpdf::docx {

struct WordPlan;
struct EmbeddedFontAudit;

// An output string stream whose numbers are always plain: integers in
// decimal with a leading "-" for negatives, never grouped, whatever locale
// the process has installed. The owner sets the three members, writes the
// declaration and root element, and takes the text with str().
class WordXmlStream : public std::ostringstream {
 public:
  WordXmlStream();
  WordXmlStream(const WordXmlStream&) = delete;
  WordXmlStream& operator=(const WordXmlStream&) = delete;
  ~WordXmlStream() override;

  // Makes room for at least `bytes` of text in all, keeping what was
  // written. A part of megabytes otherwise grows by doubling, copying its
  // text and touching fresh memory at every step; room that is never
  // written costs address space only.
  void Reserve(std::size_t bytes);

  // Not owned; the story's plan records each emitted source-text run.
  WordPlan* plan = nullptr;
  // Not owned; answers whether a run's Word font covers complex scripts.
  const EmbeddedFontAudit* font_audit = nullptr;
  // The planned document holds flowing text: headings keep with the next
  // paragraph.
  bool flowing = false;
};

}  // namespace nxpdf::docx
