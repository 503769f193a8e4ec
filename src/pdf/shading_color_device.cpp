// Device-only shading colour model, used only while the full shading
// colour-space reader (shading_color_space.cpp) is not in the tree: it
// knows DeviceGray, DeviceRGB and DeviceCMYK and nothing else. The whole
// file compiles to nothing once the full reader is present.
#if !__has_include("shading_color_space.cpp")

#include <algorithm>
#include <cmath>
#include <string>

#include "image/color/srgb.h"
#include "pdf/document.h"
#include "pdf/shading_color_space.h"

namespace nxpdf::pdf {

// Only a ColorSpace that resolves to one of these names sets a count. Arrays and names defined in
// the resources, which are ignored here, leave the model as constructed.
ShadingColorModel BuildShadingColorModel(Document& document, const PdfDictionary& shading,
                                         const PdfDictionary* /*resources*/) {
  ShadingColorModel model;
  core::Result<const Object*> space = document.ResolveReference(FindPdfDictionaryValue(shading, "ColorSpace"), 0);
  const std::string* name = space ? AsPdfName(*space) : nullptr;
  if (name == nullptr) return model;
  if (*name == "DeviceGray" || *name == "G") model.component_count = 1;
  if (*name == "DeviceRGB" || *name == "RGB") model.component_count = 3;
  if (*name == "DeviceCMYK" || *name == "CMYK") model.component_count = 4;
  return model;
}

// The count selects the reading for one or three components. Too few values end in opaque black: a
// three-component model given two values matches no branch.
Rgba ConvertShadingColor(const ShadingColorModel& model, std::span<const double> components) {
  if (model.component_count == 1 && !components.empty()) {
    const std::uint8_t gray = UnitToByte(components[0]);
    return Rgba{gray, gray, gray, 255};
  }
  if (model.component_count == 3 && components.size() >= 3) {
    return Rgba{UnitToByte(components[0]), UnitToByte(components[1]), UnitToByte(components[2]), 255};
  }
  // The model's count isn't consulted here, so four values are read as CMYK even when the colour
  // space was not recognised.
  if (components.size() >= 4) {
    const RgbColor rgb = ConvertCmykPixelToRgb(UnitToByte(components[0]), UnitToByte(components[1]),
                                               UnitToByte(components[2]), UnitToByte(components[3]));
    return Rgba{rgb.red, rgb.green, rgb.blue, 255};
  }
  return Rgba{0, 0, 0, 255};
}

// Device colours need no later conversion, so grid and mesh colours are final RGB here, the same
// as single ones.
Rgba ConvertGridShadingColor(const ShadingColorModel& model, std::span<const double> components) {
  return ConvertShadingColor(model, components);
}

Rgba ConvertMeshShadingColor(const ShadingColorModel& model, std::span<const double> components) {
  return ConvertShadingColor(model, components);
}

// A missing entry means no extension at either end, while an entry of the wrong type or length
// gives nullopt, so the caller can tell the two apart.
std::optional<std::array<bool, 2>> ReadShadingExtend(Document& document, const PdfDictionary& shading) {
  const Object* value = FindPdfDictionaryValue(shading, "Extend");
  if (value == nullptr) return std::array<bool, 2>{false, false};
  core::Result<const Object*> resolved = document.ResolveReference(value, 0);
  const PdfArray* array = resolved ? AsPdfArray(*resolved) : nullptr;
  if (array == nullptr || array->size() != 2) return std::nullopt;
  std::array<bool, 2> extend{};
  for (std::size_t i = 0; i < 2; ++i) {
    core::Result<const Object*> element = document.ResolveReference(&(*array)[i], 0);
    std::optional<bool> flag = element ? AsPdfBoolean(*element) : std::nullopt;
    if (!flag) return std::nullopt;
    extend[i] = *flag;
  }
  return extend;
}

}  // namespace nxpdf::pdf

#endif
