/*
 * Checks how a JPEG or PNG becomes a one-page A4 PDF: the placement on the page, blending over
 * white, turning by Exif orientation, and the refusals. Test pictures are built in memory, written
 * to a scratch folder and handed by path to ImageToPdfDocument. ReadPicturePdf then parses the
 * result with qpdf into page box, matrix and RGB samples, which the tests compare with figures
 * worked out beforehand. The last test opens a picture through Document, the same way as a PDF.
 */
#include "tools/image_pdf.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>
#include <png.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <zlib.h>

#include "image/jpeg_fixture.h"
#include "tools/backend.h"
#include "tools_fixture.h"

namespace nxpdf::tools {
namespace {

using testing::PngRgba;
using testing::ScratchDir;
using testing::WriteFile;

// In these cases the picture fills the page width less 18 points on each side and is centred
// vertically. For 3000 × 4000 the width is 595.28 - 36 = 559.28, the height 559.28 × 4 / 3 =
// 745.70, and the lower edge (841.89 - 745.70) / 2 = 48.09.
TEST(ImagePlacement, A4PagesFromTheWorkedExamples) {
  struct Case {
    std::uint32_t w, h;
    // a and d are the drawn width and height in points, e and f the lower left corner, named as in
    // a PDF matrix.
    double page_w, page_h, a, d, e, f;
  } cases[] = {
      // A 4000 × 3000 photo turned by orientation 6.
      {3000, 4000, 595.2755905511812, 841.8897637795276, 559.2755905511812, 745.7007874015749, 18.0,
       48.09448818897636},
      // A small wide picture is enlarged onto a landscape page.
      {100, 50, 841.8897637795276, 595.2755905511812, 805.8897637795276, 402.9448818897638, 18.0,
       96.16535433070868},
      // Square: portrait, as wide as the margin allows.
      {10, 10, 595.2755905511812, 841.8897637795276, 559.2755905511812, 559.2755905511812, 18.0,
       141.30708661417324},
  };
  for (const Case& c : cases) {
    backend::ImagePlacement p = backend::PlaceImage(c.w, c.h);
    EXPECT_NEAR(p.page_width, c.page_w, 1e-9) << c.w;
    EXPECT_NEAR(p.page_height, c.page_h, 1e-9) << c.w;
    EXPECT_NEAR(p.a, c.a, 1e-9) << c.w;
    EXPECT_NEAR(p.d, c.d, 1e-9) << c.w;
    EXPECT_NEAR(p.e, c.e, 1e-9) << c.w;
    EXPECT_NEAR(p.f, c.f, 1e-9) << c.w;
  }
}

// The arguments are a colour value and its alpha. Black at alpha 128 keeps 255 - 128 = 127 of the
// white behind it; alpha 0 gives pure white and alpha 255 the colour unchanged.
TEST(ImagePlacement, TransparencyOverWhite) {
  EXPECT_EQ(backend::OverWhite(0, 0), 255);
  EXPECT_EQ(backend::OverWhite(255, 128), 255);
  EXPECT_EQ(backend::OverWhite(0, 128), 127);
  EXPECT_EQ(backend::OverWhite(10, 255), 10);
}

// A JPEG from the image tests' encoder, with `app1` spliced in as an APP1
// segment right after the start marker.
std::string Jpeg(std::uint32_t w, std::uint32_t h, int channels, const std::vector<std::uint8_t>& samples,
                 const std::string& app1 = "") {
  nxpdf::pdf::fixtures::JpegRecipe recipe;
  recipe.components = channels;
  // One channel is stored as grey. Anything else is taken as RGB and stored as YCbCr, the usual
  // form of a colour JPEG.
  recipe.input = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  recipe.stored = channels == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
  auto encoded = nxpdf::pdf::fixtures::EncodeJpeg(recipe, static_cast<int>(w), static_cast<int>(h), samples);
  std::string bytes(encoded.begin(), encoded.end());
  if (!app1.empty()) {
    // A JPEG segment length counts its own two bytes but not the marker. The 32 bytes made by Exif
    // give 34, written high byte first as 00 22.
    std::size_t length = app1.size() + 2;
    std::string segment = {'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    // Offset 2 is just behind the two-byte start marker, which has to remain first in the file.
    bytes.insert(2, segment + app1);
  }
  return bytes;
}

// An Exif segment whose first IFD holds one entry.
std::string Exif(bool big_endian, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint16_t value) {
  std::string s = "Exif";
  // The two zero bytes are pushed one by one because building a string from a literal stops at the
  // first zero.
  s.push_back('\0');
  s.push_back('\0');
  auto put16 = [&](std::uint16_t v) {
    if (big_endian) s.push_back(static_cast<char>(v >> 8)), s.push_back(static_cast<char>(v));
    else s.push_back(static_cast<char>(v)), s.push_back(static_cast<char>(v >> 8));
  };
  // Splits the value into two halves and orders them like the bytes: 8 becomes 00 00 00 08 in big
  // endian and 08 00 00 00 in little endian.
  auto put32 = [&](std::uint32_t v) {
    if (big_endian) put16(static_cast<std::uint16_t>(v >> 16)), put16(static_cast<std::uint16_t>(v));
    else put16(static_cast<std::uint16_t>(v)), put16(static_cast<std::uint16_t>(v >> 16));
  };
  s += big_endian ? "MM" : "II";
  put16(42);
  // Offsets count from the byte order mark, not from "Exif". Mark, 42 and this offset take 2 + 2 +
  // 4 = 8 bytes, so the directory follows at once.
  put32(8);
  put16(1);
  put16(tag);
  put16(type);
  put32(count);
  // A SHORT sits at the front of the four-byte value field in either byte order, with padding
  // after it.
  put16(value);
  put16(0);
  // A next-directory offset of zero ends the chain.
  put32(0);
  return s;
}

// Valid values are returned as they are, and anything missing, malformed or out of range falls
// back to 1, the upright orientation. The truncated case keeps 14 bytes, which end right after the
// directory offset, so there is no directory to read. The LONG case would also read as 6, so only
// its type can rule it out.
TEST(ImageExif, OrientationTag) {
  std::vector<std::uint8_t> grey(8 * 8, 128);
  struct Case {
    const char* name;
    std::string app1;
    int orientation;
  } cases[] = {
      {"little endian 6", Exif(false, 274, 3, 1, 6), 6},
      {"big endian 8", Exif(true, 274, 3, 1, 8), 8},
      {"big endian 3", Exif(true, 274, 3, 1, 3), 3},
      {"out of range", Exif(false, 274, 3, 1, 9), 1},
      {"zero", Exif(false, 274, 3, 1, 0), 1},
      {"a LONG, not a SHORT", Exif(false, 274, 4, 1, 6), 1},
      {"another tag", Exif(false, 275, 3, 1, 6), 1},
      {"no Exif", "", 1},
      {"truncated TIFF", Exif(false, 274, 3, 1, 6).substr(0, 14), 1},
      {"not Exif", "XMP stuff", 1},
  };
  for (const Case& c : cases) {
    std::string jpeg = Jpeg(8, 8, 1, grey, c.app1);
    EXPECT_EQ(backend::ReadExifOrientation(std::span(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size())),
              c.orientation)
        << c.name;
  }
}

struct ReadBack {
  double media[4];
  // In PDF order: a b c d e f.
  double matrix[6];
  long long width, height;
  std::string pixels;  // RGB
};

double Num(QPDFObjectHandle o) { return o.getNumericValue(); }

// Uses EXPECT because the ASSERT macros return without a value, which a function returning a
// ReadBack cannot do. With no page at all, pages.at(0) throws.
ReadBack ReadPicturePdf(const std::vector<std::uint8_t>& bytes) {
  ReadBack r{};
  QPDF pdf;
  // qpdf reads from this memory without copying it, so the bytes must outlive pdf. A temporary
  // passed by the caller lives until this call has returned.
  pdf.processMemoryFile("picture", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto pages = pdf.getAllPages();
  EXPECT_EQ(pages.size(), 1u);
  QPDFObjectHandle page = pages.at(0);
  for (int i = 0; i < 4; ++i) r.media[i] = Num(page.getKey("/MediaBox").getArrayItem(i));
  // The stream comes back decoded and is not zero-terminated, so its size is passed along; an
  // empty stream gives an empty string.
  std::string content = page.getKey("/Contents").getStreamData()->getSize() ? [&] {
    auto data = page.getKey("/Contents").getStreamData();
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }() : std::string();
  // "q a b c d e f cm /Im0 Do Q"
  std::istringstream in(content);
  std::string q, cm, name, op;
  in >> q;
  for (double& m : r.matrix) in >> m;
  in >> cm >> name >> op;
  EXPECT_EQ(q, "q");
  EXPECT_EQ(cm, "cm");
  EXPECT_EQ(name, "/Im0");
  QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Im0");
  // The samples are later indexed as three bytes a pixel, which holds only for this colour space.
  EXPECT_TRUE(image.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceRGB"));
  EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
  r.width = image.getDict().getKey("/Width").getIntValue();
  r.height = image.getDict().getKey("/Height").getIntValue();
  // Undoes the Flate compression, so pixels holds the raw raster.
  auto data = image.getStreamData();
  r.pixels.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  return r;
}

void ExpectPlacement(const ReadBack& r, double page_w, double page_h, double a, double d, double e, double f) {
  const double want_media[4] = {0, 0, page_w, page_h};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.media[i], want_media[i], 0.001) << i;
  // b and c must be zero: a turned picture has its samples rearranged and is never rotated by the
  // matrix.
  const double want[6] = {a, 0, 0, d, e, f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(r.matrix[i], want[i], 0.001) << i;
}

TEST(ImageToPdf, WidePngOnALandscapePageFlattenedOverWhite) {
  ScratchDir dir;
  std::vector<std::uint8_t> rgba(100 * 50 * 4, 0);
  for (std::size_t i = 0; i < 100 * 50; ++i) rgba[4 * i + 1] = 200, rgba[4 * i + 3] = 255;  // green
  // The 9s must leave no trace, because a fully transparent pixel shows only white.
  rgba[0] = 9, rgba[1] = 9, rgba[2] = 9, rgba[3] = 0;        // (0, 0) fully transparent
  // Red stays 255, while green and blue become 255 - 128 = 127.
  rgba[4] = 255, rgba[5] = 0, rgba[6] = 0, rgba[7] = 128;    // (1, 0) red at half alpha
  WriteFile(dir / "wide.png", PngRgba(100, 50, rgba));
  ReadBack r = ReadPicturePdf(backend::ImageToPdfDocument(dir / "wide.png", MakeCancellation()));
  ExpectPlacement(r, 841.8897637795276, 595.2755905511812, 805.8897637795276, 402.9448818897638, 18.0,
                  96.16535433070868);
  EXPECT_EQ(r.width, 100);
  EXPECT_EQ(r.height, 50);
  // 15,000 bytes: three per pixel, with no alpha and no row padding. It is an ASSERT because px
  // indexes by that layout.
  ASSERT_EQ(r.pixels.size(), 100u * 50 * 3);
  auto px = [&](int x, int y, int c) { return static_cast<std::uint8_t>(r.pixels[(y * 100 + x) * 3 + c]); };
  EXPECT_EQ(px(0, 0, 0), 255);
  EXPECT_EQ(px(0, 0, 1), 255);
  EXPECT_EQ(px(0, 0, 2), 255);
  EXPECT_EQ(px(1, 0, 0), 255);
  EXPECT_EQ(px(1, 0, 1), 127);
  EXPECT_EQ(px(1, 0, 2), 127);
  EXPECT_EQ(px(50, 25, 0), 0);
  EXPECT_EQ(px(50, 25, 1), 200);
}

// Orientations 6 and 8 swap width and height, while 2 and 3 keep them; where the black half ends
// up shows which way the samples moved.
TEST(ImageToPdf, JpegOrientationTurnsTheRaster) {
  ScratchDir dir;
  // 16 × 8 grey: the left half black, the right half white.
  std::vector<std::uint8_t> grey(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) grey[y * 16 + x] = x < 8 ? 0 : 255;
  // The black half starts on the left. Orientation 6 turns clockwise and brings it to the top, 8
  // turns the other way and puts it at the bottom, and 2 and 3 move it to the right.
  struct Case {
    int orientation;
    long long width, height;
    bool black_first;  // the first half of the output (top, or left) is black
  } cases[] = {{1, 16, 8, true}, {3, 16, 8, false}, {6, 8, 16, true}, {8, 8, 16, false}, {2, 16, 8, false}};
  for (const Case& c : cases) {
    auto name = "o" + std::to_string(c.orientation) + ".JPG";
    WriteFile(dir / name, Jpeg(16, 8, 1, grey, Exif(false, 274, 3, 1, static_cast<std::uint16_t>(c.orientation))));
    ReadBack r = ReadPicturePdf(backend::ImageToPdfDocument(dir / name, MakeCancellation()));
    EXPECT_EQ(r.width, c.width) << c.orientation;
    EXPECT_EQ(r.height, c.height) << c.orientation;
    // The page is expected to fit the turned size: at orientation 6 the 16 × 8 picture counts as 8
    // × 16 and gets a portrait page.
    backend::ImagePlacement p = backend::PlaceImage(static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height));
    ExpectPlacement(r, p.page_width, p.page_height, p.a, p.d, p.e, p.f);
    EXPECT_EQ(p.page_width < p.page_height, c.width <= c.height);
    // Centre of the first and the last half.
    bool turned = c.width < c.height;
    // Grey has equal channels, so the first of the three is enough.
    auto at = [&](long long x, long long y) { return static_cast<std::uint8_t>(r.pixels[(y * r.width + x) * 3]); };
    std::uint8_t first = turned ? at(4, 4) : at(4, 4);
    std::uint8_t last = turned ? at(4, 12) : at(12, 4);
    // JPEG is lossy, so black is tested as below 40 instead of exactly 0.
    EXPECT_EQ(first < 40, c.black_first) << c.orientation;
    EXPECT_EQ(last < 40, !c.black_first) << c.orientation;
  }
}

TEST(ImageToPdf, RefusalsByContentSizeAndFile) {
  ScratchDir dir;
  WriteFile(dir / "gif.png", "GIF89a\x01\x00\x01\x00\x00\x00\x00;");
  // A PNG signature and header of 8193 × 4096, without any pixel data.
  std::string header("\x89PNG\r\n\x1a\n", 8);
  std::string big = PngRgba(1, 1, {0, 0, 0, 255});
  // Rewrites the size in a valid 1 × 1 PNG. After the 8-byte signature, 4 bytes of length and 4 of
  // type, the width starts at 16 and the height at 20, both high byte first: 8193 is 00 00 20 01.
  auto with_size = [&](std::uint32_t w, std::uint32_t h) {
    std::string png = big;
    unsigned char* ihdr = reinterpret_cast<unsigned char*>(png.data()) + 16;
    for (int i = 0; i < 4; ++i) ihdr[i] = static_cast<unsigned char>(w >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) ihdr[4 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
    // The header's CRC must match for the reader to get to the size.
    unsigned long crc = crc32(0, reinterpret_cast<unsigned char*>(png.data()) + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return png;
  };
  // The header promises 33,558,528 pixels, but there is data for one. The budget message instead
  // of a decoding error shows that the size is judged before the pixels are read.
  WriteFile(dir / "too-big.png", with_size(8193, 4096));
  WriteFile(dir / "truncated.png", with_size(2, 2));  // the one pixel of data is too little
  WriteFile(dir / "jpeg.png", Jpeg(8, 8, 1, std::vector<std::uint8_t>(64, 50)));  // content decides
  // Has the JPEG start marker but breaks off inside its first segment, which announces 16 bytes.
  // The length is given because the data contains a zero byte.
  WriteFile(dir / "broken.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
  struct Case {
    const char* name;
    int code;
    const char* message;
  } cases[] = {
      {"gif.png", 10, "Only JPG and PNG images are supported"},
      {"too-big.png", 5, "Image exceeds the decoded pixel budget"},
      {"truncated.png", 10, "Cannot decode the JPG or PNG image"},
      {"broken.jpg", 10, "Cannot decode the JPG or PNG image"},
      {"missing.png", 4, "Cannot read the image file"},
      {"jpeg.png", -1, ""},
  };
  for (const Case& c : cases) {
    int code = -1;
    std::string message;
    try {
      backend::ImageToPdfDocument(dir / c.name, MakeCancellation());
    } catch (const Error& e) {
      code = e.code();
      message = e.what();
    }
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
  }
  Cancellation cancel = MakeCancellation();
  cancel->store(true);
  try {
    // The loop above converted this same file without an error, so only the flag can stop it now.
    backend::ImageToPdfDocument(dir / "jpeg.png", cancel);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), 6);
  }
}

TEST(ImageToPdf, PictureSessionIsAOnePageDocument) {
  ScratchDir dir;
  WriteFile(dir / "tall.png", PngRgba(3, 4, std::vector<std::uint8_t>(3 * 4 * 4, 255)));
  std::string password = "unused";
  backend::Document document(dir / "tall.png", password, 5, MakeCancellation());
  // The constructor works on the caller's string and overwrites it with zeros, keeping its length
  // of 6, even though a picture needs no password.
  EXPECT_EQ(password, std::string(6, '\0'));
  EXPECT_EQ(document.Info().page_count, 1u);
  EXPECT_FALSE(document.Info().encrypted);
  EXPECT_TRUE(document.Info().can_assemble);
  backend::PageHandle page = document.LoadPage(0);
  // 3 × 4 is taller than wide, so the short side of A4 is the width.
  EXPECT_NEAR(page.Width(), backend::kA4Short, 0.001);
  EXPECT_NEAR(page.Height(), backend::kA4Long, 0.001);
  EXPECT_GT(document.Source().Size(), 0u);
}

}  // namespace
}  // namespace nxpdf::tools
