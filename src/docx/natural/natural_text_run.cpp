#include "docx/natural/natural_text_run.h"

#include <algorithm>
#include <utility>

namespace nxpdf::docx {

const layout::TextRun& TextRunOf(const NaturalTextRun& record) {
  static const layout::TextRun kEmpty;
  return record.run ? *record.run : kEmpty;
}

NaturalTextRun MakeNaturalTextRun(std::shared_ptr<const layout::TextRun> run, std::string_view text,
                                  double spacing, bool synthetic) {
  NaturalTextRun result;
  result.run = std::move(run);
  result.text = std::string(text);
  std::replace(result.text.begin(), result.text.end(), '\t', ' ');
  const layout::TextRun& source = TextRunOf(result);
  result.source_slice = layout::SliceSourceText(source, result.text);
  if (synthetic) {
    layout::SourceTextSlice slice;
    slice.match = layout::SourceTextMatch::WhiteSpaceOnly;
    slice.source_text = source.source_text;
    result.source_slice = std::move(slice);
  }
  result.spacing = spacing;
  return result;
}

NaturalTextRun MakeNaturalTextRun(const layout::TextRun& run, std::string_view text, double spacing,
                                  bool synthetic) {
  return MakeNaturalTextRun(std::make_shared<const layout::TextRun>(run), text, spacing, synthetic);
}

NaturalTextRun BuildNaturalTextRun(std::shared_ptr<const layout::TextRun> run, std::string_view text,
                                   double target_width, std::uint64_t group, double spacing,
                                   WordPlan& plan, bool synthetic, bool /*fit_source_scale*/,
                                   std::optional<bool> complex_override) {
  NaturalTextRun result = MakeNaturalTextRun(std::move(run), text, spacing, synthetic);
  result.complex_override = complex_override;
  const layout::TextRun& source = TextRunOf(result);
  result.source_observation =
      RegisterSourceObservation(plan, source, result.text, result.source_slice, complex_override);
  result.target_width = target_width;
  if (target_width > 0.0 && target_width <= 1584.0) {
    result.split_offsets = RecordWidthRun(plan, group, source, result.text, result.spacing,
                                          &result.width_run_id, result.source_slice, complex_override);
  }
  return result;
}

NaturalTextRun BuildNaturalTextRun(const layout::TextRun& run, std::string_view text,
                                   double target_width, std::uint64_t group, double spacing,
                                   WordPlan& plan, bool synthetic, bool fit_source_scale,
                                   std::optional<bool> complex_override) {
  return BuildNaturalTextRun(std::make_shared<const layout::TextRun>(run), text, target_width, group,
                             spacing, plan, synthetic, fit_source_scale, complex_override);
}

}  // namespace nxpdf::docx
