// Proofs that a paragraph continues across a page boundary, one per page.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "docx/document.h"

namespace nxpdf::docx {

struct PageContinuation {
  bool enabled = false;
  std::string fallback_reason;
  std::int64_t first_before_twips = 0;
  double source_tail = 0.0;
  double section_top = 0.0;
  bool keep_first_with_next = false;
};

std::vector<PageContinuation> ProveParagraphBoundaries(const Document& document);

}  // namespace nxpdf::docx
