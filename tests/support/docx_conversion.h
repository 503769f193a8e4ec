// Converting a fixture PDF through the public API and reading a part of the
// Word package back with unzip, for tests that check what reaches Word.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nxpdf.h"
#include "support/external_tool.h"

namespace nxpdf::test {

// What a conversion through the public API left behind: its warnings and
// the parts of the package by name.
struct ConvertedPackage {
  std::vector<std::string> warnings;
  std::map<std::string, std::string> parts;
};

// How many times `what` occurs in `text`, without overlaps.
inline std::size_t CountOccurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Converts `pdf` with default options into `dir`/out.docx and reads the
// warnings back; false (after a failed expectation) when it fails.
inline bool ConvertInFolder(const std::vector<std::uint8_t>& pdf, const std::filesystem::path& dir,
                            std::vector<std::string>* warnings = nullptr, int text_flow_mode = 0) {
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.pdf").string(), out = (dir / "out.docx").string();
  std::FILE* f = std::fopen(in.c_str(), "wb");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot write " << in;
    return false;
  }
  std::fwrite(pdf.data(), 1, pdf.size(), f);
  std::fclose(f);
  nxpdf_converter* converter = nullptr;
  if (nxpdf_create(nullptr, &converter) != NXPDF_OK) {
    ADD_FAILURE() << "nxpdf_create failed";
    return false;
  }
  nxpdf_status status = nxpdf_set_text_flow_mode(converter, text_flow_mode);
  if (status == NXPDF_OK) status = nxpdf_convert_file(converter, in.c_str(), out.c_str());
  if (status == NXPDF_OK && warnings != nullptr) {
    nxpdf_report report{};
    report.struct_size = sizeof report;
    report.version = 1;
    if (nxpdf_get_report(converter, &report) == NXPDF_OK) {
      for (std::uint32_t i = 0; i < report.warnings; ++i) {
        std::string text(nxpdf_get_warning(converter, i, nullptr, 0), '\0');
        nxpdf_get_warning(converter, i, text.data(), text.size() + 1);
        warnings->push_back(std::move(text));
      }
    }
  }
  nxpdf_destroy(converter);
  if (status != NXPDF_OK) ADD_FAILURE() << "conversion status " << status;
  return status == NXPDF_OK;
}

// The text of `part` of the package converted from `pdf` with default
// options (text flow mode 0 unless `text_flow_mode` says otherwise); none
// (after a failed expectation) when the conversion or unzip fails. `name`
// keeps concurrent tests' temporary folders apart.
inline std::optional<std::string> ConvertAndReadPart(const std::vector<std::uint8_t>& pdf, const std::string& name,
                                                     const std::string& part = "word/document.xml",
                                                     int text_flow_mode = 0) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("nxpdf-" + name + "-" + std::to_string(::getpid()));
  const bool converted = ConvertInFolder(pdf, dir, nullptr, text_flow_mode);
  int unzip_status = -1;
  std::string text;
  if (converted) text = RunCapturing("unzip -p '" + (dir / "out.docx").string() + "' '" + part + "'", unzip_status);
  fs::remove_all(dir);
  if (!converted || unzip_status != 0) {
    if (converted) ADD_FAILURE() << "unzip status " << unzip_status;
    return std::nullopt;
  }
  return text;
}

// The warnings and every part of the package converted from `pdf`.
inline std::optional<ConvertedPackage> ConvertAndReadPackage(const std::vector<std::uint8_t>& pdf,
                                                             const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("nxpdf-" + name + "-" + std::to_string(::getpid()));
  const std::string out = (dir / "out.docx").string();
  ConvertedPackage package;
  bool ok = ConvertInFolder(pdf, dir, &package.warnings);
  int status = -1;
  const std::string listing = ok ? RunCapturing("unzip -Z1 '" + out + "'", status) : std::string();
  ok = ok && status == 0;
  std::size_t start = 0;
  while (ok && start < listing.size()) {
    const std::size_t end = std::min(listing.find('\n', start), listing.size());
    const std::string entry = listing.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    std::string pattern;  // unzip takes names as patterns: "[" opens a class
    for (char c : entry) pattern += c == '[' ? std::string("[[]") : std::string(1, c);
    package.parts[entry] = RunCapturing("unzip -p '" + out + "' '" + pattern + "'", status);
    ok = status == 0;
  }
  fs::remove_all(dir);
  if (!ok) {
    ADD_FAILURE() << "unzip failed on the package of " << name;
    return std::nullopt;
  }
  return package;
}

}  // namespace nxpdf::test
