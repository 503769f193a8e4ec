/*
 * Writes one laid-out table as a w:tbl element, using the source cells for content and the plan
 * for widths, heights, borders and margins. WriteTable puts out the table properties and grid,
 * then goes row by row through the cells, reading plan and source at the same row-major index.
 * Cell text goes through WriteCellParagraphs, which adds bookmarks, anchored shapes and hyperlinks
 * when the context supplies what they need. Output goes straight to the stream, so the order of
 * the calls is the order of the XML, and the drawing id counter runs on from cell to cell.
 */
#include "docx/write/tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "docx/measure/word_units.h"
#include "docx/planning/natural/natural_text_run.h"
#include "docx/write/body_paragraphs.h"
#include "docx/write/run_properties.h"
#include "docx/write/shapes.h"
#include "docx/write/text_direction.h"
#include "docx/write/xml_escape.h"
#include "layout/analysis/structure/link_regions.h"

namespace nxpdf::docx {
namespace {

// Style 0 means no line and has to be dealt with before this call, because every number outside 2
// to 4 comes out as "single".
const char* BorderStyleName(std::int32_t style) {
  switch (style) {
    case 2:
      return "dotted";
    case 3:
      return "dashed";
    case 4:
      return "dashDotStroked";
    default:
      return "single";
  }
}

// Either sign is enough. The same answer sets the paragraph's bidi mark and the reading order of
// its pieces, so the two agree.
bool IsRightToLeftRun(const layout::TextRun& run) {
  return IsRightToLeftLanguage(run.language) || ClassifyTextDirection(run.text) == 2;
}

// Word's name for the way a cell's text runs when every run in it is turned
// a quarter turn the same way, or null for upright or mixed text. A run's
// rotation turns clockwise on the page: a quarter turn reads top to bottom,
// three quarters bottom to top. The runs themselves are written upright: the
// cell turns them.
const char* CellTextDirection(const layout::LayoutTableCell& cell) {
  // A turn of 89.6 degrees still counts as a quarter turn, one of 89.4 does not.
  constexpr double kTolerance = 0.5;  // degrees
  const char* direction = nullptr;
  for (const layout::TextRun& run : cell.runs) {
    if (!std::isfinite(run.rotation)) return nullptr;
    // The double fmod brings negative and large angles into 0 to 360: -90 becomes 270 and gives
    // "btLr", 450 becomes 90 and gives "tbRl".
    const double turn = std::fmod(std::fmod(run.rotation, 360.0) + 360.0, 360.0);
    const char* own = std::fabs(turn - 90.0) <= kTolerance    ? "tbRl"
                      : std::fabs(turn - 270.0) <= kTolerance ? "btLr"
                                                              : nullptr;
    // This compares addresses, not characters, so both names must keep coming from the expression
    // above.
    if (own == nullptr || (direction != nullptr && direction != own)) return nullptr;
    direction = own;
  }
  return direction;
}

// Without table borders the cell states all four edges itself. With them it writes only the edges
// the source lacks, and a planned style of 0 then becomes "nil", which switches the table's line
// off there.
void WriteCellBorders(WordXmlStream& stream, const layout::LayoutTableCell& cell, const CellPlan& plan,
                      const TablePlan& table, std::size_t column) {
  if (!table.table_borders) {
    stream << "<w:tcBorders>";
    WriteBorder(stream, "top", plan.top);
    // WriteTable has already put this edge into the table's own borders, so the first column
    // leaves it out.
    if (!(table.left_border && column == 0)) WriteBorder(stream, "left", plan.left);
    WriteBorder(stream, "bottom", plan.bottom);
    WriteBorder(stream, "right", plan.right);
    stream << "</w:tcBorders>";
    return;
  }
  // Table borders draw every edge the source drew; a cell only says where
  // its own edge differs.
  const bool all_drawn =
      cell.top_border.present && cell.left_border.present && cell.bottom_border.present && cell.right_border.present;
  if (all_drawn) return;
  stream << "<w:tcBorders>";
  if (!cell.top_border.present) WriteBorder(stream, "top", plan.top);
  if (!cell.left_border.present) WriteBorder(stream, "left", plan.left);
  if (!cell.bottom_border.present) WriteBorder(stream, "bottom", plan.bottom);
  if (!cell.right_border.present) WriteBorder(stream, "right", plan.right);
  stream << "</w:tcBorders>";
}

// Leaves the w:p element open; the caller adds the content and closes it.
void WriteCellParagraphProperties(WordXmlStream& stream, const CellParagraphGeometry& g, bool keep_next, bool bidi) {
  // Properties in the schema's sequence, so that strict readers keep them.
  stream << "<w:p><w:pPr>";
  if (keep_next) stream << "<w:keepNext/>";
  stream << "<w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/>";
  if (bidi) stream << "<w:bidi/>";
  stream << "<w:spacing w:before=\"" << g.before << "\" w:after=\"" << g.after << "\" w:line=\"" << g.line
         << "\" w:lineRule=\"" << (g.line_rule == 1 ? "atLeast" : "exact") << "\"/>";
  // A right-to-left paragraph names its sides from its start, on the right.
  const char* const left = bidi ? "w:right" : "w:left";
  const char* const right = bidi ? "w:left" : "w:right";
  // Paragraphs with justification 1 or 2 get no indent at all. For the others, -600 twips lets the
  // line run 30 points past the cell's text edge before it has to wrap.
  if (g.justification != 1 && g.justification != 2) {
    stream << "<w:ind " << left << "=\"" << g.left_indent << "\"";
    if (g.right_overhang) stream << " " << right << "=\"-600\"";
    stream << "/>";
  }
  const std::int32_t justification = g.justification == 1 || g.justification == 2 ? g.justification : 0;
  stream << "<w:jc w:val=\"" << JustificationName(justification, bidi) << "\"/>";
  if (g.baseline_alignment) stream << "<w:textAlignment w:val=\"baseline\"/>";
  stream << "</w:pPr>";
}

}  // namespace

// A style of 0 is written as an explicit "nil" rather than left out, since an omitted edge would
// inherit the table's border. The size goes out unconverted, in the eighths of a point that w:sz
// uses: 4 is half a point.
void WriteBorder(WordXmlStream& stream, std::string_view side, const BorderSpec& border) {
  stream << "<w:" << side;
  if (border.style == 0) {
    stream << " w:val=\"nil\"/>";
    return;
  }
  stream << " w:val=\"" << BorderStyleName(border.style) << "\" w:sz=\"" << border.size << "\" w:space=\"0\" w:color=\""
         << FormatHexColor(static_cast<std::uint32_t>(border.red), static_cast<std::uint32_t>(border.green),
                           static_cast<std::uint32_t>(border.blue))
         << "\"/>";
}

// A table cell must contain at least one paragraph, so a cell without runs still gets an empty
// one, which carries keep_next like the others.
void WriteCellParagraphs(WordXmlStream& stream, const layout::LayoutTableCell& cell, const CellPlan& plan,
                         const TableCellContext& context, bool keep_next) {
  if (cell.runs.empty()) {
    stream << (keep_next ? "<w:p><w:pPr><w:keepNext/></w:pPr></w:p>" : "<w:p/>");
    return;
  }
  // Paragraphs and geometry are paired by index; a mismatch fails the stream before anything is
  // indexed.
  if (plan.paragraphs.size() != plan.geometry.size()) return stream.Fail(kMissingCellGeometryError);
  bool written = false;
  for (std::size_t p = 0; p < plan.paragraphs.size(); ++p) {
    const NaturalLine& paragraph = plan.paragraphs[p];
    const CellParagraphGeometry& g = plan.geometry[p];
    if (!g.write) continue;
    written = true;
    // A first run outside the cell's runs leaves this null: the paragraph is then written left to
    // right and without bookmarks.
    const layout::TextRun* first = paragraph.first_run < cell.runs.size() ? &cell.runs[paragraph.first_run] : nullptr;
    WriteCellParagraphProperties(stream, g, keep_next, first != nullptr && IsRightToLeftRun(*first));
    // Bookmarks come after the paragraph properties, which must be the first child of w:p.
    if (context.bookmarks != nullptr && context.page != nullptr && first != nullptr) {
      WriteBookmarks(stream, FindRunBookmarks(*context.bookmarks, context.page_index, *first));
    }
    // Inline objects are anchored to pieces by their painted index, so a
    // line that holds some keeps its painted order.
    const std::optional<std::vector<NaturalTextRun>> reading =
        g.inline_objects.empty() ? LineInReadingOrder(paragraph.runs, first != nullptr && IsRightToLeftRun(*first))
                                 : std::nullopt;
    // Refers either to the reordered copy or to the plan's own runs, so the optional above has to
    // outlive the loop.
    const std::vector<NaturalTextRun>& pieces = reading ? *reading : paragraph.runs;
    std::size_t next_object = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const NaturalTextRun& piece = pieces[k];
      // The cursor only moves forward, so the objects must be sorted by piece index. With indices
      // 0, 2, 1 the last would never be written, as piece 1 has passed by then. Several objects on
      // one piece are all written before it.
      for (; next_object < g.inline_objects.size() && g.inline_objects[next_object].piece_index == k; ++next_object) {
        const InlineObjectAnchor& object = g.inline_objects[next_object];
        // Skipping still advances the cursor, so one undrawable object does not hold up those
        // after it, and it uses no drawing id.
        if (context.drawing_id == nullptr || object.shape == nullptr) continue;
        const ShapeCharacterAnchor anchor{object.x, object.y, &TextRunOf(piece)};
        WriteShapeDrawing(stream, *object.shape, (*context.drawing_id)++, PaintOrderHeight(object.shape->paint_order),
                          object.behind_text, &anchor);
      }
      bool open = false;
      if (context.page != nullptr && context.relationships != nullptr && !IsWhiteSpaceSlice(piece)) {
        // A table in a box may be a copy the planner made of the page's.
        const layout::LinkRegion* region = layout::RegionOfRun(*context.page, TextRunOf(piece));
        if (region != nullptr && !layout::RunLiesUnderRegion(TextRunOf(piece), *region)) region = nullptr;
        open = OpenHyperlink(stream, region, *context.relationships);
      }
      WriteTextRun(stream, TextRunOf(piece), piece.text, piece.target_width, piece.width_run_id, piece.spacing, true,
                   &piece);
      // The closing tag depends on what OpenHyperlink returned, which keeps the element balanced
      // when no link was opened.
      if (open) stream << "</w:hyperlink>";
    }
    stream << "</w:p>";
  }
  // Reached with nothing written when the geometry holds back every paragraph; the cell still
  // needs one.
  if (!written) stream << "<w:p/>";
}

// Plan and table must describe the same grid. Row heights and cells are read with at(), so a plan
// that is too small throws instead of reading past its end.
void WriteTable(WordXmlStream& stream, const layout::LayoutTable& table, double left, bool rows_kept_whole,
                const TablePlan& plan, const TableCellContext& context) {
  stream << "<w:tbl><w:tblPr><w:tblW w:w=\"" << SumColumnWidths(plan.column_widths)
         << "\" w:type=\"dxa\"/><w:tblInd w:w=\"" << PointsToPositiveTwips(left) << "\" w:type=\"dxa\"/>";
  // Full table borders take precedence; a left border alone is used only when there are none.
  if (plan.table_borders || plan.left_border) {
    stream << "<w:tblBorders>";
    if (plan.table_borders) {
      for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        WriteBorder(stream, side, *plan.table_borders);
      }
    } else {
      WriteBorder(stream, "left", *plan.left_border);
    }
    stream << "</w:tblBorders>";
  }
  // The indent measures to the text of the first cell, so its left margin
  // is also the table's own: a reader that sets the table off by the
  // table's margin rather than by the first cell's then places it alike.
  // Every cell writes its own margins, which the table's do not change.
  const std::int64_t first_margin = plan.cells.empty() ? 0 : plan.cells.front().left_margin;
  // Fixed layout makes Word keep the grid widths below instead of fitting the columns to their
  // contents.
  stream << "<w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\""
         << first_margin
         << "\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar>"
            "<w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>";
  for (const std::int64_t width : plan.column_widths) stream << "<w:gridCol w:w=\"" << width << "\"/>";
  stream << "</w:tblGrid>";
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  for (std::size_t r = 0; r < rows; ++r) {
    stream << "<w:tr><w:trPr>";
    // Rows that may grow are allowed to break across pages even when the caller asks for whole
    // rows.
    if (rows_kept_whole && !plan.rows_at_least) stream << "<w:cantSplit/>";
    stream << "<w:trHeight w:val=\"" << plan.row_heights.at(r) << "\" w:hRule=\""
           << (plan.rows_at_least ? "atLeast" : "exact") << "\"/>";
    // The header flags may be fewer than the rows; rows beyond them are ordinary ones.
    if (r < table.header_rows.size() && table.header_rows[r]) stream << "<w:tblHeader/>";
    stream << "</w:trPr>";
    for (std::size_t c = 0; c < columns; ++c) {
      // With 3 columns, row 2 and column 1 give index 7 in both arrays.
      const CellPlan& p = plan.cells.at(r * columns + c);
      if (!p.emitted) continue;
      const layout::LayoutTableCell& t = table.cells.at(r * columns + c);
      stream << "<w:tc><w:tcPr><w:tcW w:w=\"" << p.width << "\" w:type=\"dxa\"/>";
      if (t.column_span > 1) stream << "<w:gridSpan w:val=\"" << t.column_span << "\"/>";
      // Continuation is tested first because such a cell must join the merge above, whatever its
      // own row span says; "restart" would begin a new one.
      if (t.continues_vertical_merge) {
        stream << "<w:vMerge/>";
      } else if (t.row_span > 1) {
        stream << "<w:vMerge w:val=\"restart\"/>";
      }
      WriteCellBorders(stream, t, p, plan, c);
      if (t.has_shading) {
        stream << "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\""
               << FormatHexColor(t.shading_rgb[0], t.shading_rgb[1], t.shading_rgb[2]) << "\"/>";
      }
      stream << "<w:tcMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"" << p.left_margin
             << "\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"" << p.right_margin
             << "\" w:type=\"dxa\"/></w:tcMar>";
      if (const char* direction = CellTextDirection(t)) stream << "<w:textDirection w:val=\"" << direction << "\"/>";
      stream << "<w:vAlign w:val=\"top\"/></w:tcPr>";
      // The required paragraph is one twip high, so it adds next to nothing to the row. Any runs
      // in a continuing cell are not written.
      if (t.continues_vertical_merge) {
        stream << "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"1\" w:lineRule=\"exact\"/></w:pPr>"
                  "</w:p>";
      } else {
        WriteCellParagraphs(stream, t, p, context, p.keep_next);
      }
      stream << "</w:tc>";
    }
    stream << "</w:tr>";
  }
  stream << "</w:tbl>";
}

}  // namespace nxpdf::docx
