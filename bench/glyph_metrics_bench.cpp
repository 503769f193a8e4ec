// MeasureTextRun over a page's worth of runs: 60 lines of 8 runs in Liberation
// Sans, once on a cache that has seen the page (advances cached) and once on
// a fresh cache each time (faces opened and glyphs loaded), plus a page of
// Arabic runs in DejaVu Sans, which HarfBuzz shapes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "docx/planning/font_passes/run_font_verdicts.h"
#include "docx/planning/metrics/glyph_metrics.h"
#include "docx/planning/placement/planner_font_queries.h"
#include "support/pdf_objects.h"

namespace {

using nxpdf::docx::CreateGlyphMetricsCache;
using nxpdf::docx::Document;
using nxpdf::docx::MeasureTextRun;

// A one-page document embedding a single font file is built in memory, and the benchmarks time
// adding up the widths of 480 runs measured against it. They differ in the life of the metrics
// cache: two keep one cache over all iterations, the third creates it inside the timed loop. The
// runs' family and the embedded font's name are given the same string in each benchmark.
nxpdf::layout::SharedProgram ReadProgram(const char* path) {
  auto bytes = nxpdf::test::ReadFileBytes(path);
  // A missing or empty file becomes a null program, not a pointer to an empty vector.
  if (bytes.empty()) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

Document PageDocument(const char* name, const char* path) {
  Document document;
  nxpdf::layout::Page page;
  nxpdf::layout::EmbeddedFont font;
  font.name = name;
  font.program = ReadProgram(path);
  page.embedded_fonts.push_back(font);
  document.pages.push_back(std::move(page));
  return document;
}

// Words are dealt out in turn, so the list must not be empty, as its size is the divisor. With
// eight words every line carries the same text; with two they alternate.
std::vector<nxpdf::layout::TextRun> PageRuns(const char* family, const std::vector<std::string>& words) {
  std::vector<nxpdf::layout::TextRun> runs;
  for (int line = 0; line < 60; ++line) {
    for (int i = 0; i < 8; ++i) {
      nxpdf::layout::TextRun run;
      run.font_family = family;
      run.font_size = 10.0 + (line % 3) * 0.5;
      run.text = words[(line * 8 + i) % words.size()];
      runs.push_back(std::move(run));
    }
  }
  return runs;
}

// The seventh string holds two-byte UTF-8 characters, so the Latin page is not pure ASCII.
const std::vector<std::string> kLatin = {
    "The quick brown ", "fox jumps over ", "the lazy dog, ", "while 42 zebras ",
    "quietly watch (and ", "wait); Vexing? ", "Maybe: \xC3\xA9t\xC3\xA9 ", "JUMPING-jacks "};
const std::vector<std::string> kArabic = {
    "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85",
    "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83\xD9\x85"};

void BM_MeasurePageWarm(benchmark::State& state) {
  Document document = PageDocument("Sans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  auto cache = CreateGlyphMetricsCache(document, false);
  const auto runs = PageRuns("Sans", kLatin);
  // This untimed pass fills the cache; without it the first iteration would also pay for opening
  // the face and loading glyphs.
  for (const auto& run : runs) MeasureTextRun(*cache, run, run.text);
  for (auto _ : state) {
    double total = 0.0;
    for (const auto& run : runs) total += MeasureTextRun(*cache, run, run.text).width;
    // Handing over the sum keeps the compiler from dropping the measurements as unused.
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(runs.size()));
}
BENCHMARK(BM_MeasurePageWarm);

void BM_MeasurePageFreshCache(benchmark::State& state) {
  Document document = PageDocument("Sans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  const auto runs = PageRuns("Sans", kLatin);
  for (auto _ : state) {
    // The cache is created and destroyed within the iteration, so both costs are part of the time.
    // Words that recur on the page still meet a cache that has seen them.
    auto cache = CreateGlyphMetricsCache(document, false);
    double total = 0.0;
    for (const auto& run : runs) total += MeasureTextRun(*cache, run, run.text).width;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(runs.size()));
}
BENCHMARK(BM_MeasurePageFreshCache);

void BM_MeasureShapedPage(benchmark::State& state) {
  Document document = PageDocument("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // The cache outlives the iterations but gets no warm-up pass, so the first iteration includes
  // the loading work.
  auto cache = CreateGlyphMetricsCache(document, false);
  const auto runs = PageRuns("DejaVu", kArabic);
  for (auto _ : state) {
    double total = 0.0;
    for (const auto& run : runs) total += MeasureTextRun(*cache, run, run.text).width;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(runs.size()));
}
BENCHMARK(BM_MeasureShapedPage);

}  // namespace
