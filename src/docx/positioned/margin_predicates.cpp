/*
 * Holds the comparisons by which the margin passes recognise repeated content. A box is first
 * placed in the header or footer band; runs and paragraphs from two pages are then compared with
 * small tolerances for position and size but exactly for text, font and flags. The run tests share
 * IsSameRunPaint for colour and stroke. Two text helpers classify and lower ASCII bytes without
 * depending on the locale.
 */
#include "docx/positioned/margin_predicates.h"

#include <cmath>
#include <cstddef>

namespace nxpdf::docx {

namespace {

bool Near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool IsInMarginBand(double top, double bottom, double page_height, bool header) {
  // Empty or inverted boxes are refused, and the negated test also turns away a NaN page height.
  if (!std::isfinite(top) || !std::isfinite(bottom) || top >= bottom || !(page_height > 0.0)) return false;
  if (bottom - top > 0.08 * page_height) return false;
  // The centre decides, so a box may reach past the band's limit. On a page 800 points high a box
  // may be 64 points tall, with its centre at 96 or less for a header and at 704 or more for a
  // footer.
  const double centre = (top + bottom) * 0.5;
  return header ? centre <= 0.12 * page_height : centre >= 0.88 * page_height;
}

bool IsMarkedMarginRun(const layout::TextRun& run) {
  return run.is_annotation_text || run.container_fill.present || run.container_border.present;
}

bool IsSameRunPaint(const layout::TextRun& a, const layout::TextRun& b, double tolerance) {
  if (a.has_fill != b.has_fill || a.fill_color != b.fill_color ||
      !Near(a.fill_alpha, b.fill_alpha, tolerance)) {
    return false;
  }
  if (a.has_stroke != b.has_stroke) return false;
  // Stroke values left on runs that are not stroked must not make them differ.
  if (!a.has_stroke) return true;
  if (a.stroke_color != b.stroke_color || !Near(a.stroke_width, b.stroke_width, tolerance) ||
      !Near(a.stroke_alpha, b.stroke_alpha, tolerance) || a.stroke_cap != b.stroke_cap ||
      a.stroke_join != b.stroke_join || !Near(a.miter_limit, b.miter_limit, tolerance) ||
      a.stroke_dashes.size() != b.stroke_dashes.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.stroke_dashes.size(); ++i) {
    if (!Near(a.stroke_dashes[i], b.stroke_dashes[i], tolerance)) return false;
  }
  return true;
}

bool IsSameRunStyle(const layout::TextRun& a, const layout::TextRun& b) {
  return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
         a.strikethrough == b.strikethrough && Near(a.font_size, b.font_size, 0.2) &&
         Near(a.source_horizontal_scale, b.source_horizontal_scale, 0.001) && Near(a.rotation, b.rotation, 0.1) &&
         a.font_family == b.font_family && IsSameRunPaint(a, b, 0.001);
}

bool AreRunsIdentical(const layout::TextRun& a, const layout::TextRun& b) {
  // Cheap scalars first: this runs for every pair of runs of two pages.
  return Near(a.left, b.left, 1.0) && Near(a.top, b.top, 1.0) && Near(a.width, b.width, 2.0) &&
         Near(a.height, b.height, 2.0) && Near(a.font_size, b.font_size, 0.2) && Near(a.rotation, b.rotation, 0.1) &&
         a.bold == b.bold && a.italic == b.italic && a.alignment == b.alignment && !IsMarkedMarginRun(a) &&
         !IsMarkedMarginRun(b) && a.text == b.text && a.font_family == b.font_family && IsSameRunPaint(a, b, 0.001);
}

bool AreRunsAlikeExceptText(const layout::TextRun& a, const layout::TextRun& b) {
  // One shared edge or the centre is enough, since a number grows with its digits. A 10 point "9"
  // at left 300 with width 5 and a "10" at left 295 with width 10 share the right edge 305, and
  // the width change of 5 is within the allowed 15.
  const bool placed = Near(a.left, b.left, 2.0) || Near(a.left + a.width / 2.0, b.left + b.width / 2.0, 2.0) ||
                      Near(a.left + a.width, b.left + b.width, 2.0);
  return placed && Near(a.top, b.top, 1.0) && Near(a.width, b.width, std::fmax(1.5 * a.font_size, 12.0)) &&
         Near(a.height, b.height, 2.0) && Near(a.font_size, b.font_size, 0.2) && Near(a.rotation, b.rotation, 0.1) &&
         a.bold == b.bold && a.italic == b.italic && !IsMarkedMarginRun(a) && !IsMarkedMarginRun(b) &&
         a.font_family == b.font_family && IsSameRunPaint(a, b, 0.001);
}

bool AreParagraphsIdentical(const layout::Paragraph& a, const layout::Paragraph& b) {
  if (a.list_kind != layout::ListKind::kNone || b.list_kind != layout::ListKind::kNone || !Near(a.left, b.left, 1.0) || !Near(a.top, b.top, 1.0) ||
      !Near(a.width, b.width, 2.0) || !Near(a.height, b.height, 2.0) || a.runs.size() != b.runs.size() ||
      a.role != b.role) {
    return false;
  }
  // Runs are paired by index, which relies on the equal counts checked above.
  for (std::size_t i = 0; i < a.runs.size(); ++i) {
    if (!AreRunsIdentical(a.runs[i], b.runs[i])) return false;
  }
  return true;
}

bool IsAsciiSpaceOrPunct(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Any byte of a multi-byte character fails, so typographic dashes and quotes do not pass as
    // punctuation here.
    if (byte >= 0x80) return false;
    if (IsAsciiSpace(byte)) continue;
    // Printable ASCII without letters and digits; control characters outside tab to carriage
    // return are refused.
    const bool punct = byte > ' ' && byte < 0x7F && !(byte >= '0' && byte <= '9') &&
                       !(byte >= 'A' && byte <= 'Z') && !(byte >= 'a' && byte <= 'z');
    if (!punct) return false;
  }
  return true;
}

std::string AsciiLowerCopy(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace nxpdf::docx
