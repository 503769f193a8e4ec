// How many rules a page's segments draw once the collinear pieces that meet
// are joined; the expected counts are read off the small drawings by hand.
#include "layout/analysis/tables/rule_segments.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ruled_page.h"

namespace nxpdf::layout {
namespace {

RuleSegment H(double y, double from, double to) { return {kHorizontalSegment, y, from, to, 0}; }
RuleSegment V(double x, double from, double to) { return {kVerticalSegment, x, from, to, 0}; }

TEST(CountJoinedRules, CountsPiecesThatMeetOnOneLineOnce) {
  struct Case {
    std::string name;
    std::vector<RuleSegment> segments;
    std::size_t rules;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, 0},
      {"pieces end to end, out of order", {H(10, 20, 30), H(10, 0, 10), H(10, 10, 20)}, 1},
      {"a gap of half a point joins, of a whole one not", {H(10, 0, 10), H(10, 10.5, 20), H(10, 21.5, 30)}, 2},
      {"a hair above the line joins, a point above not", {H(10, 0, 10), H(10.4, 10, 20), H(11.4, 20, 30)}, 2},
      {"a horizontal and a vertical never join", {H(10, 0, 10), V(10, 0, 10)}, 2},
      {"copies of one rule", std::vector<RuleSegment>(50, V(5, 0, 40)), 1},
      {"a 2 x 2 grid drawn cell by cell",
       {H(0, 0, 10), H(0, 10, 20), H(10, 0, 10), H(10, 10, 20), H(20, 0, 10), H(20, 10, 20), V(0, 0, 10),
        V(0, 10, 20), V(10, 0, 10), V(10, 10, 20), V(20, 0, 10), V(20, 10, 20)},
       6},
      {"a piece without a position stands alone", {H(NAN, 0, 10), H(10, 0, 10), H(10, 5, 15)}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountJoinedRules(c.segments), c.rules);
  }
}


// A thin vertical line at x 100 drawn in pieces, as writers draw a line cut
// where a 3-point border's band crosses the grid: 0.5 wide bars from y 0 to
// 40 and from 43 to 80, with a piece 3 long (under a rule's 4) between them.
// A horizontal rule on y 50 crosses the line from 60 to 200. The piece joins
// when it carries the line on: both its ends meet (within 0.1) a rule of
// the line, or one of them does and a rule crosses at the other; and it is
// drawn on the line (within 0.1), 2 long at least.
TEST(CollectRuleSegments, JoinsShortPiecesThatCarryALineOn) {
  using ruled_fixture::FilledRect;
  struct Case {
    std::string name;
    std::vector<Shape> shapes;
    std::size_t vertical;  // vertical segments collected
  };
  const Shape upper = FilledRect(99.75, 0, 100.25, 40);
  const Shape lower = FilledRect(99.75, 43, 100.25, 80);
  const Shape piece = FilledRect(99.75, 40, 100.25, 43);
  const Shape crossing = FilledRect(60, 43.75, 200, 44.25);  // a rule on y 44, 1 past the piece's end
  const std::vector<Case> cases = {
      {"a piece between two bars of the line", {upper, piece, lower}, 3},
      {"the line without the piece", {upper, lower}, 2},
      {"a piece 0.3 off the upper bar", {upper, FilledRect(99.75, 40.3, 100.25, 43), lower}, 2},
      {"a piece beside one bar, nothing at its end", {upper, piece}, 1},
      {"a piece beside one bar, a rule crossing at its end",
       {upper, piece, FilledRect(60, 42.75, 200, 43.25)}, 2},
      {"a piece beside one bar, a rule crossing 1 past its end", {upper, piece, crossing}, 1},
      {"a piece of another line beside the bars", {upper, FilledRect(101.75, 40, 102.25, 43), lower}, 2},
      {"a piece 1.2 wide is no line", {upper, FilledRect(99.4, 40, 100.6, 43), lower}, 2},
      {"a piece drawn 0.2 beside the line", {upper, FilledRect(99.95, 40, 100.45, 43), lower}, 2},
      // Under 2 long, a piece between two bars is the patch over a crossing.
      {"a piece 1.5 long", {FilledRect(99.75, 0, 100.25, 40), FilledRect(99.75, 40, 100.25, 41.5),
                            FilledRect(99.75, 41.5, 100.25, 80)}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.shapes = c.shapes;
    const std::vector<RuleSegment> segments = CollectRuleSegments(page, RuleSegmentSource::kTableGrid);
    EXPECT_EQ(std::ranges::count_if(segments, [](const RuleSegment& s) { return s.orientation == kVerticalSegment; }),
              static_cast<std::ptrdiff_t>(c.vertical));
  }
  // Joined, the piece fills the line from 0 to 80 without a gap.
  Page page;
  page.shapes = {upper, piece, lower};
  const std::vector<RuleSegment> segments = CollectRuleSegments(page, RuleSegmentSource::kTableGrid);
  EXPECT_EQ(CountJoinedRules(segments), 1u);
}

}  // namespace
}  // namespace nxpdf::layout
