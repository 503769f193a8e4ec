// Where words stand on a page as pdftotext -bbox reads them: of a fixture PDF
// itself, and of LibreOffice's rendering of the package converted from it,
// so a test can compare what a reader sees with the source.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"

namespace nxpdf::test {

// xMin, yMin, xMax, yMax in points from the page's top left, by word; a word
// that occurs more than once keeps its first place.
using WordBoxes = std::map<std::string, std::array<double, 4>>;

inline WordBoxes ParseWordBoxes(const std::string& bbox_html) {
  static const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  WordBoxes boxes;
  for (auto w = std::sregex_iterator(bbox_html.begin(), bbox_html.end(), word); w != std::sregex_iterator(); ++w)
    boxes.emplace((*w)[5], std::array<double, 4>{std::stod((*w)[1]), std::stod((*w)[2]), std::stod((*w)[3]),
                                                 std::stod((*w)[4])});
  return boxes;
}

// The source's words and the rendered package's words, in that order; none
// when soffice or pdftotext is missing or the rendering failed.
inline std::optional<std::array<WordBoxes, 2>> SourceAndRenderedWords(const std::vector<std::uint8_t>& pdf,
                                                                      const std::string& name) {
  if (!HasTool("soffice") || !HasTool("pdftotext") || !HasTool("unzip")) return std::nullopt;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("nxpdf-seen-" + name + "-" + std::to_string(::getpid()));
  if (!ConvertInFolder(pdf, dir)) return std::nullopt;
  int status = -1;
  const std::string source = RunCapturing("pdftotext -bbox '" + (dir / "in.pdf").string() + "' -", status);
  if (status == 0)
    RunCapturing("soffice --headless -env:UserInstallation=file://" + (dir / "lo").string() +
                     " --convert-to pdf --outdir '" + dir.string() + "' '" + (dir / "out.docx").string() +
                     "' >/dev/null 2>&1",
                 status);
  const std::string seen =
      status == 0 ? RunCapturing("pdftotext -bbox '" + (dir / "out.pdf").string() + "' -", status) : "";
  fs::remove_all(dir);
  if (status != 0) return std::nullopt;
  return std::array<WordBoxes, 2>{ParseWordBoxes(source), ParseWordBoxes(seen)};
}

}  // namespace nxpdf::test
