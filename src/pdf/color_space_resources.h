// Colour-space resources: the /ColorSpace entries of a page, form, pattern
// or Type 3 font rewritten without indirect references and built into
// shared ContentColorSpace records; Separation and DeviceN spaces baked into
// sRGB tables over a tint grid; and the resolver for colour spaces given
// directly (image dictionaries, inline images) that runs in page workers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "color/content_color.h"
#include "records/resources.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

inline constexpr std::uint64_t kMaxColorSpaceNameDepth = 16;
inline constexpr const char* kDirectImageColorSpaceName = "_nxpdf_direct_image_color_space";

// Reads the /ColorSpace dictionary of `resources` into the object and
// resolved maps of `out`. Always succeeds; unusable entries are left out.
core::Result<void> ReadContentColorResources(Document& document, const Object& resources, ContentResources& out);

// One colour space given directly, whose names refer to `color_spaces` (may
// be null). Locks the document's mutex for the whole call.
std::shared_ptr<const ContentColorSpace> ResolveDirectImageColorSpace(Document& document, const Object& color_space,
                                                                      const PdfDictionary* color_spaces);
// A resolver bound to the document and a copy of `color_spaces` (may be
// null), for ContentResources::direct_color_space_resolver. The document
// must outlive it and not move.
DirectColorSpaceResolver MakeDirectColorSpaceResolver(Document& document, const PdfDictionary* color_spaces);

// The colour space rebuilt with its colour-defining parts direct:
// references resolved, CIE arrays as plain numbers, ICC profiles and
// Indexed lookups decoded; tint transforms left as they are. Names are looked
// up in `color_spaces` (may be null), at most 16 steps deep.
std::optional<Object> NormalizeColorSpaceObject(Document& document, const Object& object,
                                                const PdfDictionary* color_spaces, std::uint64_t depth);
std::optional<Object> NormalizeNumberArray(Document& document, const Object& object);

// A Separation or DeviceN space (already normalised) with its tint
// transform baked into a table.
core::Result<std::shared_ptr<const ContentColorSpace>> MakeSpecialContentColorSpace(Document& document,
                                                                                    const Object& space);

struct TintTable {
  std::vector<RgbColor> colors;
  std::uint64_t samples_per_input = 0;
};
core::Result<TintTable> BuildTintTable(Document& document, const Object& alternate, const Object& tint_transform,
                                       std::uint64_t inputs);

}  // namespace nxpdf::pdf
