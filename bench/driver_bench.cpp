// Costs of the conversion frame: whole-file input, replacing output, and a
// conversion of many pages through the worker pool with a writer that only
// counts (so that the frame, not the later stages, is measured).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/converter.h"
#include "base/file_io.h"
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

// Pages per second of the frame: open, page tree, pool, pipeline, writer.
void BM_ConvertPages(benchmark::State& state) {
  const auto pdf = nxpdf::test::MakeSimplePdf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    nxpdf::pdf_to_docx::Converter converter;
    converter.options.threads = static_cast<std::uint32_t>(state.range(1));
    converter.stages.write_docx = [](const nxpdf::docx::Document& d, std::string*, std::string*, std::string*) {
      return nxpdf::core::MakeValueResult(std::vector<std::uint8_t>(d.pages.size()));
    };
    auto out = converter.ConvertPdfToDocx(pdf);
    if (!out.has_value()) state.SkipWithError(out.message().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertPages)->Args({1000, 1})->Args({1000, 4})->Unit(benchmark::kMillisecond);

}  // namespace
