// The band of text right edges within which Word reproduces the source
// line breaks of compiled natural lines: wide enough for every line, too
// narrow for the first word of each next line.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "docx/planning/natural/natural_text_run.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct SourceSpaceFit {
  double edge = 0.0;   // the common source line end, page x
  double lower = 0.0;  // smallest right edge at which every line fits
  double upper = 0.0;  // largest right edge at which no next first word fits
  std::uint64_t aligned_lines = 0;
};

struct LineScalars {
  double start = 0.0;
  double total = 0.0;
  double visible = 0.0;  // up to the last scalar that is no space or U+200B
  std::vector<std::pair<std::uint32_t, double>> scalars;
};

std::optional<LineScalars> CollectLineScalars(const NaturalLine& line, double start);
// `starts`: the first line's and the following lines' start, when given.
std::optional<SourceSpaceFit> FitSourceSpace(const layout::Paragraph& paragraph,
                                             const std::vector<NaturalLine>& lines, double x,
                                             std::uint64_t minimum_lines, std::uint64_t minimum_aligned,
                                             bool strict, std::optional<std::pair<double, double>> starts);
std::optional<SourceSpaceFit> FitSourceSpaceToLineStarts(const layout::Paragraph& paragraph,
                                                         const std::vector<NaturalLine>& lines, double x,
                                                         double first_start, double following_start);
std::optional<SourceSpaceFit> FitSourceSpaceLongParagraph(const layout::Paragraph& paragraph,
                                                          const std::vector<NaturalLine>& lines, double x);
std::optional<SourceSpaceFit> FitSourceSpaceWithinWidth(const layout::Paragraph& paragraph,
                                                        const std::vector<NaturalLine>& lines, double x);

}  // namespace nxpdf::docx
