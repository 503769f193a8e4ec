/*
 * Tests runs, paragraphs, list items, pictures and tables against the narrow shapes that column
 * flow accepts, without changing them. The paragraph predicates share two checks, one for a run's
 * flags and numbers and one for a box's place on the page; the run predicates add their own
 * alignment and width rules. List items are also measured against a reference run from the caller.
 * The table check validates the grid before it indexes the cells, and gathers the paint range on
 * the way.
 */
#include "docx/planning/flow/flowability.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "docx/planning/flow/column_lines.h"

namespace nxpdf::docx {
namespace {

bool IsFiniteValue(double value) { return std::isfinite(value); }

// A finite box of positive size on the page, with 0.5 pt of slack.
bool IsBoxOnPage(double left, double top, double width, double height, const layout::Page& page) {
  // The slack moves the page edges, not the size limits. On a 612 pt wide page, left 100 with
  // width 512.4 ends at 612.4 and passes, while width 512.6 fails.
  return IsFiniteValue(left) && IsFiniteValue(top) && IsFiniteValue(width) && IsFiniteValue(height) &&
         left >= -0.5 && top >= -0.5 && width > 0.0 && height > 0.0 && left + width <= page.width + 0.5 &&
         top + height <= page.height + 0.5;
}

bool HasPlainRunFlags(const layout::TextRun& run) {
  // Zero width passes here and is ruled out separately where it matters. A NaN rotation fails
  // because the comparison is then false.
  return !run.text.empty() && !run.container_fill.present && !run.container_border.present &&
         !run.is_annotation_text && !run.container_wrap && IsFiniteValue(run.left) && IsFiniteValue(run.top) &&
         IsFiniteValue(run.width) && IsFiniteValue(run.height) && IsFiniteValue(run.font_size) &&
         run.width >= 0.0 && run.height > 0.0 && run.font_size > 0.0 && std::fabs(run.rotation) <= 0.5;
}

bool IsParagraphOnPage(const layout::Paragraph& paragraph, const layout::Page& page) {
  return IsBoxOnPage(paragraph.left, paragraph.top, paragraph.width, paragraph.height, page);
}

}  // namespace

bool IsFlowableBodyRun(const layout::TextRun& run) { return HasPlainRunFlags(run) && run.alignment == 0; }

bool IsFlowableRun(const layout::TextRun& run) {
  // Alignment 0 is left and 1 is centred.
  return HasPlainRunFlags(run) && run.width > 0.0 && (run.alignment == 0 || run.alignment == 1);
}

bool IsFlowableBodyParagraph(const layout::Paragraph& paragraph, const layout::Page& page) {
  // The test for empty runs is needed because all_of is true for an empty range.
  return paragraph.structure_order == 0 && paragraph.role == "P" && paragraph.list_kind == layout::ListKind::kNone &&
         !paragraph.runs.empty() && IsParagraphOnPage(paragraph, page) &&
         std::ranges::all_of(paragraph.runs, IsFlowableBodyRun);
}

bool IsFlowableStructuredParagraph(const layout::Paragraph& paragraph, const layout::Page& page) {
  const std::string& role = paragraph.role;
  return (IsHeadingRole(role) || role == "Caption" || role == "TableCaption") && paragraph.structure_order == 0 &&
         paragraph.list_kind == layout::ListKind::kNone && !paragraph.runs.empty() && IsParagraphOnPage(paragraph, page) &&
         std::ranges::all_of(paragraph.runs, IsFlowableRun);
}

bool IsFlowableListItem(const layout::Paragraph& p, const layout::Page& page, const layout::TextRun& reference) {
  const layout::ListMarkerStyle& marker = p.marker_style;
  // Id 0 and number 0 are refused for bullets too. Levels run from 0 to 8, the nine levels of a
  // Word list.
  if (p.structure_order != 0 || p.role != "LI" || !layout::IsWordNumbering(p.list_kind) || p.list_id == 0 ||
      p.list_number == 0 || p.list_level > 8) {
    return false;
  }
  // The width is not yet checked at this point, so the comparison is negated to make a NaN width
  // fail as well.
  if (!IsFiniteValue(p.list_indent) || p.list_indent < 4.0 || p.list_indent > 72.0 || !(p.list_indent < p.width)) {
    return false;
  }
  if (p.runs.empty() || !IsParagraphOnPage(p, page)) return false;
  if (marker.prefix.size() > 32 || marker.suffix.size() > 32 || marker.marker_text.size() > 32 ||
      marker.font_family.size() > 256) {
    return false;
  }
  if (p.list_kind == layout::ListKind::kBullet && (marker.marker_text.empty() || marker.font_family.empty())) return false;
  const layout::TextRun& first = FirstRunInReadingOrder(p);
  if (!MatchRunTextStyle(reference, first)) return false;
  // At 12 pt the tolerance is 4.2 pt; at 8 pt the product is 2.8, so the floor of 3 applies. With
  // left 72 and indent 18, a 12 pt item must start its text between 85.8 and 94.2.
  const double tolerance = std::max(0.35 * reference.font_size, 3.0);
  const double text_start = p.left + p.list_indent;
  if (!(std::fabs(first.left - text_start) <= tolerance)) return false;
  return std::ranges::all_of(p.runs, [&](const layout::TextRun& run) {
    // Wrapped lines must keep the hanging indent, so this holds for each run and not just the
    // first.
    return IsFlowableBodyRun(run) && run.left >= text_start - tolerance &&
           run.left + run.width <= p.left + p.width + tolerance;
  });
}

bool IsFlowableImage(const layout::Image& image, const layout::Page& page) {
  const std::string& f = image.format;
  // The comparison is case-sensitive: "PNG" is refused.
  const bool known_format = f == "png" || f == "jpg" || f == "jpeg" || f == "tif" || f == "tiff";
  return known_format && !image.encoded_bytes.empty() &&
         IsBoxOnPage(image.left, image.top, image.width, image.height, page) && IsFiniteValue(image.opacity) &&
         image.opacity > 0.0 && image.opacity <= 1.0 && std::fabs(image.rotation) <= 0.5 &&
         image.blend_mode == layout::kBlendNormal && image.paint_order != 0;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> FlowTablePaintRange(const layout::LayoutTable& table,
                                                                           const layout::Page& page) {
  // Left and top get no slack here: a table at left -0.2 fails where a picture would pass.
  if (!IsFiniteValue(table.left) || !IsFiniteValue(table.top) || !IsFiniteValue(table.width) ||
      !IsFiniteValue(table.height) || table.left < 0.0 || table.top < 0.0 || !(table.width > 0.0) ||
      !(table.height > 0.0) || table.left + table.width > page.width + 0.5 ||
      table.top + table.height > page.height + 0.5) {
    return std::nullopt;
  }
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  if (columns == 0 || rows == 0 || table.max_paint_order == 0) return std::nullopt;
  // Dividing first keeps columns * rows from overflowing, and columns is known to be non-zero. The
  // equality then keeps the cell index below in range.
  if (rows > std::numeric_limits<std::size_t>::max() / columns || columns * rows != table.cells.size()) {
    return std::nullopt;
  }
  if (!table.header_rows.empty() && table.header_rows.size() != rows) return std::nullopt;
  double width_sum = 0.0;
  for (double w : table.column_widths) {
    if (!IsFiniteValue(w) || !(w > 0.0)) return std::nullopt;
    width_sum += w;
  }
  double height_sum = 0.0;
  for (double h : table.row_heights) {
    if (!IsFiniteValue(h) || !(h > 0.0)) return std::nullopt;
    height_sum += h;
  }
  // The sums may miss the table's size by 2 %, but by at least 2 pt: a 400 pt wide table accepts
  // 392 to 408, a 60 pt one 58 to 62.
  if (!(std::fabs(width_sum - table.width) <= std::max(0.02 * table.width, 2.0)) ||
      !(std::fabs(height_sum - table.height) <= std::max(0.02 * table.height, 2.0))) {
    return std::nullopt;
  }
  // Starting from the table's own order gives a table without text a range of one value.
  std::uint64_t first = table.max_paint_order;
  std::uint64_t last = table.max_paint_order;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const layout::LayoutTableCell& cell = table.cells[r * columns + c];
      // Covered cells are skipped before the span test, so neither their spans nor their runs
      // count.
      if (cell.covered_by_horizontal_merge) continue;
      // Spans are compared with what is left of the grid, which avoids adding to an index: in four
      // columns, a cell at c = 2 may span two at most.
      if (cell.column_span < 1 || cell.column_span > columns - c || cell.row_span < 1 ||
          cell.row_span > rows - r) {
        return std::nullopt;
      }
      for (const layout::TextRun& run : cell.runs) {
        if (run.text.empty() || !IsFiniteValue(run.left) || !IsFiniteValue(run.top) || !IsFiniteValue(run.width) ||
            !IsFiniteValue(run.height) || !IsFiniteValue(run.font_size) || run.paint_order == 0 ||
            !(std::fabs(run.rotation) <= 0.5) || run.container_fill.present || run.container_border.present ||
            run.is_annotation_text) {
          return std::nullopt;
        }
        first = std::min(first, run.paint_order);
        last = std::max(last, run.paint_order);
      }
    }
  }
  return std::make_pair(first, last);
}

}  // namespace nxpdf::docx
