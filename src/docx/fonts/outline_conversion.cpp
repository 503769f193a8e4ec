#include "docx/fonts/outline_conversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <map>
#include <set>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "docx/fonts/contour_collector.h"
#include "fonts/sfnt_cmap.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_glyph_edits.h"
#include "fonts/sfnt_outline.h"

namespace nxpdf::docx {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxProgramBytes = 67108864;
constexpr std::uint64_t kMaxPointBudget = 12582912;
constexpr std::uint64_t kMaxGlyphPoints = 65535;
constexpr FT_Int32 kUnscaledLoad = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
constexpr FT_Int32 kOutlineLoad = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;

core::ErrorResult Fail(core::ErrorCode code, std::string message) {
  return core::MakeErrorResult(code, std::move(message));
}

// A FreeType library with the faces opened in it, all released together.
class FreeTypeSession {
 public:
  FreeTypeSession() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~FreeTypeSession() {
    for (auto it = faces_.rbegin(); it != faces_.rend(); ++it) FT_Done_Face(*it);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  FreeTypeSession(const FreeTypeSession&) = delete;
  FreeTypeSession& operator=(const FreeTypeSession&) = delete;

  bool ready() const { return library_ != nullptr; }
  FT_Face Open(std::span<const std::uint8_t> bytes) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) return nullptr;
    faces_.push_back(face);
    return face;
  }

 private:
  FT_Library library_ = nullptr;
  std::vector<FT_Face> faces_;
};

std::optional<FT_Pos> UnscaledAdvance(FT_Face face, FT_UInt glyph) {
  if (FT_Load_Glyph(face, glyph, kUnscaledLoad) != 0) return std::nullopt;
  return face->glyph->metrics.horiAdvance;
}

core::Result<Bytes> ConvertTrueType(std::span<const std::uint8_t> program, FT_Face face, std::uint16_t glyph_count,
                                    double* space_advance_em) {
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    return Fail(core::MalformedPdf, "Embedded font has no Unicode charmap");
  }
  fonts::UnicodeGlyphMap unicode;
  FT_UInt glyph = 0;
  for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph)) {
    if (code > 0x10FFFF || glyph >= glyph_count) return Fail(core::MalformedPdf, "Invalid embedded Unicode mapping");
    unicode.emplace(static_cast<std::uint32_t>(code), static_cast<std::uint16_t>(glyph));
  }
  const FT_UShort units_per_em = face->units_per_EM;

  if (auto space = unicode.find(0x20); space != unicode.end()) {
    if (space_advance_em != nullptr && units_per_em > 0) {
      if (auto advance = UnscaledAdvance(face, space->second)) {
        *space_advance_em = static_cast<double>(*advance) / units_per_em;
      }
    }
    auto repaired = fonts::RemoveEmptyGlyphRecords(program);
    if (!repaired) return repaired;
    return fonts::AdjustOs2CodePageRanges(*repaired, unicode);
  }

  // No space: one is added, as wide as the font suggests.
  std::map<FT_Pos, std::uint64_t> histogram;
  std::uint64_t counted = 0;
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    auto advance = UnscaledAdvance(face, static_cast<FT_UInt>(g));
    if (!advance) return Fail(core::MalformedPdf, "Unable to read embedded glyph metrics");
    if (*advance >= 1 && *advance <= 65535) {
      ++histogram[*advance];
      ++counted;
    }
  }
  std::int64_t advance = units_per_em / 4;
  if (auto n = unicode.find(0x6E); n != unicode.end()) {
    if (auto n_advance = UnscaledAdvance(face, n->second)) advance = std::clamp<std::int64_t>(*n_advance / 2, 0, 65535);
  }
  if (FT_IS_FIXED_WIDTH(face) && counted > 0) {
    // The most frequent advance; the map's order makes the smallest win a tie.
    auto common = histogram.begin();
    for (auto it = histogram.begin(); it != histogram.end(); ++it) {
      if (it->second > common->second) common = it;
    }
    if (common->second * 10 >= counted * 9) advance = common->first;
  }
  auto extended = fonts::ExtendFontWithBlankGlyph(
      program, unicode, static_cast<std::int16_t>(static_cast<std::uint16_t>(advance)));
  if (!extended) return extended;
  if (space_advance_em != nullptr && units_per_em > 0) {
    *space_advance_em = static_cast<double>(advance) / units_per_em;
  }
  unicode[0x20] = glyph_count;
  auto repaired = fonts::RemoveEmptyGlyphRecords(*extended);
  if (!repaired) return repaired;
  return fonts::AdjustOs2CodePageRanges(*repaired, unicode);
}

// The CFF outlines of an "OTTO" program as flattened TrueType glyphs in the
// same program (which the template writer turns into a TrueType one).
core::Result<Bytes> ConvertCffOutlines(std::span<const std::uint8_t> program, FreeTypeSession& session, FT_Face face,
                                       std::uint16_t glyph_count, std::uint64_t byte_budget) {
  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  if (head == nullptr || head->Units_Per_EM == 0 || face->units_per_EM == 0) {
    return Fail(core::MalformedPdf, "CFF font has invalid outline units");
  }
  const FT_ULong cff_tag = FT_MAKE_TAG('C', 'F', 'F', ' ');
  FT_ULong cff_length = 0;
  if (FT_Load_Sfnt_Table(face, cff_tag, 0, nullptr, &cff_length) != 0 || cff_length == 0 ||
      cff_length > kMaxProgramBytes) {
    return Fail(core::MalformedPdf, "Unable to read CFF outlines");
  }
  Bytes cff(cff_length);
  if (FT_Load_Sfnt_Table(face, cff_tag, 0, cff.data(), &cff_length) != 0) {
    return Fail(core::MalformedPdf, "Unable to read CFF outline data");
  }
  FT_Face cff_face = session.Open(cff);
  if (cff_face == nullptr) return Fail(core::MalformedPdf, "Unable to decode standalone CFF");
  FT_Bool cid_keyed = 0;
  if (FT_Get_CID_Is_Internally_CID_Keyed(cff_face, &cid_keyed) != 0) cid_keyed = 0;
  // A stand-alone CID-keyed face counts CIDs, not glyphs, and loads by CID.
  if ((!cid_keyed && cff_face->num_glyphs != face->num_glyphs) ||
      FT_Set_Char_Size(cff_face, 0, static_cast<FT_F26Dot6>(head->Units_Per_EM) * 64, 72, 72) != 0) {
    return Fail(core::MalformedPdf, "Unable to normalize CFF outline units");
  }

  std::set<std::uint16_t> private_use_glyphs;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    for (FT_ULong code = 0xE000; code <= 0xF8FF; ++code) {
      if (const FT_UInt g = FT_Get_Char_Index(face, code); g != 0) {
        private_use_glyphs.insert(static_cast<std::uint16_t>(g));
      }
    }
  }

  const std::uint64_t point_budget = std::min(byte_budget / 8, kMaxPointBudget);
  std::uint64_t total = 0;
  std::vector<fonts::TrueTypeGlyphOutline> glyphs;
  glyphs.reserve(glyph_count);
  for (FT_UInt g = 0; g < glyph_count; ++g) {
    FT_UInt load_index = g;
    if (cid_keyed) {
      FT_UInt cid = 0;
      if (FT_Get_CID_From_Glyph_Index(face, g, &cid) != 0) {
        return Fail(core::MalformedPdf, "Unable to resolve CFF glyph CID");
      }
      load_index = cid;
    }
    if (FT_Load_Glyph(cff_face, load_index, kOutlineLoad) != 0 ||
        cff_face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
      return Fail(core::MalformedPdf, "Unable to decode CFF outline for glyph " + std::to_string(g));
    }
    OutlineContourCollector collector;
    collector.scale = 1.0 / 64.0;
    collector.point_budget = std::min(kMaxGlyphPoints, point_budget > total ? point_budget - total : 0);
    const FT_Error decomposed = CollectOutlineContours(cff_face->glyph->outline, collector);
    if (collector.captured) std::rethrow_exception(collector.captured);
    if (decomposed != 0) {
      return Fail(core::LimitExceeded, "CFF outline budget exceeded at glyph " + std::to_string(g) + " after " +
                                           std::to_string(total) + " points");
    }
    if (FT_Outline_Get_Orientation(&cff_face->glyph->outline) == FT_ORIENTATION_POSTSCRIPT) {
      ReverseContours(collector.contours);
    }
    total += collector.point_count;
    if (total > point_budget) return Fail(core::LimitExceeded, "CFF outline point count exceeds the resource limit");
    glyphs.push_back(std::move(collector.contours));
  }
  return fonts::ReplaceGlyphsInOutlineTemplate(program, glyphs, private_use_glyphs, {}, false);
}

bool IsCffProgram(std::span<const std::uint8_t> program) {
  return program.size() >= 4 && std::memcmp(program.data(), "OTTO", 4) == 0;
}

}  // namespace

core::Result<Bytes> ConvertEmbeddedFontOutlines(std::span<const std::uint8_t> program, double* space_advance_em,
                                                std::uint64_t byte_budget) {
  if (space_advance_em != nullptr) *space_advance_em = 0.0;
  if (program.size() > kMaxProgramBytes) {
    return Fail(core::LimitExceeded, "Embedded font exceeds the resource limit");
  }
  auto summary = fonts::ParseSfntTableDirectory(program);
  if (!summary) return core::PropagateError<Bytes>(summary);
  if (!summary->embedding_permitted) {
    return Fail(core::Unsupported, "Font embedding permissions forbid outline conversion");
  }

  core::Result<Bytes> converted = Fail(core::Internal, "");
  {
    FreeTypeSession session;
    if (!session.ready()) return Fail(core::Internal, "Unable to initialize font outline decoder");
    FT_Face face = session.Open(program);
    if (face == nullptr) return Fail(core::MalformedPdf, "Unable to decode OpenType/CFF outlines");
    if (face->num_glyphs != summary->glyph_count || face->num_glyphs <= 0) {
      return Fail(core::MalformedPdf, "CFF and SFNT glyph counts disagree");
    }
    if (!IsCffProgram(program)) return ConvertTrueType(program, face, summary->glyph_count, space_advance_em);
    converted = ConvertCffOutlines(program, session, face, summary->glyph_count, byte_budget);
  }
  if (!converted) return converted;
  // The template writer always gives a TrueType program, so this second
  // pass takes the TrueType path: the space glyph, repairs and code pages.
  if (IsCffProgram(*converted)) return Fail(core::Internal, "Converted CFF outlines are still CFF");
  return ConvertEmbeddedFontOutlines(*converted, space_advance_em, byte_budget);
}

}  // namespace nxpdf::docx
