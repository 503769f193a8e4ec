/*
 * Turns a section break into the w:sectPr element that ends a Word section. WriteSectionBreak
 * settles which header, footer, page label and footer distance apply, taking them from the page's
 * own margin content or from the document-wide ids, and WriteSectionProperties then writes the
 * element. Both append to the stream of the context and keep no state, so the markup lands
 * wherever the stream stands when they are called.
 */
#include "docx/write/section_properties.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "docx/measure/word_units.h"

namespace nxpdf::docx {
namespace {

// A page size is never 0 twips.
std::int64_t PageTwips(double points) { return std::max<std::int64_t>(std::llround(points * 20.0), 1); }

// Style 1 and unlisted values fall through to decimal.
const char* PageNumberFormat(std::uint32_t numbering_style) {
  switch (numbering_style) {
    case 0: return "none";
    case 2: return "upperRoman";
    case 3: return "lowerRoman";
    case 4: return "upperLetter";
    case 5: return "lowerLetter";
    default: return "decimal";
  }
}

}  // namespace

// The children follow the schema's sequence: references, type, page size, margins, numbering,
// columns, grid. A null flow gives zero side and bottom margins and a single column.
void WriteSectionProperties(WordXmlStream& stream, const layout::Page& page,
                            std::int32_t section_type, std::uint64_t header_id,
                            std::uint64_t footer_id, double top_margin,
                            const DocumentFlow* flow, const pdf::PageLabel* page_label,
                            double footer_distance, std::uint64_t even_header_id) {
  stream << "<w:sectPr>";
  if (header_id != 0) stream << "<w:headerReference w:type=\"default\" r:id=\"rId" << header_id << "\"/>";
  if (footer_id != 0) stream << "<w:footerReference w:type=\"default\" r:id=\"rId" << footer_id << "\"/>";
  // Once even pages have a header of their own they have no footer unless
  // one is named for them: it is the same footer.
  if (even_header_id != 0) {
    stream << "<w:headerReference w:type=\"even\" r:id=\"rId" << even_header_id << "\"/>";
    if (footer_id != 0) stream << "<w:footerReference w:type=\"even\" r:id=\"rId" << footer_id << "\"/>";
  }
  // Other values write no w:type, and Word then takes its default, a next-page section.
  if (section_type == 1) stream << "<w:type w:val=\"nextPage\"/>";
  if (section_type == 2) stream << "<w:type w:val=\"continuous\"/>";
  stream << "<w:pgSz w:w=\"" << PageTwips(page.width) << "\" w:h=\"" << PageTwips(page.height) << "\"";
  if (page.width > page.height) stream << " w:orient=\"landscape\"";
  stream << "/>";

  // Individually sized columns win over equal ones. The equal form needs at least two columns with
  // a positive width and gap; otherwise the section has one column.
  const bool per_column = flow != nullptr && IsValidColumnLayout(*flow);
  const bool equal_width = flow != nullptr && flow->column_count > 1 && flow->column_width > 0.0 &&
                           flow->column_gap > 0.0;
  stream << "<w:pgMar w:top=\"" << PointsToPositiveTwips(top_margin) << "\" w:right=\""
         << (flow ? PointsToPositiveTwips(flow->right_margin) : 0) << "\" w:bottom=\""
         << (flow ? PointsToPositiveTwips(flow->bottom_margin) : 0) << "\" w:left=\""
         << (flow ? PointsToPositiveTwips(flow->left_margin) : 0)
         << "\" w:header=\"0\" w:footer=\"" << PointsToPositiveTwips(footer_distance)
         << "\" w:gutter=\"0\"/>";
  if (page_label != nullptr) {
    stream << "<w:pgNumType w:fmt=\"" << PageNumberFormat(page_label->numbering_style) << "\"";
    // A page labelled "v" has style 3 and number 5, which gives lowerRoman starting at 5. Style 0
    // shows no number, so it needs no start.
    if (page_label->numbering_style != 0) stream << " w:start=\"" << page_label->number << "\"";
    stream << "/>";
  }
  if (per_column) {
    stream << "<w:cols w:equalWidth=\"0\" w:num=\"" << flow->column_count << "\">";
    for (std::size_t i = 0; i < flow->column_widths.size(); ++i) {
      stream << "<w:col w:w=\"" << PointsToPositiveTwips(flow->column_widths[i]) << "\"";
      // With three widths and two gaps, the third column gets no w:space.
      if (i < flow->column_gaps.size()) stream << " w:space=\"" << PointsToPositiveTwips(flow->column_gaps[i]) << "\"";
      stream << "/>";
    }
    stream << "</w:cols>";
  } else {
    stream << "<w:cols w:space=\"" << (equal_width ? PointsToPositiveTwips(flow->column_gap) : 0) << "\"";
    if (equal_width) stream << " w:num=\"" << flow->column_count << "\"";
    stream << "/>";
  }
  stream << "<w:docGrid w:linePitch=\"1\"/></w:sectPr>";
}

// Without own_paragraph the caller must have a w:pPr open, or be at the end of the body, where a
// bare w:sectPr is valid.
void WriteSectionBreak(const SectionContext& context, const SectionBreak& section_break) {
  WordXmlStream& stream = context.stream;
  if (section_break.own_paragraph) {
    stream << "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"1\" w:lineRule=\"exact\"/>";
  }
  const std::int32_t type =
      section_break.section_type == 1 || section_break.section_type == 2 ? section_break.section_type : 0;
  const layout::Page& page = *section_break.page;

  // The page's index comes from its address, so a page that is not an element of document.pages
  // keeps the index pages.size(). The page pointer itself must not be null.
  const auto& pages = context.document.pages;
  std::size_t index = pages.size();
  if (!pages.empty() && &page >= pages.data() && &page < pages.data() + pages.size()) {
    index = static_cast<std::size_t>(&page - pages.data());
  }
  double footer_distance = 0.0;
  const pdf::PageLabel* label = section_break.page_label ? &*section_break.page_label : nullptr;
  std::uint64_t header_id = 0;
  std::uint64_t footer_id = 0;
  std::uint64_t even_header_id = 0;
  // The page's own margin content wins over the document-wide parts, and no even-page header is
  // named in that case.
  if (index < context.margin_content.size() && context.margin_content[index].present) {
    const PageMarginContent& margins = context.margin_content[index];
    footer_distance = margins.footer_distance;
    // Own numbering replaces the break's label even when it has none, which leaves out
    // w:pgNumType.
    if (margins.own_numbering) label = margins.page_label ? &*margins.page_label : nullptr;
    if (index < context.page_relationships.size()) {
      std::tie(header_id, footer_id) = context.page_relationships[index];
    }
  } else if (section_break.use_document_margins) {
    header_id = context.header_id;
    footer_id = context.footer_id;
    even_header_id = context.even_header_id;
  }
  WriteSectionProperties(stream, page, type, header_id, footer_id, section_break.top_margin,
                         section_break.flow ? &*section_break.flow : nullptr, label, footer_distance, even_header_id);
  if (section_break.own_paragraph) stream << "</w:pPr></w:p>";
}

}  // namespace nxpdf::docx
