// A one-page PDF in a font it does not embed, for conversions that a
// renderer lays out with a substitute of other widths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/pdf_writer.h"

namespace nxpdf::test {

// A page of `width` x `height` points that shows `content` with Tahoma as
// F1, not embedded, in WinAnsi codes 32 to 255: the space 313 units wide and
// every other code 546, Tahoma's digit width.
inline std::vector<std::uint8_t> UnembeddedTahomaPage(const std::string& content, int width, int height) {
  std::string widths = "313";
  for (int code = 33; code < 256; ++code) widths += " 546";
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Font /Subtype /TrueType /BaseFont /Tahoma /FirstChar 32 /LastChar 255 /Widths [" + widths +
                  "] /Encoding /WinAnsiEncoding >>");
  w.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
                  "] /Contents 5 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
  w.Stream(5, "", content);
  w.EndRevision();
  return w.Bytes();
}

}  // namespace nxpdf::test
