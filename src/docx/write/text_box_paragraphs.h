// The paragraphs inside a positioned run's text box and the page-number
// paragraph of a header or footer box.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "docx/planning/natural/run_text_box.h"
#include "docx/write/run_properties.h"
#include "docx/write/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Word's "auto" line value (240 = single) for a line-height multiple, cut to
// hundredths; none for a multiple that is not finite or not positive.
std::optional<std::int64_t> AutoLineSpacing(double multiple);

// `w:pPr` of a text-box paragraph. `justification`: 0 left, 1 centre,
// 2 right, 3 justified.
void WriteStoryParagraphProperties(WordXmlStream& stream, const layout::TextBoxParagraphFormat& format,
                                   std::int32_t justification, double size, bool bidi);

// One paragraph holding one line of a box run; with `fit` the run is squeezed
// to the planned width.
void WriteFittedTextParagraph(WordXmlStream& stream, const layout::TextRun& run, std::string_view line,
                              const FitText* fit);

// A box run's text as paragraphs, one per line (CR, LF or CR LF ends one).
void WriteTextBoxStory(WordXmlStream& stream, const layout::TextRun& run, const FitText* fit);

// A positioned run as a "PDF Text" box: nothing when the run is clipped away
// entirely; a run the Word plan fitted is written with its planned width.
void WriteRunTextBox(WordXmlStream& stream, const layout::TextRun& run, std::uint32_t id,
                     std::uint32_t relative_height, const TextBoxItem& item);
// A run with the text as it is; nothing for an empty text.
void WritePlainRun(WordXmlStream& stream, const layout::TextRun& run, std::string_view text);

// A `w:fldSimple` showing `placeholder` until Word updates the field.
void WriteSimpleField(WordXmlStream& stream, const layout::TextRun& run, std::string_view instruction,
                      std::string_view placeholder);

// prefix, a PAGE field showing `page`, middle, a NUMPAGES field showing
// `total` when there is one, suffix.
void WritePageNumberRuns(WordXmlStream& stream, const layout::TextRun& run, std::string_view prefix,
                         std::string_view page, std::string_view middle, std::optional<std::string_view> total,
                         std::string_view suffix);

// prefix, PAGE, middle, NUMPAGES (with the total), suffix.
void WritePageNumberParagraph(WordXmlStream& stream, const layout::TextRun& run, std::string_view prefix,
                              std::string_view middle, std::string_view suffix, bool with_total,
                              std::uint64_t total_pages);

}  // namespace nxpdf::docx
