// What the natural text planning of the body did, as one JSON object of the
// diagnostics: how many paragraphs were predicted and why the others fell
// back, the predicted lines of the first paragraphs, the story flow across
// pages, the page continuations and the measured table-cell paragraphs.
#pragma once
#include <cstdint>
#include <string>

#include "base/result.h"
#include "docx/planning/natural/body_story.h"

namespace nxpdf::docx {

// Paragraph details are written for the first `detail_limit` paragraphs. A
// predicted line that names a fragment, line or run its paragraph does not
// hold fails as Internal.
core::Result<std::string> WriteNaturalTextReport(const CompiledBodyStory& body, std::uint64_t detail_limit);

}  // namespace nxpdf::docx
