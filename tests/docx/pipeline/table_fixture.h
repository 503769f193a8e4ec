// Tables, pages and documents built in code for the table recognisers, and a
// text form of everything a recogniser may change, so that a refusal can be
// checked to leave the document exactly as it came.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "docx/document.h"
#include "docx/fixed/fixed_page_builders.h"
#include "layout/page.h"

namespace nxpdf::docx::table_fixture {

using test::fixed::PageOf;

// A 40 pt wide run of 10 pt text.
inline layout::TextRun CellRun(std::string text, double left, double top, std::uint64_t paint_order,
                               bool bold = false) {
  layout::TextRun run = test::fixed::PlainRun(left, top, 40.0, 10.0, std::move(text), paint_order);
  run.bold = bold ? 1 : 0;
  return run;
}

// A grid at (left, top) with one run per cell named "r<row>c<column>"
// unless `empty_rows` says the row stays empty; the first `bold_rows` rows
// are bold. Paint orders start at `paint_order`, the table's own is the
// last of them.
inline layout::LayoutTable GridTable(double left, double top, const std::vector<double>& widths,
                                     const std::vector<double>& heights, std::size_t bold_rows = 0,
                                     std::uint64_t paint_order = 1, const std::string& prefix = "") {
  layout::LayoutTable table;
  table.left = left;
  table.top = top;
  table.column_widths = widths;
  table.row_heights = heights;
  for (double w : widths) table.width += w;
  for (double h : heights) table.height += h;
  double y = top;
  for (std::size_t r = 0; r < heights.size(); ++r) {
    double x = left;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      layout::LayoutTableCell cell;
      cell.runs.push_back(CellRun(prefix + "r" + std::to_string(r) + "c" + std::to_string(c), x + 2.0, y + 2.0,
                                  paint_order++, r < bold_rows));
      table.cells.push_back(std::move(cell));
      x += widths[c];
    }
    y += heights[r];
  }
  table.max_paint_order = paint_order;
  return table;
}

// A paragraph of one run that fills its box.
inline layout::Paragraph TextParagraph(std::string text, double left, double top, double width, double height) {
  return test::fixed::ParagraphOf({test::fixed::PlainRun(left, top, width, height, std::move(text))});
}

inline std::ostream& operator<<(std::ostream& out, const layout::CellBorder& b) {
  out << int{b.present} << ':' << int{b.rgb[0]} << ',' << int{b.rgb[1]} << ',' << int{b.rgb[2]} << ':' << b.width;
  for (double d : b.dash) out << '/' << d;
  return out;
}

inline void DumpRun(std::ostringstream& out, const layout::TextRun& r) {
  out << " [" << r.text << ' ' << r.left << ' ' << r.top << ' ' << r.width << ' ' << r.height << ' ' << r.font_size
      << ' ' << int{r.bold} << ' ' << r.paint_order << ' ' << r.alignment << ']';
}

inline void DumpFlow(std::ostringstream& out, const DocumentFlow& f) {
  out << "flow " << f.enabled << f.story_flow << f.third_flag << f.fourth_flag << ' ' << f.bottom_margin << ' '
      << f.discontinuous << ' ' << f.top_margin << ' ' << f.column_count << ' ' << f.left_margin << ' '
      << f.right_margin << ' ' << f.column_width << ' ' << f.column_gap << ' ' << f.column_widths.size() << ' '
      << f.column_gaps.size() << ' ' << f.leading_full_width_entries << ' ' << f.section_tops.size() << '\n';
  for (const auto& container : f.text_containers) {
    out << "  container";
    for (const StoryParagraph& s : container) {
      out << " (" << s.page << ' ' << s.column << ' ' << int{s.full_width} << ' ' << s.paragraph.top;
      for (const auto& r : s.paragraph.runs) DumpRun(out, r);
      out << ')';
    }
    out << '\n';
  }
  for (const FlowOrderEntry& e : f.flow_order) {
    out << "  entry " << e.kind << ' ' << e.page << ' ' << e.index << ' ' << e.column << ' ' << int{e.full_width};
    if (e.page_span) {
      out << " span " << e.page_span->first_page << ' ' << e.page_span->last_page << ' ' << e.page_span->top << ' '
          << e.page_span->bottom;
    }
    out << '\n';
  }
}

inline std::string FlowText(const DocumentFlow& flow) {
  std::ostringstream out;
  out.precision(17);
  DumpFlow(out, flow);
  return out.str();
}

// Every member of the document a table recogniser reads or writes.
inline std::string DumpDocument(const Document& document) {
  std::ostringstream out;
  out.precision(17);
  out << "outline " << document.outline.size() << '\n';
  for (const layout::Page& page : document.pages) {
    out << "page " << page.width << ' ' << page.height << ' ' << page.rotation << ' ' << page.shapes.size() << ' '
        << page.images.size() << ' ' << page.text_runs.size() << ' ' << page.link_regions.size() << '\n';
    for (const layout::Paragraph& p : page.paragraphs) {
      out << " paragraph " << p.role << ' ' << p.left << ' ' << p.top << ' ' << p.width << ' ' << p.height;
      for (const auto& r : p.runs) DumpRun(out, r);
      out << '\n';
    }
    for (const layout::LayoutTable& t : page.tables) {
      out << " table " << t.left << ' ' << t.top << ' ' << t.width << ' ' << t.height << ' ' << t.max_paint_order
          << ' ' << t.min_paint_order << " cols";
      for (double w : t.column_widths) out << ' ' << w;
      out << " rows";
      for (double h : t.row_heights) out << ' ' << h;
      out << " header";
      for (bool b : t.header_rows) out << ' ' << b;
      out << '\n';
      for (const layout::LayoutTableCell& c : t.cells) {
        out << "  cell " << c.column_span << ' ' << c.row_span << ' ' << int{c.continues_vertical_merge}
            << int{c.covered_by_horizontal_merge} << ' ' << int{c.has_shading} << ' ' << c.top_border << ' '
            << c.right_border << ' ' << c.bottom_border << ' ' << c.left_border;
        for (const auto& r : c.runs) DumpRun(out, r);
        out << '\n';
      }
    }
  }
  DumpFlow(out, document.document_flow);
  for (const PageFlowPlan& plan : document.page_flow_plans) {
    out << "plan " << int{plan.enabled} << int{plan.reflowing} << ' ';
    DumpFlow(out, plan.flow);
  }
  return out.str();
}

}  // namespace nxpdf::docx::table_fixture
