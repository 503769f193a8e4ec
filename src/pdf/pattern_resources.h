// Patterns as resources: the builder of one tiling pattern. The Pattern
// dictionary reader, the shading-pattern reader and the tiling-pattern cycle
// guard are members of Document (document.h).
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string_view>

#include "base/result.h"
#include "records/resources.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

inline constexpr std::size_t kMaxPatternNesting = 128;

// Builds one tiling pattern (PatternType 1). Its own Pattern resources are
// read at depth + 1 with the same `path` of tiling patterns being read.
core::Result<std::shared_ptr<TilingPatternResource>> BuildTilingPatternResource(Document& document,
                                                                                const Object& pattern,
                                                                                std::string_view name,
                                                                                std::size_t depth,
                                                                                std::set<ObjectReference>& path);

}  // namespace nxpdf::pdf
