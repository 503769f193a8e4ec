// One Word section per source page, or per group of pages that flow
// together. Each section ends with a `w:sectPr` that sets the page size and
// orientation, the margins, the header and footer, the page numbering that
// reproduces the source page labels, and the text columns of the flow.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "docx/model/document.h"
#include "docx/model/page_margin_content.h"
#include "docx/model/section_break.h"
#include "docx/write/word_xml_stream.h"

namespace nxpdf::docx {

// What the section writer of one document part needs besides the break.
struct SectionContext {
  WordXmlStream& stream;
  const Document& document;
  std::span<const PageMarginContent> margin_content;  // one per page
  // (header id, footer id) of the per-page parts, parallel to margin_content.
  std::span<const std::pair<std::uint64_t, std::uint64_t>> page_relationships;
  std::uint64_t header_id = 0;  // document-wide header part, 0 when none
  std::uint64_t footer_id = 0;
  std::uint64_t even_header_id = 0;  // the even pages' header part, 0 when none
};

// Decides the header, footer, numbering and footer distance of a stand-alone
// break and writes its properties, in a paragraph of their own when asked.
void WriteSectionBreak(const SectionContext& context, const SectionBreak& section_break);

// Lengths in points; relationship ids 0 when absent. With an even pages'
// header, even pages take the footer too through a reference of their own.
void WriteSectionProperties(WordXmlStream& stream, const layout::Page& page,
                            std::int32_t section_type, std::uint64_t header_id,
                            std::uint64_t footer_id, double top_margin,
                            const DocumentFlow* flow, const pdf::PageLabel* page_label,
                            double footer_distance, std::uint64_t even_header_id = 0);

}  // namespace nxpdf::docx
