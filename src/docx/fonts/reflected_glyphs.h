// Glyphs a PDF draws upside down (a vertical mirror image) kept as text: a
// copy of the TrueType font with that one glyph mirrored about the middle of
// its ink box, registered as a new embedded font of the page, and the run
// moved so that the mirrored glyph lands where the PDF drew it.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct ReflectedGlyphProgram {
  std::vector<std::uint8_t> program;
  double shift = 0.0;  // (yMin + yMax) of the glyph's ink box, in em
};

// The per-pass state of BindReflectedGlyphFace.
struct ReflectedGlyphState {
  struct Key {
    const void* program = nullptr;  // identity of the shared program buffer
    std::uint32_t scalar = 0;
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  struct Face {
    layout::EmbeddedFont font;
    double shift = 0.0;
  };
  struct Entry {
    layout::SharedProgram source;  // keeps the keyed buffer alive, so its address stays its own
    std::optional<Face> face;      // empty: the attempt failed
  };
  std::map<Key, Entry> cache;
  std::uint64_t reflected_bytes = 0;
};

// Offered every text run of a page; binds a single mirrored glyph of a
// TrueType font to its reflected face, or leaves run and page untouched.
void BindReflectedGlyphFace(ReflectedGlyphState& state, layout::TextRun& run, layout::Page& page);

// The program with the glyph of `scalar` mirrored vertically about the
// middle of its ink box.
core::Result<ReflectedGlyphProgram> ReflectEditableTextOutlines(std::span<const std::uint8_t> program,
                                                                std::uint32_t scalar);

}  // namespace nxpdf::docx
