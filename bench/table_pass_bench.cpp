// Cost of layout pass A on generated pages: ruled grids with their cell
// text among loose runs and loose fills, from 1,024 to 65,536 items, and the
// pages that push the caps and budgets: 2,100 fills that all ask the
// quadratic tests, the largest grid the caps allow, and 4,097 segments.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "layout/analysis/tables/table_pass.h"
#include "layout/analysis/tables/ruled_page.h"
#include "layout/page.h"

namespace {

using nxpdf::layout::Page;
using nxpdf::layout::Shape;
using nxpdf::layout::TextRun;
using nxpdf::layout::ruled_fixture::FilledRect;
using nxpdf::layout::ruled_fixture::StrokedLine;
using nxpdf::layout::ruled_fixture::TextAt;

Shape Rect(double left, double top, double right, double bottom, nxpdf::layout::Rgb rgb, std::uint64_t order) {
  return FilledRect(left, top, right, bottom, rgb, order);
}

Shape Line(double x0, double y0, double x1, double y1, std::uint64_t order) {
  return StrokedLine(x0, y0, x1, y1, 1.0, {0, 0, 0}, order);
}

TextRun Text(std::string text, double left, double top, double width, std::uint64_t order) {
  return TextAt(std::move(text), left, top, width, order);
}

// A 3 x 3 grid of 60 x 20 cells at (x, y), drawn with 8 full lines, with a
// word in every cell.
void AddGrid(Page& page, double x, double y, std::uint64_t& order) {
  for (int c = 0; c <= 3; ++c) page.shapes.push_back(Line(x + 60 * c, y, x + 60 * c, y + 60, order++));
  for (int r = 0; r <= 3; ++r) page.shapes.push_back(Line(x, y + 20 * r, x + 180, y + 20 * r, order++));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) page.text_runs.push_back(Text("cell", x + 60 * c + 5, y + 20 * r + 4, 30, order++));
  }
}

// `items` runs and shapes: grids (17 items each, at most 480 so that the
// segments stay under the page cap) and, beside them, loose runs and small
// loose fills.
Page GeneratedPage(std::size_t items) {
  Page page;
  const std::size_t grids = std::min<std::size_t>(items / 34, 480);
  const std::size_t rows = (grids + 2) / 3;
  page.width = 1200;
  page.height = std::max(792.0, 80.0 * static_cast<double>(rows) + 100);
  std::uint64_t order = 1;
  for (std::size_t g = 0; g < grids; ++g) {
    AddGrid(page, 20 + 200 * static_cast<double>(g % 3), 20 + 80 * static_cast<double>(g / 3), order);
  }
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const std::size_t used = grids * 17;
  for (std::size_t i = used; i < items; ++i) {
    const double x = 620 + static_cast<double>(next() % 500);
    const double y = static_cast<double>(next() % static_cast<std::uint32_t>(page.height - 20));
    if (i % 2 == 0) {
      page.text_runs.push_back(Text("loose", x, y, 40, order++));
    } else {
      page.shapes.push_back(Rect(x, y, x + 10, y + 10, {200, 200, 200}, order++));
    }
  }
  return page;
}

void RunPass(benchmark::State& state, const Page& page) {
  for (auto _ : state) {
    state.PauseTiming();
    Page copy = page;
    state.ResumeTiming();
    Page result = nxpdf::layout::RecognizeTables(std::move(copy));
    benchmark::DoNotOptimize(result.tables.data());
    state.PauseTiming();
    result = Page{};
    state.ResumeTiming();
  }
}

void BM_GeneratedPage(benchmark::State& state) {
  const Page page = GeneratedPage(static_cast<std::size_t>(state.range(0)));
  RunPass(state, page);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GeneratedPage)->RangeMultiplier(4)->Range(1024, 65536)->Unit(benchmark::kMillisecond)->Complexity();

// One grid whose 9 cells each hold 233 small white fills painted over one
// another: every fill is a background candidate that must look under itself.
void BM_FillsInOneGrid(benchmark::State& state) {
  Page page;
  std::uint64_t order = 1;
  AddGrid(page, 100, 100, order);
  while (page.shapes.size() < 2100) {
    const std::size_t k = page.shapes.size();
    const double x = 100 + 60 * static_cast<double>(k % 3) + 10 + static_cast<double>(k % 7);
    const double y = 100 + 20 * static_cast<double>((k / 3) % 3) + 2;
    page.shapes.push_back(Rect(x, y, x + 30, y + 15, {255, 255, 255}, order++));
  }
  RunPass(state, page);
}
BENCHMARK(BM_FillsInOneGrid)->Unit(benchmark::kMillisecond);

// 2,099 white rule bars and, painted last, the white panel they lie on:
// each bar looks through the whole page for the fill that hides it, until
// the budget is spent.
void BM_RulesOnOnePanel(benchmark::State& state) {
  Page page;
  std::uint64_t order = 1;
  while (page.shapes.size() < 2099) {
    const double y = 1 + static_cast<double>(page.shapes.size() % 780);
    page.shapes.push_back(Rect(10, y, 600, y + 0.5, {255, 255, 255}, order++));
  }
  page.shapes.push_back(Rect(0, 0, 612, 792, {255, 255, 255}, order++));
  RunPass(state, page);
}
BENCHMARK(BM_RulesOnOnePanel)->Unit(benchmark::kMillisecond);

// A 44 x 44 grid drawn piece by piece: 3,960 segments and 1,936 cells, each
// with a word, the largest grid the caps let through.
void BM_LargestGrid(benchmark::State& state) {
  Page page;
  page.width = 1000;
  page.height = 1000;
  std::uint64_t order = 1;
  const int n = 44;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j < n; ++j) {
      page.shapes.push_back(Line(10 + 20.0 * i, 10 + 20.0 * j, 10 + 20.0 * i, 10 + 20.0 * (j + 1), order++));
      page.shapes.push_back(Line(10 + 20.0 * j, 10 + 20.0 * i, 10 + 20.0 * (j + 1), 10 + 20.0 * i, order++));
    }
  }
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) page.text_runs.push_back(Text("w", 14 + 20.0 * c, 13 + 20.0 * r, 10, order++));
  }
  RunPass(state, page);
}
BENCHMARK(BM_LargestGrid)->Unit(benchmark::kMillisecond);

// 4,096 and 4,097 filled rule pieces: half horizontal, half vertical, all in
// one colour with corner squares, so that snapping searches for patches;
// one past the cap empties the segment list.
void BM_RuleSegmentCap(benchmark::State& state) {
  Page page;
  page.width = 2000;
  page.height = 2000;
  std::uint64_t order = 1;
  const auto segments = static_cast<std::size_t>(state.range(0));
  for (std::size_t k = 0; k < segments; ++k) {
    const double a = 10 + 30.0 * static_cast<double>(k % 64);
    const double b = 10 + 30.0 * static_cast<double>((k / 2) / 64 % 64);
    if (k % 2 == 0) {
      page.shapes.push_back(Rect(a + 1.05, b - 0.5, a + 28.95, b + 0.5, {0, 0, 0}, order++));
    } else {
      page.shapes.push_back(Rect(b - 0.5, a + 1.05, b + 0.5, a + 28.95, {0, 0, 0}, order++));
    }
  }
  for (std::size_t k = 0; k < 200; ++k) {
    const double a = 10 + 30.0 * static_cast<double>(k % 64);
    page.shapes.push_back(Rect(a - 0.5, a - 0.5, a + 0.5, a + 0.5, {0, 0, 0}, order++));
  }
  RunPass(state, page);
}
BENCHMARK(BM_RuleSegmentCap)->Arg(4096)->Arg(4097)->Unit(benchmark::kMillisecond);

}  // namespace
