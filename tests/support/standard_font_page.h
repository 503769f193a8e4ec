// Letter PDFs that show their content in one of the standard 14 fonts,
// which a PDF need not embed, for conversions of generated text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/pdf_writer.h"

namespace nxpdf::test {

// Letter pages, one for each of `contents`, that show their content with the
// standard font `font` as F1 in `encoding` (a name such as
// "/WinAnsiEncoding", or an encoding dictionary).
inline std::vector<std::uint8_t> StandardFontPages(const std::string& font, const std::vector<std::string>& contents,
                                                   const std::string& encoding = "/WinAnsiEncoding") {
  PdfWriter w;
  std::string kids;
  for (std::size_t p = 0; p < contents.size(); ++p) kids += (p ? " " : "") + std::to_string(4 + 2 * p) + " 0 R";
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  w.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /" + font + " /Encoding " + encoding + " >>");
  for (std::size_t p = 0; p < contents.size(); ++p) {
    const auto page = static_cast<std::uint32_t>(4 + 2 * p);
    w.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                       " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    w.Stream(page + 1, "", contents[p]);
  }
  w.EndRevision();
  return w.Bytes();
}

// One such page showing `content`.
inline std::vector<std::uint8_t> StandardFontPage(const std::string& font, const std::string& content,
                                                  const std::string& encoding = "/WinAnsiEncoding") {
  return StandardFontPages(font, {content}, encoding);
}

}  // namespace nxpdf::test
