// Cost of the Word width plan on a page of text: recording (measuring every
// run in its face and choosing its split) and solving every width group.
// The page has 60 lines of 12 words, each line one anchored group whose
// words sit a little off their measured advances, so that most groups need
// the refinement. The face is DejaVu Sans (fonts-dejavu-core).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/placement/word_plan.h"
#include "layout/page.h"

namespace {

using nxpdf::docx::Document;
using nxpdf::docx::WordPlan;
using nxpdf::layout::TextRun;

constexpr const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kLines = 60;
constexpr int kWords = 12;

Document PageDocument() {
  Document document;
  document.pages.emplace_back();
  std::ifstream in(kFace, std::ios::binary);
  nxpdf::layout::EmbeddedFont font;
  font.name = "DejaVu Sans";
  font.program = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                    std::istreambuf_iterator<char>());
  document.pages[0].embedded_fonts.push_back(font);
  return document;
}

// Word w of line l: 4 to 9 letters, starting 52 pt apart.
TextRun Word(int line, int w) {
  static const char* const kWordsText[] = {"width", "plan", "glyphs", "anchored", "source", "measure",
                                           "fitting", "scale", "spacing", "group", "target", "runs"};
  TextRun run;
  run.text = kWordsText[(line + w) % 12];
  run.font_family = "DejaVu Sans";
  run.font_size = 10.0;
  run.left = 72.0 + 52.0 * w;
  run.width = 6.0 * static_cast<double>(run.text.size()) + 0.013 * (line % 7);
  auto geometry = std::make_shared<TextRun::SourceGeometry>();
  geometry->glyph_count = run.text.size();
  geometry->origin = {run.left, 100.0 + 12.0 * line};
  geometry->baseline_point = geometry->origin;
  run.source_geometry = geometry;
  run.source_text = std::make_shared<const TextRun::SourceText>(
      TextRun::SourceText{0, static_cast<std::uint64_t>(line * kWords + w + 1), run.text, run.font_family,
                          run.left, run.width, geometry});
  return run;
}

void RecordPage(WordPlan& plan, const std::vector<TextRun>& runs) {
  for (int line = 0; line < kLines; ++line) {
    const double last_end = runs[line * kWords + kWords - 1].left + runs[line * kWords + kWords - 1].width;
    const auto group = AddWidthGroup(plan, last_end - 72.0, 72.0);
    for (int w = 0; w < kWords; ++w) {
      const TextRun& run = runs[line * kWords + w];
      RecordWidthRun(plan, group, run, run.text, 0.0, nullptr);
    }
  }
}

std::vector<TextRun> PageRuns() {
  std::vector<TextRun> runs;
  for (int line = 0; line < kLines; ++line) {
    for (int w = 0; w < kWords; ++w) runs.push_back(Word(line, w));
  }
  return runs;
}

// Measuring and recording the page's 720 runs into a fresh plan.
void BM_RecordWidthRuns(benchmark::State& state) {
  const Document document = PageDocument();
  const std::vector<TextRun> runs = PageRuns();
  for (auto _ : state) {
    auto plan = nxpdf::docx::CreateWordPlan(document, false);
    RecordPage(*plan, runs);
    benchmark::DoNotOptimize(plan->runs.data());
  }
  state.counters["runs"] = kLines * kWords;
}
BENCHMARK(BM_RecordWidthRuns)->Unit(benchmark::kMillisecond);

// Solving the page's 60 groups; the plan is rebuilt outside the timing.
void BM_SolveWidthGroups(benchmark::State& state) {
  const Document document = PageDocument();
  const std::vector<TextRun> runs = PageRuns();
  std::uint64_t refined = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto plan = nxpdf::docx::CreateWordPlan(document, false);
    RecordPage(*plan, runs);
    state.ResumeTiming();
    benchmark::DoNotOptimize(nxpdf::docx::SolveWidthGroups(*plan).has_value());
    refined = plan->width_refinements.size();
  }
  state.counters["groups"] = kLines;
  state.counters["refined_groups"] = static_cast<double>(refined);
}
BENCHMARK(BM_SolveWidthGroups)->Unit(benchmark::kMillisecond);

}  // namespace
