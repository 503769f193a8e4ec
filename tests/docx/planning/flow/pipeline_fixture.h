// Small pages, paragraphs and runs for the document pipeline's pass tests,
// and a dump that shows every member those passes read or write.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "docx/model/document.h"
#include "support/page_fixture.h"

namespace nxpdf::test {

// A run of `text` at (left, top), `width` wide, in `size` pt type, with its
// baseline at top + 0.82 x size.
inline layout::TextRun TextAt(std::string text, double left, double top, double width, double size = 10.0,
                              std::uint64_t paint_order = 1) {
  layout::TextRun run;
  run.text = std::move(text);
  run.left = left;
  run.top = top;
  run.width = width;
  run.height = size * 1.2;
  run.font_size = size;
  run.paint_order = paint_order;
  return run;
}

// A filled rectangle drawn as a closed path of four sides.
inline layout::Shape FilledRectangle(double left, double top, double width, double height,
                                     std::uint64_t paint_order) {
  layout::Shape shape;
  shape.fills = true;
  shape.left = left;
  shape.top = top;
  shape.width = width;
  shape.height = height;
  shape.paint_order = paint_order;
  const double right = left + width, bottom = top + height;
  shape.path = {{layout::kMoveTo, left, top},
                {layout::kLineTo, right, top},
                {layout::kLineTo, right, bottom},
                {layout::kLineTo, left, bottom},
                {layout::kClosePath}};
  return shape;
}

// A paragraph holding `runs`, boxed around them.
inline layout::Paragraph ParagraphOf(std::vector<layout::TextRun> runs, std::string role = "P") {
  layout::Paragraph p;
  p.role = std::move(role);
  double left = runs.front().left, top = runs.front().top, right = left, bottom = top;
  p.paint_order = runs.front().paint_order;
  for (const auto& r : runs) {
    left = std::min(left, r.left);
    top = std::min(top, r.top);
    right = std::max(right, r.left + r.width);
    bottom = std::max(bottom, r.top + r.height);
    p.paint_order = std::min(p.paint_order, r.paint_order);
  }
  p.left = left;
  p.top = top;
  p.width = right - left;
  p.height = bottom - top;
  p.runs = std::move(runs);
  return p;
}

inline void DumpRun(std::ostringstream& out, const layout::TextRun& r) {
  out << "  run '" << r.text << "' " << r.left << ' ' << r.top << ' ' << r.width << ' ' << r.height << ' '
      << r.font_size << " align " << r.alignment << " paint " << r.paint_order << " link " << r.link_region_index
      << '\n';
}

inline void DumpParagraph(std::ostringstream& out, const layout::Paragraph& p) {
  out << " paragraph " << p.role << ' ' << p.left << ' ' << p.top << ' ' << p.width << ' ' << p.height << " order "
      << p.structure_order << " list " << static_cast<int>(p.list_kind) << '/' << p.list_id << '/' << p.list_level << '/'
      << p.list_number << '/' << p.list_indent << " paint " << p.paint_order << '\n';
  for (const auto& r : p.label_runs) DumpRun(out, r);
  for (const auto& r : p.runs) DumpRun(out, r);
}

// Pages (layout dump plus every paragraph) and the document flow.
inline std::string DumpDocument(const docx::Document& document) {
  std::ostringstream out;
  out.precision(17);
  for (const auto& page : document.pages) {
    out << "page\n" << DumpPageLayout(page);
    for (const auto& p : page.paragraphs) DumpParagraph(out, p);
  }
  const auto& flow = document.document_flow;
  out << "flow " << flow.enabled << flow.story_flow << flow.intrusion << flow.positioned_body << flow.discontinuous
      << ' ' << flow.top_margin << ' ' << flow.left_margin << ' ' << flow.right_margin << ' ' << flow.column_count
      << '\n';
  for (const auto& container : flow.text_containers) {
    out << "container\n";
    for (const auto& story : container) {
      out << " on page " << story.page << " column " << story.column << '\n';
      DumpParagraph(out, story.paragraph);
    }
  }
  for (const auto& entry : flow.flow_order) {
    out << "entry " << static_cast<std::int32_t>(entry.kind) << ' ' << entry.page << ' ' << entry.index << '\n';
  }
  return out.str();
}

}  // namespace nxpdf::test
