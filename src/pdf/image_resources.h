// The seam through which the image reader reaches the colour-space reader
// and the colour converters, which are built apart from it. The engine
// installs them once at start-up; an empty function means that family is
// not available: device spaces, Indexed over DeviceRGB and DeviceCMYK work
// without any of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "records/color_space.h"
#include "records/resources.h"

namespace nxpdf::pdf {

class Document;

struct ImageColorServices {
  using Bytes = std::vector<std::uint8_t>;
  using Samples = std::span<const std::uint8_t>;
  // Reads /ColorSpace of a resource dictionary into the two colour-space
  // maps of `out`.
  std::function<void(Document&, const Object& resources, ContentResources& out)> read_color_resources;
  // Builds a colour space given directly, its names looked up in the
  // resources' /ColorSpace dictionary (may be null); null when unusable.
  std::function<std::shared_ptr<const ContentColorSpace>(Document&, const Object& color_space,
                                                         const PdfDictionary* color_spaces)>
      resolve_direct;
  // One pixel (one byte per component) of a Separation or DeviceN space.
  std::function<core::Result<RgbColor>(const ContentColorSpace&, Samples pixel)> convert_special_pixel;
  std::function<core::Result<Bytes>(Samples, const CalGrayParameters&, std::uint64_t limit)> convert_cal_gray;
  std::function<core::Result<Bytes>(Samples, const CalRgbParameters&, std::uint64_t limit)> convert_cal_rgb;
  std::function<core::Result<Bytes>(Samples, const LabParameters&, std::uint64_t limit)> convert_lab;
  std::function<core::Result<Bytes>(Samples, std::uint32_t components, std::span<const std::uint8_t> profile,
                                    std::uint64_t limit)>
      convert_icc_based;
};

ImageColorServices& InstalledImageColorServices();

// /Decode of the image dictionary on 8-bit samples of a device colour space;
// nothing without /Decode.
core::Result<void> ApplyImageDecode(Document& document, const PdfDictionary& image, std::uint32_t components,
                                    std::span<std::uint8_t> samples);
// /Decode on Lab samples: each byte goes through its Decode pair and is
// stored again as a byte over L 0..100 and over the Lab Range for a and b.
core::Result<void> ApplyLabImageDecode(Document& document, const PdfDictionary& image, const LabParameters& lab,
                                       std::uint32_t components, std::span<std::uint8_t> samples);
// The /Range of an ICCBased space on 8-bit samples, mapped like /Decode;
// an empty range does nothing.
core::Result<void> ApplyIccBasedRange(std::span<const double> range, std::uint32_t components,
                                      std::span<std::uint8_t> samples);

}  // namespace nxpdf::pdf
