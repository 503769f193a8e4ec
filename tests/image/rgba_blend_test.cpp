// Blend modes, pixel and bitmap compositing, and soft masks. Expected bytes
// are worked by hand from the blend functions and the basic compositing
// formula of ISO 32000-1 (11.3.5, 11.3.6); the working is in the comments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "image/rgba_blend.h"
#include "image/rgba_raster.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Red goes in the lowest byte and alpha in the highest, so Rgba(1, 2, 3, 200) is 0xC8030201. The
// arguments are not masked: a value above 255 would spill into the next channel, so callers must
// stay within 0 to 255.
constexpr std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

// The enumerators count up from 0 to 15, and that number is what BlendPixel and CompositeBitmap
// receive, so reordering them changes the mode under test. The fixed underlying type lets values
// such as 99 and -1 be cast to Mode with a defined result.
enum Mode : std::int32_t {
  kNormal, kMultiply, kScreen, kOverlay, kDarken, kLighten, kColorDodge, kColorBurn,
  kHardLight, kSoftLight, kDifference, kExclusion, kHue, kSaturation, kColor, kLuminosity,
};

// Stores the bytes exactly as given, with no size check, so a test can build a bitmap whose
// storage disagrees with its dimensions, such as 15 bytes for 2 × 2 pixels, which need 16.
RgbaBitmap Bitmap(std::uint32_t width, std::uint32_t height, Bytes pixels) {
  RgbaBitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels = std::move(pixels);
  return bitmap;
}

// Goes through the real allocator, so the storage fits the dimensions, unlike Bitmap above. The
// fill uses the packing of Rgba, and the tests below read it back from pixels as bytes in R, G, B,
// A order.
RgbaBitmap Filled(std::uint32_t width, std::uint32_t height, std::uint32_t fill) {
  return AllocateRgbaBitmap(width, height, 1 << 20, fill).value();
}

// Opaque over opaque, so each result channel is B(cb, cs) itself. Bytes are
// multiples of 51, so the unit values are 0, 0.2, 0.4, 0.6, 0.8 and 1.
TEST(BlendPixel, EveryModeOnOpaquePixelsGivesTheIsoBlendFunction) {
  struct Case {
    Mode mode;
    std::uint32_t backdrop, source, expected;
  };
  // The two colours put channels on both sides of 0.5, where Overlay, HardLight and SoftLight
  // switch formula. Overlay branches on the backdrop (0.2 against 0.6 and 0.8), HardLight and
  // SoftLight on the source (0.8 against 0.4 and 0.2), so one pair reaches both branches of each.
  const std::uint32_t cb = Rgba(51, 153, 204, 255);  // (0.2, 0.6, 0.8)
  const std::uint32_t cs = Rgba(204, 102, 51, 255);  // (0.8, 0.4, 0.2)
  const Case cases[] = {
      {kNormal, cb, cs, cs},
      // 0.16, 0.24, 0.16 → 40.8, 61.2, 40.8
      {kMultiply, cb, cs, Rgba(41, 61, 41, 255)},
      // cb + cs - cb·cs: 0.84, 0.76, 0.84 → 214.2, 193.8, 214.2
      {kScreen, cb, cs, Rgba(214, 194, 214, 255)},
      // cb 0.2 ≤ 0.5: 2·0.2·0.8 = 0.32; cb 0.6: 1 - 2·0.4·0.6 = 0.52; cb 0.8: 1 - 2·0.2·0.8 = 0.68
      {kOverlay, cb, cs, Rgba(82, 133, 173, 255)},
      {kDarken, cb, cs, Rgba(51, 102, 51, 255)},
      {kLighten, cb, cs, Rgba(204, 153, 204, 255)},
      // cs 0.8 > 0.5: 1 - 2·0.8·0.2 = 0.68; cs 0.4: 2·0.6·0.4 = 0.48; cs 0.2: 2·0.8·0.2 = 0.32
      {kHardLight, cb, cs, Rgba(173, 122, 82, 255)},
      // R: cs 0.8, cb 0.2 ≤ 0.25: D = ((3.2 - 12)·0.2 + 4)·0.2 = 0.448, 0.2 + 0.6·0.248 = 0.3488 → 88.9
      // G: cs 0.4: 0.6 - 0.2·0.6·0.4 = 0.552 → 140.8; B: cs 0.2: 0.8 - 0.6·0.8·0.2 = 0.704 → 179.5
      {kSoftLight, cb, cs, Rgba(89, 141, 180, 255)},
      {kDifference, cb, cs, Rgba(153, 51, 153, 255)},
      // cb + cs - 2·cb·cs: 0.68, 0.52, 0.68
      {kExclusion, cb, cs, Rgba(173, 133, 173, 255)},
      // cb (0.2, 0.4, 0) / (1 - cs (0.4, 0.8, 1)): 1/3 → 85; 2 → 1; cs = 1 → 1 even for cb = 0
      {kColorDodge, Rgba(51, 102, 0, 255), Rgba(102, 204, 255, 255), Rgba(85, 255, 255, 255)},
      // 1 - min(1, (1 - cb (0.6, 0.2, 1)) / cs (0.6, 0.4, 0)): 1 - 2/3 → 85; 1 - 1 → 0; cs = 0 → 0 even for cb = 1
      {kColorBurn, Rgba(153, 51, 255, 255), Rgba(153, 102, 0, 255), Rgba(85, 0, 0, 255)},
      // Hue: SetSat(Cs (1, 0, 0.2), Sat(Cb) 0.6) = (0.6, 0, 0.12), Lum 0.1932; SetLum to Lum(Cb) 0.502
      // adds 0.3088: (0.9088, 0.3088, 0.4288), no clipping → 231.7, 78.7, 109.3
      {kHue, cb, Rgba(255, 0, 51, 255), Rgba(232, 79, 109, 255)},
      // Saturation: SetSat(Cb, Sat(Cs) 1) = (0, 2/3, 1), Lum 0.50333; adding -0.00133 gives a
      // negative red, so scale about 0.502 by 0.502 / 0.50333: (0, 0.66490, 0.99735) → 0, 169.55, 254.3
      {kSaturation, cb, Rgba(255, 0, 51, 255), Rgba(0, 170, 254, 255)},
      // Color: SetLum(Cs blue (0, 0, 1), Lum(Cb (0.2, 0, 0.2)) 0.082): (-0.028, -0.028, 0.972), lowest
      // below 0, scale by 0.082 / 0.11: (0, 0, 0.74545) → 190.1
      {kColor, Rgba(51, 0, 51, 255), Rgba(0, 0, 255, 255), Rgba(0, 0, 190, 255)},
      // Luminosity of grey 128 over red: (1.20196, 0.20196, 0.20196) clipped above 1 about Lum
      // 0.50196 by 0.49804 / 0.7: (1, 0.28852, 0.28852) → 255, 73.6, 73.6
      {kLuminosity, Rgba(255, 0, 0, 255), Rgba(128, 128, 128, 255), Rgba(255, 74, 74, 255)},
      // Values outside 0..15 act as Normal.
      {static_cast<Mode>(99), cb, cs, cs},
      {static_cast<Mode>(-1), cb, cs, cs},
  };
  // Opacity 1 and mask 255 leave the source alpha at 1, which removes the backdrop and source
  // terms from the compositing formula. Any difference therefore comes from the blend function or
  // its rounding.
  for (const Case& c : cases) {
    EXPECT_EQ(BlendPixel(c.backdrop, c.source, c.mode, 1.0, 255), c.expected) << "mode " << c.mode;
  }
}

// The effective source alpha is αs = source alpha · opacity · mask / 255, and the result alpha is
// αr = αb + αs - αb·αs. Each colour is (1 - αs)·αb·cb + αs·(1 - αb)·cs + αs·αb·B(cb, cs), divided
// by αr. When αr is 0 there is nothing to divide by, and the expected pixel is plain 0: the
// backdrop's 9, 9, 9 is not kept.
TEST(BlendPixel, MixesAlphasByTheBasicCompositingFormula) {
  struct Case {
    const char* what;
    std::uint32_t backdrop, source;
    Mode mode;
    // Opacity is a real number while the mask is a byte, and the difference shows in the rounding:
    // opacity 0.5 is exactly half and leaves blue at 128, whereas an alpha of 128 is 0.50196 and
    // leaves it at 127.
    double opacity;
    std::uint8_t mask;
    std::uint32_t expected;
  };
  const std::uint32_t blue = Rgba(0, 0, 255, 255);
  const Case cases[] = {
      // αs = 128/255: αr = 1; R = αs·1 = 0.50196 → 128, B = (1 - αs) = 0.49804 → 127.
      {"half red over blue", blue, Rgba(255, 0, 0, 128), kNormal, 1.0, 255, Rgba(128, 0, 127, 255)},
      // αs = 0.50196, αb = 0.6: αr = 0.50196 + 0.49804·0.6 = 0.80078 → 204.2; B = cb·cs = 0 everywhere;
      // R = 0.4·0.50196 / 0.80078 = 0.25073 → 63.9; G = 0.49804·0.6 / 0.80078 = 0.37316 → 95.2.
      {"multiply, both partly transparent", Rgba(0, 255, 0, 153), Rgba(255, 0, 0, 128), kMultiply, 1.0, 255,
       Rgba(64, 95, 0, 204)},
      // αs = 0.5 exactly: R = 0.5 → 127.5 → 128, B = 1 - 0.5 → 128.
      {"opacity scales the source", blue, Rgba(255, 0, 0, 255), kNormal, 0.5, 255, Rgba(128, 0, 128, 255)},
      {"opacity above 1 acts as 1", blue, Rgba(255, 0, 0, 255), kNormal, 2.0, 255, Rgba(255, 0, 0, 255)},
      {"negative opacity keeps the backdrop", Rgba(1, 2, 3, 200), Rgba(255, 0, 0, 255), kNormal, -1.0, 255,
       Rgba(1, 2, 3, 200)},
      {"mask 0 keeps the backdrop", Rgba(1, 2, 3, 200), Rgba(255, 0, 0, 255), kMultiply, 1.0, 0, Rgba(1, 2, 3, 200)},
      {"invisible source over a transparent backdrop", Rgba(9, 9, 9, 0), Rgba(255, 0, 0, 255), kNormal, 1.0, 0, 0},
      {"multiply over a transparent backdrop is the source", Rgba(9, 9, 9, 0), Rgba(10, 20, 30, 128), kMultiply,
       1.0, 255, Rgba(10, 20, 30, 128)},
      {"luminosity over a transparent backdrop is the source", 0, Rgba(10, 20, 30, 255), kLuminosity, 1.0, 255,
       Rgba(10, 20, 30, 255)},
      {"multiply of white keeps an opaque backdrop", Rgba(12, 99, 200, 255), Rgba(255, 255, 255, 255), kMultiply,
       1.0, 255, Rgba(12, 99, 200, 255)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendPixel(c.backdrop, c.source, c.mode, c.opacity, c.mask), c.expected) << c.what;
  }
}

TEST(BlendHelpers, SetSaturationAndSetLuminosityMatchTheIsoDefinitions) {
  // SetSat((0.2, 0.8, 0.5), 0.3): min R, mid B, max G → (0, 0.3, 0.15) in R, G, B order.
  const UnitRgb sat = SetSaturation({0.2, 0.8, 0.5}, 0.3);
  EXPECT_DOUBLE_EQ(sat[0], 0.0);
  EXPECT_DOUBLE_EQ(sat[1], 0.3);
  // The middle channel is scaled by its position between the extremes, (0.5 - 0.2) · 0.3 / (0.8 -
  // 0.2) = 0.15. That passes through inexact doubles, hence the tolerance, while the lowest and
  // highest channels are set directly.
  EXPECT_NEAR(sat[2], 0.15, 1e-12);
  // A grey has no saturation to scale: every channel becomes 0.
  const UnitRgb grey = SetSaturation({0.4, 0.4, 0.4}, 0.9);
  // With equal channels the spread is 0, so the scaling above would divide 0 by 0; exact zeros
  // show that this case is handled apart. The extra parentheses keep the commas in the braces from
  // splitting the macro's arguments.
  EXPECT_EQ(grey, (UnitRgb{0.0, 0.0, 0.0}));
  // SetLum of black to 0.5 adds 0.5 everywhere, no clipping.
  const UnitRgb lum = SetLuminosity({0.0, 0.0, 0.0}, 0.5);
  for (double channel : lum) EXPECT_NEAR(channel, 0.5, 1e-12);
}

TEST(CompositeBitmap, BlendsOnlyWhereTheShiftedSourceLands) {
  // 3 × 3 opaque white destination, 2 × 2 opaque red source at (-1, -1):
  // only the source's bottom-right pixel lands, on the destination's (0, 0).
  RgbaBitmap destination = Filled(3, 3, 0xFFFFFFFFu);
  const RgbaBitmap source = Filled(2, 2, Rgba(255, 0, 0, 255));
  // The offsets say where the source's top-left pixel falls in the destination and may be
  // negative. The empty mask stands for no mask at all, so the source pixels count in full.
  ASSERT_TRUE(CompositeBitmap(destination, source, -1, -1, kNormal, 1.0, {}).has_value());
  // k counts pixels row by row, four bytes each, so k == 0 is the top-left pixel and the other
  // eight must still be white.
  for (std::size_t k = 0; k < 9; ++k) {
    const Bytes pixel(destination.pixels.begin() + k * 4, destination.pixels.begin() + k * 4 + 4);
    EXPECT_EQ(pixel, k == 0 ? (Bytes{255, 0, 0, 255}) : (Bytes{255, 255, 255, 255})) << k;
  }
  // Wholly outside, on either side: nothing changes and the call succeeds.
  const RgbaBitmap before = destination;
  // An offset of 3 is the first column or row past the destination, and -2 puts the last one of
  // the source at -1. The huge offsets catch narrowing: cut to 32 bits, INT64_MAX / 2 becomes -1
  // and INT64_MIN / 2 becomes 0, and both would paint red into the destination.
  const std::pair<std::int64_t, std::int64_t> outside[] = {{3, 0}, {0, 3}, {-2, 0}, {0, -2}, {INT64_MAX / 2, 0},
                                                           {0, INT64_MIN / 2}};
  for (auto [dx, dy] : outside) {
    ASSERT_TRUE(CompositeBitmap(destination, source, dx, dy, kNormal, 1.0, {}).has_value());
    EXPECT_EQ(destination.pixels, before.pixels);
  }
}

TEST(CompositeBitmap, TheMaskScalesEachSourcePixel) {
  RgbaBitmap destination = Filled(2, 1, Rgba(0, 0, 255, 255));
  const RgbaBitmap source = Filled(2, 1, Rgba(255, 0, 0, 255));
  // The mask holds one byte per source pixel. 0 leaves the first pixel blue; 128 gives the second
  // an αs of 0.50196, hence red 128 and blue 127, with the result still opaque.
  const Bytes mask = {0, 128};
  ASSERT_TRUE(CompositeBitmap(destination, source, 0, 0, kNormal, 1.0, mask).has_value());
  EXPECT_EQ(destination.pixels, (Bytes{0, 0, 255, 255, 128, 0, 127, 255}));
}

TEST(CompositeBitmap, RefusesMismatchedInputsBeforeWriting) {
  struct Case {
    const char* what;
    RgbaBitmap source;
    Bytes mask;
    double opacity;
    const char* message;
  };
  // Each case breaks one rule and is otherwise valid: 15 bytes where 2 · 2 · 4 = 16 are needed, or
  // 3 mask bytes for 4 pixels. Opacity must be finite here, although a finite value out of range
  // is merely clamped by BlendPixel.
  const Case cases[] = {
      {"short source storage", Bitmap(2, 2, Bytes(15, 255)), {}, 1.0,
       "RGBA bitmap storage does not match its dimensions"},
      {"mask of another size", Filled(2, 2, 0xFFFFFFFFu), Bytes(3, 255), 1.0,
       "Transparency mask dimensions do not match the source bitmap"},
      {"NaN opacity", Filled(2, 2, 0xFFFFFFFFu), {}, std::nan(""), "Bitmap opacity must be finite"},
      {"infinite opacity", Filled(2, 2, 0xFFFFFFFFu), {}, std::numeric_limits<double>::infinity(),
       "Bitmap opacity must be finite"},
  };
  for (const Case& c : cases) {
    // The destination starts as all zeros and the sources are white, so even a partial write
    // before the refusal would show in the comparison with 16 zero bytes.
    RgbaBitmap destination = Filled(2, 2, 0);
    core::Result<void> result = CompositeBitmap(destination, c.source, 0, 0, kNormal, c.opacity, c.mask);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.code(), core::InvalidArgument);
    EXPECT_EQ(result.message(), c.message);
    EXPECT_EQ(destination.pixels, Bytes(16, 0)) << c.what;
  }
  // The destination's storage is checked as well as the source's, and too many bytes are refused
  // just like too few: a 1 × 1 bitmap needs 4, and this one has 5.
  RgbaBitmap broken = Bitmap(1, 1, Bytes(5, 0));
  core::Result<void> result = CompositeBitmap(broken, Filled(1, 1, 0), 0, 0, kNormal, 1.0, {});
  EXPECT_EQ(result.message(), "RGBA bitmap storage does not match its dimensions");
}

// A transfer table has 256 entries and is indexed by the mask value as a byte. This one maps v to
// 255 - v, so 150 becomes 105 and 128 becomes 127.
Bytes InvertingTable() {
  Bytes table(256);
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(255 - i);
  return table;
}

TEST(ApplySoftMask, AlphaAndLuminosityMasksScaleTheTargetAlpha) {
  struct Case {
    const char* what;
    std::uint32_t mask_pixel;
    bool luminosity;
    // The backdrop is the luminosity assumed behind the mask's transparent parts, so it matters
    // for luminosity masks; the transparent alpha mask below still gives 0 with a backdrop of 1.
    double backdrop;
    // An empty table leaves the mask value as it is.
    Bytes transfer;
    std::uint8_t target_alpha, expected_alpha;
  };
  // The mask value is found first, from alpha or luminosity, then passed through the table, and
  // last multiplied into the target alpha. Swapping the last two steps would change the table
  // case, which expects 53.
  const Case cases[] = {
      // Alpha: 255 × 100/255 = 100; 128 × 100/255 = 50.2.
      {"alpha mask", Rgba(1, 2, 3, 100), false, 0.0, {}, 255, 100},
      {"alpha mask on partial alpha", Rgba(1, 2, 3, 100), false, 0.0, {}, 128, 50},
      // Lum(green) = 0.59 → 150.45; Lum(blue) = 0.11 → 28.05.
      {"luminosity of green", Rgba(0, 255, 0, 255), true, 0.0, {}, 255, 150},
      {"luminosity of blue", Rgba(0, 0, 255, 255), true, 0.0, {}, 255, 28},
      // Half-transparent green over backdrop 0: 0.59 × 0.50196 = 0.29616 → 75.5... → 76.
      {"luminosity over the backdrop", Rgba(0, 255, 0, 128), true, 0.0, {}, 255, 76},
      // 0.59 → index 150 → 105; 128 × 105/255 = 52.7.
      {"through a transfer table", Rgba(0, 255, 0, 255), true, 0.0, InvertingTable(), 128, 53},
      // A backdrop above 1 counts as 1.
      {"backdrop clamped", Rgba(0, 0, 0, 0), true, 7.0, {}, 200, 200},
      // Fully transparent masks are valid: an Alpha mask hides the content,
      // a Luminosity mask gives its backdrop (0.5 → index 128 → 127 through the table).
      {"transparent alpha mask", 0, false, 1.0, {}, 255, 0},
      {"transparent luminosity mask, backdrop 1", 0, true, 1.0, {}, 173, 173},
      {"transparent luminosity mask through the table", 0, true, 0.5, InvertingTable(), 255, 127},
  };
  for (const Case& c : cases) {
    // The colour bytes 10, 20, 30 must survive unchanged, since the mask scales alpha alone and
    // the colours are not premultiplied.
    RgbaBitmap target = Filled(2, 1, Rgba(10, 20, 30, c.target_alpha));
    const RgbaBitmap mask = Filled(2, 1, c.mask_pixel);
    ASSERT_TRUE(ApplySoftMaskToBitmap(target, mask, c.luminosity, c.backdrop, c.transfer).has_value()) << c.what;
    EXPECT_EQ(target.pixels, (Bytes{10, 20, 30, c.expected_alpha, 10, 20, 30, c.expected_alpha})) << c.what;

    // The same case runs on a bare alpha plane, one byte per pixel. A plane carries no dimensions,
    // so width and height are passed beside it, and both entry points must agree on the result.
    Bytes plane(2, c.target_alpha);
    ASSERT_TRUE(ApplySoftMaskToAlphaPlane(plane, 2, 1, mask, c.luminosity, c.backdrop, c.transfer).has_value());
    EXPECT_EQ(plane, (Bytes{c.expected_alpha, c.expected_alpha})) << c.what;
  }
}

TEST(ApplySoftMask, RefusesMismatchesAndBadParametersWithoutWriting) {
  // This mask is fully transparent, so a call that went through with backdrop 0 would turn the
  // targets' alpha from 255 to 0. That makes the unchanged-bytes checks below meaningful.
  const RgbaBitmap mask = Filled(2, 2, 0);
  const char* kBitmapSize = "Soft-mask bitmap dimensions do not match the target bitmap";
  const char* kPlaneSize = "Soft-mask bitmap dimensions do not match the alpha plane";
  const char* kParameters = "Soft-mask backdrop or transfer table is invalid";
  struct BitmapCase {
    RgbaBitmap target;
    RgbaBitmap mask;
    double backdrop;
    Bytes transfer;
    const char* message;
  };
  // A mask whose own storage is short, 12 bytes instead of 16, is reported with the size message
  // too, even though its width and height match the target.
  const BitmapCase bitmap_cases[] = {
      {Filled(2, 1, 0xFFFFFFFFu), mask, 0.0, {}, kBitmapSize},
      {Filled(2, 2, 0xFFFFFFFFu), Bitmap(2, 2, Bytes(12, 0)), 0.0, {}, kBitmapSize},
      {Filled(2, 2, 0xFFFFFFFFu), mask, 0.0, Bytes(255, 0), kParameters},
      {Filled(2, 2, 0xFFFFFFFFu), mask, std::nan(""), {}, kParameters},
  };
  for (const BitmapCase& c : bitmap_cases) {
    // The call works on a copy, so the case keeps the original bytes to compare against.
    RgbaBitmap target = c.target;
    core::Result<void> result = ApplySoftMaskToBitmap(target, c.mask, true, c.backdrop, c.transfer);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.code(), core::InvalidArgument);
    EXPECT_EQ(result.message(), c.message);
    EXPECT_EQ(target.pixels, c.target.pixels);
  }
  struct PlaneCase {
    Bytes plane;
    std::uint32_t width, height;
    double backdrop;
    Bytes transfer;
    const char* message;
  };
  // The second case has the right number of bytes, but 4 × 1 is not the mask's 2 × 2 shape, so
  // matching counts are not enough. Tables of 257 here and 255 above bracket the required 256. The
  // infinite backdrop is refused although these calls use an alpha mask, so the parameters are
  // checked whichever kind of mask is used.
  const PlaneCase plane_cases[] = {
      {Bytes(3, 255), 2, 2, 0.0, {}, kPlaneSize},
      {Bytes(4, 255), 4, 1, 0.0, {}, kPlaneSize},
      {Bytes(4, 255), 2, 2, std::numeric_limits<double>::infinity(), {}, kParameters},
      {Bytes(4, 255), 2, 2, 0.0, Bytes(257, 0), kParameters},
  };
  for (const PlaneCase& c : plane_cases) {
    Bytes plane = c.plane;
    core::Result<void> result = ApplySoftMaskToAlphaPlane(plane, c.width, c.height, mask, false, c.backdrop, c.transfer);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.message(), c.message);
    EXPECT_EQ(plane, c.plane);
  }
}

}  // namespace
}  // namespace nxpdf::pdf
