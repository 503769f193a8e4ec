#include "page_fixture.h"

#include <iomanip>
#include <sstream>

#include "pdf_writer.h"

namespace nxpdf::test {

namespace {

std::string PageContent(int page, int lines) {
  std::ostringstream out;
  // A grey band behind the heading and a frame around the body.
  out << "q 0.9 g 60 742 " << 300 + 10 * (page % 7) << " 20 re f Q\n";
  out << "q 0.5 w 0 0 1 RG 60 100 490 620 re S Q\n";
  out << "BT /F2 16 Tf 72 748 Td (Chapter " << page + 1 << ") Tj ET\n";
  const int count = lines - page % 5;
  for (int j = 0; j < count; ++j) {
    const int y = 700 - 14 * j;
    out << "BT /F1 11 Tf 72 " << y << " Td (Line " << j + 1 << " of page " << page + 1
        << ": the quick brown fox jumps) Tj ET\n";
    // Two pieces painted one after the other that touch.
    out << "BT /F1 11 Tf 400 " << y << " Td (Hel) Tj ET\n";
    out << "BT /F1 11 Tf 417.4 " << y << " Td (lo) Tj ET\n";
    if (j % 4 == 0) out << "BT /F1 11 Tf 450 " << y << " Td [(Kern)-120(ed)] TJ ET\n";
  }
  return out.str();
}

}  // namespace

std::vector<std::uint8_t> MakeTextPagesPdf(int pages, int lines_per_page, bool null_contents_element) {
  PdfWriter w;
  constexpr std::uint32_t kFirstPage = 10;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(kFirstPage + 2 * i) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                  " /MediaBox [0 0 612 792] /Resources 3 0 R >>");
  w.Object(3, "<< /Font << /F1 4 0 R /F2 5 0 R >> >>");
  w.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>");
  for (int i = 0; i < pages; ++i) {
    const std::uint32_t page = kFirstPage + 2 * static_cast<std::uint32_t>(i);
    const std::string contents = null_contents_element && i == 1
                                     ? "[" + std::to_string(page + 1) + " 0 R null]"
                                     : std::to_string(page + 1) + " 0 R";
    w.Object(page, "<< /Type /Page /Parent 2 0 R /Contents " + contents + " >>");
    w.Stream(page + 1, "", PageContent(i, lines_per_page), true);
  }
  w.EndRevision();
  return w.Bytes();
}

std::string DumpPageLayout(const layout::Page& page) {
  std::ostringstream out;
  out << std::setprecision(17);
  const auto rgb = [&](const layout::Rgb& c) -> std::ostream& {
    return out << int{c[0]} << ',' << int{c[1]} << ',' << int{c[2]};
  };
  out << "page " << page.width << ' ' << page.height << ' ' << page.rotation << ' ' << page.next_paint_order << ' '
      << int{page.raster_composition} << '\n';
  for (const std::string& w : page.warnings) out << "warning " << w << '\n';
  for (const layout::TextRun& r : page.text_runs) {
    out << "run [" << r.text << "] " << r.font_family << ' ' << r.left << ' ' << r.top << ' ' << r.width << ' '
        << r.height << ' ' << r.font_size << ' ' << r.rotation << ' ';
    rgb(r.fill_color) << ' ' << r.fill_alpha << ' ' << int{r.has_fill} << ' ' << int{r.has_stroke} << ' ';
    rgb(r.stroke_color) << ' ' << r.stroke_width << ' ' << r.paint_order << ' ' << r.link_region_index << ' '
                        << int{r.bold} << int{r.italic} << int{r.underline} << int{r.strikethrough} << ' '
                        << r.alignment << ' ' << int{r.glyph_exact} << int{r.is_annotation_text} << ' '
                        << r.vertical_align << ' ' << r.language << ' ' << r.space_width << ' '
                        << r.source_horizontal_scale << ' ' << r.semantic_path.size() << ' '
                        << r.rich_text_spans.size() << '\n';
    if (const layout::TextRun::SourceText* s = r.source_text.get()) {
      out << "  source " << s->page_index << ' ' << s->operation << " [" << s->text << "] " << s->font_family << ' '
          << s->left << ' ' << s->width << ' ' << (s->geometry == r.source_geometry) << '\n';
    }
    if (const layout::TextRun::SourceGeometry* g = r.source_geometry.get()) {
      out << "  geometry " << g->font_name << ' ' << g->origin[0] << ' ' << g->origin[1] << ' ' << g->extent << ' '
          << g->advance << ' ' << g->glyph_count << ' ' << g->effective_font_size << ' ' << int{g->vertical}
          << int{g->actual_text} << ' ' << g->glyph_sequences.size() << '\n';
    }
  }
  for (const layout::Shape& s : page.shapes) {
    out << "shape " << s.path.size() << ' ' << s.left << ' ' << s.top << ' ' << s.width << ' ' << s.height << ' '
        << int{s.fills} << int{s.strokes} << ' ';
    rgb(s.fill_rgb) << ' ';
    rgb(s.stroke_rgb) << ' ' << s.stroke_width << ' ' << s.fill_alpha << ' ' << s.stroke_alpha << ' '
                      << s.paint_order << '\n';
    for (const layout::PathElement& e : s.path) {
      out << "  " << e.kind << ' ' << e.x1 << ' ' << e.y1 << ' ' << e.x2 << ' ' << e.y2 << ' ' << e.x3 << ' '
          << e.y3 << '\n';
    }
  }
  for (const layout::Image& i : page.images) {
    out << "image " << i.format << ' ' << i.encoded_bytes.size() << ' ' << i.left << ' ' << i.top << ' ' << i.width
        << ' ' << i.height << ' ' << i.paint_order << '\n';
  }
  for (const layout::LinkRegion& l : page.link_regions) {
    out << "link " << l.uri << ' ' << l.target << ' ' << l.x0 << ' ' << l.y0 << ' ' << l.x1 << ' ' << l.y1 << '\n';
  }
  out << "tables " << page.tables.size() << " paragraphs " << page.paragraphs.size() << " fonts "
      << page.embedded_fonts.size() << '\n';
  return out.str();
}

}  // namespace nxpdf::test
