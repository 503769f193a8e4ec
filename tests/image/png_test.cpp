// PNG encoding and decoding: colour reductions, filter choice, the byte limit,
// and the strict reader's refusals. Encoder output is read back both by the
// engine's reader and by libpng.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <png.h>

#include "image/encoded_image.h"
#include "image/raster_fallback.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kBigLimit = 1ull << 30;

// Each byte is widened to 32 bits before its shift. A plain uint8_t would be promoted to int, and
// a high first byte would then be shifted into the sign bit.
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The length and CRC fields are left out; the length survives as data.size().
struct Chunk {
  std::string type;
  Bytes data;
};

// Splits a PNG file into its chunks (no validation: the file comes from the
// encoder under test).
std::vector<Chunk> Chunks(const Bytes& png) {
  std::vector<Chunk> chunks;
  // Starts after the 8-byte signature. A chunk takes 12 bytes besides its data (length, type and
  // CRC), so one data byte moves the offset by 13, and the loop stops when fewer than 12 bytes
  // remain.
  for (std::size_t off = 8; off + 12 <= png.size();) {
    const std::uint32_t len = Be32(&png[off]);
    chunks.push_back({std::string(reinterpret_cast<const char*>(&png[off + 4]), 4),
                      Bytes(png.begin() + off + 8, png.begin() + off + 8 + len)});
    off += 12 + len;
  }
  return chunks;
}

// The inflated scanlines of an encoder-written file (one IDAT).
Bytes Inflate(const Bytes& compressed, std::size_t expected) {
  // The buffer has exactly the expected size, so a longer stream makes uncompress fail, and a
  // shorter one is caught by the size check. Both together prove the length of the scanlines.
  Bytes out(expected);
  uLongf size = expected;
  EXPECT_EQ(uncompress(out.data(), &size, compressed.data(), compressed.size()), Z_OK);
  EXPECT_EQ(size, expected);
  return out;
}

// Builds the expected pixels independently of the decoder. It handles 1, 3 and 4 channels; the
// two-channel case is expanded by hand in ReadsFilesWrittenByLibpng.
Bytes ToRgba(const Bytes& samples, std::uint32_t channels) {
  Bytes rgba;
  for (std::size_t i = 0; i < samples.size(); i += channels) {
    if (channels == 1) {
      rgba.insert(rgba.end(), {samples[i], samples[i], samples[i], 255});
    } else {
      rgba.insert(rgba.end(), {samples[i], samples[i + 1], samples[i + 2],
                               static_cast<std::uint8_t>(channels == 4 ? samples[i + 3] : 255)});
    }
  }
  return rgba;
}

// On failure this returns an empty vector and leaves width and height untouched. Callers set both
// to 0 first, so a failed read also shows up in their size checks.
Bytes DecodeWithLibpng(const Bytes& png, std::uint32_t& width, std::uint32_t& height) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // The format must be chosen after the header is read and before PNG_IMAGE_SIZE, which computes
  // the buffer size from it. The row stride of 0 passed below means tightly packed rows.
  image.format = PNG_FORMAT_RGBA;
  Bytes rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  width = image.width;
  height = image.height;
  return rgba;
}

// Samples whose pixel i has colour (i mod colours), spread over channels.
Bytes ColourCycle(std::uint32_t w, std::uint32_t h, std::uint32_t channels, std::uint32_t colours) {
  Bytes s;
  for (std::uint32_t i = 0; i < w * h; ++i) {
    const std::uint32_t c = (i * 7 + i / w) % colours;  // not just a plain stripe pattern
    // For colour pictures, the next two channels hold c >> 3 and c & 7, which together identify c.
    // So 256 and 257 requested colours stay distinct even though c * 37 wraps at 256.
    s.push_back(static_cast<std::uint8_t>(c * 37));
    if (channels >= 3) {
      s.push_back(static_cast<std::uint8_t>(c >> 3));
      s.push_back(static_cast<std::uint8_t>(200 - (c & 7)));
    }
    // Only colour 1 is translucent, so a four-channel picture cannot be stored as plain RGB
    // without loss.
    if (channels == 4) s.push_back(c == 1 ? 128 : 255);
  }
  return s;
}

// One input picture and the file form expected for it. plte_bytes is three per palette entry, with
// 0 meaning no PLTE chunk, and an empty trns means no tRNS chunk. The colour types are PNG's own:
// 0 grey, 2 RGB, 3 palette, 6 RGBA.
struct ReductionCase {
  const char* name;
  std::uint32_t width, height, channels;
  std::function<Bytes(std::uint32_t, std::uint32_t, std::uint32_t)> make;
  std::uint8_t depth, color_type;
  std::size_t plte_bytes;
  Bytes trns;
};

Bytes Bilevel(std::uint32_t w, std::uint32_t h, std::uint32_t) {
  Bytes s(std::size_t{w} * h);
  // Mixes the pixel index with the row number so the rows are not all alike, while using only the
  // two values that 1-bit grey can hold exactly.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = (i * 5 + i / w) % 3 == 0 ? 255 : 0;
  return s;
}
Bytes GreyWithMid(std::uint32_t w, std::uint32_t h, std::uint32_t c) {
  Bytes s = Bilevel(w, h, c);
  // A single sample of 128 is enough to rule out 1-bit storage, so the encoder has to look at the
  // whole picture.
  s[s.size() / 2] = 128;
  return s;
}

class PngReductionTest : public ::testing::TestWithParam<ReductionCase> {};

// Checks the result from two sides: the chunks show which form was chosen, and two separate
// readers show that the choice lost nothing.
TEST_P(PngReductionTest, PicksTheSmallestExactFormAndDecodesBackEverywhere) {
  const ReductionCase& c = GetParam();
  const Bytes samples = c.make(c.width, c.height, c.channels);
  auto png = EncodePng(c.width, c.height, c.channels, samples, kBigLimit);
  ASSERT_TRUE(png) << png.message();
  const auto chunks = Chunks(*png);
  ASSERT_GE(chunks.size(), 3u);
  ASSERT_EQ(chunks.front().type, "IHDR");
  // In IHDR data, bytes 0 to 3 are the width, 4 to 7 the height, 8 the bit depth and 9 the colour
  // type.
  EXPECT_EQ(chunks.front().data[8], c.depth);
  EXPECT_EQ(chunks.front().data[9], c.color_type);
  EXPECT_EQ(chunks.back().type, "IEND");
  std::size_t plte = 0;
  Bytes trns;
  int idat = 0;
  for (const auto& ch : chunks) {
    if (ch.type == "PLTE") plte = ch.data.size();
    if (ch.type == "tRNS") trns = ch.data;
    idat += ch.type == "IDAT";
  }
  EXPECT_EQ(plte, c.plte_bytes);
  EXPECT_EQ(trns, c.trns);
  // Inflate is given one chunk's data in the tests below, so the encoder must keep writing its
  // stream as a single IDAT.
  EXPECT_EQ(idat, 1);

  const Bytes expected = ToRgba(samples, c.channels);
  auto ours = DecodePng(*png, kBigLimit);
  ASSERT_TRUE(ours) << ours.message();
  EXPECT_EQ(ours->width, c.width);
  EXPECT_EQ(ours->height, c.height);
  EXPECT_EQ(ours->pixels, expected);
  std::uint32_t w = 0, h = 0;
  const Bytes theirs = DecodeWithLibpng(*png, w, h);
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);
  EXPECT_EQ(theirs, expected);
}

Bytes RgbaThreeColours(std::uint32_t w, std::uint32_t h, std::uint32_t) {
  // Colour 0 opaque, colour 1 half transparent, colour 2 opaque, in order of
  // first appearance.
  Bytes s;
  for (std::uint32_t i = 0; i < w * h; ++i) {
    // The first three pixels introduce colours 0, 1 and 2 in that order, which fixes the palette
    // order. The alphas are then 255, 128, 255; the last may be left out because palette entries
    // beyond tRNS are opaque, so tRNS is {255, 128}.
    const std::uint32_t c = i < 3 ? i : (i * 11) % 3;
    const std::uint8_t px[3][4] = {{10, 20, 30, 255}, {40, 50, 60, 128}, {70, 80, 90, 255}};
    s.insert(s.end(), px[c], px[c] + 4);
  }
  return s;
}

// The cases sit on both sides of each boundary. Pictures of 240 and 255 pixels keep their full
// form, while 256 pixels are reduced. Palettes of 2, 4 and 16 colours fit depths 1, 2 and 4; 17
// colours need depth 8 and 17 * 3 = 51 palette bytes; 256 still fit, and 257 fall back to RGB.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngReductionTest,
    ::testing::Values(
        ReductionCase{"grey16x16_bilevel", 16, 16, 1, Bilevel, 1, 0, 0, {}},
        ReductionCase{"grey15x16_stays8bit", 15, 16, 1, Bilevel, 8, 0, 0, {}},
        ReductionCase{"grey23x13_bilevel_odd_width", 23, 13, 1, Bilevel, 1, 0, 0, {}},
        ReductionCase{"grey_with_midtone", 16, 16, 1, GreyWithMid, 8, 0, 0, {}},
        ReductionCase{"rgb_two_colours", 16, 16, 3, [](auto w, auto h, auto ch) { return ColourCycle(w, h, ch, 2); },
                      1, 3, 6, {}},
        ReductionCase{"rgb_four_colours_odd_width", 19, 15, 3,
                      [](auto w, auto h, auto ch) { return ColourCycle(w, h, ch, 4); }, 2, 3, 12, {}},
        ReductionCase{"rgb_sixteen_colours", 17, 17, 3,
                      [](auto w, auto h, auto ch) { return ColourCycle(w, h, ch, 16); }, 4, 3, 48, {}},
        ReductionCase{"rgb_seventeen_colours", 16, 16, 3,
                      [](auto w, auto h, auto ch) { return ColourCycle(w, h, ch, 17); }, 8, 3, 51, {}},
        ReductionCase{"rgb_256_colours", 32, 32, 3,
                      [](auto w, auto h, auto ch) { return ColourCycle(w, h, ch, 256); }, 8, 3, 768, {}},
        ReductionCase{"rgb_257_colours", 32, 32, 3,
                      [](auto w, auto h, auto ch) { return ColourCycle(w, h, ch, 257); }, 8, 2, 0, {}},
        ReductionCase{"rgb_small_image_not_reduced", 15, 17, 3,
                      [](auto w, auto h, auto ch) { return ColourCycle(w, h, ch, 2); }, 8, 2, 0, {}},
        ReductionCase{"rgba_trims_opaque_tail", 16, 16, 4, RgbaThreeColours, 2, 3, 9, Bytes{255, 128}},
        ReductionCase{"rgba_300_colours", 20, 20, 4,
                      [](auto w, auto h, auto ch) { return ColourCycle(w, h, ch, 300); }, 8, 6, 0, {}},
        ReductionCase{"rgb_one_pixel", 1, 1, 3, [](auto, auto, auto) { return Bytes{1, 2, 3}; }, 8, 2, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngEncodeTest, OnePixelHasOnlyHeaderDataAndEndWithOneFilteredRow) {
  auto png = EncodePng(1, 1, 3, Bytes{9, 8, 7}, kBigLimit);
  ASSERT_TRUE(png);
  const auto chunks = Chunks(*png);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  // The single row is a filter byte and three samples. With no left or upper neighbour every
  // filter yields the same bytes, so the tie rule gives type 0.
  EXPECT_EQ(Inflate(chunks[1].data, 4), (Bytes{0, 9, 8, 7}));
}

TEST(PngEncodeTest, ChoosesTheCheapestFilterWithTiesToTheLowerType) {
  // Row 0 is a ramp (Sub is cheapest), row 1 repeats it (Up and Paeth both
  // give zeros: the tie goes to Up), row 2 is all zero (None and Sub both
  // cost nothing: the tie goes to None).
  const std::uint32_t w = 300;
  // One grey channel and three rows. The ramp has far more than two values, so the picture stays
  // at 8 bits and one sample is one byte in the scanlines.
  Bytes s(w * 3);
  for (std::uint32_t x = 0; x < w; ++x) {
    s[x] = static_cast<std::uint8_t>(x * 3);
    s[w + x] = s[x];
    s[2 * w + x] = 0;
  }
  auto png = EncodePng(w, 3, 1, s, kBigLimit);
  ASSERT_TRUE(png);
  const auto chunks = Chunks(*png);
  ASSERT_EQ(chunks[1].type, "IDAT");
  // Each row takes 301 bytes, its filter byte first, so the filter types are at offsets 0, 301 and
  // 602. In row 0, Paeth has only the left neighbour to predict from and equals Sub, so that row
  // tests the tie rule too.
  const Bytes rows = Inflate(chunks[1].data, 3 * (w + 1));
  EXPECT_EQ(rows[0], 1);          // Sub
  EXPECT_EQ(rows[w + 1], 2);      // Up (ties with Paeth)
  EXPECT_EQ(rows[2 * (w + 1)], 0);  // None: zeros cost nothing
}

TEST(PngEncodeTest, EveryFilterTypeOverWholePixelsReadsBackThroughLibpng) {
  // RGBA rows of five kinds (ramps, near copies of the row above, curves,
  // near averages of left and up, small noise) make the encoder choose each
  // of the five filters, with a left neighbour four bytes back; libpng, an
  // independent reader, must get the samples back exactly.
  const std::uint32_t w = 64, h = 20;
  Bytes s(std::size_t{w} * h * 4);
  // Returns a reference so that the loop can write a sample and later read its neighbours. Rows
  // must be filled from the top and pixels from the left, because kinds 1 and 3 depend on finished
  // samples.
  const auto at = [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint8_t& {
    return s[(std::size_t{y} * w + x) * 4 + c];
  };
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (std::uint32_t c = 0; c < 4; ++c) {
        std::uint32_t v = 0;
        // Row 0 falls into case 0, which does not look up, so the y - 1 in cases 1 and 3 is always
        // a valid row.
        switch (y % 5) {
          case 0: v = x * (c + 1) * 3 + y; break;
          case 1: v = at(x, y - 1, c) + x % 3; break;
          case 2: v = x * x * (c + 1) / 7 + y * y * 3; break;
          case 3: v = (at(x, y - 1, c) + (x > 0 ? at(x - 1, y, c) : 0u)) / 2 + ((x * 5 + c) % 7 == 0); break;
          default: v = (x * 37 + c * 11 + y * 13) % 5; break;
        }
        // Keeps the low byte. Filters also work modulo 256, so a ramp that wraps from 255 to 0
        // still has constant differences.
        at(x, y, c) = static_cast<std::uint8_t>(v);
      }
    }
  }
  auto png = EncodePng(w, h, 4, s, kBigLimit);
  ASSERT_TRUE(png);
  const auto chunks = Chunks(*png);
  ASSERT_EQ(chunks[0].data[9], 6);  // RGBA: too many colours for a palette
  const Bytes rows = Inflate(chunks[1].data, std::size_t{h} * (w * 4 + 1));
  std::set<int> types;
  // A row is 1 + 64 * 4 = 257 bytes, and its first byte is the filter type. The set must hold all
  // five types, or the round trip below would leave some filter untested.
  for (std::uint32_t y = 0; y < h; ++y) types.insert(rows[std::size_t{y} * (w * 4 + 1)]);
  EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4}));
  std::uint32_t rw = 0, rh = 0;
  EXPECT_EQ(DecodeWithLibpng(*png, rw, rh), s);
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
}

TEST(PngEncodeTest, RefusesInvalidArguments) {
  // The sizes 47 and 49 lie one byte either side of the 4 * 4 * 3 = 48 required. The 0x10000
  // square with four channels needs 2^34 bytes, which is 0 in 32-bit arithmetic, so the expected
  // refusal depends on a wider product.
  struct Case {
    std::uint32_t w, h, ch;
    std::size_t size;
    const char* message;
  } cases[] = {
      {4, 4, 2, 32, "PNG dimensions or channel count are invalid"},
      {0, 4, 1, 0, "PNG dimensions or channel count are invalid"},
      {4, 0, 3, 0, "PNG dimensions or channel count are invalid"},
      {4, 4, 5, 80, "PNG dimensions or channel count are invalid"},
      {4, 4, 3, 47, "PNG sample buffer size does not match its dimensions"},
      {4, 4, 3, 49, "PNG sample buffer size does not match its dimensions"},
      {0x10000, 0x10000, 4, 16, "PNG sample buffer size does not match its dimensions"},
  };
  for (const auto& c : cases) {
    // The buffer holds c.size bytes whatever the dimensions claim, so the 0x10000 case allocates
    // only 16 bytes.
    Bytes s(c.size, 1);
    auto r = EncodePng(c.w, c.h, c.ch, s, kBigLimit);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.code(), core::InvalidArgument);
    EXPECT_EQ(r.message(), c.message);
  }
}

TEST(PngEncodeTest, TheLimitBoundsTheWholeFileAndNeverTruncates) {
  const Bytes s = ColourCycle(40, 30, 3, 300);
  auto full = EncodePng(40, 30, 3, s, kBigLimit);
  ASSERT_TRUE(full);
  auto exact = EncodePng(40, 30, 3, s, full->size());
  ASSERT_TRUE(exact);
  EXPECT_EQ(*exact, *full);
  // The limits fall at different stages of writing: before and at the end of the 8-byte signature,
  // 7 bytes past the 33 bytes of signature and IHDR, just before the 12-byte IEND chunk, and one
  // byte short of the whole file.
  for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{8}, std::uint64_t{40},
                              full->size() - 12, full->size() - 1}) {
    auto r = EncodePng(40, 30, 3, s, limit);
    ASSERT_FALSE(r) << limit;
    EXPECT_EQ(r.code(), core::LimitExceeded);
    EXPECT_EQ(r.message(), "PNG output exceeds the configured limit");
  }
}

TEST(PngEncodeTest, ChunkAppendChecksTheLimitAndWritesTheCrc) {
  Bytes out(5, 0);
  const Bytes data{1, 2, 3};
  // The chunk needs 12 + 3 bytes after the 5 already there, so 20 is the smallest limit that
  // works. At 19 the call must leave the buffer as it was, without a half-written chunk.
  EXPECT_FALSE(AppendPngChunk(out, "tEXt", data, 19));
  EXPECT_EQ(out.size(), 5u);
  ASSERT_TRUE(AppendPngChunk(out, "tEXt", data, 20));
  ASSERT_EQ(out.size(), 20u);
  // After the 5 old bytes come the length at 5, the type at 9, the data at 13 and the CRC at 16.
  EXPECT_EQ(Be32(&out[5]), 3u);
  std::uint8_t typed[7] = {'t', 'E', 'X', 't', 1, 2, 3};
  // The CRC covers the type and the data but not the length field, hence the 7 bytes.
  EXPECT_EQ(Be32(&out[16]), static_cast<std::uint32_t>(crc32(0, typed, 7)));
  // The buffer is already longer than the limit. Computing the room left as an unsigned 20 - 30
  // would wrap to a huge number and let the chunk through.
  Bytes over(30, 0);
  EXPECT_FALSE(AppendPngChunk(over, "IEND", {}, 20));
}

// --- The strict reader -------------------------------------------------------

// Builds PNG files chunk by chunk, with correct CRCs unless told otherwise.
struct PngBuilder {
  // The PNG signature, which must come before the first chunk. A builder with no calls gives a
  // file that is only a signature.
  Bytes file{137, 80, 78, 71, 13, 10, 26, 10};
  // Returning the builder lets calls be chained, and the order of calls is the order of chunks in
  // the file. Nothing checks that order, so the refusal cases can build illegal sequences.
  PngBuilder& Add(const char* type, const Bytes& data) {
    EXPECT_TRUE(AppendPngChunk(file, type, data, kBigLimit));
    return *this;
  }
  PngBuilder& Ihdr(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t type,
                   std::uint8_t interlace = 0) {
    // Bytes 10 and 11, the compression and filter methods, stay 0, the only value PNG defines for
    // them.
    Bytes d(13, 0);
    for (int i = 0; i < 4; ++i) {
      d[i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
      d[4 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
    }
    d[8] = depth;
    d[9] = type;
    d[12] = interlace;
    return Add("IHDR", d);
  }
  // Scanlines including their filter bytes.
  PngBuilder& Idat(const Bytes& rows) {
    // compressBound gives the worst-case size. compress2 then sets size to the bytes actually
    // used, and z is cut to that so no padding follows the stream.
    uLongf size = compressBound(rows.size());
    Bytes z(size);
    EXPECT_EQ(compress2(z.data(), &size, rows.data(), rows.size(), 6), Z_OK);
    z.resize(size);
    return Add("IDAT", z);
  }
  PngBuilder& End() { return Add("IEND", {}); }
};

// make is a function and not a finished file, so the builder's own EXPECT checks run inside the
// test that uses the file.
struct RefusalCase {
  const char* name;
  std::function<Bytes()> make;
  core::ErrorCode code;
  const char* message;
};

class PngRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PngRefusalTest, FailsWithItsCodeAndMessage) {
  const RefusalCase& c = GetParam();
  auto r = DecodePng(c.make(), kBigLimit);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.code(), c.code);
  EXPECT_EQ(r.message(), c.message);
}

// The leading 0 is the filter byte, type None, so the row is 3 bytes long for 2 pixels.
const Bytes kGreyRow{0, 10, 20};  // one 2-pixel 8-bit grey row

// Several files stop right after the bad chunk. They expect that chunk's own message and not the
// one for an incomplete sequence, so the reader has to refuse a chunk when it meets it. Changing
// the order of its checks can therefore change which message a case gets.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngRefusalTest,
    ::testing::Values(
        RefusalCase{"short_signature", [] { return Bytes{137, 80, 78}; }, core::MalformedPdf, "PNG signature is invalid"},
        RefusalCase{"signature_only", [] { return PngBuilder().file; }, core::MalformedPdf, "PNG chunk sequence is incomplete"},
        RefusalCase{"trailing_bytes",
                    [] {
                      auto f = PngBuilder().Ihdr(2, 1, 8, 0).Idat(kGreyRow).End().file;
                      // One byte after IEND is enough: the file must end exactly where IEND does.
                      f.push_back(0);
                      return f;
                    },
                    core::MalformedPdf, "PNG chunk sequence is incomplete"},
        RefusalCase{"no_iend", [] { return PngBuilder().Ihdr(2, 1, 8, 0).Idat(kGreyRow).file; }, core::MalformedPdf,
                    "PNG chunk sequence is incomplete"},
        RefusalCase{"iend_without_idat", [] { return PngBuilder().Ihdr(2, 1, 8, 0).End().file; }, core::MalformedPdf,
                    "PNG chunk sequence is incomplete"},
        RefusalCase{"truncated_chunk",
                    [] {
                      auto f = PngBuilder().Ihdr(2, 1, 8, 0).file;
                      // Three bytes are too few even for a chunk's length field.
                      f.insert(f.end(), {0, 0, 0});
                      return f;
                    },
                    core::MalformedPdf, "PNG chunk is truncated"},
        RefusalCase{"length_beyond_input",
                    [] {
                      auto f = PngBuilder().Ihdr(2, 1, 8, 0).Idat(kGreyRow).End().file;
                      // IEND is the last 12 bytes and starts with its length, whose low byte is at
                      // offset 3. With length 1 the chunk would need 13 bytes, but only 12 are
                      // left.
                      f[f.size() - 12 + 3] = 1;  // IEND claims one data byte
                      return f;
                    },
                    core::MalformedPdf, "PNG chunk length exceeds the input"},
        RefusalCase{"bad_crc",
                    [] {
                      auto f = PngBuilder().Ihdr(2, 1, 8, 0).Idat(kGreyRow).Add("tEXt", {65}).End().file;
                      // The byte just before the 12 bytes of IEND is the last CRC byte of the tEXt
                      // chunk. A bad CRC is thus refused even in a chunk whose content the reader
                      // skips.
                      f[f.size() - 12 - 1] ^= 1;
                      return f;
                    },
                    core::MalformedPdf, "PNG chunk CRC is invalid"},
        RefusalCase{"ihdr_not_first", [] { return PngBuilder().Add("tEXt", {65}).Ihdr(2, 1, 8, 0).file; }, core::MalformedPdf,
                    "PNG IHDR chunk is invalid"},
        RefusalCase{"ihdr_twice", [] { return PngBuilder().Ihdr(2, 1, 8, 0).Ihdr(2, 1, 8, 0).file; }, core::MalformedPdf,
                    "PNG IHDR chunk is invalid"},
        RefusalCase{"sixteen_bit", [] { return PngBuilder().Ihdr(2, 1, 16, 0).file; }, core::Unsupported,
                    "PNG sample depth or color type is unsupported"},
        RefusalCase{"interlaced", [] { return PngBuilder().Ihdr(2, 1, 8, 0, 1).file; }, core::Unsupported,
                    "PNG sample depth or color type is unsupported"},
        RefusalCase{"rgb_depth_4", [] { return PngBuilder().Ihdr(2, 1, 4, 2).file; }, core::Unsupported,
                    "PNG sample depth or color type is unsupported"},
        RefusalCase{"zero_width", [] { return PngBuilder().Ihdr(0, 1, 8, 0).file; }, core::Unsupported,
                    "PNG sample depth or color type is unsupported"},
        RefusalCase{"grey_with_trns",
                    [] { return PngBuilder().Ihdr(2, 1, 8, 0).Add("tRNS", {0, 0}).Idat(kGreyRow).End().file; }, core::Unsupported,
                    "PNG transparency is unsupported or invalid"},
        RefusalCase{"trns_longer_than_palette",
                    [] { return PngBuilder().Ihdr(2, 1, 8, 3).Add("PLTE", {1, 2, 3}).Add("tRNS", {1, 2}).file; },
                    core::Unsupported, "PNG transparency is unsupported or invalid"},
        RefusalCase{"palette_too_large_for_depth",
                    [] { return PngBuilder().Ihdr(2, 1, 1, 3).Add("PLTE", Bytes(9, 1)).file; }, core::MalformedPdf,
                    "PNG palette is invalid"},
        RefusalCase{"palette_not_multiple_of_three",
                    [] { return PngBuilder().Ihdr(2, 1, 8, 3).Add("PLTE", Bytes(4, 1)).file; }, core::MalformedPdf,
                    "PNG palette is invalid"},
        RefusalCase{"idat_before_ihdr", [] { return PngBuilder().Idat(kGreyRow).Ihdr(2, 1, 8, 0).End().file; }, core::MalformedPdf,
                    "PNG IDAT chunk appears before IHDR"},
        RefusalCase{"palette_image_without_palette",
                    [] { return PngBuilder().Ihdr(2, 1, 8, 3).Idat(Bytes{0, 0, 0}).End().file; }, core::MalformedPdf,
                    "PNG palette image has no palette before its IDAT data"},
        RefusalCase{"unknown_critical_chunk",
                    [] { return PngBuilder().Ihdr(2, 1, 8, 0).Add("ABCD", {}).Idat(kGreyRow).End().file; }, core::Unsupported,
                    "PNG contains an unsupported critical chunk"},
        RefusalCase{"nonempty_iend", [] { return PngBuilder().Ihdr(2, 1, 8, 0).Idat(kGreyRow).Add("IEND", {1}).file; },
                    core::MalformedPdf, "PNG IEND chunk is invalid"},
        RefusalCase{"short_scanlines", [] { return PngBuilder().Ihdr(2, 2, 8, 0).Idat(kGreyRow).End().file; }, core::MalformedPdf,
                    "PNG IDAT data is invalid or truncated"},
        RefusalCase{"filter_type_five", [] { return PngBuilder().Ihdr(2, 1, 8, 0).Idat(Bytes{5, 1, 2}).End().file; },
                    core::MalformedPdf, "PNG scanline filter is invalid"},
        RefusalCase{"index_equal_to_palette_size",
                    [] {
                      // Six palette bytes make two entries, so index 1 is the last valid one and
                      // index 2 must be refused.
                      return PngBuilder().Ihdr(2, 1, 8, 3).Add("PLTE", Bytes(6, 9)).Idat(Bytes{0, 1, 2}).End().file;
                    },
                    core::MalformedPdf, "PNG pixel references a missing palette entry"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngDecodeTest, ExpandsLowDepthGreyAndPartialTransparency) {
  // 2-bit grey: samples 0,1,2,3 -> 0,85,170,255.
  auto two_bit = DecodePng(PngBuilder().Ihdr(4, 1, 2, 0).Idat(Bytes{0, 0b00011011}).End().file, kBigLimit);
  ASSERT_TRUE(two_bit) << two_bit.message();
  // Low depths are stretched to the full range by multiplying: 2-bit samples by 85, 4-bit by 17
  // and 1-bit by 255.
  EXPECT_EQ(two_bit->pixels, (Bytes{0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}));
  // 4-bit grey sample 5 -> 85; 1-bit sample 1 -> 255.
  auto four_bit = DecodePng(PngBuilder().Ihdr(1, 1, 4, 0).Idat(Bytes{0, 0x50}).End().file, kBigLimit);
  ASSERT_TRUE(four_bit);
  // 0x50 holds sample 5 in its high four bits, and 5 * 17 = 85. The low four bits only pad the row
  // to a whole byte.
  EXPECT_EQ(four_bit->pixels, (Bytes{85, 85, 85, 255}));
  auto one_bit = DecodePng(PngBuilder().Ihdr(2, 1, 1, 0).Idat(Bytes{0, 0x80}).End().file, kBigLimit);
  ASSERT_TRUE(one_bit);
  // Pixels are read from the highest bit down, so 0x80 is a 1 followed by a 0, and the other six
  // bits are padding.
  EXPECT_EQ(one_bit->pixels, (Bytes{255, 255, 255, 255, 0, 0, 0, 255}));
  // A tRNS shorter than the palette leaves the later entries opaque; a text
  // chunk after the data is skipped.
  auto palette = DecodePng(PngBuilder()
                               .Ihdr(2, 1, 8, 3)
                               .Add("PLTE", {1, 2, 3, 4, 5, 6})
                               .Add("tRNS", {7})
                               .Idat(Bytes{0, 0, 1})
                               .Add("tEXt", {'a', 0, 'b'})
                               .End()
                               .file,
                           kBigLimit);
  ASSERT_TRUE(palette) << palette.message();
  // The one tRNS byte gives entry 0 the alpha 7, and entry 1 gets 255.
  EXPECT_EQ(palette->pixels, (Bytes{1, 2, 3, 7, 4, 5, 6, 255}));
  // Grey with alpha keeps its alpha sample.
  auto grey_alpha = DecodePng(PngBuilder().Ihdr(1, 1, 8, 4).Idat(Bytes{0, 90, 30}).End().file, kBigLimit);
  ASSERT_TRUE(grey_alpha);
  EXPECT_EQ(grey_alpha->pixels, (Bytes{90, 90, 90, 30}));
}

TEST(PngDecodeTest, UndoesEveryFilterType) {
  // Three RGB pixels per row, one row per filter type, checked against
  // values filtered by hand from the same unfiltered rows.
  const Bytes raw[5] = {{10, 20, 30, 40, 50, 60, 70, 80, 90},
                        {15, 25, 35, 45, 55, 65, 75, 85, 95},
                        {200, 10, 0, 255, 255, 255, 1, 2, 3},
                        {100, 100, 100, 50, 50, 50, 25, 25, 25},
                        {9, 8, 7, 6, 5, 4, 3, 2, 1}};
  Bytes rows;
  // Row f is filtered with type f, so each type occurs once. The predictions come from the raw
  // rows, so the decoder gets a row right only if it restored the row above it.
  for (int f = 0; f < 5; ++f) {
    rows.push_back(static_cast<std::uint8_t>(f));
    for (int i = 0; i < 9; ++i) {
      // Neighbours are three bytes back because a pixel is three bytes. Those outside the picture
      // count as 0.
      const int left = i >= 3 ? raw[f][i - 3] : 0;
      const int up = f > 0 ? raw[f - 1][i] : 0;
      const int ul = (f > 0 && i >= 3) ? raw[f - 1][i - 3] : 0;
      // The average is taken on ints, without wrapping the sum. In row 3, byte 3, left is 100 and
      // up is 255, giving 355 / 2 = 177; a sum cut to 8 bits would give 49.
      const int pred[5] = {0, left, up, (left + up) / 2,
                           PaethPredictor(static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(up),
                                          static_cast<std::uint8_t>(ul))};
      // The difference wraps modulo 256: the same byte is 50 - 177 = -127, stored as 129.
      rows.push_back(static_cast<std::uint8_t>(raw[f][i] - pred[f]));
    }
  }
  auto r = DecodePng(PngBuilder().Ihdr(3, 5, 8, 2).Idat(rows).End().file, kBigLimit);
  ASSERT_TRUE(r) << r.message();
  for (int f = 0; f < 5; ++f) {
    for (int x = 0; x < 3; ++x) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(r->pixels[(f * 3 + x) * 4 + c], raw[f][x * 3 + c]) << f;
    }
  }
  // The predictor takes the neighbour nearest to p = left + up - upper-left. For (10, 20, 30), p
  // is 0 and the distances are 10, 20 and 30, so left wins. Here all three are equal and any
  // choice gives 10.
  EXPECT_EQ(PaethPredictor(10, 10, 10), 10);
  EXPECT_EQ(PaethPredictor(1, 5, 3), 3);  // p = 3: upper-left is exact
  EXPECT_EQ(PaethPredictor(10, 20, 30), 10);  // p = 0: left is closest
  EXPECT_EQ(PaethPredictor(20, 10, 30), 10);  // p = 0: up is closest
}

// The zlib stream may be cut anywhere between IDAT chunks, empty ones
// included; it must still end exactly when the scanlines are complete.
TEST(PngDecodeTest, InflatesOneStreamSplitOverSeveralIdatChunks) {
  const Bytes rows{0, 10, 20, 2, 5, 5};  // two 2-pixel grey rows, the second Up-filtered
  uLongf size = compressBound(rows.size());
  Bytes z(size);
  ASSERT_EQ(compress2(z.data(), &size, rows.data(), rows.size(), 9), Z_OK);
  z.resize(size);
  PngBuilder split;
  split.Ihdr(2, 2, 8, 0);
  // Slices of three bytes split the stream without regard to its structure, so the reader must
  // carry its inflate state from one chunk to the next.
  for (std::size_t at = 0; at < z.size(); at += 3) {
    split.Add("IDAT", Bytes(z.begin() + static_cast<std::ptrdiff_t>(at),
                            z.begin() + static_cast<std::ptrdiff_t>(std::min(at + 3, z.size()))));
    // The empty chunk comes after the first slice, when the stream has begun but is not finished.
    // Having no input at that point must not count as the end or as an error.
    if (at == 0) split.Add("IDAT", {});
  }
  auto r = DecodePng(split.End().file, kBigLimit);
  ASSERT_TRUE(r) << r.message();
  // The second row adds the row above: 5 + 10 = 15 and 5 + 20 = 25.
  EXPECT_EQ(r->pixels, (Bytes{10, 10, 10, 255, 20, 20, 20, 255, 15, 15, 15, 255, 25, 25, 25, 255}));

  // A stream that stops early, or holds more than the scanlines, is refused.
  PngBuilder cut;
  // Cutting 6 bytes removes the stream's 4-byte checksum and the last 2 bytes of compressed data.
  cut.Ihdr(2, 2, 8, 0).Add("IDAT", Bytes(z.begin(), z.end() - 6));
  auto truncated = DecodePng(cut.End().file, kBigLimit);
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.message(), "PNG IDAT data is invalid or truncated");
  // The header asks for one row of 3 bytes, but the stream holds 6.
  auto longer = DecodePng(PngBuilder().Ihdr(2, 1, 8, 0).Idat(rows).End().file, kBigLimit);
  ASSERT_FALSE(longer);
  EXPECT_EQ(longer.code(), core::MalformedPdf);
  EXPECT_EQ(longer.message(), "PNG IDAT data is invalid or truncated");
}

TEST(PngDecodeTest, TheLimitBoundsPixelsScanlinesAndCompressedData) {
  // Each row has a filter byte and 4 * 4 sample bytes, so the scanlines take 4 * 17 = 68 bytes
  // while the pixels take 64. The limits 63 and 67 fall just below those two needs.
  const Bytes file = PngBuilder().Ihdr(4, 4, 8, 6).Idat(Bytes(4 * 17, 0)).End().file;
  ASSERT_TRUE(DecodePng(file, 4 * 4 * 4 + 4));  // scanlines (68) are the larger need
  auto pixels = DecodePng(file, 63);
  ASSERT_FALSE(pixels);
  EXPECT_EQ(pixels.code(), core::LimitExceeded);
  EXPECT_EQ(pixels.message(), "Decoded PNG raster exceeds the configured limit");
  auto scanlines = DecodePng(file, 67);
  ASSERT_FALSE(scanlines);
  EXPECT_EQ(scanlines.message(), "Decoded PNG raster exceeds the configured limit");
  // A limit of 5 is too small for the pixels and scanlines as well. The different message shows
  // that the compressed size is checked before them.
  auto compressed = DecodePng(file, 5);
  ASSERT_FALSE(compressed);
  EXPECT_EQ(compressed.code(), core::LimitExceeded);
  EXPECT_EQ(compressed.message(), "PNG compressed raster exceeds the configured limit");
}

// Files from an independent writer, which chooses its own filters and zlib
// settings, read back to the pixels it was given.
TEST(PngDecodeTest, ReadsFilesWrittenByLibpng) {
  struct Case {
    png_uint_32 format;
    std::uint32_t channels;
  } cases[] = {{PNG_FORMAT_GRAY, 1}, {PNG_FORMAT_GA, 2}, {PNG_FORMAT_RGB, 3}, {PNG_FORMAT_RGBA, 4}};
  const std::uint32_t w = 37, h = 21;
  for (const auto& c : cases) {
    Bytes samples(std::size_t{w} * h * c.channels);
    // The shift after the multiplication makes neighbouring samples differ irregularly, so a
    // misplaced row or channel is unlikely to go unnoticed.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = c.format;
    png_alloc_size_t size = 0;
    // With a null buffer, libpng only reports the size it needs. The second call writes the file
    // and sets size to the bytes used, and the vector is cut to that so nothing trails IEND.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0, nullptr));
    Bytes file(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, samples.data(), 0, nullptr));
    file.resize(size);
    auto r = DecodePng(file, kBigLimit);
    ASSERT_TRUE(r) << c.channels << ": " << r.message();
    Bytes expected;
    for (std::size_t i = 0; i < samples.size(); i += c.channels) {
      const std::uint8_t* p = &samples[i];
      switch (c.channels) {
        case 1: expected.insert(expected.end(), {p[0], p[0], p[0], 255}); break;
        // This format has no counterpart in EncodePng, which refuses two channels, so libpng
        // supplies the grey-alpha input with real filters.
        case 2: expected.insert(expected.end(), {p[0], p[0], p[0], p[1]}); break;
        case 3: expected.insert(expected.end(), {p[0], p[1], p[2], 255}); break;
        default: expected.insert(expected.end(), p, p + 4); break;
      }
    }
    EXPECT_EQ(r->pixels, expected) << c.channels;
  }
}

TEST(RasterFallbackTest, ChoosesTheDecoderByExactExtension) {
  const Bytes grey{0, 255, 128, 7};
  auto png = EncodePng(2, 2, 1, grey, kBigLimit);
  ASSERT_TRUE(png);
  auto r = DecodeRasterFallback("png", *png, kBigLimit);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pixels, ToRgba(grey, 1));
  // The data is the valid PNG decoded above, so each refusal rests on the extension alone; the
  // content is not used to guess the format, and upper case does not match.
  for (const char* ext : {"PNG", "JPG", "gif", ""}) {
    auto refused = DecodeRasterFallback(ext, *png, kBigLimit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.code(), core::Unsupported);
    EXPECT_EQ(refused.message(), "The encoded image format has no raster fallback decoder");
  }
}

}  // namespace
}  // namespace nxpdf::pdf
