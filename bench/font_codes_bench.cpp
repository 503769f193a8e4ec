// Throughput of splitting shown strings into codes and text, the per-string
// work of text showing, for a simple font, an Identity-H font with a large
// ToUnicode map and a font on a predefined CJK CMap.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fonts/cid_cmap.h"
#include "fonts/code_decoding.h"
#include "base/unicode.h"
#include "fonts/tounicode.h"

namespace {

using nxpdf::fonts::DecodeCMapCodes;

// Each benchmark builds one font and one string up front, then passes them to this loop, which
// decodes the whole string once per iteration, so font set-up is never timed. The span only
// borrows the string's bytes, so the text has to outlive the loop. The code count is summed over
// the iterations, because a rate counter divides its total by the elapsed time.
void Run(benchmark::State& state, const nxpdf::pdf::FontResource& font, const std::string& text) {
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::size_t codes = 0;
  for (auto _ : state) {
    auto decoded = DecodeCMapCodes(font, bytes);
    codes += decoded.size();
    benchmark::DoNotOptimize(decoded.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["codes/s"] = benchmark::Counter(static_cast<double>(codes), benchmark::Counter::kIsRate);
}

void BM_SimpleWinAnsi(benchmark::State& state) {
  nxpdf::pdf::FontResource font;
  std::string text;
  for (int i = 0; i < 4096; ++i) text += static_cast<char>(32 + i % 224);
  Run(state, font, text);
}
BENCHMARK(BM_SimpleWinAnsi);

void BM_IdentityHToUnicode(benchmark::State& state) {
  nxpdf::pdf::FontResource font;
  font.cmap_coded = true;
  font.max_code_length = 2;
  for (std::uint32_t cid = 1; cid < 20000; ++cid) {
    // The high byte comes first, as in the strings below: CID 258 gives the key 01 02. The
    // initializer list keeps a zero byte, which a C string would end at.
    std::string code = {static_cast<char>(cid >> 8), static_cast<char>(cid & 0xFF)};
    font.to_unicode.emplace(code, nxpdf::core::EncodeUtf8CodePoint(0x4E00 + cid));
  }
  std::string text;
  for (std::uint32_t i = 0; i < 2048; ++i) {
    // The stride shares no factor with 19999, so the 2048 CIDs are distinct, scattered and present
    // in the map: 1, 7920, 15839, 3759 and so on.
    std::uint32_t cid = 1 + (i * 7919) % 19999;
    text += static_cast<char>(cid >> 8);
    text += static_cast<char>(cid & 0xFF);
  }
  Run(state, font, text);
}
BENCHMARK(BM_IdentityHToUnicode);

void BM_Predefined90msRksj(benchmark::State& state) {
  nxpdf::pdf::FontResource font;
  font.cmap_coded = true;
  font.max_code_length = 2;
  nxpdf::fonts::ApplyPredefinedCMap("90ms-RKSJ-H", font);
  font.character_collection = 3;
  std::string text;
  // The literal is split before "A" because A is a hex digit and would otherwise join the \xEA
  // escape. One repeat is 7 bytes, three two-byte codes and a one-byte code.
  for (int i = 0; i < 1024; ++i) text += "\x93\xFA\x96\x7B\x8C\xEA" "A";
  Run(state, font, text);
}
BENCHMARK(BM_Predefined90msRksj);

}  // namespace
