// Marked-content property lists as resources: the entries of a Properties
// dictionary that the content interpreter's BDC operator needs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/resources.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

// Most property lists one resource dictionary may hold.
inline constexpr std::size_t kMaxMarkedContentProperties = 100000;
inline constexpr std::size_t kMaxTextStringEntryBytes = 65536;


// Stores a property list that carries ActualText or Alt, or whose optional
// content hides its marked content; the others need nothing later.
core::Result<void> ReadMarkedContentProperties(Document& document, const Object& resources, ContentResources& out);

}  // namespace nxpdf::pdf
