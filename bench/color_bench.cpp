// Whole-picture conversion to sRGB: a 2000 x 3000 DeviceCMYK picture through
// the CMYK table and an ICC-based RGB picture through one Little CMS
// transform. Bytes processed count the input samples.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

#include "color/srgb.h"
#include "support/color_fixture.h"
#include "support/pdf_objects.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kPixels = 2000 * 3000;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

Bytes Picture(std::size_t components) {
  Bytes samples(kPixels * components);
  // The fixed seed gives every benchmark and every run the same samples, so their times can be
  // compared.
  std::uint32_t state = 12345;
  for (auto& s : samples) {
    state = state * 1103515245u + 12345u;
    // The top byte is used because the low bits of a generator modulo 2^32 repeat quickly: the
    // lowest one just alternates between 0 and 1.
    s = static_cast<std::uint8_t>(state >> 24);
  }
  return samples;
}

void BM_DeviceCmykPicture(benchmark::State& state) {
  const Bytes samples = Picture(4);
  for (auto _ : state) {
    auto out = nxpdf::pdf::ConvertDeviceCmykSamples(samples, kNoLimit);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
}
BENCHMARK(BM_DeviceCmykPicture)->Unit(benchmark::kMillisecond);

// The two profiles may cost different work, so times from a machine with the installed file should
// not be set against times from one without it.
Bytes RgbProfile() {
  const std::filesystem::path installed = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  if (std::filesystem::exists(installed)) return nxpdf::test::ReadFileBytes(installed);
  return nxpdf::test::SrgbIccProfile();
}

void BM_IccBasedRgbPicture(benchmark::State& state) {
  const Bytes samples = Picture(3);
  // Loaded before the loop, so file access is not timed; whatever the conversion does with the
  // profile's bytes is timed on every pass.
  const Bytes profile = RgbProfile();
  for (auto _ : state) {
    auto out = nxpdf::pdf::ConvertIccBasedSamples(samples, 3, profile, kNoLimit);
    if (!out) state.SkipWithError(out.message().c_str());
    benchmark::DoNotOptimize(out);
  }
  // 6,000,000 pixels of 3 samples make 18,000,000 bytes a pass, against 24,000,000 for CMYK, so
  // compare the two by bytes per second, not by time.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
}
BENCHMARK(BM_IccBasedRgbPicture)->Unit(benchmark::kMillisecond);

void BM_CalRgbPicture(benchmark::State& state) {
  const Bytes samples = Picture(3);
  nxpdf::pdf::CalRgbParameters parameters;
  parameters.gamma = {2.2, 2.2, 2.2};
  for (auto _ : state) {
    auto out = nxpdf::pdf::ConvertCalRgbSamples(samples, parameters, kNoLimit);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
}
BENCHMARK(BM_CalRgbPicture)->Unit(benchmark::kMillisecond);

}  // namespace
