// The identity of one line of source text that survives from one conversion
// to the next: it keys every measurement a Word renderer reports back.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <utility>

namespace nxpdf::docx {

struct SourceLineKey {
  std::uint64_t page = 0;          // 0-based; written 1-based in files and reports
  std::uint64_t operation = 0;     // the source operation number of the source text
  std::uint64_t scalar_begin = 0;  // code points before the line's first non-blank character

  friend auto operator<=>(const SourceLineKey&, const SourceLineKey&) = default;
  friend bool operator==(const SourceLineKey&, const SourceLineKey&) = default;
};

// The key of an entry of a key set or of a map keyed by source line.
inline const SourceLineKey& KeyOf(const SourceLineKey& key) { return key; }
template <typename Value>
const SourceLineKey& KeyOf(const std::pair<const SourceLineKey, Value>& entry) {
  return entry.first;
}

// Whether every key of `keys` (a set or map keyed by source line) is in
// `within` (the same kinds).
template <typename Keys, typename Within>
bool AllKeysIn(const Keys& keys, const Within& within) {
  return std::all_of(keys.begin(), keys.end(), [&within](const auto& entry) { return within.contains(KeyOf(entry)); });
}

}  // namespace nxpdf::docx
