// The page painter over small hand-written pages: every expected pixel is
// worked out from the page coordinates by hand (a point at PDF (x, y) on a
// page h points high lands at pixel (x·s, (h - y)·s) at s pixels a point).
#include "tools/render/page_painter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "support/pdf_writer.h"

namespace nxpdf::tools::render {
namespace {

using Rgb = std::array<int, 3>;
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

struct PageParts {
  std::string content;
  std::string resources = "<< >>";
  std::string box = "/MediaBox [0 0 200 100]";
  std::string extra;            // more page entries (/Rotate, /Annots)
  std::vector<std::string> objects;  // objects 5, 6, ... as raw text
  std::vector<std::pair<std::string, std::string>> streams;  // (dictionary entries, data), after objects
};

PageParts PageOf(std::string content, std::string resources = "<< >>") {
  PageParts parts;
  parts.content = std::move(content);
  parts.resources = std::move(resources);
  return parts;
}

std::vector<std::uint8_t> MakePdf(const PageParts& parts) {
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R " + parts.box + " /Resources " + parts.resources +
                  " /Contents 4 0 R " + parts.extra + " >>");
  w.Stream(4, "", parts.content);
  std::uint32_t number = 5;
  for (const std::string& object : parts.objects) w.Object(number++, object);
  for (const auto& [entries, data] : parts.streams) w.Stream(number++, entries, data);
  w.EndRevision();
  return w.Bytes();
}

struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bgra;
  Rgb At(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = bgra.data() + (std::size_t{y} * width + x) * 4;
    return {p[2], p[1], p[0]};
  }
  int Alpha(std::uint32_t x, std::uint32_t y) const { return bgra[(std::size_t{y} * width + x) * 4 + 3]; }
};

std::unique_ptr<PagePainter> OpenPainter(const std::vector<std::uint8_t>& pdf) {
  auto painter = PagePainter::Open(pdf);
  EXPECT_TRUE(painter) << painter.message();
  return painter ? std::move(*painter) : nullptr;
}

Picture Render(const std::vector<std::uint8_t>& pdf, std::uint32_t width, std::uint32_t height, int rotation = 0,
               bool forms = false) {
  Picture picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
  auto painter = OpenPainter(pdf);
  if (!painter) return picture;
  auto rendered = painter->Render(0, {width, height, rotation, forms},
                                  {picture.bgra.data(), width, height, std::size_t{width} * 4}, nullptr);
  EXPECT_TRUE(rendered) << rendered.message();
  return picture;
}

struct Probe {
  std::uint32_t x, y;
  Rgb expected;
};

void ExpectProbes(const Picture& picture, std::initializer_list<Probe> probes, const std::string& label) {
  for (const Probe& p : probes) {
    EXPECT_EQ(picture.At(p.x, p.y), p.expected) << label << " at (" << p.x << ", " << p.y << ")";
  }
}

// A red rectangle from PDF (20, 30) to (80, 70) on a 200 × 100 page: layout
// x 20..80, y 30..70; at 2 pixels a point x 40..160, rows 60..140. Its edges
// fall on pixel edges, so the pixels on either side are pure.
TEST(PagePainterTest, FilledRectangleLandsOnItsPixels) {
  const Picture p = Render(MakePdf(PageOf("1 0 0 rg 20 30 60 40 re f")), 400, 200);
  ExpectProbes(p,
               {{100, 100, kRed}, {40, 60, kRed}, {159, 139, kRed}, {39, 100, kWhite}, {160, 100, kWhite},
                {100, 59, kWhite}, {100, 140, kWhite}, {5, 5, kWhite}, {395, 195, kWhite}},
               "rectangle");
  EXPECT_EQ(p.Alpha(5, 5), 255);
  EXPECT_EQ(p.Alpha(100, 100), 255);
}

// The edges of PDF x 10.5..20.5 cut pixels 10 and 20 in half at 1 pixel a
// point. Sampled twice per pixel each way and averaged, half of each such
// pixel's samples are black: (0 + 0 + 255 + 255) / 4 = 127.5.
TEST(PagePainterTest, EdgesAreAveragedFromTwiceTheScale) {
  const Picture p = Render(MakePdf(PageOf("0 0 0 rg 10.5 0 10 100 re f")), 200, 100);
  for (std::uint32_t x : {10u, 20u}) {
    const Rgb c = p.At(x, 50);
    for (int channel : c) {
      EXPECT_GE(channel, 127) << x;
      EXPECT_LE(channel, 128) << x;
    }
  }
  EXPECT_EQ(p.At(11, 50), kBlack);
  EXPECT_EQ(p.At(19, 50), kBlack);
  EXPECT_EQ(p.At(9, 50), kWhite);
  EXPECT_EQ(p.At(21, 50), kWhite);
}

// A half-transparent blue fill over white: 255 · 0.5 + 0 · 0.5 in red and
// green, full blue.
TEST(PagePainterTest, TransparentFillIsCompositedOverWhite) {
  PageParts parts = PageOf("/G1 gs 0 0 1 rg 0 0 200 100 re f", "<< /ExtGState << /G1 5 0 R >> >>");
  parts.objects = {"<< /Type /ExtGState /ca 0.5 >>"};
  const Picture p = Render(MakePdf(parts), 200, 100);
  const Rgb c = p.At(100, 50);
  EXPECT_NEAR(c[0], 128, 1);
  EXPECT_NEAR(c[1], 128, 1);
  EXPECT_EQ(c[2], 255);
  EXPECT_EQ(p.Alpha(100, 50), 255);
}

// A 4 point wide blue line along PDF y = 50 covers layout y 48..52, rows
// 96..104 at 2 pixels a point.
TEST(PagePainterTest, StrokedLineCoversItsWidth) {
  const Picture p = Render(MakePdf(PageOf("0 0 1 RG 4 w 10 50 m 190 50 l S")), 400, 200);
  ExpectProbes(p, {{200, 97, kBlue}, {200, 103, kBlue}, {60, 100, kBlue}, {200, 94, kWhite}, {200, 106, kWhite}},
               "line");
}

// A picture of 2 × 2 pixels (red, green over blue, white) drawn into PDF
// x 50..150, y 25..75: each sample fills a quarter of that box.
TEST(PagePainterTest, PictureFillsItsPlacement) {
  PageParts parts = PageOf("q 100 0 0 50 50 25 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>");
  parts.objects.clear();
  const std::string samples("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
  parts.streams = {{"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                   samples}};
  const Picture p = Render(MakePdf(parts), 200, 100);
  ExpectProbes(p, {{70, 35, kRed}, {130, 35, kGreen}, {70, 65, kBlue}, {130, 65, kWhite}, {25, 50, kWhite},
                   {175, 50, kWhite}, {100, 15, kWhite}},
               "picture");
}

struct RotationCase {
  const char* label;
  std::string extra;      // page entries
  std::string box;
  int rotation;           // the request's extra quarter turns
  std::uint32_t width, height;
  std::vector<Probe> probes;
};

// The rectangle of PDF x 20..80, y 30..70 on the 200 × 100 page. Turned a
// quarter clockwise (by /Rotate 90 or by the request), PDF (x, y) shows at
// (y, x): x 30..70, y 20..80 on a 100 × 200 page, so pixels x 60..140,
// rows 40..160 at 2 a point. Half a turn shows it at (200 - x, y): x
// 120..180, y 30..70. A CropBox of 10 10 110 90 moves it by (-10, -10) on an
// 100 × 80 page: layout x 10..70, y 80 - 60 .. 80 - 20 = 20..60.
TEST(PagePainterTest, RotationAndCropBoxPlaceThePage) {
  const std::vector<Probe> quarter{{100, 100, kRed}, {61, 41, kRed}, {139, 159, kRed}, {59, 100, kWhite},
                                   {141, 100, kWhite}, {100, 39, kWhite}, {100, 161, kWhite}};
  const std::vector<Probe> upright{{100, 100, kRed}, {41, 61, kRed}, {159, 139, kRed}, {39, 100, kWhite},
                                   {161, 100, kWhite}, {100, 59, kWhite}, {100, 141, kWhite}};
  const std::vector<RotationCase> cases{
      {"Rotate 90", "/Rotate 90", "/MediaBox [0 0 200 100]", 0, 200, 400, quarter},
      {"request 1", "", "/MediaBox [0 0 200 100]", 1, 200, 400, quarter},
      {"Rotate 270 + request 2", "/Rotate 270", "/MediaBox [0 0 200 100]", 2, 200, 400, quarter},
      {"Rotate 90 + request 3", "/Rotate 90", "/MediaBox [0 0 200 100]", 3, 400, 200, upright},
      {"Rotate 180", "/Rotate 180", "/MediaBox [0 0 200 100]", 0, 400, 200,
       {{300, 100, kRed}, {241, 61, kRed}, {359, 139, kRed}, {239, 100, kWhite}, {361, 100, kWhite},
        {100, 100, kWhite}}},
      {"CropBox", "", "/MediaBox [0 0 200 100] /CropBox [10 10 110 90]", 0, 200, 160,
       {{80, 80, kRed}, {21, 41, kRed}, {139, 119, kRed}, {19, 80, kWhite}, {141, 80, kWhite}, {80, 39, kWhite},
        {80, 121, kWhite}}},
  };
  for (const RotationCase& c : cases) {
    PageParts parts = PageOf("1 0 0 rg 20 30 60 40 re f");
    parts.extra = c.extra;
    parts.box = c.box;
    const std::vector<std::uint8_t> pdf = MakePdf(parts);
    if (auto painter = OpenPainter(pdf); painter && c.rotation == 0) {
      auto size = painter->page_size(0);
      ASSERT_TRUE(size);
      EXPECT_DOUBLE_EQ(size->width * 2, c.width) << c.label;
      EXPECT_DOUBLE_EQ(size->height * 2, c.height) << c.label;
    }
    const Picture p = Render(pdf, c.width, c.height, c.rotation);
    for (const Probe& probe : c.probes) {
      EXPECT_EQ(p.At(probe.x, probe.y), probe.expected) << c.label << " at (" << probe.x << ", " << probe.y << ")";
    }
  }
}

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "H" at 40 points from PDF (20, 30) on the 200 × 100 page, 2 pixels a
// point. Helvetica's H (and Arial's, which Liberation Sans matches) has its
// stems at 0.079..0.17 and 0.552..0.643 em, its bar about 0.33..0.41 em up
// and its top at 0.718 em. So in layout space: left stem x 23.2..26.8,
// right stem 42.1..45.7, bar y 70 - 16.4 .. 70 - 13.2, top y 41.3. The
// probes sit well inside or well outside those parts.
void ExpectLetterH(const Picture& p, const std::string& label) {
  ExpectProbes(p,
               {
                   {50, 120, kBlack},   // left stem (25, 60)
                   {88, 120, kBlack},   // right stem (44, 60)
                   {50, 90, kBlack},    // left stem near the top (25, 45)
                   {69, 111, kBlack},   // bar (34.5, 55.5)
                   {69, 90, kWhite},    // above the bar, between the stems (34.5, 45)
                   {69, 130, kWhite},   // below the bar (34.5, 65)
                   {42, 120, kWhite},   // left of the H (21, 60)
                   {96, 120, kWhite},   // right of it (48, 60)
                   {50, 78, kWhite},    // above it (25, 39)
                   {50, 144, kWhite},   // below the baseline (25, 72)
               },
               label);
}

TEST(PagePainterTest, StandardFontTextIsDrawnInItsSubstitute) {
  PageParts parts = PageOf("BT /F1 40 Tf 20 30 Td (H) Tj ET", "<< /Font << /F1 5 0 R >> >>");
  parts.objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  ExpectLetterH(Render(MakePdf(parts), 400, 200), "Helvetica");
}

// The program is embedded under a name whose substitute (a dingbat face)
// has no H: an H can only come from the embedded program.
TEST(PagePainterTest, EmbeddedFontTextIsDrawnFromItsProgram) {
  const std::string program = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  if (program.empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  PageParts parts = PageOf("BT /F1 40 Tf 20 30 Td (H) Tj ET", "<< /Font << /F1 5 0 R >> >>");
  parts.objects = {"<< /Type /Font /Subtype /TrueType /BaseFont /ZapfDingbats /FirstChar 72 /LastChar 72 "
                  "/Widths [722] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                  "<< /Type /FontDescriptor /FontName /ZapfDingbats /Flags 32 /FontBBox [-200 -200 1200 1000] "
                  "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /FontFile2 7 0 R >>"};
  parts.streams = {{"/Length1 " + std::to_string(program.size()), program}};
  ExpectLetterH(Render(MakePdf(parts), 400, 200), "embedded Liberation Sans");
}

// A CID font without ToUnicode: the reader finds no Unicode for its glyphs
// and keeps no program, so the painter reads the FontFile2 itself and draws
// the glyph of each CID (CIDToGIDMap Identity: the CID is the glyph index).
// The glyph index of "H" comes from FreeType's own reading of the file.
TEST(PagePainterTest, CidFontWithoutUnicodeIsDrawnFromItsProgram) {
  const char* path = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  const std::string program = ReadFile(path);
  if (program.empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Face(library, path, 0, &face), 0);
  const FT_UInt glyph = FT_Get_Char_Index(face, 'H');
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  ASSERT_NE(glyph, 0u);
  char code[8];
  std::snprintf(code, sizeof code, "%04X", glyph);
  PageParts parts = PageOf(std::string("BT /F1 40 Tf 20 30 Td <") + code + "> Tj ET", "<< /Font << /F1 5 0 R >> >>");
  parts.objects = {"<< /Type /Font /Subtype /Type0 /BaseFont /Drawn /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
                  "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Drawn /CIDSystemInfo << /Registry (Adobe) "
                  "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 722 /CIDToGIDMap /Identity >>",
                  "<< /Type /FontDescriptor /FontName /Drawn /Flags 4 /FontBBox [-200 -200 1200 1000] "
                  "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /FontFile2 8 0 R >>"};
  parts.streams = {{"/Length1 " + std::to_string(program.size()), program}};
  ExpectLetterH(Render(MakePdf(parts), 400, 200), "CID font without ToUnicode");
}

// A page made of many horizontal bands: 400 × 400 pixels are 800 grid rows,
// 13 slices of 64.
std::vector<std::uint8_t> StripedPage() {
  std::string content;
  for (int k = 0; k < 20; ++k) {
    content += (k % 2 == 0 ? "1 0 0 rg " : "0 0 1 rg ") + std::to_string(k * 10) + " 0 10 200 re f\n";
    content += "0 1 0 rg 0 " + std::to_string(k * 10) + " 200 5 re f\n";
  }
  PageParts parts = PageOf(content);
  parts.box = "/MediaBox [0 0 200 200]";
  return MakePdf(parts);
}

TEST(PagePainterTest, PausedRenderResumesToTheSamePixels) {
  const std::vector<std::uint8_t> pdf = StripedPage();
  const Picture whole = Render(pdf, 400, 400);
  auto painter = OpenPainter(pdf);
  ASSERT_TRUE(painter);
  std::vector<std::uint8_t> pixels(400 * 400 * 4, 255);
  auto started = painter->Start(0, {400, 400, 0, false}, {pixels.data(), 400, 400, 1600}, nullptr);
  ASSERT_TRUE(started) << started.message();
  PageRendering& rendering = **started;
  EXPECT_EQ(rendering.slice_count(), 13u);
  int asked = 0, paused = 0;
  for (;;) {
    auto status = rendering.Continue([&] {
      ++asked;
      return true;
    });
    ASSERT_TRUE(status) << status.message();
    if (*status == PaintStatus::kDone) break;
    ++paused;
    EXPECT_EQ(rendering.slices_done(), static_cast<std::uint32_t>(paused));
  }
  // Asked between slices, never after the last.
  EXPECT_EQ(asked, 12);
  EXPECT_EQ(paused, 12);
  EXPECT_EQ(pixels, whole.bgra);
  // The stripes themselves: PDF x 0..10 red, 10..20 blue; the green bars
  // at PDF y 0..5, 10..15... cover layout rows 195..200, 185..190...
  EXPECT_EQ(whole.At(10, 20), kRed);
  EXPECT_EQ(whole.At(30, 20), kBlue);
  EXPECT_EQ(whole.At(10, 395), kGreen);
  auto again = rendering.Continue({});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, PaintStatus::kDone);
}

TEST(PagePainterTest, CancelStopsTheRender) {
  const std::vector<std::uint8_t> pdf = StripedPage();
  auto painter = OpenPainter(pdf);
  ASSERT_TRUE(painter);
  std::vector<std::uint8_t> pixels(400 * 400 * 4, 255);
  const PixelTarget target{pixels.data(), 400, 400, 1600};
  std::atomic<bool> cancel{true};
  auto refused = painter->Start(0, {400, 400, 0, false}, target, &cancel);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.code(), core::Cancelled);

  // Set while the first slice is painted: seen right after it.
  cancel = false;
  auto started = painter->Start(0, {400, 400, 0, false}, target, &cancel);
  ASSERT_TRUE(started) << started.message();
  int asked = 0;
  auto status = (*started)->Continue([&] {
    ++asked;
    cancel = true;
    return false;
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.code(), core::Cancelled);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ((*started)->slices_done(), 2u);
  // The rows of the slices never painted are still white.
  EXPECT_EQ(Picture({400, 400, pixels}).At(10, 395), kWhite);
}

TEST(PagePainterTest, RequestsOutsideTheLimitsAreRefused) {
  const std::vector<std::uint8_t> pdf = MakePdf(PageOf("0 0 0 rg 0 0 10 10 re f"));
  auto painter = OpenPainter(pdf);
  ASSERT_TRUE(painter);
  std::vector<std::uint8_t> pixels(16, 255);
  struct Case {
    const char* label;
    std::size_t page;
    PaintRequest request;
    PixelTarget target;
    core::ErrorCode code;
  };
  const Case cases[] = {
      {"page", 1, {2, 2, 0, false}, {pixels.data(), 2, 2, 8}, core::InvalidArgument},
      {"rotation 4", 0, {2, 2, 4, false}, {pixels.data(), 2, 2, 8}, core::InvalidArgument},
      {"rotation -1", 0, {2, 2, -1, false}, {pixels.data(), 2, 2, 8}, core::InvalidArgument},
      {"zero width", 0, {0, 2, 0, false}, {pixels.data(), 0, 2, 8}, core::InvalidArgument},
      {"target size", 0, {2, 2, 0, false}, {pixels.data(), 2, 1, 8}, core::InvalidArgument},
      {"short stride", 0, {2, 2, 0, false}, {pixels.data(), 2, 2, 4}, core::InvalidArgument},
      {"no pixels", 0, {2, 2, 0, false}, {nullptr, 2, 2, 8}, core::InvalidArgument},
      {"pixel limit", 0, {8192, 4097, 0, false}, {pixels.data(), 8192, 4097, 8192 * 4}, core::LimitExceeded},
  };
  for (const Case& c : cases) {
    auto started = painter->Start(c.page, c.request, c.target, nullptr);
    ASSERT_FALSE(started) << c.label;
    EXPECT_EQ(started.code(), c.code) << c.label;
  }
}

// A widget whose appearance paints green over PDF 20..60 × 20..60, and a
// Square annotation without appearance, stroked blue around 120..180 ×
// 20..80 (the reader draws those itself). Without forms, both stay away.
TEST(PagePainterTest, DrawFormsDecidesOnAnnotationsAndWidgets) {
  PageParts parts = PageOf("0 0 0 rg 0 90 200 10 re f");
  parts.extra = "/Annots [5 0 R 6 0 R]";
  parts.objects = {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [20 20 60 60] /F 4 /AP << /N 7 0 R >> >>",
                  "<< /Type /Annot /Subtype /Square /Rect [120 20 180 80] /C [0 0 1] /BS << /W 4 >> /F 4 >>"};
  parts.streams = {{"/Type /XObject /Subtype /Form /BBox [0 0 40 40]", "0 1 0 rg 0 0 40 40 re f"}};
  const std::vector<std::uint8_t> pdf = MakePdf(parts);
  const Picture with = Render(pdf, 200, 100, 0, true);
  const Picture without = Render(pdf, 200, 100, 0, false);
  // Layout: the widget covers x 20..60, y 40..80; the square's left side
  // runs along x = 122 (2 points in from its Rect), y 20..80 → 22..78.
  EXPECT_EQ(with.At(40, 60), kGreen);
  EXPECT_EQ(with.At(122, 50), kBlue);
  EXPECT_EQ(without.At(40, 60), kWhite);
  EXPECT_EQ(without.At(122, 50), kWhite);
  // The page's own content is drawn either way.
  EXPECT_EQ(with.At(100, 5), kBlack);
  EXPECT_EQ(without.At(100, 5), kBlack);
}

// One painter, one page, requests one after another: a page kept from an
// earlier request paints as a fresh painter would, and a render with forms
// after one without them (or the other way) still gets what it asked for.
TEST(PagePainterTest, PagesKeptBetweenRequestsPaintAsNew) {
  PageParts parts = PageOf("0 0 0 rg 0 90 200 10 re f");
  parts.extra = "/Annots [5 0 R]";
  parts.objects = {"<< /Type /Annot /Subtype /Square /Rect [120 20 180 80] /C [0 0 1] /BS << /W 4 >> /F 4 >>"};
  const std::vector<std::uint8_t> pdf = MakePdf(parts);
  auto painter = OpenPainter(pdf);
  ASSERT_TRUE(painter);
  struct Step {
    std::uint32_t width, height;
    int rotation;
    bool forms;
  };
  // Without forms first: the reader's annotation shapes, set aside for that
  // interpretation, must be back for the next one with forms.
  const Step steps[] = {{200, 100, 0, false}, {200, 100, 0, true},  {400, 200, 0, true}, {100, 200, 1, false},
                        {100, 200, 1, true},  {200, 100, 0, false}, {50, 25, 0, true}};
  for (const Step& step : steps) {
    std::vector<std::uint8_t> pixels(std::size_t{step.width} * step.height * 4, 255);
    auto rendered = painter->Render(0, {step.width, step.height, step.rotation, step.forms},
                                    {pixels.data(), step.width, step.height, std::size_t{step.width} * 4}, nullptr);
    ASSERT_TRUE(rendered) << rendered.message();
    const Picture fresh = Render(pdf, step.width, step.height, step.rotation, step.forms);
    EXPECT_EQ(pixels, fresh.bgra) << step.width << "x" << step.height << " forms " << step.forms;
  }
  // The square's left side at x = 122, y 50 of the 200 × 100 page: blue
  // with forms only.
  EXPECT_EQ(Render(pdf, 200, 100, 0, true).At(122, 50), kBlue);
  EXPECT_EQ(Render(pdf, 200, 100, 0, false).At(122, 50), kWhite);
}

}  // namespace
}  // namespace nxpdf::tools::render
