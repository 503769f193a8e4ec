// Page assembly of one page crowded with annotations: 100,000 entries, the
// even ones painted from their own appearance stream, the odd ones Square
// annotations the converter draws itself. Reports annotations per second of
// reading the pages (open included) and the process's peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "support/pdf_writer.h"

namespace {

constexpr std::uint64_t kLimit = 512ull << 20;
constexpr std::uint32_t kAnnotations = 100000;

// Objects: 1 catalog, 2 pages, 3 page, 4 contents, 5 annots array, then
// the annotations from 6 on, each with appearance followed by its stream.
std::vector<std::uint8_t> MakeCrowdedPage() {
  nxpdf::test::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots 5 0 R >>");
  writer.Stream(4, "", "0 0 m 10 10 l S\n");
  std::string annots = "[";
  std::uint32_t next = 6;
  for (std::uint32_t i = 0; i < kAnnotations; ++i) {
    const double x = (i % 100) * 6.0, y = (i / 100 % 130) * 6.0;
    const std::string rect = "/Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                             std::to_string(x + 5) + " " + std::to_string(y + 5) + "]";
    const std::uint32_t number = next++;
    annots += std::to_string(number) + " 0 R ";
    if (i % 2 == 0) {
      const std::uint32_t stream = next++;
      writer.Object(number, "<< /Type /Annot /Subtype /Square " + rect + " /AP << /N " + std::to_string(stream) +
                                " 0 R >> >>");
      writer.Stream(stream, "/Type /XObject /Subtype /Form /BBox [0 0 5 5]", "1 0 0 rg 0 0 5 5 re f\n");
    } else {
      writer.Object(number, "<< /Type /Annot /Subtype /Square " + rect + " /C [0 0 1] /Contents (note " +
                                std::to_string(i) + ") >>");
    }
  }
  annots += "]";
  writer.Object(5, annots);
  writer.EndRevision();
  return writer.Bytes();
}

void BM_ReadCrowdedPage(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = MakeCrowdedPage();
  std::size_t visuals_or_shapes = 0;
  for (auto _ : state) {
    auto document = nxpdf::pdf::OpenDocument(file, kLimit, {}, {}, {}, nullptr);
    if (!document) {
      state.SkipWithError(document.message().c_str());
      break;
    }
    auto pages = document->ReadPages();
    if (!pages || pages->size() != 1) {
      state.SkipWithError(pages ? "expected one page" : pages.message().c_str());
      break;
    }
    // Each appearance becomes one painting snippet after the page's content.
    visuals_or_shapes = (*pages)[0].content_streams.size() - 1 + (*pages)[0].shapes.size();
    benchmark::DoNotOptimize(pages);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["annotations_per_second"] =
      benchmark::Counter(static_cast<double>(kAnnotations), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["drawn"] = static_cast<double>(visuals_or_shapes);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["file_MiB"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadCrowdedPage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
