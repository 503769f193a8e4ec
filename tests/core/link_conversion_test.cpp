// Links over words inside longer runs, on every page of a flowing document:
// each becomes a hyperlink around the word it covers, with its own page's
// target.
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

// Two pages, each one 12-point Helvetica line at x = 72 with a link over one
// word of it. By the font's widths (per 1000 em): "Read the " is 4336 wide,
// 52.03 pt, so "guide" (2446, 29.35 pt) lies over 124.03..153.38; "See our "
// is 3780, 45.36 pt, so "site" (1556, 18.67 pt) lies over 117.36..136.03.
// The rectangles reach half a point past the words, short of the middles of
// the spaces either side (1.67 pt from the words).
std::vector<std::uint8_t> LinksInsideRunsPdf() {
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  w.Object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Annots [8 0 R] "
           "/Resources << /Font << /F1 7 0 R >> >> >>");
  w.Object(4,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Annots [9 0 R] "
           "/Resources << /Font << /F1 7 0 R >> >> >>");
  w.Stream(5, "", "BT /F1 12 Tf 72 700 Td (Read the guide now) Tj ET\n");
  w.Stream(6, "", "BT /F1 12 Tf 72 700 Td (See our site today) Tj ET\n");
  w.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Object(8,
           "<< /Type /Annot /Subtype /Link /Rect [123.5 696 153.9 712] /Border [0 0 0] "
           "/A << /S /URI /URI (https://guide.example/) >> >>");
  w.Object(9,
           "<< /Type /Annot /Subtype /Link /Rect [116.9 696 136.5 712] /Border [0 0 0] "
           "/A << /S /URI /URI (https://site.example/) >> >>");
  w.EndRevision();
  return w.Bytes();
}

class LinkConversion : public ::testing::Test {
 protected:
  virtual std::vector<std::uint8_t> Pdf() const { return LinksInsideRunsPdf(); }
  void SetUp() override {
    if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    dir_ = fs::temp_directory_path() / ("nxpdf-link-conversion-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const auto pdf = Pdf();
    std::FILE* f = std::fopen(Path("in.pdf").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
    unsetenv("NXPDF_LAYOUT");
    nxpdf_converter* h = nullptr;
    ASSERT_EQ(nxpdf_create(nullptr, &h), NXPDF_OK);
    const nxpdf_status status = nxpdf_convert_file(h, Path("in.pdf").c_str(), Path("out.docx").c_str());
    nxpdf_destroy(h);
    ASSERT_EQ(status, NXPDF_OK);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::string Part(const std::string& name) const {
    int status = 0;
    std::string text = nxpdf::test::RunCapturing("unzip -p '" + Path("out.docx") + "' '" + name + "'", status);
    EXPECT_EQ(status, 0) << name;
    return text;
  }
  fs::path dir_;
};

TEST_F(LinkConversion, EachLinkSurroundsTheWordItCoversWithItsOwnPagesTarget) {
  const ParsedXml document(Part("word/document.xml"));
  ASSERT_TRUE(document.ok()) << document.error();
  const ParsedXml relationships(Part("word/_rels/document.xml.rels"));
  ASSERT_TRUE(relationships.ok()) << relationships.error();
  const std::string rel = "//*[local-name()='Relationship']";
  struct Case {
    const char* word;
    const char* target;
  };
  for (const Case& c : {Case{"guide", "https://guide.example/"}, Case{"site", "https://site.example/"}}) {
    SCOPED_TRACE(c.word);
    std::string linked;
    const std::string id = document.Value(("//w:hyperlink[contains(., '" + std::string(c.word) + "')]/@r:id").c_str());
    for (const std::string& t : document.Values(("//w:hyperlink[@r:id='" + id + "']//w:t").c_str())) linked += t;
    EXPECT_EQ(linked, c.word);
    EXPECT_EQ(relationships.Value((rel + "[@Id='" + id + "']/@Target").c_str()), c.target);
  }
  // The rest of each line stays plain text, in the same order.
  std::string all;
  for (const std::string& t : document.Values("/w:document/w:body/w:p//w:t")) all += t;
  EXPECT_EQ(all, "Read the guide nowSee our site today");
}

// A citation "[SPB+14]," whose "+" is raised 3.5 pt and set at 7 points,
// inside a 10-point Helvetica line at x = 72, with a link over "SPB+14". By
// the font's widths (per 1000 em): "done by " is 3836 wide, so "[" (278)
// lies over 110.36..113.14 and "SPB" (2001) over 113.14..133.15; "+" (584 at
// 7 pt, 4.09) over 133.15..137.24; "14" (1112) over 137.24..148.36, then "]"
// over 148.36..151.14. The rectangle runs from 112.0 to 149.5, taking the
// middles of "S" to "4" and leaving those of "[" (111.75) and "]" (149.75).
std::vector<std::uint8_t> RaisedMarkInsideLinkPdf() {
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [6 0 R] "
           "/Resources << /Font << /F1 5 0 R >> >> >>");
  w.Stream(4, "",
           "BT /F1 10 Tf 72 700 Td (done by [SPB) Tj /F1 7 Tf 3.5 Ts (+) Tj /F1 10 Tf 0 Ts (14], where it) Tj ET\n");
  w.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Object(6,
           "<< /Type /Annot /Subtype /Link /Rect [112.0 697 149.5 711] /Border [0 0 0] "
           "/A << /S /URI /URI (https://cite.example/) >> >>");
  w.EndRevision();
  return w.Bytes();
}

class RaisedMarkLinkConversion : public LinkConversion {
 protected:
  std::vector<std::uint8_t> Pdf() const override { return RaisedMarkInsideLinkPdf(); }
};

TEST_F(RaisedMarkLinkConversion, TheRaisedMarkStaysInItsLineInsideTheLink) {
  const ParsedXml document(Part("word/document.xml"));
  ASSERT_TRUE(document.ok()) << document.error();
  const ParsedXml relationships(Part("word/_rels/document.xml.rels"));
  ASSERT_TRUE(relationships.ok()) << relationships.error();
  // One paragraph, in reading order, the mark between "SPB" and "14".
  std::vector<std::string> paragraphs;
  for (int i = 1;; ++i) {
    const std::string path = "/w:document/w:body/w:p[" + std::to_string(i) + "]";
    if (document.Values(path.c_str()).empty()) break;
    std::string text;
    for (const std::string& t : document.Values((path + "//w:t").c_str())) text += t;
    if (!text.empty()) paragraphs.push_back(text);
  }
  EXPECT_EQ(paragraphs, std::vector<std::string>{"done by [SPB+14], where it"});
  // Every hyperlink of the page goes to the citation's target, and together
  // they hold the linked text and nothing else.
  std::string linked;
  for (const std::string& id : document.Values("//w:hyperlink/@r:id")) {
    EXPECT_EQ(relationships.Value(("//*[local-name()='Relationship'][@Id='" + id + "']/@Target").c_str()),
              "https://cite.example/");
  }
  for (const std::string& t : document.Values("//w:hyperlink//w:t")) linked += t;
  EXPECT_EQ(linked, "SPB+14");
}

}  // namespace
