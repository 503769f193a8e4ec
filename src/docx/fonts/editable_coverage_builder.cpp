#include "docx/fonts/editable_coverage_builder.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "fonts/sfnt_cmap.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_freetype.h"
#include "fonts/sfnt_unicode_cmap.h"

namespace nxpdf::docx {
namespace {

constexpr std::size_t kMaxProgramBytes = 67108864;
constexpr std::size_t kMaxKeptCodePoints = 128;
constexpr int kMaxCharmaps = 64;
constexpr std::uint64_t kMaxMappingsRead = 524288;
constexpr std::size_t kMaxMappingsKept = 131072;

bool IsUnicodeScalar(FT_ULong code) { return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }

}  // namespace

core::Result<EditableFontCoverage> BuildEditableFontCoverage(std::span<const std::uint8_t> program,
                                                             const std::set<std::uint32_t>& kept_code_points) {
  using R = core::Result<EditableFontCoverage>;
  if (program.size() > kMaxProgramBytes || kept_code_points.size() > kMaxKeptCodePoints) {
    return core::MakeErrorResult(core::LimitExceeded, "Editable font coverage exceeds its resource limit");
  }
  auto summary = fonts::ParseSfntTableDirectory(program);
  if (!summary) return core::PropagateError<EditableFontCoverage>(summary);
  if (!summary->embedding_permitted || !summary->editable_embedding_permitted || summary->no_subsetting ||
      summary->cff_outlines) {
    return core::MakeErrorResult(core::Unsupported, "Editable TrueType cmap preparation is not permitted");
  }

  fonts::FreeTypeFace holder(program);
  FT_Face face = holder.get();
  if (face == nullptr) {
    // The holder cannot tell the two failures apart; a library of our own can.
    FT_Library probe = nullptr;
    if (FT_Init_FreeType(&probe) != 0) {
      return core::MakeErrorResult(core::Internal, "Unable to initialize editable font coverage decoder");
    }
    FT_Done_FreeType(probe);
    return core::MakeErrorResult(core::MalformedPdf, "Unable to decode editable font coverage");
  }
  if (face->num_charmaps > kMaxCharmaps || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    return core::MakeErrorResult(core::Unsupported, "Editable font requires a bounded Unicode cmap");
  }
  FT_CharMap selected = face->charmap;

  fonts::UnicodeGlyphMap unicode;
  std::uint64_t read = 0;
  std::vector<FT_CharMap> order{selected};
  for (int i = 0; i < face->num_charmaps; ++i) order.push_back(face->charmaps[i]);
  for (std::size_t i = 0; i < order.size(); ++i) {
    FT_CharMap charmap = order[i];
    const FT_Long format = FT_Get_CMap_Format(charmap);
    if (charmap->encoding != FT_ENCODING_UNICODE || (format != 4 && format != 12) ||
        FT_Set_Charmap(face, charmap) != 0) {
      return core::MakeErrorResult(core::Unsupported, "Unverified editable font charmap kind retained");
    }
    const bool first = i == 0;
    FT_UInt glyph = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph)) {
      if (++read > kMaxMappingsRead || !IsUnicodeScalar(code) || glyph >= summary->glyph_count) {
        return core::MakeErrorResult(core::LimitExceeded,
                                     "Editable font Unicode coverage is invalid or exceeds its budget");
      }
      const auto scalar = static_cast<std::uint32_t>(code);
      if (first) {
        if (unicode.size() >= kMaxMappingsKept) {
          return core::MakeErrorResult(core::LimitExceeded, "Editable font mapping count exceeds its budget");
        }
        unicode.emplace(scalar, static_cast<std::uint16_t>(glyph));
      } else if (auto it = unicode.find(scalar); it == unicode.end() || it->second != glyph) {
        return core::MakeErrorResult(core::Unsupported, "Conflicting editable font Unicode mappings retained");
      }
    }
  }
  if (FT_Set_Charmap(face, selected) != 0) {
    return core::MakeErrorResult(core::MalformedPdf, "Unable to select editable font Unicode cmap");
  }

  EditableFontCoverage coverage;
  coverage.covers_printable_ascii = true;
  for (std::uint32_t code = 0x20; code <= 0x7E; ++code) {
    if (!unicode.contains(code)) coverage.covers_printable_ascii = false;
  }
  for (std::uint32_t code = 0x21; code <= 0x7E; ++code) {
    auto it = unicode.find(code);
    if (it == unicode.end() || kept_code_points.contains(code)) continue;
    if (FT_Load_Glyph(face, it->second, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP |
                                            FT_LOAD_IGNORE_TRANSFORM) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
      return core::MakeErrorResult(core::Unsupported, "Unverified editable font outline retained");
    }
    if (face->glyph->outline.n_points == 0 && face->glyph->outline.n_contours == 0) {
      coverage.removed_code_points.push_back(code);
      unicode.erase(it);
    }
  }
  if (!coverage.removed_code_points.empty()) {
    auto rebuilt = fonts::ConvertSymbolFontToUnicode(program, unicode);
    if (!rebuilt) return core::PropagateError<EditableFontCoverage>(rebuilt);
    coverage.rebuilt_program = std::move(*rebuilt);
    fonts::CmapMappings mappings;
    mappings.unicode = std::move(unicode);
    auto cmap = fonts::BuildOpenTypeCmap(mappings, summary->glyph_count);
    if (!cmap) return core::PropagateError<EditableFontCoverage>(cmap);
    coverage.cmap_table = std::move(*cmap);
  }
  return R::Value(std::move(coverage));
}

}  // namespace nxpdf::docx
