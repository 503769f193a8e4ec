// Cost of JBIG2 text regions and symbol dictionaries as they grow: a page of
// N glyph instances drawn from a 64-symbol font, in both codings, and a
// dictionary of N symbols. The complexity fit should come out linear.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "image/jbig2_symbols.h"
#include "image/jbig2_text_region.h"
#include "support/jbig2_symbol_writer.h"

namespace {

using nxpdf::pdf::Jbig2Bitmap;

// 64 distinct 8 × 10 glyphs of deterministic noise.
const std::vector<Jbig2Bitmap>& Font() {
  static const std::vector<Jbig2Bitmap> font = [] {
    std::vector<Jbig2Bitmap> glyphs(64);
    std::uint32_t seed = 99;
    for (Jbig2Bitmap& glyph : glyphs) {
      glyph.width = 8;
      glyph.height = 10;
      for (int i = 0; i < 80; ++i) {
        seed = seed * 1664525u + 1013904223u;
        glyph.pixels.push_back((seed >> 28) & 1);
      }
    }
    return glyphs;
  }();
  return font;
}

// N instances in lines of 100 glyphs, 9 pixels apart, 12 pixels per line.
nxpdf::test::TextRegionRequest Page(std::int64_t instances, bool huffman) {
  nxpdf::test::TextRegionRequest request;
  request.width = 900;
  request.height = static_cast<std::uint32_t>((instances + 99) / 100 * 12);
  request.huffman = huffman;
  request.log_strips = 2;
  for (std::int64_t k = 0; k < instances; ++k) {
    request.instances.push_back({static_cast<std::uint32_t>(k * 37 % 64), k % 100 * 9, k / 100 * 12, {}});
  }
  return request;
}

void DecodeTextRegion(benchmark::State& state, bool huffman) {
  std::vector<const Jbig2Bitmap*> symbols;
  for (const Jbig2Bitmap& glyph : Font()) symbols.push_back(&glyph);
  const std::vector<std::uint8_t> data = nxpdf::test::EncodeTextRegion(Page(state.range(0), huffman), symbols);
  for (auto _ : state) {
    auto region = huffman ? nxpdf::pdf::DecodeJbig2HuffmanTextRegion(data, symbols, 1ull << 30, {})
                          : nxpdf::pdf::DecodeJbig2TextRegion(data, symbols, 1ull << 30);
    if (!region) state.SkipWithError(region.message().c_str());
    benchmark::DoNotOptimize(region);
  }
  state.SetComplexityN(state.range(0));
}

void BM_Jbig2ArithmeticTextRegion(benchmark::State& state) { DecodeTextRegion(state, false); }
void BM_Jbig2HuffmanTextRegion(benchmark::State& state) { DecodeTextRegion(state, true); }
BENCHMARK(BM_Jbig2ArithmeticTextRegion)
    ->RangeMultiplier(4)
    ->Range(500, 8000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2HuffmanTextRegion)->RangeMultiplier(4)->Range(500, 8000)->Complexity()->Unit(benchmark::kMillisecond);

// A dictionary of N new symbols in height classes of 64, every one exported.
void BM_Jbig2SymbolDictionary(benchmark::State& state) {
  nxpdf::test::SymbolDictionaryRequest request;
  request.sd_template = 2;
  request.at = {2, -1};
  for (std::int64_t k = 0; k < state.range(0); ++k) {
    if (k % 64 == 0) request.classes.emplace_back();
    Jbig2Bitmap glyph = Font()[static_cast<std::size_t>(k % 64)];
    glyph.height = static_cast<std::uint32_t>(10 + k / 64);
    glyph.pixels.resize(std::size_t{glyph.width} * glyph.height, 1);
    request.classes.back().emplace_back(std::move(glyph));
  }
  const std::vector<std::uint8_t> data = nxpdf::test::EncodeSymbolDictionary(request);
  for (auto _ : state) {
    auto dictionary = nxpdf::pdf::DecodeJbig2SymbolDictionary(data, {}, 1ull << 30, nullptr);
    if (!dictionary) state.SkipWithError(dictionary.message().c_str());
    benchmark::DoNotOptimize(dictionary);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Jbig2SymbolDictionary)->RangeMultiplier(4)->Range(256, 4096)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
