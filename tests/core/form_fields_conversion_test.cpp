// Form fields reach the Word document through the public API: a text
// field's value, a password field masked (its value never written), a
// signature field described as unverified, and a widget painted from its
// appearance stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "docx/write/parsed_xml.h"
#include "nxpdf.h"
#include "support/external_tool.h"
#include "support/pdf_writer.h"

namespace {

namespace fs = std::filesystem;
using nxpdf::docx::testing::ParsedXml;

// Builds one page with four widgets, each listed both in the form's /Fields and in the page's
// /Annots, so that every one is a form field as well as something drawn on the page.
std::vector<std::uint8_t> FormPdf() {
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R] "
              "/DA (/Helv 10 Tf 0 g) >> >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> /Annots [10 0 R 11 0 R 12 0 R 13 0 R] >>");
  w.Stream(4, "", "BT /F1 12 Tf 72 740 Td (Application form) Tj ET\n");
  w.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Object(10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Jane Doe) /Rect [72 680 300 700] "
               "/DA (/F1 11 Tf 0 0 1 rg) >>");
  // 8192 is 1 << 13, the PDF flag that marks a text field as a password. The value has six
  // characters, which matches the six bullets that the test looks for.
  w.Object(11, "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /V (s3cret) "
               "/Rect [72 640 300 660] >>");
  w.Object(12, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /V 14 0 R /Rect [72 560 300 620] >>");
  // The value points to object 14, which gives a signer and a reason but no signature data, so
  // there is nothing that could be verified.
  w.Object(13, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /V (ignored) /Rect [72 500 300 520] "
               "/AP << /N 15 0 R >> >>");
  w.Object(14, "<< /Type /Sig /Name (Jane Doe) /Reason (Approved) >>");
  // The box is 228 by 20, the same as the widget's rectangle (300 - 72 by 520 - 500), so the
  // appearance is placed without scaling. Its text differs from the field's /V to show which of
  // the two was used.
  w.Stream(15, "/Type /XObject /Subtype /Form /BBox [0 0 228 20] /Resources << /Font << /F1 5 0 R >> >>",
           "BT /F1 10 Tf 2 5 Td (Painted city) Tj ET");
  w.EndRevision();
  return w.Bytes();
}

TEST(FormFieldsConversion, FieldTextsReachTheWordDocument) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const fs::path dir = fs::temp_directory_path() / ("nxpdf-form-fields-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string in = (dir / "in.pdf").string(), out = (dir / "out.docx").string();
  const auto pdf = FormPdf();
  std::FILE* f = std::fopen(in.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(pdf.data(), 1, pdf.size(), f);
  std::fclose(f);
  nxpdf_converter* converter = nullptr;
  ASSERT_EQ(nxpdf_create(nullptr, &converter), NXPDF_OK);
  const nxpdf_status status = nxpdf_convert_file(converter, in.c_str(), out.c_str());
  // Destroyed before the status is asserted, since a failing ASSERT returns at once and would
  // leave the converter behind.
  nxpdf_destroy(converter);
  ASSERT_EQ(status, NXPDF_OK);
  int unzip_status = 0;
  const std::string xml = nxpdf::test::RunCapturing("unzip -p '" + out + "' word/document.xml", unzip_status);
  // The XML is already in memory, so the directory can go before the checks that may end the test.
  fs::remove_all(dir);
  ASSERT_EQ(unzip_status, 0);
  const ParsedXml document(xml);
  ASSERT_TRUE(document.ok()) << document.error();
  std::string text;
  // The separator keeps neighbouring runs from joining into a match by accident, so each expected
  // text has to lie within a single w:t element.
  for (const std::string& t : document.Values("//w:t")) text += t + "|";
  for (const char* expected : {"Application form", "Jane Doe", "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
                                                               "\xE2\x80\xA2\xE2\x80\xA2",
                               "Signature field: Approval", "Status: not verified", "Signer: Jane Doe",
                               "Reason: Approved", "Painted city"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
  }
  // Searches the raw XML and not just the collected text, so an attribute or a field property
  // holding the value would be found too.
  EXPECT_EQ(xml.find("s3cret"), std::string::npos);   // the password never reaches Word
  EXPECT_EQ(text.find("ignored"), std::string::npos);  // the appearance wins over the value
}

}  // namespace
