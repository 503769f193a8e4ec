#include "docx/fonts/text_clip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "fonts/glyph_clip.h"
#include "fonts/glyph_names.h"
#include "fonts/sfnt_desktop.h"
#include "fonts/sha256.h"

namespace nxpdf::docx {
namespace {

// The interpreter's warning for a clip it could not show, withdrawn once every
// clipped run of the page shows its glyph cut by its own font.
constexpr std::string_view kClipOverflowWarning =
    "A PDF text clip at the top or right edge may overflow in Word; editable text was retained";

// What one page may add in clipped-glyph fonts: the work of rebuilding fonts
// and the memory they take both stay bounded however many clipped symbols the
// page shows.
constexpr std::uint64_t kClipFontByteBudget = 8388608;
constexpr std::uint32_t kClipFontAttempts = 64;

// The symbol, its style, its font and the visible part of its em box: runs
// that agree on all of it share one clipped-glyph font.
struct ClipGlyphKey {
  std::array<double, 4> box{};  // left, bottom, right, top in ems, y upward from the glyph origin
  std::uint32_t scalar = 0;
  bool italic = false;
  bool bold = false;
  std::string family;

  friend bool operator<(const ClipGlyphKey& a, const ClipGlyphKey& b) {
    return std::tie(a.family, a.bold, a.italic, a.scalar, a.box) <
           std::tie(b.family, b.bold, b.italic, b.scalar, b.box);
  }
};

// Signs and the blocks from Arrows to Miscellaneous Symbols and Arrows: shapes
// that a clip cuts into a meaningful smaller shape, unlike letters.
bool IsClippableSymbol(std::uint32_t scalar) {
  return scalar == 0x2B || scalar == 0x2D || scalar == 0x3D || (scalar >= 0x2190 && scalar <= 0x2BFF);
}

bool IsPositiveFinite(double v) { return std::isfinite(v) && v > 0.0; }

// The one symbol of a run that a clipped-glyph font can repair: filled, opaque
// page text drawn upright through an exactly known geometry.
std::optional<std::uint32_t> RepairableSymbol(const layout::TextRun& run) {
  const layout::TextRun::SourceGeometry* g = run.source_geometry.get();
  // Vertical text is shown glyph by glyph, away from the origin the box
  // below is measured from.
  if (g == nullptr || !g->has_clip_rectangle || !g->has_ink_box || g->inexact || g->vertical ||
      g->actual_text) {
    return std::nullopt;
  }
  if (run.is_annotation_text || run.container_wrap || run.container_fill.present ||
      run.container_border.present) {
    return std::nullopt;
  }
  if (!run.has_fill || run.has_stroke || run.fill_alpha != 1.0) return std::nullopt;
  if (!IsPositiveFinite(run.font_size) || !IsPositiveFinite(run.source_horizontal_scale) ||
      !(g->glyph_width_sum > 0.0)) {
    return std::nullopt;
  }
  const auto scalar = fonts::DecodeSingleUtf8Scalar(run.text);
  if (!scalar || !IsClippableSymbol(*scalar)) return std::nullopt;
  // The geometry keeps the rendering matrix in page space, y downward: x axis
  // (a, b), y axis (c, d), translation at the origin.
  const double a = g->x_axis[0], b = g->x_axis[1], c = g->y_axis[0], d = g->y_axis[1];
  for (double v : {a, b, c, d, g->origin[0], g->origin[1]}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  if (!(a > 0.0) || !(d < 0.0) || std::abs(b) + std::abs(c) > 1e-8) return std::nullopt;
  return scalar;
}

// The clip rectangle in the glyph's em space, y upward from the origin.
std::optional<std::array<double, 4>> ClipBoxInEms(const layout::TextRun& run) {
  const layout::TextRun::SourceGeometry& g = *run.source_geometry;
  const double w = run.font_size * run.source_horizontal_scale;
  const double x = g.origin[0], y = g.origin[1];
  const auto& [left, top, right, bottom] = g.clip_rectangle;
  const std::array<double, 4> box{(left - x) / w, (y - bottom) / run.font_size, (right - x) / w,
                                  (y - top) / run.font_size};
  if (!std::all_of(box.begin(), box.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  return box;
}

void BindClipFont(layout::TextRun& run, const std::string& family) {
  run.font_family = family;
  run.glyph_exact = false;  // the font now does the clipping
  run.clip_font_bound = true;
}

struct ClipFontBuilder {
  layout::Page& page;
  std::map<ClipGlyphKey, std::string> made;
  std::uint64_t budget = kClipFontByteBudget;
  std::uint32_t attempts = 0;

  // The family of a new font whose glyph for the key's symbol is cut to the
  // key's box; none when the page has no such program to cut or the limits
  // are spent.
  std::optional<std::string> Build(const ClipGlyphKey& key) {
    if (attempts >= kClipFontAttempts) return std::nullopt;
    const auto source = std::find_if(page.embedded_fonts.begin(), page.embedded_fonts.end(),
                                     [&key](const layout::EmbeddedFont& font) {
                                       return font.name == key.family && font.bold == key.bold &&
                                              font.italic == key.italic;
                                     });
    if (source == page.embedded_fonts.end() || !source->program || source->program->size() > budget) {
      return std::nullopt;
    }
    ++attempts;
    auto clipped = fonts::BuildGlyphClip(*source->program, key.scalar,
                                         fonts::GlyphClipRect{key.box[0], key.box[1], key.box[2], key.box[3]});
    if (!clipped || clipped->size() > budget) return std::nullopt;
    auto family = fonts::ProgramFamilyAlias("PDFC", *clipped);
    if (!family) return std::nullopt;
    auto aliased = fonts::ApplyEmbeddedFontFamilyAlias(*clipped, *family);
    if (!aliased || aliased->size() > budget) return std::nullopt;
    budget -= aliased->size();
    layout::EmbeddedFont font;
    font.name = *family;
    font.program = std::make_shared<const std::vector<std::uint8_t>>(std::move(*aliased));
    font.bold = key.bold;
    font.italic = key.italic;
    page.embedded_fonts.push_back(std::move(font));
    return made.emplace(key, std::move(*family)).first->second;
  }
};

bool HasUnrepairedClip(const layout::Page& page) {
  return std::any_of(page.text_runs.begin(), page.text_runs.end(), [](const layout::TextRun& run) {
    return run.source_geometry && run.source_geometry->has_clip_rectangle && !run.clip_font_bound;
  });
}

}  // namespace

void CheckTextClipOverflow(layout::Page& page) {
  ClipFontBuilder builder{page, {}};
  for (layout::TextRun& run : page.text_runs) {
    const auto scalar = RepairableSymbol(run);
    if (!scalar) continue;
    const auto box = ClipBoxInEms(run);
    if (!box) continue;
    const ClipGlyphKey key{*box, *scalar, run.italic, run.bold, run.font_family};
    if (const auto cached = builder.made.find(key); cached != builder.made.end()) {
      BindClipFont(run, cached->second);
    } else if (const auto family = builder.Build(key)) {
      BindClipFont(run, *family);
    }
  }
  if (!HasUnrepairedClip(page)) std::erase(page.warnings, kClipOverflowWarning);
}

}  // namespace nxpdf::docx
