// Small natively flowing pages for the page flow tests: one-line paragraphs,
// pictures and tables added to a page together with the plan entries that
// let them flow.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "docx/model/document_flow.h"
#include "docx/model/page_flow_plan.h"
#include "docx/positioned/positioned_page_builders.h"
#include "layout/page.h"
#include "support/layout_page.h"

namespace nxpdf::test {

// A one-line paragraph whose line box starts at `top` and is `pitch` high
// (explicit pitch, a run of size pitch / 1.2 so that the first line needs
// no correction). A literal-label list item is never natural text, so it is
// written line by line whatever the reflow flag; `natural` keeps plain prose.
inline layout::Paragraph LineParagraph(double top, double pitch = 12.0, bool natural = false, double left = 72.0) {
  layout::Paragraph paragraph;
  paragraph.left = left;
  paragraph.top = top;
  paragraph.width = 200.0;
  paragraph.height = pitch;
  paragraph.line_height = pitch;
  paragraph.list_kind = natural ? layout::ListKind::kNone : layout::ListKind::kLiteralLabels;
  paragraph.runs.push_back(RunOver(left, left + 200.0, top, pitch, pitch / 1.2, "text"));
  return paragraph;
}

// A one-entry container whose stored geometry (top 200) cuts it into three
// 12 pt lines with stored tops 200, 210 and 230.
inline std::vector<docx::StoryParagraph> SteppedLineContainer() {
  std::vector<docx::StoryParagraph> container(1);
  container[0].paragraph = LineParagraph(200.0);
  docx::StoryParagraphGeometry& stored = container[0].geometry.emplace();
  stored.top = 200.0;
  stored.line_pieces = {LineParagraph(200.0), LineParagraph(210.0), LineParagraph(230.0)};
  stored.line_tops = {200.0, 210.0, 230.0};
  return container;
}

// A table of `columns` x rows without borders at (72, top).
inline layout::LayoutTable GridTable(double top, std::vector<double> rows, std::size_t columns = 2) {
  layout::LayoutTable table;
  table.left = 72.0;
  table.top = top;
  table.column_widths.assign(columns, 100.0);
  table.width = 100.0 * static_cast<double>(columns);
  table.row_heights = std::move(rows);
  for (double h : table.row_heights) table.height += h;
  table.cells.resize(columns * table.row_heights.size());
  return table;
}

// An enabled plan of a reflowing single-column body page, body top 36,
// bottom margin 36, with nothing in it yet.
inline docx::PageFlowPlan NativePlan() {
  docx::PageFlowPlan plan;
  plan.enabled = true;
  plan.reflowing = true;
  plan.hasMarginContent = true;
  plan.flow.top_margin = 36.0;
  plan.flow.bottom_margin = 36.0;
  plan.flow.left_margin = 72.0;
  plan.flow.right_margin = 72.0;
  return plan;
}

// The same with two columns of 200 pt, 20 pt apart, in a section at 100.
inline docx::PageFlowPlan TwoColumnPlan() {
  docx::PageFlowPlan plan = NativePlan();
  plan.flow.column_count = 2;
  plan.flow.column_widths = {200.0, 200.0};
  plan.flow.column_gaps = {20.0};
  plan.flow.section_tops = {100.0};
  return plan;
}

// A 100 pt wide picture at x 72.
inline layout::Image BoxPicture(double top, double height) { return positioned::PictureAt(72.0, top, 100.0, height); }

inline docx::NativeBlock Block(docx::FlowBlockKind kind, std::uint64_t index, std::uint64_t column = 0,
                               bool full_width = false) {
  docx::NativeBlock block;
  block.kind = kind;
  block.index = index;
  block.column = column;
  block.full_width = full_width;
  return block;
}

// Each adds the element to the page as flowing content and names it by a
// native block; returns the block's index among the native blocks.
inline std::size_t AddParagraph(layout::Page& page, docx::PageFlowPlan& plan, layout::Paragraph paragraph,
                                std::uint64_t column = 0, bool full_width = false) {
  page.paragraphs.push_back(std::move(paragraph));
  plan.paragraphReasons.emplace_back();
  plan.paragraphMarginRoles.push_back(0);
  plan.paragraphFeedback.emplace_back();
  plan.nativeReadingOrder.push_back(page.paragraphs.size() - 1);
  plan.nativeBlocks.push_back(
      Block(docx::FlowBlockKind::kTextContainer, page.paragraphs.size() - 1, column, full_width));
  return plan.nativeBlocks.size() - 1;
}

inline std::size_t AddPicture(layout::Page& page, docx::PageFlowPlan& plan, layout::Image picture) {
  page.images.push_back(std::move(picture));
  plan.nativeImages.push_back(true);
  plan.nativeBlocks.push_back(Block(docx::FlowBlockKind::kPicture, page.images.size() - 1));
  return plan.nativeBlocks.size() - 1;
}

inline std::size_t AddTable(layout::Page& page, docx::PageFlowPlan& plan, layout::LayoutTable table) {
  page.tables.push_back(std::move(table));
  plan.tableReasons.emplace_back();
  plan.nativeBlocks.push_back(Block(docx::FlowBlockKind::kTable, page.tables.size() - 1));
  return plan.nativeBlocks.size() - 1;
}

// A page paragraph the plan keeps positioned.
inline void AddPositionedParagraph(layout::Page& page, docx::PageFlowPlan& plan, layout::Paragraph paragraph) {
  page.paragraphs.push_back(std::move(paragraph));
  plan.paragraphReasons.emplace_back("source_requires_positioning");
  plan.paragraphMarginRoles.push_back(0);
  plan.paragraphFeedback.emplace_back();
}

inline layout::Shape StrokedBox(double top, double height, double left = 72.0, double width = 200.0) {
  layout::Shape shape;
  shape.left = left;
  shape.top = top;
  shape.width = width;
  shape.height = height;
  shape.strokes = true;
  shape.stroke_width = 1.0;
  shape.line_join = 1;  // round
  return shape;
}

}  // namespace nxpdf::test
