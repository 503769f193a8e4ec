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
#include "core/file_io.h"

namespace {

namespace fs = std::filesystem;

// A classic-table PDF of `pages` pages, each with a small content stream.
std::vector<std::uint8_t> MakePdf(int pages) {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 612 792] >>");
  const std::string content = "BT /F1 12 Tf 72 720 Td (Hello) Tj ET";
  for (int i = 0; i < pages; ++i) {
    object("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char row[32];
  for (std::size_t off : offsets) {
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", off);
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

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
  const auto pdf = MakePdf(static_cast<int>(state.range(0)));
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
