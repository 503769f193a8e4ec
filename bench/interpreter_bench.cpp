// Pages per second of the content interpreter alone, on one thread: a
// generated 100-page document of dense text (plain and kerned strings, two
// fonts, colour and word-spacing changes, a ruled box per page) is opened and
// its pages read once; each iteration interprets every page.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "docx/fonts/font_policy.h"
#include "pdf/document.h"
#include "pdf/interpreter/interpret_page.h"
#include "support/pdf_writer.h"

namespace {

// A PDF is generated in memory, opened and split into page inputs before the timed loop, which
// then only runs the interpreter over those inputs. The font policy used to open the document is
// also the one given to the interpreter. Any failure ends the benchmark with its message.
constexpr int kPages = 100;

std::string PageContent(int page) {
  std::string content = "q 0.9 0.9 0.9 rg 60 60 492 672 re f Q 0.5 w 60 60 492 672 re S\n";
  // T* and ' move down by the 12 pt set with TL. Each case below moves down exactly once, so 55
  // lines lead from 730 to 730 - 660 = 70, still above the box's lower edge at 60.
  content += "BT /F1 10 Tf 12 TL 72 730 Td\n";
  for (int line = 0; line < 55; ++line) {
    const std::string n = std::to_string(page * 100 + line);
    switch (line % 5) {
      case 0:
        content += "(Paragraph " + n + ": the quick brown fox jumps over the lazy dog again.) Tj T*\n";
        break;
      case 1:
        // TJ numbers are thousandths of the font size and are subtracted from the position: at 10
        // pt, -250 opens a 2.5 pt gap that stands for a space, while 20 pulls the next piece 0.2
        // pt closer.
        content += "[(Ke) 20 (rned) -250 (text) 30 (with) -250 (adjust) 15 (ments) -250 (line " + n + ")] TJ T*\n";
        break;
      case 2:
        // Font and colour persist in the graphics state, so they are set back here, as the word
        // spacing is in the next case; otherwise later lines would inherit them.
        content += "/F2 10 Tf 0.2 0.3 0.6 rg (Bold heading " + n + " in colour) Tj /F1 10 Tf 0 g T*\n";
        break;
      case 3:
        content += "2 Tw (Justified words spread by word spacing " + n + " across the line) Tj 0 Tw T*\n";
        break;
      default:
        // The ' operator moves to the next line before it shows the string, which is why this case
        // has no T*.
        content += "(Numbers 3.14159 2.71828 1.41421 and punctuation; \\(brackets\\) " + n + ".) ' \n";
        break;
    }
  }
  content += "ET\n";
  return content;
}

std::vector<std::uint8_t> MakeTextDocument() {
  nxpdf::test::PdfWriter w;
  const std::uint32_t first_page = 5;
  // Objects 1 to 4 are the catalog, page tree and fonts; with 100 pages, the pages take 5 to 104
  // and their contents 105 to 204.
  const std::uint32_t first_content = first_page + kPages;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>");
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(first_page + i) + " 0 R ";
  // The page box and the fonts stand on the tree node and are inherited, so the page objects need
  // only a parent and contents.
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) +
                  " /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>");
  for (int i = 0; i < kPages; ++i) {
    w.Object(first_page + i, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(first_content + i) + " 0 R >>");
    w.Stream(first_content + i, "", PageContent(i), true);
  }
  w.EndRevision();
  return w.Bytes();
}

void BM_InterpretTextPages(benchmark::State& state) {
  auto policy = std::make_shared<nxpdf::docx::DocxFontPolicy>();
  auto document = nxpdf::pdf::OpenDocument(MakeTextDocument(), 512ull << 20, {}, {}, {}, policy);
  if (!document) {
    state.SkipWithError(document.message().c_str());
    return;
  }
  auto pages = document->ReadPages();
  if (!pages) {
    state.SkipWithError(pages.message().c_str());
    return;
  }
  std::size_t runs = 0;
  for (auto _ : state) {
    // Starting again from zero leaves the count of one full pass, so runs per page does not depend
    // on the number of iterations.
    runs = 0;
    for (const nxpdf::pdf::PageInput& input : *pages) {
      auto page = nxpdf::pdf::InterpretPage(input, *policy);
      if (!page) {
        state.SkipWithError(page.message().c_str());
        return;
      }
      runs += page->text_runs.size();
      benchmark::DoNotOptimize(page);
    }
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * pages->size()), benchmark::Counter::kIsRate);
  state.counters["runs/page"] = static_cast<double>(runs) / static_cast<double>(pages->size());
}
BENCHMARK(BM_InterpretTextPages)->Unit(benchmark::kMillisecond);

}  // namespace
