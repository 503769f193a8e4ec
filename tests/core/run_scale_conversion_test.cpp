// A run keeps in its properties only what differs from what is in force:
// the package's styles set no horizontal scale and no raised or lowered
// text, so a run at 100 % and on its own baseline says neither, while a
// narrowed run keeps its scale.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/pdf_writer.h"
#include "support/standard_font_page.h"

namespace {

// One Letter page of 10 pt Helvetica: lines at full width and lines the
// text state narrows to 90 % (Tz), on one pitch so no line is raised.
std::vector<std::uint8_t> ScaledLinesPdf() {
  return nxpdf::test::StandardFontPage("Helvetica",
                                       "BT /F1 10 Tf 14 TL 72 720 Td\n"
                                       "(Plain words written at their own width) Tj T*\n"
                                       "(and a second line of the same plain kind) Tj T*\n"
                                       "T* 90 Tz (Narrowed words written at ninety in a hundred) Tj T*\n"
                                       "(and one more narrowed line below the other) Tj T*\n"
                                       "T* 100 Tz (Plain words again after the narrowed lines) Tj ET\n");
}

// The advances of DejaVu Sans (fonts-dejavu-core) for codes 32..126, in
// thousandths of an em, as its hmtx table gives them: a PDF that names the
// installed family without embedding it, so the converter measures the
// text in the face the renderer will use.
constexpr const char* kDejaVuSansWidths =
    "318 401 460 838 636 950 780 275 390 390 500 838 318 361 318 337 636 636 636 636 636 636 636 636 636 636 "
    "337 337 838 838 838 531 1000 684 686 698 770 632 575 775 752 295 295 656 557 863 748 787 603 787 695 635 "
    "611 732 684 989 685 611 685 390 337 390 838 500 500 613 635 550 635 615 352 635 634 278 278 579 278 974 "
    "634 612 635 635 411 521 392 634 592 818 592 592 525 636 337 636 838";

// The page of ScaledLinesPdf in a font given by `font` (a font dictionary).
std::vector<std::uint8_t> ScaledLinesPdfIn(const std::string& font) {
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  w.Object(3, font);
  w.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
              "/Resources << /Font << /F1 3 0 R >> >> >>");
  w.Stream(5, "",
           "BT /F1 10 Tf 14 TL 72 720 Td\n"
           "(Plain words written at their own width) Tj T*\n"
           "T* 90 Tz (Narrowed words written at ninety in a hundred) Tj T*\n"
           "(and one more narrowed line below the other) Tj ET\n");
  w.EndRevision();
  return w.Bytes();
}

// The character scales of the runs of the paragraph that holds `words`.
std::vector<int> ScalesOfParagraphWith(const std::string& xml, const std::string& words) {
  std::vector<int> scales;
  const std::size_t text = xml.find(words);
  if (text == std::string::npos) return scales;
  const std::size_t begin = xml.rfind("<w:p>", text);
  const std::size_t end = xml.find("</w:p>", text);
  if (begin == std::string::npos || end == std::string::npos) return scales;
  const std::string paragraph = xml.substr(begin, end - begin);
  for (std::size_t run = paragraph.find("<w:rPr>"); run != std::string::npos;
       run = paragraph.find("<w:rPr>", run + 1)) {
    const std::size_t close = paragraph.find("</w:rPr>", run);
    const std::string properties = paragraph.substr(run, close - run);
    const std::size_t w = properties.find("<w:w w:val=\"");
    scales.push_back(w == std::string::npos ? 100 : std::atoi(properties.c_str() + w + 12));
  }
  return scales;
}

// The w:rPr of the run whose text holds `words`, or "" when none does.
std::string PropertiesOfRunWith(const std::string& xml, const std::string& words) {
  const std::size_t text = xml.find(words);
  if (text == std::string::npos) return "";
  const std::size_t run = xml.rfind("<w:r>", text);
  const std::size_t end = xml.find("</w:rPr>", run);
  if (run == std::string::npos || end == std::string::npos || end > text) return "";
  return xml.substr(run, end - run);
}

TEST(RunScaleConversion, StylesSetNoScaleOrShift) {
  const auto package = nxpdf::test::ConvertAndReadPackage(ScaledLinesPdf(), "run-scale-styles");
  ASSERT_TRUE(package.has_value());
  const std::string& styles = package->parts.at("word/styles.xml");
  // Neither the document defaults nor a style set a scale or a shift, and
  // no run takes a character style, so a run without either element is at
  // 100 % on its own baseline.
  EXPECT_EQ(styles.find("<w:w "), std::string::npos) << styles;
  EXPECT_EQ(styles.find("<w:position"), std::string::npos) << styles;
  EXPECT_EQ(package->parts.at("word/document.xml").find("w:rStyle"), std::string::npos);
}

TEST(RunScaleConversion, RestatedScaleAndShiftLeftOutNarrowedScaleKept) {
  struct Case {
    const char* name;
    int flow_mode;
    bool narrowed_carried;  // whether the mode writes the source's scale
  };
  // Kept layouts fit each run to its source width through the width plan;
  // reflowed text carries the text state's scale as it stands.
  const Case cases[] = {{"kept layout", 0, false}, {"reflowed", 1, true}};
  for (const Case& c : cases) {
    const auto document = nxpdf::test::ConvertAndReadPart(ScaledLinesPdf(), std::string("run-scale-") +
                                                          std::to_string(c.flow_mode), "word/document.xml",
                                                          c.flow_mode);
    ASSERT_TRUE(document.has_value()) << c.name;
    ASSERT_NE(document->find("Plain words written"), std::string::npos) << c.name << ": " << *document;
    EXPECT_EQ(nxpdf::test::CountOccurrences(*document, "<w:w w:val=\"100\"/>"), 0u) << c.name << ": " << *document;
    EXPECT_EQ(nxpdf::test::CountOccurrences(*document, "<w:position w:val=\"0\"/>"), 0u) << c.name;
    EXPECT_EQ(nxpdf::test::CountOccurrences(*document, "<w:position w:val=\"-0\"/>"), 0u) << c.name;
    for (const char* words : {"Plain words written", "second line of the same", "Plain words again"}) {
      EXPECT_EQ(PropertiesOfRunWith(*document, words).find("<w:w "), std::string::npos) << c.name << ": " << words;
    }
    if (!c.narrowed_carried) continue;
    // 90 Tz of 10 pt Helvetica, a whole number of half-points: 90 %.
    for (const char* words : {"Narrowed words", "one more narrowed"}) {
      EXPECT_NE(PropertiesOfRunWith(*document, words).find("<w:w w:val=\"90\"/>"), std::string::npos)
          << c.name << ": " << words << ": " << PropertiesOfRunWith(*document, words);
    }
  }
}

// Kept layouts fit each run to its source width; a run the text state
// narrows to 90 % must keep that narrowing whether or not its Word font
// can be measured, or a renderer sets the line a ninth wider than the
// source and it wraps or runs over what follows. 90 Tz of a 10 pt font
// (a whole number of half-points) is 90 %; the fit may trade a point of
// scale for spacing, no more.
TEST(RunScaleConversion, KeptLayoutKeepsTheNarrowingOfMeasuredAndUnmeasuredFonts) {
  struct Case {
    const char* name;
    std::string font;
    const char* needs;  // a file the case needs installed, or null
  };
  const Case cases[] = {
      {"standard font", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", nullptr},
      {"installed font",
       std::string("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVu#20Sans /Encoding /WinAnsiEncoding "
                   "/FirstChar 32 /LastChar 126 /Widths [") + kDejaVuSansWidths + "] >>",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
  };
  for (const Case& c : cases) {
    if (c.needs != nullptr && !std::filesystem::exists(c.needs)) {
      ADD_FAILURE() << c.name << ": " << c.needs << " is missing (fonts-dejavu-core)";
      continue;
    }
    const auto document = nxpdf::test::ConvertAndReadPart(ScaledLinesPdfIn(c.font),
                                                          std::string("run-scale-kept-") + c.name);
    ASSERT_TRUE(document.has_value()) << c.name;
    for (const char* words : {"Narrowed words", "one more narrowed"}) {
      const std::vector<int> scales = ScalesOfParagraphWith(*document, words);
      ASSERT_FALSE(scales.empty()) << c.name << ": " << words << ": " << *document;
      for (const int scale : scales) {
        EXPECT_GE(scale, 89) << c.name << ": " << words;
        EXPECT_LE(scale, 91) << c.name << ": " << words;
      }
    }
    for (const int scale : ScalesOfParagraphWith(*document, "Plain words written")) {
      EXPECT_GE(scale, 99) << c.name;
      EXPECT_LE(scale, 101) << c.name;
    }
  }
}

}  // namespace
