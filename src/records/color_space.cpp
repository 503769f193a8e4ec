/*
 * Hands out shared, read-only records for the device and Pattern spaces, each built on first use
 * and kept for the life of the process. Lookup by name goes through the same gray getter, so both
 * routes give the same pointer.
 */
#include "records/color_space.h"

namespace nxpdf::pdf {
namespace {

// Fills the record while it is still mutable; the return type then makes it const for every
// holder.
std::shared_ptr<const ContentColorSpace> MakeSharedSpace(ContentColorSpaceKind kind,
                                                         std::uint64_t components) {
  auto space = std::make_shared<ContentColorSpace>();
  space->kind = kind;
  space->components = components;
  return space;
}

}  // namespace

// Function-local statics: built once, thread-safe, and never changed, so the
// page workers share them without locks.
std::shared_ptr<const ContentColorSpace> GetDeviceGrayColorSpace() {
  static const std::shared_ptr<const ContentColorSpace> space = MakeSharedSpace(kDeviceGray, 1);
  return space;
}

std::shared_ptr<const ContentColorSpace> GetPatternColorSpace() {
  static const std::shared_ptr<const ContentColorSpace> space = MakeSharedSpace(kPattern, 0);
  return space;
}

std::shared_ptr<const ContentColorSpace> GetDeviceColorSpace(std::string_view name) {
  static const std::shared_ptr<const ContentColorSpace> rgb = MakeSharedSpace(kDeviceRgb, 3);
  static const std::shared_ptr<const ContentColorSpace> cmyk = MakeSharedSpace(kDeviceCmyk, 4);
  if (name == "DeviceGray" || name == "G") return GetDeviceGrayColorSpace();
  if (name == "DeviceRGB" || name == "RGB") return rgb;
  if (name == "DeviceCMYK" || name == "CMYK") return cmyk;
  // Pattern is not matched here either; it has its own getter.
  return nullptr;
}

}  // namespace nxpdf::pdf
