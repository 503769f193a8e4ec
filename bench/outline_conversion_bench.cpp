// Converting CFF programs to TrueType for Word: a whole Latin font and a
// 2,000-glyph CID-keyed CJK subset. The "per_glyph" counter is the time per
// glyph of the source.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "docx/fonts/outline_conversion.h"
#include "docx/fonts/outline_fixture_fonts.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::uint64_t kPolicyBudget = 33554432;

// The CJK subset is made once with python3-fonttools in a folder of the
// temporary directory.
Bytes CjkSubset() {
  auto folder = nxpdf::test::FixtureDirectory(
      fs::temp_directory_path() / "nxpdf-bench", "outline-cjk", [](const fs::path& dir) {
        const std::string python = nxpdf::test::kOutlineFixturePython;
        return fs::exists(nxpdf::test::kNotoCjkCollection) &&
               nxpdf::test::WriteFixtureText(dir / "cjk.py", nxpdf::test::kCjkSubsetScript) &&
               nxpdf::test::RunQuietly(python + " " + (dir / "cjk.py").string() + " " +
                                       nxpdf::test::kNotoCjkCollection + " " + (dir / "cjk2000.otf").string() +
                                       " 2000");
      });
  return folder ? nxpdf::test::ReadFontFile(*folder / "cjk2000.otf") : Bytes{};
}

void Convert(benchmark::State& state, const Bytes& program) {
  if (program.empty()) {
    state.SkipWithError("font not available");
    return;
  }
  const long glyphs = nxpdf::test::ReadWithFreeType(program).glyph_count;
  for (auto _ : state) {
    double space_em = 0;
    auto converted = nxpdf::docx::ConvertEmbeddedFontOutlines(program, &space_em, kPolicyBudget);
    if (!converted) {
      state.SkipWithError(converted.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(converted->data());
  }
  state.counters["glyphs"] = static_cast<double>(glyphs);
  state.counters["per_glyph"] = benchmark::Counter(static_cast<double>(glyphs),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_ConvertNimbusSans(benchmark::State& state) {
  static const Bytes program =
      fs::exists(nxpdf::test::kNimbusSans) ? nxpdf::test::ReadFontFile(nxpdf::test::kNimbusSans) : Bytes{};
  Convert(state, program);
}
BENCHMARK(BM_ConvertNimbusSans)->Unit(benchmark::kMillisecond);

void BM_ConvertCjkSubset2000(benchmark::State& state) {
  static const Bytes program = CjkSubset();
  Convert(state, program);
}
BENCHMARK(BM_ConvertCjkSubset2000)->Unit(benchmark::kMillisecond);

}  // namespace
