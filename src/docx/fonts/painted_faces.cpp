#include "docx/fonts/painted_faces.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "docx/fonts/page_runs.h"
#include "docx/fonts/reflected_glyphs.h"
#include "docx/fonts/run_word_state.h"
#include "docx/fonts/stroke_outlines.h"
#include "fonts/sfnt_desktop.h"
#include "fonts/sha256.h"

namespace nxpdf::docx {
namespace {

constexpr std::size_t kMaxPaintedKeys = 64;
constexpr std::uint64_t kPaintedByteBudget = 64ull * 1024 * 1024;
constexpr double kExact = 1e-7;

// Doubles of a key compare exactly; a NaN (a miter limit can be one) sorts
// after every number and equal to itself, so the cache's order stays a
// strict weak order.
int CompareExact(double a, double b) {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan || b_nan) return static_cast<int>(a_nan) - static_cast<int>(b_nan);
  return a < b ? -1 : (b < a ? 1 : 0);
}

// One painted face: the source buffer by identity and the pen in glyph
// space. Colour is not part of it: the painted program carries no colour.
struct PaintedFaceKey {
  const std::vector<std::uint8_t>* program = nullptr;
  double radius_ratio = 0.0;
  std::int32_t cap = 0;
  std::int32_t join = 0;
  double miter_limit = 0.0;
  PaintedGlyphTransform transform{};

  friend bool operator<(const PaintedFaceKey& a, const PaintedFaceKey& b) {
    if (a.program != b.program) return std::less<>{}(a.program, b.program);
    if (int c = CompareExact(a.radius_ratio, b.radius_ratio)) return c < 0;
    if (a.cap != b.cap) return a.cap < b.cap;
    if (a.join != b.join) return a.join < b.join;
    if (int c = CompareExact(a.miter_limit, b.miter_limit)) return c < 0;
    for (std::size_t i = 0; i < a.transform.size(); ++i) {
      if (int c = CompareExact(a.transform[i], b.transform[i])) return c < 0;
    }
    return false;
  }
};

// What became of the first key of a program and stroker setup: the size the
// adapter returned (none when it refused) and the family and program made of
// it (none when that was refused).
struct AdaptedProgram {
  std::optional<std::size_t> size;
  std::optional<std::pair<std::string, layout::SharedProgram>> face;
};

// Outlines made ahead, by key, each taken by the one call that needs it.
using MadeAhead = std::map<PaintedFaceKey, core::Result<std::vector<std::uint8_t>>>;

struct PaintedFaceState {
  const StrokeOutlineAdapter* adapt = nullptr;
  MadeAhead* made_ahead = nullptr;
  const StrokeOutlineIdentity* identity = nullptr;
  std::map<PaintedFaceKey, std::optional<layout::EmbeddedFont>> cache;
  std::map<std::pair<const std::vector<std::uint8_t>*, GlyphStrokeSetup>, AdaptedProgram> adapted;
  std::map<std::string, layout::SharedProgram> registry;
  std::uint64_t painted_bytes = 0;
  ReflectedGlyphState reflected;
  TextPaintConstraints* counters = nullptr;
};

// The transform in which the run's pen is round, or none when the run's
// paint is not one opaque colour with a thin solid pen on upright or
// synthetic oblique text.
std::optional<PaintedGlyphTransform> ComputePaintedEffectTransform(const layout::TextRun& run) {
  if (!run.has_stroke || !run.has_fill) return std::nullopt;
  if (run.fill_color != run.stroke_color) return std::nullopt;
  if (run.fill_alpha != 1.0 || run.stroke_alpha != 1.0) return std::nullopt;
  const double size = run.font_size;
  if (!std::isfinite(size) || size <= 0.0) return std::nullopt;
  const double width = run.stroke_width;
  if (!std::isfinite(width) || width <= 0.0 || width > 0.05 * size) return std::nullopt;
  if (!run.stroke_dashes.empty()) return std::nullopt;
  if (run.is_annotation_text || !run.rich_text_spans.empty()) return std::nullopt;
  if (std::abs(run.rotation) > 0.01) return std::nullopt;
  const double s = run.source_horizontal_scale;
  if (!std::isfinite(s) || s <= 0.0) return std::nullopt;

  const PaintedGlyphTransform identity{1.0, 0.0, 0.0, 1.0};
  const auto& geometry = run.source_geometry;
  if (!geometry) {
    if (std::abs(s - 1.0) <= kExact) return identity;
    return std::nullopt;
  }
  if (geometry->vertical || geometry->has_clip_rectangle) return std::nullopt;
  // Glyph space to page space, y downwards: (m0, m1) is the x axis, (m2, m3)
  // the y axis, (m4, m5) the origin.
  const double m[6] = {geometry->x_axis[0], geometry->x_axis[1], geometry->y_axis[0],
                       geometry->y_axis[1], geometry->origin[0], geometry->origin[1]};
  for (double v : m) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  if (!(m[0] > 0.0) || !(m[3] < 0.0) || std::abs(m[1]) > kExact || std::abs(m[3] + m[0]) > kExact) {
    return std::nullopt;
  }
  if (std::abs(m[2]) <= kExact) {
    if (std::abs(s - 1.0) <= kExact) return identity;
    return std::nullopt;
  }
  if (geometry->actual_text || std::abs(m[1]) > 0.001 * m[0]) return std::nullopt;
  const double k = m[2] / -m[3];
  if (!(k >= 0.1405 && k <= 0.364)) return std::nullopt;
  // The horizontal scale must undo the lengthening of the sheared em.
  if (std::abs(s * std::sqrt(k * k + 1.0) - 1.0) > 1e-6) return std::nullopt;
  return PaintedGlyphTransform{s, s * k, 0.0, 1.0};
}

layout::EmbeddedFont MakePaintedFace(PaintedFaceState& state, const layout::EmbeddedFont& source, std::string family,
                                     layout::SharedProgram program) {
  layout::EmbeddedFont face = source;
  face.name = std::move(family);
  face.program = std::move(program);
  ++state.counters->prepared_fonts;
  return face;
}

// Makes the painted face of one key; none on any refusal.
std::optional<layout::EmbeddedFont> PreparePaintedFace(PaintedFaceState& state, const layout::EmbeddedFont& source,
                                                       const layout::TextRun& run, const PaintedFaceKey& key) {
  if (state.painted_bytes >= kPaintedByteBudget) return std::nullopt;
  // A key whose stroker setup an earlier key of the program had gets what
  // the adapter made then: the same bytes, so the same family, and the
  // registry already holds them. Only the budget, which grows, is asked again.
  AdaptedProgram* known = nullptr;
  if (*state.identity) {
    if (auto setup = (*state.identity)(*source.program, key.radius_ratio, run, key.transform)) {
      auto [found, inserted] = state.adapted.try_emplace({key.program, *setup});
      if (!inserted) {
        const AdaptedProgram& earlier = found->second;
        if (!earlier.face || *earlier.size > kPaintedByteBudget - state.painted_bytes) return std::nullopt;
        return MakePaintedFace(state, source, earlier.face->first, earlier.face->second);
      }
      known = &found->second;
    }
  }
  std::optional<core::Result<std::vector<std::uint8_t>>> ahead;
  if (state.made_ahead != nullptr) {
    if (auto found = state.made_ahead->find(key); found != state.made_ahead->end()) {
      ahead.emplace(std::move(found->second));
      state.made_ahead->erase(found);
    }
  }
  auto adapted = ahead ? std::move(*ahead) : (*state.adapt)(*source.program, key.radius_ratio, run, key.transform);
  if (!adapted) return std::nullopt;
  if (known != nullptr) known->size = adapted->size();
  if (adapted->size() > kPaintedByteBudget - state.painted_bytes) return std::nullopt;
  auto digest = fonts::Sha256Hex(*adapted);
  if (!digest) return std::nullopt;
  std::string family = "PDFP" + digest->substr(0, 24);
  auto aliased = fonts::ApplyEmbeddedFontFamilyAlias(*adapted, family);
  if (!aliased) return std::nullopt;

  layout::SharedProgram program;
  if (auto found = state.registry.find(family); found != state.registry.end()) {
    // Equal programs share one buffer; a different one under a taken name
    // would make two fonts of one family.
    if (*found->second != *aliased) return std::nullopt;
    program = found->second;
  } else {
    state.painted_bytes += aliased->size();
    program = std::make_shared<const std::vector<std::uint8_t>>(std::move(*aliased));
    state.registry.emplace(family, program);
  }
  if (known != nullptr) known->face.emplace(family, program);
  return MakePaintedFace(state, source, std::move(family), std::move(program));
}

void BindPaintedFace(PaintedFaceState& state, layout::TextRun& run, layout::Page& page) {
  const bool was_substituted = WordState(run).word_font_settled;
  BindReflectedGlyphFace(state.reflected, run, page);
  if (!run.has_stroke) return;
  auto& counters = *state.counters;
  ++counters.stroke_runs;

  const auto transform = ComputePaintedEffectTransform(run);
  const layout::EmbeddedFont* source = transform ? FindRunEmbeddedFont(page, run) : nullptr;
  if (source == nullptr) {
    ++counters.retained_effect_runs;
    return;
  }
  const PaintedFaceKey key{source->program.get(),
                           run.stroke_width / (2.0 * run.font_size),
                           static_cast<std::int32_t>(run.stroke_cap),
                           static_cast<std::int32_t>(run.stroke_join),
                           run.miter_limit,
                           *transform};
  auto entry = state.cache.find(key);
  if (entry == state.cache.end()) {
    if (state.cache.size() >= kMaxPaintedKeys) {
      ++counters.retained_effect_runs;
      return;
    }
    entry = state.cache.emplace(key, PreparePaintedFace(state, *source, run, key)).first;
  }
  if (!entry->second) {
    ++counters.retained_effect_runs;
    return;
  }
  const layout::EmbeddedFont& face = *entry->second;

  EditWordState(run).painted_face.reset();
  if (!was_substituted && run.source_geometry && !WordState(run).optical_cell &&
      !WordState(run).vertical_reflection) {
    auto record = std::make_shared<docx::WordPaintedFace>();
    record->source_geometry = run.source_geometry;
    record->source_text = run.source_text;
    record->source_program = source->program;
    record->painted_program = face.program;
    record->source_family = run.font_family;
    record->target_family = face.name;
    record->text = run.text;
    record->size = run.font_size;
    record->horizontal_scale = run.source_horizontal_scale;
    record->bold = run.bold;
    record->italic = run.italic;
    EditWordState(run).painted_face = std::move(record);
  }
  EditWordState(run).word_font_settled = true;
  run.font_family = face.name;
  run.has_stroke = false;
  ++counters.filled_outline_runs;

  bool listed = false;
  for (const auto& font : page.embedded_fonts) listed = listed || font.name == face.name;
  if (!listed) page.embedded_fonts.push_back(face);
}

// The key a run asks for as the document stands, and the run and font it
// would be made from. The pass binds reflected faces and earlier runs first,
// so this is a guess: a key made ahead and never asked for is dropped, one
// asked for and not made ahead is made when asked. The adapter depends on
// its arguments only, so either way the outline is the same.
struct AheadRequest {
  PaintedFaceKey key;
  const layout::TextRun* run = nullptr;
  const layout::EmbeddedFont* source = nullptr;
};

// Makes ahead, on `workers`, the outlines of the first keys the runs ask
// for: as many as the pass may keep, and no more source bytes than the
// pass may paint.
MadeAhead MakeOutlinesAhead(Document& document, const StrokeOutlineAdapter& adapt, const PaintedFaceWorkers& workers) {
  std::vector<AheadRequest> requests;
  std::map<PaintedFaceKey, bool> seen;
  std::uint64_t source_bytes = 0;
  for (auto& page : document.pages) {
    ForEachPageRun(page, [&](layout::TextRun& run) {
      if (requests.size() >= kMaxPaintedKeys || source_bytes >= kPaintedByteBudget) return;
      const auto transform = ComputePaintedEffectTransform(run);
      const layout::EmbeddedFont* source = transform ? FindRunEmbeddedFont(page, run) : nullptr;
      if (source == nullptr) return;
      const PaintedFaceKey key{source->program.get(),
                               run.stroke_width / (2.0 * run.font_size),
                               static_cast<std::int32_t>(run.stroke_cap),
                               static_cast<std::int32_t>(run.stroke_join),
                               run.miter_limit,
                               *transform};
      if (!seen.emplace(key, true).second) return;
      source_bytes += source->program->size();
      requests.push_back({key, &run, source});
    });
  }
  std::vector<std::optional<core::Result<std::vector<std::uint8_t>>>> made(requests.size());
  workers(requests.size(), [&](std::size_t i) {
    const AheadRequest& request = requests[i];
    try {
      made[i].emplace(adapt(*request.source->program, request.key.radius_ratio, *request.run, request.key.transform));
    } catch (...) {
      // Left to the pass, which meets the same failure if it asks.
    }
  });
  MadeAhead ahead;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (made[i]) ahead.emplace(requests[i].key, std::move(*made[i]));
  }
  return ahead;
}

}  // namespace

Document PreparePaintedFaces(Document document, const StrokeOutlineAdapter& adapt,
                             const StrokeOutlineIdentity& identity, const PaintedFaceWorkers& workers) {
  PaintedFaceState state;
  state.adapt = &adapt;
  state.identity = &identity;
  state.counters = &document.text_paint_constraints;
  MadeAhead ahead;
  if (workers) {
    ahead = MakeOutlinesAhead(document, adapt, workers);
    state.made_ahead = &ahead;
  }
  for (auto& page : document.pages) {
    ForEachPageRun(page, [&](layout::TextRun& run) { BindPaintedFace(state, run, page); });
  }
  return document;
}

Document PreparePaintedFaces(Document document, const PaintedFaceWorkers& workers) {
  const auto pen_of = [](const layout::TextRun& pen) {
    GlyphStrokePaint paint;
    paint.line_cap = static_cast<std::int32_t>(pen.stroke_cap);
    paint.line_join = static_cast<std::int32_t>(pen.stroke_join);
    paint.miter_limit = pen.miter_limit;
    paint.dash_array = pen.stroke_dashes;
    return paint;
  };
  const auto space_of = [](const PaintedGlyphTransform& transform) {
    return GlyphStrokeTransform{transform[0], transform[1], transform[2], transform[3]};
  };
  const StrokeOutlineAdapter adapt = [&](std::span<const std::uint8_t> program, double radius_ratio,
                                         const layout::TextRun& pen, const PaintedGlyphTransform& transform) {
    return AdaptStrokeFontOutlines(program, radius_ratio, pen_of(pen), space_of(transform));
  };
  const StrokeOutlineIdentity identity = [&](std::span<const std::uint8_t> program, double radius_ratio,
                                             const layout::TextRun& pen, const PaintedGlyphTransform& transform) {
    return StrokeSetupOf(program, radius_ratio, pen_of(pen), space_of(transform));
  };
  return PreparePaintedFaces(std::move(document), adapt, identity, workers);
}

}  // namespace nxpdf::docx
