// JBIG2 and CCITT fax image XObjects: passed through as TIFF pictures,
// expanded to PNG when a mask, colour key or Decode mapping needs the
// samples, or read as stencil coverage. PNG output is read back with libpng.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/ccitt_tiff.h"
#include "pdf/document.h"
#include "support/document_fixture.h"
#include "support/jbig2_writer.h"
#include "support/pdf_writer.h"
#include "support/png_reader.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::PdfWriter;

// Group 4, 8 × 2: row 1 horizontal (001) white 2 (0111) black 3 (10), V0
// (1); row 2 V0 V0 V0 (111) copies it. Both rows: white 2, black 3, white 3.
const Bytes kG4{0x2F, 0x78};
// The same picture in Group 3 one-dimensional coding: white 2 (0111),
// black 3 (10), white 3 (1000), twice.
const Bytes kG3{0x7A, 0x1E, 0x80};
// Per pixel: true where the fax has a black run.
constexpr bool kBlack[8] = {false, false, true, true, true, false, false, false};

struct Extra {
  std::string entries;
  Bytes data;
};

Document OpenImage(const std::string& entries, const Bytes& data, const std::vector<Extra>& extra = {}) {
  PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.Object(10, "<< /XObject << /Im 11 0 R >> >>");
  writer.Stream(11, "/Type /XObject /Subtype /Image /Width 8 /Height 2 " + entries,
                std::string(data.begin(), data.end()));
  std::uint32_t number = 20;
  for (const Extra& e : extra) writer.Stream(number++, e.entries, std::string(e.data.begin(), e.data.end()));
  writer.EndRevision();
  auto opened = test::OpenTestDocument(writer.Bytes());
  EXPECT_TRUE(opened) << opened.message();
  return std::move(opened.value());
}

std::uint32_t TiffTag(const Bytes& tiff, std::uint16_t tag) {
  for (std::size_t e = 10; e + 12 <= tiff.size() && e < 142; e += 12) {
    if ((tiff[e] | (tiff[e + 1] << 8)) == tag) {
      return tiff[e + 8] | (tiff[e + 9] << 8) | (tiff[e + 10] << 16) | (std::uint32_t{tiff[e + 11]} << 24);
    }
  }
  ADD_FAILURE() << "no tag " << tag;
  return 0;
}

struct TiffCase {
  const char* name;
  std::string entries;
  Bytes data;
  std::uint32_t compression, options_tag, options, photometric;
  std::vector<std::string> warnings;
};

// Plain CCITT images travel undecoded: the strip is the data as stored.
TEST(BilevelImageTest, PlainCcittImagesBecomeTiffPictures) {
  const TiffCase cases[] = {
      {"group 4", "/Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", kG4, 4, 293, 0, 0, {}},
      {"parameters in an array", "/Filter [/CCITTFaxDecode] /DecodeParms [<< /K -1 >>]", kG4, 4, 293, 0, 0, {}},
      {"CCF abbreviation", "/Filter /CCF /DecodeParms << /K -1 /BlackIs1 true >>", kG4, 4, 293, 0, 1, {}},
      // An integer is not a boolean: BlackIs1 keeps its default.
      {"BlackIs1 as integer", "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /BlackIs1 1 >>", kG4, 4, 293, 0, 0, {}},
      {"group 3 one-dimensional", "/Filter /CCITTFaxDecode", kG3, 3, 292, 0, 0, {}},
      {"group 3 mixed, byte aligned",
       "/Filter /CCITTFaxDecode /DecodeParms << /K 2 /EncodedByteAlign true >>",
       kG3,
       3,
       292,
       5,
       0,
       {}},
      {"invalid Decode",
       "/Filter /CCITTFaxDecode /DecodeParms << /K -1 >> /Decode [0 1 1]",
       kG4,
       4,
       293,
       0,
       0,
       {"PDF CCITT image /Im has an invalid Decode array; the default mapping was used"}},
      {"invalid colour key",
       "/Filter /CCITTFaxDecode /DecodeParms << /K -1 >> /Mask [0 2]",
       kG4,
       4,
       293,
       0,
       0,
       {"PDF CCITT image /Im has an invalid one-bit color-key Mask; it was emitted opaque"}},
      {"inverted colour key",
       "/Filter /CCITTFaxDecode /DecodeParms << /K -1 >> /Mask [1 0]",
       kG4,
       4,
       293,
       0,
       0,
       {"PDF CCITT image /Im has an inverted one-bit color-key Mask; it was emitted opaque"}},
      // The samples cannot be mapped: the fax itself is kept.
      {"mapping fails",
       "/Filter /CCITTFaxDecode /DecodeParms << /K -1 >> /Decode [1 0]",
       Bytes{0x00},
       4,
       293,
       0,
       0,
       {"PDF CCITT image /Im sample mapping failed; its encoded fallback was retained: CCITT samples: JBIG2 MMR stream "
        "has an invalid mode code"}},
  };
  for (const TiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = OpenImage(c.entries, c.data);
    ContentResources out;
    ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
    EXPECT_EQ(document.warnings, c.warnings);
    ASSERT_EQ(out.images.count("Im"), 1u);
    const EncodedImage& image = out.images["Im"].image;
    EXPECT_EQ(image.extension, "tif");
    EXPECT_EQ(image.media_type, "image/tiff");
    ASSERT_EQ(image.encoded_bytes.size(), 146 + c.data.size());
    EXPECT_EQ(Bytes(image.encoded_bytes.begin() + 146, image.encoded_bytes.end()), c.data);
    EXPECT_EQ(TiffTag(image.encoded_bytes, 259), c.compression);
    EXPECT_EQ(TiffTag(image.encoded_bytes, c.options_tag), c.options);
    EXPECT_EQ(TiffTag(image.encoded_bytes, 262), c.photometric);
  }
}

// A fax travels undecoded only with a size its data can hold and the limit
// allows: 10^6 x 10^6 pixels in two bytes, or 25 rows where 2 bytes give at
// most 16 coded rows and a byte of slack, are skipped with a warning.
TEST(BilevelImageTest, CcittSizesBeyondTheDataOrTheLimitAreSkipped) {
  struct Case {
    const char* size;
    const char* warning;
  };
  for (const Case& c : {Case{"/Width 1000000 /Height 1000000",
                             "Skipping PDF image /Im: CCITT image of 1000000 x 1000000 exceeds its data or the "
                             "configured limit"},
                        Case{"/Width 8 /Height 25",
                             "Skipping PDF image /Im: CCITT image of 8 x 25 exceeds its data or the configured limit"}}) {
    SCOPED_TRACE(c.size);
    Document document = OpenImage(std::string(c.size) + " /Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", kG4);
    ContentResources out;
    ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
    EXPECT_EQ(out.images.count("Im"), 0u);
    EXPECT_EQ(document.warnings, std::vector<std::string>{c.warning});
  }
  // 24 rows fit 2 bytes (16 bits and the slack of one byte): kept.
  Document fits = OpenImage("/Width 8 /Height 24 /Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", kG4);
  ContentResources out;
  ASSERT_TRUE(fits.ReadImageResources(Object::MakeReference(10, 0), out));
  EXPECT_EQ(out.images.count("Im"), 1u);
}

TEST(BilevelImageTest, TransportFiltersBeforeTheCodecAreUndone) {
  Document document = OpenImage("/Filter [/ASCIIHexDecode /CCITTFaxDecode] /DecodeParms [null << /K -1 >>]",
                                Bytes{'2', 'F', '7', '8', '>'});
  ContentResources out;
  ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
  EXPECT_TRUE(document.warnings.empty());
  const Bytes& tiff = out.images["Im"].image.encoded_bytes;
  ASSERT_EQ(tiff.size(), 148u);
  EXPECT_EQ(Bytes(tiff.begin() + 146, tiff.end()), kG4);
}

struct PngCase {
  const char* name;
  std::string entries;
  std::vector<Extra> extra;
  // Expected RGBA of a black-run pixel and of a white-run pixel, worked out
  // from the filter output (0 for black runs without BlackIs1), the Decode
  // pair and the mask.
  std::array<std::uint8_t, 4> black, white;
  std::vector<std::string> warnings;
};

TEST(BilevelImageTest, MaskedOrMappedCcittImagesBecomePngs) {
  const PngCase cases[] = {
      {"Decode [1 0]", "/Decode [1 0]", {}, {255, 255, 255, 255}, {0, 0, 0, 255}, {}},
      {"Decode [1 0] with BlackIs1",
       "/Decode [1 0] /DecodeParms << /K -1 /BlackIs1 true >>",
       {},
       {0, 0, 0, 255},
       {255, 255, 255, 255},
       {}},
      // The value 1 (white runs) is keyed out.
      {"colour key [1 1]", "/Mask [1 1]", {}, {0, 0, 0, 255}, {255, 255, 255, 0}, {}},
      // Mask bits 1 (rows 00111000): the black run's pixels are masked out.
      {"explicit mask",
       "/Mask 20 0 R",
       {{"/Width 8 /Height 2 /ImageMask true", {0x38, 0x38}}},
       {0, 0, 0, 0},
       {255, 255, 255, 255},
       {}},
      {"soft mask",
       "/SMask 20 0 R",
       {{"/Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes(16, 77)}},
       {0, 0, 0, 77},
       {255, 255, 255, 77},
       {}},
      {"explicit mask of the wrong size",
       "/Mask 20 0 R",
       {{"/Width 4 /Height 2 /ImageMask true", {0, 0}}},
       {0, 0, 0, 255},
       {255, 255, 255, 255},
       {"PDF CCITT image /Im has an unsupported image mask; it was emitted opaque: explicit Mask dimensions do not "
        "match the base image"}},
  };
  for (const PngCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string entries = "/Filter /CCITTFaxDecode " + c.entries;
    if (c.entries.find("DecodeParms") == std::string::npos) entries += " /DecodeParms << /K -1 >>";
    Document document = OpenImage(entries, kG4, c.extra);
    ContentResources out;
    ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
    EXPECT_EQ(document.warnings, c.warnings);
    ASSERT_EQ(out.images.count("Im"), 1u);
    const ImageResource& image = out.images["Im"];
    EXPECT_EQ(image.image.extension, "png");
    test::RgbaPixels png = test::ReadPngAsRgba(image.image.encoded_bytes);
    ASSERT_EQ(png.width, 8u);
    ASSERT_EQ(png.height, 2u);
    for (std::size_t i = 0; i < 16; ++i) {
      const auto& expected = kBlack[i % 8] ? c.black : c.white;
      EXPECT_EQ(Bytes(png.pixels.begin() + 4 * i, png.pixels.begin() + 4 * i + 4),
                Bytes(expected.begin(), expected.end()))
          << "pixel " << i;
    }
  }
}

TEST(BilevelImageTest, CcittStencilMasksKeepCoverage) {
  struct {
    const char* name;
    std::string entries;
    Bytes data;
    std::uint8_t black, white;  // coverage of black-run and white-run pixels
    std::vector<std::string> warnings;
    bool kept;
  } const cases[] = {
      // Black runs are sample 0, which a stencil paints.
      {"default", "/DecodeParms << /K -1 >>", kG4, 255, 0, {}, true},
      {"Decode [1 0]", "/DecodeParms << /K -1 >> /Decode [1 0]", kG4, 0, 255, {}, true},
      {"BlackIs1", "/DecodeParms << /K -1 /BlackIs1 true >>", kG4, 0, 255, {}, true},
      {"group 3", "", kG3, 255, 0, {}, true},
      // A colour key means nothing to a stencil and is not even read.
      {"colour key ignored", "/DecodeParms << /K -1 >> /Mask [5 5]", kG4, 255, 0, {}, true},
      {"damaged",
       "/DecodeParms << /K -1 >>",
       Bytes{0x00},
       0,
       0,
       {"Skipping PDF image mask /Im: CCITT stencil: CCITT samples: JBIG2 MMR stream has an invalid mode code"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = OpenImage("/ImageMask true /Filter /CCITTFaxDecode " + c.entries, c.data);
    ContentResources out;
    ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
    EXPECT_EQ(document.warnings, c.warnings);
    ASSERT_EQ(out.images.count("Im"), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    const EncodedImage& image = out.images["Im"].image;
    EXPECT_TRUE(image.encoded_bytes.empty());
    Bytes expected;
    for (std::size_t i = 0; i < 16; ++i) expected.push_back(kBlack[i % 8] ? c.black : c.white);
    EXPECT_EQ(image.decoded_samples, expected);
  }
}

// An embedded JBIG2 page of 8 × 2 holding the picture of kBlack (set
// pixels where the fax has black runs) in one generic region: arithmetic
// coded, or the Group 4 data above as an MMR region.
Bytes Jbig2Page(bool mmr) {
  const Jbig2Bitmap bitmap = test::BitmapFromRows({"..###...", "..###..."});
  auto header = [](std::uint32_t number, std::uint8_t type) {
    test::Jbig2SegmentHeader h;
    h.number = number;
    h.type = type;
    return h;
  };
  Bytes out;
  test::AppendSegment(out, header(0, 48), test::PageInformationData({.width = 8, .height = 2}));
  test::AppendSegment(out, header(1, 38),
                      mmr ? test::MmrGenericRegionData(8, 2, 0, 0, 0, kG4) : test::GenericRegionData(bitmap, 0, 0, 0, {}));
  test::AppendSegment(out, header(2, 49), {});
  return out;
}

TEST(BilevelImageTest, Jbig2ImagesKeepTheCodecPictureUnlessMapped) {
  struct {
    const char* name;
    std::string entries;
    bool mmr;
    std::vector<Extra> extra;
    std::string extension;
    // Expected RGBA of a set pixel and of a clear one: set pixels are the
    // filter output 0, black under the default Decode.
    std::array<std::uint8_t, 4> set, clear;
  } const cases[] = {
      {"plain", "", false, {}, "png", {0, 0, 0, 255}, {255, 255, 255, 255}},
      {"plain, Decode [1 0]", "/Decode [1 0]", false, {}, "png", {255, 255, 255, 255}, {0, 0, 0, 255}},
      {"MMR page passed through", "", true, {}, "tif", {0, 0, 0, 255}, {255, 255, 255, 255}},
      {"MMR page, Decode [1 0]", "/Decode [1 0]", true, {}, "tif", {255, 255, 255, 255}, {0, 0, 0, 255}},
      {"colour key [0 0]", "/Mask [0 0]", false, {}, "png", {0, 0, 0, 0}, {255, 255, 255, 255}},
      {"Decode [0.5 1]", "/Decode [0.5 1]", false, {}, "png", {128, 128, 128, 255}, {255, 255, 255, 255}},
      // Mask bits 1 hide the image: here the set pixels.
      {"explicit mask", "/Mask 20 0 R", true, {{"/Width 8 /Height 2 /ImageMask true", {0x38, 0x38}}}, "png",
       {0, 0, 0, 0}, {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = OpenImage("/Filter /JBIG2Decode " + c.entries, Jbig2Page(c.mmr), c.extra);
    ContentResources out;
    ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
    EXPECT_TRUE(document.warnings.empty()) << document.warnings.front();
    ASSERT_EQ(out.images.count("Im"), 1u);
    const EncodedImage& image = out.images["Im"].image;
    ASSERT_EQ(image.extension, c.extension);
    Bytes rgba;
    if (c.extension == "png") {
      rgba = test::ReadPngAsRgba(image.encoded_bytes).pixels;
    } else {
      auto read = ReadCcittTiff(image.encoded_bytes, 1u << 20);
      ASSERT_TRUE(read) << read.message();
      rgba = read->pixels;
    }
    ASSERT_EQ(rgba.size(), 64u);
    for (std::size_t i = 0; i < 16; ++i) {
      const auto& expected = kBlack[i % 8] ? c.set : c.clear;
      EXPECT_EQ(Bytes(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4), Bytes(expected.begin(), expected.end()))
          << "pixel " << i;
    }
  }
}

TEST(BilevelImageTest, Jbig2StencilMasksPaintSetPixels) {
  for (bool inverted : {false, true}) {
    SCOPED_TRACE(inverted ? "Decode [1 0]" : "default Decode");
    Document document = OpenImage(std::string("/ImageMask true /Filter /JBIG2Decode ") + (inverted ? "/Decode [1 0]" : ""),
                                  Jbig2Page(false));
    ContentResources out;
    ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
    EXPECT_TRUE(document.warnings.empty());
    ASSERT_EQ(out.images.count("Im"), 1u);
    const EncodedImage& image = out.images["Im"].image;
    EXPECT_TRUE(image.encoded_bytes.empty());
    Bytes expected;
    for (std::size_t i = 0; i < 16; ++i) expected.push_back(kBlack[i % 8] != inverted ? 255 : 0);
    EXPECT_EQ(image.decoded_samples, expected);
  }
}

TEST(BilevelImageTest, Jbig2GlobalsComeFromTheParametersFirst) {
  struct {
    const char* name;
    std::string entries;
    std::vector<Extra> extra;
    bool globals_refused;
  } const cases[] = {
      {"dictionary globals used without parameters", "/DecodeParms << >> /JBIG2Globals 5", {}, true},
      {"parameter globals win over the dictionary's",
       "/DecodeParms << /JBIG2Globals 20 0 R >> /JBIG2Globals 5",
       {{"", {0}}},
       false},
      {"stencil mask", "/ImageMask true /JBIG2Globals [1]", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = OpenImage("/Filter /JBIG2Decode " + c.entries, Bytes{0, 0}, c.extra);
    ContentResources out;
    ASSERT_TRUE(document.ReadImageResources(Object::MakeReference(10, 0), out));
    ASSERT_EQ(document.warnings.size(), 1u);
    const std::string refused = "Skipping PDF image /Im: invalid JBIG2Globals stream";
    if (c.globals_refused) {
      EXPECT_EQ(document.warnings[0], refused);
    } else {
      // Past the globals, two zero bytes are no JBIG2 page.
      EXPECT_NE(document.warnings[0], refused);
      EXPECT_EQ(document.warnings[0].rfind("Skipping PDF image /Im: ", 0), 0u) << document.warnings[0];
    }
    EXPECT_TRUE(out.images.empty());
  }
}

}  // namespace
}  // namespace nxpdf::pdf
