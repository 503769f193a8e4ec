/*
 * Gives anchors bookmark ids and finds them again while the XML is written.
 * PlaceAnchorsOnLineBoxes files each anchor under its page, either by the key of a line's first
 * run or in the page's unplaced list. The Find functions look up that result, and
 * WritePageBookmark writes the unplaced anchors right after the page's own bookmark. The placement
 * holds copies of the anchors, but the spans handed out point into it, so it must outlive them and
 * stay unchanged while they are used.
 */
#include "docx/write/bookmarks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "docx/write/xml_escape.h"

namespace nxpdf::docx {
namespace {

// The line a destination points at: the vertical distance counts most, and a
// line that starts above the destination pays a penalty, because a reader
// jumping there expects the text at or just below the target.
const LineBox* ChooseLine(const layout::BookmarkAnchor& anchor, const std::vector<LineBox>& boxes) {
  if (!std::isfinite(anchor.x) || !std::isfinite(anchor.y) || boxes.empty()) return nullptr;
  const LineBox* best = nullptr;
  double best_score = std::numeric_limits<double>::infinity();
  double best_vertical = std::numeric_limits<double>::infinity();
  for (const LineBox& box : boxes) {
    // An x of 0 or less switches the horizontal term off; otherwise the distance is 0 anywhere
    // between the line's left and right edges.
    const double horizontal =
        anchor.x > 0.0 ? std::max({box.left - anchor.x, anchor.x - box.right, 0.0}) : 0.0;
    const double vertical = std::fabs(anchor.y - box.top);
    double cost = vertical;
    // For an anchor at y 100, a 12 pt line at top 90 costs 10 + 36 = 46, so a line at top 130 with
    // cost 30 wins although it is farther away. Up to 1.5 above the anchor still counts as level
    // with it.
    if (box.top < anchor.y - 1.5) {
      const double size = box.first_run ? box.first_run->font_size : 0.0;
      cost += std::max(3.0 * size, 24.0);
    }
    const double score = cost * cost + horizontal * horizontal;
    if (best == nullptr || score < best_score || (score == best_score && vertical < best_vertical)) {
      best = &box;
      best_score = score;
      best_vertical = vertical;
    }
  }
  return best;
}

// Placing and lookup both build the key here, and the doubles must match exactly, so a run's
// position and paint order may not change between the two.
BookmarkLineKey KeyOf(const layout::TextRun& run) { return {run.paint_order, run.left, run.top}; }

}  // namespace

BookmarkPlacement PlaceAnchorsOnLineBoxes(std::span<const std::vector<layout::BookmarkAnchor>> anchors,
                                          std::span<const std::vector<LineBox>> lines,
                                          std::uint32_t page_count) {
  static const std::vector<LineBox> kNoLines;
  BookmarkPlacement placement;
  // Page bookmarks use the ids 0 to page_count - 1. With 3 pages the first anchor gets 3, and the
  // count runs on across pages, placed or not.
  std::uint32_t next_id = page_count;
  for (std::size_t page = 0; page < anchors.size(); ++page) {
    if (anchors[page].empty()) continue;
    PageBookmarks& record = placement[page];
    const std::vector<LineBox>& boxes = page < lines.size() ? lines[page] : kNoLines;
    for (const layout::BookmarkAnchor& anchor : anchors[page]) {
      const LineBox* line = ChooseLine(anchor, boxes);
      // A line without a first run has no key to be found by, so its anchor joins the unplaced
      // ones.
      if (line != nullptr && line->first_run != nullptr) {
        record.placed[KeyOf(*line->first_run)].emplace_back(anchor, next_id);
      } else {
        record.unplaced.emplace_back(anchor, next_id);
      }
      ++next_id;
    }
  }
  return placement;
}

BookmarkPlacement PlaceBookmarksOnLines(const Document& document) {
  std::vector<std::vector<layout::BookmarkAnchor>> anchors;
  anchors.reserve(document.pages.size());
  for (const layout::Page& page : document.pages) anchors.push_back(page.bookmarks);
  // Word lines come from the flowing text containers, which are not laid out
  // yet: no page has line boxes.
  const std::vector<std::vector<LineBox>> lines;
  return PlaceAnchorsOnLineBoxes(anchors, lines, static_cast<std::uint32_t>(document.pages.size()));
}

std::span<const PlacedBookmark> FindPageBookmarks(const BookmarkPlacement& placement,
                                                  std::uint64_t page) {
  const auto found = placement.find(page);
  if (found == placement.end()) return {};
  return found->second.unplaced;
}

std::span<const PlacedBookmark> FindRunBookmarks(const BookmarkPlacement& placement,
                                                 std::uint64_t page, const layout::TextRun& run) {
  const auto found = placement.find(page);
  if (found == placement.end()) return {};
  const auto line = found->second.placed.find(KeyOf(run));
  if (line == found->second.placed.end()) return {};
  return line->second;
}

void WriteBookmarks(WordXmlStream& stream, std::span<const PlacedBookmark> bookmarks) {
  for (const auto& [anchor, id] : bookmarks) {
    stream << "<w:bookmarkStart w:id=\"" << id << "\" w:name=\"" << XmlText{anchor.name}
           << "\"/><w:bookmarkEnd w:id=\"" << id << "\"/>";
  }
}

void WritePageBookmark(WordXmlStream& stream, const BookmarkPlacement& placement, std::uint64_t page) {
  // The id is the 0-based page but the name counts from 1: page 0 becomes "nxpdf_page_1".
  stream << "<w:bookmarkStart w:id=\"" << page << "\" w:name=\"nxpdf_page_" << page + 1
         << "\"/><w:bookmarkEnd w:id=\"" << page << "\"/>";
  WriteBookmarks(stream, FindPageBookmarks(placement, page));
}

}  // namespace nxpdf::docx
