// Reading the fonts of a resource dictionary into FontResource records, and
// the seam through which the embedded Type 1 and CFF programs reach the font
// program converters.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "fonts/sfnt_cmap.h"

namespace nxpdf::pdf {

class Document;
struct ContentResources;

// Limits of the metric arrays of CID fonts.
inline constexpr std::uint64_t kMaxWidthRangeSpan = 4194304;  // c_last - c of one /W range
inline constexpr std::uint64_t kMaxVerticalMetricEntries = 1000000;

// What a Type 1 or CFF program tells about itself.
struct EmbeddedProgramFacts {
  std::string family_name;  // FamilyName, else FontName
  std::string font_name;
  bool bold = false;
  bool italic = false;
  std::map<std::uint8_t, std::string> builtin_encoding;  // code -> glyph name
  // Filled by the conversion or the CFF parser only:
  std::vector<std::uint8_t> cff;
  std::vector<std::string> glyph_names;
  std::vector<std::uint16_t> advance_widths;
  std::array<double, 4> font_bbox{0.0, 0.0, 0.0, 0.0};
  bool cid_keyed = false;
  std::vector<std::uint32_t> charset;  // CID or SID per glyph
};

// What the wrapper of a CFF program as OpenType is given.
struct OpenTypeWrapRequest {
  std::string family_name;
  std::string font_name;
  bool bold = false;
  bool italic = false;
  std::array<std::int16_t, 4> bounding_box{0, -200, 1000, 800};
  std::vector<std::uint16_t> advance_widths;
  fonts::CmapMappings mappings;
};

// The font program converters live in the font layer and are built apart
// from the readers; the engine installs them here once at start-up. An
// empty function means the program kind is not converted: the font keeps
// its text and is set in its Word family.
struct FontProgramConverters {
  using Bytes = std::span<const std::uint8_t>;
  std::function<core::Result<EmbeddedProgramFacts>(Bytes)> inspect_type1;       // cleartext part only
  std::function<core::Result<EmbeddedProgramFacts>(Bytes)> convert_type1_to_cff;
  std::function<core::Result<EmbeddedProgramFacts>(Bytes)> parse_cff;
  std::function<core::Result<std::vector<std::uint8_t>>(Bytes, const OpenTypeWrapRequest&)> wrap_cff_as_opentype;
  // Turns the Type 3 fonts of the resources into Word programs and marks
  // the FontResource records it produces as from Type 3.
  std::function<void(Document&, ContentResources&)> convert_type3_fonts;
};

FontProgramConverters& InstalledFontProgramConverters();

}  // namespace nxpdf::pdf
