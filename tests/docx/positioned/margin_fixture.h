// Pages, paragraphs and plans for the margin tests: a letter-size page whose
// header band ends at 95 pt and whose footer band starts at 697 pt.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "docx/model/document.h"

namespace nxpdf::docx::testing {

inline layout::TextRun MarginRun(std::string text, double left, double top, double width, double size = 10.0) {
  layout::TextRun run;
  run.text = std::move(text);
  run.font_family = "Liberation Serif";
  run.left = left;
  run.top = top;
  run.width = width;
  run.height = size * 1.2;
  run.font_size = size;
  return run;
}

inline layout::Paragraph MarginParagraph(std::vector<layout::TextRun> runs) {
  layout::Paragraph paragraph;
  double left = runs.front().left;
  double right = left;
  double top = runs.front().top;
  double bottom = top;
  for (const auto& run : runs) {
    left = std::min(left, run.left);
    right = std::max(right, run.left + run.width);
    top = std::min(top, run.top);
    bottom = std::max(bottom, run.top + run.height);
  }
  paragraph.left = left;
  paragraph.top = top;
  paragraph.width = right - left;
  paragraph.height = bottom - top;
  paragraph.runs = std::move(runs);
  return paragraph;
}

// A filled rule `width` wide and 0.5 pt thick.
inline layout::Shape Rule(double left, double top, double width) {
  layout::Shape shape;
  shape.fills = true;
  shape.left = left;
  shape.top = top;
  shape.width = width;
  shape.height = 0.5;
  shape.path = {{layout::kMoveTo, left, top}, {layout::kLineTo, left + width, top},
                {layout::kLineTo, left + width, top + 0.5}, {layout::kClosePath}};
  return shape;
}

inline layout::LinkRegion Link(std::string uri, std::string target, double x0, double y0, double x1, double y1) {
  layout::LinkRegion link;
  link.uri = std::move(uri);
  link.target = std::move(target);
  link.x0 = x0;
  link.y0 = y0;
  link.x1 = x1;
  link.y1 = y1;
  return link;
}

// A planned single-column page plan whose paragraphs all flow natively.
inline PageFlowPlan FlowingPlan(const layout::Page& page) {
  PageFlowPlan plan;
  plan.enabled = true;
  plan.paragraphReasons.assign(page.paragraphs.size(), std::string());
  for (std::size_t k = 0; k < page.paragraphs.size(); ++k) {
    plan.nativeReadingOrder.push_back(k);
    NativeBlock block;
    block.kind = FlowBlockKind::kTextContainer;
    block.index = k;
    plan.nativeBlocks.push_back(block);
  }
  return plan;
}

// Gives every page a flowing plan.
inline void PlanAllPages(Document& document) {
  document.page_flow_plans.clear();
  for (const auto& page : document.pages) document.page_flow_plans.push_back(FlowingPlan(page));
}

// A body paragraph from 100 to 600 pt.
inline layout::Paragraph BodyParagraph() {
  return MarginParagraph({MarginRun("Body text of the page.", 72.0, 100.0, 400.0)});
}

}  // namespace nxpdf::docx::testing
