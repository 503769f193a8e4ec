/*
 * Checks the converters that turn calibrated, Lab, CMYK and ICC samples into 8-bit sRGB triples.
 * Each case passes raw component bytes, parameters and an output limit, then reads either the
 * returned bytes or the error code and message. The calibrated cases compare with values worked
 * out by hand. The ICC cases compare byte for byte with a transform built directly in Little CMS,
 * using profiles made in memory or found on the system. The last two cases convert with many
 * profiles in turn and from several threads, to show that results do not depend on what was
 * converted before or alongside.
 */
#include "color/srgb.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "image/cmyk.h"
#include "support/color_fixture.h"
#include "support/pdf_objects.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Passed where a case is not about the output limit, so that a LimitExceeded error cannot hide the
// result under test.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// Inputs are linear values. 0.0031308 is the top of the straight segment: 12.92 * 0.0031308 * 255
// = 10.3, rounded to 10. On the curve 0.5 gives 187.5 and 128/255 gives 187.9, so both become 188.
// Values outside 0..1 clamp to 0 or 255 and do not wrap.
TEST(SrgbTest, EncodeComponent) {
  const std::pair<double, int> cases[] = {{0.0, 0},   {1.0, 255},       {0.0031308, 10}, {0.5, 188},
                                          {128.0 / 255.0, 188}, {0.2, 124}, {1.5, 255},    {-0.2, 0}};
  for (const auto& [v, expected] : cases) EXPECT_EQ(EncodeSrgbComponent(v), expected) << v;
}

TEST(SrgbTest, CalGray) {
  CalGrayParameters p;
  // Each grey sample yields three equal bytes, so three samples give nine. With the default
  // parameters 128 is the linear value 0.502, hence the 188 of the encoding test.
  auto out = ConvertCalGraySamples(Bytes{0, 255, 128}, p, kNoLimit);
  ASSERT_TRUE(out) << out.message();
  EXPECT_EQ(*out, (Bytes{0, 0, 0, 255, 255, 255, 188, 188, 188}));

  // Full grey must land on sRGB white under another white point too. Without scaling by the white
  // point the three channels would differ.
  p.white_point = {0.9505, 1.0, 1.089};
  out = ConvertCalGraySamples(Bytes{255}, p, kNoLimit);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, (Bytes{255, 255, 255}));

  // The black point maps to black before the matrix.
  p = CalGrayParameters{};
  p.black_point = {0.1, 0.1, 0.1};
  out = ConvertCalGraySamples(Bytes{0}, p, kNoLimit);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, (Bytes{0, 0, 0}));

  // Start again from the defaults, so that the zero gamma is the only thing wrong; the message
  // names Gamma and BlackPoint together and could not tell them apart.
  p = CalGrayParameters{};
  p.gamma = 0.0;
  out = ConvertCalGraySamples(Bytes{0}, p, kNoLimit);
  EXPECT_EQ(out.code(), core::MalformedPdf);
  EXPECT_EQ(out.message(), "CalGray has invalid Gamma or BlackPoint values");
}

TEST(SrgbTest, CalGrayIdentityFollowsTheSrgbCurveForEveryByte) {
  // Gamma 1 and white (1, 1, 1): the linear value is byte / 255 and the
  // result the IEC 61966-2-1 curve, written out here on its own.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  const auto out = ConvertCalGraySamples(all, CalGrayParameters{}, kNoLimit);
  ASSERT_TRUE(out);
  // Only byte 0 takes the straight segment, since 1/255 = 0.0039 is already above 0.0031308. For
  // byte 128 the curve gives 187.85, and floor(187.85 + 0.5) is 188. Index 3 * i is the first byte
  // of the triple for sample i.
  for (int i = 0; i < 256; ++i) {
    const double v = i / 255.0;
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    const int expected = static_cast<int>(std::floor(e * 255.0 + 0.5));
    ASSERT_EQ((*out)[3 * i], expected) << i;
  }
}

// The middle component must be 1 within a small tolerance: an excess of 0.0000005 passes and one
// of 0.00001 does not. The outer two must be positive, so zero and a negative value are both
// refused.
TEST(SrgbTest, WhitePointValidity) {
  const std::pair<std::array<double, 3>, bool> cases[] = {
      {{1.0, 1.0000005, 1.0}, true}, {{1.0, 1.00001, 1.0}, false}, {{0.0, 1.0, 1.0}, false},
      {{1.0, 1.0, -1.0}, false},     {{0.9505, 1.0, 1.089}, true}};
  for (const auto& [white, ok] : cases) {
    const auto m = BuildXyzToSrgbMatrix(white);
    EXPECT_EQ(static_cast<bool>(m), ok) << white[0] << " " << white[1] << " " << white[2];
    // A message is expected only from a refused white point; the accepted rows stop at the status
    // check.
    if (!ok) {
      EXPECT_EQ(m.message(), "Calibrated color space has an invalid WhitePoint");
    }
  }
}

TEST(SrgbTest, CalRgbKnownValues) {
  // The sRGB primaries as a CalRGB space under D65: full red stays red,
  // and a mid grey with gamma 2.2 has linear value (128/255)^2.2 = 0.2195,
  // which the sRGB curve encodes as 128.998 -> 129.
  CalRgbParameters p;
  p.white_point = {0.9505, 1.0, 1.089};
  p.matrix = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
  p.gamma = {2.2, 2.2, 2.2};
  auto out = ConvertCalRgbSamples(Bytes{255, 0, 0, 128, 128, 128, 255, 255, 255}, p, kNoLimit);
  ASSERT_TRUE(out) << out.message();
  EXPECT_EQ(*out, (Bytes{255, 0, 0, 129, 129, 129, 255, 255, 255}));

  // Four bytes do not divide into RGB triples. The parameters are still the valid ones here, so
  // the sample count alone causes the error.
  EXPECT_EQ(ConvertCalRgbSamples(Bytes{1, 2, 3, 4}, p, kNoLimit).message(),
            "CalRGB has invalid samples, Gamma, Matrix, or BlackPoint values");
  p.gamma[1] = 0.0;
  EXPECT_EQ(ConvertCalRgbSamples(Bytes{1, 2, 3}, p, kNoLimit).code(), core::MalformedPdf);
  // Gamma is made valid again before the matrix is broken, so the infinite entry is what the next
  // call must refuse.
  p.gamma[1] = 1.0;
  p.matrix[4] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ConvertCalRgbSamples(Bytes{1, 2, 3}, p, kNoLimit).code(), core::MalformedPdf);
}

TEST(SrgbTest, LabKnownValues) {
  LabParameters p;
  // With a range starting at 0, byte 0 decodes to exactly a* = b* = 0. A range symmetric about
  // zero has no byte for it: over -100..100, byte 128 gives -100 + 128/255 * 200 = 0.39. That is
  // why the white check further down allows a difference of 1.
  p.range = {0.0, 100.0, 0.0, 100.0};
  // L* = 127/255 * 100 = 49.80, a* = b* = 0: Y = ((49.80+16)/116)^3 = 0.1819,
  // encoded 117.99 -> 118.
  auto out = ConvertLabSamples(Bytes{127, 0, 0}, p, kNoLimit);
  ASSERT_TRUE(out) << out.message();
  EXPECT_EQ(*out, (Bytes{118, 118, 118}));

  // L* 100 with a* = b* = 0 is the white point itself.
  p = LabParameters{};
  p.white_point = {0.9505, 1.0, 1.089};
  out = ConvertLabSamples(Bytes{255, 128, 128}, p, kNoLimit);
  ASSERT_TRUE(out);
  EXPECT_NEAR((*out)[0], 255, 1);
  EXPECT_NEAR((*out)[1], 255, 1);
  EXPECT_NEAR((*out)[2], 255, 1);

  // The first pair has equal ends, an a* range of zero width, and is refused even though the b*
  // pair is valid.
  p.range = {10.0, 10.0, -100.0, 100.0};
  const auto bad = ConvertLabSamples(Bytes{0, 0, 0}, p, kNoLimit);
  EXPECT_EQ(bad.code(), core::MalformedPdf);
  EXPECT_EQ(bad.message(), "Lab has invalid samples, BlackPoint, or Range values");
}

TEST(SrgbTest, DeviceCmykGoesThroughTheTable) {
  Bytes samples;
  // Steps of 5 from 0 to 255 give 52 ink mixes with the four channels moving at different rates,
  // so swapped channels would show. With the two mixes added below, 54 pixels go in as 216 bytes
  // and come out as 162.
  for (int i = 0; i < 256; i += 5) samples.insert(samples.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2), std::uint8_t(i / 3)});
  samples.insert(samples.end(), {0, 0, 0, 0, 255, 255, 255, 255});
  const auto out = ConvertDeviceCmykSamples(samples, kNoLimit);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), samples.size() / 4 * 3);
  for (std::size_t i = 0; i < samples.size() / 4; ++i) {
    std::uint8_t rgb[3];
    // The converter must agree with the single-pixel lookup at every pixel; a change to one path
    // alone fails here.
    CmykToRgbLookup(rgb, samples[4 * i], samples[4 * i + 1], samples[4 * i + 2], samples[4 * i + 3]);
    ASSERT_EQ(Bytes(rgb, rgb + 3), Bytes(out->begin() + 3 * i, out->begin() + 3 * i + 3)) << i;
  }
  const std::size_t n = out->size();
  // The last six bytes are the two appended pixels: no ink must be pure white and full ink pure
  // black.
  EXPECT_EQ(Bytes(out->end() - 6, out->end()), (Bytes{255, 255, 255, 0, 0, 0})) << n;

  EXPECT_EQ(ConvertDeviceCmykSamples(Bytes(5), kNoLimit).message(), "DeviceCMYK sample count is not divisible by four");
}

TEST(SrgbTest, OutputLimit) {
  // Ten grey samples need 30 output bytes. The limit counts output and is inclusive, so 29 fails
  // and 30 passes. Forty CMYK bytes are also ten pixels and need the same 30.
  const Bytes ten(10, 128);
  const auto over = ConvertCalGraySamples(ten, CalGrayParameters{}, 29);
  EXPECT_EQ(over.code(), core::LimitExceeded);
  EXPECT_EQ(over.message(), "Color conversion exceeds the configured output limit");
  EXPECT_TRUE(ConvertCalGraySamples(ten, CalGrayParameters{}, 30));
  EXPECT_EQ(ConvertDeviceCmykSamples(Bytes(40), 29).code(), core::LimitExceeded);
  // Empty input needs no output, so it succeeds even under a limit of 0 and returns an empty
  // result, not an error.
  const auto empty = ConvertLabSamples(Bytes{}, LabParameters{}, 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// ----- ICC ----------------------------------------------------------------

using test::SaveIccProfile;

// A small CMYK printer profile: a 9-point CLUT that maps ink to Lab with a
// subtractive model, enough for Little CMS to build a real CMYK transform.
int CmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  // The sampler passes each ink as 16 bits, 0 to 65535, scaled here to 0..1. No ink gives r = g =
  // b = 1 and so L* 100 with a* = b* = 0; full black ink gives L* 0. The nonzero return tells
  // Little CMS to go on to the next grid node.
  const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
  const double r = (1 - c) * (1 - k), g = (1 - m) * (1 - k), b = (1 - y) * (1 - k);
  cmsCIELab lab{100.0 * (0.3 * r + 0.59 * g + 0.11 * b), 60.0 * (r - g), 60.0 * (g - b)};
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}

Bytes MakeCmykProfile() {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  // The pipeline takes four inks in and gives three Lab values out, matching the color space and
  // PCS set above. The table has 9^4 = 6561 nodes, filled by CmykToLab before the stage is
  // inserted.
  cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(clut, CmykToLab, nullptr, 0);
  // Identity curves around the table: the v4 lutAtoB layout needs them.
  cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  // The pipeline owns a stage once it is inserted, so clut is not freed separately. cmsWriteTag
  // stores its own copy, which is why the pipeline can be freed before the profile is saved.
  cmsPipelineInsertStage(a2b, cmsAT_END, clut);
  cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, a2b);
  cmsPipelineFree(a2b);
  cmsCIEXYZ white{0.9642, 1.0, 0.8249};
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, &white);
  return SaveIccProfile(profile);
}

// What Little CMS itself gives for the transform the converter promises.
Bytes LittleCmsReference(const Bytes& profile_bytes, cmsUInt32Number format, const Bytes& samples, std::size_t n) {
  // Here n is the number of channels per pixel and must agree with format, because the pixel count
  // is samples.size() / n.
  cmsHPROFILE source = cmsOpenProfileFromMem(profile_bytes.data(), static_cast<cmsUInt32Number>(profile_bytes.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(source, format, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
  Bytes out(samples.size() / n * 3);
  if (t != nullptr) {
    cmsDoTransform(t, samples.data(), out.data(), static_cast<cmsUInt32Number>(samples.size() / n));
    cmsDeleteTransform(t);
  } else {
    // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
    // instead, both profiles are still closed, and the zero-filled buffer is returned.
    ADD_FAILURE() << "Little CMS cannot build the reference transform";
  }
  cmsCloseProfile(srgb);
  cmsCloseProfile(source);
  return out;
}

// Gives 64 pixels of n channels. Since 37 is odd, a channel takes 64 different values; the offset
// of 91 keeps the channels apart. Pixel 7, channel 0 is 259 % 256 = 3.
Bytes Ramp(std::size_t n) {
  Bytes samples;
  for (int i = 0; i < 64; ++i) {
    for (std::size_t c = 0; c < n; ++c) samples.push_back(static_cast<std::uint8_t>((i * 37 + c * 91) % 256));
  }
  return samples;
}

// An empty result means that the profile is not installed; callers test for it before converting.
Bytes InstalledProfile(const char* name) {
  const std::filesystem::path path = std::filesystem::path("/usr/share/color/icc") / name;
  if (!std::filesystem::exists(path)) return {};
  return test::ReadFileBytes(path);
}

TEST(IccTest, InstalledRgbProfilesMatchLittleCms) {
  for (const char* name : {"sRGB.icc", "compatibleWithAdobeRGB1998.icc"}) {
    const Bytes profile = InstalledProfile(name);
    // The skip leaves the whole test, so the Adobe-compatible profile loaded again after the loop
    // is known to be present.
    if (profile.empty()) GTEST_SKIP() << "icc-profiles-free is not installed (" << name << ")";
    const Bytes samples = Ramp(3);
    const auto out = ConvertIccBasedSamples(samples, 3, profile, kNoLimit);
    ASSERT_TRUE(out) << name << ": " << out.message();
    EXPECT_EQ(*out, LittleCmsReference(profile, TYPE_RGB_8, samples, 3)) << name;
  }
  // The Adobe-compatible space has other primaries and another curve than
  // sRGB, so the conversion is not the identity.
  const Bytes adobe = InstalledProfile("compatibleWithAdobeRGB1998.icc");
  const auto mid = ConvertIccBasedSamples(Bytes{100, 150, 200}, 3, adobe, kNoLimit);
  ASSERT_TRUE(mid);
  EXPECT_NE(*mid, (Bytes{100, 150, 200}));
}

TEST(IccTest, CmykAndGrayProfilesMatchLittleCms) {
  const Bytes cmyk = MakeCmykProfile();
  const Bytes samples = Ramp(4);
  const auto out = ConvertIccBasedSamples(samples, 4, cmyk, kNoLimit);
  ASSERT_TRUE(out) << out.message();
  EXPECT_EQ(*out, LittleCmsReference(cmyk, TYPE_CMYK_8, samples, 4));
  // Paper is light and full ink dark through this profile.
  const auto ends = ConvertIccBasedSamples(Bytes{0, 0, 0, 0, 255, 255, 255, 255}, 4, cmyk, kNoLimit);
  ASSERT_TRUE(ends);
  // Index 1 is the green byte of the paper pixel and index 4 that of the full-ink pixel. The
  // bounds are loose because the table only approximates a printer.
  EXPECT_GT((*ends)[1], 200);
  EXPECT_LT((*ends)[4], 40);

  const Bytes gray_profile = InstalledProfile("Gray.icc");
  // A missing grey profile just drops this part; the CMYK checks above have already run with the
  // generated profile.
  if (!gray_profile.empty()) {
    const auto gray = ConvertIccBasedSamples(Ramp(1), 1, gray_profile, kNoLimit);
    ASSERT_TRUE(gray) << gray.message();
    EXPECT_EQ(*gray, LittleCmsReference(gray_profile, TYPE_GRAY_8, Ramp(1), 1));
  }
}

TEST(IccTest, Failures) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  // The profile keeps its own copy of the curve, so the curve is freed right after. A valid grey
  // profile used with three channels is Unsupported, whereas bad data below is MalformedPdf.
  const Bytes gray = SaveIccProfile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  const auto mismatch = ConvertIccBasedSamples(Bytes{1, 2, 3}, 3, gray, kNoLimit);
  EXPECT_EQ(mismatch.code(), core::Unsupported);
  EXPECT_EQ(mismatch.message(), "ICC profile color model does not match its PDF N entry");

  const Bytes srgb = SaveIccProfile(cmsCreate_sRGBProfile());
  // Seven bytes are not a whole number of RGB pixels. An empty profile gives the same message,
  // while 200 bytes that are no profile get as far as the attempt to open them and fail with
  // another.
  const auto seven = ConvertIccBasedSamples(Bytes(7), 3, srgb, kNoLimit);
  EXPECT_EQ(seven.code(), core::MalformedPdf);
  EXPECT_EQ(seven.message(), "ICCBased color data or profile is invalid");
  EXPECT_EQ(ConvertIccBasedSamples(Bytes(3), 3, Bytes{}, kNoLimit).message(), "ICCBased color data or profile is invalid");
  const auto garbage = ConvertIccBasedSamples(Bytes(3), 3, Bytes(200, 7), kNoLimit);
  EXPECT_EQ(garbage.message(), "Unable to open the PDF ICC profile");
  EXPECT_EQ(ConvertIccBasedSamples(Bytes(30), 3, srgb, 29).code(), core::LimitExceeded);
}

TEST(IccTest, EachProfileKeepsItsOwnTransform) {
  // Twenty grey profiles that differ only in their gamma, more than are kept
  // at once, converted in turn and then again: every result is that
  // profile's own, whether its transform was kept, dropped or built anew.
  std::vector<Bytes> profiles;
  for (int k = 0; k < 20; ++k) {
    // Gammas run from 1.0 to 2.9, so the profiles have the same structure and channel count and
    // differ only in their curve.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0 + 0.1 * k);
    profiles.push_back(SaveIccProfile(cmsCreateGrayProfile(cmsD50_xyY(), curve)));
    cmsFreeToneCurve(curve);
  }
  const Bytes samples = Ramp(1);
  // The second round returns to profile 0 after nineteen others have been used, which is where a
  // transform kept under the wrong profile would show.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < profiles.size(); ++k) {
      const auto out = ConvertIccBasedSamples(samples, 1, profiles[k], kNoLimit);
      ASSERT_TRUE(out) << k << ": " << out.message();
      EXPECT_EQ(*out, LittleCmsReference(profiles[k], TYPE_GRAY_8, samples, 1)) << "profile " << k;
    }
  }
  // Gamma 1.0 and gamma 2.9 must give different bytes; otherwise the comparisons above could not
  // detect a mixed-up transform.
  EXPECT_NE(*ConvertIccBasedSamples(samples, 1, profiles[0], kNoLimit),
            *ConvertIccBasedSamples(samples, 1, profiles[19], kNoLimit));
  // A profile that converted as grey still refuses three channels.
  const auto mismatch = ConvertIccBasedSamples(Bytes{1, 2, 3}, 3, profiles[0], kNoLimit);
  EXPECT_EQ(mismatch.code(), core::Unsupported);
}

TEST(IccTest, ParallelConversionsAgree) {
  const Bytes profile = SaveIccProfile(cmsCreate_sRGBProfile());
  const Bytes samples = Ramp(3);
  const Bytes expected = LittleCmsReference(profile, TYPE_RGB_8, samples, 3);
  std::vector<std::thread> threads;
  // Each thread writes only its own element, and the vector is read after the joins. With
  // vector<bool>, neighbouring flags could share a byte and the writes would race.
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        const auto out = ConvertIccBasedSamples(samples, 3, profile, kNoLimit);
        // A mismatch leaves the thread's flag at 0, so the single comparison on the main thread
        // reports it.
        if (!out || *out != expected) return;
      }
      ok[t] = 1;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, std::vector<int>(4, 1));
}

}  // namespace
}  // namespace nxpdf::pdf
