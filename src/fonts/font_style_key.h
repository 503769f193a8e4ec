// The key of everything that is kept per font family and style: prepared
// embedded programs, Type 3 font variants, installed-font measurements.
#pragma once

#include <cstdint>
#include <string>

namespace nxpdf::fonts {

struct FontStyleKey {
  bool italic = false;
  bool bold = false;
  std::string family;

  friend bool operator==(const FontStyleKey&, const FontStyleKey&) = default;
};

// Family names byte by byte (a proper prefix first), then bold, then italic,
// false before true.
bool CompareFontStyleKey(const FontStyleKey& a, const FontStyleKey& b);

inline bool operator<(const FontStyleKey& a, const FontStyleKey& b) { return CompareFontStyleKey(a, b); }

}  // namespace nxpdf::fonts
