// JBIG2 decoding of a full 300-dpi A4 page (2480 × 3508) coded as one
// arithmetic generic region: the region decoder alone, and the whole entry
// with composition and PNG encoding.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/jbig2.h"
#include "image/jbig2_generic.h"
#include "support/jbig2_writer.h"

namespace {

// A synthetic page bitmap is drawn and encoded once, both as bare region data and as a complete
// page stream, and the two benchmarks decode one form each. The size constants serve drawing,
// encoding and decoding alike, so the dimensions given to the decoders match the coded data.
constexpr std::uint32_t kWidth = 2480;
constexpr std::uint32_t kHeight = 3508;

// A text-like page: one-inch margins, lines of 30-pixel "glyphs" made of
// strokes, separated by blank leading.
nxpdf::pdf::Jbig2Bitmap TextPage() {
  nxpdf::pdf::Jbig2Bitmap page;
  page.width = kWidth;
  page.height = kHeight;
  // Pixels lie row by row, one element each, so (x, y) is at y * kWidth + x; 1 is ink.
  page.pixels.assign(std::size_t{kWidth} * kHeight, 0);
  // The fixed seed makes the page, and so the coded size, the same in every run.
  std::mt19937 random(7);
  for (std::uint32_t top = 300; top + 40 < kHeight - 300; top += 50) {
    std::uint32_t x = 300;
    // A glyph is at most 25 pixels wide, so the 30 pixels checked here keep it inside the right
    // margin.
    while (x + 30 < kWidth - 300) {
      const std::uint32_t glyph = 14 + random() % 12;
      // About one slot in six stays blank like a word space, yet x still advances by its width.
      if (random() % 6 != 0) {
        const std::uint32_t shape = random();
        for (std::uint32_t y = top; y < top + 30; ++y) {
          for (std::uint32_t dx = 0; dx < glyph; ++dx) {
            const bool stem = (shape & 1) ? dx < 3 : dx + 3 >= glyph;
            // Bit 0 of the shape picks a left or right stem, bits 1 and 2 the third of the glyph
            // that gets a bar, bit 3 the bowl. Shape 4 has a right stem and a bar in rows 20 to
            // 22; a bar value of 3 matches no third and draws none. The test on y % 10 works
            // because every top is a multiple of 10.
            const bool bar = ((shape >> 1) & 3) == (y - top) / 10 && y % 10 < 3;
            const bool bowl = ((shape >> 3) & 1) && (y - top) > 12 && (dx == 4 || dx == glyph - 4);
            if (stem || bar || bowl) page.pixels[std::size_t{y} * kWidth + x + dx] = 1;
          }
        }
      }
      x += glyph + 4;
    }
  }
  return page;
}

struct Fixture {
  std::vector<std::uint8_t> region;  // generic region segment data
  std::vector<std::uint8_t> stream;  // whole page stream
};

const Fixture& PageFixture() {
  // The static is built on first use and shared; both benchmarks fetch it before their loops, so
  // encoding is not timed.
  static const Fixture fixture = [] {
    Fixture f;
    const auto page = TextPage();
    f.region = nxpdf::test::GenericRegionData(page, 0, 0, 0, nxpdf::test::Jbig2GenericOptions{0, true, {}, nullptr});
    nxpdf::test::Jbig2PageOptions options;
    options.width = kWidth;
    options.height = kHeight;
    // Segment order matters: page information comes first, then the region, then an end-of-page
    // segment without data.
    nxpdf::test::AppendSegment(f.stream, {0, 48, {}, 1, std::nullopt}, nxpdf::test::PageInformationData(options));
    nxpdf::test::AppendSegment(f.stream, {1, 38, {}, 1, std::nullopt}, f.region);
    nxpdf::test::AppendSegment(f.stream, {2, 49, {}, 1, std::nullopt}, std::vector<std::uint8_t>{});
    return f;
  }();
  return fixture;
}

void BM_Jbig2GenericRegionA4(benchmark::State& state) {
  const Fixture& f = PageFixture();
  for (auto _ : state) {
    auto bitmap = nxpdf::pdf::DecodeJbig2GenericRegion(f.region, kWidth, kHeight, std::uint64_t{1} << 30);
    if (!bitmap) state.SkipWithError(bitmap.message().c_str());
    benchmark::DoNotOptimize(bitmap);
  }
  state.counters["coded_bytes"] = static_cast<double>(f.region.size());
}
BENCHMARK(BM_Jbig2GenericRegionA4)->Unit(benchmark::kMillisecond);

void BM_Jbig2ImageA4(benchmark::State& state) {
  const Fixture& f = PageFixture();
  for (auto _ : state) {
    auto image = nxpdf::pdf::DecodeJbig2Image({}, f.stream, kWidth, kHeight, false, std::uint64_t{1} << 30, false);
    if (!image) state.SkipWithError(image.message().c_str());
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_Jbig2ImageA4)->Unit(benchmark::kMillisecond);

}  // namespace
