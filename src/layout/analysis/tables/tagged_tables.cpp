/*
 * Gathers the runs of a page whose structure path names a cell, a row and a table, and turns them
 * into layout tables. One pass over the runs fills nested maps of table, row and cell and widens
 * the text bounds on the way. A second pass hands each gathered table to BuildTaggedTable, with
 * one set of used run positions shared by all of them. Cells refer to runs by position in
 * page.text_runs, so nothing may be erased from that list until the last table is built.
 */
#include "layout/analysis/tables/tagged_tables.h"

#include <cmath>
#include <set>
#include <string_view>
#include <utility>

#include "layout/analysis/erase_positions.h"
#include "layout/analysis/tables/tagged_assembly.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

// A page holds few real tables; the cap bounds the builder calls that a
// hostile structure tree can cause.
constexpr std::size_t kMaxTaggedTablesPerPage = 256;

// Runs drawn in ways a table cell cannot reproduce keep their own place.
bool IsEligibleTableRun(const TextRun& run) {
  if (run.is_annotation_text) return false;
  if (run.source_geometry && run.source_geometry->has_clip_rectangle && !run.clip_font_bound) return false;
  if (run.container_fill.present || run.container_border.present || run.container_wrap) return false;
  // The bound is inclusive: a rotation of 0.5 or -0.5 still qualifies. So does NaN, for which the
  // comparison is false.
  return !(std::abs(run.rotation) > 0.5);
}

}  // namespace

std::optional<TableCellTags> ReadTableCellTags(const TextRun& run) {
  const StructureTag* cell = nullptr;
  const StructureTag* row = nullptr;
  const StructureTag* table = nullptr;
  // Each level is looked for only once the one inside it is found, and other tags between them are
  // skipped: Span, TD, TR, TBody, Table yields TD, TR and Table. In a nested table the walk stops
  // at the first Table, so the outer one plays no part.
  for (const StructureTag& tag : run.semantic_path) {
    const std::string_view type = tag.structure_type;
    if (cell == nullptr) {
      if (type == "TD" || type == "TH") cell = &tag;
    } else if (row == nullptr) {
      if (type == "TR") row = &tag;
    } else if (type == "Table") {
      table = &tag;
      break;
    }
  }
  // A table is only set after a cell and a row, so this one test also guards the row and cell
  // pointers read below.
  if (table == nullptr) return std::nullopt;
  TableCellTags tags;
  tags.table_id = static_cast<std::uint32_t>(table->element_id);
  tags.row_id = static_cast<std::uint32_t>(row->element_id);
  tags.cell_id = static_cast<std::uint32_t>(cell->element_id);
  if (tags.table_id == 0 || tags.row_id == 0 || tags.cell_id == 0) return std::nullopt;
  if (cell->row_span == 0 || cell->row_span > kMaxTaggedGrid) return std::nullopt;
  if (cell->column_span == 0 || cell->column_span > kMaxTaggedGrid) return std::nullopt;
  tags.row_span = cell->row_span;
  tags.column_span = cell->column_span;
  tags.is_header = cell->structure_type == "TH";
  return tags;
}

Page RecognizeTaggedTables(Page page) {
  // A tagged table is built from two cells at least, each holding a run.
  if (page.text_runs.size() < 2) return page;
  std::map<std::uint32_t, TaggedTable> tables;
  for (std::size_t i = 0; i < page.text_runs.size(); ++i) {
    const TextRun& run = page.text_runs[i];
    // The tags first: an untagged run is settled by its empty path, without
    // a visit to its source geometry.
    const std::optional<TableCellTags> tags = ReadTableCellTags(run);
    // A run refused here stays on the page and does not make its cell or table inconsistent.
    if (!tags || !IsEligibleTableRun(run)) continue;
    auto table_it = tables.find(tags->table_id);
    if (table_it == tables.end()) {
      // At the cap only new tables are turned away; runs of the tables already gathered still join
      // them.
      if (tables.size() >= kMaxTaggedTablesPerPage) continue;
      table_it = tables.try_emplace(tags->table_id).first;
      table_it->second.table_id = tags->table_id;
    }
    TaggedTable& table = table_it->second;
    TaggedRow& row = table.rows[tags->row_id];
    row.row_id = tags->row_id;
    // The first run of a cell sets its spans and kind, and later runs must repeat them. A column
    // span of 1 followed by one of 2 marks both the cell and its table inconsistent.
    auto [cell_it, created] = row.cells.try_emplace(tags->cell_id);
    TaggedCell& cell = cell_it->second;
    const bool is_header = tags->is_header;
    if (created) {
      cell.cell_id = tags->cell_id;
      cell.row_span = tags->row_span;
      cell.column_span = tags->column_span;
      cell.is_header = is_header;
    } else if (cell.row_span != tags->row_span || cell.column_span != tags->column_span ||
               cell.is_header != is_header) {
      cell.consistent = false;
      table.consistent = false;
    }
    const Box box = PlainRunBox(run);
    if (IsFiniteNonEmptyBox(box.left, box.top, box.right, box.bottom)) {
      cell.run_indexes.push_back(i);
      GrowTextBounds(cell.text_bounds, box);
      GrowTextBounds(row.text_bounds, box);
    } else {
      // The run is left out of run_indexes, so the flag is what records that the cell's text is
      // incomplete.
      cell.consistent = false;
      table.consistent = false;
    }
  }

  std::set<std::uint64_t> used_runs;
  // The map is walked by ascending table id, so tables are appended in that order, whatever their
  // place on the page.
  for (const auto& [table_id, table] : tables) {
    if (std::optional<LayoutTable> built = BuildTaggedTable(page, table, used_runs)) {
      AppendLayoutTable(page.tables, std::move(*built));
    }
  }
  if (used_runs.empty()) return page;

  ErasePositions(page.text_runs, [&](std::size_t i) { return used_runs.contains(i); });
  return page;
}

}  // namespace nxpdf::layout
