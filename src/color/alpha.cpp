/*
 * Works on 8-bit sample buffers, one pixel after another, with alpha in a plane of one byte per
 * pixel. Each function checks sizes and arguments before it touches a pixel, and those that build
 * a new buffer also check the byte limit before they allocate it. RemoveMatte instead changes the
 * caller's samples in place. RoundByte is the shared step from a computed double to a byte.
 */
#include "color/alpha.h"

#include <algorithm>
#include <cmath>

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using Bytes = std::vector<std::uint8_t>;

std::uint8_t RoundByte(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::uint8_t>(std::clamp(std::llround(std::clamp(v, -1.0, 512.0)), 0LL, 255LL));
}

}  // namespace

core::Result<Bytes> MergeAlphaIntoRgba(std::span<const std::uint8_t> samples, std::uint32_t c,
                                       std::span<const std::uint8_t> alpha, std::uint64_t limit) {
  if (c != 1 && c != 3 && c != 4) {
    return MakeErrorResult(core::InvalidArgument, "Alpha merge requires Gray, RGB, or RGBA source samples");
  }
  const std::uint64_t n = alpha.size();
  std::uint64_t expected = 0;
  // The overflow test comes first, so a wrapped product can never pass as a matching size.
  if (__builtin_mul_overflow(n, std::uint64_t{c}, &expected) || expected != samples.size()) {
    return MakeErrorResult(core::InvalidArgument, "Alpha and source sample dimensions do not match");
  }
  // Dividing the limit avoids overflow in 4 * n: a limit of 10 allows 2 pixels, as 3 would need 12
  // bytes.
  if (n > limit / 4) return MakeErrorResult(core::LimitExceeded, "RGBA alpha merge exceeds the configured limit");
  Bytes out(4 * n);
  std::uint8_t* o = out.data();
  const std::uint8_t* s = samples.data();
  for (std::uint64_t i = 0; i < n; ++i, o += 4, s += c) {
    o[0] = s[0];
    o[1] = c == 1 ? s[0] : s[1];
    o[2] = c == 1 ? s[0] : s[2];
    // For four-channel input the source's own fourth byte is dropped, not multiplied in.
    o[3] = alpha[i];
  }
  return core::MakeValueResult(std::move(out));
}

core::Result<Bytes> CombineAlphaPlanes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                       std::uint64_t limit) {
  if (a.size() != b.size()) return MakeErrorResult(core::InvalidArgument, "Alpha planes do not have matching dimensions");
  if (a.size() > limit) return MakeErrorResult(core::LimitExceeded, "Combined alpha plane exceeds the configured limit");
  Bytes out(a.size());
  // Adding 127 rounds the quotient to the nearest byte: 200 and 100 give 20127 / 255 = 78. 255
  // leaves the other value unchanged.
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = static_cast<std::uint8_t>((a[i] * b[i] + 127) / 255);
  return core::MakeValueResult(std::move(out));
}

core::Result<void> RemoveMatte(std::span<std::uint8_t> samples, std::uint32_t c, std::span<const std::uint8_t> alpha,
                               std::span<const double> matte) {
  std::uint64_t expected = 0;
  if ((c != 1 && c != 3) || matte.size() != c ||
      __builtin_mul_overflow(std::uint64_t{alpha.size()}, std::uint64_t{c}, &expected) || expected != samples.size()) {
    return MakeErrorResult(core::InvalidArgument, "Matte buffers or component counts do not match");
  }
  if (!std::all_of(matte.begin(), matte.end(), [](double m) { return std::isfinite(m) && m >= 0.0 && m <= 1.0; })) {
    return MakeErrorResult(core::MalformedPdf, "Matte components must be finite values in [0, 1]");
  }
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    std::uint8_t* pixel = &samples[i * c];
    // Full transparency holds no colour to recover, and the division by a below would be by zero.
    if (alpha[i] == 0) {
      std::fill(pixel, pixel + c, 0);
      continue;
    }
    const double a = alpha[i] / 255.0;
    // Inverts stored = a * colour + (1 - a) * matte. With alpha 51 (a = 0.2), matte 1 and a stored
    // 204 (0.8), the result is (0.8 - 0.8) / 0.2 = 0.
    for (std::uint32_t k = 0; k < c; ++k) pixel[k] = RoundByte((pixel[k] / 255.0 - (1.0 - a) * matte[k]) / a * 255.0);
  }
  return core::MakeValueResult();
}

core::Result<ImageSamplePlanes> ExpandBilevelSamples(std::span<const std::uint8_t> samples, double dmin, double dmax,
                                                     std::optional<std::pair<std::uint8_t, std::uint8_t>> key,
                                                     std::uint64_t limit) {
  if (!std::isfinite(dmin) || !std::isfinite(dmax)) {
    return MakeErrorResult(core::MalformedPdf, "Bilevel image Decode values must be finite");
  }
  if (samples.size() > limit) return MakeErrorResult(core::LimitExceeded, "Bilevel image samples exceed the configured limit");
  if (key && (key->first > key->second || key->second > 1)) {
    return MakeErrorResult(core::InvalidArgument, "Bilevel color-key range must be ordered and contain only 0 or 1");
  }
  // Only two values exist: both grey bytes are worked out once.
  const std::uint8_t grey[2] = {RoundByte(dmin * 255.0), RoundByte(dmax * 255.0)};
  ImageSamplePlanes planes;
  planes.samples.resize(samples.size());
  // Without a key the alpha plane stays empty, which is how the caller can tell that no mask was
  // made.
  if (key) planes.alpha.assign(samples.size(), 255);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::uint8_t e = samples[i];
    if (e > 1) return MakeErrorResult(core::InvalidArgument, "Bilevel image samples must contain only 0 or 1");
    planes.samples[i] = grey[e];
    // The key is compared with the raw sample, not with the decoded grey. With Decode 1 0 and key
    // (0, 0), a sample 0 becomes grey 255 with alpha 0.
    if (key && key->first <= e && e <= key->second) planes.alpha[i] = 0;
  }
  return core::MakeValueResult(std::move(planes));
}

}  // namespace nxpdf::pdf
