// Opening a PDF for the developer tools that interpret its pages the way a
// conversion does: the DOCX font policy, a 512 MiB memory limit, and all
// page inputs read up front (with `content` kDeferred, a page's content
// streams and resources wait for Document::LoadPageContent, as on a page
// worker).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "docx/fonts/font_policy.h"
#include "pdf/document.h"

namespace nxpdf::tools {

struct ToolPages {
  std::shared_ptr<docx::DocxFontPolicy> policy;
  std::optional<pdf::Document> document;
  std::vector<pdf::PageInput> pages;
  // CPU milliseconds of this thread spent reading the page inputs (page
  // tree, shared resources and, unless deferred, the content).
  double read_pages_ms = 0.0;
};

inline double ThreadCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// What two back-to-back readings of the thread clock measure with nothing
// between them: the reading is a system call of about a microsecond, which
// every timed interval carries once. Small pages are timed in tens of
// microseconds, so the share matters there; the least of many tries is the
// clock's own cost, measured once per process.
inline double ThreadCpuClockCostMilliseconds() {
  static const double cost = [] {
    double least = INFINITY;
    for (int i = 0; i < 256; ++i) {
      const double start = ThreadCpuMilliseconds();
      least = std::min(least, ThreadCpuMilliseconds() - start);
    }
    return least;
  }();
  return cost;
}

// The opened file and its pages; on failure prints "error CODE MESSAGE" on
// stderr and gives nothing.
inline std::unique_ptr<ToolPages> OpenToolPages(const char* path, std::string_view password,
                                                pdf::PageContentReading content = pdf::PageContentReading::kNow) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "error 1 cannot read the file\n");
    return nullptr;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto opened = std::make_unique<ToolPages>();
  opened->policy = std::make_shared<docx::DocxFontPolicy>();
  const auto* pw = reinterpret_cast<const std::uint8_t*>(password.data());
  auto document = pdf::OpenDocument(std::move(bytes), 512ull << 20, {pw, password.size()}, {}, {}, opened->policy);
  if (!document) {
    std::fprintf(stderr, "error %d %s\n", document.code(), document.message().c_str());
    return nullptr;
  }
  opened->document.emplace(std::move(document).value());
  const double start = ThreadCpuMilliseconds();
  auto pages = opened->document->ReadPages(content);
  opened->read_pages_ms = ThreadCpuMilliseconds() - start;
  if (!pages) {
    std::fprintf(stderr, "error %d %s\n", pages.code(), pages.message().c_str());
    return nullptr;
  }
  opened->pages = std::move(pages).value();
  return opened;
}

}  // namespace nxpdf::tools
