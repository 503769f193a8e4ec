// Page labels and outlines (bookmarks) of the catalog, read into flat lists
// that the page reading turns into labels, anchors and outline entries.
// Neither reader fails: defects are skipped with a warning once per kind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdf/destinations.h"
#include "syntax/filters.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

struct PageLabelRange {
  std::uint64_t firstPageIndex = 0;
  std::uint32_t style = 0;
  std::uint32_t firstNumber = 1;
  std::string prefix;
};

struct PageLabelNumbering {
  bool present = false;
  bool numbered = false;
  std::vector<PageLabelRange> ranges;
  std::vector<std::string> warnings;
};

PageLabelNumbering ReadPageLabels(const PdfDictionary& catalog, std::uint64_t page_count, std::uint64_t text_limit,
                                  const ObjectResolver& resolver);

struct PdfOutlineItem {
  std::string title;
  std::uint64_t level = 0;
  bool open = true;
  bool bold = false;
  bool italic = false;
  std::optional<std::array<std::uint8_t, 3>> color;
  std::optional<OutlineDestination> destination;
};

struct PdfOutlines {
  bool present = false;
  bool rootValid = false;
  std::vector<PdfOutlineItem> items;
  std::vector<std::string> warnings;
};

using DestinationResolver = std::function<std::optional<OutlineDestination>(const Object&)>;

inline constexpr std::uint32_t kMaxNavigationTreeDepth = 64;
inline constexpr std::uint64_t kMaxNavigationTreeNodes = 100000;

PdfOutlines ReadOutlines(const PdfDictionary& catalog, std::uint64_t text_limit, const ObjectResolver& resolver,
                         const DestinationResolver& destination_resolver);

}  // namespace nxpdf::pdf
