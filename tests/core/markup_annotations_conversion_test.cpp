// Annotations without appearance streams reach the Word document through
// the public API: free text, stamp and line caption as editable text, the
// note's description with its drawing, password and signature fields, and
// the note, square, ink and line as vector drawings.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "docx/write/parsed_xml.h"
#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/pdf_writer.h"

namespace {

using nxpdf::docx::testing::ParsedXml;

std::vector<std::uint8_t> AnnotationsPdf() {
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [16 0 R 17 0 R] /DA (/Helv 10 Tf 0 g) >> >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> "
              "/Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R] >>");
  w.Stream(4, "", "BT /F1 12 Tf 72 760 Td (Reviewed page) Tj ET\n");
  w.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Object(10, "<< /Type /Annot /Subtype /FreeText /Rect [72 690 300 740] /Contents (Reviewer remark) "
               "/DA (/Helv 10 Tf 0 0 1 rg) >>");
  w.Object(11, "<< /Type /Annot /Subtype /Stamp /Rect [350 690 550 740] /Name /Approved >>");
  w.Object(12, "<< /Type /Annot /Subtype /Text /Rect [72 620 92 640] /Contents (Sticky remark) >>");
  w.Object(13, "<< /Type /Annot /Subtype /Square /Rect [72 500 200 560] /C [1 0 0] >>");
  w.Object(14, "<< /Type /Annot /Subtype /Ink /Rect [300 480 420 580] /C [0 0 1] /BS << /W 2 >> "
               "/InkList [[300 500 350 570 400 500]] >>");
  w.Object(15, "<< /Type /Annot /Subtype /Line /Rect [72 400 400 460] /L [72 430 400 430] /C [0 0.5 0] "
               "/Cap true /CP /Top /Contents (Measured span) >>");
  w.Object(16, "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /V (s3cret) "
               "/Rect [72 300 300 320] >>");
  w.Object(17, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /Rect [72 200 300 260] >>");
  w.EndRevision();
  return w.Bytes();
}

TEST(MarkupAnnotationsConversion, TextsAndDrawingsReachTheWordDocument) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::optional<std::string> part = nxpdf::test::ConvertAndReadPart(AnnotationsPdf(), "markup");
  ASSERT_TRUE(part.has_value());
  const std::string& xml = *part;
  const ParsedXml document(xml);
  ASSERT_TRUE(document.ok()) << document.error();

  std::string text;
  for (const std::string& t : document.Values("//w:t")) text += t + "|";
  for (const char* expected : {"Reviewed page", "Reviewer remark", "APPROVED", "Measured span",
                               "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2",
                               "Signature field: Approval"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
  }
  EXPECT_EQ(xml.find("s3cret"), std::string::npos);  // the password never reaches Word

  // Drawings: the note's sheet (with its description) and fold, the square,
  // the ink stroke and the line, each a custom geometry.
  std::vector<std::string> descriptions = document.Values("//wp:docPr/@descr");
  EXPECT_NE(std::find(descriptions.begin(), descriptions.end(), "PDF Text annotation (Note); Contents: Sticky remark"),
            descriptions.end());
  EXPECT_GE(document.Count("//wps:wsp/wps:spPr/a:custGeom"), 5u);
  // The square, inset by half its 1-point border: 127 x 59 points, red.
  EXPECT_EQ(document.Count("//wps:spPr[a:xfrm/a:ext/@cx='1612900' and a:xfrm/a:ext/@cy='749300']"
                           "/a:ln//a:srgbClr[@val='FF0000']"),
            1u);
  // The ink stroke in blue, the line in dark green.
  EXPECT_GE(document.Count("//wps:spPr/a:ln//a:srgbClr[@val='0000FF']"), 1u);
  EXPECT_GE(document.Count("//wps:spPr/a:ln//a:srgbClr[@val='008000']"), 1u);
}

}  // namespace
