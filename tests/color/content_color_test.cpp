/*
 * Exercises the parsing of PDF colour space objects and the conversion of their component values
 * to 8-bit RGB. Most tests parse an object written as PDF text, then hand the resulting record to
 * ConvertContentColor; Separation and DeviceN spaces are built directly from sampled tables.
 * Refusals are matched by code and message, so both are part of what callers may rely on. Records
 * are shared between threads, which is why identity and concurrent use are tested beside the
 * colours themselves.
 */
#include "color/content_color.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/cmyk.h"
#include "support/color_fixture.h"
#include "support/pdf_objects.h"

namespace nxpdf::pdf {
namespace {

using test::ParsePdfObject;

// Builds the array [/ICCBased stream] around raw profile bytes. The extra text becomes the stream
// dictionary, which lets a test choose N, Range or Filter without touching the profile.
Object IccSpace(const std::vector<std::uint8_t>& profile, const std::string& extra) {
  auto stream = std::make_shared<Stream>();
  // The dictionary is copied within this statement, while the parsed object it comes from still
  // exists. The cast to a const reference gives an lvalue whose address can be taken.
  stream->dictionary = std::make_shared<PdfDictionary>(*AsPdfDictionary(&static_cast<const Object&>(
      ParsePdfObject("<< " + extra + " >>"))));
  stream->data = profile;
  return Object::MakeArray(PdfArray{Object::MakeName("ICCBased"), Object::MakeStream(stream)});
}

// The object text is a whole colour space in the parse test, but only the extra stream dictionary
// entries in the ICC test.
struct Failure {
  const char* object;
  int code;
  const char* message;
};

TEST(ContentColorSpaceTest, ParseFailures) {
  // The cases separate spaces that are not supported from objects that are broken: /CalRGB as a
  // bare name is Unsupported, while [/CalRGB] lacks its parameters and is malformed. An error in a
  // nested space keeps its code and gains a prefix, as with the Pattern base. The highest index
  // must be an integer from 0 to 255, so 256, -1 and 2.0 all fail. The lookup must cover every
  // entry: highest index 1 over DeviceRGB needs 2 × 3 = 6 bytes, and 5 are truncated.
  const Failure cases[] = {
      {"/devicergb", core::Unsupported, "Unsupported content color space /devicergb"},
      {"/CalRGB", core::Unsupported, "Unsupported content color space /CalRGB"},
      {"[/CalRGB]", core::MalformedPdf, "Content color space /CalRGB has no parameters"},
      {"5", core::MalformedPdf, "Content color space is not a name or valid array"},
      {"[]", core::MalformedPdf, "Content color space is not a name or valid array"},
      {"[/Pattern /DeviceRGB /X]", core::MalformedPdf, "Pattern color space has an invalid base-color-space array"},
      {"[/Pattern /Separation]", core::Unsupported, "Pattern base color space: Unsupported content color space /Separation"},
      {"[/Indexed /DeviceRGB 256 <00>]", core::MalformedPdf, "Indexed color space has invalid base, hival, or lookup"},
      {"[/Indexed /DeviceRGB -1 <00>]", core::MalformedPdf, "Indexed color space has invalid base, hival, or lookup"},
      {"[/Indexed /DeviceRGB 2.0 <000000>]", core::MalformedPdf, "Indexed color space has invalid base, hival, or lookup"},
      {"[/Indexed /Pattern 0 <00>]", core::MalformedPdf, "Indexed color space has invalid base, hival, or lookup"},
      {"[/Indexed /DeviceRGB 1 <0000000000>]", core::MalformedPdf, "Indexed color lookup is truncated"},
      {"[/Indexed [/Pattern /DeviceRGB] 0 <000000>]", core::Unsupported,
       "Indexed color lookup: Special content color spaces cannot be used as lookup bases"},
      {"[/Indexed [/Indexed /DeviceRGB 0 <000000>] 0 <00>]", core::Unsupported,
       "Indexed color lookup: Special content color spaces cannot be used as lookup bases"},
      {"[/CalGray 5]", core::MalformedPdf, "CalGray parameters are not a dictionary"},
      {"[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 0 >>]", core::MalformedPdf, "CalGray Gamma is invalid"},
      {"[/CalGray << /WhitePoint [0.9505 1] >>]", core::MalformedPdf, "CalGray WhitePoint is invalid"},
      {"[/CalGray << /WhitePoint [1 0.5 1] >>]", core::MalformedPdf, "Calibrated color space has an invalid WhitePoint"},
      {"[/CalRGB << /WhitePoint [1 1 1] /Matrix [1 0 0 0 1 0 0 0] >>]", core::MalformedPdf, "CalRGB Matrix is invalid"},
      {"[/CalRGB << /WhitePoint [1 1 1] /Gamma 2.2 >>]", core::MalformedPdf, "CalRGB Gamma is invalid"},
      {"[/Lab << /WhitePoint [1 1 1] /Range [0 1] >>]", core::MalformedPdf, "Lab Range is invalid"},
      {"[/Lab << /WhitePoint [1 1 1] /BlackPoint [0 0] >>]", core::MalformedPdf, "Lab BlackPoint is invalid"},
      {"[/Separation /Spot /DeviceRGB 5]", core::Unsupported, "Unsupported content color space /Separation"},
  };
  for (const Failure& c : cases) {
    const auto parsed = ParseContentColorSpace(ParsePdfObject(c.object));
    // Stops at the first object that parses, since the checks below are about a failure.
    ASSERT_FALSE(parsed) << c.object;
    EXPECT_EQ(parsed.code(), c.code) << c.object;
    EXPECT_EQ(parsed.message(), c.message) << c.object;
  }
}

TEST(ContentColorSpaceTest, SharedAndPatternSpaces) {
  for (const char* gray : {"/G", "[/G]", "[/DeviceGray 5]", "/DeviceGray"}) {
    const auto parsed = ParseContentColorSpace(ParsePdfObject(gray));
    ASSERT_TRUE(parsed) << gray;
    // Compares the handles, not the contents: every spelling must lead to the one shared record.
    // The extra operand in [/DeviceGray 5] is ignored.
    EXPECT_EQ(*parsed, GetDeviceGrayColorSpace()) << gray;
  }
  EXPECT_EQ(*ParseContentColorSpace(ParsePdfObject("/Pattern")), GetPatternColorSpace());
  EXPECT_EQ(*ParseContentColorSpace(ParsePdfObject("[/Pattern]")), GetPatternColorSpace());
  const auto with_base = ParseContentColorSpace(ParsePdfObject("[/Pattern /DeviceRGB]"));
  ASSERT_TRUE(with_base);
  EXPECT_EQ((*with_base)->kind, kPattern);
  // A Pattern space with a base takes as many components as that base, here the three of
  // DeviceRGB.
  EXPECT_EQ((*with_base)->components, 3u);
  EXPECT_EQ((*with_base)->base, GetDeviceColorSpace("RGB"));

  // Pattern without a base: no components, black.
  EXPECT_EQ(*ConvertContentColor(*GetPatternColorSpace(), {}), (RgbColor{0, 0, 0}));
  // A Pattern without a base accepts no components at all, so even a single valid number is
  // refused.
  const double one = 1.0;
  EXPECT_EQ(ConvertContentColor(*GetPatternColorSpace(), {&one, 1}).message(),
            "Content color component count or value is invalid");

  // The shared spaces are one record across threads.
  std::vector<const ContentColorSpace*> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the vector needs no lock, and the slots are read
  // after the joins. The long and the short name must give the same record.
  for (int t = 0; t < 4; ++t) threads.emplace_back([&seen, t] { seen[t] = GetDeviceColorSpace("DeviceCMYK").get(); });
  for (auto& t : threads) t.join();
  for (const auto* s : seen) EXPECT_EQ(s, GetDeviceColorSpace("CMYK").get());
}

TEST(ContentColorSpaceTest, DeviceConversions) {
  const std::vector<double> half{0.5};
  // 0.5 × 255 = 127.5 rounds up to 128.
  EXPECT_EQ(*ConvertContentColor(*GetDeviceGrayColorSpace(), half), (RgbColor{128, 128, 128}));
  // Finite values outside 0 to 1 are clamped: 1.7 becomes 255 and -3 becomes 0, while 0.2 × 255 =
  // 51.
  const std::vector<double> rgb{1.7, -3, 0.2};
  EXPECT_EQ(*ConvertContentColor(*GetDeviceColorSpace("RGB"), rgb), (RgbColor{255, 0, 51}));
  std::uint8_t black[3];
  // The initial CMYK colour is full black ink with no other ink. The expected bytes come from the
  // lookup itself, because converted black ink need not be exactly 0, 0, 0.
  CmykToRgbLookup(black, 0, 0, 0, 255);
  const auto cmyk = GetDeviceColorSpace("CMYK");
  EXPECT_EQ(*ConvertContentColor(*cmyk, InitialColorComponents(*cmyk)), (RgbColor{black[0], black[1], black[2]}));
  // NaN and infinity are reported as malformed instead of being clamped like other out-of-range
  // values.
  const std::vector<double> nan{std::nan("")};
  EXPECT_EQ(ConvertContentColor(*GetDeviceGrayColorSpace(), nan).code(), core::MalformedPdf);
  const std::vector<double> inf{std::numeric_limits<double>::infinity()};
  EXPECT_EQ(ConvertContentColor(*GetDeviceGrayColorSpace(), inf).code(), core::MalformedPdf);
}

TEST(ContentColorSpaceTest, IndexedTables) {
  std::string lookup;
  // Entry i is (i, 255 - i, 7), so entry 10 must read (10, 245, 7). The 256 entries take 768
  // bytes, the largest table an Indexed space over DeviceRGB can need.
  for (int i = 0; i < 256; ++i) lookup += std::string{char(i), char(255 - i), char(7)};
  const auto big = ParseContentColorSpace(ParsePdfObject("[/Indexed /DeviceRGB 255 " +
                                                         test::PdfHexString(std::vector<std::uint8_t>(lookup.begin(), lookup.end())) + "]"));
  ASSERT_TRUE(big) << big.message();
  EXPECT_EQ((*big)->color_table.size(), 256u);
  EXPECT_EQ((*big)->color_table[10], (RgbColor{10, 245, 7}));

  // Four entries: 2.5 rounds to 3, -1 and 9 clamp.
  const auto four = ParseContentColorSpace(ParsePdfObject("[/I /DeviceGray 3 <00405080FF>]"));
  ASSERT_TRUE(four);
  // The four entries are 0, 64, 80 and 128. The lookup string has a fifth byte, FF, which is
  // ignored: index 9 clamps to entry 3 and gives 128, not 255.
  const std::pair<double, RgbColor> cases[] = {{2.5, {128, 128, 128}}, {-1.0, {0, 0, 0}}, {9.0, {128, 128, 128}}, {1.0, {64, 64, 64}}};
  for (const auto& [index, color] : cases) EXPECT_EQ(*ConvertContentColor(**four, {&index, 1}), color) << index;

  // A lookup entry of a DeviceRGB base.
  const std::uint8_t red[3] = {255, 0, 0};
  EXPECT_EQ(*ConvertIndexedLookupEntry(*GetDeviceColorSpace("RGB"), red), (RgbColor{255, 0, 0}));
  // Two bytes cannot describe a colour of a three-component base.
  EXPECT_EQ(ConvertIndexedLookupEntry(*GetDeviceColorSpace("RGB"), std::span<const std::uint8_t>(red, 2)).message(),
            "Content color sample component count is invalid");
}

TEST(ContentColorSpaceTest, SeparationAndDeviceNTables) {
  std::vector<RgbColor> ramp(256);
  // Red equals the entry number, so the red byte of a result shows which entry was picked.
  for (int i = 0; i < 256; ++i) ramp[i] = RgbColor{std::uint8_t(i), 0, std::uint8_t(255 - i)};
  const auto separation = MakeSeparationColorSpace(ramp);
  ASSERT_TRUE(separation);
  // The tint is scaled by 255 and rounded to an entry: 0.5 gives 127.5 and so entry 128.
  const std::pair<double, int> tints[] = {{1.0, 255}, {0.0, 0}, {0.5, 128}};
  for (const auto& [tint, entry] : tints) EXPECT_EQ(ConvertContentColor(**separation, {&tint, 1})->red, entry) << tint;
  // The initial colour is full colorant: entry 255.
  EXPECT_EQ(*ConvertContentColor(**separation, InitialColorComponents(**separation)), ramp[255]);
  // The table size is fixed, and one sample too few is refused instead of being stretched.
  EXPECT_EQ(MakeSeparationColorSpace(std::vector<RgbColor>(255)).message(),
            "Separation content color table must contain 256 tint samples");

  // 2 x 2 grid: index = i0 + 2 i1.
  const std::vector<RgbColor> grid{{0, 0, 0}, {200, 0, 0}, {0, 100, 0}, {0, 0, 51}};
  // Two colorants with two samples each. The first colorant varies fastest, so (1, 0) lands on
  // index 1, the entry with red 200.
  const auto devicen = MakeDeviceNColorGrid(2, 2, grid);
  ASSERT_TRUE(devicen);
  EXPECT_EQ(*ConvertContentColor(**devicen, std::vector<double>{1.0, 0.0}), (RgbColor{200, 0, 0}));
  // The mean of the four corners: 50, 25, 12.75 -> 13.
  EXPECT_EQ(*ConvertContentColor(**devicen, std::vector<double>{0.5, 0.5}), (RgbColor{50, 25, 13}));
  // Both colorants start at full strength, which is index 1 + 2 × 1 = 3.
  EXPECT_EQ(*ConvertContentColor(**devicen, InitialColorComponents(**devicen)), (RgbColor{0, 0, 51}));

  // The grid needs samples raised to the number of colorants: 64² = 4096 is exactly the limit, and
  // 2⁸ = 256 shows that eight colorants are allowed.
  EXPECT_TRUE(MakeDeviceNColorGrid(2, 64, std::vector<RgbColor>(4096)));
  EXPECT_TRUE(MakeDeviceNColorGrid(8, 2, std::vector<RgbColor>(256)));
  // 65² = 4225 passes the limit although the table has the matching size.
  const auto too_big = MakeDeviceNColorGrid(2, 65, std::vector<RgbColor>(4225));
  EXPECT_EQ(too_big.code(), core::LimitExceeded);
  EXPECT_EQ(too_big.message(), "DeviceN content color grid exceeds 4096 samples");
  // 2⁹ = 512 samples would fit the limit, so it is the ninth colorant that is refused.
  EXPECT_EQ(MakeDeviceNColorGrid(9, 2, std::vector<RgbColor>(512)).message(),
            "DeviceN content color grid parameters are invalid");
  // Three samples for each of two colorants need 9 entries, not 8.
  EXPECT_EQ(MakeDeviceNColorGrid(2, 3, std::vector<RgbColor>(8)).message(),
            "DeviceN content color grid has an invalid sample count");
  // The sample count here is far beyond 64 bits. It has to be reported as over the limit and not
  // wrap round to a small number that seems to fit.
  EXPECT_EQ(MakeDeviceNColorGrid(8, std::uint64_t{1} << 32, {}).code(), core::LimitExceeded);
}

TEST(ContentColorSpaceTest, CalibratedAndIccSpaces) {
  const auto gray = ParseContentColorSpace(ParsePdfObject("[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]"));
  ASSERT_TRUE(gray) << gray.message();
  // Full gray is 1 for any positive Gamma, so this checks that the white point itself becomes RGB
  // white.
  const std::vector<double> white{1.0};
  EXPECT_EQ(*ConvertContentColor(**gray, white), (RgbColor{255, 255, 255}));

  // With both ranges starting at 0, the lowest a* and b* mean no colour, so the result must be a
  // neutral gray.
  const auto lab = ParseContentColorSpace(ParsePdfObject("[/Lab << /WhitePoint [1 1 1] /Range [0 100 0 100] >>]"));
  ASSERT_TRUE(lab);
  // L* 49.8 (byte 127) with a*, b* at the bottom of their range: (118, 118, 118).
  EXPECT_EQ(*ConvertContentColor(**lab, std::vector<double>{127.0 / 255.0 * 100.0, 0.0, 0.0}), (RgbColor{118, 118, 118}));

  const auto profile = test::SrgbIccProfile();
  const auto icc = ParseContentColorSpace(IccSpace(profile, "/N 3"));
  ASSERT_TRUE(icc) << icc.message();
  // Without a Range entry each component runs from 0 to 1.
  EXPECT_EQ((*icc)->icc_ranges, (std::vector<std::pair<double, double>>{{0, 1}, {0, 1}, {0, 1}}));
  // sRGB to sRGB: the bytes come back.
  EXPECT_EQ(*ConvertContentColor(**icc, std::vector<double>{1.0, 0.0, 0.2}), (RgbColor{255, 0, 51}));
  // The initial colour keeps 0 inside each range: range [0.5 1] starts at 0.5.
  const auto ranged = ParseContentColorSpace(IccSpace(profile, "/N 3 /Range [0.5 1 0 1 -1 -0.5]"));
  ASSERT_TRUE(ranged);
  // Zero is kept where the range holds it; otherwise the nearest bound is taken, which is -0.5 for
  // the range -1 to -0.5.
  EXPECT_EQ(InitialColorComponents(**ranged), (std::vector<double>{0.5, 0.0, -0.5}));

  // The profile is the same valid one throughout, so each refusal comes from the dictionary. A
  // Filter entry marks the data as still encoded, and a range whose bounds are equal counts as not
  // increasing. N 1 is a legal value, but it does not match a profile with three channels.
  const Failure failures[] = {
      {"/N 2", core::MalformedPdf, "ICCBased N entry is not 1, 3, or 4"},
      {"/N 3 /Filter /FlateDecode", core::MalformedPdf, "ICCBased profile stream is missing or not decoded"},
      {"/N 3 /Range [0 1 1 1 0 1]", core::MalformedPdf, "ICCBased Range bounds are not increasing"},
      {"/N 3 /Range [0 1]", core::MalformedPdf, "ICCBased Range is invalid"},
      {"/N 1", core::Unsupported, "ICC profile color model does not match its PDF N entry"},
  };
  for (const Failure& f : failures) {
    const auto parsed = ParseContentColorSpace(IccSpace(profile, f.object));
    EXPECT_EQ(parsed.code(), f.code) << f.object;
    EXPECT_EQ(parsed.message(), f.message) << f.object;
  }
  // N is valid here, so the error has to come from opening the bytes as a profile.
  const auto garbage = ParseContentColorSpace(IccSpace(std::vector<std::uint8_t>(100, 1), "/N 3"));
  EXPECT_EQ(garbage.message(), "Unable to open the PDF ICC profile");

  // An Indexed palette over the ICC space converts in one call and keeps
  // the bytes (sRGB to sRGB).
  auto indexed_array = PdfArray{Object::MakeName("Indexed"), IccSpace(profile, "/N 3"), Object::MakeInteger(1),
                                Object::MakeString(std::string("\x10\x20\x30\xff\x00\x80", 6))};
  // Highest index 1 means two entries of three bytes each. The string is built with an explicit
  // length of 6, because it contains a zero byte that would otherwise end it.
  const auto indexed = ParseContentColorSpace(Object::MakeArray(std::move(indexed_array)));
  ASSERT_TRUE(indexed) << indexed.message();
  EXPECT_EQ((*indexed)->color_table, (std::vector<RgbColor>{{16, 32, 48}, {255, 0, 128}}));
}

// An ICC-based space keeps the colours it converted. Colours that differ in
// one byte must not share an entry, a repeat must give the first answer, and
// a copy given another profile must convert with that profile.
TEST(ContentColorSpaceTest, IccColoursAreKeptPerPixelAndProfile) {
  const auto profile = test::SrgbIccProfile();
  const auto icc = ParseContentColorSpace(IccSpace(profile, "/N 3"));
  ASSERT_TRUE(icc) << icc.message();
  // sRGB to sRGB gives the bytes back: 0.21 × 255 = 53.55 rounds to 54.
  const struct {
    std::vector<double> components;
    RgbColor expected;
  } cases[] = {
      {{1.0, 0.0, 0.2}, {255, 0, 51}},   {{0.2, 0.4, 0.6}, {51, 102, 153}}, {{1.0, 0.0, 0.2}, {255, 0, 51}},
      {{1.0, 0.0, 0.21}, {255, 0, 54}},  {{0.0, 1.0, 0.2}, {0, 255, 51}},   {{0.2, 0.4, 0.6}, {51, 102, 153}},
  };
  // Repeats occur within the first round, as the table lists two colours twice. In the second
  // round every colour has been converted before, so all answers must match the first ones.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      const auto color = ConvertContentColor(**icc, c.components);
      ASSERT_TRUE(color) << color.message();
      EXPECT_EQ(*color, c.expected) << c.components[0] << " " << c.components[1] << " " << c.components[2];
    }
  }

  // The copy is asked for a colour that the original has already converted. An answer carried over
  // from the original would succeed here, so the error shows that the new profile was used.
  ContentColorSpace unreadable = **icc;
  unreadable.icc_profile.assign(100, 1);
  EXPECT_EQ(ConvertContentColor(unreadable, std::vector<double>{1.0, 0.0, 0.2}).message(),
            "Unable to open the PDF ICC profile");

  // Page workers share one space: every thread gets the same answers.
  std::vector<std::thread> threads;
  // All threads add to this counter, so it must be atomic; it is read after the joins.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 64; ++k) {
        // Within one thread the 64 values differ, since 7 shares no factor with 256. Threads also
        // meet on the same colour: thread 0 at k = 37 gives 259 % 256 = 3, and thread 3 starts at
        // 3.
        const int v = (k * 7 + t) % 256;
        const auto color = ConvertContentColor(**icc, std::vector<double>{v / 255.0, 0.0, 1.0});
        if (!color || *color != RgbColor{static_cast<std::uint8_t>(v), 0, 255}) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ContentColorSpaceTest, ConvertManyColoursAtOnce) {
  const auto profile = test::SrgbIccProfile();
  const auto icc = ParseContentColorSpace(IccSpace(profile, "/N 3"));
  ASSERT_TRUE(icc);
  // Nine numbers in one flat list are three colours of three components, returned in the same
  // order.
  const std::vector<double> values{0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.2, 0.4, 0.6};
  const auto colors = ConvertContentColors(**icc, values);
  ASSERT_TRUE(colors);
  EXPECT_EQ(*colors, (std::vector<RgbColor>{{0, 0, 0}, {255, 255, 255}, {51, 102, 153}}));
  // Two numbers do not fill a three-component colour, so the whole call fails instead of dropping
  // the rest.
  EXPECT_FALSE(ConvertContentColors(**icc, std::vector<double>{0.0, 0.0}));
}

}  // namespace
}  // namespace nxpdf::pdf
