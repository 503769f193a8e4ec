// The PDF's metadata in the package: the fields Office defines go to the core
// properties ("docProps/core.xml"), the PDF-specific ones to custom
// properties ("docProps/custom.xml"). A part exists only when one of its
// fields is set, and only set fields are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "docx/model/document.h"

namespace nxpdf::docx {

// Any of title, creator, subject, keywords, creation date, modification
// date, language or document identifier.
bool HasCoreProperties(const DocumentProperties& properties);

// Any of creator tool, producer, rights, instance identifier, PDF version,
// trapped or metadata date.
bool HasCustomProperties(const DocumentProperties& properties);

std::string WriteCorePropertiesPart(const Document& document);
std::string WriteCustomPropertiesPart(const Document& document);

// Appends one user-defined property and advances the property id; an empty
// value writes nothing and keeps the id.
void WriteCustomProperty(std::string& xml, std::uint32_t& property_id, std::string_view name,
                         std::string_view value);

}  // namespace nxpdf::docx
