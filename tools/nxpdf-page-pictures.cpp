// Interprets one page of a PDF and writes the pictures the page layout
// holds as PNG files, so that rasterized content can be compared with
// another renderer (scripts/raster-compare.sh). Prints one line per picture:
// file, left, top, width, height in points, and the page size first.
//
//   nxpdf-page-pictures [--page N] file.pdf out-prefix
//   exit 0 after writing out-prefix-K.png for every picture K (from 1)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/interpreter/interpret_page.h"
#include "tool_pages.h"

int main(int argc, char** argv) {
  std::size_t page_number = 1;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
      page_number = static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.size() != 2 || page_number == 0) {
    std::fprintf(stderr, "usage: nxpdf-page-pictures [--page N] file.pdf out-prefix\n");
    return 2;
  }
  const auto opened = nxpdf::tools::OpenToolPages(paths[0], {});
  if (!opened) return 1;
  const std::vector<nxpdf::pdf::PageInput>& pages = opened->pages;
  if (page_number > pages.size()) {
    std::fprintf(stderr, "error 0 the document has %zu pages\n", pages.size());
    return 1;
  }
  auto page = nxpdf::pdf::InterpretPage(pages[page_number - 1], *opened->policy);
  if (!page) {
    std::fprintf(stderr, "error %d %s\n", page.code(), page.message().c_str());
    return 1;
  }
  for (const std::string& warning : page->warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
  std::printf("page %.17g %.17g shapes %zu\n", page->width, page->height, page->shapes.size());
  std::size_t k = 0;
  for (const nxpdf::layout::Image& picture : page->images) {
    const std::string name = std::string(paths[1]) + "-" + std::to_string(++k) + "." + picture.format;
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(picture.encoded_bytes.data()),
              static_cast<std::streamsize>(picture.encoded_bytes.size()));
    if (!out) {
      std::fprintf(stderr, "error 1 cannot write %s\n", name.c_str());
      return 1;
    }
    std::printf("%s %.17g %.17g %.17g %.17g\n", name.c_str(), picture.left, picture.top, picture.width,
                picture.height);
  }
  return 0;
}
