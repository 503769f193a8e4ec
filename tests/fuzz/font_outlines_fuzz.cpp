// libFuzzer target over the Word outline conversion and the editable
// coverage builder: any program must give a coded error or a result, and a
// converted program must read back as a TrueType program with at least as
// many glyphs.
//
// Run: scripts/fuzz-font-outlines.sh [seconds] (it makes the seed fonts).
//
// fuzz-sources: src/docx/fonts/contour_collector.cpp src/docx/fonts/outline_conversion.cpp
// fuzz-sources: src/docx/fonts/editable_coverage_builder.cpp
// fuzz-sources: src/fonts/sfnt_*.cpp src/fonts/sha256.cpp src/fonts/glyph_names.cpp
// fuzz-sources: src/base/digest.cpp src/base/unicode.cpp
// fuzz-libs: -lfreetype -lcrypto

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>

#include "docx/fonts/editable_coverage_builder.h"
#include "docx/fonts/outline_conversion.h"
#include "fonts/sfnt_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> program(data, size);
  const auto source = nxpdf::fonts::ParseSfntTableDirectory(program);
  // A small budget keeps each run short; the limits are what is under test.
  double space_em = -1;
  auto converted = nxpdf::docx::ConvertEmbeddedFontOutlines(program, &space_em, 1 << 20);
  if (converted) {
    const auto result = nxpdf::fonts::ParseSfntTableDirectory(*converted);
    if (!result || !source || result->glyph_count < source->glyph_count || converted->size() < 4 ||
        (*converted)[0] != 0 || (*converted)[1] != 1) {
      std::abort();
    }
  } else if (space_em == -1) {
    std::abort();  // the space advance is cleared before anything can fail
  }
  auto coverage = nxpdf::docx::BuildEditableFontCoverage(program, {0x41});
  if (coverage && coverage->rebuilt_program.empty() != coverage->removed_code_points.empty()) std::abort();
  return 0;
}
