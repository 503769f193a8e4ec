// The glyph-metrics cache: text measured in the very font programs the DOCX
// package gives each run (the pages' embedded programs and the installed Word
// faces), through FreeType advances and, for complex scripts, HarfBuzz
// shaping. Faces are opened once when the cache is built, their HarfBuzz
// fonts on the first text they shape; per-face advance and ink-box caches
// grow on first use of each scalar, so every glyph is loaded once per cache.
// A cache belongs to the thread that built it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docx/model/document.h"
#include "fonts/font_style_key.h"
#include "layout/page.h"

// The library handles, declared as their headers declare them, so that
// readers of the cache need not see FreeType or HarfBuzz.
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;

namespace nxpdf::docx {

// Font programs above this size are not opened.
inline constexpr std::uint64_t kMaxGlyphFaceProgramBytes = 67'108'864;  // 64 MiB
// Entries one face's ink-box cache may hold.
inline constexpr std::uint64_t kMaxGlyphInkBoxEntries = 131'072;

// Italic, bold, font name (the embedded font's name or a Word family):
// ordered by name (byte-wise, a proper prefix first), then bold, then italic.
using GlyphFaceKey = fonts::FontStyleKey;

// Em units relative to the glyph origin, y upwards.
struct GlyphInkBox {
  double x_min = 0.0;
  double y_min = 0.0;
  double x_max = 0.0;
  double y_max = 0.0;
  bool valid = false;
};

struct GlyphAdvance {
  std::uint32_t glyph_index = 0;
  double advance = 0.0;  // em: unscaled advance / units per em
};

// One opened font program. Owns its FreeType face and HarfBuzz font (null
// until the face first shapes text); both read `program` in place, so the
// bytes live as long as the face.
struct GlyphFace {
  layout::SharedProgram program;
  FT_Face ft_face = nullptr;
  hb_font_t* hb_font = nullptr;
  std::int32_t source = 0;  // 1 embedded program of a page, 2 Word font face
  std::map<std::uint32_t, GlyphAdvance> advance_cache;
  std::map<std::uint32_t, GlyphInkBox> ink_box_cache;  // at most kMaxGlyphInkBoxEntries
  std::string font_identity;  // SHA-256 of the program, or empty
  std::uint64_t glyph_loads = 0;  // FT_Load_Glyph calls made for this face

  GlyphFace() = default;
  GlyphFace(const GlyphFace&) = delete;
  GlyphFace& operator=(const GlyphFace&) = delete;
  GlyphFace(GlyphFace&& other) noexcept;
  GlyphFace& operator=(GlyphFace&& other) noexcept;
  ~GlyphFace();
};

struct GlyphMetricsCache {
  FT_Library library = nullptr;  // null when FreeType failed to start
  std::shared_ptr<const WordWidthProfile> width_profile;
  // Whether a run's properties are written as complex script, as the
  // document's font audit answers it. Set only when a width profile is bound
  // or identities were asked for: it is what asks for them.
  std::function<bool(const layout::TextRun&)> complex_script;
  std::map<GlyphFaceKey, GlyphFace> faces;

  GlyphMetricsCache() = default;
  GlyphMetricsCache(const GlyphMetricsCache&) = delete;
  GlyphMetricsCache& operator=(const GlyphMetricsCache&) = delete;
  ~GlyphMetricsCache();  // faces first, then the library
};

using GlyphMetricsCacheHandle = std::unique_ptr<GlyphMetricsCache>;

struct MeasuredGlyph {
  std::uint32_t glyph_index = 0;
  // Byte offset of the scalar (per-character method) or HarfBuzz's cluster.
  std::uint64_t cluster = 0;
  double x_advance = 0.0;  // points
  double x_offset = 0.0;
  double y_offset = 0.0;
};

// How a run's width was found: FreeType advances per character, a HarfBuzz
// shaping, or an estimate from the source.
// kStandardMetrics: no program of the run's Word face is at hand, but the
// face is a metric twin of a standard PDF font (Arial of Helvetica, Times
// New Roman of Times, Courier New of Courier), whose advances are built in:
// the width is the face's own at w:w 100, with no advances per character.
enum class MeasureMethod : std::uint8_t { kPerCharacter = 0, kShaped = 1, kEstimate = 2, kStandardMetrics = 3 };
// Why a run's face gave no measurement, or that it did.
enum class MeasureStatus : std::uint8_t { kMeasured = 0, kNoFace = 1, kMissingGlyph = 2, kGlyphLoadFailure = 3 };

struct TextRunMeasurement {
  MeasureMethod method = MeasureMethod::kEstimate;
  double width = 0.0;  // points
  bool exact_style = false;  // a face exists under the run's own style
  std::int32_t face_source = 0;  // 0 no face, else the face's source
  MeasureStatus status = MeasureStatus::kNoFace;
  double size = 0.0;  // the font size to the nearest half point, at least 0.5
  bool shaping_attempted = false;
  bool shaped = false;
  std::vector<double> advances;  // points, one per scalar; per-character method only
  std::vector<MeasuredGlyph> glyphs;
};

// The Word font a run is set in; keys width-profile samples and feedback
// tables.
struct WordFontContext {
  std::string font_identity;  // 64 lower-case hexadecimal digits
  bool bold = false;
  bool italic = false;
  std::int32_t size = 0;  // half points, at least 1
  std::string language;
  bool complex_script = false;  // the run carries the complex-script variants

  friend bool operator==(const WordFontContext&, const WordFontContext&) = default;
};

// A Word width measured for one fit of a text: the character scale (w:w),
// the spacing (w:spacing) and the width Word set.
struct CalibratedWidthSample {
  std::int32_t scale_percent = 100;  // 1..600
  std::int32_t spacing_twips = 0;    // -31680..31680
  double width = 0.0;                // points

  friend bool operator==(const CalibratedWidthSample&, const CalibratedWidthSample&) = default;
};

// Opens every embedded program of the pages (first page first, style taken
// as given) and every Word font face of the document (style flags checked).
// A set `complex_script` asks for font identities and font contexts; the
// font passes' CreateGlyphMetricsCache(document, with_identities, queries)
// sets it from the document's font audit whenever a width profile is bound.
GlyphMetricsCacheHandle CreateGlyphMetricsCache(const Document& document,
                                                std::function<bool(const layout::TextRun&)> complex_script);
void DestroyGlyphMetricsCache(GlyphMetricsCacheHandle& cache);

// The face stored under exactly `key`, or null.
const GlyphFace* FindGlyphFace(const GlyphMetricsCache& cache, const GlyphFaceKey& key);

// Width of the UTF-8 `text` set in the run's face and size; never fails (the
// estimate stands in, and `status` says why).
TextRunMeasurement MeasureTextRun(GlyphMetricsCache& cache, const layout::TextRun& run,
                                  std::string_view text);
void DestroyTextRunMeasurement(TextRunMeasurement& measurement);

// The ink box of the text's glyphs in the run's exact face, em units.
GlyphInkBox MeasureGlyphInkBox(GlyphMetricsCache& cache, const layout::TextRun& run,
                               std::string_view text);

// `complex_override`: when the high byte is non-zero, the low byte is the
// complex-script flag to use instead of the audit's answer.
std::optional<WordFontContext> BuildWordFontContext(GlyphMetricsCache& cache,
                                                    const layout::TextRun& run,
                                                    std::uint16_t complex_override);

// The bound width profile's samples for the text in the run's Word font
// context; empty when there are none.
std::vector<CalibratedWidthSample> LookupRunProfileAdvances(GlyphMetricsCache& cache,
                                                            const layout::TextRun& run,
                                                            std::string_view text,
                                                            std::uint16_t complex_override);

// Font identity -> PostScript name, for faces with an identity and a plain
// printable name (the first face in key order wins).
std::map<std::string, std::string> CollectFacePostScriptNames(GlyphMetricsCache& cache);

}  // namespace nxpdf::docx
