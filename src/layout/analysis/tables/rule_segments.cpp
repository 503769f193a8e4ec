#include "layout/analysis/tables/rule_segments.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "layout/analysis/stable_sort.h"
#include "layout/analysis/tables/box_index.h"
#include "layout/analysis/tables/rule_filters.h"
#include "layout/analysis/tables/rule_lines.h"

namespace nxpdf::layout {

namespace {

// A grid drawn cell by cell gives a piece of rule per cell side, so the
// limit on what a page may hand the grid finder counts rules as they read
// once collinear pieces that meet are joined; the pieces themselves are
// held to a wider limit, which bounds the work of a page of pieces that
// join into few rules (a pile of copies of one rule).
constexpr std::size_t kMaxRuleSegments = 4096;
constexpr std::size_t kMaxRulePieces = 8192;
constexpr std::uint64_t kCoveredRuleBudget = 4'000'000;
constexpr std::size_t kUnindexedRuleShapes = 32;
constexpr std::size_t kMaxOutlineShapes = 4096;

constexpr Rgb kWhite{255, 255, 255};

// The box a shape paints, its stroke included.
Box PaintedShapeBox(const Shape& shape) {
  const double half = shape.strokes && std::isfinite(shape.stroke_width) ? std::max(shape.stroke_width, 0.0) / 2.0 : 0.0;
  return {shape.left - half, shape.top - half, shape.left + shape.width + half, shape.top + shape.height + half};
}

// A thin filled bar too short to be a rule of its own (under 4 long): a
// writer that cuts every line where a thick border's band crosses the
// grid draws the line across that band as such a piece. Shorter than 2 it
// is rather the patch over a crossing (as wide as the crossing rule), which
// the grid takes in with its joints.
std::optional<RuleSegment> ShortLinePiece(const std::optional<Box>& fill, std::uint64_t shape_index) {
  constexpr double kMaxThickness = 1.0;
  constexpr double kMinLength = 2.0;
  if (!fill) return std::nullopt;
  const double width = fill->right - fill->left;
  const double height = fill->bottom - fill->top;
  const bool horizontal = width >= height;
  const double thickness = horizontal ? height : width;
  const double length = horizontal ? width : height;
  if (!(thickness > 0.0 && thickness <= kMaxThickness && length < 4.0 && length >= kMinLength)) {
    return std::nullopt;
  }
  if (horizontal) return RuleSegment{0, (fill->top + fill->bottom) / 2.0, fill->left, fill->right, shape_index};
  return RuleSegment{1, (fill->left + fill->right) / 2.0, fill->top, fill->bottom, shape_index};
}

// The short pieces that carry a line on between two rules: each end of the
// piece meets the end of a rule of its line (drawn on the piece's own
// line, within 0.1) or a rule crossing there, and one of them a rule of its
// line. They become segments. A piece beside one
// rule only, with nothing at its other end (a tick, a stub), stays out.
void JoinShortLinePieces(std::vector<RuleSegment>& segments, const std::vector<RuleSegment>& pieces,
                         std::uint64_t& budget) {
  constexpr double kSameLine = 0.1;
  constexpr double kMeet = 0.1;
  constexpr double kCrossing = 0.5;
  if (pieces.empty() || segments.empty()) return;
  std::vector<std::uint64_t> order(segments.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto key = [&](std::uint64_t i) { return std::pair{segments[i].orientation, segments[i].position}; };
  StableSort(order, [&](std::uint64_t a, std::uint64_t b) { return key(a) < key(b); });
  // Calls visit(rule) for the collected rules of `orientation` lying within
  // `within` of `position`, while visit asks for more and the budget lasts.
  const auto visit_near = [&](std::uint32_t orientation, double position, double within, auto visit) {
    auto it = std::lower_bound(order.begin(), order.end(), std::pair{orientation, position - within},
                               [&](std::uint64_t i, const auto& value) { return key(i) < value; });
    for (; it != order.end() && segments[*it].orientation == orientation &&
           segments[*it].position <= position + within && budget > 0;
         ++it) {
      --budget;
      if (!visit(segments[*it])) return;
    }
  };
  const std::size_t collected = segments.size();
  for (const RuleSegment& piece : pieces) {
    bool line_before = false;
    bool line_after = false;
    visit_near(piece.orientation, piece.position, kSameLine, [&](const RuleSegment& rule) {
      line_before = line_before || std::abs(rule.end - piece.start) <= kMeet;
      line_after = line_after || std::abs(rule.start - piece.end) <= kMeet;
      return !(line_before && line_after);
    });
    if (!line_before && !line_after) continue;
    const std::uint32_t across = piece.orientation == 0 ? 1 : 0;
    const auto crossed_at = [&](double end) {
      bool crossed = false;
      visit_near(across, end, kCrossing, [&](const RuleSegment& rule) {
        crossed = piece.position >= rule.start - kCrossing && piece.position <= rule.end + kCrossing;
        return !crossed;
      });
      return crossed;
    };
    if ((line_before || crossed_at(piece.start)) && (line_after || crossed_at(piece.end)) &&
        segments.size() < collected + kMaxRulePieces) {
      segments.push_back(piece);
    }
  }
}

std::vector<RuleSegment> CollectTableGridSegments(const Page& page) {
  std::vector<RuleSegment> segments;
  std::uint64_t budget = kCoveredRuleBudget;
  std::vector<std::optional<Box>> plain_fills;
  plain_fills.reserve(page.shapes.size());
  for (const Shape& shape : page.shapes) plain_fills.push_back(PlainFillRect(shape));
  // Each rule looks for its fill among all shapes; on a page of many shapes
  // an index of the fills keeps that from growing with the square.
  const bool indexed = page.shapes.size() > kUnindexedRuleShapes;
  const BoxIndex fill_index = indexed ? BoxIndex(plain_fills) : BoxIndex();
  std::optional<UnseenRules> unseen;
  std::vector<RuleSegment> short_pieces;
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    if (IsRuleCoveredByFill(page, i, budget, plain_fills, indexed ? &fill_index : nullptr)) continue;
    std::optional<std::vector<RuleSegment>> found = RuleSegmentsFromShape(page.shapes[i], i);
    if (!found) {
      if (const std::optional<RuleSegment> piece = ShortLinePiece(plain_fills[i], i);
          piece && short_pieces.size() < kMaxRulePieces) {
        short_pieces.push_back(*piece);
      }
      continue;
    }
    if (!unseen) unseen.emplace(page);
    if (unseen->IsUnseen(i)) continue;
    if (found->size() > kMaxRulePieces - std::min(segments.size(), kMaxRulePieces)) return {};
    segments.insert(segments.end(), found->begin(), found->end());
  }
  JoinShortLinePieces(segments, short_pieces, budget);
  if (segments.size() > kMaxRuleSegments && CountJoinedRules(segments) > kMaxRuleSegments) return {};
  return segments;
}

std::vector<RuleSegment> CollectStrokedOutlineSegments(const Page& page) {
  std::vector<RuleSegment> segments;
  if (page.shapes.size() > kMaxOutlineShapes) return segments;
  for (std::size_t index = 0; index < page.shapes.size(); ++index) {
    const Shape& shape = page.shapes[index];
    if (const auto rule = RuleLineFromShape(shape)) {
      segments.push_back({rule->horizontal ? kHorizontalSegment : kVerticalSegment, rule->position, rule->start, rule->end, index});
      continue;
    }
    if (shape.analysis_excluded || !shape.strokes || !(shape.stroke_alpha >= 0.999) || !(shape.stroke_width <= 4.0))
      continue;
    const auto& path = shape.path;
    if (path.size() < 2 || path[0].kind != kMoveTo || path[1].kind != kLineTo) continue;
    auto point = [&](std::size_t i) { return std::array<double, 2>{path[i].x1, path[i].y1}; };
    if (path.size() == 2 || (path.size() == 3 && path[2].kind == kClosePath)) {
      SegmentBetweenPoints(point(0), point(1), index, segments);
    } else if (path.size() >= 4 && path.size() <= 6 && ShapePathBounds(shape)) {
      for (std::size_t i = 0; i < 4; ++i) SegmentBetweenPoints(point(i), point((i + 1) % 4), index, segments);
    }
  }
  SortRuleSegments(segments);
  return JoinSortedSegments(segments, 0.75, 1.0);
}

}  // namespace

UnseenRules::UnseenRules(const Page& page) : page_(page) {
  std::vector<std::optional<Box>> boxes;
  boxes.reserve(page.shapes.size());
  for (const Shape& shape : page.shapes) {
    if (shape.fills || shape.strokes) {
      boxes.emplace_back(PaintedShapeBox(shape));
    } else {
      boxes.emplace_back();
    }
  }
  shapes_ = BoxIndex(boxes);
}

bool UnseenRules::IsUnseen(std::uint64_t shape_index) {
  const Shape& rule = page_.shapes[shape_index];
  const bool filled = rule.fills && !rule.strokes;
  if ((filled ? rule.fill_rgb : rule.stroke_rgb) != kWhite) return false;
  if (!built_images_) {
    for (const Image& image : page_.images) {
      // A turned picture may reach anywhere within its diagonal.
      const double reach = image.rotation == 0.0 ? 0.0 : std::hypot(image.width, image.height);
      image_boxes_.push_back(
          {image.left - reach, image.top - reach, image.left + image.width + reach, image.top + image.height + reach});
    }
    built_images_ = true;
  }
  const Box box = PaintedShapeBox(rule);
  const auto meet = [](const Box& a, const Box& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
  };
  for (std::size_t k = 0; k < page_.images.size(); ++k) {
    if (page_.images[k].paint_order < rule.paint_order && meet(image_boxes_[k], box)) return false;
  }
  for (std::uint64_t k : shapes_.Query(box)) {
    // Past the page's budget a rule counts as seen, as it did before.
    if (budget_ == 0) return false;
    --budget_;
    const Shape& under = page_.shapes[k];
    if (k == shape_index || under.paint_order >= rule.paint_order) continue;
    if ((under.fills && under.fill_rgb != kWhite) || (under.strokes && under.stroke_rgb != kWhite)) return false;
  }
  return true;
}

std::vector<RuleSegment> CollectRuleSegments(const Page& page, RuleSegmentSource source) {
  switch (source) {
    case RuleSegmentSource::kTableGrid:
      return CollectTableGridSegments(page);
    case RuleSegmentSource::kStrokedOutlines:
      return CollectStrokedOutlineSegments(page);
  }
  return {};
}

void SegmentBetweenPoints(std::array<double, 2> a, std::array<double, 2> b, std::uint64_t shape_index,
                          std::vector<RuleSegment>& segments) {
  if (std::fabs(a[1] - b[1]) <= 0.5 && std::fabs(a[0] - b[0]) >= 12.0) {
    segments.push_back({kHorizontalSegment, (a[1] + b[1]) / 2.0, std::min(a[0], b[0]), std::max(a[0], b[0]), shape_index});
  } else if (std::fabs(a[0] - b[0]) <= 0.5 && std::fabs(a[1] - b[1]) >= 4.0) {
    segments.push_back({kVerticalSegment, (a[0] + b[0]) / 2.0, std::min(a[1], b[1]), std::max(a[1], b[1]), shape_index});
  }
}

std::vector<RuleSegment> JoinSortedSegments(const std::vector<RuleSegment>& sorted, double across, double gap) {
  std::vector<RuleSegment> merged;
  for (const RuleSegment& s : sorted) {
    if (!merged.empty()) {
      RuleSegment& kept = merged.back();
      // The order is by position first, so a piece a hair to the right of the
      // kept one may start before it: it joins only when the two really meet,
      // and the kept segment grows both ways. Joining a piece that ends before
      // the kept one starts would drop that piece's stretch of the rule.
      if (kept.orientation == s.orientation && std::fabs(kept.position - s.position) <= across &&
          s.start <= kept.end + gap && s.end >= kept.start - gap) {
        kept.start = std::min(kept.start, s.start);
        kept.end = std::max(kept.end, s.end);
        continue;
      }
    }
    merged.push_back(s);
  }
  return merged;
}

std::size_t CountJoinedRules(std::vector<RuleSegment> segments) {
  SortRuleSegments(segments);
  return JoinSortedSegments(segments, 0.5, 0.5).size();
}

void SortRuleSegments(std::vector<RuleSegment>& segments) {
  StableSort(segments, [](const RuleSegment& a, const RuleSegment& b) {
    if (a.orientation != b.orientation) return a.orientation > b.orientation;
    if (KeyBefore(a.position, b.position)) return true;
    if (KeyBefore(b.position, a.position)) return false;
    return KeyBefore(a.start, b.start);
  });
}

}  // namespace nxpdf::layout
