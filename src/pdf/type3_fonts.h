// Type 3 fonts of a resource dictionary: the font records with their glyph
// procedures and the d0/d1 metrics that open each procedure. The reader
// itself is Document::ReadType3FontResources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string_view>

#include "base/result.h"
#include "records/resources.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

inline constexpr std::size_t kMaxType3FontNesting = 128;

// One Type 3 font dictionary (or a reference to one) into its shared record.
// Fails with code 5 "Font is not Type3" for any other font. `path` holds the
// Type 3 font objects being built above this one; the caller has put this
// font's own number on it.
core::Result<std::shared_ptr<Type3FontResource>> BuildType3FontResource(Document& document, const Object& font,
                                                                        std::string_view name, std::size_t depth,
                                                                        std::set<std::uint32_t>& path);

// Reads the d0 or d1 operator that opens a glyph procedure into the glyph's
// metrics; nothing after that first operator is read.
core::Result<void> ReadType3GlyphMetrics(std::span<const std::uint8_t> procedure, Type3GlyphResource& glyph);

}  // namespace nxpdf::pdf
