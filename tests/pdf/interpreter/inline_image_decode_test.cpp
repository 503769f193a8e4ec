// Inline image dictionaries and data decoded into pictures. PNG output is
// read back with libpng; expected pixels are worked out by hand from the
// dictionary and the data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "image/jpeg_fixture.h"
#include "image/jpx_fixture.h"
#include "pdf/interpreter/inline_image.h"
#include "support/pdf_objects.h"
#include "support/png_reader.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixel = std::array<std::uint8_t, 4>;

// Feeds dictionaries and raw data to DecodeInlineImage and compares the resulting picture or error
// with values worked out by hand. Decode parses the entries into a dictionary, Context supplies
// the size limit and fill colour, and Pixels turns PNG output back into RGBA values. Raw samples,
// masks and indexed colours come first, then errors and limits, then JPEG, JPEG 2000 and CCITT
// data. Some of those encoded pictures are passed on or wrapped as they are, so their bytes are
// compared instead of pixels.
Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The three fill channels differ, so swapped channels in a painted mask would show. The default
// limit is 1,048,576 bytes; limit tests pass their own.
InlineImageContext Context(std::uint64_t limit = 1 << 20) {
  InlineImageContext context;
  context.limit = limit;
  context.fill_red = 10;
  context.fill_green = 20;
  context.fill_blue = 30;
  return context;
}

// The entries are PDF syntax without the outer brackets, and data is what would stand between ID
// and EI. The parsed object stays alive for the whole call because the dictionary is reached
// through a pointer to it.
core::Result<ImageResource> Decode(const std::string& entries, const Bytes& data,
                                   const InlineImageContext& context = Context()) {
  const Object dictionary = test::ParsePdfObject("<< " + entries + " >>");
  return DecodeInlineImage(*AsPdfDictionary(&dictionary), data, context);
}

// Besides reading the pixels this checks that the picture is a PNG and that its size agrees with
// the resource's width and height. It suits just those results that were written as PNG.
std::vector<Pixel> Pixels(const ImageResource& image) {
  EXPECT_EQ(image.image.extension, "png");
  EXPECT_EQ(image.image.media_type, "image/png");
  const test::RgbaPixels png = test::ReadPngAsRgba(image.image.encoded_bytes);
  EXPECT_EQ(png.width, image.width);
  EXPECT_EQ(png.height, image.height);
  std::vector<Pixel> out;
  // Adding 3 to the index, not subtracting it from the size, keeps the condition right for an
  // empty picture, where an unsigned subtraction would wrap.
  for (std::size_t i = 0; i + 3 < png.pixels.size(); i += 4) {
    out.push_back({png.pixels[i], png.pixels[i + 1], png.pixels[i + 2], png.pixels[i + 3]});
  }
  return out;
}

Bytes Deflate(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  // size goes in as the room available, the worst case from compressBound, and comes back as the
  // bytes written. The resize below cuts off the unused tail, which would otherwise follow the
  // stream as stray data.
  EXPECT_EQ(compress(out.data(), &size, data.data(), data.size()), Z_OK);
  out.resize(size);
  return out;
}

// The width is the one expected in the result, and pixels are listed row by row from the top left.
struct PixelCase {
  std::string name;
  std::string entries;
  Bytes data;
  std::uint32_t width;
  std::vector<Pixel> pixels;
};

TEST(InlineImageDecodeTest, SamplePathPixels) {
  // Entry i of the palette is (i, 2i, 3i), so each index has its own colour and the last one, 15,
  // is (15, 30, 45).
  const std::string table16 = [] {
    std::string hex = "<";
    for (int i = 0; i < 16; ++i) hex += test::HexDigits(Bytes{std::uint8_t(i), std::uint8_t(2 * i), std::uint8_t(3 * i)});
    return hex + ">";
  }();
  // Filters are undone in array order, so the data is built the other way round: deflated first,
  // then written as hex with the closing mark.
  const Bytes hex_of_flate = ToBytes(test::HexDigits(Deflate({0, 128, 255})) + ">");
  // Samples are packed from the high bit down: 0x1B holds 0, 1, 2, 3, each scaled by 255 / 3 = 85,
  // and 0xF0 holds the indexes 15 and 0. The 16-bit sample 0x8000 is 32768 / 257, about 127.5, and
  // rounds up to 128. In the run length case 0xFE means 257 - 254 = 3 copies and 128 ends the
  // data. Colour keys compare raw values: in 0x4F the 4 lies within 3 to 5 and turns transparent,
  // although its gray is 4 * 17 = 68.
  const std::vector<PixelCase> cases = {
      {"gray, abbreviated", "/W 3 /H 1 /BPC 8 /CS /G", {0, 128, 255}, 3,
       {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}},
      {"rgb, full keys", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", {255, 0, 0, 0, 0, 255}, 2,
       {{255, 0, 0, 255}, {0, 0, 255, 255}}},
      {"Width 0 beside a valid W", "/Width 0 /W 1 /H 1 /BPC 8 /CS /G", {77}, 1, {{77, 77, 77, 255}}},
      {"2-bit gray scales to 0, 85, 170, 255", "/W 4 /H 1 /BPC 2 /CS /G", {0x1B}, 4,
       {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}}},
      {"16-bit samples round to the nearest byte", "/W 2 /H 1 /BPC 16 /CS /G", {0xFF, 0xFF, 0x80, 0x00}, 2,
       {{255, 255, 255, 255}, {128, 128, 128, 255}}},
      {"Decode inverts gray", "/W 2 /H 1 /BPC 8 /CS /G /D [1 0]", {0, 64}, 2,
       {{255, 255, 255, 255}, {191, 191, 191, 255}}},
      {"hex then flate", "/W 3 /H 1 /BPC 8 /CS /G /F [/AHx /Fl]", hex_of_flate, 3,
       {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}},
      {"run length", "/W 3 /H 1 /BPC 8 /CS /G /F /RL", {0xFE, 9, 128}, 3,  // three copies of 9
       {{9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}}},
      {"image mask paints zeros in the fill colour", "/IM true /W 8 /H 1 /BPC 1", {0x0F}, 8,
       {{10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255},
        {10, 20, 30, 0}, {10, 20, 30, 0}, {10, 20, 30, 0}, {10, 20, 30, 0}}},
      {"image mask with Decode [1 0] paints ones", "/ImageMask true /W 4 /H 1 /D [1 0]", {0x30}, 4,
       {{10, 20, 30, 0}, {10, 20, 30, 0}, {10, 20, 30, 255}, {10, 20, 30, 255}}},
      {"4-bit indexed", "/W 2 /H 1 /BPC 4 /CS [/I /RGB 15 " + table16 + "]", {0xF0}, 2,
       {{15, 30, 45, 255}, {0, 0, 0, 255}}},
      {"4-bit indexed with Decode [15 0]", "/W 2 /H 1 /BPC 4 /CS [/Indexed /DeviceRGB 15 " + table16 + "] /D [15 0]",
       {0xF0}, 2, {{0, 0, 0, 255}, {15, 30, 45, 255}}},
      {"index past the table takes the last entry", "/W 3 /H 1 /BPC 8 /CS [/I /RGB 1 <102030 405060>]", {0, 1, 200},
       3, {{16, 32, 48, 255}, {64, 80, 96, 255}, {64, 80, 96, 255}}},
      {"colour key of zeros", "/W 2 /H 1 /BPC 8 /CS /RGB /Mask [0 0 0 0 0 0]", {0, 0, 0, 255, 128, 0}, 2,
       {{0, 0, 0, 0}, {255, 128, 0, 255}}},
      {"colour key on raw 4-bit values", "/W 2 /H 1 /BPC 4 /CS /G /Mask [3 5]", {0x4F}, 2,
       {{68, 68, 68, 0}, {255, 255, 255, 255}}},
  };
  for (const PixelCase& c : cases) {
    auto image = Decode(c.entries, c.data);
    // Stops at the first failure, since the value of a failed result must not be read.
    ASSERT_TRUE(image) << c.name << ": " << image.message();
    EXPECT_EQ(image.value().width, c.width) << c.name;
    EXPECT_EQ(Pixels(image.value()), c.pixels) << c.name;
  }
}

// Messages are compared in full, so they also fix which check comes first. With a colour key, a
// bit depth of 3 and data one byte short are reported by the colour key's checks and not by the
// general ones. A width of 4294967296 is one more than 32 bits hold and must be refused, not
// wrapped to 0; a range up to 16 is one past the top of a 4-bit sample.
TEST(InlineImageDecodeTest, FailuresNameTheirCause) {
  struct Case {
    std::string entries;
    Bytes data;
    // The code separates broken input from valid PDF that the decoder does not handle.
    core::ErrorCode code;
    std::string message;
  } cases[] = {
      {"/W 0 /H 1 /BPC 8 /CS /G", {0}, core::MalformedPdf, "Inline image has an invalid Width or Height"},
      {"/W 1 /BPC 8 /CS /G", {0}, core::MalformedPdf, "Inline image has an invalid Width or Height"},
      {"/W 4294967296 /H 1 /BPC 8 /CS /G", {0}, core::MalformedPdf, "Inline image has an invalid Width or Height"},
      {"/IM true /W 1 /H 1 /BPC 8", {0}, core::MalformedPdf, "Inline image mask BitsPerComponent must be 1"},
      {"/IM true /W 1 /H 1 /Mask [0 0]", {0}, core::MalformedPdf, "Inline image mask must not define a Mask entry"},
      // A non-boolean ImageMask is no mask, and IM is not looked at.
      {"/ImageMask 1 /IM true /W 8 /H 1 /BPC 1", {0}, core::Unsupported,
       "Inline image has an unsupported or missing ColorSpace"},
      {"/W 1 /H 1 /CS /G", {0}, core::MalformedPdf, "Inline image is missing BitsPerComponent"},
      {"/W 1 /H 1 /BPC 8 /CS /Pattern", {0}, core::Unsupported,
       "Inline image has an unsupported or missing ColorSpace"},
      {"/W 1 /H 1 /BPC 8 /CS [/CalRGB << /Gamma [1 1 1] >>]", {0, 0, 0}, core::Unsupported,
       "Inline image has an unsupported or missing ColorSpace"},
      {"/W 1 /H 1 /BPC 16 /CS [/I /RGB 0 <000000>]", {0, 0}, core::MalformedPdf,
       "Inline Indexed image BitsPerComponent must not exceed 8"},
      {"/W 1 /H 1 /BPC 8 /CS /G /F [/DCT /Fl]", {0}, core::Unsupported,
       "Inline image uses an unsupported encoded filter chain"},
      {"/W 1 /H 1 /BPC 8 /CS /G /F [/Fl 1]", {0}, core::MalformedPdf,
       "Inline image Filter array contains a non-name value"},
      {"/W 1 /H 1 /BPC 8 /CS /G /F 1", {0}, core::MalformedPdf, "Inline image Filter is neither a name nor an array"},
      {"/W 1 /H 1 /BPC 8 /CS /G /F /Unknown", {0}, core::Unsupported, "Unsupported PDF stream filter: Unknown"},
      {"/W 2 /H 2 /BPC 8 /CS /G", {1, 2, 3}, core::MalformedPdf,
       "Inline image sample data is truncated: expected 4 byte(s), received 3"},
      {"/W 3 /H 1 /BPC 3 /CS /G", {0, 0}, core::Unsupported, "Inline image BitsPerComponent must be 1, 2, 4, 8, or 16"},
      {"/W 1 /H 1 /BPC 8 /CS /G /D 1", {0}, core::MalformedPdf, "Inline image Decode entry is not an array"},
      {"/W 1 /H 1 /BPC 8 /CS /G /D [0 /x]", {0}, core::MalformedPdf,
       "Inline image Decode array contains a non-number value"},
      {"/W 1 /H 1 /BPC 3 /CS /G /Mask [0 1]", {0}, core::Unsupported,
       "Inline image color-key Mask uses an unsupported BitsPerComponent"},
      {"/W 1 /H 1 /BPC 8 /CS /RGB /Mask [0 0]", {0, 0, 0}, core::MalformedPdf,
       "Inline image color-key Mask does not match image components"},
      {"/W 1 /H 1 /BPC 4 /CS /G /Mask [0 16]", {0}, core::MalformedPdf,
       "Inline image color-key Mask contains an invalid range"},
      {"/W 1 /H 1 /BPC 8 /CS /G /Mask [5 4]", {0}, core::MalformedPdf,
       "Inline image color-key Mask has an inverted range"},
      {"/W 2 /H 2 /BPC 8 /CS /G /Mask [0 0]", {0, 0, 0}, core::MalformedPdf,
       "Inline image color-key samples are truncated"},
  };
  for (const auto& c : cases) {
    auto image = Decode(c.entries, c.data);
    ASSERT_FALSE(image) << c.entries;
    EXPECT_EQ(image.code(), c.code) << c.entries;
    EXPECT_EQ(image.message(), c.message) << c.entries;
  }
}

// Each case is refused with a limit one byte below its need, which pins the size formula: 4 pixels
// times 4 bytes for a mask, times 3 for indexed colour, times 1 for gray. The data itself is
// smaller than that for the mask, so it is the expanded size that counts.
TEST(InlineImageDecodeTest, ExpansionsRespectTheLimit) {
  struct Case {
    std::string entries;
    Bytes data;
    std::uint64_t needed;  // the bytes the check asks for
    std::string message;
  } cases[] = {
      // 4 mask pixels need 16 bytes of RGBA.
      {"/IM true /W 4 /H 1", {0}, 16, "Inline image mask expansion exceeds the configured limit"},
      // 4 indexed pixels need 12 bytes of RGB.
      {"/W 4 /H 1 /BPC 8 /CS [/I /RGB 0 <000000>]", {0, 0, 0, 0}, 12,
       "Inline indexed image expansion exceeds the configured limit"},
      // 4 gray samples.
      {"/W 4 /H 1 /BPC 8 /CS /G", {0, 0, 0, 0}, 4, "Inline image samples exceed the configured limit"},
  };
  for (const auto& c : cases) {
    auto refused = Decode(c.entries, c.data, Context(c.needed - 1));
    ASSERT_FALSE(refused) << c.entries;
    EXPECT_EQ(refused.code(), core::LimitExceeded) << c.entries;
    EXPECT_EQ(refused.message(), c.message) << c.entries;
  }
  // Zero is an error of its own at this level and does not mean that there is no limit.
  auto zero = Decode("/W 1 /H 1 /BPC 8 /CS /G", {0}, Context(0));
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.code(), core::LimitExceeded);
  EXPECT_EQ(zero.message(), "Inline image output limit is zero");
}

TEST(InlineImageDecodeTest, InterpolateAndResourceSpaces) {
  auto plain = Decode("/W 1 /H 1 /BPC 8 /CS /G", {0});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain.value().interpolate);
  EXPECT_TRUE(plain.value().visible);
  EXPECT_TRUE(plain.value().name.empty());
  auto abbreviated = Decode("/W 1 /H 1 /BPC 8 /CS /G /I true", {0});
  ASSERT_TRUE(abbreviated);
  EXPECT_TRUE(abbreviated.value().interpolate);

  // A named resource space: the context's object and resolved space decide.
  const Object rgb = test::ParsePdfObject("/DeviceRGB");
  // The context keeps a pointer to the parsed object, so rgb must live until the decoding is done.
  InlineImageContext context = Context();
  context.color_space_object = &rgb;
  auto named = Decode("/W 1 /H 1 /BPC 8 /CS /Cs1", {1, 2, 3}, context);
  ASSERT_TRUE(named) << named.message();
  EXPECT_EQ(Pixels(named.value()), (std::vector<Pixel>{{1, 2, 3, 255}}));
  // Here the resolved space alone is enough. The same three bytes now make three gray pixels where
  // the RGB space made one, so the pixel count shows which space was used.
  InlineImageContext resolved = Context();
  resolved.resolved_color_space = GetDeviceGrayColorSpace();
  auto gray = Decode("/W 3 /H 1 /BPC 8 /CS /Cs1", {1, 2, 3}, resolved);
  ASSERT_TRUE(gray) << gray.message();
  EXPECT_EQ(Pixels(gray.value()), (std::vector<Pixel>{{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}}));
}

// JPEG fixtures are made with libjpeg in the test; flat colours at quality
// 100 without subsampling come back within a step or two.
class InlineJpegTest : public ::testing::Test {
 protected:
  // Fills a 4 × 4 picture with one colour. The pixel needs as many values as the recipe has
  // components, or the sample count would not match. A flat colour leaves JPEG little to lose.
  static Bytes Jpeg(fixtures::JpegRecipe recipe, std::vector<std::uint8_t> pixel) {
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < 16; ++i) samples.insert(samples.end(), pixel.begin(), pixel.end());
    return fixtures::EncodeJpeg(recipe, 4, 4, samples);
  }
  // Alpha is compared with the same tolerance of 3, wide enough for JPEG rounding and far too
  // narrow to confuse 0 with 255.
  static void ExpectNear(const Pixel& got, const Pixel& want) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 3) << "channel " << k;
  }
};

// With no option that changes the colours the JPEG is not decoded, and equal bytes prove it:
// encoding again would cost quality. The loop covers the short and full filter names and an array
// of one.
TEST_F(InlineJpegTest, BaselineJpegPassesThroughUnchanged) {
  const Bytes jpeg = Jpeg({}, {200, 100, 50});
  for (const std::string filter : {"/F /DCT", "/Filter /DCTDecode", "/F [/DCT]"}) {
    auto image = Decode("/W 4 /H 4 /BPC 8 /CS /RGB " + filter, jpeg);
    ASSERT_TRUE(image) << filter << ": " << image.message();
    EXPECT_EQ(image.value().image.encoded_bytes, jpeg) << filter;
    EXPECT_EQ(image.value().image.extension, "jpeg");
    EXPECT_EQ(image.value().image.media_type, "image/jpeg");
    EXPECT_EQ(image.value().width, 4u);
  }
  // Through a hex transport filter the JPEG is still passed on as it was.
  auto hex = Decode("/W 4 /H 4 /BPC 8 /CS /RGB /F [/AHx /DCT]", ToBytes(test::HexDigits(jpeg) + ">"));
  ASSERT_TRUE(hex) << hex.message();
  EXPECT_EQ(hex.value().image.encoded_bytes, jpeg);
}

// Each of these entries needs the actual samples, so the result is a PNG and not the JPEG that
// came in.
TEST_F(InlineJpegTest, DecodedJpegPictures) {
  const Bytes rgb = Jpeg({}, {200, 100, 50});
  const Bytes cmyk = Jpeg({4, JCS_CMYK, JCS_CMYK, fixtures::Markers::None, false, false}, {0, 0, 0, 0});
  const Bytes gray = Jpeg({1, JCS_GRAYSCALE, JCS_GRAYSCALE, fixtures::Markers::Default, false, false}, {90});
  struct Case {
    std::string name;
    std::string entries;
    // The table refers to the JPEGs made above without copying them, so they must stay alive
    // through the loop.
    const Bytes& data;
    // For (200, 100, 50) the untransformed values are Y = 59.8 + 58.7 + 5.7 = 124, Cb = 86 and Cr
    // = 182. Inverting gives 255 minus each channel. The colour key allows 10 either way, so the
    // small JPEG error stays inside the range, and the matched pixel keeps its colour with alpha
    // 0.
    Pixel pixel;
  } cases[] = {
      // Without the transform the stored YCbCr values are the colour:
      // Y = .299 R + .587 G + .114 B, Cb = 128 - .1687 R - .3313 G + .5 B,
      // Cr = 128 + .5 R - .4187 G - .0813 B.
      {"ColorTransform 0 decodes without the transform", "/CS /RGB /DP << /ColorTransform 0 >>", rgb,
       {124, 86, 182, 255}},
      {"Decode inverts", "/CS /RGB /D [1 0 1 0 1 0]", rgb, {55, 155, 205, 255}},
      {"colour key", "/CS /RGB /Mask [190 210 90 110 40 60]", rgb, {200, 100, 50, 0}},
      {"CMYK without ink is white", "/CS /CMYK", cmyk, {255, 255, 255, 255}},
      {"one component under DeviceCMYK stays gray", "/CS /DeviceCMYK", gray, {90, 90, 90, 255}},
  };
  for (const Case& c : cases) {
    auto image = Decode("/W 4 /H 4 /BPC 8 /F /DCT " + c.entries, c.data);
    ASSERT_TRUE(image) << c.name << ": " << image.message();
    const std::vector<Pixel> pixels = Pixels(image.value());
    ASSERT_EQ(pixels.size(), 16u) << c.name;
    SCOPED_TRACE(c.name);
    // Index 5 is the second pixel of the second row, 1 * 4 + 1, and stands for the flat picture.
    ExpectNear(pixels[5], c.pixel);
  }
}

// The JPEG also serves as data for the mask, JPX, JBIG2 and CCITT cases. They still get the
// dictionary's error, which shows that those entries are judged before the data is. The Mask case
// gives one range where three components need three, and the first Decode case fails because 2
// lies outside 0 to 1.
TEST_F(InlineJpegTest, CodecPathFailures) {
  const Bytes rgb = Jpeg({}, {200, 100, 50});
  const Bytes cmyk = Jpeg({4, JCS_CMYK, JCS_CMYK, fixtures::Markers::None, false, false}, {0, 0, 0, 0});
  struct Case {
    std::string entries;
    const Bytes& data;
    core::ErrorCode code;
    std::string message;
  } cases[] = {
      // Decoded (here for the colour transform), four components need CMYK.
      {"/BPC 8 /CS /RGB /F /DCT /DP << /ColorTransform 0 >>", cmyk, core::Unsupported,
       "Inline JPEG CMYK data requires DeviceCMYK ColorSpace"},
      {"/BPC 8 /CS /RGB /F /DCT /D [0 2 0 1 0 1]", rgb, core::Unsupported,
       "Inline image Decode array is outside the supported device-color range"},
      {"/BPC 8 /CS /RGB /F /DCT /D [0 1]", rgb, core::MalformedPdf,
       "Inline image Decode array does not match image components"},
      {"/IM true /F /DCT", rgb, core::Unsupported, "DCTDecode cannot be used for an inline image mask"},
      {"/IM true /F /JPXDecode", rgb, core::Unsupported, "JPXDecode cannot be used for an inline image mask"},
      {"/BPC 8 /CS /RGB /F /DCT /Mask [0 255]", rgb, core::MalformedPdf,
       "Inline image color-key Mask has the wrong number of ranges"},
      {"/BPC 8 /CS /G /F /JBIG2Decode /DP << /JBIG2Globals 5 >>", rgb, core::Unsupported,
       "Inline JBIG2 image cannot resolve JBIG2Globals"},
      {"/BPC 8 /CS /G /F /JBIG2Decode /D [0 1 0]", rgb, core::MalformedPdf,
       "Inline JBIG2 Decode array does not have two entries"},
      {"/BPC 8 /CS /G /F /CCF /D [0 1 0]", rgb, core::MalformedPdf, "Inline CCITT Decode array does not have two entries"},
  };
  for (const Case& c : cases) {
    auto image = Decode("/W 4 /H 4 " + c.entries, c.data);
    ASSERT_FALSE(image) << c.entries;
    EXPECT_EQ(image.code(), c.code) << c.entries;
    EXPECT_EQ(image.message(), c.message) << c.entries;
  }
  // A JPEG that is passed through is measured by its encoded size, so a limit one byte below that
  // refuses it.
  auto big = Decode("/W 4 /H 4 /BPC 8 /CS /RGB /F /DCT", rgb, Context(rgb.size() - 1));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.code(), core::LimitExceeded);
  EXPECT_EQ(big.message(), "Inline JPEG data exceeds the configured limit");
}

// JPEG 2000 fixtures are lossless, so the pixels are exact.
TEST(InlineImageDecodeTest, JpxPictures) {
  // Only the second component depends on the column: 100 at x 0 and 150 at x 1. This makes the two
  // pixels differ in a single channel.
  auto value = [](int c, std::uint32_t x, std::uint32_t) { return c == 0 ? 200 : c == 1 ? 100 + 50 * int(x) : 10; };
  const Bytes rgb = fixtures::EncodeJpx(false, 2, 1, std::vector<fixtures::Component>(3), OPJ_CLRSPC_SRGB, value);
  // The colour key must match in all components at once. The first and third ranges fit both
  // pixels, so the middle one decides: 150 lies within 140 to 160 and turns transparent, 100 does
  // not. Inverting turns the same channel into 155 and 105.
  struct Case {
    std::string name;
    std::string entries;
    std::vector<Pixel> pixels;
  } cases[] = {
      {"plain", "", {{200, 100, 10, 255}, {200, 150, 10, 255}}},
      {"Decode inverts", "/D [1 0 1 0 1 0]", {{55, 155, 245, 255}, {55, 105, 245, 255}}},
      {"colour key", "/Mask [200 200 140 160 0 255]", {{200, 100, 10, 255}, {200, 150, 10, 0}}},
  };
  for (const Case& c : cases) {
    auto image = Decode("/W 2 /H 1 /BPC 8 /CS /RGB /F /JPXDecode " + c.entries, rgb);
    ASSERT_TRUE(image) << c.name << ": " << image.message();
    EXPECT_EQ(Pixels(image.value()), c.pixels) << c.name;
  }
  // Twelve bits allow values up to 4095, so the 1000 in the second column does not fit in a byte.
  fixtures::Component twelve_bit;
  twelve_bit.prec = 12;
  const Bytes deep = fixtures::EncodeJpx(false, 2, 1, {twelve_bit}, OPJ_CLRSPC_GRAY,
                                         [](int, std::uint32_t x, std::uint32_t) { return 1000 * int(x); });
  // The dictionary claims 8 bits, but the precision inside the JPEG 2000 data decides. Without a
  // Mask or Decode entry this particular check would have nothing to refuse.
  auto refused = Decode("/W 2 /H 1 /BPC 8 /CS /G /F /JPXDecode /D [1 0]", deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.code(), core::Unsupported);
  EXPECT_EQ(refused.message(), "Inline JPX Mask or Decode requires direct unsigned 8-bit components");
}

// CCITT data is not decoded to pixels. It gets a TIFF header and directory around it, so the test
// looks at the file's layout and not at colours.
TEST(InlineImageDecodeTest, CcittDataIsWrappedAsGroup4Tiff) {
  // Two all-white rows of 8 pixels in T.6: each row is one vertical-0 code
  // (bit 1), then the end-of-block code 000000000001 twice: 26 bits,
  // C0 04 00 40.
  const Bytes g4 = {0xC0, 0x04, 0x00, 0x40};
  // A negative K selects pure two-dimensional coding, Group 4, which matches the hand-made codes
  // above.
  auto image = Decode("/W 8 /H 2 /BPC 1 /CS /G /F /CCF /DP << /K -1 >>", g4);
  ASSERT_TRUE(image) << image.message();
  const Bytes& tiff = image.value().image.encoded_bytes;
  EXPECT_EQ(image.value().image.extension, "tif");
  EXPECT_EQ(image.value().image.media_type, "image/tiff");
  // A TIFF header takes 8 bytes, and the file must be larger than header and data together because
  // a directory is needed too. The check also makes the iterator arithmetic below valid.
  ASSERT_GT(tiff.size(), g4.size() + 8);
  // The two letters announce little-endian order, so the 16-bit number 42 is stored low byte
  // first.
  EXPECT_EQ(Bytes(tiff.begin(), tiff.begin() + 4), (Bytes{'I', 'I', 42, 0}));
  // The coded data closes the file unchanged; a writer that put the directory last would fail
  // here.
  EXPECT_EQ(Bytes(tiff.end() - 4, tiff.end()), g4);
  EXPECT_EQ(image.value().width, 8u);
  EXPECT_EQ(image.value().height, 2u);

}

}  // namespace
}  // namespace nxpdf::pdf
