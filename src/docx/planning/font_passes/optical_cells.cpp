#include "docx/planning/font_passes/optical_cells.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docx/fonts/page_runs.h"
#include "docx/fonts/run_word_state.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/font_passes/embedded_font_audit.h"
#include "docx/planning/font_passes/run_font_verdicts.h"
#include "docx/planning/font_passes/word_font_faces.h"
#include "docx/planning/metrics/glyph_metrics.h"
#include "fonts/glyph_names.h"
#include "fonts/optical_cell.h"

namespace nxpdf::docx {
namespace {

constexpr std::size_t kMaxCellKeys = 64;
constexpr std::uint64_t kMaxCells = 4096;
constexpr std::uint64_t kCellByteBudget = 16ull * 1024 * 1024;

// One cell font: the source buffer by identity, the character and the style.
struct OpticalCellKey {
  const std::vector<std::uint8_t>* program = nullptr;
  std::uint32_t scalar = 0;
  bool bold = false;
  bool italic = false;

  friend bool operator<(const OpticalCellKey& a, const OpticalCellKey& b) {
    if (a.program != b.program) return std::less<>{}(a.program, b.program);
    if (a.scalar != b.scalar) return a.scalar < b.scalar;
    if (a.bold != b.bold) return a.bold < b.bold;
    return a.italic < b.italic;
  }
};

// A cell font that passed its trial, with the metrics of the trial document
// kept so that every later run of the key is measured without a new face.
struct OpticalCellFace {
  layout::EmbeddedFont font;
  std::unique_ptr<Document> trial;
  GlyphMetricsCacheHandle metrics;
};

struct OpticalCellState {
  const OpticalCellProbes* probes = nullptr;
  std::map<OpticalCellKey, std::optional<OpticalCellFace>> cache;
  std::uint64_t cells = 0;
  std::uint64_t cell_bytes = 0;
};

// A one-page document holding only the candidate font and one natural
// paragraph with the run set in it, for the audit's verdict and the metrics.
std::unique_ptr<Document> MakeTrialDocument(const layout::EmbeddedFont& candidate, const layout::TextRun& run) {
  auto trial = std::make_unique<Document>();
  auto& page = trial->pages.emplace_back();
  page.embedded_fonts.push_back(candidate);
  auto& paragraph = page.paragraphs.emplace_back();
  paragraph.role.assign(1, 'P');
  paragraph.left = run.left;
  paragraph.top = run.top;
  auto& trial_run = paragraph.runs.emplace_back(run);
  trial_run.font_family = candidate.name;
  auto& plan = trial->page_flow_plans.emplace_back();
  plan.enabled = true;
  plan.reflowing = true;
  plan.paragraphReasons.assign(1, std::string());
  return trial;
}

std::optional<OpticalCellFace> MakeOpticalCellFace(OpticalCellState& state, const layout::EmbeddedFont& source,
                                                   std::uint32_t scalar, const layout::TextRun& run) {
  auto cell = fonts::BuildOpticalCellFont(*source.program, scalar);
  if (!cell || cell->program.size() > kCellByteBudget - state.cell_bytes) return std::nullopt;
  layout::EmbeddedFont candidate = source;
  candidate.name = cell->family;
  candidate.program = std::make_shared<const std::vector<std::uint8_t>>(std::move(cell->program));
  auto trial = MakeTrialDocument(candidate, run);
  if (!state.probes->is_full_width_cell(*trial, trial->pages[0].paragraphs[0].runs[0])) return std::nullopt;
  state.cell_bytes += candidate.program->size();
  OpticalCellFace face;
  // The trial document binds no width profile, so the cache needs no audit.
  face.metrics = CreateGlyphMetricsCache(*trial, nullptr);
  face.font = std::move(candidate);
  face.trial = std::move(trial);
  return face;
}

void PrepareParagraphOpticalCells(OpticalCellState& state, layout::Paragraph& paragraph, layout::Page& page) {
  const auto& probes = *state.probes;
  if (!probes.is_natural_paragraph(paragraph)) return;
  const auto band = probes.analyze_source_lines(paragraph);
  if (!band || !band->plain_marks) return;

  layout::Paragraph copy = paragraph;
  std::uint64_t cells = 0;
  std::vector<layout::EmbeddedFont> fonts;
  for (const auto& mark : band->optical_marks) {
    if (!mark) continue;
    if (cells + state.cells > kMaxCells - 1) return;
    if (*mark >= copy.runs.size()) return;
    auto& run = copy.runs[*mark];
    if (WordState(run).optical_cell) continue;

    std::string text = NormalizeRunWordText(run);
    const auto scalar = fonts::DecodeSingleUtf8Scalar(text);
    const layout::EmbeddedFont* source = FindRunEmbeddedFont(page, run);
    if (!scalar || source == nullptr) return;

    const OpticalCellKey key{source->program.get(), *scalar, run.bold, run.italic};
    auto entry = state.cache.find(key);
    if (entry == state.cache.end()) {
      if (state.cache.size() >= kMaxCellKeys) return;
      entry = state.cache.emplace(key, MakeOpticalCellFace(state, *source, *scalar, run)).first;
    }
    if (!entry->second) return;
    const OpticalCellFace& face = *entry->second;

    auto cell = std::make_shared<docx::WordOpticalCell>();
    cell->source_geometry = run.source_geometry;
    cell->target_advances = WordState(run).target_advances;
    cell->source_family = run.font_family;
    cell->cell_family = face.font.name;
    cell->text = text;
    cell->horizontal_scale = run.source_horizontal_scale;
    cell->size = run.font_size;
    cell->bold = run.bold;
    cell->italic = run.italic;
    run.font_family = face.font.name;
    run.source_horizontal_scale *= 0.5;

    const auto measured = MeasureTextRun(*face.metrics, run, text);
    const auto space = MeasureTextRun(*face.metrics, run, " ");
    const auto ink = MeasureRunGlyphInkEm(*face.metrics, run);
    if (measured.method != MeasureMethod::kPerCharacter || !measured.exact_style || measured.status != MeasureStatus::kMeasured || measured.advances.size() != 1 ||
        space.method != MeasureMethod::kPerCharacter || space.advances.size() != 1 || !ink) {
      return;
    }

    EditWordState(run).optical_cell = std::move(cell);
    EditWordState(run).word_font_settled = true;
    EditWordState(run).target_advances = std::make_shared<const std::vector<double>>(1, measured.advances[0]);
    EditWordState(run).word_glyph_ink_em = *ink;
    EditWordState(run).word_space_advance = space.advances[0];
    EditWordState(run).first_word_advance = measured.advances[0];
    EditWordState(run).legacy_charset_line_box = false;
    EditWordState(run).complex_script_formatting = false;
    ++cells;
    bool remembered = false;
    for (const auto& font : fonts) remembered = remembered || font.name == face.font.name;
    if (!remembered) fonts.push_back(face.font);
  }

  const auto after = probes.analyze_source_lines(copy);
  if (!after || after->plain_marks) return;
  state.cells += cells;
  paragraph = std::move(copy);
  for (auto& font : fonts) {
    bool listed = false;
    for (const auto& present : page.embedded_fonts) {
      listed = listed || (present.name == font.name && present.bold == font.bold && present.italic == font.italic);
    }
    if (!listed) page.embedded_fonts.push_back(std::move(font));
  }
}

bool IsNaturalContainer(const OpticalCellProbes& probes, const std::vector<StoryParagraph>& container,
                        const DocumentFlow& flow) {
  if (!flow.enabled || container.empty()) return false;
  for (const auto& entry : container) {
    if (!probes.is_natural_paragraph(entry.paragraph)) return false;
  }
  return true;
}

}  // namespace

Document PrepareOpticalCells(Document document, const OpticalCellProbes& probes) {
  OpticalCellState state;
  state.probes = &probes;
  auto& flow = document.document_flow;
  if (flow.enabled) {
    for (auto& container : flow.text_containers) {
      if (container.size() != 1 || !IsNaturalContainer(probes, container, flow)) continue;
      auto& entry = container.front();
      if (entry.page >= document.pages.size()) continue;
      PrepareParagraphOpticalCells(state, entry.paragraph.Edit(), document.pages[entry.page]);
    }
  }
  for (std::size_t i = 0; i < document.pages.size() && i < document.page_flow_plans.size(); ++i) {
    const auto& plan = document.page_flow_plans[i];
    if (!plan.enabled || !plan.reflowing) continue;
    auto& page = document.pages[i];
    for (std::size_t j = 0; j < page.paragraphs.size(); ++j) {
      if (j < plan.paragraphReasons.size() && plan.paragraphReasons[j].empty()) {
        PrepareParagraphOpticalCells(state, page.paragraphs[j], page);
      }
    }
  }
  return document;
}

}  // namespace nxpdf::docx
