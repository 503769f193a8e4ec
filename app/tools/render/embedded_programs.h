// Font programs the PDF embeds but the reader kept none of (it keeps only
// what it could prepare for Word: a CID font without Unicode mappings, or
// one whose licence forbids embedding, loses its program there). Painting
// needs the glyphs all the same, so they are read again from the font's
// descriptor, found by the resource name the text was shown with.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "layout/page.h"

namespace nxpdf::pdf {
class Document;
}

namespace nxpdf::tools::render {

class EmbeddedPrograms {
 public:
  explicit EmbeddedPrograms(pdf::Document& document) : document_(document) {}

  // The decoded FontFile2, FontFile3 or FontFile stream of the font named
  // `resource_name` in the resources of page object `page_object` (or of a
  // form those resources paint), preferring the one whose BaseFont is
  // `pdf_font_name`; null when there is none. Each is read once.
  layout::SharedProgram Find(std::uint32_t page_object, std::string_view resource_name,
                             std::string_view pdf_font_name);

 private:
  pdf::Document& document_;
  std::map<std::tuple<std::uint32_t, std::string, std::string>, layout::SharedProgram> found_;
};

}  // namespace nxpdf::tools::render
