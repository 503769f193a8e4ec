// Smooth shadings (function-based, axial, radial, triangle and patch
// meshes) and shading patterns rendered into pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/result.h"
#include "layout/page.h"
#include "pdf/graphics/text_state.h"
#include "records/resources.h"

namespace nxpdf::pdf {

// A shading pattern painted inside the shape; the picture keeps the shape's
// paint order.
core::Result<layout::Image> RasterizeShadingPattern(const layout::Shape& shape, const ShadingPatternResource& pattern,
                                                    const ContentResources& resources, const TextState& state,
                                                    double page_height, layout::Page& page, std::size_t depth,
                                                    std::uint64_t byte_limit);

// The colour of a function parameter of a mesh: interpolated between the
// two nearest entries of the shading's ramp.
Rgba LookupShadingRamp(const ShadingResource& shading, double t);

// A point of a patch: where it lies in shading and in layout space, and its
// colour and function parameter.
struct PatchVertex {
  double x = 0.0;  // shading space
  double y = 0.0;
  double page_x = 0.0;  // layout space
  double page_y = 0.0;
  Rgba color{};
  double parameter = 0.0;
};

PatchVertex EvaluatePatchPoint(const ShadingResource& shading, const Matrix& ctm, double page_height,
                               const MeshPatch& patch, double s, double t);

// What subdivision needs besides the corners.
struct PatchSubdivision {
  const ShadingResource& shading;
  const Matrix& ctm;
  double page_height;
  const MeshPatch& patch;
  std::vector<MeshTriangle>& triangles;
  std::size_t limit;  // the most triangles the list may hold
};

// Cuts the part (s0, t0)-(s1, t1) of the patch into triangles until it is
// flat within a quarter pixel and 1.5 colour levels (at least two levels,
// at most eight); false when the triangle limit stopped it.
bool SubdividePatch(const PatchSubdivision& work, double s0, double t0, double s1, double t1, const PatchVertex& e00,
                    const PatchVertex& e10, const PatchVertex& e11, const PatchVertex& e01, int depth);

// False when the list already holds `limit` triangles.
bool AppendMeshTriangle(std::vector<MeshTriangle>& triangles, std::size_t limit, const PatchVertex& v1,
                        const PatchVertex& v2, const PatchVertex& v3);

}  // namespace nxpdf::pdf
