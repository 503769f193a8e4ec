// Where everything on one page goes in a column grid: every paragraph,
// picture and table in exactly one column, each column in reading order.
#pragma once

#include <cstdint>
#include <vector>

#include "docx/model/document_flow.h"
#include "docx/planning/flow/column_grid.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct ColumnFlowItem {
  FlowBlockKind kind = FlowBlockKind::kTextContainer;  // a paragraph, picture or table
  std::uint64_t index = 0;  // into the page's paragraphs, pictures or tables
  double left = 0.0;
  double top = 0.0;
  double height = 0.0;
  std::uint64_t first_paint_order = 0;
  std::uint64_t last_paint_order = 0;
};

struct PageColumnPlan {
  std::vector<std::vector<std::uint64_t>> column_paragraphs;  // top to bottom
  std::vector<std::vector<ColumnFlowItem>> column_items;      // reading order
  bool valid = false;
};

// `reference_run` stands for the body text (style and size).
PageColumnPlan PlanPageColumns(const layout::Page& page, const ColumnGrid& grid,
                               const layout::TextRun& reference_run);

}  // namespace nxpdf::docx
