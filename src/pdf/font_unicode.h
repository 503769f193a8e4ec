// Font reader steps around Unicode: loading a font's ToUnicode CMap with the
// CMaps it builds on, reading CIDSystemInfo, turning Unicode texts into cmap
// entries of an embedded program, and applying a Type 0 font's encoding
// CMap name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "fonts/sfnt_cmap.h"
#include "pdf/document.h"
#include "syntax/object.h"
#include "records/resources.h"

namespace nxpdf::pdf {

// --- ToUnicode loading ------------------------------------------------------

inline constexpr std::size_t kMaxToUnicodeDepth = 32;
inline constexpr std::size_t kMaxToUnicodeEntries = 1000000;

// Loads one font's /ToUnicode value (a name or a stream, possibly built on
// others through /UseCMap or usecmap) into the font's ToUnicode map. Bases
// are merged first, so a CMap overrides what it builds on. Entries merged
// before a failure stay in the font. One loader per font.
class ToUnicodeLoader {
 public:
  ToUnicodeLoader(Document& document, FontResource& font) : document_(document), font_(font) {}

  // Guards depth (at most 32) and reference cycles, then LoadToUnicodeCMap.
  core::Result<void> LoadInheritedToUnicodeCMap(const Object& base, std::size_t depth);
  // Loads one CMap (a name or a stream) and everything it builds on.
  core::Result<void> LoadToUnicodeCMap(const Object& base, std::size_t depth);

 private:
  Document& document_;
  FontResource& font_;
  // Object numbers of the referenced CMaps on the chain being loaded.
  std::set<std::uint32_t> path_;
};

struct CidSystemInfo {
  std::string registry;
  std::string ordering;
  std::int64_t supplement = 0;
  std::uint32_t collection = 0;
};

// The CIDSystemInfo of a CIDFont or embedded CMap dictionary; none when it is
// absent or unusable (texts of 1 to 64 bytes from 33 to 126, an integer
// supplement from 0 to 1,000,000). Never fails.
std::optional<CidSystemInfo> ReadCidSystemInfo(Document& document, const PdfDictionary& dictionary);

// --- Unicode cmap entries -----------------------------------------------------

// Up to two scalars of a UTF-8 text: count, validity (false for ill-formed
// UTF-8, surrogates, overlong forms, values above U+10FFFF, truncation) and
// overflow (more than two scalars).
struct Utf8Scalars {
  std::array<std::uint32_t, 2> scalars{};
  std::size_t count = 0;
  bool valid = true;
  bool overflow = false;
};
Utf8Scalars DecodeUtf8Scalars(std::string_view text);

// Sets `result` to (base, selector) when the text is exactly one variation
// sequence; leaves it unchanged otherwise.
void FindVariationSequence(std::string_view text, std::optional<std::pair<std::uint32_t, std::uint32_t>>& result);

// Builds the Unicode cmap entries of one embedded program and raises the
// flags that the font reader turns into warnings.
struct FontCmapEntryBuilder {
  explicit FontCmapEntryBuilder(fonts::CmapMappings& target) : mappings(target) {}

  fonts::CmapMappings& mappings;
  // CID to glyph: the CID itself when `identity`, else `cid_to_gid`.
  bool identity = true;
  std::vector<std::uint16_t> cid_to_gid;
  std::uint32_t glyph_count = 0;

  bool unrepresentable = false;
  bool outside_glyph_count = false;
  bool several_glyphs = false;

  // A CID font's code: its Unicode text and CID. U+FFFD and U+FFFF are
  // ignored silently; a glyph id beyond the program raises
  // `outside_glyph_count` and makes no entry.
  void AddCidUnicodeMapping(std::string_view text, std::uint32_t cid, bool report);
  // A code of a simple TrueType font whose glyph is known: the CID rules
  // without the glyph-count check, and every unusable text is reported.
  void AddSimpleGlyphUnicodeMapping(std::string_view text, std::uint16_t glyph);
  // A glyph of a CID-keyed CFF program: a lone U+FFFD or U+FFFF counts as
  // unrepresentable here.
  void AddGlyphUnicodeMapping(std::string_view text, std::uint16_t glyph, bool report);

 private:
  // Adds the scalar or variation-sequence key unless present; a present key
  // with another glyph raises `several_glyphs`.
  void Insert(const Utf8Scalars& decoded, std::uint16_t glyph);
};

// Applies the name of an encoding CMap (a Type 0 font's /Encoding or an
// embedded CMap's base) and tracks the character collection it implies.
struct EncodingCMapNameTracker {
  explicit EncodingCMapNameTracker(FontResource& target) : font(target) {}

  FontResource& font;
  std::uint32_t collection = 0;
  bool recorded = false;
  bool conflict = false;
  bool identity_encoding = false;

  // True for a predefined CMap name, "Identity-H" and "Identity-V".
  bool ApplyEncodingCMapName(std::string_view name);
  // Notes one collection named along the CMap chain: the first is held, a
  // different one turns the tracker to conflict for good.
  void Track(std::uint32_t implied);
};

}  // namespace nxpdf::pdf
