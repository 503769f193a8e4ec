// Which tables of a natively flowing page may grow with their content in the
// Word flow, each decision with its reason, and how far the positioned content
// above a terminal table reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "docx/model/page_flow_plan.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "layout/page.h"

namespace nxpdf::docx {

inline constexpr std::string_view kNotTerminalNaturalTable = "not_terminal_native_table";
inline constexpr std::string_view kUnsupportedPageContext = "unsupported_page_context";
inline constexpr std::string_view kCompleteNaturalBody = "complete_native_body";
inline constexpr std::string_view kIncompleteNaturalOwnership = "incomplete_native_ownership";
inline constexpr std::string_view kInvalidTableGeometry = "invalid_table_geometry";
inline constexpr std::string_view kUnsupportedTableBorder = "unsupported_table_border";
inline constexpr std::string_view kTableExceedsBodyBoundary = "table_exceeds_body_boundary";
inline constexpr std::string_view kIncompatibleNaturalBlockContext = "incompatible_native_block_context";
inline constexpr std::string_view kBodyTextReachesTable = "body_text_reaches_table";
inline constexpr std::string_view kPositionedTextReachesTable = "fixed_text_reaches_table";
inline constexpr std::string_view kPositionedImageReachesTable = "fixed_image_reaches_table";
inline constexpr std::string_view kUnsupportedPositionedStroke = "unsupported_fixed_stroke";
inline constexpr std::string_view kPositionedPaintReachesTable = "fixed_paint_reaches_table";
inline constexpr std::string_view kOtherTableReachesTable = "other_table_reaches_table";
inline constexpr std::string_view kPositionedLinkReachesTable = "fixed_link_reaches_table";
inline constexpr std::string_view kTerminalTableAfterPositionedPrefix = "terminal_table_after_fixed_prefix";

struct NaturalTableCandidate {
  bool eligible = false;  // the table may grow in the Word flow
  std::string_view reason = kNotTerminalNaturalTable;  // one of the codes above
  // Largest bottom (stroke allowance included) of the fixed content proven
  // to end above the table, points; 0 unless the terminal-table path ran.
  double positioned_prefix_bottom = 0.0;
};

// One candidate per page table, in table order. `ownership_complete`: every
// natively owned paragraph, picture and table is named exactly once among
// the plan's native blocks; `whole_body_natural`: the whole page is one
// native story.
std::vector<NaturalTableCandidate> ClassifyNaturalTableCandidates(const layout::Page& page, const PageFlowPlan& plan,
                                                                bool ownership_complete, bool whole_body_natural);

// The plan is enabled and the table's reason text exists and is empty.
bool IsNaturallyOwnedTable(const PageFlowPlan& plan, std::size_t table);

// Whether the box (plus `extra` below it) ends at least 0.25 pt above
// `table_top`; raises the candidate's prefix bottom to it when it does.
bool ExtendPositionedPrefix(double x, double y, double width, double height, double extra, double table_top,
                       NaturalTableCandidate& candidate);

}  // namespace nxpdf::docx
