/*
 * Finds a glyph for each requested character code of a simple PDF font. It first collects the
 * font's cmap subtables and post names, then tries for each request the cmap subtables in the
 * preferred order, the post glyph name, the request's Unicode value matched against post names,
 * and finally the fallback character. A later source is used only while no glyph has been found.
 * Lookup errors abort the whole call, whereas a code that merely has no glyph is left out of the
 * result.
 */
#include "fonts/sfnt_simple_glyphs.h"

#include <array>
#include <bitset>
#include <set>
#include <utility>
#include <vector>

#include "fonts/glyph_names.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_post.h"

namespace nxpdf::fonts {
namespace {

using Glyph = std::optional<std::uint16_t>;
using Pair = std::pair<std::uint16_t, std::uint16_t>;

// Platform and encoding pairs; Windows full-repertoire (3, 10) stands ahead of (3, 1), which
// covers only the basic plane.
constexpr Pair kUnicodePreferences[] = {{3, 10}, {3, 1}, {0, 4}, {0, 6}, {0, 3}, {0, 2}, {0, 1}, {0, 0}};
constexpr Pair kSymbolPreference[] = {{3, 0}};
constexpr Pair kMacPreference[] = {{1, 0}};

enum Strategy { kUnicode, kMac, kSymbol };

}  // namespace

core::Result<SfntSimpleGlyphMap> ResolveSfntSimpleGlyphs(std::span<const std::uint8_t> program,
                                                         std::span<const SfntSimpleGlyphRequest> requests,
                                                         SfntSimpleCharmapPreference preference) {
  using Out = SfntSimpleGlyphMap;
  if (requests.size() > 256) {
    return core::MakeErrorResult(core::InvalidArgument, "A simple PDF font cannot request more than 256 character codes");
  }
  auto summary = ParseSfntTableDirectory(program);
  if (!summary) return core::PropagateError<Out>(summary);
  const std::uint16_t g_count = summary->glyph_count;
  if (g_count == 0) {
    return core::MakeErrorResult(core::MalformedPdf, "Embedded simple TrueType font has no usable maxp glyph count");
  }
  auto cmap = FindSfntTable(program, "cmap");
  if (!cmap) return core::PropagateError<Out>(cmap);
  std::vector<CmapEncodingRecord> records;
  // A font without a cmap continues with no records, so its post names can still resolve codes.
  if (*cmap) {
    auto parsed = ParseCmapEncodingRecords(**cmap);
    if (!parsed) return core::PropagateError<Out>(parsed);
    records = std::move(*parsed);
  }
  const auto unicode = SelectCmapSubtable(records, kUnicodePreferences);
  const auto symbol = SelectCmapSubtable(records, kSymbolPreference);
  const auto mac = SelectCmapSubtable(records, kMacPreference);
  const auto format14 = FindVariationSubtable(records);

  auto post_names = ReadPostGlyphNames(program, g_count);
  if (!post_names) return core::PropagateError<Out>(post_names);
  std::map<std::uint32_t, std::uint16_t> post_unicode;
  // Holds characters that several post names assign to different glyphs. If two names mean the
  // same character but belong to glyphs 12 and 40, neither is preferred and the lookup below gives
  // up on that character.
  std::set<std::uint32_t> ambiguous;
  for (const auto& [name, glyph] : *post_names) {
    // Glyph 0 is the missing-glyph shape, so a name pointing at it proves nothing.
    if (glyph == 0) continue;
    const auto scalar = GlyphNameToScalar(name);
    if (!scalar) continue;
    auto [it, inserted] = post_unicode.try_emplace(*scalar, glyph);
    if (!inserted && it->second != glyph) ambiguous.insert(*scalar);
  }

  Out out;
  out.has_unicode_subtable = unicode.has_value();
  out.has_symbol_subtable = symbol.has_value();
  out.has_mac_subtable = mac.has_value();
  out.has_post_glyph_names = !post_names->empty();

  std::array<Strategy, 3> order;
  switch (preference) {
    case SfntSimpleCharmapPreference::UnicodeMacSymbol: order = {kUnicode, kMac, kSymbol}; break;
    case SfntSimpleCharmapPreference::UnicodeSymbolMac: order = {kUnicode, kSymbol, kMac}; break;
    // Symbol first; Unicode comes last for any preference not handled above.
    default: order = {kSymbol, kMac, kUnicode}; break;
  }

  std::bitset<256> seen;
  for (const SfntSimpleGlyphRequest& request : requests) {
    // Results are keyed by code, so a second request for the same code would overwrite the first
    // one's glyph.
    if (seen.test(request.code)) {
      return core::MakeErrorResult(core::InvalidArgument,
                                   "Simple TrueType glyph requests contain a duplicate character code");
    }
    seen.set(request.code);
    Glyph glyph;
    for (Strategy strategy : order) {
      if (glyph) break;
      core::Result<Glyph> looked = core::MakeValueResult(Glyph{});
      if (strategy == kUnicode) {
        // Variation sequences are looked up only here; the Mac and symbol branches skip such
        // requests because their subtables cannot express a selector.
        if (request.variation) {
          looked = LookupBoundedVariationGlyph(format14, unicode, g_count, *request.variation);
        } else if (unicode && request.unicode) {
          looked = LookupBoundedCmapGlyph(g_count, *unicode, *request.unicode);
        }
      } else if (strategy == kMac) {
        if (!request.variation && mac && request.mac_code) {
          looked = LookupBoundedCmapGlyph(g_count, *mac, *request.mac_code);
        }
      } else if (!request.variation && symbol) {
        // Symbol fonts often place their codes in the private use area, so code 0x41 is tried as
        // 0x0041, 0xF041, 0xF141 and 0xF241.
        for (std::uint32_t base : {0x0000u, 0xF000u, 0xF100u, 0xF200u}) {
          looked = LookupBoundedCmapGlyph(g_count, *symbol, base + request.code);
          // Stops on an error as well as on a hit, so that a later base cannot hide the error from
          // the check below.
          if (!looked || *looked) break;
        }
      }
      if (!looked) return core::PropagateError<Out>(looked);
      glyph = *looked;
    }
    if (!glyph && !request.glyph_name.empty() && request.glyph_name != ".notdef") {
      auto it = post_names->find(request.glyph_name);
      if (it != post_names->end() && it->second != 0) {
        glyph = it->second;
        out.used_post = true;
      }
    }
    if (!glyph && request.unicode) {
      // The ambiguity is recorded even if the fallback below still finds a glyph.
      if (ambiguous.count(*request.unicode) != 0) {
        out.met_ambiguous_post_unicode = true;
      } else if (auto it = post_unicode.find(*request.unicode); it != post_unicode.end()) {
        glyph = it->second;
        out.used_post = true;
        out.used_post_unicode = true;
      }
    }
    // Last resort: the request's substitute character, looked up through the Unicode subtable and
    // never through post names.
    if (!glyph) {
      core::Result<Glyph> looked = core::MakeValueResult(Glyph{});
      if (request.fallback_variation) {
        looked = LookupBoundedVariationGlyph(format14, unicode, g_count, *request.fallback_variation);
      } else if (unicode && request.fallback_unicode) {
        looked = LookupBoundedCmapGlyph(g_count, *unicode, *request.fallback_unicode);
      }
      if (!looked) return core::PropagateError<Out>(looked);
      glyph = *looked;
    }
    // Codes resolved to glyph 0 are omitted, so callers see them as unmapped.
    if (glyph && *glyph != 0) out.glyphs[request.code] = *glyph;
  }
  // One mapped code is enough for success; an empty request list also ends here.
  if (out.glyphs.empty()) {
    return core::MakeErrorResult(core::Unsupported,
                                 "Embedded simple TrueType font has no provable PDF character-code to glyph mapping");
  }
  return core::MakeValueResult(std::move(out));
}

}  // namespace nxpdf::fonts
