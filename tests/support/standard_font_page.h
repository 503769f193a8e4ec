// A one-page Letter PDF that shows its content in one of the standard 14
// fonts, which a PDF need not embed, for conversions of generated text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/pdf_writer.h"

namespace nxpdf::test {

// `content` shown with the standard font `font` as F1 in `encoding` (a name
// such as "/WinAnsiEncoding", or an encoding dictionary).
inline std::vector<std::uint8_t> StandardFontPage(const std::string& font, const std::string& content,
                                                  const std::string& encoding = "/WinAnsiEncoding") {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /" + font + " /Encoding " + encoding + " >>");
  w.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
              "/Resources << /Font << /F1 3 0 R >> >> >>");
  w.Stream(5, "", content);
  w.EndRevision();
  return w.Bytes();
}

}  // namespace nxpdf::test
