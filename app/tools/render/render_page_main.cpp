// nxpdf-render-page: paints pages of a PDF with the tools' page painter into
// binary PPM files, for comparisons with other renderers and for timing.
//
//   nxpdf-render-page [--forms] [--rotation R] [--repeat N] IN.pdf WIDTH HEIGHT OUT_PREFIX [PAGE...]
//
// Pages are 1-based (all when none are given); each is written to
// OUT_PREFIX-PAGE.ppm. The page keeps its aspect inside WIDTH × HEIGHT, as
// the tools' thumbnails do. Per page it prints the page number, the
// milliseconds of its first render (the page read and interpreted; opening
// the file excluded), those of the fastest of N renders (later ones reuse
// the interpreted page) and the size; the time of opening goes to the
// standard error.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/render/page_painter.h"

namespace {

int Usage() {
  std::cerr << "usage: nxpdf-render-page [--forms] [--rotation R] [--repeat N] IN.pdf WIDTH HEIGHT OUT_PREFIX "
               "[PAGE...]\n";
  return 2;
}

bool WritePpm(const std::string& path, const std::vector<std::uint8_t>& bgra, std::uint32_t width,
              std::uint32_t height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  std::vector<char> row(std::size_t{width} * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = bgra.data() + (std::size_t{y} * width + x) * 4;
      row[x * 3] = static_cast<char>(p[2]);
      row[x * 3 + 1] = static_cast<char>(p[1]);
      row[x * 3 + 2] = static_cast<char>(p[0]);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nxpdf::tools::render;
  bool forms = false;
  int rotation = 0, repeat = 1;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    const std::string flag = argv[i];
    if (flag == "--forms") {
      forms = true;
    } else if (flag == "--rotation" && i + 1 < argc) {
      rotation = std::atoi(argv[++i]);
    } else if (flag == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      return Usage();
    }
  }
  if (argc - i < 4) return Usage();
  const std::string input = argv[i], prefix = argv[i + 3];
  const long box_width = std::atol(argv[i + 1]), box_height = std::atol(argv[i + 2]);
  if (box_width < 1 || box_height < 1 || box_width > 8192 || box_height > 8192 || rotation < 0 || rotation > 3) {
    return Usage();
  }
  std::ifstream file(input, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.eof() && !file) {
    std::cerr << input << ": cannot read\n";
    return 1;
  }
  const auto opening = std::chrono::steady_clock::now();
  auto painter = PagePainter::Open(std::move(bytes));
  std::fprintf(stderr, "open %.3f ms\n",
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opening).count());
  if (!painter) {
    std::cerr << input << ": " << painter.message() << '\n';
    return 1;
  }
  std::vector<std::size_t> pages;
  for (int k = i + 4; k < argc; ++k) pages.push_back(static_cast<std::size_t>(std::atol(argv[k])));
  if (pages.empty()) {
    for (std::size_t p = 1; p <= (*painter)->page_count(); ++p) pages.push_back(p);
  }
  int status = 0;
  for (std::size_t page : pages) {
    auto size = (*painter)->page_size(page - 1);
    if (!size) {
      std::cerr << input << " page " << page << ": " << size.message() << '\n';
      status = 1;
      continue;
    }
    double w = size->width, h = size->height;
    if (rotation % 2 == 1) std::swap(w, h);
    const double s = std::min(box_width / w, box_height / h);
    const auto width = static_cast<std::uint32_t>(std::max(1.0, std::floor(s * w)));
    const auto height = static_cast<std::uint32_t>(std::max(1.0, std::floor(s * h)));
    std::vector<std::uint8_t> pixels;
    double best = 1e300, first = 0.0;
    bool ok = true;
    for (int r = 0; r < repeat && ok; ++r) {
      pixels.assign(std::size_t{width} * height * 4, 255);
      const auto start = std::chrono::steady_clock::now();
      auto rendered = (*painter)->Render(page - 1, {width, height, rotation, forms},
                                         {pixels.data(), width, height, std::size_t{width} * 4}, nullptr);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (!rendered) {
        std::cerr << input << " page " << page << ": " << rendered.message() << '\n';
        ok = false;
        status = 1;
      }
      if (r == 0) first = ms;
      best = std::min(best, ms);
    }
    if (!ok) continue;
    if (!WritePpm(prefix + "-" + std::to_string(page) + ".ppm", pixels, width, height)) {
      std::cerr << prefix << ": cannot write\n";
      return 1;
    }
    std::printf("%zu %.3f %.3f %ux%u\n", page, first, best, width, height);
  }
  return status;
}
