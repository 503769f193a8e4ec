// Document metadata text: language tags, trapping states and dates in the
// forms the Word core properties use, and the XMP packet of the catalog's
// /Metadata stream (decoded, parsed by a small bounded XML reader of our
// own that refuses DTDs and external entities, and read for fifteen
// properties).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/document_properties.h"

namespace nxpdf::pdf {

std::optional<std::string> NormalizeLanguageTag(std::string_view text);
std::optional<std::string> NormalizeXmpDate(std::string_view text);
std::string CollapseXmlWhitespace(std::string_view text);

core::Result<std::string> DecodeXmpText(std::string_view packet, std::uint64_t limit);
core::Result<std::string> DecodeXmlCharacterData(std::string_view text, std::uint64_t limit);

struct XmpXmlAttribute {
  std::string namespace_name;
  std::string local_name;
  std::string value;
};

struct XmpXmlNode {
  std::string namespace_name;
  std::string local_name;
  std::vector<XmpXmlAttribute> attributes;
  std::vector<std::uint64_t> children;
  std::string text;
};

core::Result<std::vector<XmpXmlNode>> ParseXmpXml(std::string_view text, std::uint64_t limit);

struct DocumentMetadata {
  DocumentProperties properties;
  std::vector<std::string> warnings;
};

inline constexpr std::uint64_t kMaxMetadataTextBytes = 1048576;

core::Result<DocumentMetadata> ParseXmpMetadata(std::string_view packet, std::uint64_t limit);

}  // namespace nxpdf::pdf
