// One run of natural Word text: the source run it comes from, the text Word
// shows, the source text that text stands for and the width run the Word
// plan recorded for it; a compiled line of such runs; the tab stops a
// natural paragraph needs.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docx/planning/placement/word_plan.h"
#include "layout/analysis/source_text.h"
#include "layout/page.h"

namespace nxpdf::docx {

// What a natural run writes: text, a tab with no run properties, a tab in
// the run's properties (a leader's), or an inline picture.
enum class NaturalRunKind : std::uint8_t { kText = 0, kPlainTab = 1, kLeaderTab = 2, kInlinePicture = 3 };

struct NaturalTextRun {
  NaturalRunKind kind = NaturalRunKind::kText;
  // The source run whose formatting the Word run takes. Every piece cut
  // from one run shares one immutable copy: a run cut into n pieces must
  // not hold n copies of its text. Null only in a default record (an inline
  // picture record); use TextRunOf to read it.
  std::shared_ptr<const layout::TextRun> run;
  std::string text;  // TAB written as space
  layout::SourceTextSlice source_slice;
  double tab_position = 0.0;  // points: where a plain tab starts
  double spacing = 0.0;       // points
  double target_width = 0.0;  // points
  std::uint64_t width_run_id = 0;
  std::uint64_t source_observation = 0;
  bool joining = false;  // the space joining two paragraphs of a container
  std::optional<bool> complex_override;
  std::optional<std::int64_t> baseline_shift;  // half points
  std::uint64_t piece_start = 0;  // bytes of the run's normalised word text
  std::uint64_t piece_end = 0;
  std::vector<double> scalar_advances;  // points, one per code point of text
  std::vector<std::uint64_t> split_offsets;
  std::shared_ptr<const layout::Image> picture;
  std::int64_t picture_position = 0;  // half points
};

// The record's run, or an empty default run for a record without one.
const layout::TextRun& TextRunOf(const NaturalTextRun& record);

struct NaturalCompileOptions {
  bool reflow = false;
  bool fit_single_run_lines = false;
  bool first_line_at_run = false;
  bool list_paragraph = false;
  bool literal_list_marker = false;
  double right_limit = 0.0;  // page x
  std::optional<double> fitted_right_limit;
  bool optical_source_budget = false;
  bool use_common_right_edge = false;
};

struct NaturalLine {
  std::uint64_t first_run = 0;  // half-open range of the paragraph's runs
  std::uint64_t end_run = 0;
  double baseline = 0.0;  // page y of the first run's baseline
  std::vector<NaturalTextRun> runs;
  std::uint64_t break_count = 0;  // hard breaks written after the runs
  double line_height = 0.0;       // cell lines only
  double space_after = 0.0;       // cell lines only
  bool source_positions = false;
  bool trailing_spacing = false;
};

struct WordTabStop {
  std::int64_t position = 0;  // twips from the tab origin, 0..31680
  // Right stops: 1 hyphen, 2 underscore, 3 heavy, 4 middleDot, else dot.
  std::int32_t leader = 0;
  bool right_aligned = false;
};

// An unbound record of `text` (TAB becomes space) of the run. A synthetic
// piece (a space or break opportunity the source lacks) keeps the run's
// source text as owner with match kind 2.
NaturalTextRun MakeNaturalTextRun(std::shared_ptr<const layout::TextRun> run, std::string_view text,
                                  double spacing, bool synthetic);
NaturalTextRun MakeNaturalTextRun(const layout::TextRun& run, std::string_view text, double spacing,
                                  bool synthetic);

// The record bound to the plan (not sealed): its source observation is
// registered and a target width in (0, 1584] records width runs in group
// `group`. With `fit_source_scale`, a plain piece of a run with planned
// target advances takes the scale that reproduces its source glyph
// positions (a copy of the run then carries the fitted horizontal scale).
NaturalTextRun BuildNaturalTextRun(std::shared_ptr<const layout::TextRun> run, std::string_view text,
                                   double target_width, std::uint64_t group, double spacing,
                                   WordPlan& plan, bool synthetic, bool fit_source_scale,
                                   std::optional<bool> complex_override);
// The same for a run the caller hands over unshared: while the record is
// its only holder a fitted scale is set on it instead of on a copy.
NaturalTextRun BuildNaturalTextRun(std::shared_ptr<layout::TextRun> run, std::string_view text,
                                   double target_width, std::uint64_t group, double spacing,
                                   WordPlan& plan, bool synthetic, bool fit_source_scale,
                                   std::optional<bool> complex_override);
NaturalTextRun BuildNaturalTextRun(const layout::TextRun& run, std::string_view text,
                                   double target_width, std::uint64_t group, double spacing,
                                   WordPlan& plan, bool synthetic, bool fit_source_scale,
                                   std::optional<bool> complex_override);

// The literal list-label runs of a paragraph, gaps kept as leading spaces.
std::vector<NaturalTextRun> BuildNaturalTextRuns(const layout::Paragraph& paragraph, WordPlan& plan);

// Whether the paragraph writes its list label as literal runs.
bool UsesLiteralListMarker(const layout::Paragraph& paragraph);

// Right stops of contents entries, then left stops of wide gaps (and of
// first-line indents with `with_indent_stops`), by position, at most 64.
std::vector<WordTabStop> CollectParagraphTabStops(const layout::Paragraph& paragraph, double origin_x,
                                                  bool with_indent_stops);

// Right stops, then the left stops whose position no right stop takes,
// by position, at most 64 (left stops are dropped first).
std::vector<WordTabStop> MergeTabStops(std::vector<WordTabStop> right, std::vector<WordTabStop> left);

// The right stops of the contents entries a reflowed paragraph's lines
// hold (the leader tabs its compiled lines carry), merged with `left`.
std::vector<WordTabStop> CollectContentsEntryStops(const layout::Paragraph& paragraph, double origin_x,
                                                   std::vector<WordTabStop> left = {});

}  // namespace nxpdf::docx
