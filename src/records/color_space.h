// The resolved form of a PDF colour space, shared by pointer between
// resources, interpreter states and page workers, plus the parameter records
// of the CIE-based families. Parsing and conversion live elsewhere; this
// header holds the records and the process-wide device spaces.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace nxpdf::pdf {

struct RgbColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

struct CalGrayParameters {
  std::array<double, 3> white_point{1.0, 1.0, 1.0};
  std::array<double, 3> black_point{0.0, 0.0, 0.0};
  double gamma = 1.0;
};

struct CalRgbParameters {
  std::array<double, 3> white_point{1.0, 1.0, 1.0};
  std::array<double, 3> black_point{0.0, 0.0, 0.0};
  std::array<double, 3> gamma{1.0, 1.0, 1.0};
  // Row by row.
  std::array<double, 9> matrix{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
};

struct LabParameters {
  std::array<double, 3> white_point{1.0, 1.0, 1.0};
  std::array<double, 3> black_point{0.0, 0.0, 0.0};
  // amin, amax, bmin, bmax.
  std::array<double, 4> range{-100.0, 100.0, -100.0, 100.0};
};

enum ContentColorSpaceKind : std::int32_t {
  kDeviceGray = 0,
  kDeviceRgb = 1,
  kDeviceCmyk = 2,
  kCalGray = 3,
  kCalRgb = 4,
  kLab = 5,
  kIccBased = 6,
  kIndexed = 7,
  kSeparation = 8,
  kDeviceN = 9,
  kPattern = 10,
};

// Colours an ICC-based space has converted, by pixel bytes (defined with the
// conversion).
struct IccColorMemo;

// Immutable once handed out; every holder keeps a
// std::shared_ptr<const ContentColorSpace>.
struct ContentColorSpace {
  ContentColorSpaceKind kind = kDeviceGray;
  std::uint64_t components = 1;
  CalGrayParameters cal_gray;
  CalRgbParameters cal_rgb;
  LabParameters lab;
  std::vector<std::uint8_t> icc_profile;
  std::vector<std::pair<double, double>> icc_ranges;  // (minimum, maximum) per component
  std::vector<RgbColor> color_table;
  std::uint64_t grid_size = 0;
  std::shared_ptr<const ContentColorSpace> base;
  // Opening a profile and building its transform costs far more than the
  // transform, and a page sets the same few colours again and again. Set
  // by the parser of an ICC-based space; it serves only while icc_profile
  // is still the buffer it was made for, so a copy given another profile
  // converts afresh.
  std::shared_ptr<IccColorMemo> icc_memo;
};

// The process-wide device spaces, made on first use: every call returns the
// same record, so states using the same device space compare equal by pointer.
std::shared_ptr<const ContentColorSpace> GetDeviceGrayColorSpace();
// The plain Pattern space: no base, no components.
std::shared_ptr<const ContentColorSpace> GetPatternColorSpace();
// "DeviceGray"/"G", "DeviceRGB"/"RGB", "DeviceCMYK"/"CMYK", compared exactly;
// null for any other name.
std::shared_ptr<const ContentColorSpace> GetDeviceColorSpace(std::string_view name);

}  // namespace nxpdf::pdf
