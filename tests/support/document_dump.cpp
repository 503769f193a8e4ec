#include "document_dump.h"

#include <iomanip>
#include <sstream>

#include "page_fixture.h"

namespace nxpdf::test {
namespace {

void DumpRun(std::ostringstream& out, const char* tag, const layout::TextRun& r) {
  out << "  " << tag << " [" << r.text << "] " << r.font_family << ' ' << r.left << ' ' << r.top << ' ' << r.width
      << ' ' << r.height << ' ' << r.font_size << ' ' << r.rotation << ' ' << r.paint_order << ' ' << int{r.bold}
      << int{r.italic} << ' ' << r.alignment << ' ' << r.link_region_index << '\n';
}

void DumpBorder(std::ostringstream& out, const layout::CellBorder& b) {
  out << ' ' << int{b.present} << ':' << int{b.rgb[0]} << ',' << int{b.rgb[1]} << ',' << int{b.rgb[2]} << ':'
      << b.width;
  for (double d : b.dash) out << '/' << d;
}

void DumpTable(std::ostringstream& out, const layout::LayoutTable& t) {
  out << "table " << t.left << ' ' << t.top << ' ' << t.width << ' ' << t.height << ' ' << t.cells.size() << ' '
      << t.min_paint_order << ' ' << t.max_paint_order << ' ' << int{t.keeps_source_height} << '\n';
  out << " columns";
  for (double w : t.column_widths) out << ' ' << w;
  out << "\n rows";
  for (double h : t.row_heights) out << ' ' << h;
  out << "\n header";
  for (bool b : t.header_rows) out << ' ' << b;
  out << '\n';
  for (const layout::LayoutTableCell& c : t.cells) {
    out << " cell " << c.column_span << ' ' << c.row_span << ' ' << int{c.continues_vertical_merge}
        << int{c.covered_by_horizontal_merge} << ' ' << int{c.has_shading} << ':' << int{c.shading_rgb[0]} << ','
        << int{c.shading_rgb[1]} << ',' << int{c.shading_rgb[2]} << ' ' << c.inset_left << ' ' << c.inset_top << ' '
        << c.inset_right << ' ' << c.inset_bottom;
    for (const layout::CellBorder* b : {&c.top_border, &c.right_border, &c.bottom_border, &c.left_border}) {
      DumpBorder(out, *b);
    }
    out << '\n';
    for (const layout::TextRun& r : c.runs) DumpRun(out, "cell run", r);
  }
}

}  // namespace

std::string DumpParagraph(const layout::Paragraph& p) {
  std::ostringstream out;
  out << std::setprecision(17);
  out << "paragraph " << p.role << ' ' << p.left << ' ' << p.top << ' ' << p.width << ' ' << p.height << ' '
      << p.structure_order << ' ' << static_cast<int>(p.list_kind) << ' ' << p.list_id << ' ' << p.list_level << ' ' << p.list_number
      << ' ' << p.list_indent << ' ' << p.paint_order << " [" << p.marker_style.prefix << '|'
      << p.marker_style.marker_text << '|' << p.marker_style.suffix << '|' << p.marker_style.font_family << '|'
      << p.marker_style.font_size << "]\n";
  for (const layout::TextRun& r : p.label_runs) DumpRun(out, "label", r);
  for (const layout::TextRun& r : p.runs) DumpRun(out, "run", r);
  return out.str();
}

std::string DumpDocumentFlow(const docx::DocumentFlow& f) {
  std::ostringstream out;
  out << std::setprecision(17);
  out << "flow " << f.enabled << f.story_flow << f.intrusion << f.positioned_body << f.discontinuous << ' '
      << f.bottom_margin << ' ' << f.top_margin << ' ' << f.column_count << ' ' << f.left_margin << ' '
      << f.right_margin << ' ' << f.column_width << ' ' << f.column_gap << ' ' << f.leading_full_width_entries
      << '\n';
  for (double w : f.column_widths) out << " width " << w << '\n';
  for (double g : f.column_gaps) out << " gap " << g << '\n';
  for (double t : f.section_tops) out << " section top " << t << '\n';
  for (const auto& container : f.text_containers) {
    out << " container\n";
    for (const docx::StoryParagraph& s : container) {
      out << "  story " << s.page << ' ' << s.column << ' ' << int{s.full_width} << ' ' << s.geometry.has_value()
          << '\n'
          << DumpParagraph(s.paragraph);
    }
  }
  for (const docx::FlowOrderEntry& e : f.flow_order) {
    out << " entry " << static_cast<int>(e.kind) << ' ' << e.page << ' ' << e.index << ' ' << e.column << ' '
        << int{e.full_width} << ' ' << e.page_span.has_value();
    if (e.page_span) {
      out << ' ' << e.page_span->first_page << ' ' << e.page_span->last_page << ' ' << e.page_span->top << ' '
          << e.page_span->bottom;
    }
    out << '\n';
  }
  return out.str();
}

std::string DumpDocumentLayout(const docx::Document& document) {
  std::ostringstream out;
  out << std::setprecision(17);
  for (const layout::Page& page : document.pages) {
    out << DumpPageLayout(page);
    for (const layout::Paragraph& p : page.paragraphs) out << DumpParagraph(p);
    for (const layout::LayoutTable& t : page.tables) DumpTable(out, t);
    for (const layout::LayoutAttachment& a : page.attachments) out << "attachment " << a.file_name << '\n';
    out << "bookmarks " << page.bookmarks.size() << " label " << page.page_label.has_value() << '\n';
  }
  out << "outline " << document.outline.size() << '\n';
  out << DumpDocumentFlow(document.document_flow);
  for (const docx::PageFlowPlan& plan : document.page_flow_plans) {
    out << "plan " << int{plan.enabled} << int{plan.reflowing} << ' ' << plan.paragraphReasons.size() << ' '
        << plan.tableReasons.size() << ' ' << plan.nativeBlocks.size() << ' ' << DumpDocumentFlow(plan.flow);
  }
  return out.str();
}

}  // namespace nxpdf::test
