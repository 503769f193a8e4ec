// How many rules a page's segments draw once the collinear pieces that meet
// are joined; the expected counts are read off the small drawings by hand.
#include "layout/analysis/tables/rule_segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace nxpdf::layout
