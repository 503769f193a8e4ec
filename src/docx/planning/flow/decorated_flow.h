// Single-column running text with simple decorations (rules, bullet dots,
// panels behind text, white page backgrounds, pictures) flows as one Word
// story: every paragraph, and every bold loose run, becomes a text container
// of the document flow. All or nothing: a document that fails any test comes
// back exactly as it came.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "docx/model/document.h"

namespace nxpdf::docx {

Document PlanDecoratedTextFlow(Document document);

// A small filled circle drawn with curves only.
bool IsBulletDot(const layout::Shape& shape);
// A white, opaque, page-sized rectangle painted before everything else.
bool IsWhitePageBackground(const layout::Page& page, const layout::Shape& shape);
// No element of the path is a curve.
bool IsStraightPath(std::span<const layout::PathElement> path);
// Strict overlap with the run's box shrunk by 0.25 pt on every side.
bool OverlapsRunBox(double x, double y, double width, double height, const layout::TextRun& run);

// Runs ordered by top, so that a box meets only the runs that can overlap it
// vertically instead of every run of the page.
class RunRows {
 public:
  explicit RunRows(std::vector<const layout::TextRun*> runs);
  // Runs whose box may overlap [y, y + height] vertically: a superset of the
  // runs `OverlapsRunBox` can report for a box of that extent.
  template <typename Visit>
  void ForEachVerticalCandidate(double y, double height, Visit visit) const {
    for (const layout::TextRun* run : unbounded_) visit(*run);
    const auto [first, last] = CandidateRange(y, height);
    for (std::size_t i = first; i < last; ++i) visit(*rows_[i].run);
  }
  // How many indexed runs a box of that extent is tested against.
  std::size_t CountCandidates(double y, double height) const;

 private:
  struct Row {
    double top;
    const layout::TextRun* run;
  };
  std::pair<std::size_t, std::size_t> CandidateRange(double y, double height) const;

  std::vector<Row> rows_;  // finite top and height, by top
  std::vector<const layout::TextRun*> unbounded_;  // tested against every box
  double tallest_ = 0.0;
};

// The page's flow paragraphs: each working paragraph, in the given order,
// cut where a line starts behind a bullet dot; a dot used as a marker joins
// `consumed` (one flag per page shape). The working paragraphs are moved from.
std::vector<layout::Paragraph> SplitBulletParagraphs(const layout::Page& page, std::span<const std::uint64_t> order,
                                                     std::vector<layout::Paragraph>& paragraphs,
                                                     std::vector<std::uint8_t>& consumed);

}  // namespace nxpdf::docx
