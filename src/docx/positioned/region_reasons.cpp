#include "docx/positioned/region_reasons.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "docx/measure/paragraph_lines.h"
#include "docx/positioned/table_geometry.h"
#include "docx/positioned/text_positioning.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

constexpr std::uint64_t kMaxParagraphRuns = 65'536;

bool StrokeReachesBox(const layout::Shape& shape, double left, double top, double width, double height);

// Whether the shape's paint reaches a run of the paragraph: a filled shape
// anywhere over it, a stroke-only one only where one of its lines passes over
// a run. A frame drawn around text (a chart's plot area, a panel's outline)
// paints nothing over the text inside it.
bool PaintReachesParagraphText(const layout::Shape& shape, const layout::Paragraph& p) {
  return std::ranges::any_of(p.runs, [&](const layout::TextRun& run) {
    return IsRunOverlappedByShape(shape, run) && StrokeReachesBox(shape, run.left, run.top, run.width, run.height);
  });
}

void SetWhenEmpty(std::string& reason, std::string_view value) {
  if (reason.empty()) reason = value;
}

bool GlyphAdvancesOverlap(layout::Paragraph& p) {
  layout::SortRunsIntoReadingOrder(p.runs);
  bool fired = false;
  for (const auto& line : layout::SplitRunsIntoLines(p.runs)) {
    double end = p.runs[line.first].left;
    for (std::size_t i = line.first; i < line.end; ++i) {
      const layout::TextRun& q = p.runs[i];
      const double overlap = end - q.left;
      const double n = static_cast<double>(std::max<std::uint64_t>(CountUtf8LeadBytes(q.text), 1));
      const double t = ComputeHalfSizeTolerance(q.font_size);
      if (overlap > t * n || (overlap > 0.5 && q.left + q.width <= end + 0.25)) fired = true;
      end = std::max(end, q.left + q.width);
    }
  }
  return fired;
}

// The union of the paragraph's finite run boxes: a graphic outside it
// overlaps none of the runs substantially.
struct RunExtent {
  double left = std::numeric_limits<double>::infinity();
  double top = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double bottom = -std::numeric_limits<double>::infinity();

  bool Touches(double x, double y, double w, double h) const {
    return x < right && left < x + w && y < bottom && top < y + h;
  }
};

RunExtent ExtentOf(const layout::Paragraph& p) {
  RunExtent e;
  for (const layout::TextRun& r : p.runs) {
    if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.width) || !std::isfinite(r.height))
      continue;
    e.left = std::min(e.left, r.left);
    e.top = std::min(e.top, r.top);
    e.right = std::max(e.right, r.left + r.width);
    e.bottom = std::max(e.bottom, r.top + r.height);
  }
  return e;
}

// The paragraphs from top-order position `from` on were not judged.
void LimitFrom(PageFlowPlan& plan, const RegionContext& context, std::size_t from, bool overwrite) {
  for (std::size_t k = from; k < context.topOrder.size(); ++k) {
    std::string& reason = plan.paragraphReasons[context.topOrder[k]];
    if (overwrite || reason.empty()) reason = kRegionComplexityLimit;
  }
}

// Both have runs and A's last line ends above B's first: the descent of A's
// last run does not reach the ascent of B's first.
bool TextEndsAbove(const layout::Paragraph& A, const layout::Paragraph& B) {
  if (A.runs.empty() || B.runs.empty()) return false;
  const layout::TextRun& last = A.runs.back();
  const layout::TextRun& first = B.runs.front();
  return layout::RunTextBottom(last) <= layout::RunTextTop(first);
}

// The height of p's text: down to the lowest descent of its runs, never
// past its box.
double TextHeight(const layout::Paragraph& p) {
  if (p.runs.empty() || !std::isfinite(p.height) || !(p.height > 0.0)) return p.height;
  double bottom = -std::numeric_limits<double>::infinity();
  for (const layout::TextRun& run : p.runs) {
    bottom = std::max(bottom, layout::RunTextBottom(run));
  }
  if (!std::isfinite(bottom)) return p.height;
  return std::clamp(bottom - p.top, 0.0, p.height);
}

}  // namespace

bool ParagraphsShareTextLines(const layout::Paragraph& a, const layout::Paragraph& b) {
  struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    double size = 0.0;
  };
  auto range_of = [](const layout::Paragraph& p) {
    Range r;
    for (const layout::TextRun& run : p.runs) {
      const double base = layout::EffectiveBaseline(run);
      r.low = std::min(r.low, base);
      r.high = std::max(r.high, base);
      r.size = std::max(r.size, run.font_size);
    }
    return r;
  };
  const Range ra = range_of(a), rb = range_of(b);
  const double t = std::max(0.2 * std::min(ra.size, rb.size), 0.75);
  if (ra.high + t >= rb.low && rb.high + t >= ra.low) return true;
  if (std::min(a.left + a.width, b.left + b.width) > std::max(a.left, b.left) + 0.5) return false;
  const auto sa = ParagraphInkSpanY(a);
  const auto sb = ParagraphInkSpanY(b);
  return sa && sb && std::max(sa->first, sb->first) + 0.05 < std::min(sa->second, sb->second);
}

bool InkSpansOverlapX(const layout::Paragraph& a, const layout::Paragraph& b) {
  const auto sa = ParagraphInkSpanX(a);
  const auto sb = ParagraphInkSpanX(b);
  return std::min(sa.second, sb.second) > std::max(sa.first, sb.first) + 0.5;
}

bool ParagraphRunsOverlap(const layout::Paragraph& a, const layout::Paragraph& b, bool useGlyphBoxes) {
  if (a.runs.empty()) return false;
  for (const layout::TextRun& ra : a.runs) {
    for (const layout::TextRun& rb : b.runs) {
      if (!RunBoxesMayIntersect(ra, rb)) continue;
      if (!useGlyphBoxes || ra.has_stroke || rb.has_stroke || !ra.source_geometry || !rb.source_geometry ||
          !ra.source_geometry->has_ink_box || !rb.source_geometry->has_ink_box) {
        return true;
      }
      const auto& ga = ra.source_geometry->ink_box;
      const auto& gb = rb.source_geometry->ink_box;
      for (double v : {ga[0], ga[1], ga[2], ga[3], gb[0], gb[1], gb[2], gb[3]}) {
        if (!std::isfinite(v)) return true;
      }
      if (ga[0] < gb[2] && gb[0] < ga[2] && ga[1] < gb[3] && gb[1] < ga[3]) return true;
    }
  }
  return false;
}

std::string LooseRunPositioning(const layout::TextRun& run, const layout::Page& page, bool pageValid) {
  std::string reason = pageValid ? ClassifyTextPositioning(run, page, false) : "invalid_page_geometry";
  if (page.raster_composition) reason = "raster_composition";
  return reason;
}

bool AssignParagraphReasons(layout::Page& page, PageFlowPlan& plan, const RegionContext& context) {
  layout::StepBudget budget{context.stepBudget};
  for (std::size_t position = 0; position < context.topOrder.size(); ++position) {
    const std::uint64_t index = context.topOrder[position];
    layout::Paragraph& p = page.paragraphs[index];
    std::string& r = plan.paragraphReasons[index];
    if (!context.pageValid) {
      r = "invalid_page_geometry";
    } else if (page.raster_composition) {
      r = "raster_composition";
    } else if (!HasValidParagraphBox(p) || p.runs.empty()) {
      r = "invalid_paragraph_geometry";
    } else if (p.runs.size() > kMaxParagraphRuns || context.stepsExhausted) {
      r = kRegionComplexityLimit;
    }
    if (!r.empty()) continue;
    for (const auto* list : {&p.runs, &p.label_runs}) {
      for (const layout::TextRun& run : *list) {
        r = ClassifyTextPositioning(run, page, false);
        if (!r.empty()) break;
      }
      if (!r.empty()) break;
    }
    if (!r.empty()) continue;

    if (GlyphAdvancesOverlap(p)) r = "overlapping_glyph_advances";
    const RunExtent extent = ExtentOf(p);
    for (const layout::Shape& shape : page.shapes) {
      if (!shape.fills && !shape.strokes) continue;
      if (!budget.Take()) {
        LimitFrom(plan, context, position, true);
        return true;
      }
      if (!extent.Touches(shape.left, shape.top, shape.width, shape.height)) continue;
      if (PaintReachesParagraphText(shape, p) && !IsShapeBehindParagraph(shape, p)) r = "intersecting_vector_paint";
    }
    for (std::size_t i = 0; i < page.images.size(); ++i) {
      if (!budget.Take()) {
        LimitFrom(plan, context, position, true);
        return true;
      }
      const layout::Image& image = page.images[i];
      if (!extent.Touches(image.left, image.top, image.width, image.height)) continue;
      if (IsParagraphOverlappedByImage(image, p) && !IsImageBehindParagraph(image, p) &&
          !(i < context.aboveAllText.size() && context.aboveAllText[i])) {
        r = "intersecting_image_paint";
      }
    }
    for (const layout::LayoutTable& table : page.tables) {
      if (!IsValidBox(table.left, table.top, table.width, table.height) ||
          BoxesOverlap(p.left, p.top, p.width, TextHeight(p), table.left, table.top, table.width, table.height)) {
        r = "intersecting_table_region";
      }
    }
    if (r.empty() && IsInsideRuledBox(p, context.segments)) r = "ruled_table_region";
    for (const layout::TextRun& loose : page.text_runs) {
      const bool hit = std::any_of(p.runs.begin(), p.runs.end(),
                                   [&](const layout::TextRun& run) { return RunBoxesMayIntersect(run, loose); });
      if (hit) {
        r = "intersecting_positioned_text";
        break;
      }
    }
    for (const layout::LayoutAttachment& a : page.attachments) {
      if (!IsValidBox(a.left, a.top, a.width, a.height) ||
          BoxesOverlap(p.left, p.top, p.width, p.height, a.left, a.top, a.width, a.height)) {
        r = "intersecting_attachment";
      }
    }
  }
  return false;
}

void MarkPageEdgeText(const layout::Page& page, PageFlowPlan& plan, const RegionContext& context) {
  if (!(page.height >= 500.0)) return;
  for (std::uint64_t index : context.topOrder) {
    const layout::Paragraph& p = page.paragraphs[index];
    if (!HasValidParagraphBox(p) || !plan.paragraphReasons[index].empty()) continue;
    if (p.top < 24.0 || p.top + p.height > page.height - 24.0) plan.paragraphReasons[index] = "page_edge_text";
  }
}

void MarkOutsideColumnFlow(PageFlowPlan& plan, const RegionContext& context) {
  if (!context.columnSection) return;
  for (std::size_t i = 0; i < plan.paragraphReasons.size(); ++i) {
    if (plan.paragraphReasons[i].empty() && !(i < context.placedParagraphs.size() && context.placedParagraphs[i]))
      plan.paragraphReasons[i] = "outside_column_flow";
  }
}

bool AssignParagraphPairReasons(const layout::Page& page, PageFlowPlan& plan, const RegionContext& context) {
  const auto& order = context.topOrder;
  std::vector<std::size_t> line_counts(page.paragraphs.size(), 0);
  for (std::size_t i = 0; i < page.paragraphs.size(); ++i) {
    line_counts[i] = layout::SplitRunsIntoLines(page.paragraphs[i].runs).size();
  }
  layout::StepBudget budget{context.stepBudget};
  for (std::size_t a = 0; a < order.size(); ++a) {
    const layout::Paragraph& A = page.paragraphs[order[a]];
    if (!HasValidParagraphBox(A)) continue;
    for (std::size_t b = a + 1; b < order.size(); ++b) {
      const layout::Paragraph& B = page.paragraphs[order[b]];
      if (!HasValidParagraphBox(B) || B.top >= A.top + A.height - 0.5) break;
      if (!budget.Take()) {
        LimitFrom(plan, context, a, false);
        return true;
      }
      if (context.columnSection) {
        const auto& ca = context.paragraphColumn[order[a]];
        const auto& cb = context.paragraphColumn[order[b]];
        if (!ca || !cb || *ca == *cb) continue;
      }
      // A's text ending above B's text settles the pair before the side-text
      // test: run boxes are 1.2 em tall, so a single-spaced line right above
      // a block overlaps its box by a little and would read as beside it.
      if (TextEndsAbove(A, B)) continue;
      const std::size_t K = line_counts[order[a]], L = line_counts[order[b]];
      std::optional<std::uint64_t> side;
      if (K >= 2 && L == 1 && B.width < A.width / 3.0) side = order[b];
      if (L >= 2 && K == 1 && A.width < B.width / 3.0) side = order[a];
      if (side && !ParagraphRunsOverlap(A, B, true) &&
          (!context.columnSection || ParagraphsShareTextLines(A, B) || !InkSpansOverlapX(A, B))) {
        SetWhenEmpty(plan.paragraphReasons[*side], "adjacent_side_text");
        continue;
      }
      if (context.columnSection && !ParagraphsShareTextLines(A, B)) continue;
      // Paragraphs the column section placed side by side in two columns are
      // what the section reproduces; only overlapping boxes conflict there.
      if (context.columnSection && !ParagraphBoxesMayIntersect(A, B)) continue;
      const std::string_view t =
          ParagraphBoxesMayIntersect(A, B) ? "intersecting_text_regions" : "parallel_text_columns";
      SetWhenEmpty(plan.paragraphReasons[order[a]], t);
      SetWhenEmpty(plan.paragraphReasons[order[b]], t);
    }
  }
  return false;
}

void AssignSemanticOrderReasons(const layout::Page& page, PageFlowPlan& plan,
                                const std::vector<std::uint64_t>& sequence) {
  std::optional<std::uint64_t> previous;
  for (std::uint64_t index : sequence) {
    const std::uint64_t order = page.paragraphs[index].structure_order;
    if (order == 0) continue;
    if (previous && page.paragraphs[*previous].structure_order >= order) {
      SetWhenEmpty(plan.paragraphReasons[*previous], "semantic_order_geometry_conflict");
      SetWhenEmpty(plan.paragraphReasons[index], "semantic_order_geometry_conflict");
    }
    previous = index;
  }
}

namespace {

std::optional<std::uint64_t> At(const std::vector<std::optional<std::uint64_t>>& columns, std::size_t i) {
  return i < columns.size() ? columns[i] : std::nullopt;
}

// Whether `inner` lies inside one cell of `outer` (a table nested in a
// cell): across within a point of the cell's edges; down meeting no other
// cell, and past the cell's top or bottom by less than half of its own
// first or last row. A cell's box is measured from the outer grid, which
// can start at the outer table's first text line rather than at the nested
// table's top rule; a table with a row of its own outside the cell is not
// nested in it.
bool LiesInOneCellOf(const layout::LayoutTable& inner, const layout::LayoutTable& outer) {
  constexpr double kSlack = 1.0;
  if (inner.row_heights.empty()) return false;
  const double above = 0.5 * inner.row_heights.front();
  const double below = 0.5 * inner.row_heights.back();
  const double left = inner.left, right = inner.left + inner.width;
  const double top = inner.top, bottom = inner.top + inner.height;
  std::size_t met = 0;
  bool inside = false;
  ForEachOwnedCellBox(outer, [&](const layout::LayoutTableCell&, const layout::Box& cell) {
    if (left < cell.right - kSlack && cell.left + kSlack < right && top < cell.bottom - kSlack &&
        cell.top + kSlack < bottom) {
      ++met;
    }
    inside = inside || (left >= cell.left - kSlack && right <= cell.right + kSlack && top >= cell.top - above &&
                        bottom <= cell.bottom + below);
  });
  return inside && met == 1;
}

// Whether the paint of a stroke-only shape reaches into the box: each
// segment's extent (a curve's by its control points), grown by the line
// width for caps and joins, is tested, not the bounds of the whole path. A
// frame drawn around a table, or around the page, paints nothing over it.
// Anything that cannot be followed counts as reaching.
bool StrokeReachesBox(const layout::Shape& shape, double left, double top, double width, double height) {
  if (shape.fills || shape.path.empty() || !std::isfinite(shape.stroke_width) || shape.stroke_width < 0.0) return true;
  const double grow = shape.stroke_width + 0.5;
  const double right = left + width;
  const double bottom = top + height;
  double x = 0.0, y = 0.0, start_x = 0.0, start_y = 0.0;
  bool open = false;
  const auto reaches = [&](std::initializer_list<double> xs, std::initializer_list<double> ys) {
    const auto [x0, x1] = std::minmax(xs);
    const auto [y0, y1] = std::minmax(ys);
    return x0 - grow < right && left < x1 + grow && y0 - grow < bottom && top < y1 + grow;
  };
  for (const layout::PathElement& e : shape.path) {
    if (e.kind == layout::kClosePath) {
      if (open && reaches({x, start_x}, {y, start_y})) return true;
      x = start_x;
      y = start_y;
      continue;
    }
    for (double v : {e.x1, e.y1, e.x2, e.y2, e.x3, e.y3}) {
      if (!std::isfinite(v)) return true;
    }
    if (e.kind == layout::kMoveTo) {
      start_x = x = e.x1;
      start_y = y = e.y1;
      open = true;
      // A lone point still paints a cap.
      if (reaches({x}, {y})) return true;
      continue;
    }
    if (!open) return true;
    if (e.kind == layout::kLineTo) {
      if (reaches({x, e.x1}, {y, e.y1})) return true;
      x = e.x1;
      y = e.y1;
    } else if (e.kind == layout::kCurveTo) {
      if (reaches({x, e.x1, e.x2, e.x3}, {y, e.y1, e.y2, e.y3})) return true;
      x = e.x3;
      y = e.y3;
    } else {
      return true;
    }
  }
  return false;
}

// Whether a shape painted over the table is a mark set beside the text of
// one cell (a check box, a circled sign): it lies inside one cell's box and
// covers no run of the table, so it can stay in front, where it was painted,
// of the table flowing under it at the same place. Anything that crosses a
// cell edge or covers text decides how the table looks and keeps it positioned.
bool IsMarkBesideCellText(const layout::Shape& shape, const layout::LayoutTable& table) {
  if (!HasValidShapeBox(shape) || !(shape.width > 0.0 || shape.height > 0.0)) return false;
  const bool lined = shape.strokes && std::isfinite(shape.stroke_width);
  const double grow = lined ? 0.5 * std::max(shape.stroke_width, 0.0) : 0.0;
  const double left = shape.left - grow, top = shape.top - grow;
  const double right = shape.left + shape.width + grow, bottom = shape.top + shape.height + grow;
  bool in_one_cell = false;
  ForEachOwnedCellBox(table, [&](const layout::LayoutTableCell&, const layout::Box& cell) {
    in_one_cell = in_one_cell || (left >= cell.left && top >= cell.top && right <= cell.right && bottom <= cell.bottom);
  });
  if (!in_one_cell) return false;
  for (const layout::LayoutTableCell& cell : table.cells) {
    for (const layout::TextRun& run : cell.runs) {
      if (!HasValidRunBox(run) || BoxesOverlap(left, top, right - left, bottom - top, run.left, run.top, run.width,
                                               run.height)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void AssignTableReasons(const layout::Page& page, PageFlowPlan& plan, const RegionContext& context) {
  plan.tableReasons.resize(page.tables.size());
  for (std::size_t t = 0; t < page.tables.size(); ++t) {
    const layout::LayoutTable& T = page.tables[t];
    std::string& r = plan.tableReasons[t];
    const bool placed = t < context.placedTables.size() && context.placedTables[t];
    if (!ValidateTableGeometry(T, page)) {
      r = "unsupported_table_geometry_or_merges";
    } else if (page.raster_composition) {
      r = "raster_composition";
    } else if (context.columnSection && !placed) {
      r = "outside_column_flow";
    }
    if (r.empty()) {
      const bool box_valid = IsValidBox(T.left, T.top, T.width, T.height);
      for (const layout::LayoutTableCell& cell : T.cells) {
        for (const layout::TextRun& run : cell.runs) {
          const std::string reason = ClassifyTextPositioning(run, page, true);
          if (!reason.empty()) r = "table_cell_" + reason;
        }
      }
      for (const layout::Shape& s : page.shapes) {
        if (!s.fills && !s.strokes) continue;
        const bool hit = !box_valid || !HasValidShapeBox(s) ||
                         (BoxesOverlap(T.left, T.top, T.width, T.height, s.left, s.top, s.width, s.height) &&
                          StrokeReachesBox(s, T.left, T.top, T.width, T.height));
        if (hit && !IsShapeBehindTable(s, T) && !IsMarkBesideCellText(s, T)) r = "table_intersects_vector_paint";
      }
      for (std::size_t i = 0; i < page.images.size(); ++i) {
        const layout::Image& m = page.images[i];
        const bool hit = !box_valid || !HasValidImageBox(m) ||
                         BoxesOverlap(T.left, T.top, T.width, T.height, m.left, m.top, m.width, m.height);
        const bool above = i < context.aboveAllText.size() && context.aboveAllText[i];
        if (hit && !above && !IsImageBehindTable(m, T)) r = "table_intersects_image_paint";
      }
      for (const layout::TextRun& run : page.text_runs) {
        if (!box_valid || !HasValidRunBox(run) ||
            BoxesOverlap(T.left, T.top, T.width, T.height, run.left, run.top, run.width, run.height)) {
          r = "table_intersects_positioned_text";
        }
      }
      // Text beside the table shares a Word line with it only when it flows
      // too; a paragraph already set in its own box leaves the rows to the
      // table (paragraph reasons are final here and later passes only
      // position more). A table in a column of the section meets only what
      // flows in the same column: the other column is another lane.
      const std::optional<std::uint64_t> column = At(context.tableColumn, t);
      const auto other_lane = [&column](const std::optional<std::uint64_t>& other) {
        return column.has_value() && other != column;
      };
      for (std::size_t i = 0; i < page.paragraphs.size(); ++i) {
        const layout::Paragraph& p = page.paragraphs[i];
        const bool flows = i >= plan.paragraphReasons.size() || plan.paragraphReasons[i].empty();
        if (flows && !other_lane(At(context.paragraphColumn, i)) &&
            ExtentsShare(T.top, T.height, p.top, TextHeight(p))) {
          r = "table_shares_text_vertical_band";
        }
      }
      // A table nested in one of T's cells shares T's rows but goes into its
      // own box over T, which flows: the nested one keeps the reason.
      for (std::size_t o = 0; o < page.tables.size(); ++o) {
        const layout::LayoutTable& other = page.tables[o];
        if (o != t && !other_lane(At(context.tableColumn, o)) && ExtentsShare(T.top, T.height, other.top, other.height) &&
            !LiesInOneCellOf(other, T))
          r = "parallel_table_regions";
      }
    }
    if (r.empty() && !placed) {
      NativeBlock block;
      block.kind = FlowBlockKind::kTable;
      block.index = t;
      plan.nativeBlocks.push_back(block);
    }
  }
}

}  // namespace nxpdf::docx
