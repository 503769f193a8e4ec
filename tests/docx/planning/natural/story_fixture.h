// Text containers for the story tests: pieces of paragraphs on given pages.
#pragma once

#include <cstdint>
#include <utility>

#include "docx/model/document_flow.h"
#include "layout/page.h"

namespace nxpdf::test {

inline docx::StoryParagraph Piece(std::uint64_t page, layout::Paragraph paragraph) {
  docx::StoryParagraph piece;
  piece.page = page;
  piece.paragraph = std::move(paragraph);
  return piece;
}

}  // namespace nxpdf::test
