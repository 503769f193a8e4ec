// Story planning and the story layout of a single-column body that runs on
// across pages: 15 three-line paragraphs per page, the last of each page
// continued at the head of the next. The rate is pages per second, so a
// 200-page body should cost per page what a 20-page one does.
//
// BM_ConvertCjkStoryWithBreakFlags converts, in reflow mode, the PDF named
// by NXPDF_CJK_STORY_PDF (scripts/cjk-story-pdf.py writes one) with every
// text run marked as text that may break between its scalars, the runs that
// get a break opportunity between every two ideographs; the package goes to
// NXPDF_CJK_STORY_DOCX when that is set. Run alone under /usr/bin/time -v it
// gives the conversion's peak memory (scripts/cjk-peak.sh).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/converter.h"
#include "docx/planning/natural/story_flow.h"
#include "docx/planning/natural/story_layout_driver.h"
#include "pdf/interpreter/interpret_page.h"

namespace {

using nxpdf::docx::Document;
using nxpdf::docx::StoryParagraph;

constexpr double kPitch = 12.0;
constexpr int kParagraphsPerPage = 15;
constexpr double kFirstTop = 120.0;
constexpr double kStep = 40.0;

// Three lines of 10 pt text, `kPitch` apart, from `top`.
nxpdf::layout::Paragraph Prose(double top, int number) {
  nxpdf::layout::Paragraph paragraph;
  paragraph.left = 72.0;
  paragraph.top = top;
  paragraph.width = 468.0;
  paragraph.height = 3 * kPitch;
  paragraph.line_height = kPitch;
  for (int line = 0; line < 3; ++line) {
    nxpdf::layout::TextRun run;
    run.text = "Paragraph " + std::to_string(number) + " line " + std::to_string(line) + " of the running body text";
    run.left = 72.0;
    run.top = top + kPitch * line;
    run.width = line == 2 ? 200.0 : 468.0;
    run.height = kPitch;
    run.font_size = 10.0;
    run.font_family = "Liberation Serif";
    paragraph.runs.push_back(std::move(run));
  }
  return paragraph;
}

Document StoryBody(int pages) {
  Document document;
  document.pages.resize(static_cast<std::size_t>(pages));
  auto& flow = document.document_flow;
  flow.enabled = true;
  flow.top_margin = 72.0;
  flow.bottom_margin = 72.0;
  flow.left_margin = 72.0;
  flow.right_margin = 72.0;
  int number = 0;
  for (int page = 0; page < pages; ++page) {
    for (int i = 0; i < kParagraphsPerPage - 1; ++i) {
      const double top = kFirstTop + kStep * i;
      flow.text_containers.push_back({StoryParagraph{static_cast<std::uint64_t>(page), Prose(top, number++), 0, 0, {}}});
    }
    // The page's last paragraph runs on at the head of the next page.
    std::vector<StoryParagraph> continued{
        StoryParagraph{static_cast<std::uint64_t>(page), Prose(kFirstTop + kStep * (kParagraphsPerPage - 1), number), 0, 0, {}}};
    if (page + 1 < pages) {
      continued.push_back(StoryParagraph{static_cast<std::uint64_t>(page + 1), Prose(72.0, number), 0, 0, {}});
    }
    ++number;
    flow.text_containers.push_back(std::move(continued));
  }
  return document;
}

void BM_PlanStoryFlow(benchmark::State& state) {
  const Document document = StoryBody(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nxpdf::docx::PlanStoryFlow(document));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlanStoryFlow)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_StoryLayout(benchmark::State& state) {
  const Document document = StoryBody(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nxpdf::docx::BuildWordNaturalParagraphLayouts(document));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StoryLayout)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_ConvertCjkStoryWithBreakFlags(benchmark::State& state) {
  const char* path = std::getenv("NXPDF_CJK_STORY_PDF");
  if (path == nullptr) {
    state.SkipWithError("NXPDF_CJK_STORY_PDF names no PDF");
    return;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> pdf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (pdf.empty()) {
    state.SkipWithError("the PDF named by NXPDF_CJK_STORY_PDF cannot be read");
    return;
  }
  std::uint32_t pages = 0;
  for (auto _ : state) {
    nxpdf::pdf_to_docx::Converter converter;
    converter.text_flow_mode = 1;  // reflow
    converter.stages.interpret_page = [](const nxpdf::pdf::PageInput& input,
                                         nxpdf::pdf::FontResourcePolicy& policy) {
      nxpdf::core::Result<nxpdf::layout::Page> page = nxpdf::pdf::InterpretPage(input, policy);
      if (page.has_value()) {
        for (nxpdf::layout::TextRun& run : page.value().text_runs) run.break_flag = 1;
      }
      return page;
    };
    nxpdf::core::Result<nxpdf::pdf_to_docx::ConversionOutput> out = converter.ConvertPdfToDocx(pdf);
    if (!out.has_value()) {
      state.SkipWithError(out.message().c_str());
      return;
    }
    pages = out.value().converted_pages;
    if (const char* docx = std::getenv("NXPDF_CJK_STORY_DOCX")) {
      std::ofstream(docx, std::ios::binary)
          .write(reinterpret_cast<const char*>(out.value().docx.data()),
                 static_cast<std::streamsize>(out.value().docx.size()));
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_ConvertCjkStoryWithBreakFlags)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
