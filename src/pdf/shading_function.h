// Readers for shading data: the two-input sampled functions of
// function-based shadings and the bit fields of mesh shading streams.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

struct SampledFunction2D {
  std::array<double, 4> domain{};  // x0, x1, y0, y1
  std::array<std::uint32_t, 2> size{};
  std::uint64_t outputs = 0;
  std::array<double, 4> encode{};
  std::vector<double> decode;
  std::vector<double> range;
  // outputs x size[0] x size[1] values in stream order, each within [0, 1].
  std::vector<double> samples;
};

// A type 0 function stream with two inputs and `outputs` outputs; none for
// anything else (Order 3, an unusual BitsPerSample, a degenerate Domain...).
std::optional<SampledFunction2D> ReadSampledShadingFunction2D(Document& document, const Object& function,
                                                              std::uint64_t outputs);

struct MeshBitReader {
  std::span<const std::uint8_t> data;
  std::uint64_t position = 0;  // in bits, most significant bit first
};

// The next `count` bits (at most 32) as an unsigned value; none, without
// moving, when fewer remain.
std::optional<std::uint32_t> ReadMeshBits(MeshBitReader& reader, std::uint32_t count);

}  // namespace nxpdf::pdf
