// The Word face of every text run: which face a run is measured and set in,
// the installed fonts loaded for runs whose PDF font carries no program, and
// what later planning reads from that face (target advances, the space, the
// leading word, the glyph ink box, the face's vertical metrics).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "docx/document.h"
#include "layout/page.h"

namespace nxpdf::docx {

// One face at one size. Natural text planning keys its per-face records by
// it too.
struct WordFaceKey {
  double size = 0.0;  // points
  std::uint8_t italic = 0;
  std::uint8_t bold = 0;
  std::string family;
};

// Family byte by byte, then bold, then italic (clear before set), then size
// ascending; a NaN size is equivalent to every size.
bool CompareWordFaceKeys(const WordFaceKey& a, const WordFaceKey& b);

// A run whose text can be measured character by character in a plain face:
// horizontal, plain source geometry, no effects, and well-formed UTF-8 of the
// scripts that need no shaping. The scalars are appended to `codes`.
bool IsMeasurablePlainRun(const layout::TextRun& run, bool allow_clip_bounds, std::vector<std::uint32_t>& codes);

// The program of an installed family in a style; null when the system does
// not have it under that name.
using SystemFontBytesLoader = std::function<layout::SharedProgram(std::string_view family, bool bold, bool italic)>;

// The pass: refills `word_font_faces` and sets the Word-face members of every
// page run. `reflow` adds what only reflowed text needs.
Document CollectWordFontFaces(Document document, bool reflow);
// The same with the installed fonts given (tests give their own).
Document CollectWordFontFaces(Document document, bool reflow, const SystemFontBytesLoader& load_system_font);

}  // namespace nxpdf::docx
