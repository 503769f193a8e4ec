// The borderless-table stage on its worst page: 4,096 runs in two-column
// lines that line up as one long numeric table, under a picture that
// refuses every candidate, beside 100,000 small shapes level with the rows.
// Every start line tries up to 255 candidates; the area budget bounds the
// work. The same page without the picture (tables accepted) and an ordinary
// page are measured for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>

#include "layout/analysis/tables/aligned_page.h"
#include "layout/analysis/tables/aligned_tables.h"

namespace {

using nxpdf::layout::Image;
using nxpdf::layout::Page;
using nxpdf::layout::Shape;
using nxpdf::layout::test::AlignedPage;

constexpr double kPitch = 14.0;  // 10-pt rows 4 pt apart

Page TwoColumnPage(int lines, bool picture, int shapes, bool numbered_list = false) {
  AlignedPage p;
  p.page.height = 100.0 + kPitch * lines + 100.0;
  for (int i = 0; i < lines; ++i) {
    const double top = 100.0 + kPitch * i;
    if (numbered_list) {
      p.Add(std::to_string(i + 1) + ".", 72, top, 20);
      p.Add("Entry " + std::to_string(i % 97), 205, top, 25);
    } else {
      p.Add("Item " + std::to_string(i % 97), 72, top, 40);
      p.Add(std::to_string(1000 + i), 205, top, 25);
    }
  }
  if (picture) {
    Image image;
    image.left = 0;
    image.top = 0;
    image.width = p.page.width;
    image.height = p.page.height;
    p.page.images.push_back(std::move(image));
  }
  // Small squares in the right margin, spread down the whole text: each
  // one is level with some candidate but never inside it.
  for (int i = 0; i < shapes; ++i) {
    Shape shape;
    shape.left = 400.0 + (i % 100) * 2.0;
    shape.top = 100.0 + (kPitch * lines) * (static_cast<double>(i) / shapes);
    shape.width = 1.0;
    shape.height = 1.0;
    p.page.shapes.push_back(std::move(shape));
  }
  return std::move(p.page);
}

void Run(benchmark::State& state, const Page& page) {
  std::size_t tables = 0;
  for (auto _ : state) {
    Page result = nxpdf::layout::RecognizeAlignedTables(page);
    tables = result.tables.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["tables"] = static_cast<double>(tables);
}

void BM_WorstCasePictureAndShapes(benchmark::State& state) {
  const Page page = TwoColumnPage(2048, true, 100000);
  Run(state, page);
}
BENCHMARK(BM_WorstCasePictureAndShapes)->Unit(benchmark::kMillisecond);

void BM_PictureWithoutShapes(benchmark::State& state) {
  const Page page = TwoColumnPage(2048, true, 0);
  Run(state, page);
}
BENCHMARK(BM_PictureWithoutShapes)->Unit(benchmark::kMillisecond);

void BM_LongTablesAccepted(benchmark::State& state) {
  const Page page = TwoColumnPage(2048, false, 100000);
  Run(state, page);
}
BENCHMARK(BM_LongTablesAccepted)->Unit(benchmark::kMillisecond);

// Every candidate is refused as a numbered list before any area test, so
// the area budget never stops the search.
void BM_LongNumberedList(benchmark::State& state) {
  const Page page = TwoColumnPage(2048, false, 0, true);
  Run(state, page);
}
BENCHMARK(BM_LongNumberedList)->Unit(benchmark::kMillisecond);

void BM_OrdinaryPage(benchmark::State& state) {
  const Page page = TwoColumnPage(20, false, 50);
  Run(state, page);
}
BENCHMARK(BM_OrdinaryPage)->Unit(benchmark::kMicrosecond);

}  // namespace
