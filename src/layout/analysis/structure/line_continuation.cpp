/*
 * Judges whether two line blocks belong to one paragraph, upper line first, by a chain of refusals
 * that runs from columns, captions and paint order through pitch, size and edges to the wording at
 * the break. A pair that survives the geometry joins at once when the upper text does not end a
 * sentence; otherwise the right edges or a page range must speak for it. Two narrow exceptions
 * look past the blocks into the page's runs: one lifts the paint order refusal, the other the
 * sentence end refusal. Nothing here changes a block or the page, and run indices must be valid
 * for the page passed in.
 */
#include "layout/analysis/structure/line_continuation.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "layout/analysis/source_text.h"

namespace nxpdf::layout {

namespace {

bool IsLineWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view TrimLineWhiteSpace(std::string_view text) {
  while (!text.empty() && IsLineWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsLineWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A page range may be led by U+3000 too, but not trailed by it.
void TrimTrailRangeSpace(std::string_view& text) {
  while (!text.empty()) {
    if (text.back() == ' ' || text.back() == '\t') {
      // The no-break space below is two bytes in UTF-8, so it is matched and removed as a pair.
      text.remove_suffix(1);
    } else if (text.ends_with("\xC2\xA0")) {
      text.remove_suffix(2);
    } else {
      return;
    }
  }
}

std::string_view TrimRangeSpace(std::string_view text) {
  SkipLabelSpace(text);
  TrimTrailRangeSpace(text);
  return text;
}

// 1 to 6 ASCII digits; a seventh digit spoils the number.
std::optional<std::uint64_t> ReadPageNumber(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && IsAsciiDigit(text[digits])) ++digits;
  // The cap keeps the value at 999999 or less, so the sum cannot overflow. On failure `text` is
  // left as it was.
  if (digits == 0 || digits > 6) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  text.remove_prefix(digits);
  return value;
}

// "123–145." loses its full stop, reads 123, drops the three-byte dash, reads 145 and ends empty,
// so it passes. "145-123" fails for falling, "0-5" for its zero, and "12-15 ff" for the text left
// over.
bool IsPageRangeText(std::string_view text) {
  text = TrimRangeSpace(text);
  if (text.ends_with('.')) text.remove_suffix(1);
  const std::optional<std::uint64_t> first = ReadPageNumber(text);
  if (!first) return false;
  SkipLabelSpace(text);
  if (text.starts_with('-')) {
    text.remove_prefix(1);
  } else if (text.starts_with("\xE2\x88\x92") || text.starts_with("\xE2\x80\x93") ||
             text.starts_with("\xE2\x80\x94")) {  // minus, en dash, em dash
    text.remove_prefix(3);
  } else {
    return false;
  }
  SkipLabelSpace(text);
  const std::optional<std::uint64_t> second = ReadPageNumber(text);
  if (!second) return false;
  SkipLabelSpace(text);
  return text.empty() && *first != 0 && *first <= *second;
}

// "Title: Publisher, 2019." — an entry that ends in a year after a comma.
bool EndsReferenceEntry(std::string_view text) {
  text = TrimRangeSpace(text);
  if (!text.ends_with('.')) return false;
  text.remove_suffix(1);
  text = TrimRangeSpace(text);
  // The length test also keeps the `size() - 4` below from wrapping around.
  if (text.size() <= 6 || text.find(':') == std::string_view::npos) return false;
  const std::string_view year = text.substr(text.size() - 4);
  int value = 0;
  for (const char c : year) {
    if (!IsAsciiDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1000 || value > 2999) return false;
  // In "Title: Publisher, 2019." the comma stands before the four digits. A longer number such as
  // ", 12019" leaves a "1" there and is refused.
  const std::string_view before = TrimRangeSpace(text.substr(0, text.size() - 4));
  return !before.empty() && before.back() == ',';
}

bool SameFace(const TextRun& a, const TextRun& b) {
  return a.font_family == b.font_family && a.bold == b.bold && a.italic == b.italic &&
         std::fabs(a.font_size - b.font_size) <= 0.1;
}

bool EndsSentence(std::string_view text) {
  // A blank line counts as ended, so it gets no free pass and its pair must qualify by the later
  // tests.
  if (text.empty()) return true;
  const char last = text.back();
  if (last == '.' || last == '!' || last == ';' || last == '?') return true;
  // Ideographic full stop, fullwidth ! ? ; , ellipsis, fullwidth full stop.
  for (const std::string_view mark : {"\xE3\x80\x82", "\xEF\xBC\x81", "\xEF\xBC\x9F", "\xEF\xBC\x9B",
                                      "\xE2\x80\xA6", "\xEF\xBC\x8E"}) {
    if (text.ends_with(mark)) return true;
  }
  return false;
}

}  // namespace

bool HasExactSourceGeometry(const TextRun& run) {
  const TextRun::SourceGeometry* geometry = run.source_geometry.get();
  if (!geometry || geometry->actual_text || geometry->vertical || geometry->has_clip_rectangle ||
      run.vertical_align != 0) {
    return false;
  }
  if (NeedsComplexShaping(run.text)) return false;
  // One glyph per code point is required; a glyph that stands for two letters makes the counts
  // differ.
  if (geometry->glyph_count == 0 || geometry->glyph_count != CountUtf8CodePoints(run.text)) return false;
  if (!geometry->has_ink_box) return false;
  const auto& ink = geometry->ink_box;
  for (const double v : ink) {
    if (!std::isfinite(v)) return false;
  }
  if (!(ink[0] < ink[2]) || !(ink[1] < ink[3])) return false;
  if (!std::isfinite(geometry->origin[0]) || !std::isfinite(geometry->baseline_point[1]) ||
      !std::isfinite(geometry->advance)) {
    return false;
  }
  // Both the start and the advance must agree with the box, since callers work out gaps from
  // `left` and `width`.
  return std::fabs(geometry->origin[0] - run.left) <= 0.025 && std::fabs(geometry->advance - run.width) <= 0.025;
}

// Walks the lower line left to right. With the upper line painted as 10 to 12 and the lower as 13,
// 4, 14, run 4 is an insertion between 13 and 14; it passes if it fits their gap.
bool HasEarlyPaintedInsertions(const LineBlock& upper, const LineBlock& lower, const Page& page) {
  const std::vector<TextRun>& runs = page.text_runs;
  const std::vector<std::uint64_t>& indices = lower.run_indices;
  if (indices.size() < 3 || upper.run_indices.empty()) return false;
  std::uint64_t latest = upper.max_paint_order;
  bool found = false;
  std::size_t i = 0;
  while (i < indices.size()) {
    const TextRun& run = runs[indices[i]];
    if (run.paint_order > upper.max_paint_order) {
      // Runs painted after the upper line must also rise in paint order among themselves.
      if (run.paint_order <= latest) return false;
      latest = run.paint_order;
      ++i;
      continue;
    }
    // An insertion needs a later-painted neighbour on both sides, so one at the start or the end
    // of the line is refused.
    if (i == 0) return false;
    std::size_t j = i + 1;
    while (j < indices.size() && runs[indices[j]].paint_order <= upper.max_paint_order) ++j;
    if (j == indices.size()) return false;
    const TextRun& a = runs[indices[i - 1]];
    const TextRun& b = runs[indices[j]];
    if (!HasExactSourceGeometry(a) || !HasExactSourceGeometry(b) || !SameFace(a, b)) return false;
    double edge = a.left + a.width;
    const double size = std::min(a.font_size, b.font_size);
    if (!(b.left > edge) || b.left - edge > std::max(3.0 * size, 24.0)) return false;
    // `edge` moves to the right end of each inserted run, so the runs may neither overlap one
    // another nor reach past `b`, beyond 0.025.
    for (std::size_t k = i; k < j; ++k) {
      const TextRun& inserted = runs[indices[k]];
      // The run must precede the whole upper line; an order inside the upper line's own range is
      // refused.
      if (!HasExactSourceGeometry(inserted) || inserted.paint_order >= upper.min_paint_order) return false;
      if (inserted.font_size < 0.75 * size || inserted.font_size > 1.25 * size) return false;
      if (inserted.left < edge - 0.025) return false;
      edge = inserted.left + inserted.width;
      if (edge > b.left + 0.025) return false;
    }
    found = true;
    i = j;
  }
  // False when no insertion was met, as the exception then has nothing to explain.
  return found;
}

bool IsPageRangeContinuation(const LineBlock& upper, const LineBlock& lower, const Page& page) {
  if (!IsPageRangeText(lower.text) || !EndsReferenceEntry(upper.text)) return false;
  if (lower.baseline - upper.baseline > 1.35 * upper.font_size) return false;
  if (std::fabs(upper.left - lower.left) > 0.75) return false;
  if (upper.right - upper.left < 8.0 * upper.font_size) return false;
  if (upper.run_indices.empty() || lower.run_indices.empty()) return false;
  // The two runs that meet at the line break must share a face.
  const TextRun& a = page.text_runs[upper.run_indices.back()];
  const TextRun& b = page.text_runs[lower.run_indices.front()];
  for (const TextRun* run : {&a, &b}) {
    if (!run->source_geometry || run->source_geometry->actual_text) return false;
  }
  return SameFace(a, b);
}

// "Intro ........ 12" passes: it ends in a digit, has eight dots in a row and a title before them.
// Dots set apart by spaces count as stretches of one.
bool IsTocEntryLine(const LineBlock& block) {
  const std::string_view text = TrimLineWhiteSpace(block.text);
  if (text.empty() || !IsAsciiDigit(text.back())) return false;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '.') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] == '.') ++end;
    longest = std::max(longest, end - i);
    i = end;
  }
  const std::size_t first_dot = text.find('.');
  return longest >= 8 && first_dot != 0 && first_dot + longest < text.size();
}

bool IsLineContinuation(const LineBlock& upper, const LineBlock& lower, const Page& page,
                        const std::optional<CaptionLabel>& upper_label) {
  if (upper.band_column != lower.band_column) return false;

  const std::optional<CaptionLabel> lower_label = ParseCaptionLabel(lower);
  if (upper_label && lower_label && upper_label->is_cjk != lower_label->is_cjk &&
      upper_label->kind == lower_label->kind && upper_label->number == lower_label->number &&
      std::fabs(upper_label->center_x - lower_label->center_x) <= std::max(0.5 * lower.font_size, 2.0)) {
    return false;  // one caption in two scripts
  }
  if (IsTocEntryLine(upper) && IsTocEntryLine(lower)) return false;

  // Each block must lie within the bands around the other, so the test runs both ways.
  if (upper.left < lower.band_left || lower.band_right < upper.right || lower.left < upper.band_left ||
      upper.band_right < lower.right) {
    return false;
  }
  if (upper.obstacle_layer != lower.obstacle_layer) return false;

  // The lower line starts under the text after the number label rather than under the label
  // itself.
  const bool hanging = upper.label_body_left && std::fabs(*upper.label_body_left - lower.left) <= 0.5;
  // A label may be painted after its body. With the body at 5, the label at 9 and the lower line
  // at 6, 6 is not past 9 but is past the body's 5, so a hanging line passes.
  if (lower.min_paint_order <= upper.max_paint_order &&
      (!hanging || lower.min_paint_order <= upper.body_max_paint_order) &&
      !HasEarlyPaintedInsertions(upper, lower, page)) {
    return false;
  }

  const double h = std::max({upper.bottom - upper.top, lower.bottom - lower.top, 1.2 * upper.font_size,
                             1.2 * lower.font_size});
  const double pitch = lower.baseline - upper.baseline;
  // For 10-point lines with boxes no taller than 12, `h` is 12 and the pitch may run from 7.8 to
  // 19.8. A lower block on the same baseline or above fails here.
  if (pitch < 0.65 * h || pitch > 1.65 * h) return false;

  const double size = std::max(upper.font_size, lower.font_size);
  if (size <= 0.0 || std::fabs(upper.font_size - lower.font_size) > 0.12 * size) return false;

  // Only the upper line may be indented, as the first line of a paragraph is.
  const bool indented = upper.left > lower.left && upper.left - lower.left <= 2.0 * size;
  if (std::fabs(upper.left - lower.left) > std::max(0.35 * size, 2.0) && !indented && !hanging) return false;

  const double upper_width = upper.right - upper.left;
  const double lower_width = lower.right - lower.left;
  // One-sided: a much shorter lower line may be the paragraph's last, but a short upper line ends
  // its paragraph.
  if (upper_width < 0.75 * lower_width) return false;
  const double overlap = std::min(upper.right, lower.right) - std::max(upper.left, lower.left);
  if (overlap < 0.25 * std::min(upper_width, lower_width)) return false;

  std::string_view text = upper.text;
  while (!text.empty() && IsLineWhiteSpace(text.back())) text.remove_suffix(1);
  if (!EndsSentence(text)) return true;
  // A sentence that happens to end at the shared right edge does not close the paragraph.
  if (std::fabs(upper.right - lower.right) <= size) return true;
  return !upper_label && IsPageRangeContinuation(upper, lower, page);
}

}  // namespace nxpdf::layout
