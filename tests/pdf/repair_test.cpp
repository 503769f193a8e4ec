// Repair by scanning: object headers and trailers found in the file bytes.
#include <gtest/gtest.h>

#include <string>

#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;
using test::SectionOptions;
using test::XrefKind;

core::Result<void> Repair(Document& document) { return DocumentTestAccess::RepairXref(document); }

Document Scan(const std::string& text) {
  Document document(test::ToBytes(text), test::kTestStreamLimit);
  (void)Repair(document);
  return document;
}

TEST(RepairXref, HeaderRecognition) {
  const std::string trailer = "\ntrailer << /Root 1 0 R >>";
  struct Case {
    const char* label;
    std::string text;
    bool found;  // object 7 found
  };
  const Case cases[] = {
      {"at offset 0", "7 0 obj << >> endobj", true},
      {"after a line feed", "x\n7 0 obj << >>", true},
      {"after a slash", "/7 0 obj << >>", false},
      {"after a letter", "a7 0 obj << >>", false},
      {"objx", "\n7 0 objx", false},
      {"obj without white space", "\n7 0obj <<>>", false},
      {"obj followed by a delimiter", "\n7 0 obj<<>>", true},
      {"obj at the end of the file", "\n7 0 obj", true},
      {"number 4194305", "\n4194305 0 obj <<>>", false},
      {"generation 65536", "\n7 65536 obj <<>>", false},
      {"number beyond 64 bits", "\n99999999999999999999 0 obj", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The trailer goes first so that "obj at the end of the file" holds.
    Document document = Scan(trailer + "\n" + c.text);
    EXPECT_EQ(document.xref().count(7) == 1 || document.xref().count(4194305) == 1, c.found);
  }
}

TEST(RepairXref, LastDefinitionWinsAndStreamDataIsSkipped) {
  // Object 5 twice (the earlier with the higher generation), and a stream
  // whose data holds a fake "9 0 obj" header, once with a correct direct
  // Length and once with a Length that is wrong (found by "endstream").
  const std::string text =
      "%PDF-1.4\n"
      "5 3 obj (first) endobj\n"
      "6 0 obj << /Length 17 >>\nstream\n\n9 0 obj (fake)\n\nendstream endobj\n"
      "8 0 obj << /Length 2 >>\nstream\n\n9 0 obj (fake)\n\nendstream endobj\n"
      "5 0 obj (second) endobj\n"
      "1 0 obj << /Type /Catalog >> endobj\n"
      "trailer << /Root 1 0 R >>\n";
  Document document(test::ToBytes(text), test::kTestStreamLimit);
  ASSERT_TRUE(Repair(document));
  EXPECT_EQ(document.xref().at(5).offset, text.find("5 0 obj"));
  EXPECT_EQ(document.xref().at(5).generation, 0);
  EXPECT_EQ(document.xref().count(9), 0u);
  EXPECT_EQ(document.xref().count(6), 1u);
  EXPECT_EQ(document.xref().count(8), 1u);
  EXPECT_EQ(document.xref().count(1), 1u);
  auto five = test::LoadTestObject(document, 5);
  ASSERT_TRUE(five) << five.message();
  const PdfBytes* value = AsPdfString(*five);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(value->begin(), value->end()), "second");
}

TEST(RepairXref, TrailerSelection) {
  struct Case {
    const char* label;
    std::string trailers;
    int root;  // -1: no usable trailer
  };
  const Case cases[] = {
      {"the later trailer with Root wins", "trailer << /Root 1 0 R >>\ntrailer << /Root 2 0 R >>", 2},
      {"a later trailer without Root is passed over", "trailer << /Root 1 0 R >>\ntrailer << /Size 3 >>", 1},
      {"trailers is no keyword", "trailers << /Root 1 0 R >>", -1},
      {"an unreadable trailer is passed over", "trailer << /Root 1 0 R >>\ntrailer << /Root (x", 1},
      {"no trailer at all", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Document document(test::ToBytes("1 0 obj << >> endobj\n2 0 obj << >> endobj\n" + c.trailers),
                      test::kTestStreamLimit);
    auto repaired = Repair(document);
    if (c.root < 0) {
      ASSERT_FALSE(repaired);
      EXPECT_EQ(repaired.message(), "A usable trailer was not found during xref repair");
      continue;
    }
    ASSERT_TRUE(repaired) << repaired.message();
    const PdfDictionary* trailer = AsPdfDictionary(&document.trailer());
    ASSERT_NE(trailer, nullptr);
    EXPECT_EQ(AsPdfReference(FindPdfDictionaryValue(*trailer, "Root"))->object_number,
              static_cast<std::uint32_t>(c.root));
  }
  Document empty(test::ToBytes("%PDF-1.7\nnothing here\n"), test::kTestStreamLimit);
  EXPECT_EQ(Repair(empty).message(), "No indirect objects were found during xref repair");
}

// No trailer survived: the catalogue is found by scanning, the newest
// generation first and, of equals, the last in the file.
TEST(RepairXref, CatalogueFoundByScanningWhenNoTrailerSurvives) {
  struct Case {
    const char* label;
    std::string objects;
    ObjectReference root;
  };
  const Case cases[] = {
      {"the one catalogue", "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << >> endobj\n", {1, 0}},
      {"the newest generation",
       "4 2 obj << /Type /Catalog >> endobj\n1 0 obj << /Type /Catalog >> endobj\n6 0 obj << /Type /Catalog >> endobj\n",
       {4, 2}},
      {"the later of equal generations",
       "1 0 obj << /Type /Catalog >> endobj\n5 0 obj << /Type /Catalog >> endobj\n3 0 obj << /Type /Pages >> endobj\n",
       {5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Document document(test::ToBytes("%PDF-1.7\n" + c.objects), test::kTestStreamLimit);
    auto repaired = Repair(document);
    ASSERT_TRUE(repaired) << repaired.message();
    const PdfDictionary* trailer = AsPdfDictionary(&document.trailer());
    ASSERT_NE(trailer, nullptr);
    const ObjectReference* root = AsPdfReference(FindPdfDictionaryValue(*trailer, "Root"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(*root, c.root);
  }
}

// A file cut inside its last cross-reference stream, or before its
// trailer, whose objects are all there, opens with its pages.
TEST(RepairXref, FilesCutInTheirLastSectionAreRecovered) {
  for (const XrefKind kind : {XrefKind::Stream, XrefKind::Table}) {
    PdfWriter w;
    if (kind == XrefKind::Stream) {
      // Everything but the page's content in an object stream, as writers
      // of cross-reference streams do.
      w.Compressed(1, "<< /Type /Catalog /Pages 2 0 R >>", 10);
      w.Compressed(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 10);
      w.Compressed(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>", 10);
    } else {
      w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
      w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
      w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
    }
    SectionOptions options;
    options.kind = kind;
    const std::uint64_t section = w.EndRevision(options);
    const std::vector<std::uint8_t> whole = w.Bytes();
    // Cut 40 bytes into the section: inside the stream's dictionary or data,
    // or inside the table before "trailer".
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(section + 40));
    SCOPED_TRACE(kind == XrefKind::Stream ? "stream" : "table");
    auto document = test::OpenTestDocument(cut);
    ASSERT_TRUE(document) << document.message();
    auto pages = document->ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_EQ(pages->front().width, 200.0);
    EXPECT_EQ(pages->front().height, 300.0);
  }
}

TEST(RepairXref, OpeningFallsBackOnlyWhenTheChainFails) {
  // Objects defined twice after a broken startxref: the last definition wins.
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  SectionOptions none;
  none.kind = XrefKind::None;
  w.EndRevision(none);
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] >>", 0);
  SectionOptions broken;
  broken.startxref_override = "999999";
  w.EndRevision(broken);
  auto document = test::OpenTestDocument(w.Bytes());
  ASSERT_TRUE(document) << document.message();
  ASSERT_EQ(document->warnings.size(), 1u);
  auto pages = document->ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  ASSERT_EQ(pages->size(), 1u);
  EXPECT_EQ(pages->front().width, 20.0);

  // A file with only cross-reference streams has no "trailer" keyword: its
  // last cross-reference stream dictionary with Root is the trailer.
  std::vector<std::uint8_t> streams_only = test::MakeSimplePdf(2, XrefKind::Stream);
  std::string text(streams_only.begin(), streams_only.end());
  text.replace(text.rfind("startxref\n") + 10, 1, "x");
  auto repaired = test::OpenTestDocument(test::ToBytes(text));
  ASSERT_TRUE(repaired) << repaired.message();
  auto repaired_pages = repaired->ReadPages();
  ASSERT_TRUE(repaired_pages) << repaired_pages.message();
  EXPECT_EQ(repaired_pages->size(), 2u);
}

}  // namespace
}  // namespace nxpdf::pdf
