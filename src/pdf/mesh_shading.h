// Mesh shadings (types 4 to 7): the bit-packed vertex data of a shading
// stream becomes the triangle or patch list of a ShadingResource, with every
// colour already RGBA (or, with a Function, a parameter t over the record's
// 256-colour table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "records/resources.h"
#include "pdf/shading_color_space.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

inline constexpr std::size_t kMaxMeshTriangles = 1000000;
inline constexpr std::size_t kMaxMeshPatches = 100000;
inline constexpr std::int64_t kMaxVerticesPerRow = 1000000;
// Bytes one triangle and one patch are charged against the decoded-stream
// limit.
inline constexpr std::uint64_t kMeshTriangleBytes = 88;
inline constexpr std::uint64_t kMeshPatchBytes = 304;

// Reads a shading of type 4 to 7; none for any defect, nothing kept.
std::optional<ShadingResource> ReadMeshShading(Document& document, const Object& shading, std::int32_t type,
                                               const ShadingColorModel& model);

// Converts colours that the shading colour model left as raw component
// bytes (CIE-based and ICC-based spaces) in one call; `include_calibrated`
// also takes CalGray and CalRGB (the function-based grid leaves those raw
// too). False when the conversion fails or exceeds `limit`.
bool ConvertDeferredShadingColors(const ShadingColorModel& model, const std::vector<Rgba*>& colors,
                                  bool include_calibrated, std::uint64_t limit);

}  // namespace nxpdf::pdf
