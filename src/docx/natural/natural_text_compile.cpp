#include "docx/natural/natural_text_compile.h"

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "docx/natural/story_lines.h"

namespace nxpdf::docx {

std::vector<NaturalLine> CompileNaturalTextForPlan(const layout::Paragraph& paragraph,
                                                   const NaturalCompileOptions& options, WordPlan& plan) {
  if (options.reflow != 0) {
    // Reflowed lines need the natural budget and its source-space fits,
    // which are not measured yet; failing here keeps the text from being
    // written as anything but what was planned.
    throw std::logic_error("Reflowed natural text compilation is not available");
  }
  return CompileNaturalTextLines(paragraph, options, &plan, true);
}

std::vector<NaturalLine> CompileNaturalTextLines(const layout::Paragraph& paragraph,
                                                 const NaturalCompileOptions& options, WordPlan* plan,
                                                 bool trailing_spacing_allowed) {
  (void)trailing_spacing_allowed;  // only reflowed lines carry trailing spacing
  if (options.reflow != 0 || plan == nullptr) {
    throw std::logic_error("Reflowed natural text compilation is not available");
  }
  // Lines that keep their source breaks are the story paragraphs' lines.
  return CompileStoryParagraphLines(paragraph, options.list_paragraph != 0, options.literal_list_marker != 0, *plan,
                                    options.first_line_at_run != 0);
}

void BindNaturalTextRun(NaturalTextRun& run, WordPlan& plan) {
  run.source_observation =
      RegisterSourceObservation(plan, TextRunOf(run), run.text, run.source_slice, run.complex_override);
}

std::vector<NaturalLine> BindNaturalTextPlan(const std::vector<NaturalLine>& lines, WordPlan& plan) {
  std::vector<NaturalLine> bound = lines;
  std::set<const layout::Shape*> kept;
  for (NaturalLine& line : bound) {
    for (NaturalTextRun& run : line.runs) {
      if (run.target_width > 0.0 || run.width_run_id != 0 || run.source_observation != 0) {
        throw std::logic_error("Natural text plan must be unbound");
      }
      if (run.kind != 0) continue;
      if (run.run != nullptr && !run.run->decoration_shapes.empty()) {
        const bool synthetic = run.source_slice.match == layout::SourceTextMatch::WhiteSpaceOnly;
        std::vector<std::shared_ptr<const layout::Shape>> shapes;
        for (const auto& shape : run.run->decoration_shapes) {
          if (shape == nullptr || synthetic || !kept.insert(shape.get()).second) continue;
          shapes.push_back(shape);
        }
        if (shapes.size() != run.run->decoration_shapes.size()) {
          auto copy = std::make_shared<layout::TextRun>(*run.run);
          copy->decoration_shapes = std::move(shapes);
          run.run = std::move(copy);
        }
      }
      BindNaturalTextRun(run, plan);
    }
  }
  std::string error;
  if (!SolveWidthGroups(plan, &error)) throw std::runtime_error(error);
  return bound;
}

}  // namespace nxpdf::docx
