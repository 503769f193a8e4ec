// Converting a full Type 1 font (URW base-35, from fonts-urw-base35) into an
// installable OpenType font: Type 1 reading, CharString interpretation, the
// CFF writer and its validation, then the OpenType wrapper.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/cff_opentype.h"
#include "fonts/glyph_names.h"
#include "fonts/type1_to_cff.h"

namespace {

using nxpdf::fonts::ConvertType1ToCff;
using nxpdf::fonts::OpenTypeWrapInfo;

// The font file is read once, untimed; each iteration then converts it to CFF, builds a Unicode
// map from the glyph names and wraps both as OpenType. A file that cannot be opened yields an
// empty vector, which the benchmark reports as a skip.
std::vector<std::uint8_t> ReadFont(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_Type1ToOpenType(benchmark::State& state, const char* stem) {
  const auto program = ReadFont(std::string("/usr/share/fonts/type1/urw-base35/") + stem + ".t1");
  if (program.empty()) {
    state.SkipWithError("fonts-urw-base35 is not installed");
    return;
  }
  std::size_t glyphs = 0;
  for (auto _ : state) {
    auto converted = ConvertType1ToCff(program);
    if (!converted) {
      // SkipWithError does not leave the function, so the return is needed before the empty result
      // is dereferenced.
      state.SkipWithError(converted.message().c_str());
      return;
    }
    OpenTypeWrapInfo info;
    info.family_name = converted->font_info.family_name;
    info.postscript_name = converted->font_info.font_name;
    info.advance_widths = converted->advance_widths;
    // Glyph 0 is .notdef in a CFF font and must not be mapped to a character, so the loop starts
    // at 1. Names without a scalar value are left out of the map.
    for (std::size_t g = 1; g < converted->glyph_names.size(); ++g) {
      if (auto scalar = nxpdf::fonts::GlyphNameToScalar(converted->glyph_names[g])) {
        info.unicode_mappings.unicode.emplace(*scalar, static_cast<std::uint16_t>(g));
      }
    }
    auto font = nxpdf::fonts::WrapCffAsOpenType(converted->cff, info);
    if (!font) {
      state.SkipWithError(font.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(font->data());
    // The program is the same in each iteration, so the last count serves for all of them.
    glyphs = converted->glyph_names.size();
  }
  // The inverted rate below is elapsed time divided by glyphs times iterations: 800 glyphs over 10
  // iterations in 4 s give 4 / 8000 = 0.0005 s.
  state.counters["glyphs"] = static_cast<double>(glyphs);
  // Seconds per glyph (shown in the time unit of the counter's display).
  state.counters["time_per_glyph"] = benchmark::Counter(
      static_cast<double>(glyphs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}

BENCHMARK_CAPTURE(BM_Type1ToOpenType, NimbusRoman_Regular, "NimbusRoman-Regular")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Type1ToOpenType, NimbusSans_Regular, "NimbusSans-Regular")->Unit(benchmark::kMillisecond);

}  // namespace
