#include "docx/fonts/stroke_outlines.h"

#include <cmath>
#include <exception>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include "docx/fonts/contour_collector.h"
#include "docx/fonts/outline_conversion.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_outline.h"

namespace nxpdf::docx {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxProgramBytes = 67108864;
constexpr std::uint64_t kFontPointBudget = 4194304;
constexpr std::uint64_t kMaxGlyphPoints = 65535;
constexpr std::uint64_t kConversionBudget = 33554432;

core::ErrorResult Fail(core::ErrorCode code, const char* message) { return core::MakeErrorResult(code, message); }

// Half away from zero, as FreeType's fixed-point entries are meant.
FT_Fixed ToFixed(double value) { return static_cast<FT_Fixed>(std::round(value * 65536.0)); }

// Everything FreeType hands out here, released on every path.
struct StrokerSession {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Stroker stroker = nullptr;
  FT_Glyph glyph = nullptr;
  StrokerSession() = default;
  StrokerSession(const StrokerSession&) = delete;
  StrokerSession& operator=(const StrokerSession&) = delete;
  ~StrokerSession() {
    if (glyph != nullptr) FT_Done_Glyph(glyph);
    if (stroker != nullptr) FT_Stroker_Done(stroker);
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

FT_Stroker_LineCap CapOf(std::int32_t cap) {
  return cap == 1 ? FT_STROKER_LINECAP_ROUND : cap == 2 ? FT_STROKER_LINECAP_SQUARE : FT_STROKER_LINECAP_BUTT;
}
FT_Stroker_LineJoin JoinOf(std::int32_t join) {
  return join == 1   ? FT_STROKER_LINEJOIN_ROUND
         : join == 2 ? FT_STROKER_LINEJOIN_BEVEL
                     : FT_STROKER_LINEJOIN_MITER_FIXED;
}

struct StrokeSpace {
  FT_Matrix forward{};
  FT_Matrix inverse{};
  bool identity = true;
};

// The refusals that come before the stroker: the pen and the transform
// must be ones the filled border can stand for.
core::Result<StrokeSpace> CheckStrokeInputs(std::span<const std::uint8_t> program, double radius_ratio,
                                            const GlyphStrokePaint& paint, const GlyphStrokeTransform& transform) {
  const double entries[4] = {transform.a, transform.b, transform.c, transform.d};
  for (double e : entries) {
    if (!std::isfinite(e) || std::fabs(e) > 4.0) return Fail(core::Unsupported, "Unbounded glyph stroke-space transform");
  }
  const double determinant = transform.a * transform.d - transform.b * transform.c;
  if (!std::isfinite(determinant) || determinant < 0.25 || determinant > 16.0) {
    return Fail(core::Unsupported, "Singular or reflected glyph stroke space");
  }
  if (!std::isfinite(radius_ratio) || radius_ratio <= 0.0 || radius_ratio > 0.025 ||
      !std::isfinite(paint.miter_limit) || paint.miter_limit < 1.0 || paint.miter_limit > 1000.0 ||
      !paint.dash_array.empty() || program.size() > kMaxProgramBytes) {
    return Fail(core::Unsupported, "Filled stroke font parameters are not representable");
  }
  StrokeSpace space;
  space.forward = {ToFixed(transform.a), ToFixed(transform.b), ToFixed(transform.c), ToFixed(transform.d)};
  space.inverse = {ToFixed(transform.d / determinant), ToFixed(-transform.b / determinant),
                   ToFixed(-transform.c / determinant), ToFixed(transform.a / determinant)};
  space.identity = transform.a == 1.0 && transform.b == 0.0 && transform.c == 0.0 && transform.d == 1.0;
  return core::MakeValueResult(space);
}

// Opens the program in `s` and checks that its face can be stroked.
core::Result<FT_UShort> OpenStrokeFace(std::span<const std::uint8_t> program, StrokerSession& s) {
  auto summary = fonts::ParseSfntTableDirectory(program);
  if (!summary) return core::PropagateError<FT_UShort>(summary);
  if (!summary->embedding_permitted) return Fail(core::Unsupported, "Font permissions forbid outline adaptation");
  if (FT_Init_FreeType(&s.library) != 0) {
    s.library = nullptr;
    return Fail(core::Internal, "Cannot initialize glyph stroker");
  }
  if (FT_New_Memory_Face(s.library, program.data(), static_cast<FT_Long>(program.size()), 0, &s.face) != 0) {
    s.face = nullptr;
    return Fail(core::MalformedPdf, "Cannot decode filled stroke font");
  }
  FT_Face face = s.face;
  const FT_UShort units_per_em = face->units_per_EM;
  if (units_per_em == 0 || face->num_glyphs < 1 || face->num_glyphs > 65535 || FT_HAS_MULTIPLE_MASTERS(face) ||
      FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(units_per_em) * 64, 72, 72) != 0) {
    return Fail(core::Unsupported, "Unsupported stroke font face");
  }
  return core::MakeValueResult(units_per_em);
}

FT_Fixed StrokeRadius(FT_UShort units_per_em, double radius_ratio) {
  return static_cast<FT_Fixed>(std::round(units_per_em * radius_ratio * 64.0));
}

}  // namespace

std::optional<GlyphStrokeSetup> StrokeSetupOf(std::span<const std::uint8_t> program, double radius_ratio,
                                              const GlyphStrokePaint& paint, const GlyphStrokeTransform& transform) {
  const auto space = CheckStrokeInputs(program, radius_ratio, paint, transform);
  if (!space) return std::nullopt;
  StrokerSession s;
  const auto units_per_em = OpenStrokeFace(program, s);
  if (!units_per_em) return std::nullopt;
  const FT_Matrix& f = space->forward;
  const FT_Matrix& i = space->inverse;
  return GlyphStrokeSetup{StrokeRadius(*units_per_em, radius_ratio),
                          CapOf(paint.line_cap),
                          JoinOf(paint.line_join),
                          ToFixed(paint.miter_limit),
                          space->identity ? 1 : 0,
                          f.xx, f.xy, f.yx, f.yy,
                          i.xx, i.xy, i.yx, i.yy};
}

core::Result<Bytes> AdaptStrokeFontOutlines(std::span<const std::uint8_t> program, double radius_ratio,
                                            const GlyphStrokePaint& paint, const GlyphStrokeTransform& transform) {
  const auto space = CheckStrokeInputs(program, radius_ratio, paint, transform);
  if (!space) return core::PropagateError<Bytes>(space);
  const FT_Matrix& forward = space->forward;
  const FT_Matrix& inverse = space->inverse;
  const bool identity = space->identity;

  std::vector<fonts::TrueTypeGlyphOutline> glyphs;
  {
    StrokerSession s;
    const auto units_per_em = OpenStrokeFace(program, s);
    if (!units_per_em) return core::PropagateError<Bytes>(units_per_em);
    FT_Face face = s.face;
    if (FT_Stroker_New(s.library, &s.stroker) != 0) {
      s.stroker = nullptr;
      return Fail(core::Internal, "Cannot allocate glyph stroker");
    }
    FT_Stroker_Set(s.stroker, StrokeRadius(*units_per_em, radius_ratio), CapOf(paint.line_cap), JoinOf(paint.line_join), ToFixed(paint.miter_limit));

    std::uint64_t total = 0;
    glyphs.reserve(static_cast<std::size_t>(face->num_glyphs));
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP |
                                                           FT_LOAD_IGNORE_TRANSFORM) != 0 ||
          face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return Fail(core::Unsupported, "Cannot adapt non-outline glyph");
      }
      if (face->glyph->outline.n_points == 0) {
        glyphs.emplace_back();
        continue;
      }
      if (!identity) FT_Outline_Transform(&face->glyph->outline, &forward);
      if (FT_Get_Glyph(face->glyph, &s.glyph) != 0) {
        s.glyph = nullptr;
        return Fail(core::Internal, "Cannot copy glyph outline");
      }
      // The call replaces the glyph (the source one is destroyed), even when
      // it fails.
      if (FT_Glyph_StrokeBorder(&s.glyph, s.stroker, 0, 1) != 0 || s.glyph == nullptr ||
          s.glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return Fail(core::Unsupported, "Cannot stroke glyph outside border");
      }
      FT_Outline& border = reinterpret_cast<FT_OutlineGlyph>(s.glyph)->outline;
      if (!identity) FT_Outline_Transform(&border, &inverse);
      OutlineContourCollector collector;
      collector.scale = 1.0 / 64.0;
      collector.point_budget = std::min(kMaxGlyphPoints, kFontPointBudget > total ? kFontPointBudget - total : 0);
      const FT_Error decomposed = CollectOutlineContours(border, collector);
      if (collector.captured) std::rethrow_exception(collector.captured);
      if (decomposed != 0) return Fail(core::LimitExceeded, "Filled stroke outline budget exceeded");
      if (FT_Outline_Get_Orientation(&border) == FT_ORIENTATION_POSTSCRIPT) ReverseContours(collector.contours);
      FT_Done_Glyph(s.glyph);
      s.glyph = nullptr;
      total += collector.point_count;
      if (total > kFontPointBudget) return Fail(core::LimitExceeded, "Filled stroke outline budget exceeded");
      glyphs.push_back(std::move(collector.contours));
    }
  }
  auto replaced = fonts::ReplaceGlyphsInOutlineTemplate(program, glyphs, {}, {}, true);
  if (!replaced) return replaced;
  return ConvertEmbeddedFontOutlines(*replaced, nullptr, kConversionBudget);
}

}  // namespace nxpdf::docx
