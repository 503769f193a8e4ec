// Interprets the pages of one PDF and prints the text of their runs in paint
// order, for comparing the interpreter's text with another extractor's
// (scripts/interp-similarity.py). A run that starts a new baseline starts a
// new line; a gap of more than a fifth of the size between two runs on one
// line becomes a space. Pages end with a form feed.
//
// With --fonts it prints instead one JSON line per page: for each Word family
// and style of its runs, whether the page embeds a program for it and how
// many characters other than white space are set in it
// (scripts/font-coverage.py).
//
//   nxpdf-dump-text [--fonts] [--pages N] [--password PW] file.pdf
//   exit 0 with the text on stdout; exit 1 with "error CODE MESSAGE" on stderr
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/interpreter/interpret_page.h"
#include "tool_pages.h"

namespace {

void PrintRuns(const nxpdf::layout::Page& page) {
  std::string out;
  const nxpdf::layout::TextRun* previous = nullptr;
  for (const nxpdf::layout::TextRun& run : page.text_runs) {
    if (previous) {
      const double size = std::max(previous->font_size, run.font_size);
      const double baseline_shift = std::abs(nxpdf::layout::EffectiveBaseline(run) -
                                             nxpdf::layout::EffectiveBaseline(*previous));
      if (baseline_shift > 0.5 * size) {
        out += '\n';
      } else if (run.left - (previous->left + previous->width) > 0.2 * size) {
        out += ' ';
      }
    }
    out += run.text;
    previous = &run;
  }
  out += "\n\f";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

std::size_t CountVisibleCharacters(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Lead bytes only, so each character counts once.
    if ((byte & 0xC0) != 0x80 && byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r') ++count;
  }
  return count;
}

void PrintFonts(const nxpdf::layout::Page& page, std::size_t number) {
  std::map<std::tuple<std::string, int, int>, std::pair<bool, std::size_t>> fonts;
  for (const nxpdf::layout::TextRun& run : page.text_runs) {
    const bool embedded = std::any_of(page.embedded_fonts.begin(), page.embedded_fonts.end(),
                                      [&run](const nxpdf::layout::EmbeddedFont& f) {
                                        return f.program != nullptr && f.name == run.font_family &&
                                               f.bold == run.bold && f.italic == run.italic;
                                      });
    auto& entry = fonts[{run.font_family, run.bold, run.italic}];
    entry.first = entry.first || embedded;
    entry.second += CountVisibleCharacters(run.text);
  }
  nlohmann::json line = {{"page", number}, {"fonts", nlohmann::json::array()}};
  for (const auto& [key, value] : fonts) {
    line["fonts"].push_back({{"family", std::get<0>(key)},
                             {"bold", std::get<1>(key)},
                             {"italic", std::get<2>(key)},
                             {"embedded", value.first},
                             {"chars", value.second}});
  }
  std::puts(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string password;
  std::size_t max_pages = 0;
  bool fonts = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc) {
      password = argv[++i];
    } else if (std::strcmp(argv[i], "--fonts") == 0) {
      fonts = true;
    } else if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
      max_pages = static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: nxpdf-dump-text [--fonts] [--pages N] [--password PW] file.pdf\n");
    return 2;
  }
  const auto opened = nxpdf::tools::OpenToolPages(path, password);
  if (!opened) return 1;
  const std::vector<nxpdf::pdf::PageInput>& pages = opened->pages;
  std::size_t count = pages.size();
  if (max_pages != 0 && max_pages < count) count = max_pages;
  for (std::size_t i = 0; i < count; ++i) {
    auto page = nxpdf::pdf::InterpretPage(pages[i], *opened->policy);
    if (!page) {
      std::fprintf(stderr, "error %d page %zu: %s\n", page.code(), i + 1, page.message().c_str());
      if (!fonts) std::fputs("\n\f", stdout);
      continue;
    }
    if (fonts) {
      PrintFonts(*page, i + 1);
      continue;
    }
    for (const std::string& warning : page->warnings) std::fprintf(stderr, "page %zu: %s\n", i + 1, warning.c_str());
    PrintRuns(*page);
  }
  return 0;
}
