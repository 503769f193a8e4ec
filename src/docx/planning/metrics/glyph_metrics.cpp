#include "docx/planning/metrics/glyph_metrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include <hb-ot.h>
#include <hb.h>

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "docx/measure/word_spacing.h"
#include "docx/planning/metrics/width_profile.h"
#include "base/unicode.h"
#include "fonts/encodings.h"
#include "fonts/sha256.h"
#include "pdf/font_names.h"
#include "pdf/standard_font_metrics.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {

namespace {

// Unscaled, unhinted, no bitmaps: no TrueType bytecode runs and the advance
// comes in font units, scaled afterwards by arithmetic.
constexpr FT_Int32 kGlyphLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// HarfBuzz takes a buffer's language from the process locale when none is
// set; a fixed default keeps widths independent of the host's locale.
constexpr const char* kDefaultShapingLanguage = "en";

void ReleaseFace(GlyphFace& face) {
  if (face.hb_font) hb_font_destroy(face.hb_font);
  if (face.ft_face) FT_Done_Face(face.ft_face);
  face.hb_font = nullptr;
  face.ft_face = nullptr;
}

void AddFace(GlyphMetricsCache& cache, GlyphFaceKey key, const layout::SharedProgram& program,
             bool style_checking, bool identities) {
  if (cache.library == nullptr) return;
  // The first face under a key wins; page fonts are added before Word faces.
  if (cache.faces.contains(key)) return;
  // A null program (a Word face looked up and not found) fails this test too.
  if (!program || program->empty() || program->size() > kMaxGlyphFaceProgramBytes) return;

  FT_Face ft_face = nullptr;
  if (FT_New_Memory_Face(cache.library, program->data(), static_cast<FT_Long>(program->size()), 0,
                         &ft_face) != 0)
    return;
  if (FT_Select_Charmap(ft_face, FT_ENCODING_UNICODE) != 0 || ft_face->units_per_EM == 0) {
    FT_Done_Face(ft_face);
    return;
  }
  if (style_checking) {
    const bool bold = (ft_face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    const bool italic = (ft_face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    if (bold != key.bold || italic != key.italic) {
      FT_Done_Face(ft_face);
      return;
    }
  }

  GlyphFace face;
  face.program = program;
  face.ft_face = ft_face;

  if (identities) {
    auto digest = fonts::Sha256Hex(std::span<const std::uint8_t>(*program));
    if (digest) face.font_identity = std::move(digest).value();
  }
  face.source = style_checking ? 2 : 1;
  cache.faces.emplace(std::move(key), std::move(face));
}

// The face's HarfBuzz font, made on first use: most text needs no shaping,
// and most faces are never asked to shape.
hb_font_t* ShapingFont(GlyphFace& face) {
  if (face.hb_font != nullptr) return face.hb_font;
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(face.program->data()),
                                   static_cast<unsigned int>(face.program->size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* hb_face = hb_face_create(blob, 0);
  face.hb_font = hb_font_create(hb_face);
  hb_ot_font_set_funcs(face.hb_font);
  const int upem = static_cast<int>(face.ft_face->units_per_EM);
  hb_font_set_scale(face.hb_font, upem, upem);  // positions in font units
  hb_face_destroy(hb_face);
  hb_blob_destroy(blob);
  return face.hb_font;
}

GlyphFace* FindFaceForRun(GlyphMetricsCache& cache, const layout::TextRun& run, bool exact_only,
                          bool* exact) {
  GlyphFaceKey key{run.italic, run.bold, run.font_family};
  if (auto it = cache.faces.find(key); it != cache.faces.end()) {
    if (exact) *exact = true;
    return &it->second;
  }
  if (exact) *exact = false;
  if (exact_only) return nullptr;
  key.italic = false;
  key.bold = false;
  auto it = cache.faces.find(key);
  return it == cache.faces.end() ? nullptr : &it->second;
}

// The Word size from the half-point count Word stores (at least one).
double HalfPointSize(double font_size) {
  return static_cast<double>(std::max(std::lround(2.0 * font_size), 1L)) * 0.5;
}


// Shapes the text; true with the width set when every glyph was found.
bool ShapeText(GlyphFace& face, const layout::TextRun& run, std::string_view text, double size,
               TextRunMeasurement& result) {
  const double upem = static_cast<double>(face.ft_face->units_per_EM);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_language_t language = HB_LANGUAGE_INVALID;
  if (!run.language.empty())
    language = hb_language_from_string(run.language.data(), static_cast<int>(run.language.size()));
  if (language == HB_LANGUAGE_INVALID) language = hb_language_from_string(kDefaultShapingLanguage, -1);
  hb_buffer_set_language(buffer, language);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(face.hb_font, buffer, nullptr, 0);
  unsigned int count = 0;
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, nullptr);
  bool missing = false;
  double sum = 0.0;
  if (count != 0 && positions != nullptr && infos != nullptr) {
    const double s = size / upem;
    for (unsigned int i = 0; i < count; ++i) {
      result.glyphs.push_back({infos[i].codepoint, infos[i].cluster, positions[i].x_advance * s,
                               positions[i].x_offset * s, positions[i].y_offset * s});
      sum += positions[i].x_advance;
      if (infos[i].codepoint == 0) {
        missing = true;
        break;
      }
    }
  }
  hb_buffer_destroy(buffer);
  if (!missing && sum != 0.0) {
    result.shaped = true;
    result.method = MeasureMethod::kShaped;
    result.width = std::fabs(sum) / upem * HalfPointSize(run.font_size);
    return true;
  }
  result.glyphs.clear();
  return false;
}

// Loads the glyph of a scalar (index not 0) and keeps both of what a load
// gives, its advance and its ink box, so that measuring a glyph's width and
// its ink loads it once. A failed load keeps an invalid ink box and no
// advance. False when the load failed.
bool LoadGlyph(GlyphFace& face, std::uint32_t scalar, FT_UInt index) {
  ++face.glyph_loads;
  const bool loaded = FT_Load_Glyph(face.ft_face, index, kGlyphLoadFlags) == 0;
  const double upem = static_cast<double>(face.ft_face->units_per_EM);
  if (loaded) {
    face.advance_cache.try_emplace(
        scalar, GlyphAdvance{index, static_cast<double>(face.ft_face->glyph->metrics.horiAdvance) / upem});
  }
  if (face.ink_box_cache.size() < kMaxGlyphInkBoxEntries) {
    GlyphInkBox box;
    FT_BBox bbox;
    if (loaded && face.ft_face->glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
        FT_Outline_Get_BBox(&face.ft_face->glyph->outline, &bbox) == 0) {
      box = {static_cast<double>(bbox.xMin) / upem, static_cast<double>(bbox.yMin) / upem,
             static_cast<double>(bbox.xMax) / upem, static_cast<double>(bbox.yMax) / upem, true};
    }
    face.ink_box_cache.try_emplace(scalar, box);
  }
  return loaded;
}

// The advance of one scalar, loading its glyph on first use; the status
// (2 no glyph, 3 load failed) when it cannot be had.
MeasureStatus LookUpAdvance(GlyphFace& face, std::uint32_t scalar, GlyphAdvance& out) {
  auto it = face.advance_cache.find(scalar);
  if (it == face.advance_cache.end()) {
    const FT_UInt index = FT_Get_Char_Index(face.ft_face, scalar);
    if (index == 0) return MeasureStatus::kMissingGlyph;
    if (!LoadGlyph(face, scalar, index)) return MeasureStatus::kGlyphLoadFailure;
    it = face.advance_cache.find(scalar);
  }
  out = it->second;
  return MeasureStatus::kMeasured;
}

double EstimateWidth(const layout::TextRun& run, std::string_view text) {
  if (text == " ") return EstimateRunSpaceAdvance(run);
  if (run.source_geometry && run.source_geometry->advance > 0.0) {
    double width = run.source_geometry->advance;
    if (text.size() > run.text.size())
      width += static_cast<double>(text.size() - run.text.size()) * EstimateRunSpaceAdvance(run);
    return width;
  }
  const std::uint64_t run_scalars = layout::CountUtf8CodePoints(run.text);
  const double ratio = run_scalars == 0 ? 1.0
                                        : static_cast<double>(layout::CountUtf8CodePoints(text)) /
                                              static_cast<double>(run_scalars);
  return std::max(run.width, 0.0) * ratio;
}

// Advances in thousandths of an em by scalar, of the characters of the
// Windows code page that a standard font has glyphs for.
using StandardAdvances = std::unordered_map<std::uint32_t, std::uint16_t>;

StandardAdvances BuildStandardAdvances(std::string_view standard_name) {
  StandardAdvances advances;
  const auto set = pdf::FindStandardFontMetrics(standard_name);
  if (set.empty()) return advances;
  for (unsigned code = 32; code < 256; ++code) {
    const auto name = fonts::LookupEncodingGlyphName(static_cast<std::uint8_t>(code), pdf::WinAnsiEncoding);
    if (!name) continue;
    const pdf::StandardGlyphMetric* glyph = pdf::FindStandardGlyph(set, *name);
    if (glyph == nullptr) continue;
    const std::string text = fonts::DecodeBaseEncodingCode(static_cast<std::uint8_t>(code), pdf::WinAnsiEncoding);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const core::Utf8Sequence sequence = core::ReadUtf8Sequence(bytes, 0);
    if (!sequence.scalar || sequence.length != text.size() || *sequence.scalar == 0xFFFD) continue;
    advances.emplace(*sequence.scalar, glyph->width);
  }
  return advances;
}

// The built-in advances that stand for a Word face in a style, or null: only
// the three Word faces drawn to the standard fonts' widths have them. A run
// whose source font is that very face (ArialMT for Arial, Helvetica too)
// keeps the source's widths, which are the face's and hold the source's
// kerning; one whose font only stands in for it (a narrow or a foreign
// face given Arial) is measured in the face Word will draw.
const StandardAdvances* StandardAdvancesFor(const layout::TextRun& run) {
  static constexpr std::string_view kWordFaces[] = {"Arial", "Times New Roman", "Courier New"};
  static constexpr std::string_view kStandardFamilies[] = {"Helvetica", "Times", "Courier"};
  std::size_t family = std::size(kWordFaces);
  for (std::size_t i = 0; i < std::size(kWordFaces); ++i) {
    if (run.font_family == kWordFaces[i]) family = i;
  }
  if (family == std::size(kWordFaces)) return nullptr;
  const std::string source_name = pdf::StripSubsetPrefixAndCommas(
      run.source_geometry ? run.source_geometry->font_name : run.font_family);
  const std::string source_standard = pdf::StandardFontNameFor(source_name);
  if (source_standard.starts_with(kStandardFamilies[family])) return nullptr;
  // Built once for the twelve faces; read by every page worker.
  static const std::array<StandardAdvances, 12> tables = [] {
    std::array<StandardAdvances, 12> built;
    for (std::size_t f = 0; f < std::size(kWordFaces); ++f) {
      static constexpr std::string_view kStyles[] = {"", ",Bold", ",Italic", ",BoldItalic"};
      for (std::size_t style = 0; style < 4; ++style)
        built[4 * f + style] = BuildStandardAdvances(pdf::StandardFontNameFor(std::string(kWordFaces[f]) + std::string(kStyles[style])));
    }
    return built;
  }();
  const StandardAdvances& table = tables[4 * family + (run.bold ? 1 : 0) + (run.italic ? 2 : 0)];
  return table.empty() ? nullptr : &table;
}

// The text's width at the Word size in a face with built-in advances; none
// when a character has no advance there (the face may not draw it so wide).
std::optional<double> MeasureStandardWidth(const StandardAdvances& advances, std::string_view text, double size) {
  double units = 0.0;
  bool complete = true;
  ForEachLeadScalar(text, [&](std::uint32_t scalar, std::size_t) {
    const auto it = advances.find(scalar == 0xA0 ? 0x20 : scalar);
    if (it == advances.end()) return complete = false;
    units += it->second;
    return true;
  });
  if (!complete) return std::nullopt;
  return units * size / 1000.0;
}

}  // namespace

GlyphFace::GlyphFace(GlyphFace&& other) noexcept
    : program(std::move(other.program)),
      ft_face(std::exchange(other.ft_face, nullptr)),
      hb_font(std::exchange(other.hb_font, nullptr)),
      source(other.source),
      advance_cache(std::move(other.advance_cache)),
      ink_box_cache(std::move(other.ink_box_cache)),
      font_identity(std::move(other.font_identity)),
      glyph_loads(other.glyph_loads) {}

GlyphFace& GlyphFace::operator=(GlyphFace&& other) noexcept {
  if (this != &other) {
    ReleaseFace(*this);
    program = std::move(other.program);
    ft_face = std::exchange(other.ft_face, nullptr);
    hb_font = std::exchange(other.hb_font, nullptr);
    source = other.source;
    advance_cache = std::move(other.advance_cache);
    ink_box_cache = std::move(other.ink_box_cache);
    font_identity = std::move(other.font_identity);
    glyph_loads = other.glyph_loads;
  }
  return *this;
}

// The HarfBuzz font goes before the FreeType face; the program bytes are
// released only after both.
GlyphFace::~GlyphFace() { ReleaseFace(*this); }

GlyphMetricsCache::~GlyphMetricsCache() {
  for (auto& [key, face] : faces) ReleaseFace(face);
  if (library) FT_Done_FreeType(library);
  library = nullptr;
}

GlyphMetricsCacheHandle CreateGlyphMetricsCache(const Document& document,
                                                std::function<bool(const layout::TextRun&)> complex_script) {
  auto cache = std::make_unique<GlyphMetricsCache>();
  cache->width_profile = document.width_profile;
  const bool identities = static_cast<bool>(complex_script);
  cache->complex_script = std::move(complex_script);
  if (FT_Init_FreeType(&cache->library) != 0) {
    cache->library = nullptr;
    return cache;
  }
  for (const auto& page : document.pages) {
    for (const auto& font : page.embedded_fonts) {
      if (font.name.empty() || !font.program || font.program->empty()) continue;
      AddFace(*cache, GlyphFaceKey{font.italic, font.bold, font.name}, font.program, false,
              identities);
    }
  }
  for (const auto& [key, program] : document.word_font_faces)
    AddFace(*cache, key, program, true, identities);
  return cache;
}

void DestroyGlyphMetricsCache(GlyphMetricsCacheHandle& cache) { cache.reset(); }

const GlyphFace* FindGlyphFace(const GlyphMetricsCache& cache, const GlyphFaceKey& key) {
  auto it = cache.faces.find(key);
  return it == cache.faces.end() ? nullptr : &it->second;
}

TextRunMeasurement MeasureTextRun(GlyphMetricsCache& cache, const layout::TextRun& run,
                                  std::string_view text) {
  TextRunMeasurement result;
  result.size = std::max(std::round(2.0 * run.font_size) / 2.0, 0.5);
  bool exact = false;
  GlyphFace* face = FindFaceForRun(cache, run, false, &exact);
  if (face != nullptr) {
    result.exact_style = exact;
    result.face_source = face->source;
    result.status = MeasureStatus::kMeasured;
    if (layout::NeedsComplexShaping(text) && ShapingFont(*face) != nullptr &&
        text.size() < (std::size_t{1} << 31)) {
      result.shaping_attempted = true;
      if (ShapeText(*face, run, text, result.size, result)) return result;
    }
    double sum = 0.0;
    bool stopped = false;
    ForEachLeadScalar(text, [&](std::uint32_t scalar, std::size_t offset) {
      GlyphAdvance advance;
      if (MeasureStatus status = LookUpAdvance(*face, scalar, advance); status != MeasureStatus::kMeasured) {
        result.status = status;
        stopped = true;
        return false;
      }
      result.advances.push_back(advance.advance * result.size);
      result.glyphs.push_back({advance.glyph_index, offset, advance.advance * result.size, 0.0, 0.0});
      sum += advance.advance;
      return true;
    });
    if (!stopped) {
      result.method = MeasureMethod::kPerCharacter;
      result.width = HalfPointSize(run.font_size) * sum;
      return result;
    }
    result.advances.clear();
    result.glyphs.clear();
  }
  result.exact_style = false;
  // Without the face's program the source's own width is the best guess,
  // unless the face is one whose advances are known anyway: then the fit
  // aims at what Word draws, not at the source, whose font may be far
  // narrower or wider than the face Word was given for it.
  if (face == nullptr && !text.empty() && !layout::NeedsComplexShaping(text)) {
    if (const StandardAdvances* advances = StandardAdvancesFor(run)) {
      if (const auto width = MeasureStandardWidth(*advances, text, HalfPointSize(run.font_size))) {
        result.method = MeasureMethod::kStandardMetrics;
        result.width = *width;
        return result;
      }
    }
  }
  result.method = MeasureMethod::kEstimate;
  result.width = EstimateWidth(run, text);
  return result;
}

void DestroyTextRunMeasurement(TextRunMeasurement& measurement) {
  std::vector<double>().swap(measurement.advances);
  std::vector<MeasuredGlyph>().swap(measurement.glyphs);
}

GlyphInkBox MeasureGlyphInkBox(GlyphMetricsCache& cache, const layout::TextRun& run,
                               std::string_view text) {
  GlyphInkBox result;
  GlyphFace* face = FindFaceForRun(cache, run, true, nullptr);
  if (face == nullptr || layout::NeedsComplexShaping(text)) return result;
  bool invalid = false;
  bool inked = false;
  ForEachLeadScalar(text, [&](std::uint32_t scalar, std::size_t) {
    GlyphInkBox box;
    if (auto it = face->ink_box_cache.find(scalar); it != face->ink_box_cache.end()) {
      box = it->second;
    } else {
      if (face->ink_box_cache.size() >= kMaxGlyphInkBoxEntries) {
        invalid = true;
        return false;
      }
      const FT_UInt index = FT_Get_Char_Index(face->ft_face, scalar);
      if (index != 0) {
        LoadGlyph(*face, scalar, index);
        box = face->ink_box_cache.at(scalar);
      } else {
        face->ink_box_cache.emplace(scalar, box);
      }
    }
    if (!box.valid) {
      invalid = true;
      return false;
    }
    if (box.x_min < box.x_max && box.y_min < box.y_max) {
      if (!inked) {
        result.x_min = box.x_min;
        result.y_min = box.y_min;
        result.x_max = box.x_max;
        result.y_max = box.y_max;
        inked = true;
      } else {
        result.y_min = std::min(result.y_min, box.y_min);
        result.y_max = std::max(result.y_max, box.y_max);
      }
    }
    return true;
  });
  if (invalid) return GlyphInkBox{};
  result.valid = true;
  return result;
}

std::optional<WordFontContext> BuildWordFontContext(GlyphMetricsCache& cache,
                                                    const layout::TextRun& run,
                                                    std::uint16_t complex_override) {
  if (!cache.complex_script || run.vertical_align != 0 || !(std::fabs(run.rotation) <= 0.01) ||
      layout::NeedsComplexShaping(run.text))
    return std::nullopt;
  const GlyphFace* face = FindFaceForRun(cache, run, true, nullptr);
  if (face == nullptr || face->font_identity.empty()) return std::nullopt;
  WordFontContext context;
  context.font_identity = face->font_identity;
  context.bold = run.bold;
  context.italic = run.italic;
  context.size = static_cast<std::int32_t>(std::max(std::lround(2.0 * run.font_size), 1L));
  context.language = run.language;
  if ((complex_override >> 8) != 0)
    context.complex_script = (complex_override & 0xFF) != 0;
  else
    context.complex_script = cache.complex_script(run);
  return context;
}

std::vector<CalibratedWidthSample> LookupRunProfileAdvances(GlyphMetricsCache& cache,
                                                            const layout::TextRun& run,
                                                            std::string_view text,
                                                            std::uint16_t complex_override) {
  if (!cache.width_profile || layout::NeedsComplexShaping(text)) return {};
  auto context = BuildWordFontContext(cache, run, complex_override);
  if (!context) return {};
  return CollectProfileSampleAdvances(*cache.width_profile, context->font_identity, context->bold,
                                      context->italic, context->size, context->language,
                                      context->complex_script, text);
}

std::map<std::string, std::string> CollectFacePostScriptNames(GlyphMetricsCache& cache) {
  std::map<std::string, std::string> names;
  for (const auto& [key, face] : cache.faces) {
    if (face.font_identity.empty() || face.ft_face == nullptr) continue;
    const char* name = FT_Get_Postscript_Name(face.ft_face);
    if (name == nullptr) continue;
    const std::string_view text(name);
    if (text.empty() || text.size() > 127) continue;
    bool plain = true;
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x21 || byte > 0x7E || c == '"' || c == '\\') plain = false;
    }
    if (plain) names.emplace(face.font_identity, std::string(text));
  }
  return names;
}

}  // namespace nxpdf::docx
