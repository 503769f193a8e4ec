#include "color/srgb.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "image/cmyk.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using Bytes = std::vector<std::uint8_t>;

struct Xyz {
  double x, y, z;
};

double RescaleBlack(double v, double black, double white) {
  return black > 0.0 && black < white ? (v - black) * white / (white - black) : v;
}

std::uint8_t EncodeSrgbExact(double linear);

// EncodeSrgbComponent is monotone, so it is fully described by the 255
// smallest linear values that reach the bytes 1..255. Found once by
// bisection on the exact function, they let whole pictures encode by a
// binary search instead of a power per channel, with identical results.
struct SrgbThresholds {
  static constexpr int kBuckets = 4096;
  std::array<double, 256> start{};  // start[k - 1] for byte k; start[255] beyond 1
  // The byte at i / kBuckets: a value in bucket i lies between it and the
  // byte of bucket i + 1, at most a step or two away.
  std::array<std::uint8_t, kBuckets + 1> bucket{};
  SrgbThresholds() {
    for (int k = 1; k <= 255; ++k) {
      double lo = 0.0, hi = 1.0;  // Encode(lo) < k <= Encode(hi)
      while (true) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) break;
        (EncodeSrgbExact(mid) >= k ? hi : lo) = mid;
      }
      start[k - 1] = hi;
    }
    start[255] = 2.0;
    for (int i = 0; i <= kBuckets; ++i) bucket[i] = Count(static_cast<double>(i) / kBuckets, 0);
  }
  // The number of thresholds at or below v, searching up from byte `from`.
  std::uint8_t Count(double v, int from) const {
    while (from < 255 && start[from] <= v) ++from;
    return static_cast<std::uint8_t>(from);
  }
};

std::uint8_t EncodeSrgbFast(double linear) {
  static const SrgbThresholds table;
  if (!(linear > 0.0)) return 0;  // NaN and negatives are black
  if (linear >= 1.0) return 255;
  return table.Count(linear, table.bucket[static_cast<int>(linear * SrgbThresholds::kBuckets)]);
}

// The shared last step of the CIE converters: black-point rescaling, the
// matrix, the sRGB transfer function.
void WriteXyz(Xyz xyz, const std::array<double, 3>& black, const std::array<double, 3>& white, const Matrix3& m,
              std::uint8_t* out) {
  const double x = RescaleBlack(xyz.x, black[0], white[0]);
  const double y = RescaleBlack(xyz.y, black[1], white[1]);
  const double z = RescaleBlack(xyz.z, black[2], white[2]);
  out[0] = EncodeSrgbFast(m[0] * x + m[1] * y + m[2] * z);
  out[1] = EncodeSrgbFast(m[3] * x + m[4] * y + m[5] * z);
  out[2] = EncodeSrgbFast(m[6] * x + m[7] * y + m[8] * z);
}

bool BlackPointValid(const std::array<double, 3>& black) {
  return std::all_of(black.begin(), black.end(), [](double v) { return std::isfinite(v) && v >= 0.0; });
}

double LabInverse(double t) { return t > 6.0 / 29.0 ? t * t * t : (t - 4.0 / 29.0) * 108.0 / 841.0; }

// Owners for the Little CMS handles, so every path frees them.
struct ContextCloser {
  void operator()(cmsContext c) const { cmsDeleteContext(c); }
};
struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformCloser {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using ContextHandle = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextCloser>;
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;
using TransformHandle = std::unique_ptr<void, TransformCloser>;

void IgnoreCmsError(cmsContext, cmsUInt32Number, const char*) {}

}  // namespace

std::uint8_t EncodeSrgbComponent(double linear) { return EncodeSrgbExact(linear); }

namespace {

std::uint8_t EncodeSrgbExact(double linear) {
  double v = linear;
  if (!(v <= 1.0)) v = v > 1.0 ? 1.0 : 0.0;  // NaN becomes black
  if (v < 0.0) v = 0.0;
  const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::clamp(std::llround(e * 255.0), 0LL, 255LL));
}

}  // namespace

std::optional<Matrix3> InvertMatrix3(const Matrix3& m) {
  const double c00 = m[4] * m[8] - m[5] * m[7];
  const double c01 = m[5] * m[6] - m[3] * m[8];
  const double c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  const double inv = 1.0 / det;
  return Matrix3{c00 * inv,
                 (m[2] * m[7] - m[1] * m[8]) * inv,
                 (m[1] * m[5] - m[2] * m[4]) * inv,
                 c01 * inv,
                 (m[0] * m[8] - m[2] * m[6]) * inv,
                 (m[2] * m[3] - m[0] * m[5]) * inv,
                 c02 * inv,
                 (m[1] * m[6] - m[0] * m[7]) * inv,
                 (m[0] * m[4] - m[1] * m[3]) * inv};
}

core::Result<Matrix3> BuildXyzToSrgbMatrix(const std::array<double, 3>& w) {
  const bool valid = std::all_of(w.begin(), w.end(), [](double v) { return std::isfinite(v) && v >= 0.0; }) &&
                     w[0] > 0.0 && std::fabs(w[1] - 1.0) <= 1e-6 && w[2] > 0.0;
  if (!valid) return MakeErrorResult(core::MalformedPdf, "Calibrated color space has an invalid WhitePoint");
  const Matrix3 primaries{0.64, 0.30, 0.15, 0.33, 0.60, 0.06, 0.03, 0.10, 0.79};
  const auto inverse = InvertMatrix3(primaries);
  if (!inverse) return MakeErrorResult(core::Internal, "Unable to construct the sRGB primary matrix");
  const Matrix3& p = *inverse;
  const double s[3] = {p[0] * w[0] + p[1] * w[1] + p[2] * w[2], p[3] * w[0] + p[4] * w[1] + p[5] * w[2],
                       p[6] * w[0] + p[7] * w[1] + p[8] * w[2]};
  Matrix3 n = primaries;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) n[row * 3 + column] *= s[column];
  }
  const auto result = InvertMatrix3(n);
  if (!result) return MakeErrorResult(core::MalformedPdf, "Calibrated color space has a singular WhitePoint matrix");
  return core::MakeValueResult(*result);
}

core::Result<void> CheckColorOutputLimit(std::uint64_t pixels, std::uint64_t limit) {
  if (pixels > limit / 3) return MakeErrorResult(core::LimitExceeded, "Color conversion exceeds the configured output limit");
  return core::MakeValueResult();
}

RgbColor ConvertCmykPixelToRgb(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
  std::uint8_t out[3];
  CmykToRgbLookup(out, c, m, y, k);
  return RgbColor{out[0], out[1], out[2]};
}

core::Result<Bytes> ConvertCalGraySamples(std::span<const std::uint8_t> samples, const CalGrayParameters& p,
                                          std::uint64_t limit) {
  if (!std::isfinite(p.gamma) || p.gamma <= 0.0 || !BlackPointValid(p.black_point)) {
    return MakeErrorResult(core::MalformedPdf, "CalGray has invalid Gamma or BlackPoint values");
  }
  auto matrix = BuildXyzToSrgbMatrix(p.white_point);
  if (!matrix) return core::PropagateError<Bytes>(matrix);
  if (auto limited = CheckColorOutputLimit(samples.size(), limit); !limited) return core::PropagateError<Bytes>(limited);
  // A grey pixel depends on its byte alone: 256 colours cover every picture.
  std::uint8_t table[256][3];
  for (int s = 0; s < 256; ++s) {
    const double a = std::pow(s / 255.0, p.gamma);
    WriteXyz({a * p.white_point[0], a * p.white_point[1], a * p.white_point[2]}, p.black_point, p.white_point,
             *matrix, table[s]);
  }
  Bytes out(samples.size() * 3);
  std::uint8_t* o = out.data();
  for (const std::uint8_t s : samples) {
    o[0] = table[s][0];
    o[1] = table[s][1];
    o[2] = table[s][2];
    o += 3;
  }
  return core::MakeValueResult(std::move(out));
}

core::Result<Bytes> ConvertCalRgbSamples(std::span<const std::uint8_t> samples, const CalRgbParameters& p,
                                         std::uint64_t limit) {
  const bool valid = samples.size() % 3 == 0 && BlackPointValid(p.black_point) &&
                     std::all_of(p.gamma.begin(), p.gamma.end(), [](double g) { return std::isfinite(g) && g > 0.0; }) &&
                     std::all_of(p.matrix.begin(), p.matrix.end(), [](double v) { return std::isfinite(v); });
  if (!valid) return MakeErrorResult(core::MalformedPdf, "CalRGB has invalid samples, Gamma, Matrix, or BlackPoint values");
  auto matrix = BuildXyzToSrgbMatrix(p.white_point);
  if (!matrix) return core::PropagateError<Bytes>(matrix);
  const std::uint64_t pixels = samples.size() / 3;
  if (auto limited = CheckColorOutputLimit(pixels, limit); !limited) return core::PropagateError<Bytes>(limited);
  // The three powers of a pixel come from per-channel tables.
  double gamma_table[3][256];
  for (int c = 0; c < 3; ++c) {
    for (int s = 0; s < 256; ++s) gamma_table[c][s] = std::pow(s / 255.0, p.gamma[c]);
  }
  const auto& a = p.matrix;  // XA YA ZA XB YB ZB XC YC ZC
  Bytes out(pixels * 3);
  for (std::uint64_t i = 0; i < pixels; ++i) {
    const double a1 = gamma_table[0][samples[3 * i]];
    const double a2 = gamma_table[1][samples[3 * i + 1]];
    const double a3 = gamma_table[2][samples[3 * i + 2]];
    WriteXyz({a[0] * a1 + a[3] * a2 + a[6] * a3, a[1] * a1 + a[4] * a2 + a[7] * a3, a[2] * a1 + a[5] * a2 + a[8] * a3},
             p.black_point, p.white_point, *matrix, &out[3 * i]);
  }
  return core::MakeValueResult(std::move(out));
}

core::Result<Bytes> ConvertLabSamples(std::span<const std::uint8_t> samples, const LabParameters& p,
                                      std::uint64_t limit) {
  const auto& r = p.range;
  const bool valid = samples.size() % 3 == 0 && BlackPointValid(p.black_point) &&
                     std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); }) && r[0] < r[1] &&
                     r[2] < r[3];
  if (!valid) return MakeErrorResult(core::MalformedPdf, "Lab has invalid samples, BlackPoint, or Range values");
  auto matrix = BuildXyzToSrgbMatrix(p.white_point);
  if (!matrix) return core::PropagateError<Bytes>(matrix);
  const std::uint64_t pixels = samples.size() / 3;
  if (auto limited = CheckColorOutputLimit(pixels, limit); !limited) return core::PropagateError<Bytes>(limited);
  Bytes out(pixels * 3);
  const auto& w = p.white_point;
  for (std::uint64_t i = 0; i < pixels; ++i) {
    const double l = samples[3 * i] / 255.0 * 100.0;
    const double a = r[0] + samples[3 * i + 1] / 255.0 * (r[1] - r[0]);
    const double b = r[2] + samples[3 * i + 2] / 255.0 * (r[3] - r[2]);
    const double m = (l + 16.0) / 116.0;
    WriteXyz({w[0] * LabInverse(m + a / 500.0), w[1] * LabInverse(m), w[2] * LabInverse(m - b / 200.0)},
             p.black_point, w, *matrix, &out[3 * i]);
  }
  return core::MakeValueResult(std::move(out));
}

core::Result<Bytes> ConvertDeviceCmykSamples(std::span<const std::uint8_t> samples, std::uint64_t limit) {
  if (samples.size() % 4 != 0) return MakeErrorResult(core::MalformedPdf, "DeviceCMYK sample count is not divisible by four");
  const std::uint64_t pixels = samples.size() / 4;
  if (auto limited = CheckColorOutputLimit(pixels, limit); !limited) return core::PropagateError<Bytes>(limited);
  Bytes out(pixels * 3);
  const std::uint8_t* in = samples.data();
  std::uint8_t* o = out.data();
  for (std::uint64_t i = 0; i < pixels; ++i, in += 4, o += 3) CmykToRgbLookup(o, in[0], in[1], in[2], in[3]);
  return core::MakeValueResult(std::move(out));
}

namespace {

// A transform from one profile, with the context that owns it.
struct IccTransform {
  ContextHandle context;
  TransformHandle transform;
};

// Builds the transform of `profile` for `components`-channel input, with
// ConvertIccBasedSamples's errors.
core::Result<std::shared_ptr<const IccTransform>> BuildIccTransform(std::span<const std::uint8_t> profile,
                                                                    std::uint32_t components) {
  using Shared = std::shared_ptr<const IccTransform>;
  // A context of its own per transform: no error text leaks from the library.
  ContextHandle context(cmsCreateContext(nullptr, nullptr));
  if (!context) return MakeErrorResult(core::Internal, "Unable to create an ICC conversion context");
  cmsSetLogErrorHandlerTHR(context.get(), IgnoreCmsError);
  ProfileHandle source(cmsOpenProfileFromMemTHR(context.get(), profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  ProfileHandle target(cmsCreate_sRGBProfileTHR(context.get()));
  if (!source || !target) return MakeErrorResult(core::MalformedPdf, "Unable to open the PDF ICC profile");
  cmsUInt32Number format = 0;
  switch (cmsGetColorSpace(source.get())) {
    case cmsSigGrayData: format = components == 1 ? TYPE_GRAY_8 : 0; break;
    case cmsSigRgbData: format = components == 3 ? TYPE_RGB_8 : 0; break;
    case cmsSigCmykData: format = components == 4 ? TYPE_CMYK_8 : 0; break;
    case cmsSigLabData: format = components == 3 ? TYPE_Lab_8 : 0; break;
    default: break;
  }
  if (format == 0) return MakeErrorResult(core::Unsupported, "ICC profile color model does not match its PDF N entry");
  // Without the one-pixel cache a transform may serve several page workers at once.
  TransformHandle transform(cmsCreateTransformTHR(context.get(), source.get(), format, target.get(), TYPE_RGB_8,
                                                  INTENT_RELATIVE_COLORIMETRIC,
                                                  cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
  if (!transform) return MakeErrorResult(core::Unsupported, "Unable to create a transform for the PDF ICC profile");
  auto built = std::make_shared<IccTransform>();
  built->transform = std::move(transform);  // the profiles may close: the transform keeps what it needs
  built->context = std::move(context);
  return core::MakeValueResult(Shared(std::move(built)));
}

// Transforms by profile bytes and channel count. Building one (opening the
// profile and optimising its pipeline) costs far more than converting a
// picture, and a document repeats a few profiles under many colour-space
// objects: one paper converts 314 pictures and colours through two profiles.
// The most recently used transforms are kept, within a count and a size of
// kept profile bytes; failures are not kept.
class IccTransformCache {
 public:
  static constexpr std::size_t kMaxEntries = 16;
  static constexpr std::uint64_t kMaxProfileBytes = 16'777'216;

  using Shared = std::shared_ptr<const IccTransform>;

  core::Result<Shared> Get(std::span<const std::uint8_t> profile, std::uint32_t components) {
    {
      const std::lock_guard lock(mutex_);
      if (const Shared* kept = Find(profile, components)) return core::MakeValueResult(*kept);
    }
    // Built outside the lock, so workers meeting new profiles do not wait on each other.
    core::Result<Shared> built = BuildIccTransform(profile, components);
    if (!built || profile.size() > kMaxProfileBytes) return built;
    const std::lock_guard lock(mutex_);
    // Another worker may have kept the same profile meanwhile: one entry serves both.
    if (const Shared* kept = Find(profile, components)) return core::MakeValueResult(*kept);
    entries_.insert(entries_.begin(), Entry{Bytes(profile.begin(), profile.end()), components, *built});
    std::uint64_t kept_bytes = 0;
    for (const Entry& entry : entries_) kept_bytes += entry.profile.size();
    while (entries_.size() > kMaxEntries || kept_bytes > kMaxProfileBytes) {
      kept_bytes -= entries_.back().profile.size();
      entries_.pop_back();
    }
    return built;
  }

 private:
  struct Entry {
    Bytes profile;
    std::uint32_t components;
    Shared transform;
  };

  // The kept transform of the profile, moved to the front; null when none.
  // Called under the lock.
  const Shared* Find(std::span<const std::uint8_t> profile, std::uint32_t components) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->components == components && std::ranges::equal(it->profile, profile)) {
        std::rotate(entries_.begin(), it, it + 1);
        return &entries_.front().transform;
      }
    }
    return nullptr;
  }

  std::mutex mutex_;
  std::vector<Entry> entries_;  // most recently used first
};

IccTransformCache& SharedIccTransforms() {
  static IccTransformCache cache;
  return cache;
}

}  // namespace

core::Result<Bytes> ConvertIccBasedSamples(std::span<const std::uint8_t> samples, std::uint32_t components,
                                           std::span<const std::uint8_t> profile, std::uint64_t limit) {
  if (components == 0 || samples.size() % components != 0 || profile.empty() ||
      profile.size() > std::numeric_limits<std::uint32_t>::max()) {
    return MakeErrorResult(core::MalformedPdf, "ICCBased color data or profile is invalid");
  }
  const std::uint64_t pixels = samples.size() / components;
  if (pixels >= (std::uint64_t{1} << 32)) {
    return MakeErrorResult(core::LimitExceeded, "ICC color conversion pixel count exceeds the codec limit");
  }
  if (auto limited = CheckColorOutputLimit(pixels, limit); !limited) return core::PropagateError<Bytes>(limited);
  core::Result<std::shared_ptr<const IccTransform>> transform = SharedIccTransforms().Get(profile, components);
  if (!transform) return core::PropagateError<Bytes>(transform);
  Bytes out(pixels * 3, 0);
  if (pixels > 0) {
    cmsDoTransform((*transform)->transform.get(), samples.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
  }
  return core::MakeValueResult(std::move(out));
}

}  // namespace nxpdf::pdf
