#include "docx/write/bookmarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "parsed_xml.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;

layout::TextRun RunAt(std::uint64_t paint_order, double left, double top, double size = 10.0) {
  layout::TextRun run;
  run.paint_order = paint_order;
  run.left = left;
  run.top = top;
  run.font_size = size;
  return run;
}

LineBox Box(const layout::TextRun& run, double right) {
  return {&run, run.left, run.top, right, run.top + run.font_size};
}

layout::BookmarkAnchor Anchor(const char* name, double x, double y) {
  layout::BookmarkAnchor anchor;
  anchor.name = name;
  anchor.x = x;
  anchor.y = y;
  return anchor;
}

// Which line (by its first run's paint order) each single anchor lands on;
// 0 for the page's unplaced list.
std::uint64_t LandingLine(const layout::BookmarkAnchor& anchor, const std::vector<LineBox>& boxes) {
  const std::vector<std::vector<layout::BookmarkAnchor>> anchors = {{anchor}};
  const std::vector<std::vector<LineBox>> lines = {boxes};
  const BookmarkPlacement placement = PlaceAnchorsOnLineBoxes(anchors, lines, 1);
  for (const LineBox& box : boxes) {
    if (!FindRunBookmarks(placement, 0, *box.first_run).empty()) return box.first_run->paint_order;
  }
  EXPECT_EQ(FindPageBookmarks(placement, 0).size(), 1u) << anchor.name;
  return 0;
}

TEST(BookmarkPlacement, NearestLineWins) {
  // Lines of 10 pt text at tops 90, 110 and 300; the first spans x 50..100,
  // the second x 400..500.
  const layout::TextRun above = RunAt(1, 50, 90);
  const layout::TextRun below = RunAt(2, 400, 110);
  const layout::TextRun far = RunAt(3, 50, 300);
  const std::vector<LineBox> boxes = {Box(above, 100), Box(below, 500), Box(far, 100)};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    layout::BookmarkAnchor anchor;
    std::uint64_t line;
  };
  const Case cases[] = {
      // x 0: only the vertical distance counts; 10 below beats 10 above
      // (which pays max(3 x 10, 24) = 30 extra: 40^2 against 10^2).
      {Anchor("between lines, no x", 0, 100), 2},
      // x 75 is 325 left of the second line: 10^2 + 325^2 against 40^2.
      {Anchor("between lines, under the first", 75, 100), 1},
      // Within 1.5 pt above the anchor there is no penalty.
      {Anchor("just under a line top", 0, 91.4), 1},
      {Anchor("near the far line", 0, 290), 3},
      {Anchor("no y", 0, nan), 0},
      {Anchor("no x", nan, 100), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LandingLine(c.anchor, boxes), c.line) << c.anchor.name;
  EXPECT_EQ(LandingLine(Anchor("page without lines", 10, 10), {}), 0u);
}

TEST(BookmarkPlacement, EqualScoresPreferTheCloserLineThenTheEarlier) {
  // At x 0 the horizontal distance is ignored, so two lines at the same top
  // tie fully.
  const layout::TextRun first = RunAt(1, 10, 105);
  const layout::TextRun second = RunAt(2, 200, 105);
  EXPECT_EQ(LandingLine(Anchor("full tie", 0, 100), {Box(first, 20), Box(second, 220)}), 1u);
  // Anchor at (40, 100): box A at top 100 lies 30 to the left (score 900);
  // box B at top 130 lies under it (score 900); the smaller vertical wins.
  const layout::TextRun a = RunAt(1, 0, 100);
  const layout::TextRun b = RunAt(2, 0, 130);
  EXPECT_EQ(LandingLine(Anchor("score tie", 40, 100), {Box(b, 100), Box(a, 10)}), 1u);
}

TEST(BookmarkPlacement, IdsCountOnFromThePageCount) {
  const layout::TextRun line = RunAt(7, 10, 50);
  const std::vector<std::vector<layout::BookmarkAnchor>> anchors = {
      {Anchor("a", 0, 50), Anchor("b", 0, std::numeric_limits<double>::quiet_NaN())},
      {},
      {Anchor("c", 0, 10)}};
  const std::vector<std::vector<LineBox>> lines = {{Box(line, 100)}};
  const BookmarkPlacement placement = PlaceAnchorsOnLineBoxes(anchors, lines, 3);
  const auto on_line = FindRunBookmarks(placement, 0, line);
  ASSERT_EQ(on_line.size(), 1u);
  EXPECT_EQ(on_line[0].first.name, "a");
  EXPECT_EQ(on_line[0].second, 3u);
  ASSERT_EQ(FindPageBookmarks(placement, 0).size(), 1u);
  EXPECT_EQ(FindPageBookmarks(placement, 0)[0].second, 4u);
  EXPECT_TRUE(FindPageBookmarks(placement, 1).empty());
  ASSERT_EQ(FindPageBookmarks(placement, 2).size(), 1u);
  EXPECT_EQ(FindPageBookmarks(placement, 2)[0].second, 5u);
  // A run elsewhere on the page, or the same run on another page, has none.
  EXPECT_TRUE(FindRunBookmarks(placement, 0, RunAt(7, 10, 51)).empty());
  EXPECT_TRUE(FindRunBookmarks(placement, 2, line).empty());
}

TEST(BookmarkPlacement, PageBookmarkAndUnplacedAnchorsAreCollapsedPoints) {
  const std::vector<std::vector<layout::BookmarkAnchor>> anchors = {
      {Anchor("nxpdf_dest_<1>&", 0, 0), Anchor("nxpdf_outline_2", 0, 0)}};
  const BookmarkPlacement placement = PlaceAnchorsOnLineBoxes(anchors, {}, 2);
  WordXmlStream stream;
  stream << "<w:p xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
  WritePageBookmark(stream, placement, 0);
  WritePageBookmark(stream, placement, 1);
  stream << "</w:p>";
  const ParsedXml xml(stream.str());
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Values("//w:bookmarkStart/@w:name"),
            (std::vector<std::string>{"nxpdf_page_1", "nxpdf_dest_<1>&", "nxpdf_outline_2",
                                      "nxpdf_page_2"}));
  EXPECT_EQ(xml.Values("//w:bookmarkStart/@w:id"), (std::vector<std::string>{"0", "2", "3", "1"}));
  // Every start is followed at once by the end of the same id.
  EXPECT_EQ(xml.Values("//w:bookmarkStart/following-sibling::*[1]/@w:id"),
            (std::vector<std::string>{"0", "2", "3", "1"}));
  EXPECT_EQ(xml.Names("//w:bookmarkStart/following-sibling::*[1]"),
            std::vector<std::string>(4, "bookmarkEnd"));
}

}  // namespace
}  // namespace nxpdf::docx
