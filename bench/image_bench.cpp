// Throughput of PNG encoding and JPEG decoding on a 2000 × 3000 RGB picture.
// Both report MB/s of raw RGB samples (18 MB per picture).
#include <benchmark/benchmark.h>

#include <vector>

#include "image/encoded_image.h"
#include "image/jpeg.h"
#include "image/jpeg_fixture.h"

namespace {

constexpr std::uint32_t kWidth = 2000;
constexpr std::uint32_t kHeight = 3000;

// Photo-like content: smooth gradients with a little deterministic noise, so
// that neither zlib nor the colour reduction gets an easy ride.
const std::vector<std::uint8_t>& Picture() {
  static const std::vector<std::uint8_t> samples = [] {
    std::vector<std::uint8_t> s(std::size_t{kWidth} * kHeight * 3);
    std::uint32_t seed = 12345;
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>((seed >> 24) & 7) - 4;
        const int base[3] = {static_cast<int>(x * 255 / kWidth), static_cast<int>(y * 255 / kHeight),
                             static_cast<int>((x + y) * 255 / (kWidth + kHeight))};
        for (int c = 0; c < 3; ++c) {
          const int v = base[c] + noise;
          s[i++] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
      }
    }
    return s;
  }();
  return samples;
}

void BM_EncodePngRgb2000x3000(benchmark::State& state) {
  const auto& samples = Picture();
  for (auto _ : state) {
    auto png = nxpdf::pdf::EncodePng(kWidth, kHeight, 3, samples, 1ull << 30);
    if (!png) state.SkipWithError(png.message().c_str());
    benchmark::DoNotOptimize(png);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(BM_EncodePngRgb2000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeJpegRgb2000x3000(benchmark::State& state) {
  const auto jpeg = nxpdf::pdf::fixtures::EncodeJpeg({}, kWidth, kHeight, Picture(), 90);
  for (auto _ : state) {
    auto decoded = nxpdf::pdf::DecodeJpeg(jpeg, 1ull << 30, false);
    if (!decoded) state.SkipWithError(decoded.message().c_str());
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_DecodeJpegRgb2000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
