// The grid of a table framed by horizontal rules: whether a top rule, a
// rule under the header and a bottom rule frame a table at all, which runs
// it holds, and where its columns and rows run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "layout/box.h"
#include "layout/analysis/tables/bounding_rules.h"
#include "layout/page.h"

namespace nxpdf::layout {

// A candidate table holds at least this many runs inside its frame.
inline constexpr std::size_t kMinRuleBoundedContentRuns = 6;

// The frame, rules, runs and edges of a candidate table. The rule pointers
// point into the joined rule list the grid was built from.
struct RuleBoundedGrid {
  double left = 0.0;    // the top rule's start
  double right = 0.0;   // the top rule's end
  double top = 0.0;     // the top rule's position
  double bottom = 0.0;  // the bottom rule's position
  const BoundingRule* top_rule = nullptr;
  const BoundingRule* second_rule = nullptr;
  const BoundingRule* bottom_rule = nullptr;
  std::vector<const BoundingRule*> horizontal_rules;  // second .. bottom, by position
  std::vector<const BoundingRule*> vertical_rules;    // inner vertical rules, by position
  std::set<std::uint64_t> shapes;                     // page shape indices the table consumes
  std::vector<std::uint64_t> content_runs;            // by baseline, left, paint order
  std::vector<double> column_edges;                   // left .. right, ascending
  std::vector<double> row_edges;                      // top .. bottom, ascending; row 0 is the header
  bool from_rules = false;  // columns came from vertical rules or rule joints, not header gaps
};

// A stretch of text ink from top to bottom (page y, downwards).
struct OccupancyInterval {
  double top = 0.0;
  double bottom = 0.0;
};

// Stretches of text sorted by top, with the lowest bottom reached so far at
// each, so that a search for the text around a y need not walk them all.
struct TextOccupancy {
  std::vector<OccupancyInterval> intervals;
  std::vector<double> reach;  // reach[i]: largest bottom among intervals 0..i
  // Whether trusted glyph ink boxes stood for their runs.
  bool glyph_boxes = false;
};

// `intervals` must be sorted by top.
TextOccupancy MakeTextOccupancy(std::vector<OccupancyInterval> intervals);

// Phase one of a rule-bounded table: nothing when the three rules do not
// frame a table whose header row and body rows can be told apart. The page
// is only read. `closed_boxes`, when given, holds ClosedRectangleBox of every
// page shape, worked out once for all the frames of the page.
std::optional<RuleBoundedGrid> BuildRuleBoundedGrid(const Page& page, std::span<const BoundingRule> rules,
                                                    const BoundingRule& top, const BoundingRule& second,
                                                    const BoundingRule& bottom,
                                                    const std::set<std::uint64_t>& used_runs,
                                                    std::span<const std::optional<Box>> closed_boxes = {});

// Whether a box (left, top, width, height; negative extents count as 0)
// reaches more than 0.75 point into the grid's frame.
bool OverlapsGridInterior(double left, double top, double width, double height, const RuleBoundedGrid& grid);

// The first column whose edges, widened by 0.75 point, hold the run's left
// and right.
std::optional<std::size_t> FindRunColumn(std::span<const double> column_edges, const TextRun& run);

// The vertical stretches the runs' text covers, merged where they touch or
// overlap, top first. With `glyph_boxes` a run's glyph ink box stands for
// it where that box can be trusted.
TextOccupancy BuildTextOccupancy(const Page& page, std::span<const std::uint64_t> runs, bool glyph_boxes);

// A y between the lines of two runs that open consecutive rows, through no
// text: just above the later run when that spot is free, else the middle of
// the only text-free gap between the two; nothing when there is none or
// more than one. On glyph-box occupancy the two runs are read by their ink
// too, so that rows set tighter than their line boxes still part.
std::optional<double> FindRowSeparator(const TextOccupancy& occupancy, const TextRun& earlier,
                                       const TextRun& later);

}  // namespace nxpdf::layout
