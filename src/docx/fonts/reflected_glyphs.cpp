#include "docx/fonts/reflected_glyphs.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include "docx/fonts/contour_collector.h"
#include "docx/fonts/run_word_state.h"
#include "fonts/glyph_names.h"
#include "fonts/sfnt_desktop.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_freetype.h"
#include "fonts/sfnt_outline.h"
#include "fonts/sha256.h"

namespace nxpdf::docx {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxProgramBytes = 4194304;
constexpr std::size_t kMaxCachedKeys = 64;
constexpr std::uint64_t kMaxReflectedBytes = 16777216;
constexpr double kMaxShear = 1e-8;

core::ErrorResult Refused() {
  return core::MakeErrorResult(core::Unsupported, "Reflected editable text requires a bounded mapped TrueType outline");
}

bool IsUnicodeScalar(std::uint32_t scalar) { return scalar <= 0xD7FF || (scalar >= 0xE000 && scalar <= 0x10FFFF); }

// A run that shows one mirrored glyph upright in every other respect.
bool IsReflectable(const layout::TextRun& run) {
  const auto& g = run.source_geometry;
  if (!g || g->vertical || g->actual_text || g->has_clip_rectangle) return false;
  if (WordState(run).vertical_reflection || run.is_annotation_text || run.container_wrap ||
      run.container_fill.present || run.container_border.present || !run.rich_text_spans.empty()) {
    return false;
  }
  if (!run.has_fill || run.has_stroke) return false;
  if (!(std::fabs(run.rotation) <= 0.01) || !std::isfinite(run.font_size) || run.font_size <= 0.0 ||
      !std::isfinite(run.source_horizontal_scale) || run.source_horizontal_scale <= 0.0) {
    return false;
  }
  // The text matrix in page space (y downwards): upright text has a negative
  // vertical scale there, a mirrored glyph a positive one.
  const double m[6] = {g->x_axis[0], g->x_axis[1], g->y_axis[0], g->y_axis[1], g->origin[0], g->origin[1]};
  for (double v : m) {
    if (!std::isfinite(v)) return false;
  }
  return m[0] > 0.0 && m[3] > 0.0 && std::fabs(m[1]) <= kMaxShear && std::fabs(m[2]) <= kMaxShear;
}

std::optional<ReflectedGlyphState::Face> MakeReflectedFace(ReflectedGlyphState& state,
                                                           const layout::EmbeddedFont& source, std::uint32_t scalar) {
  auto reflected = ReflectEditableTextOutlines(*source.program, scalar);
  if (!reflected || reflected->program.size() > kMaxReflectedBytes - state.reflected_bytes) return std::nullopt;
  auto digest = fonts::Sha256Hex(reflected->program);
  if (!digest) return std::nullopt;
  std::string family = "PDFR" + digest->substr(0, 24);
  auto aliased = fonts::ApplyEmbeddedFontFamilyAlias(reflected->program, family);
  if (!aliased || aliased->size() > kMaxReflectedBytes - state.reflected_bytes) return std::nullopt;
  state.reflected_bytes += aliased->size();
  ReflectedGlyphState::Face face{source, reflected->shift};
  face.font.name = std::move(family);
  face.font.program = std::make_shared<const Bytes>(std::move(*aliased));
  return face;
}

}  // namespace

void BindReflectedGlyphFace(ReflectedGlyphState& state, layout::TextRun& run, layout::Page& page) {
  if (!IsReflectable(run)) return;
  const auto scalar = fonts::DecodeSingleUtf8Scalar(run.text);
  if (!scalar) return;
  const layout::EmbeddedFont* source = nullptr;
  for (const layout::EmbeddedFont& font : page.embedded_fonts) {
    if (font.program && font.name == run.font_family && font.bold == run.bold && font.italic == run.italic) {
      source = &font;
      break;
    }
  }
  if (source == nullptr) return;

  const ReflectedGlyphState::Key key{source->program.get(), *scalar};
  auto it = state.cache.find(key);
  if (it == state.cache.end()) {
    if (state.cache.size() >= kMaxCachedKeys) return;
    it = state.cache.emplace(key, ReflectedGlyphState::Entry{source->program, MakeReflectedFace(state, *source, *scalar)})
             .first;
  }
  if (!it->second.face) return;
  const ReflectedGlyphState::Face& face = *it->second.face;

  run.top = run.font_size * face.shift + run.source_geometry->origin[1] - layout::kBaselineToTopEm * run.font_size;
  run.font_family = face.font.name;
  EditWordState(run).word_font_settled = true;
  EditWordState(run).vertical_reflection = true;
  run.glyph_exact = true;  // keeps the run positioned where the PDF drew it
  run.explicit_baseline.reset();
  for (const layout::EmbeddedFont& font : page.embedded_fonts) {
    if (font.name == face.font.name) return;
  }
  page.embedded_fonts.push_back(face.font);
}

core::Result<ReflectedGlyphProgram> ReflectEditableTextOutlines(std::span<const std::uint8_t> program,
                                                                std::uint32_t scalar) {
  if (program.empty() || program.size() > kMaxProgramBytes || !IsUnicodeScalar(scalar)) return Refused();
  auto summary = fonts::ParseSfntTableDirectory(program);
  if (!summary || !summary->embedding_permitted || std::memcmp(program.data(), "OTTO", 4) == 0) return Refused();

  std::vector<fonts::TrueTypeGlyphOutline> glyphs;
  FT_UInt glyph = 0;
  double shift = 0.0;
  {
    fonts::FreeTypeFace holder(program);
    FT_Face face = holder.get();
    if (face == nullptr || face->units_per_EM == 0 || face->num_glyphs < 1 || face->num_glyphs > 65535) {
      return Refused();
    }
    glyph = holder.UnicodeGlyphIndex(scalar);
    if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP |
                                                     FT_LOAD_IGNORE_TRANSFORM) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points < 1) {
      return Refused();
    }
    FT_Outline& outline = face->glyph->outline;
    FT_BBox box;
    if (FT_Outline_Get_BBox(&outline, &box) != 0 || box.xMin >= box.xMax || box.yMin >= box.yMax) return Refused();

    OutlineContourCollector collector;
    const FT_Error decomposed = CollectOutlineContours(outline, collector);
    if (collector.captured || decomposed != 0) return Refused();

    const double mirror = static_cast<double>(box.yMin) + static_cast<double>(box.yMax);
    for (fonts::TrueTypeContour& contour : collector.contours) {
      if (contour.size() >= 2 && contour.back() == contour.front()) contour.pop_back();
      for (std::uint32_t& point : contour) {
        const double y = std::round(mirror - fonts::ContourPointY(point));  // round() rounds halves away from zero
        if (y < std::numeric_limits<std::int16_t>::min() || y > std::numeric_limits<std::int16_t>::max()) {
          return Refused();
        }
        point = (point & 0xFFFFu) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(y))) << 16);
      }
    }
    // Mirroring turns the winding around; a glyph that was wound the
    // PostScript way comes out the TrueType way by itself.
    if (FT_Outline_Get_Orientation(&outline) != FT_ORIENTATION_POSTSCRIPT) ReverseContours(collector.contours);
    glyphs.resize(static_cast<std::size_t>(face->num_glyphs));
    glyphs[glyph] = std::move(collector.contours);
    shift = mirror / face->units_per_EM;
  }
  fonts::GlyphReplacementScope scope;
  scope.glyph = static_cast<std::uint16_t>(glyph);
  scope.this_glyph_only = true;
  auto replaced = fonts::ReplaceGlyphsInOutlineTemplate(program, glyphs, {}, scope, true);
  if (!replaced) return core::PropagateError<ReflectedGlyphProgram>(replaced);
  return core::MakeValueResult(ReflectedGlyphProgram{std::move(*replaced), shift});
}

}  // namespace nxpdf::docx
