// What a run's text was when it left the interpreter, and where a piece of a
// run's current text lies inside it. Later stages split, merge and restyle
// runs; Word planning reuses widths measured in the PDF only where these
// services prove that the text is still the same.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "layout/page.h"

namespace nxpdf::layout {

enum class SourceTextMatch : std::int32_t {
  Exact = 0,                 // the requested text is the run's text
  PrefixThenWhiteSpace = 1,  // the run's text is the request plus white space
  WhiteSpaceOnly = 2,        // neither, and the request is white space only
  NoMatch = 3,
};

struct SourceTextSlice {
  SourceTextMatch match = SourceTextMatch::NoMatch;
  std::shared_ptr<const TextRun::SourceText> source_text;
  // The run's current text was found at one unambiguous place in the source.
  bool located = false;
  std::uint64_t byte_begin = 0;
  std::uint64_t byte_end = 0;
  std::uint64_t code_point_begin = 0;
  std::uint64_t code_point_end = 0;
  // Glyphs of the run's source geometry that show the text; only when the
  // geometry maps one glyph to each code point.
  std::optional<std::uint64_t> glyph_begin;
  std::optional<std::uint64_t> glyph_end;
};

// Gives every loose run of the page that has none yet its source text;
// runs in tables and paragraphs are not visited. `page_index` is the page's
// 0-based position among the pages being converted.
void AttachRunSourceText(Page& page, std::uint64_t page_index);

// Locates `requested` (the run's text, or a leading part of it followed only
// by white space in the run) inside the run's source text.
SourceTextSlice SliceSourceText(const TextRun& run, std::string_view requested);

// Whether the slice's text is the run's text, up to trailing white space.
bool IsSourceTextSliceMatched(const SourceTextSlice& slice);

// Narrows a slice made for `text` to its bytes [begin, end). Offsets that
// are reversed, beyond the text or inside a multi-byte character give the
// default slice.
SourceTextSlice SliceTextRun(const SourceTextSlice& slice, std::string_view text, std::uint64_t begin,
                             std::uint64_t end);

// Whether the text holds combining marks, right-to-left or Indic/Thai
// scripts, joiners or combining symbols, which need a shaping engine rather
// than one advance per character.
bool NeedsComplexShaping(std::string_view text);

// Code points of UTF-8 text, stepping by the length each lead byte announces
// (continuation bytes are not checked), never past the end.
std::uint64_t CountUtf8CodePoints(std::string_view text);

// Whether the text is only white space (ASCII space and TAB..CR, NEL, NBSP,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000); the empty
// text counts as white space only.
bool IsWhiteSpaceOnly(std::string_view text);

}  // namespace nxpdf::layout
