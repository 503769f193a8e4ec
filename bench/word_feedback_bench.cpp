// Parsing a width profile of 32 MiB and a layout feedback file of 64 MiB,
// generated to their size limits with records of every common kind. The
// byte rate is the figure to watch (at least 50 MB/s).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "docx/planning/metrics/layout_feedback.h"
#include "docx/planning/metrics/width_profile.h"

namespace {

// Pads with zeros to 64 lower-case hexadecimal digits, so Hex64(7) is 63 zeros and a 7; the 65th
// byte of the buffer takes the terminator.
std::string Hex64(std::uint64_t i) {
  char text[65];
  std::snprintf(text, sizeof text, "%064llx", static_cast<unsigned long long>(i));
  return text;
}

// 262,144 sample and context lines, languages long enough to fill 32 MiB.
std::string ProfileText() {
  std::string text = "NXPDF-WORD-WIDTH-PROFILE\t2\nrenderer\t" + Hex64(7) + "\n";
  const std::string language(36, 'x');
  for (std::uint64_t i = 0; i < 262144; ++i) {
    const std::string font = Hex64(i % 16);
    // The cast precedes the subtraction because `i` is unsigned: i = 3 gives -17, where 3 - 20 in
    // 64 bits would wrap to a huge number.
    const std::string common = font + "\t" + std::to_string(i % 2) + "\t0\t22\t" + std::to_string(50 + i % 500) +
                               "\t" + std::to_string(static_cast<int>(i % 40) - 20) + "\t" +
                               std::to_string(32 + i / 8000) + "\t5.25\t" + language + "-" +
                               std::to_string(i % 7) + "\t0";
    if (i % 8 == 0) {
      text += "context\t" + common + "\t" + Hex64(i) + "\t65\t" + Hex64(i + 1) + "\t66\n";
    } else {
      text += "sample\t" + common + "\n";
    }
    // Stops with fewer than 300 bytes left. The longest record, a context line, takes 273 bytes,
    // so the last one added cannot pass 32 MiB.
    if (text.size() > 33554432 - 300) break;
  }
  return text;
}

// 100,000 lines with limits and heights, and glyph observations up to 64 MiB.
std::string FeedbackText() {
  std::string text = "NXPDF-WORD-LAYOUT-FEEDBACK\t4\nsource\t" + Hex64(1) + "\nrenderer\t" + Hex64(2) +
                     "\nbaseline_document\t" + Hex64(3) + "\nwidth_profile\t-\n";
  for (std::uint64_t i = 0; i < 100000; ++i) {
    // The line, limit and height records of one `i` share this key: i = 1500 gives 2, 1500 and 45.
    const std::string key = std::to_string(1 + i / 1000) + "\t" + std::to_string(i) + "\t" + std::to_string(i % 97);
    text += "line\t" + key + "\t-1.25\t0.5\t3\n";
    text += "limit\t" + key + "\t-1\t1\t-2\t2\n";
    text += "height\t" + key + "\t" + std::to_string(200 + i % 100) + "\n";
  }
  const std::string font = Hex64(5);
  // Runs by size, not by count: a glyph line stays under 100 bytes, so the 200 held back keep the
  // text below 64 MiB.
  for (std::uint64_t i = 0; text.size() < 67108864 - 200; ++i) {
    text += "glyph\t" + std::to_string(1 + i / 100000) + "\t" + std::to_string(i) + "\t" +
            std::to_string(i % 1000) + "\t" + font + "\t0.125\n";
  }
  return text;
}

// A view, not a copy: `text` must outlive the span, as the local text of each benchmark does.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void BM_ParseWordWidthProfile(benchmark::State& state) {
  // Built before the loop, so the timing covers parsing and not the generation of the text.
  const std::string text = ProfileText();
  for (auto _ : state) {
    auto parsed = nxpdf::docx::ParseWordWidthProfile(Bytes(text));
    if (!parsed.has_value()) state.SkipWithError(parsed.message().c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["file_mib"] = static_cast<double>(text.size()) / 1048576.0;
}
BENCHMARK(BM_ParseWordWidthProfile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseWordLayoutFeedback(benchmark::State& state) {
  const std::string text = FeedbackText();
  for (auto _ : state) {
    auto parsed = nxpdf::docx::ParseWordLayoutFeedback(Bytes(text));
    if (!parsed.has_value()) state.SkipWithError(parsed.message().c_str());
    benchmark::DoNotOptimize(parsed);
  }
  // The library divides this total, bytes per pass times passes, by the elapsed time to get the
  // byte rate.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["file_mib"] = static_cast<double>(text.size()) / 1048576.0;
}
BENCHMARK(BM_ParseWordLayoutFeedback)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
