/*
 * Keeps a record of each loose run's text and later maps a leading part of the run's current text
 * back to byte, code point and glyph offsets. AttachRunSourceText stores the record, and
 * SliceSourceText needs it there to locate anything. SliceSourceText first compares the request
 * with the run, then searches the record for the run's whole text. SliceTextRun narrows such a
 * slice further without looking at the run again. All offsets in code points come from one counter
 * that steps by lead bytes, so they stay comparable with each other.
 */
#include "layout/analysis/source_text.h"

#include <array>
#include <string>

namespace nxpdf::layout {

namespace {

// Bytes a lead byte announces; continuation bytes are not checked, so a
// stray one steps like a two-byte lead.
std::size_t Utf8Step(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  // Bytes 0xF8 to 0xFF land here too. No byte gives a step of 0, so the counting loop always ends.
  return 4;
}

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The multi-byte white space characters in their UTF-8 forms.
constexpr std::array<std::string_view, 18> kWideWhiteSpace = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
};
// No entry of the table above starts with 0xE3, so at most one of the two checks in
// IsWhiteSpaceOnly can match.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// Where `needle` stands in `haystack` when it stands there exactly once
// (overlapping occurrences count); the texts being equal is offset 0.
std::optional<std::size_t> FindOnce(std::string_view haystack, std::string_view needle) {
  // Tested before the empty needle, so an empty run whose source is also empty is still located at
  // 0.
  if (haystack == needle) return 0;
  if (needle.empty()) return std::nullopt;  // found everywhere
  const std::size_t first = haystack.find(needle);
  if (first == std::string_view::npos) return std::nullopt;
  // The second search starts one byte after the first hit, not after its end: "aa" in "aaa" stands
  // at 0 and at 1 and is therefore ambiguous.
  if (haystack.find(needle, first + 1) != std::string_view::npos) return std::nullopt;
  return first;
}

// Glyph offsets can stand in for code point offsets only when the counts agree. One ligature glyph
// showing "fi" gives 1 against 2 and fails. The count is taken from the run's current text, so an
// edit that changes its length fails as well.
bool IsGeometryCompleteFor(const TextRun& run) {
  const TextRun::SourceGeometry* geometry = run.source_geometry.get();
  return geometry != nullptr && !geometry->vertical && !geometry->actual_text &&
         geometry->glyph_count == CountUtf8CodePoints(run.text);
}

}  // namespace

std::uint64_t CountUtf8CodePoints(std::string_view text) {
  std::uint64_t count = 0;
  // The last step may jump past the end when a character is cut short; that character still counts
  // as one.
  for (std::size_t at = 0; at < text.size(); at += Utf8Step(static_cast<unsigned char>(text[at]))) ++count;
  return count;
}

bool IsWhiteSpaceOnly(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == 0x20 || (byte >= 0x09 && byte <= 0x0D)) {
      ++at;
      continue;
    }
    // Every wide space starts with a lead byte; any other ASCII byte is text.
    if (byte < 0x80) return false;
    const std::string_view rest = text.substr(at);
    std::size_t matched = 0;
    for (std::string_view wide : kWideWhiteSpace) {
      if (rest.starts_with(wide)) matched = wide.size();
    }
    if (rest.starts_with(kIdeographicSpace)) matched = kIdeographicSpace.size();
    // Covers non-ASCII text and also a wide space cut off by the end of the text. Past this point
    // `matched` is above 0, so the loop always advances.
    if (matched == 0) return false;
    at += matched;
  }
  return true;
}

// Decodes one code point at a time and stops at the first in a listed range. Bytes E0 B8 81 give
// 0, then 0x38, then 0xE01, which lies in 0x0590 to 0x0E7F, so the answer is true.
bool NeedsComplexShaping(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    std::uint32_t code_point = lead;
    std::size_t continuation = 0;
    if (lead >= 0xF0) {
      code_point = lead & 0x07;
      continuation = 3;
    } else if (lead >= 0xE0) {
      code_point = lead & 0x0F;
      continuation = 2;
    } else if (lead >= 0x80) {
      code_point = lead & 0x1F;
      continuation = 1;
    }
    // A code point that the end of the text cuts short is not tested.
    if (continuation > text.size() - at) return false;
    for (std::size_t k = 0; k < continuation; ++k) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    if ((code_point >= 0x0300 && code_point <= 0x036F) || (code_point >= 0x0590 && code_point <= 0x0E7F) ||
        (code_point >= 0x1AB0 && code_point <= 0x1AFF) || (code_point >= 0x1DC0 && code_point <= 0x1DFF) ||
        (code_point >= 0x200C && code_point <= 0x200D) || (code_point >= 0x20D0 && code_point <= 0x20FF)) {
      return true;
    }
  }
  return false;
}

void AttachRunSourceText(Page& page, std::uint64_t page_index) {
  for (TextRun& run : page.text_runs) {
    // The first record wins: a later call leaves it alone even if the run's text has changed
    // since.
    if (run.source_text) continue;
    // The geometry keeps the PDF font name, not a Word family, so the
    // family recorded is always the run's.
    run.source_text = std::make_shared<const TextRun::SourceText>(TextRun::SourceText{
        page_index, run.paint_order, run.text, run.font_family, run.left, run.width, run.source_geometry});
  }
}

SourceTextSlice SliceSourceText(const TextRun& run, std::string_view requested) {
  SourceTextSlice slice;
  slice.source_text = run.source_text;
  const std::string_view text = run.text;
  // Equality comes before the empty test, so an empty request matches an empty run exactly, while
  // for any other run it stays NoMatch.
  if (requested == text) {
    slice.match = SourceTextMatch::Exact;
  } else if (requested.empty()) {
    return slice;
  } else if (text.starts_with(requested) && IsWhiteSpaceOnly(text.substr(requested.size()))) {
    slice.match = SourceTextMatch::PrefixThenWhiteSpace;
  } else {
    if (IsWhiteSpaceOnly(requested)) slice.match = SourceTextMatch::WhiteSpaceOnly;
    return slice;
  }

  std::optional<std::size_t> offset;
  // The run's whole text is searched, not the request, because the longer text is less often
  // ambiguous. In the source "abca " the run "a " stands once, at 3, while the request "a" stands
  // twice.
  if (slice.source_text) offset = FindOnce(slice.source_text->text, text);
  if (offset) {
    slice.located = true;
    slice.code_point_begin = CountUtf8CodePoints(std::string_view(slice.source_text->text).substr(0, *offset));
  }
  // Without a unique place the offsets count from the start of the run's own text, and only
  // `located` tells the two cases apart.
  slice.byte_begin = offset.value_or(0);
  slice.byte_end = slice.byte_begin + requested.size();
  const std::uint64_t requested_code_points = CountUtf8CodePoints(requested);
  slice.code_point_end = slice.code_point_begin + requested_code_points;
  if (IsGeometryCompleteFor(run)) {
    // Glyphs are counted from the run's own geometry, so they start at 0 wherever the run lies in
    // the source.
    slice.glyph_begin = 0;
    slice.glyph_end = requested_code_points;
  }
  return slice;
}

// Says nothing about `located`: a matched slice may still carry offsets relative to the run alone.
bool IsSourceTextSliceMatched(const SourceTextSlice& slice) {
  return slice.match == SourceTextMatch::Exact || slice.match == SourceTextMatch::PrefixThenWhiteSpace;
}

SourceTextSlice SliceTextRun(const SourceTextSlice& slice, std::string_view text, std::uint64_t begin,
                             std::uint64_t end) {
  const std::uint64_t size = text.size();
  const auto inside_character = [&](std::uint64_t at) {
    return at < size && IsContinuationByte(static_cast<unsigned char>(text[at]));
  };
  // An offset equal to the size is allowed, as it lies behind the last character; the lambda reads
  // no byte there.
  if (begin > end || end > size || inside_character(begin) || inside_character(end)) return {};
  if (slice.match == SourceTextMatch::WhiteSpaceOnly || slice.match == SourceTextMatch::NoMatch) return slice;

  // Both counts start at the beginning of `text`, so they add directly to the slice's begin. With
  // byte_begin 4, code_point_begin 2 and the text "é1", the range [2, 3) becomes bytes 6 to 7 and
  // code points 3 to 4.
  const std::uint64_t begin_code_points = CountUtf8CodePoints(text.substr(0, begin));
  const std::uint64_t end_code_points = CountUtf8CodePoints(text.substr(0, end));
  SourceTextSlice narrowed = slice;
  narrowed.byte_begin = slice.byte_begin + begin;
  narrowed.byte_end = slice.byte_begin + end;
  narrowed.code_point_begin = slice.code_point_begin + begin_code_points;
  narrowed.code_point_end = slice.code_point_begin + end_code_points;
  if (slice.glyph_begin) {
    narrowed.glyph_begin = *slice.glyph_begin + begin_code_points;
    narrowed.glyph_end = *slice.glyph_begin + end_code_points;
  }
  return narrowed;
}

}  // namespace nxpdf::layout
