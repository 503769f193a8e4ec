// PDF destinations as Word bookmarks. Word has no positioned bookmarks: one
// sits between runs, so each anchor is attached to the Word text line nearest
// its position, and the ones that find no line go to the start of their page.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "docx/model/document.h"
#include "docx/write/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

// (paint order, x, top) of the first run of a Word line, compared exactly.
using BookmarkLineKey = std::tuple<std::uint64_t, double, double>;
// An anchor with its `w:id`.
using PlacedBookmark = std::pair<layout::BookmarkAnchor, std::uint32_t>;

struct PageBookmarks {
  std::vector<PlacedBookmark> unplaced;
  std::map<BookmarkLineKey, std::vector<PlacedBookmark>> placed;
};

using BookmarkPlacement = std::map<std::uint64_t, PageBookmarks>;

// A candidate Word line of a page, in points.
struct LineBox {
  const layout::TextRun* first_run = nullptr;
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// Places the anchors of every page (`anchors[page]`) on the page's line boxes
// (`lines[page]`, missing pages have none). Ids count on from `page_count`
// across pages, so they never meet the page bookmarks' ids.
BookmarkPlacement PlaceAnchorsOnLineBoxes(std::span<const std::vector<layout::BookmarkAnchor>> anchors,
                                          std::span<const std::vector<LineBox>> lines,
                                          std::uint32_t page_count);

// The placement of every page's bookmark anchors on the Word lines of the
// body. Only flowing text has Word lines of known position; a page-locked
// page has none, so its anchors go to the start of the page.
BookmarkPlacement PlaceBookmarksOnLines(const Document& document);
// The page's anchors that found no line; empty for a page without an entry.
std::span<const PlacedBookmark> FindPageBookmarks(const BookmarkPlacement& placement,
                                                  std::uint64_t page);
// The anchors placed on the line that starts with `run`.
std::span<const PlacedBookmark> FindRunBookmarks(const BookmarkPlacement& placement,
                                                 std::uint64_t page, const layout::TextRun& run);

// Collapsed points: each start directly followed by its end.
void WriteBookmarks(WordXmlStream& stream, std::span<const PlacedBookmark> bookmarks);
// "nxpdf_page_<n>" with the 0-based page index as id, then the page's
// unplaced anchors.
void WritePageBookmark(WordXmlStream& stream, const BookmarkPlacement& placement, std::uint64_t page);

}  // namespace nxpdf::docx
