// Opening a PDF for the developer tools that interpret its pages the way a
// conversion does: the DOCX font policy, a 512 MiB memory limit, and all
// page inputs read up front.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/font_policy.h"
#include "pdf/document.h"

namespace nxpdf::tools {

struct ToolPages {
  std::shared_ptr<pdf_to_docx::DocxFontPolicy> policy;
  std::optional<pdf::Document> document;
  std::vector<pdf::PageInput> pages;
};

// The opened file and its pages; on failure prints "error CODE MESSAGE" on
// stderr and gives nothing.
inline std::unique_ptr<ToolPages> OpenToolPages(const char* path, std::string_view password) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "error 1 cannot read the file\n");
    return nullptr;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto opened = std::make_unique<ToolPages>();
  opened->policy = std::make_shared<pdf_to_docx::DocxFontPolicy>();
  const auto* pw = reinterpret_cast<const std::uint8_t*>(password.data());
  auto document = pdf::OpenDocument(std::move(bytes), 512ull << 20, {pw, password.size()}, {}, {}, opened->policy);
  if (!document) {
    std::fprintf(stderr, "error %d %s\n", document.code(), document.message().c_str());
    return nullptr;
  }
  opened->document.emplace(std::move(document).value());
  auto pages = opened->document->ReadPages();
  if (!pages) {
    std::fprintf(stderr, "error %d %s\n", pages.code(), pages.message().c_str());
    return nullptr;
  }
  opened->pages = std::move(pages).value();
  return opened;
}

}  // namespace nxpdf::tools
