#include "docx/planning/font_passes/word_font_faces.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "docx/fonts/installed_fonts.h"
#include "docx/fonts/page_runs.h"
#include "docx/fonts/painted_faces.h"
#include "docx/fonts/run_word_state.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/font_passes/embedded_font_audit.h"
#include "docx/planning/font_passes/run_font_verdicts.h"
#include "fonts/sfnt_directory.h"

namespace nxpdf::docx {
namespace {

constexpr std::size_t kMaxInstalledFaces = 64;
constexpr std::uint64_t kInstalledByteBudget = 128ull * 1024 * 1024;

bool IsPlainScalar(std::uint32_t c) {
  return (c >= 0x20 && c <= 0x2FF) || (c >= 0x370 && c <= 0x58F) || (c >= 0xE80 && c <= 0x1AAF) ||
         (c >= 0x1B00 && c <= 0x1DBF) || (c >= 0x1E00 && c <= 0x200B) || (c >= 0x200E && c <= 0x20CF) ||
         (c >= 0x2100 && c <= 0xD7FF) || c >= 0xE000;
}


FontStyleKey StyleKey(const layout::TextRun& run) { return FontStyleKey{run.italic, run.bold, run.font_family}; }

// A measurement the Word face can be trusted with: per-character advances
// from the run's face, every glyph found and loaded.
bool IsCleanMeasurement(const TextRunMeasurement& m) {
  return m.method == MeasureMethod::kPerCharacter && m.exact_style && m.status == MeasureStatus::kMeasured && !m.advances.empty();
}

// Width of the run's leading word: the advances up to a blank, or through
// the first CJK character; none when the text and the advances disagree.
std::optional<double> MeasureFirstWordAdvance(std::string_view text, const std::vector<double>& advances) {
  double sum = 0.0;
  std::size_t at = 0;
  std::size_t index = 0;
  while (at < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length > text.size() || index >= advances.size()) return std::nullopt;
    const std::uint32_t c = DecodeFirstScalar(text.substr(at, length));
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') break;
    sum += advances[index];
    if (IsCjkIdeograph(c)) break;
    at += length;
    ++index;
  }
  return sum;
}

// What every page reads and none changes once the pages are visited.
struct FacePassShared {
  bool reflow = false;
  std::map<FontStyleKey, layout::SharedProgram> faces;
  std::optional<EmbeddedFontAudit> audit;
  std::map<FontStyleKey, std::optional<fonts::SfntLineMetrics>> vertical_metrics;
};

// One visitor's own records: the metrics cache and the spaces it measured.
// Pages visited on several threads each take one; what a visitor finds
// depends only on the run it measures, not on what it measured before.
struct FacePassState {
  explicit FacePassState(const FacePassShared& shared)
      : reflow(shared.reflow), faces(shared.faces), audit(shared.audit), vertical_metrics(shared.vertical_metrics) {}
  const bool reflow;
  const std::map<FontStyleKey, layout::SharedProgram>& faces;
  const std::optional<EmbeddedFontAudit>& audit;
  const std::map<FontStyleKey, std::optional<fonts::SfntLineMetrics>>& vertical_metrics;
  GlyphMetricsCacheHandle cache;
  std::map<WordFaceKey, std::optional<double>, decltype(&CompareWordFaceKeys)> space_advances{&CompareWordFaceKeys};
  std::vector<std::uint32_t> codes;
};

// The space of one face at one size, measured once.
std::optional<double> SpaceAdvance(FacePassState& state, const layout::TextRun& run, double size) {
  const WordFaceKey key{size, run.italic, run.bold, run.font_family};
  auto found = state.space_advances.find(key);
  if (found != state.space_advances.end()) return found->second;
  const auto space = MeasureTextRun(*state.cache, run, " ");
  std::optional<double> advance;
  if (space.method == MeasureMethod::kPerCharacter && space.exact_style && space.status == MeasureStatus::kMeasured && space.advances.size() == 1 &&
      std::isfinite(space.advances[0]) && space.advances[0] > 0.0) {
    advance = space.advances[0];
  }
  state.space_advances.emplace(key, advance);
  return advance;
}

// A painted face is completed only while it still describes the run it was
// made for and the run is still measured in its painted program.
bool PaintedFaceStillMatches(const FacePassState& state, const layout::TextRun& run,
                             const docx::WordPaintedFace& face) {
  const auto program = state.faces.find(StyleKey(run));
  return program != state.faces.end() && program->second == face.painted_program &&
         face.source_geometry == run.source_geometry && face.source_text == run.source_text &&
         face.target_family == run.font_family && face.text == run.text && face.size == run.font_size &&
         face.horizontal_scale == run.source_horizontal_scale && face.bold == run.bold &&
         face.italic == run.italic;
}

void SetRunWordFace(FacePassState& state, layout::TextRun& run) {
  EditWordState(run).target_advances.reset();
  EditWordState(run).word_space_advance.reset();
  EditWordState(run).target_space_advance_per_point = 0.0;
  EditWordState(run).first_word_advance.reset();
  if (WordState(run).painted_face) {
    // The face may be shared with other runs: this run gets its own copy.
    auto copy = std::make_shared<docx::WordPaintedFace>(*WordState(run).painted_face);
    copy->target_advances.reset();
    copy->space_advance = 0.0;
    copy->has_space_advance = false;
    EditWordState(run).painted_face = std::move(copy);
  }
  EditWordState(run).legacy_charset_line_box = state.audit && ResolveRunWordFont(*state.audit, run);
  if (run.text.empty() || run.is_annotation_text || run.container_wrap || !run.rich_text_spans.empty() ||
      run.vertical_align != 0 || std::abs(run.rotation) > 0.01) {
    return;
  }
  // Only the verdict is wanted here, not the scalars: one list serves every run.
  state.codes.clear();
  if (!state.reflow && !IsMeasurablePlainRun(run, false, state.codes)) return;
  std::string normalized;
  if (state.reflow) normalized = NormalizeRunWordText(run);
  const std::string& text = state.reflow ? normalized : run.text;
  auto measured = MeasureTextRun(*state.cache, run, text);
  if (!IsCleanMeasurement(measured)) return;
  EditWordState(run).target_advances = std::make_shared<const std::vector<double>>(std::move(measured.advances));
  if (!state.reflow && !WordState(run).painted_face) return;

  EditWordState(run).word_space_advance = SpaceAdvance(state, run, measured.size);
  // The planners scale the target font's space to each Word size they try
  // (PlannedSpaceAdvance); without this they would find no space advance and
  // give up predicting every line that has a word gap.
  if (WordState(run).word_space_advance && measured.size > 0.0) {
    EditWordState(run).target_space_advance_per_point = *WordState(run).word_space_advance / measured.size;
  }
  if (WordState(run).painted_face && measured.face_source == 1 &&
      PaintedFaceStillMatches(state, run, *WordState(run).painted_face)) {
    auto completed = std::make_shared<docx::WordPaintedFace>(*WordState(run).painted_face);
    completed->target_advances = WordState(run).target_advances;
    completed->space_advance = WordState(run).word_space_advance.value_or(0.0);
    completed->has_space_advance = WordState(run).word_space_advance.has_value();
    EditWordState(run).painted_face = std::move(completed);
  }
  if (!state.reflow) return;
  if (auto first = MeasureFirstWordAdvance(text, *WordState(run).target_advances);
      first && *first > 0.0 && !WordState(run).legacy_charset_line_box) {
    EditWordState(run).first_word_advance = first;
  }
  if (auto metrics = state.vertical_metrics.find(StyleKey(run));
      metrics != state.vertical_metrics.end() && metrics->second) {
    run.font_metrics.line_ascent = metrics->second->ascent;
    run.font_metrics.line_descent = metrics->second->descent;
    run.font_metrics.line_height = metrics->second->line_height;
  }
}

}  // namespace

bool CompareWordFaceKeys(const WordFaceKey& a, const WordFaceKey& b) {
  if (int c = a.family.compare(b.family)) return c < 0;
  if (a.bold != b.bold) return a.bold < b.bold;
  if (a.italic != b.italic) return a.italic < b.italic;
  return a.size < b.size;
}

bool IsMeasurablePlainRun(const layout::TextRun& run, bool allow_clip_bounds, std::vector<std::uint32_t>& codes) {
  const auto& geometry = run.source_geometry;
  if (!geometry || geometry->vertical || geometry->actual_text) return false;
  if (geometry->has_clip_rectangle && !allow_clip_bounds) return false;
  if (std::abs(run.rotation) > 0.01 || run.has_stroke || !run.rich_text_spans.empty() ||
      run.vertical_align != 0) {
    return false;
  }
  if (run.text.empty()) return false;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(run.text.data()), run.text.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto sequence = core::ReadUtf8Sequence(bytes, at);
    if (!sequence.scalar || !IsPlainScalar(*sequence.scalar)) return false;
    codes.push_back(*sequence.scalar);
    at += sequence.length;
  }
  return true;
}

std::optional<std::array<double, 4>> MeasureRunGlyphInkEm(GlyphMetricsCache& cache, const layout::TextRun& run) {
  const GlyphInkBox box = MeasureGlyphInkBox(cache, run, run.text);
  if (!box.valid) return std::nullopt;
  return std::array<double, 4>{box.x_min, box.y_min, box.x_max, box.y_max};
}

Document CollectWordFontFaces(Document document, bool reflow, const InstalledFontSource& installed,
                              const NaturalTextQueries& queries, const PaintedFaceWorkers& workers) {
  document.word_font_faces.clear();
  FacePassShared shared;
  shared.reflow = reflow;
  for (const auto& page : document.pages) {
    for (const auto& font : page.embedded_fonts) {
      if (font.program && !font.program->empty()) {
        shared.faces.emplace(FontStyleKey{font.italic, font.bold, font.name}, font.program);
      }
    }
  }

  // Installed faces for the runs whose font has no program, each key asked
  // for once, within the face and byte caps: in page order, on one thread,
  // since the caps make the first asker win.
  std::uint64_t installed_bytes = 0;
  auto& installed_faces = document.word_font_faces;
  for (auto& page : document.pages) {
    ForEachPageRun(page, [&](layout::TextRun& run) {
      const FontStyleKey key = StyleKey(run);
      if (shared.faces.contains(key) || installed_faces.contains(key)) return;
      if (installed_faces.size() >= kMaxInstalledFaces) return;
      layout::SharedProgram program = LoadSystemFontBytes(installed, run.font_family, run.bold, run.italic);
      if (program && program->size() > kInstalledByteBudget - installed_bytes) program.reset();
      if (program) installed_bytes += program->size();
      installed_faces.emplace(key, std::move(program));
    });
  }
  for (const auto& [key, program] : installed_faces) {
    if (program) shared.faces.emplace(key, program);
  }
  if (reflow) {
    shared.audit = AuditEmbeddedFontsForWord(document, false, queries);
    for (const auto& [key, program] : shared.faces) {
      auto summary = fonts::ParseSfntTableDirectory(*program);
      shared.vertical_metrics.emplace(key, summary ? summary->line_metrics : std::nullopt);
    }
  }

  // Every page's runs read only their own page and the records above, so
  // pages are visited apart: on the workers when given, each visitor with a
  // metrics cache of its own, taken from a shelf and put back after a page.
  const auto visit_page = [&installed_faces](FacePassState& state, layout::Page& page) {
    std::vector<layout::TextRun*> ink_runs;
    ForEachPageRun(page, [&](layout::TextRun& run) {
      EditWordState(run).word_glyph_ink_em.reset();
      const auto& geometry = run.source_geometry;
      if (!geometry || !geometry->has_ink_box || geometry->has_clip_rectangle ||
          WordState(run).word_font_settled) {
        return;
      }
      state.codes.clear();
      if (installed_faces.contains(StyleKey(run)) && IsMeasurablePlainRun(run, true, state.codes)) {
        ink_runs.push_back(&run);
      }
    });
    ForEachPageRun(page, [&](layout::TextRun& run) { SetRunWordFace(state, run); });
    for (layout::TextRun* run : ink_runs)
      EditWordState(*run).word_glyph_ink_em = MeasureRunGlyphInkEm(*state.cache, *run);
  };
  const auto new_state = [&] {
    auto state = std::make_unique<FacePassState>(shared);
    state->cache = CreateGlyphMetricsCache(document, false, queries);
    return state;
  };
  if (!workers || document.pages.size() < 2) {
    const std::unique_ptr<FacePassState> state = new_state();
    for (auto& page : document.pages) visit_page(*state, page);
    return document;
  }
  std::mutex shelf_mutex;
  std::vector<std::unique_ptr<FacePassState>> shelf;
  workers(document.pages.size(), [&](std::size_t i) {
    std::unique_ptr<FacePassState> state;
    {
      const std::lock_guard<std::mutex> lock(shelf_mutex);
      if (!shelf.empty()) {
        state = std::move(shelf.back());
        shelf.pop_back();
      }
    }
    if (!state) state = new_state();
    visit_page(*state, document.pages[i]);
    const std::lock_guard<std::mutex> lock(shelf_mutex);
    shelf.push_back(std::move(state));
  });
  return document;
}

}  // namespace nxpdf::docx
