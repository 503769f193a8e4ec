// CCITT TIFF wrapping and the reader of that one profile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "image/ccitt_tiff.h"
#include "image/raster_fallback.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
// One gibibyte, far above what these small pictures need, so a test that passes it fails for some
// reason other than the limit.
constexpr std::uint64_t kBigLimit = 1ull << 30;

// Reads four bytes, lowest first, with no bounds check, so at + 4 must not exceed the size of b.
// The top byte is widened to unsigned before the shift because a promoted int could overflow into
// its sign bit.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// The value of `tag` in a file written by WrapCcittAsTiff (entries at 10).
std::uint32_t TagValue(const Bytes& tiff, std::uint16_t tag) {
  // Eleven entries of 12 bytes fill 10 up to 142. Within an entry the tag is at +0, the type at
  // +2, the count at +4 and the value at +8.
  for (std::size_t e = 10; e < 142; e += 12) {
    if ((tiff[e] | (tiff[e + 1] << 8)) == tag) return Le32(tiff, e + 8);
  }
  // ASSERT macros need a void function, so the failure is recorded here and the caller carries on
  // with 0.
  ADD_FAILURE() << "tag " << tag << " missing";
  return 0;
}

// Overwrites the value of `tag`, and optionally its type and count.
void SetTag(Bytes& tiff, std::uint16_t tag, std::uint32_t value, std::uint16_t type = 0, std::uint32_t count = 1) {
  for (std::size_t e = 10; e < 142; e += 12) {
    if ((tiff[e] | (tiff[e + 1] << 8)) != tag) continue;
    // Type 0 keeps the type already in the entry. The count is rewritten either way, to 1 unless
    // the caller passes another.
    if (type) {
      tiff[e + 2] = static_cast<std::uint8_t>(type);
      tiff[e + 3] = 0;
    }
    for (int i = 0; i < 4; ++i) {
      tiff[e + 4 + i] = static_cast<std::uint8_t>(count >> (8 * i));
      tiff[e + 8 + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return;
  }
  ADD_FAILURE() << "tag " << tag << " missing";
}

// The ten bytes make the strip length easy to spot: it is the value of tag 279 and the difference
// between 146 and 156 in the size checks.
const Bytes kData{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// The flags after the size are Group 4, two-dimensional, byte alignment and BlackIs1. With the
// default size the result is the valid 156-byte file that the refusal cases then alter.
Bytes Group4(std::uint32_t w = 100, std::uint32_t h = 50) {
  auto r = WrapCcittAsTiff(w, h, true, false, false, false, kData, kBigLimit);
  EXPECT_TRUE(r);
  return r ? *r : Bytes{};
}

TEST(CcittTiffWrapTest, WritesTheFixedLayout) {
  const Bytes tiff = Group4();
  // 8 bytes of header, 2 of entry count, 11 × 12 of entries, 4 of next-IFD offset and 10 of data
  // make 156.
  ASSERT_EQ(tiff.size(), 156u);
  EXPECT_EQ(Bytes(tiff.begin(), tiff.begin() + 10), (Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 11, 0}));
  EXPECT_EQ(Bytes(tiff.end() - 10, tiff.end()), kData);
  EXPECT_EQ(Le32(tiff, 142), 0u);  // no next IFD
  // Pairs of tag and value, in the ascending tag order that TIFF requires. The strip offset (273)
  // is 146, right after the next-IFD field, and rows per strip (278) equals the height, which
  // makes a single strip.
  const std::uint32_t expected[][2] = {{256, 100}, {257, 50}, {258, 1}, {259, 4}, {262, 0}, {266, 1},
                                       {273, 146}, {277, 1},  {278, 50}, {279, 10}, {293, 0}};
  for (std::size_t i = 0; i < 11; ++i) {
    const std::size_t e = 10 + i * 12;
    EXPECT_EQ(tiff[e] | (tiff[e + 1] << 8), static_cast<int>(expected[i][0])) << "entry order";
    EXPECT_EQ(Le32(tiff, e + 4), 1u);
    EXPECT_EQ(Le32(tiff, e + 8), expected[i][1]) << expected[i][0];
    // Type 4 is LONG and 3 is SHORT. Sizes, offsets and the Group 4 options are LONG; 277 is the
    // one SHORT tag above 273.
    const bool is_long = expected[i][0] == 256 || expected[i][0] == 257 || expected[i][0] >= 273;
    EXPECT_EQ(tiff[e + 2], (is_long && expected[i][0] != 277) ? 4 : 3) << expected[i][0];
  }
}

// In the options value two-dimensional coding adds 1 and byte alignment adds 4, so both together
// give 5. The photometric value follows BlackIs1 alone.
TEST(CcittTiffWrapTest, GroupThreeOptionsAndPolarity) {
  struct Case {
    bool two_dimensional, byte_align, black_is_1;
    std::uint32_t options, photometric;
  } cases[] = {{false, false, false, 0, 0}, {true, false, false, 1, 0}, {true, true, true, 5, 1}, {false, true, true, 4, 1}};
  for (const auto& c : cases) {
    auto r = WrapCcittAsTiff(8, 8, false, c.two_dimensional, c.byte_align, c.black_is_1, kData, kBigLimit);
    ASSERT_TRUE(r);
    EXPECT_EQ(TagValue(*r, 259), 3u);
    EXPECT_EQ(TagValue(*r, 292), c.options);
    EXPECT_EQ(TagValue(*r, 262), c.photometric);
  }
}

TEST(CcittTiffWrapTest, RefusesEmptyInputAndTheLimit) {
  // Each tuple leaves exactly one of width, height and data empty, so each of the three conditions
  // is tested by itself.
  for (auto [w, h, data] : {std::tuple{0u, 5u, kData}, std::tuple{5u, 0u, kData}, std::tuple{5u, 5u, Bytes{}}}) {
    auto r = WrapCcittAsTiff(w, h, true, false, false, false, data, kBigLimit);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.code(), core::InvalidArgument);
    EXPECT_EQ(r.message(), "CCITT TIFF dimensions and compressed data must be non-empty");
  }
  // The file adds 146 bytes around the data. A limit of 155 is therefore one byte short, and 156
  // is accepted because the limit is inclusive.
  auto over = WrapCcittAsTiff(100, 50, true, false, false, false, kData, kData.size() + 145);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.code(), core::LimitExceeded);
  EXPECT_EQ(over.message(), "CCITT TIFF output exceeds the configured limit");
  EXPECT_TRUE(WrapCcittAsTiff(100, 50, true, false, false, false, kData, kData.size() + 146));
}

struct ReadCase {
  const char* name;
  // A function rather than ready bytes, so the file is built while its own test runs and a failure
  // in Group4 is reported against that case.
  std::function<Bytes()> make;
  core::ErrorCode code;
  const char* message;
};

class CcittTiffReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CcittTiffReadTest, RefusesFilesOutsideTheProfile) {
  const ReadCase& c = GetParam();
  auto r = ReadCcittTiff(c.make(), kBigLimit);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.code(), c.code);
  EXPECT_EQ(r.message(), c.message);
}

Bytes Modified(std::function<void(Bytes&)> change) {
  Bytes t = Group4();
  change(t);
  return t;
}

// The wrapper's flags can only give options 0, 1, 4 and 5, so the value is patched in afterwards
// to reach others such as 2.
Bytes Group3(std::uint32_t options) {
  auto r = WrapCcittAsTiff(8, 8, false, false, false, false, kData, kBigLimit);
  Bytes t = *r;
  SetTag(t, 292, options);
  return t;
}

// Shared by many field checks, so the message alone does not tell which field was refused; the
// case name does.
constexpr const char* kNotProfile = "TIFF is not a bounded one-strip bilevel CCITT image";

// Each case breaks one thing in a valid file. IFD offset 155 leaves one byte of 156 for the
// two-byte entry count. A file cut to 100 bytes still claims entries up to 142. A strip of 11
// bytes at 146 would end at 157. Options 2 passes the profile check and is refused later, with its
// own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, CcittTiffReadTest,
    ::testing::Values(
        ReadCase{"too_short", [] { return Bytes{'I', 'I', 42, 0, 8, 0, 0}; }, core::Unsupported,
                 "TIFF is not the supported little-endian CCITT profile"},
        ReadCase{"big_endian", [] { return Modified([](Bytes& t) { t[0] = t[1] = 'M'; }); }, core::Unsupported,
                 "TIFF is not the supported little-endian CCITT profile"},
        ReadCase{"ifd_offset_past_end", [] { return Modified([](Bytes& t) { t[4] = 155; }); }, core::MalformedPdf,
                 "TIFF IFD offset is out of bounds"},
        ReadCase{"zero_entries", [] { return Modified([](Bytes& t) { t[8] = 0; }); }, core::MalformedPdf,
                 "TIFF IFD entries are out of bounds"},
        ReadCase{"too_many_entries", [] { return Modified([](Bytes& t) { t[8] = 65; }); }, core::MalformedPdf,
                 "TIFF IFD entries are out of bounds"},
        ReadCase{"entries_past_end", [] { return Modified([](Bytes& t) { t.resize(100); }); }, core::MalformedPdf,
                 "TIFF IFD entries are out of bounds"},
        ReadCase{"two_strips", [] { return Modified([](Bytes& t) { SetTag(t, 278, 25); }); }, core::Unsupported, kNotProfile},
        ReadCase{"eight_bits", [] { return Modified([](Bytes& t) { SetTag(t, 258, 8); }); }, core::Unsupported, kNotProfile},
        ReadCase{"lzw", [] { return Modified([](Bytes& t) { SetTag(t, 259, 5); }); }, core::Unsupported, kNotProfile},
        ReadCase{"rgb_photometric", [] { return Modified([](Bytes& t) { SetTag(t, 262, 2); }); }, core::Unsupported, kNotProfile},
        ReadCase{"reversed_fill_order", [] { return Modified([](Bytes& t) { SetTag(t, 266, 2); }); }, core::Unsupported,
                 kNotProfile},
        ReadCase{"width_as_array", [] { return Modified([](Bytes& t) { SetTag(t, 256, 100, 4, 2); }); }, core::Unsupported,
                 kNotProfile},
        ReadCase{"width_as_rational", [] { return Modified([](Bytes& t) { SetTag(t, 256, 100, 5); }); }, core::Unsupported,
                 kNotProfile},
        ReadCase{"strip_past_end", [] { return Modified([](Bytes& t) { SetTag(t, 279, 11); }); }, core::Unsupported, kNotProfile},
        ReadCase{"strip_offset_past_end", [] { return Modified([](Bytes& t) { SetTag(t, 273, 157); }); }, core::Unsupported,
                 kNotProfile},
        ReadCase{"zero_height", [] { return Modified([](Bytes& t) { SetTag(t, 257, 0); }); }, core::Unsupported, kNotProfile},
        ReadCase{"uncompressed_mode", [] { return Group3(2); }, core::Unsupported, "TIFF Group 3 options are unsupported"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CcittTiffReadLimitTest, TheRasterLimitComesBeforeDecoding) {
  const Bytes tiff = Group4(100, 50);
  // The raster takes four bytes a pixel, 20000 here, and the limit is one less. The strip itself
  // does not decode, so getting LimitExceeded shows that the size is checked first.
  auto over = ReadCcittTiff(tiff, 100 * 50 * 4 - 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.code(), core::LimitExceeded);
  EXPECT_EQ(over.message(), "Decoded TIFF raster exceeds the configured limit");
}

TEST(CcittTiffReadLimitTest, AcceptedFilesReachTheCcittDecoder) {
  // Past every header check the strip goes to the CCITT decoder, whose
  // failures on these ten arbitrary bytes keep the conversion prefixes.
  for (const Bytes& tiff : {Group4(), Group3(5), Group3(0)}) {
    // The direct reader and the fallback under both file extensions must end in the same decoder.
    for (auto r : {ReadCcittTiff(tiff, kBigLimit), DecodeRasterFallback("tif", tiff, kBigLimit),
                   DecodeRasterFallback("tiff", tiff, kBigLimit)}) {
      ASSERT_FALSE(r);
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(r.message().rfind("CCITT stencil: CCITT samples: ", 0), 0u) << r.message();
    }
  }
}

// Eight rows of Group 4 V0 codes: every row one white run. A PDF without
// BlackIs1 shows it white and with BlackIs1 black; the wrapped TIFF must look
// the same to an independent TIFF reader (Pillow over libtiff).
TEST(CcittTiffWrapTest, PolarityMatchesTheTiffConvention) {
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Pillow";
  for (bool black_is_1 : {false, true}) {
    // 0xFF is eight one bits, and a single 1 is the V0 code, so each bit codes one all-white row.
    auto tiff = WrapCcittAsTiff(8, 8, true, false, false, black_is_1, Bytes{0xFF}, kBigLimit);
    ASSERT_TRUE(tiff);
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const auto path = std::filesystem::temp_directory_path() / ("nxpdf_ccitt_" + std::to_string(::getpid()) + ".tif");
    {
      // The inner scope closes the stream, so the whole file is on disk before Python opens it.
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(tiff->data()), static_cast<std::streamsize>(tiff->size()));
    }
    // Comparing the set of grey values with a single value makes one wrong pixel enough for exit
    // status 1.
    const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                            "im = Image.open(sys.argv[1]); sys.exit(0 if set(im.convert('L').getdata()) == {" +
                            std::string(black_is_1 ? "0" : "255") + "} else 1)\" '" + path.string() + "'";
    const int status = std::system(cmd.c_str());
    std::filesystem::remove(path);
    EXPECT_EQ(status, 0) << "BlackIs1 " << black_is_1;
  }
}

TEST(CcittTiffEntryTest, FindsOnlySingleShortOrLongValues) {
  Bytes t = Group4();
  const auto width = FindTiffEntry(t, 8, 11, 256);
  ASSERT_TRUE(width);
  EXPECT_EQ(width->type, 4);
  EXPECT_EQ(width->value, 100u);
  // BitsPerSample is entry 2, starting at 34, with its value at 42. A little-endian SHORT uses
  // bytes 42 and 43, so byte 44 must not change the result.
  t[10 + 12 * 2 + 10] = 0x77;  // high half of BitsPerSample's SHORT value is ignored
  EXPECT_EQ(FindTiffEntry(t, 8, 11, 258)->value, 1u);
  EXPECT_FALSE(FindTiffEntry(t, 8, 11, 300));
  // Tag 258 is the third entry, and a count of 2 covers only 256 and 257.
  EXPECT_FALSE(FindTiffEntry(t, 8, 2, 258));  // beyond the given entry count
}

}  // namespace
}  // namespace nxpdf::pdf
