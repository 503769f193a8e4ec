// CCITT fax decoding speed on libtiff's strips of the test fixtures: every
// run-length code of both colours in 2700-pixel rows, and a small picture
// of slanted edges that the 2-D coder codes mostly with vertical modes.
#include <benchmark/benchmark.h>

#include <span>

#include "image/ccitt.h"
#include "image/ccitt_fixtures.h"

namespace {

using namespace nxpdf::pdf;
using namespace nxpdf::pdf::fixtures;

void Decode(benchmark::State& state, std::span<const std::uint8_t> data, std::uint32_t width, std::size_t rows,
            std::int64_t k, bool end_of_line) {
  const auto height = static_cast<std::uint32_t>(rows);
  for (auto _ : state) {
    auto bitmap = DecodeCcittFax(data, width, height, k, end_of_line, false, 1ull << 30);
    if (!bitmap) state.SkipWithError(bitmap.message().c_str());
    benchmark::DoNotOptimize(bitmap);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width * height);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_CoverageGroup4(benchmark::State& s) { Decode(s, kCoverageG4, kCoverageWidth, kCoverageRuns.size(), -1, false); }
void BM_CoverageGroup3(benchmark::State& s) {
  Decode(s, kCoverageG3OneDimensional, kCoverageWidth, kCoverageRuns.size(), 0, true);
}
void BM_ShapesGroup4(benchmark::State& s) { Decode(s, kShapesG4, kShapesWidth, kShapesRuns.size(), -1, false); }
void BM_ShapesGroup3Mixed(benchmark::State& s) {
  Decode(s, kShapesG3TwoDimensional, kShapesWidth, kShapesRuns.size(), 3, true);
}

BENCHMARK(BM_CoverageGroup4);
BENCHMARK(BM_CoverageGroup3);
BENCHMARK(BM_ShapesGroup4);
BENCHMARK(BM_ShapesGroup3Mixed);

}  // namespace
