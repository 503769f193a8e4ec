// Writes the image XObjects of every page as the engine reads them, one
// grey PNG per image, for comparison with another PDF reader's decoding
// (scripts/fax-compare.sh).
//
//   nxpdf-dump-images file.pdf outdir
//   prints one line per image: "page name width height kind file" (kind is
//   png, tif, jpg or stencil; jpg pictures are listed but not written)
//   and "warning TEXT" for each warning of the document.
//
// Pictures are turned back into pixels by the raster fallback (the same
// decoders that render them); a stencil writes its coverage, 255 painted.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/encoded_image.h"
#include "image/raster_fallback.h"
#include "pdf/document.h"
#include "pdf/page_input.h"

namespace {

constexpr std::uint64_t kLimit = 512ull << 20;

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nxpdf-dump-images file.pdf outdir\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::printf("error 1 cannot read the file\n");
    return 1;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto document = nxpdf::pdf::OpenDocument(std::move(bytes), kLimit, {}, {}, {}, nullptr);
  if (!document) {
    std::printf("error %d %s\n", document.code(), document.message().c_str());
    return 1;
  }
  auto pages = document->ReadPages();
  if (!pages) {
    std::printf("error %d %s\n", pages.code(), pages.message().c_str());
    return 1;
  }
  const std::string outdir = argv[2];
  for (std::size_t p = 0; p < pages->size(); ++p) {
    for (const auto& [name, image] : (*pages)[p].resources.images) {
      if (!image.visible) continue;
      std::vector<std::uint8_t> grey;
      std::string kind = image.image.extension;
      if (image.image.encoded_bytes.empty()) {
        kind = "stencil";
        grey = image.image.decoded_samples;
      } else if (kind == "png" || kind == "tif") {
        auto rgba = nxpdf::pdf::DecodeRasterFallback(kind, image.image.encoded_bytes, kLimit);
        if (!rgba) {
          std::printf("%zu %s %u %u %s-unreadable %s\n", p + 1, name.c_str(), image.width, image.height, kind.c_str(),
                      rgba.message().c_str());
          continue;
        }
        // The red channel stands for the grey of a bilevel picture.
        for (std::size_t i = 0; i < rgba->pixels.size(); i += 4) grey.push_back(rgba->pixels[i]);
      }
      std::string file = "-";
      if (!grey.empty() && grey.size() == static_cast<std::uint64_t>(image.width) * image.height) {
        auto png = nxpdf::pdf::EncodePng(image.width, image.height, 1, grey, kLimit);
        file = outdir + "/p" + std::to_string(p + 1) + "-" + name + ".png";
        if (!png || !WriteFile(file, png.value())) file = "-";
      }
      std::printf("%zu %s %u %u %s %s\n", p + 1, name.c_str(), image.width, image.height, kind.c_str(), file.c_str());
    }
  }
  for (const std::string& warning : document->warnings) std::printf("warning %s\n", warning.c_str());
  return 0;
}
