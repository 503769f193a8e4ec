// A PDF made here converts through the public API into a Word package whose
// parts carry the PDF's pages, text, vector art, picture and link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "docx/write/drawing_xpath.h"
#include "docx/write/parsed_xml.h"
#include "nxpdf.h"
#include "support/external_tool.h"
#include "support/pdf_writer.h"

namespace {

namespace fs = std::filesystem;
using nxpdf::docx::testing::ParsedXml;
using nxpdf::docx::testing::DrawingXPath;

// Two pages, 612 x 792 and 300 x 400 pt; text in Helvetica and Times; a
// filled rectangle; a 2 x 2 RGB picture; a link to an https address and,
// on the second page, a link to a local file, which Word must not open.
std::vector<std::uint8_t> FixturePdf() {
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  w.Object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Annots [10 0 R] "
           "/Resources << /Font << /F1 7 0 R /F2 8 0 R >> /XObject << /Im1 9 0 R >> >> >>");
  w.Object(4,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 6 0 R /Annots [11 0 R] "
           "/Resources << /Font << /F1 7 0 R >> >> >>");
  w.Stream(5, "",
           "BT /F1 14 Tf 72 700 Td (Hello Helvetica) Tj ET\n"
           "BT /F2 12 Tf 72 650 Td (Times text) Tj ET\n"
           "0 0 1 rg 100 400 200 100 re f\n"
           "q 50 0 0 50 300 500 cm /Im1 Do Q\n");
  w.Stream(6, "", "BT /F1 10 Tf 20 350 Td (Second page) Tj ET\n");
  w.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Object(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
  const std::string pixels("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
  w.Stream(9, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
           pixels);
  w.Object(10,
           "<< /Type /Annot /Subtype /Link /Rect [72 690 200 715] /Border [0 0 0] "
           "/A << /S /URI /URI (https://example.org/) >> >>");
  w.Object(11,
           "<< /Type /Annot /Subtype /Link /Rect [20 340 120 365] /Border [0 0 0] "
           "/A << /S /URI /URI (file:///etc/passwd) >> >>");
  w.EndRevision();
  return w.Bytes();
}

class DocxConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    dir_ = fs::temp_directory_path() / ("nxpdf-docx-conversion-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const auto pdf = FixturePdf();
    std::FILE* f = std::fopen(Path("in.pdf").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
    // The layout switch is read from the environment once per conversion.
    if (Layout() != nullptr) {
      setenv("NXPDF_LAYOUT", Layout(), 1);
    } else {
      unsetenv("NXPDF_LAYOUT");
    }
    nxpdf_converter* h = nullptr;
    ASSERT_EQ(nxpdf_create(nullptr, &h), NXPDF_OK);
    const nxpdf_status status = nxpdf_convert_file(h, Path("in.pdf").c_str(), Path("out.docx").c_str());
    unsetenv("NXPDF_LAYOUT");
    std::string error(nxpdf_get_last_error(h, nullptr, 0), '\0');
    nxpdf_get_last_error(h, error.data(), error.size() + 1);
    for (std::uint32_t i = 0;; ++i) {
      const std::size_t size = nxpdf_get_warning(h, i, nullptr, 0);
      if (size == 0) break;
      std::string warning(size, '\0');
      nxpdf_get_warning(h, i, warning.data(), size + 1);
      warnings_.push_back(warning);
    }
    nxpdf_destroy(h);
    ASSERT_EQ(status, NXPDF_OK) << error;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Every element positioned where the PDF painted it.
  virtual const char* Layout() const { return "positioned"; }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::string Part(const std::string& name) const {
    // unzip reads a name as a wildcard pattern: brackets are escaped.
    std::string pattern;
    for (char c : name) {
      if (c == '[' || c == ']') pattern += '\\';
      pattern += c;
    }
    int status = 0;
    std::string text = nxpdf::test::RunCapturing("unzip -p '" + Path("out.docx") + "' '" + pattern + "'", status);
    EXPECT_EQ(status, 0) << name;
    return text;
  }
  std::vector<std::string> PartNames() const {
    int status = 0;
    const std::string listing = nxpdf::test::RunCapturing("unzip -Z1 '" + Path("out.docx") + "'", status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
      names.push_back(listing.substr(start, end - start));
    }
    return names;
  }
  fs::path dir_;
  std::vector<std::string> warnings_;
};

TEST_F(DocxConversion, PagesTextArtPictureAndLinkReachTheParts) {
  const ParsedXml document(Part("word/document.xml"));
  ASSERT_TRUE(document.ok()) << document.error();
  // 612 x 792 pt = 12240 x 15840 twips; 300 x 400 pt = 6000 x 8000 twips.
  EXPECT_EQ(document.Values("//w:sectPr/w:pgSz/@w:w"), (std::vector<std::string>{"12240", "6000"}));
  EXPECT_EQ(document.Values("//w:sectPr/w:pgSz/@w:h"), (std::vector<std::string>{"15840", "8000"}));
  std::string box_text;
  for (const std::string& t : document.Values(DrawingXPath("//wps:txbx//w:t").c_str())) box_text += t + "|";
  for (const char* text : {"Hello Helvetica", "Times text", "Second page"}) {
    EXPECT_NE(box_text.find(text), std::string::npos) << text << " in " << box_text;
  }
  EXPECT_EQ(document.Count(DrawingXPath("//wp:docPr[starts-with(@name,'PDF Shape')]").c_str()), 1u);
  EXPECT_EQ(document.Count(DrawingXPath("//wp:docPr[starts-with(@name,'PDF Image')]").c_str()), 1u);
  const std::vector<std::string> ids = document.Values(DrawingXPath("//wp:docPr/@id").c_str());
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  const std::string picture_id = document.Value(DrawingXPath("//pic:blipFill/a:blip/@r:embed").c_str());
  const std::string link_id = document.Value(DrawingXPath("//wp:docPr/a:hlinkClick/@r:id").c_str());

  const ParsedXml relationships(Part("word/_rels/document.xml.rels"));
  ASSERT_TRUE(relationships.ok()) << relationships.error();
  const std::string rel = "//*[local-name()='Relationship']";
  EXPECT_EQ(relationships.Value((rel + "[@Id='" + picture_id + "']/@Target").c_str()), "media/image1.png");
  EXPECT_EQ(relationships.Value((rel + "[@Id='" + link_id + "']/@Target").c_str()), "https://example.org/");
  EXPECT_EQ(relationships.Value((rel + "[@Id='" + link_id + "']/@TargetMode").c_str()), "External");
  const std::vector<std::string> rel_ids = relationships.Values((rel + "/@Id").c_str());
  EXPECT_EQ(std::set<std::string>(rel_ids.begin(), rel_ids.end()).size(), rel_ids.size());

  // Every part has a content type, by its own override or its extension.
  const ParsedXml types(Part("[Content_Types].xml"));
  ASSERT_TRUE(types.ok()) << types.error();
  const std::vector<std::string> names = PartNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "word/media/image1.png"), names.end());
  for (const std::string& name : names) {
    if (name == "[Content_Types].xml") continue;
    const std::string extension = name.substr(name.rfind('.') + 1);
    const std::size_t covered =
        types.Count(("//*[local-name()='Override'][@PartName='/" + name + "']").c_str()) +
        types.Count(("//*[local-name()='Default'][@Extension='" + extension + "']").c_str());
    EXPECT_GE(covered, 1u) << name;
  }
  // The file link is refused (already when the PDF is read): one hyperlink
  // relationship and one hot spot only, and one warning, about that link.
  EXPECT_EQ(relationships.Count((rel + "[contains(@Type,'hyperlink')]").c_str()), 1u);
  EXPECT_EQ(document.Count(DrawingXPath("//a:hlinkClick").c_str()), 1u);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("URI"), std::string::npos) << warnings_[0];
  // The picture part is a PNG.
  EXPECT_EQ(Part("word/media/image1.png").substr(0, 4), "\x89PNG");
}

// In the default layout the page bodies flow: the same text reaches the
// document, now as body paragraphs rather than text boxes, and the pages
// keep their sizes.
class DocxFlowConversion : public DocxConversion {
 protected:
  const char* Layout() const override { return nullptr; }
};

TEST_F(DocxFlowConversion, PageTextFlowsAsBodyParagraphs) {
  const ParsedXml document(Part("word/document.xml"));
  ASSERT_TRUE(document.ok()) << document.error();
  EXPECT_EQ(document.Values("//w:sectPr/w:pgSz/@w:w"), (std::vector<std::string>{"12240", "6000"}));
  EXPECT_EQ(document.Values("//w:sectPr/w:pgSz/@w:h"), (std::vector<std::string>{"15840", "8000"}));
  EXPECT_EQ(document.Count(DrawingXPath("//wps:txbx").c_str()), 0u);
  EXPECT_EQ(document.Values("/w:document/w:body/w:p//w:t"),
            (std::vector<std::string>{"Hello Helvetica", "Times text", "Second page"}));
  // The shape stays anchored to its page; the picture rides in the flow.
  EXPECT_EQ(document.Count(DrawingXPath("//wp:docPr[starts-with(@name,'PDF Shape')]").c_str()), 1u);
  EXPECT_EQ(document.Count(DrawingXPath("//wp:docPr[starts-with(@name,'PDF Image')]").c_str()), 1u);
  // The https link covers its flowing run.
  const std::string link_id = document.Value("//w:hyperlink[.//w:t='Hello Helvetica']/@r:id");
  const ParsedXml relationships(Part("word/_rels/document.xml.rels"));
  ASSERT_TRUE(relationships.ok()) << relationships.error();
  const std::string rel = "//*[local-name()='Relationship']";
  EXPECT_EQ(relationships.Value((rel + "[@Id='" + link_id + "']/@Target").c_str()), "https://example.org/");
  EXPECT_EQ(relationships.Count((rel + "[contains(@Type,'hyperlink')]").c_str()), 1u);
}

}  // namespace
