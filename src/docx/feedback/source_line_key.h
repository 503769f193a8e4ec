// The identity of one line of source text that survives from one conversion
// to the next: it keys every measurement a Word renderer reports back.
#pragma once

#include <compare>
#include <cstdint>

namespace nxpdf::docx {

struct SourceLineKey {
  std::uint64_t page = 0;          // 0-based; written 1-based in files and reports
  std::uint64_t operation = 0;     // the source operation number of the source text
  std::uint64_t scalar_begin = 0;  // code points before the line's first non-blank character

  friend auto operator<=>(const SourceLineKey&, const SourceLineKey&) = default;
  friend bool operator==(const SourceLineKey&, const SourceLineKey&) = default;
};

}  // namespace nxpdf::docx
