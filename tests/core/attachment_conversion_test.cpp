// A page carrying an attached file converts into a package that embeds it:
// the embedding part with its content type and relationship, holding the
// file's name and bytes as an independent reader finds them, and the page's
// text stays.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/ole_package_reader.h"
#include "support/pdf_writer.h"

namespace {

// Builds a one-page PDF whose file is reachable only through a chain: the page's /Annots names
// object 6, its /FS names the stream in object 7.
std::vector<std::uint8_t> AttachmentPdf() {
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R] >>");
  w.Stream(4, "", "BT /F1 12 Tf 72 720 Td (Page with an attachment) Tj ET\n");
  w.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // The note text "Budget sheet" differs from the file name, so a converter that took the name
  // from /Contents would fail the checks for budget.csv below.
  w.Object(6, "<< /Type /Annot /Subtype /FileAttachment /Rect [72 600 96 624] /Contents (Budget sheet) "
              "/FS << /Type /Filespec /F (budget.csv) /EF << /F 7 0 R >> >> >>");
  w.Stream(7, "/Type /EmbeddedFile", "a,b\n1,2\n");
  w.EndRevision();
  return w.Bytes();
}

TEST(AttachmentConversion, PackageEmbedsTheAttachedFile) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::vector<std::uint8_t> pdf = AttachmentPdf();
  struct PartCase {
    const char* part;
    const char* expected;
  };
  // Each expected string is a fragment of its part. The relationship's omits the Id, so its
  // numbering may change, but attribute order and spacing may not. In the second part name "[[]"
  // is an unzip wildcard set matching one literal "[".
  const PartCase parts[] = {
      {"word/document.xml", "Page with an attachment"},
      {"[[]Content_Types].xml",
       "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"},
      {"word/_rels/document.xml.rels",
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject\" "
       "Target=\"embeddings/oleObject1.bin\"/>"},
  };
  for (const PartCase& c : parts) {
    const std::optional<std::string> text = nxpdf::test::ConvertAndReadPart(pdf, "attachment-part", c.part);
    ASSERT_TRUE(text.has_value()) << c.part;
    EXPECT_NE(text->find(c.expected), std::string::npos) << c.part << ": " << *text;
  }

  const std::optional<std::string> embedding =
      nxpdf::test::ConvertAndReadPart(pdf, "attachment-bin", "word/embeddings/oleObject1.bin");
  ASSERT_TRUE(embedding.has_value());
  EXPECT_EQ(embedding->size(), 16384u);
  // Placed after the package checks so that they still run, and can still fail the test, without
  // the Python module.
  if (!nxpdf::test::HasOleFileReader()) GTEST_SKIP() << "python3-olefile is not installed";
  const nxpdf::test::OlePackageReading reading =
      nxpdf::test::ReadOlePackage(std::vector<std::uint8_t>(embedding->begin(), embedding->end()));
  ASSERT_EQ(reading.status, 0) << reading.printed;
  // The doubled backslash expects the four printed characters \x01, not the control byte itself.
  // The 8 matches the payload's length: two lines of three characters and a newline each.
  EXPECT_EQ(reading.printed,
            "0003000C-0000-0000-C000-000000000046\n[['\\x01Ole10Native']]\n"
            "True 2 budget.csv budget.csv 0 3 budget.csv 8\nbudget.csv|budget.csv|budget.csv\nTrue\n");
  EXPECT_EQ(std::string(reading.data.begin(), reading.data.end()), "a,b\n1,2\n");
}

}  // namespace
