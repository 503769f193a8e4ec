// Whether the body of a page is a two-column layout Word can reproduce as a
// section with two text columns, and in which order the page's paragraphs
// and tables flow through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docx/model/document_flow.h"
#include "layout/analysis/run_bands.h"
#include "layout/page.h"

namespace nxpdf::docx {

// A left-edge cluster of paragraphs.
struct ColumnCandidate {
  double left = 0.0;
  double width = 0.0;
  double totalHeight = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  std::vector<std::uint64_t> members;
};

// The qualifying clusters (in left order) that make the column pair: the
// highest score among pairs whose pitch lies between max(6 × median size,
// 72 pt) and 0.65 × page width and which a tall narrow run band separates
// whenever the page has a narrow band at all.
std::optional<std::pair<std::size_t, std::size_t>> ChooseColumnPair(const std::vector<ColumnCandidate>& qualifying,
                                                                     const layout::PageRunBands& bands,
                                                                     double medianSize, double pageWidth);

// The native blocks in flow order (leading full-width blocks, the first
// column, the second, trailing full-width blocks) with the section geometry
// written into `flow`; nothing when the page has no such layout, and then
// `flow` is left untouched.
std::optional<std::vector<NativeBlock>> PlanColumnSection(const layout::Page& page,
                                                          const std::vector<std::string>& paragraphReasons,
                                                          const layout::PageRunBands& bands, DocumentFlow& flow);

}  // namespace nxpdf::docx
