// Reading the resources of a 200-page document whose every page shows the
// same logo image and font: the document's caches make the logo decode once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pdf/document.h"
#include "support/pdf_writer.h"

namespace {

using nxpdf::pdf::ContentResources;
using nxpdf::pdf::Document;
using nxpdf::pdf::Object;

constexpr int kPages = 200;
constexpr int kLogoSize = 256;

std::vector<std::uint8_t> LogoDocument() {
  nxpdf::test::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  std::string samples(static_cast<std::size_t>(kLogoSize) * kLogoSize * 3, '\0');
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>((i * 7) % 251);
  writer.Stream(5, "/Type /XObject /Subtype /Image /Width " + std::to_string(kLogoSize) + " /Height " +
                       std::to_string(kLogoSize) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                samples, true);
  writer.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int page = 0; page < kPages; ++page) {
    writer.Object(100 + page, "<< /XObject << /Logo 5 0 R >> /Font << /F1 6 0 R >> >>");
  }
  writer.EndRevision();
  return writer.Bytes();
}

void ReadAllPages(benchmark::State& state, bool clear_between_pages) {
  const std::vector<std::uint8_t> file = LogoDocument();
  std::uint64_t decoded = 0;
  for (auto _ : state) {
    auto opened = nxpdf::pdf::OpenDocument(file, 256u << 20, {}, {}, {}, nullptr);
    if (!opened) {
      state.SkipWithError(opened.message().c_str());
      return;
    }
    Document& document = opened.value();
    for (int page = 0; page < kPages; ++page) {
      if (clear_between_pages) document.image_cache.clear();
      ContentResources resources;
      const Object reference = Object::MakeReference(static_cast<std::uint32_t>(100 + page), 0);
      (void)document.ReadFontResources(reference, resources);
      (void)document.ReadImageResources(reference, resources);
      benchmark::DoNotOptimize(resources.images.size());
    }
    decoded = document.decoded_image_count;
  }
  state.counters["decoded_images"] = static_cast<double>(decoded);
  state.counters["pages"] = kPages;
}

void BM_LogoOnEveryPage_SharedCache(benchmark::State& state) { ReadAllPages(state, false); }
void BM_LogoOnEveryPage_DecodedPerPage(benchmark::State& state) { ReadAllPages(state, true); }

BENCHMARK(BM_LogoOnEveryPage_SharedCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogoOnEveryPage_DecodedPerPage)->Unit(benchmark::kMillisecond);

}  // namespace
