// An outline (bookmark) entry. The PDF reader fills these while reading the
// document's outline, and the driver moves them into the planned Word
// document unchanged (docx::Document::outline).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nxpdf::pdf {

struct OutlineColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool present = false;
};

// One outline item, flattened with its level. Field names are the attribute
// names of the outline part.
struct OutlineEntry {
  std::string title;
  std::uint64_t level = 0;
  bool open = false;
  bool bold = false;
  bool italic = false;
  OutlineColor color;
  std::string view;
  std::optional<double> sourceLeft;
  std::optional<double> sourceTop;
  std::optional<std::uint64_t> sourcePage;  // 0-based among the PDF's pages
  std::optional<std::uint64_t> wordPage;    // 0-based among the converted pages
  std::optional<double> wordX;
  std::optional<double> wordY;
  std::string bookmark;
};

}  // namespace nxpdf::pdf
