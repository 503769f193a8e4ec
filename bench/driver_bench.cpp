// Costs of the conversion frame: whole-file input, replacing output, and
// conversions of many pages through the worker pool with a writer that only
// counts (so that the frame and the page workers, not the later stages, are
// measured).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "core/converter.h"
#include "core/page_worker_pool.h"
#include "docx/fonts/font_policy.h"
#include "pdf/document.h"
#include "support/page_fixture.h"
#include "support/pdf_writer.h"

namespace {

namespace fs = std::filesystem;

fs::path Scratch(const char* name) {
  return fs::temp_directory_path() / (std::string("nxpdf_bench_") + std::to_string(::getpid()) + "_" + name);
}

void BM_ReadWholeFile(benchmark::State& state) {
  const fs::path path = Scratch("read.bin");
  {
    std::vector<char> data(static_cast<std::size_t>(state.range(0)), 'x');
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  for (auto _ : state) {
    auto bytes = nxpdf::core::ReadWholeFile(path.string(), UINT64_MAX);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  fs::remove(path);
}
BENCHMARK(BM_ReadWholeFile)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void BM_WriteFileAtomically(benchmark::State& state) {
  const fs::path path = Scratch("out.docx");
  const std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)), 'y');
  for (auto _ : state) {
    auto written = nxpdf::core::WriteFileAtomically(path.string(), bytes);
    if (!written.has_value()) state.SkipWithError(written.message().c_str());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  fs::remove(path);
}
BENCHMARK(BM_WriteFileAtomically)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// Pages that are read and decoded in full but laid out as empty pages, so
// that what a conversion holds per page beyond its layout shows alone.
void UseEmptyLayouts(nxpdf::pdf_to_docx::Converter& converter) {
  converter.stages.interpret_page = [](const nxpdf::pdf::PageInput& input, nxpdf::pdf::FontResourcePolicy&) {
    nxpdf::layout::Page page;
    for (const auto& stream : input.content_streams) page.next_paint_order += stream.size();
    return nxpdf::core::MakeValueResult(std::move(page));
  };
}

// One conversion up to a writer that only counts pages, so that the frame
// and the page workers, not the later stages, are measured.
void ConvertWithCountingWriter(benchmark::State& state, const std::vector<std::uint8_t>& pdf,
                               std::uint32_t threads, bool empty_layouts = false) {
  nxpdf::pdf_to_docx::Converter converter;
  converter.options.threads = threads;
  if (empty_layouts) UseEmptyLayouts(converter);
  converter.stages.compile_docx = [](const nxpdf::docx::Document&, const nxpdf::docx::CompileOptions&) {
    return nxpdf::core::MakeValueResult(nxpdf::docx::CompiledDocument{});
  };
  converter.stages.write_docx = [](const nxpdf::docx::Document& d, nxpdf::docx::CompiledDocument,
                                   const nxpdf::docx::PackageRequest&) {
    nxpdf::docx::WrittenPackage package;
    package.bytes.resize(d.pages.size());
    return nxpdf::core::MakeValueResult(std::move(package));
  };
  auto out = converter.ConvertPdfToDocx(pdf);
  if (!out.has_value()) state.SkipWithError(out.message().c_str());
  benchmark::DoNotOptimize(out);
}

void CountPages(benchmark::State& state) {
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}

// Pages per second of the frame: open, page tree, pool, pipeline, writer.
void BM_ConvertPages(benchmark::State& state) {
  const auto pdf = nxpdf::test::MakeSimplePdf(static_cast<int>(state.range(0)));
  for (auto _ : state) ConvertWithCountingWriter(state, pdf, static_cast<std::uint32_t>(state.range(1)));
  CountPages(state);
}
BENCHMARK(BM_ConvertPages)->Args({1000, 1})->Args({1000, 4})->Unit(benchmark::kMillisecond);

// Scaling and memory of the page workers on generated pages of 40 text
// lines: interpretation, source text and layout passes on 1 to 8 threads.
// Peak memory is measured from outside, e.g.
//   /usr/bin/time -v driver_bench --benchmark_filter='ConvertTextPages/2000/4'
constexpr int kLinesPerPage = 40;

const std::vector<std::uint8_t>& TextPagesPdf(int pages) {
  static std::map<int, std::vector<std::uint8_t>> made;
  auto found = made.find(pages);
  if (found == made.end()) found = made.emplace(pages, nxpdf::test::MakeTextPagesPdf(pages, kLinesPerPage)).first;
  return found->second;
}

void BM_ConvertTextPages(benchmark::State& state) {
  const std::vector<std::uint8_t>& pdf = TextPagesPdf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ConvertWithCountingWriter(state, pdf, static_cast<std::uint32_t>(state.range(1)), state.range(2) != 0);
  }
  CountPages(state);
}
// The third argument 1 lays every page out empty (memory of the inputs alone).
BENCHMARK(BM_ConvertTextPages)
    ->ArgsProduct({{200}, {1, 2, 8}, {0}})
    ->ArgsProduct({{200, 2000}, {4}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// For comparison: the same pages with every page input read and decoded
// before the pool starts, as the driver once did.
void BM_PoolOverInputsReadUpFront(benchmark::State& state) {
  const std::vector<std::uint8_t>& pdf = TextPagesPdf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    nxpdf::pdf_to_docx::Converter converter;
    converter.options.threads = static_cast<std::uint32_t>(state.range(1));
    if (state.range(2) != 0) UseEmptyLayouts(converter);
    auto policy = std::make_shared<nxpdf::docx::DocxFontPolicy>();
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
BENCHMARK(BM_PoolOverInputsReadUpFront)->ArgsProduct({{200, 2000}, {4}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
