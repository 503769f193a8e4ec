// Recognised tables as fixed-layout Word tables whose every length comes
// from the table's plan, so Word reproduces the source grid and the source
// line positions inside each cell.
#pragma once

#include <cstdint>
#include <string_view>

#include "docx/planning/natural/table_plan.h"
#include "docx/write/bookmarks.h"
#include "docx/write/content_types.h"
#include "docx/write/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

inline constexpr const char* kMissingCellGeometryError = "Missing prepared table paragraph geometry";

// What the cells of a table may refer to; each may be absent (a table in a
// text box has no bookmarks, links or page).
struct TableCellContext {
  const BookmarkPlacement* bookmarks = nullptr;
  const layout::Page* page = nullptr;
  std::uint64_t page_index = 0;
  const DocumentRelationshipIds* relationships = nullptr;
  std::uint32_t* drawing_id = nullptr;
};

// One border element "<w:side .../>": "nil" for style 0.
void WriteBorder(WordXmlStream& stream, std::string_view side, const BorderSpec& border);

// `left` is in points; `rows_kept_whole` allows rows that may not split.
// A plan short of row heights or cell plans throws std::out_of_range.
void WriteTable(WordXmlStream& stream, const layout::LayoutTable& table, double left, bool rows_kept_whole,
                const TablePlan& plan, const TableCellContext& context);

// The paragraphs of one cell; throws std::logic_error when the plan's
// paragraphs and geometries differ in number.
void WriteCellParagraphs(WordXmlStream& stream, const layout::LayoutTableCell& cell, const CellPlan& plan,
                         const TableCellContext& context, bool keep_next);

}  // namespace nxpdf::docx
