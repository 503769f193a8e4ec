// Converting a fixture PDF through the public API and reading a part of the
// Word package back with unzip, for tests that check what reaches Word.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "nxpdf.h"
#include "support/external_tool.h"

namespace nxpdf::test {

// The text of `part` of the package converted from `pdf` with default
// options (text flow mode 0 unless `text_flow_mode` says otherwise); none
// (after a failed expectation) when the conversion or unzip fails. `name`
// keeps concurrent tests' temporary folders apart.
inline std::optional<std::string> ConvertAndReadPart(const std::vector<std::uint8_t>& pdf, const std::string& name,
                                                     const std::string& part = "word/document.xml",
                                                     int text_flow_mode = 0) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("nxpdf-" + name + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string in = (dir / "in.pdf").string(), out = (dir / "out.docx").string();
  std::FILE* f = std::fopen(in.c_str(), "wb");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot write " << in;
    return std::nullopt;
  }
  std::fwrite(pdf.data(), 1, pdf.size(), f);
  std::fclose(f);
  nxpdf_converter* converter = nullptr;
  if (nxpdf_create(nullptr, &converter) != NXPDF_OK) {
    ADD_FAILURE() << "nxpdf_create failed";
    fs::remove_all(dir);
    return std::nullopt;
  }
  nxpdf_status status = nxpdf_set_text_flow_mode(converter, text_flow_mode);
  if (status == NXPDF_OK) status = nxpdf_convert_file(converter, in.c_str(), out.c_str());
  nxpdf_destroy(converter);
  int unzip_status = -1;
  std::string text;
  if (status == NXPDF_OK) text = RunCapturing("unzip -p '" + out + "' '" + part + "'", unzip_status);
  fs::remove_all(dir);
  if (status != NXPDF_OK || unzip_status != 0) {
    ADD_FAILURE() << "conversion status " << status << ", unzip status " << unzip_status;
    return std::nullopt;
  }
  return text;
}

}  // namespace nxpdf::test
