// The rasterizer core at the fallbacks' 2 pixels per point: a page-sized
// curved fill, a dashed stroke, and a transparency group of several shapes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "layout/page.h"
#include "pdf/raster/group_compositing.h"
#include "pdf/raster/shape_rasterizer.h"

namespace {

using nxpdf::layout::PathElement;
using nxpdf::layout::Shape;

constexpr double kPageWidth = 612, kPageHeight = 792, kScale = 2;
constexpr std::uint64_t kLimit = 1ull << 30;

// A closed star-like outline of `arms` cubic lobes around the page centre.
Shape Flower(int arms, double radius) {
  Shape shape;
  const double cx = kPageWidth / 2, cy = kPageHeight / 2;
  shape.path.push_back({nxpdf::layout::kMoveTo, cx + radius, cy});
  for (int k = 0; k < arms; ++k) {
    const double a0 = 2 * M_PI * k / arms, a1 = 2 * M_PI * (k + 1) / arms, am = (a0 + a1) / 2;
    shape.path.push_back({nxpdf::layout::kCurveTo, cx + 0.5 * radius * std::cos(am), cy + 0.5 * radius * std::sin(am),
                          cx + 1.2 * radius * std::cos(am), cy + 1.2 * radius * std::sin(am),
                          cx + radius * std::cos(a1), cy + radius * std::sin(a1)});
  }
  shape.path.push_back({nxpdf::layout::kClosePath});
  nxpdf::layout::ComputeShapeBox(shape);
  shape.fills = 1;
  shape.fill_rgb = {200, 30, 30};
  return shape;
}

void BM_FilledCurves(benchmark::State& state) {
  const std::vector<Shape> shapes{Flower(static_cast<int>(state.range(0)), 290)};
  for (auto _ : state) {
    auto result = nxpdf::pdf::RasterizeTransparencyGroup(shapes, 0, 0, kPageWidth, kPageHeight, kScale, kLimit);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_FilledCurves)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_DashedStroke(benchmark::State& state) {
  Shape shape = Flower(static_cast<int>(state.range(0)), 290);
  shape.fills = 0;
  shape.strokes = 1;
  shape.stroke_width = 2;
  shape.dash = {6, 3};
  const std::vector<Shape> shapes{shape};
  for (auto _ : state) {
    auto result = nxpdf::pdf::RasterizeTransparencyGroup(shapes, 0, 0, kPageWidth, kPageHeight, kScale, kLimit);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DashedStroke)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_MixedGroup(benchmark::State& state) {
  std::vector<Shape> shapes;
  for (int k = 0; k < 8; ++k) {
    Shape shape = Flower(32, 60 + 25 * k);
    shape.fill_alpha = 0.5;
    shape.blend_mode = k % 2 == 0 ? nxpdf::layout::kBlendMultiply : nxpdf::layout::kBlendScreen;
    shape.paint_order = static_cast<std::uint64_t>(k + 1);
    shapes.push_back(shape);
  }
  for (auto _ : state) {
    auto result =
        nxpdf::pdf::RasterizeMixedTransparencyGroup(shapes, {}, 0, 0, kPageWidth, kPageHeight, kScale, kLimit);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_MixedGroup)->Unit(benchmark::kMillisecond);

}  // namespace
