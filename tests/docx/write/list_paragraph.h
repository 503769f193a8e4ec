// A paragraph of a source list, as page structure analysis hands it over.
#pragma once

#include <cstdint>

#include "layout/page.h"

namespace nxpdf::docx::testing {

inline layout::Paragraph ListParagraph(std::int32_t kind, std::int32_t list_id, std::uint64_t level = 0,
                                       std::int32_t number = 1) {
  layout::Paragraph paragraph;
  paragraph.list_kind = static_cast<layout::ListKind>(kind);
  paragraph.list_id = list_id;
  paragraph.list_level = level;
  paragraph.list_number = number;
  return paragraph;
}

}  // namespace nxpdf::docx::testing
