// The words of a PDF with their boxes as pdftotext -bbox reads them, and the
// words LibreOffice draws for the Word package converted from a PDF: what a
// reader of either sees, read by tools outside the engine.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"

namespace nxpdf::test {

// A word's box in points from the page's top left, as pdftotext gives it.
struct BoxedWord {
  std::string text;
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  int page = 0;  // from 0
};

// The text of an XML character-data run with pdftotext's escapes undone.
inline std::string UnescapeXmlText(const std::string& text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, letter] : kEntities) {
        const std::string_view e(entity);
        if (text.compare(i, e.size(), e) == 0) {
          out += letter;
          i += e.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// The words of the PDF at `path`, page by page, and with `pages` how many
// pages it has, blank ones too; none when pdftotext is missing or fails.
inline std::optional<std::vector<BoxedWord>> PdfWords(const std::filesystem::path& path, int* pages = nullptr) {
  if (!HasTool("pdftotext")) return std::nullopt;
  int status = -1;
  const std::string xml = RunCapturing("pdftotext -bbox '" + path.string() + "' - 2>/dev/null", status);
  if (status != 0) return std::nullopt;
  static const std::regex item(
      "<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>");
  std::vector<BoxedWord> words;
  int page = -1;
  for (auto m = std::sregex_iterator(xml.begin(), xml.end(), item); m != std::sregex_iterator(); ++m) {
    if (!(*m)[1].matched) {
      ++page;
      continue;
    }
    words.push_back({UnescapeXmlText((*m)[5]), std::stod((*m)[1]), std::stod((*m)[2]), std::stod((*m)[3]),
                     std::stod((*m)[4]), page});
  }
  if (pages != nullptr) *pages = page + 1;
  return words;
}

// The words of `pdf` itself and of LibreOffice's rendering of the package
// converted from it in the default mode (or `text_flow_mode`), and with `gray` both first pages
// drawn by pdftoppm at 72 dpi in gray (binary PGM). None when soffice,
// pdftotext or (with `gray`) pdftoppm is missing (a failed conversion is a
// failed expectation besides).
struct RenderedPair {
  std::vector<BoxedWord> source;
  std::vector<BoxedWord> rendered;
  // pdftotext's plain text of either, in reading order (a right-to-left
  // word's letters as a reader reads them, where -bbox gives them as painted).
  std::string source_text;
  std::string rendered_text;
  std::string source_gray;
  std::string rendered_gray;
  int rendered_pages = 0;  // blank ones too
};

inline std::optional<RenderedPair> SourceAndRenderedWords(const std::vector<std::uint8_t>& pdf,
                                                          const std::string& name, bool gray = false,
                                                          int text_flow_mode = 0) {
  if (!HasTool("soffice") || !HasTool("pdftotext") || (gray && !HasTool("pdftoppm"))) return std::nullopt;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("nxpdf-render-" + name + "-" + std::to_string(::getpid()));
  if (!ConvertInFolder(pdf, dir, nullptr, text_flow_mode)) {
    fs::remove_all(dir);
    return std::nullopt;
  }
  int status = -1;
  RunCapturing("soffice --headless -env:UserInstallation=file://" + (dir / "lo").string() +
                   " --convert-to pdf --outdir '" + dir.string() + "' '" + (dir / "out.docx").string() +
                   "' >/dev/null 2>&1",
               status);
  std::optional<std::vector<BoxedWord>> source = PdfWords(dir / "in.pdf");
  std::optional<std::vector<BoxedWord>> rendered;
  int rendered_pages = 0;
  if (status == 0) rendered = PdfWords(dir / "out.pdf", &rendered_pages);
  std::string source_gray, rendered_gray;
  const auto draw = [&](const char* file, std::string& out) {
    int drawn = -1;
    out = RunCapturing("pdftoppm -gray -r 72 -f 1 -l 1 '" + (dir / file).string() + "' 2>/dev/null", drawn);
    return drawn == 0;
  };
  const bool drawn = !gray || (rendered && draw("in.pdf", source_gray) && draw("out.pdf", rendered_gray));
  const auto plain = [&](const char* file) {
    int read = -1;
    std::string text = RunCapturing("pdftotext -enc UTF-8 '" + (dir / file).string() + "' - 2>/dev/null", read);
    return read == 0 ? text : std::string();
  };
  std::string source_text = plain("in.pdf");
  std::string rendered_text = rendered ? plain("out.pdf") : std::string();
  fs::remove_all(dir);
  if (!source || !rendered || !drawn) return std::nullopt;
  return RenderedPair{std::move(*source),      std::move(*rendered),    std::move(source_text), std::move(rendered_text),
                      std::move(source_gray), std::move(rendered_gray), rendered_pages};
}

// Each word's first place, by word: xMin, yMin, xMax, yMax in points from the
// page's top left.
using WordBoxes = std::map<std::string, std::array<double, 4>>;

inline WordBoxes FirstPlaces(const std::vector<BoxedWord>& words) {
  WordBoxes boxes;
  for (const BoxedWord& w : words) boxes.emplace(w.text, std::array<double, 4>{w.x_min, w.y_min, w.x_max, w.y_max});
  return boxes;
}

// The source's and the rendered package's words by their first places, in
// that order; none when soffice or pdftotext is missing or the rendering
// failed.
inline std::optional<std::array<WordBoxes, 2>> SourceAndRenderedPlaces(const std::vector<std::uint8_t>& pdf,
                                                                       const std::string& name) {
  const std::optional<RenderedPair> pair = SourceAndRenderedWords(pdf, name);
  if (!pair) return std::nullopt;
  return std::array<WordBoxes, 2>{FirstPlaces(pair->source), FirstPlaces(pair->rendered)};
}

}  // namespace nxpdf::test
