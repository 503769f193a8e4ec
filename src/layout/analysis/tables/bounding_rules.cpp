/*
 * Reduces page shapes to straight rules, joins the pieces of one rule and finds where those pieces
 * met. FindBoundingRules drives the main path: shapes go through ExtractBoundingRule, unseen ones
 * are dropped, and the rest are sorted by start for JoinBoundingRules, which depends on that
 * order. Rules refer to shapes by index, so the border and joint functions go back to the same
 * page and read the shapes again; its shape list must not be reordered in between.
 */
#include "layout/analysis/tables/bounding_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "layout/analysis/stable_sort.h"
#include "layout/analysis/tables/rule_lines.h"
#include "layout/analysis/tables/rule_segments.h"

namespace nxpdf::layout {

namespace {

constexpr double kMinHorizontalLength = 12.0;
constexpr double kMinVerticalLength = 2.0;
// A stroked line counts as straight when its ends differ by no more than
// this across it.
constexpr double kStraightness = 0.5;
constexpr double kMaxStrokeWidth = 4.0;
constexpr double kOpaque = 0.999;
// Rules (and their joints) closer than this are one.
constexpr double kTolerance = 0.75;
constexpr double kWidthTolerance = 0.001;

BoundingRule MakeRule(double position, double start, double end, bool horizontal, std::uint64_t shape_index) {
  BoundingRule rule;
  rule.position = position;
  rule.start = start;
  rule.end = end;
  rule.first_shape = shape_index;
  rule.is_horizontal = horizontal;
  rule.shapes.insert(shape_index);
  return rule;
}

std::optional<BoundingRule> StrokedLineRule(const Shape& shape, std::uint64_t shape_index) {
  if (shape.analysis_excluded || shape.blend_mode != kBlendNormal || !shape.strokes) return std::nullopt;
  // The tests here and below are written as negated conditions so that a NaN alpha or width is
  // refused too.
  if (!(shape.stroke_alpha >= kOpaque)) return std::nullopt;
  if (!(shape.stroke_width > 0.0 && shape.stroke_width <= kMaxStrokeWidth)) return std::nullopt;
  const std::vector<PathElement>& path = shape.path;
  // A closed two-point line goes back over itself, so it counts the same as an open one.
  const bool open_line = path.size() == 2;
  const bool closed_line = path.size() == 3 && path[2].kind == kClosePath;
  if (!(open_line || closed_line) || path[0].kind != kMoveTo || path[1].kind != kLineTo) return std::nullopt;
  const double x0 = path[0].x1, y0 = path[0].y1, x1 = path[1].x1, y1 = path[1].y1;
  // The ends are averaged into the position: a line from (10, 100) to (200, 100.4) gives a
  // horizontal rule at 100.2 from 10 to 200. A slanted line fails both this test and the next.
  if (std::fabs(y0 - y1) <= kStraightness && std::fabs(x0 - x1) >= kMinHorizontalLength) {
    return MakeRule((y0 + y1) / 2.0, std::min(x0, x1), std::max(x0, x1), true, shape_index);
  }
  if (std::fabs(x0 - x1) <= kStraightness && std::fabs(y0 - y1) >= kMinVerticalLength) {
    return MakeRule((x0 + x1) / 2.0, std::min(y0, y1), std::max(y0, y1), false, shape_index);
  }
  return std::nullopt;
}

bool SameBorder(const CellBorder& a, const CellBorder& b) {
  if (a.rgb != b.rgb || !(std::fabs(a.width - b.width) <= kWidthTolerance)) return false;
  if (a.dash.size() != b.dash.size()) return false;
  for (std::size_t i = 0; i < a.dash.size(); ++i) {
    if (!(a.dash[i] == b.dash[i])) return false;
  }
  return true;
}

bool HasJointNear(const std::vector<double>& joints, double x) {
  for (double joint : joints) {
    if (std::fabs(joint - x) <= kTolerance) return true;
  }
  return false;
}

}  // namespace

// The bar reading is tried first and settles the matter when it succeeds. BoundingRuleBorder makes
// the same choice in the same order, so the two must change together.
std::optional<BoundingRule> ExtractBoundingRule(const Shape& shape, std::uint64_t shape_index) {
  if (const std::optional<RuleLine> line = RuleLineFromShape(shape)) {
    // A bar too short to be a rule is not looked at again as a stroked line.
    const double minimum = line->horizontal ? kMinHorizontalLength : kMinVerticalLength;
    if (!(line->end - line->start >= minimum)) return std::nullopt;
    return MakeRule(line->position, line->start, line->end, line->horizontal, shape_index);
  }
  return StrokedLineRule(shape, shape_index);
}

CellBorder BoundingRuleBorder(const Page& page, const BoundingRule& rule) {
  // The checked access throws when the rule does not belong to this page.
  const Shape& shape = page.shapes.at(rule.first_shape);
  CellBorder border;
  border.present = true;
  if (const std::optional<RuleLine> line = RuleLineFromShape(shape)) {
    border.rgb = shape.fill_rgb;
    border.width = line->thickness;
  } else {
    border.rgb = shape.stroke_rgb;
    border.width = shape.stroke_width;
    border.dash = shape.dash;
  }
  return border;
}

// Each piece goes to the first joined rule that fits, or starts a new one. A joined rule keeps the
// position of its first piece, so small offsets do not add up: of pieces at 100, 100.7 and 101.4,
// the third starts a rule of its own.
std::vector<BoundingRule> JoinBoundingRules(const Page& page, std::span<const BoundingRule> rules) {
  std::vector<BoundingRule> joined;
  // A joined rule keeps the shape it was first taken from, so its border
  // never changes: work it out once.
  std::vector<CellBorder> joined_borders;
  for (const BoundingRule& piece : rules) {
    const CellBorder border = BoundingRuleBorder(page, piece);
    bool absorbed = false;
    for (std::size_t r = 0; r < joined.size(); ++r) {
      BoundingRule& rule = joined[r];
      if (rule.is_horizontal != piece.is_horizontal) continue;
      if (!(std::fabs(rule.position - piece.position) <= kTolerance)) continue;
      // Ascending starts mean the piece cannot begin before the rule, so one comparison is enough.
      // A rule ending at 50 takes a piece starting at 50.6 but not one at 51.
      if (!(piece.start <= rule.end + kTolerance)) continue;
      if (!SameBorder(joined_borders[r], border)) continue;
      // A piece lying inside the rule may end earlier, and must not shorten it.
      rule.end = std::max(rule.end, piece.end);
      rule.shapes.insert(piece.shapes.begin(), piece.shapes.end());
      absorbed = true;
      break;
    }
    if (!absorbed) {
      joined.push_back(piece);
      // Both vectors grow together, as the borders are looked up by the rule's index.
      joined_borders.push_back(border);
    }
  }
  return joined;
}

std::vector<BoundingRule> FindBoundingRules(const Page& page) {
  std::vector<BoundingRule> extracted;
  std::optional<UnseenRules> unseen;
  for (std::uint64_t index = 0; index < page.shapes.size(); ++index) {
    std::optional<BoundingRule> rule = ExtractBoundingRule(page.shapes[index], index);
    if (!rule) continue;
    // Built from the whole page, so it waits for the first shape that yields a rule.
    if (!unseen) unseen.emplace(page);
    if (!unseen->IsUnseen(index)) extracted.push_back(std::move(*rule));
  }
  StableSort(extracted, [](const BoundingRule& a, const BoundingRule& b) { return a.start < b.start; });
  return JoinBoundingRules(page, extracted);
}

std::vector<double> FindRuleJoints(const Page& page, const BoundingRule& rule) {
  std::vector<double> joints;
  for (std::uint64_t index : rule.shapes) {
    const std::optional<BoundingRule> piece = ExtractBoundingRule(page.shapes.at(index), index);
    // Vertical pieces are skipped, so a vertical rule has no joints.
    if (!piece || !piece->is_horizontal || !(std::fabs(piece->position - rule.position) <= kTolerance)) {
      continue;
    }
    for (double x : {piece->start, piece->end}) {
      // The rule's own outer ends are not joints. Pieces 10..80 and 80.3..200 leave 80 and 80.3
      // here, which the loop below reduces to 80.
      if (x > rule.start + kTolerance && x < rule.end - kTolerance) joints.push_back(x);
    }
  }
  StableSort(joints, [](double a, double b) { return a < b; });
  std::vector<double> kept;
  for (double joint : joints) {
    // The distance is taken from the last joint kept, not the last one seen: 80, 80.5 and 81 give
    // 80 and 81.
    if (kept.empty() || joint - kept.back() > kTolerance) kept.push_back(joint);
  }
  return kept;
}

std::vector<double> FindCommonRuleJoints(const Page& page, const BoundingRule& top, const BoundingRule& second,
                                         const BoundingRule& bottom) {
  const std::vector<double> second_joints = FindRuleJoints(page, second);
  const std::vector<double> bottom_joints = FindRuleJoints(page, bottom);
  std::vector<double> common;
  // The results are the top rule's own values, not averages with the other two rules.
  for (double x : FindRuleJoints(page, top)) {
    if (HasJointNear(second_joints, x) && HasJointNear(bottom_joints, x)) common.push_back(x);
  }
  return common;
}

}  // namespace nxpdf::layout
