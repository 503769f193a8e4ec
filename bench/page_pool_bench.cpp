// Scaling and memory of the page worker pool on generated text pages: the
// whole conversion up to the writer (a writer that only counts), with 1 to 8
// threads, and, for comparison, the pool fed with page inputs all read up
// front. Peak memory is measured from outside, e.g.
//   /usr/bin/time -v page_pool_bench --benchmark_filter='ConvertTextPages/2000/4'
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "core/converter.h"
#include "core/font_policy.h"
#include "core/page_worker_pool.h"
#include "pdf/document.h"
#include "support/page_fixture.h"

namespace {

using nxpdf::pdf_to_docx::Converter;

constexpr int kLinesPerPage = 40;

const std::vector<std::uint8_t>& GeneratedPdf(int pages) {
  static std::map<int, std::vector<std::uint8_t>> made;
  auto found = made.find(pages);
  if (found == made.end()) found = made.emplace(pages, nxpdf::test::MakeTextPagesPdf(pages, kLinesPerPage)).first;
  return found->second;
}

void CountPages(benchmark::State& state) {
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}

// Open, page tree, pool (interpretation, source text, layout passes) and
// the document pipeline; the writer only counts pages.
void BM_ConvertTextPages(benchmark::State& state) {
  const std::vector<std::uint8_t>& pdf = GeneratedPdf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Converter converter;
    converter.options.threads = static_cast<std::uint32_t>(state.range(1));
    converter.stages.write_docx = [](const nxpdf::docx::Document& d, std::string*, std::string*, std::string*) {
      return nxpdf::core::MakeValueResult(std::vector<std::uint8_t>(d.pages.size()));
    };
    auto out = converter.ConvertPdfToDocx(pdf);
    if (!out.has_value()) state.SkipWithError(out.message().c_str());
    benchmark::DoNotOptimize(out);
  }
  CountPages(state);
}
BENCHMARK(BM_ConvertTextPages)
    ->ArgsProduct({{200}, {1, 2, 4, 8}})
    ->Args({2000, 4})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same pages with every page input read and decoded before the pool
// starts, as the driver once did.
void BM_PoolOverInputsReadUpFront(benchmark::State& state) {
  const std::vector<std::uint8_t>& pdf = GeneratedPdf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Converter converter;
    converter.options.threads = static_cast<std::uint32_t>(state.range(1));
    auto policy = std::make_shared<nxpdf::pdf_to_docx::DocxFontPolicy>();
    auto document = nxpdf::pdf::OpenDocument(pdf, converter.options.memory_limit, {}, {}, {}, policy);
    if (!document.has_value()) state.SkipWithError(document.message().c_str());
    auto inputs = document->ReadPages();
    if (!inputs.has_value()) state.SkipWithError(inputs.message().c_str());
    auto pages = nxpdf::pdf_to_docx::RunPageWorkerPool(converter, *inputs,
                                                       static_cast<std::uint32_t>(inputs->size()), *policy, {});
    if (!pages.has_value()) state.SkipWithError(pages.message().c_str());
    benchmark::DoNotOptimize(pages);
  }
  CountPages(state);
}
BENCHMARK(BM_PoolOverInputsReadUpFront)->Args({200, 4})->Args({2000, 4})->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
