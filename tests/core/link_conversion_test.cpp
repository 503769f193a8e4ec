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
  void SetUp() override {
    if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    dir_ = fs::temp_directory_path() / ("nxpdf-link-conversion-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const auto pdf = LinksInsideRunsPdf();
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

}  // namespace
