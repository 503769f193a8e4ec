// Opening is lazy: OpenDocument reads only the cross-reference data, and
// walking the pages loads only what the page tree needs. A generated file
// of many pages (flat Kids, one content stream per page) is opened alone,
// and opened with its pages read; the counters show how many objects each
// step loaded.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pdf/document.h"
#include "support/pdf_writer.h"

namespace {

using nxpdf::test::MakeSimplePdf;
using nxpdf::test::XrefKind;

constexpr std::uint64_t kLimit = 512ull << 20;

constexpr int kPages = 2000;

// Classic table with every page in the file, or a cross-reference stream
// with the page dictionaries in one object stream.
const std::vector<std::uint8_t>& File(XrefKind kind) {
  static const std::vector<std::uint8_t> table = MakeSimplePdf(kPages, XrefKind::Table);
  static const std::vector<std::uint8_t> stream = MakeSimplePdf(kPages, XrefKind::Stream);
  return kind == XrefKind::Table ? table : stream;
}

void BM_Open(benchmark::State& state) {
  const auto kind = static_cast<XrefKind>(state.range(0));
  const auto& file = File(kind);
  std::size_t loaded = 0;
  for (auto _ : state) {
    auto document = nxpdf::pdf::OpenDocument(file, kLimit, {}, {}, {}, nullptr);
    if (!document) state.SkipWithError(document.message().c_str());
    loaded = document ? document->cached_object_count() : 0;
    benchmark::DoNotOptimize(document);
  }
  state.counters["objects_loaded"] = static_cast<double>(loaded);
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_Open)->Arg(static_cast<int>(XrefKind::Table))->Arg(static_cast<int>(XrefKind::Stream))
    ->Unit(benchmark::kMillisecond);

void BM_OpenAndReadPages(benchmark::State& state) {
  const auto kind = static_cast<XrefKind>(state.range(0));
  const auto& file = File(kind);
  std::size_t pages = 0;
  std::size_t loaded = 0;
  for (auto _ : state) {
    auto document = nxpdf::pdf::OpenDocument(file, kLimit, {}, {}, {}, nullptr);
    if (!document) {
      state.SkipWithError(document.message().c_str());
      break;
    }
    auto read = document->ReadPages();
    if (!read) {
      state.SkipWithError(read.message().c_str());
      break;
    }
    pages = read->size();
    loaded = document->cached_object_count();
    benchmark::DoNotOptimize(read);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["objects_loaded"] = static_cast<double>(loaded);
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OpenAndReadPages)->Arg(static_cast<int>(XrefKind::Table))->Arg(static_cast<int>(XrefKind::Stream))
    ->Unit(benchmark::kMillisecond);

}  // namespace
