/*
 * Writes the WordprocessingML paragraphs that go inside positioned text boxes, in three forms: a
 * run's own lines, one line with a planned width, and a page-number line built from fields. In
 * each form the text direction is settled first, because it sets both the bidi mark and the side
 * each indent falls on, and the paragraph properties are written before any run. Text painted in
 * visual order is turned into reading order just before it is written. Everything goes straight to
 * the stream in document order, so elements must be opened and closed in the sequence used here.
 */
#include "docx/write/text_box_paragraphs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "docx/measure/word_units.h"
#include "docx/write/anchored_text_boxes.h"
#include "docx/write/body_paragraphs.h"
#include "docx/write/text_direction.h"
#include "docx/write/xml_escape.h"

namespace nxpdf::docx {
namespace {

// The run's language decides first; otherwise the first strongly directional character does.
// Digits or punctuation alone classify as 0 and so count as left to right.
bool IsBidi(const layout::TextRun& run, std::string_view text) {
  return IsRightToLeftLanguage(run.language) || ClassifyTextDirection(text) == 2;
}

// Points to twips, never below 1: 12 points give 240. The cap comes before the rounding because
// llround has no defined result for a value outside its integer range.
std::int64_t ExactLine(double points) {
  const double twips = points * 20.0;
  if (!std::isfinite(twips)) return 1;
  return std::max<std::int64_t>(std::llround(std::min(twips, 1e15)), 1);
}

}  // namespace

std::optional<std::int64_t> AutoLineSpacing(double multiple) {
  if (!std::isfinite(multiple) || !(multiple > 0.0)) return std::nullopt;
  const double clamped = std::clamp(multiple, 0.01, 10.0);
  // The added 0.01 absorbs binary rounding: 1.15 times 100 lands just under 115 and would
  // otherwise be cut to 114. With it the result is 115, then 276.
  const double hundredths = std::trunc(clamped * 100.0 + 0.01);
  return std::max<std::int64_t>(static_cast<std::int64_t>(std::trunc(hundredths * 0.01 * 240.0)), 1);
}

// Children in the schema's order: tabs, bidi, spacing, ind, jc, textAlignment.
void WriteStoryParagraphProperties(WordXmlStream& stream, const layout::TextBoxParagraphFormat& format,
                                   std::int32_t justification, double size, bool bidi) {
  stream << "<w:pPr>";
  if (!format.tab_stops.empty()) {
    stream << "<w:tabs>";
    for (const double stop : format.tab_stops)
      stream << "<w:tab w:val=\"left\" w:pos=\"" << PointsToPositiveTwips(stop) << "\"/>";
    stream << "</w:tabs>";
  }
  if (bidi) stream << "<w:bidi/>";
  stream << "<w:spacing w:before=\"" << PointsToPositiveTwips(format.space_before) << "\" w:after=\""
         << PointsToPositiveTwips(format.space_after) << "\"";
  // One and a half times the font size is the floor for rule 1 and the whole value when the rule
  // is neither 1 nor 2. At size 12 it is 18 points, so a rule 1 value of 14 is raised to 360 twips
  // while 20 stays at 400.
  const double least = std::max(size, 0.0) * 1.5;
  if (format.line_rule == 1) {
    stream << " w:line=\"" << ExactLine(std::max(least, format.line_value)) << "\" w:lineRule=\"exact\"";
  } else if (format.line_rule == 2) {
    stream << " w:line=\"" << AutoLineSpacing(format.line_value).value_or(240) << "\" w:lineRule=\"auto\"";
  } else {
    stream << " w:line=\"" << ExactLine(least) << "\" w:lineRule=\"exact\"";
  }
  stream << "/>";
  if (format.left_indent > 0.0 || format.right_indent > 0.0 || std::fabs(format.first_line) > 1e-12) {
    // A right-to-left paragraph's left indent is the one at its start, on
    // the right of the page.
    stream << "<w:ind w:left=\"" << PointsToPositiveTwips(bidi ? format.right_indent : format.left_indent)
           << "\" w:right=\"" << PointsToPositiveTwips(bidi ? format.left_indent : format.right_indent) << "\"";
    // The two attributes exclude each other, and w:hanging takes a magnitude: a first line of -18
    // points is passed on as 18.
    if (format.first_line > 0.0) {
      stream << " w:firstLine=\"" << PointsToPositiveTwips(format.first_line) << "\"";
    } else if (format.first_line < 0.0) {
      stream << " w:hanging=\"" << PointsToPositiveTwips(-format.first_line) << "\"";
    }
    stream << "/>";
  }
  stream << "<w:jc w:val=\"" << JustificationName(justification, bidi) << "\"/>";
  if (format.line_rule != 2) stream << "<w:textAlignment w:val=\"baseline\"/>";
  stream << "</w:pPr>";
}

void WriteFittedTextParagraph(WordXmlStream& stream, const layout::TextRun& run, std::string_view line,
                              const FitText* fit) {
  stream << "<w:p>";
  WriteStoryParagraphProperties(stream, run.paragraph_format, run.alignment, run.font_size, IsBidi(run, line));
  BoxHyperlink link(stream);
  link.Before(run);
  stream << "<w:r>";
  WriteRunProperties(stream, run, 0.0, 0, 0.0, false, false, std::nullopt, std::nullopt, fit);
  // `text` may view the string held by `turned`, which therefore has to live until the last write.
  // There is no value when the line needs no turning, for instance without right-to-left letters.
  const std::optional<std::string> turned = PaintedTextInReadingOrder(run, line);
  const std::string_view text = turned ? std::string_view(*turned) : line;
  // A line whose paragraph sets tab stops reaches each stop with a tab;
  // elsewhere the text is written as it is.
  const bool tabbed = !run.paragraph_format.tab_stops.empty();
  // Each tab closes one w:t and adds a w:tab beside it; the rest follows the loop. "a", tab, "b"
  // becomes "a", w:tab, "b".
  std::size_t start = 0;
  for (std::size_t tab = text.find('\t'); tabbed && tab != std::string_view::npos; tab = text.find('\t', start)) {
    stream << "<w:t xml:space=\"preserve\">" << XmlText{text.substr(start, tab - start)} << "</w:t><w:tab/>";
    start = tab + 1;
  }
  stream << "<w:t xml:space=\"preserve\">" << XmlText{text.substr(start)} << "</w:t></w:r>";
  link.Close();
  stream << "</w:p>";
}

// The part after the last break is always written, so an empty text still gives the box one
// paragraph, and "a" with a final LF gives two, the second empty.
void WriteTextBoxStory(WordXmlStream& stream, const layout::TextRun& run, const FitText* fit) {
  const std::string_view text = run.text;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    WriteFittedTextParagraph(stream, run, text.substr(start, i - start), fit);
    // CR LF counts as one break; without this skip the LF would add an empty paragraph.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  WriteFittedTextParagraph(stream, run, text.substr(start), fit);
}

void WriteRunTextBox(WordXmlStream& stream, const layout::TextRun& run, std::uint32_t id,
                     std::uint32_t relative_height, const TextBoxItem& item) {
  if (item.fully_clipped) return;
  WriteTextBoxDrawing(
      stream, item.run, id, relative_height, "PDF Text",
      [&] {
        if (!item.natural_run) {
          WriteTextBoxStory(stream, run, nullptr);
          return;
        }
        // A planned run is one line whose width the Word plan fitted.
        const bool bidi = IsBidi(run, item.natural_run->text);
        // Only right-to-left text is reordered; every other run is written
        // as it is, without copying it into a line first.
        const bool reorder = item.natural_run->kind == NaturalRunKind::kText && HasRightToLeftText(item.natural_run->text);
        const std::optional<std::vector<NaturalTextRun>> reading =
            reorder ? LineInReadingOrder({*item.natural_run}, bidi) : std::nullopt;
        // One piece went in and reordering keeps the number of pieces, so front() exists whenever
        // `reading` does. When reordering declines, the piece is written as painted.
        const NaturalTextRun& natural = reading ? reading->front() : *item.natural_run;
        stream << "<w:p>";
        WriteStoryParagraphProperties(stream, run.paragraph_format, run.alignment, run.font_size, bidi);
        BoxHyperlink link(stream);
        link.Before(run);
        WriteTextRun(stream, run, natural.text, natural.target_width, natural.width_run_id, natural.spacing,
                     false, &natural);
        link.Close();
        stream << "</w:p>";
      },
      item.box_height, item.clipped, item.vertical);
}

void WritePlainRun(WordXmlStream& stream, const layout::TextRun& run, std::string_view text) {
  if (text.empty()) return;
  stream << "<w:r>";
  WriteRunProperties(stream, run);
  stream << "<w:t xml:space=\"preserve\">" << XmlText{text} << "</w:t></w:r>";
}

// The instruction is written without the XmlText escaping the placeholder gets, so it must hold no
// markup characters; WritePageNumberRuns passes fixed field names.
void WriteSimpleField(WordXmlStream& stream, const layout::TextRun& run, std::string_view instruction,
                      std::string_view placeholder) {
  stream << "<w:fldSimple w:instr=\" " << instruction << " \\* MERGEFORMAT \" ><w:r>";
  WriteRunProperties(stream, run);
  stream << "<w:t>" << XmlText{placeholder} << "</w:t></w:r></w:fldSimple>";
}

void WritePageNumberParagraph(WordXmlStream& stream, const layout::TextRun& run, std::string_view prefix,
                              std::string_view middle, std::string_view suffix, bool with_total,
                              std::uint64_t total_pages) {
  stream << "<w:p>";
  // The three texts are joined so that the first strong letter in any of them decides the
  // direction, even when the prefix is empty or neutral.
  const std::string whole = std::string(prefix) + std::string(middle) + std::string(suffix);
  WriteStoryParagraphProperties(stream, run.paragraph_format, run.alignment, run.font_size, IsBidi(run, whole));
  const std::string total = std::to_string(total_pages);
  // "1" only stands in until Word updates the field. With middle " / " and a total of 12 the line
  // first shows "1 / 12".
  WritePageNumberRuns(stream, run, prefix, "1", middle,
                      with_total ? std::optional<std::string_view>(total) : std::nullopt, suffix);
  stream << "</w:p>";
}

// Writes runs without a surrounding w:p, so the caller must have a paragraph open. The middle text
// is written even when there is no total.
void WritePageNumberRuns(WordXmlStream& stream, const layout::TextRun& run, std::string_view prefix,
                         std::string_view page, std::string_view middle, std::optional<std::string_view> total,
                         std::string_view suffix) {
  WritePlainRun(stream, run, prefix);
  WriteSimpleField(stream, run, "PAGE", page);
  WritePlainRun(stream, run, middle);
  if (total) WriteSimpleField(stream, run, "NUMPAGES", *total);
  WritePlainRun(stream, run, suffix);
}

}  // namespace nxpdf::docx
