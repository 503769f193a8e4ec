// Loose runs (text outside every paragraph and table) become paragraphs with
// structure roles before a document is judged as one single-column text:
// captions under pictures and above tables, short large headings, body
// paragraphs otherwise. All or nothing for the whole document, and
// provisional: the backup undoes it when the document does not flow.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "docx/model/document.h"

namespace nxpdf::docx {

// The first plain body paragraph of the document; captions, headings and
// alignment are measured against it.
struct BodyTemplate {
  const layout::Paragraph* paragraph = nullptr;
  const layout::TextRun* run = nullptr;  // its first run by baseline: the body size
  double column_right = 0.0;  // largest right edge of all matching paragraphs
  bool found = false;
};

// What a conversion replaced: per page its old paragraph count and the
// loose runs taken from it.
struct LooseRunBackup {
  std::vector<std::uint64_t> paragraph_counts;
  std::vector<std::vector<layout::TextRun>> runs;
};

// False leaves the document untouched.
bool ConvertLooseRunsToParagraphs(Document& document, LooseRunBackup& backup);
// Undoes a conversion; the backup is spent.
void RestoreLooseRuns(Document& document, LooseRunBackup& backup);

BodyTemplate FindBodyTemplate(const Document& document, std::string_view role);
bool BuildPageParagraphsFromRuns(const layout::Page& page, const BodyTemplate& body,
                                 std::vector<layout::Paragraph>& out);
// 0 none, 1 left-aligned in the body column, 2 centred in it.
int ClassifyBodyAlignment(const layout::Paragraph& paragraph, const BodyTemplate& body);
// 0 none, else 1 to 3 by type size over the body size.
int InferBodyHeadingLevel(const layout::Paragraph& paragraph, const BodyTemplate& body);
bool ContinuesHeading(const layout::Paragraph& previous, const layout::Paragraph& next, const BodyTemplate& body);
// 0 none, 1 figure, 2 table.
int DetectCaptionKeyword(std::string_view text);
// 1 figure caption (below a picture), 2 table caption (above a table), 0.
int ClassifyCaptionByPlacement(const layout::Paragraph& paragraph, const layout::Page& page);

}  // namespace nxpdf::docx
