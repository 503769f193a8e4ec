// The colour space of a shading, read once per shading into a model that
// turns component values into RGBA: Indexed, Separation and DeviceN spaces
// become ready-made RGBA tables (no tint transform runs afterwards), CIE and
// ICC-based spaces keep their parameters or profile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "color/srgb.h"
#include "records/color_space.h"
#include "records/resources.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

inline constexpr std::uint64_t kMaxShadingColorSpaceDepth = 8;

struct ShadingColorModel {
  std::uint64_t component_count = 0;  // 0: unsupported
  std::vector<Rgba> indexed_palette;
  std::vector<Rgba> separation_table;  // 256 entries
  std::vector<Rgba> devicen_table;     // devicen_grid_size ^ devicen_inputs entries
  std::uint64_t devicen_inputs = 0;
  std::uint64_t devicen_grid_size = 0;
  std::optional<CalGrayParameters> calgray;
  std::optional<CalRgbParameters> calrgb;
  std::optional<LabParameters> lab;
  std::vector<std::uint8_t> icc_profile;
  std::vector<double> icc_ranges;  // minimum, maximum per component
};

// The ColorSpace entry of a shading dictionary; component_count 0 when it
// cannot be used. `resources` may be null (no named spaces).
ShadingColorModel BuildShadingColorModel(Document& document, const PdfDictionary& shading,
                                         const PdfDictionary* resources);

// One shading colour to RGBA (alpha 255).
Rgba ConvertShadingColor(const ShadingColorModel& model, std::span<const double> components);
// Twins that leave encoded component bytes for a later batch conversion:
// the grid twin for CalGray, CalRGB, Lab and ICC-based spaces, the mesh twin
// for Lab and ICC-based spaces.
Rgba ConvertGridShadingColor(const ShadingColorModel& model, std::span<const double> components);
Rgba ConvertMeshShadingColor(const ShadingColorModel& model, std::span<const double> components);
// Multilinear interpolation in the DeviceN table.
Rgba InterpolateDeviceNColor(const ShadingColorModel& model, std::span<const double> components);

// A device, CIE or ICC-based shading space (or the base/alternate of an
// Indexed, Separation or DeviceN one) whose parameters the converters
// accept; none otherwise. Names are looked up in the ColorSpace dictionary
// of `resources`, at most 8 steps deep.
std::optional<AlternateColorSpace> ReadShadingAlternateColorSpace(Document& document, const Object& object,
                                                                  const PdfDictionary* resources,
                                                                  std::uint64_t depth);

// values holds k samples of space.components values each; k RGBA colours,
// or none when the count is no multiple or a conversion fails.
std::optional<std::vector<Rgba>> ConvertAlternateSamples(const AlternateColorSpace& space,
                                                         std::span<const double> values);
// The component value an Indexed lookup byte stands for in the base space.
double IndexedComponentValue(const AlternateColorSpace& space, std::size_t component, std::uint8_t byte);

// The /Extend entry: (false, false) when absent; none when it is not an
// array of exactly two booleans.
std::optional<std::array<bool, 2>> ReadShadingExtend(Document& document, const PdfDictionary& shading);

}  // namespace nxpdf::pdf
