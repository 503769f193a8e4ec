/*
 * Answers yes-or-no and lookup questions about paragraphs, runs and pages without changing them.
 * BuildBaselineLines turns runs into visible lines, and IsClosedParagraph passes the last of these
 * to EndsSentence when the role alone does not decide. The geometry checks build on one another:
 * AreRunsPlain judges runs, IsPlainParagraphGeometry adds the paragraph's box and labels, and
 * ArePageParagraphsOrdered applies that to each listed paragraph before comparing it with the one
 * before. Comparisons of positions mostly allow a slack of 0.5.
 */
#include "docx/planning/flow/paragraph_predicates.h"

#include <array>
#include <cmath>
#include <limits>

#include "docx/planning/flow/flow_sorts.h"

namespace nxpdf::docx {

namespace {

constexpr double kSlack = 0.5;

bool IsFinite(double value) { return std::isfinite(value); }

// Runs are walked keeping a candidate; `later` says whether the run's
// baseline pair replaces it. A NaN baseline never replaces and is never
// replaced.
template <typename Replaces>
const layout::TextRun& PickRunByBaseline(const layout::Paragraph& paragraph, Replaces replaces) {
  const layout::TextRun* candidate = &paragraph.runs.front();
  double candidate_baseline = EffectiveBaseline(*candidate);
  for (const auto& run : paragraph.runs) {
    const double baseline = EffectiveBaseline(run);
    if (std::isnan(baseline) || std::isnan(candidate_baseline)) continue;
    if (replaces(baseline, run.left, candidate_baseline, candidate->left)) {
      candidate = &run;
      candidate_baseline = baseline;
    }
  }
  return *candidate;
}

}  // namespace

std::vector<BaselineLine> BuildBaselineLines(const layout::Paragraph& paragraph) {
  // Pointers are sorted rather than runs, so the paragraph keeps its own run order.
  std::vector<const layout::TextRun*> runs;
  runs.reserve(paragraph.runs.size());
  for (const auto& run : paragraph.runs) runs.push_back(&run);
  SortRunsByBaseline(runs);
  std::vector<BaselineLine> lines;
  for (const layout::TextRun* run : runs) {
    const double baseline = EffectiveBaseline(*run);
    // At size 12 a run may lie 2.4 off the line's baseline; below size 3.75 the floor of 0.75
    // applies. The distance is taken to the line's first run, so small steps cannot add up: of
    // baselines 100, 102 and 104 at size 12, the third opens a new line.
    if (lines.empty() || std::fabs(baseline - lines.back().baseline) > std::max(0.2 * run->font_size, 0.75)) {
      // The infinite edges let the line's first run set both left and right.
      lines.push_back({baseline, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       0.0, {}});
    }
    BaselineLine& line = lines.back();
    // Runs carry no separator of their own, so "Figure" and "3" become "Figure 3"; a blank on
    // either side is not doubled.
    if (!line.text.empty() && !run->text.empty() && line.text.back() != ' ' && run->text.front() != ' ') {
      line.text.push_back(' ');
    }
    line.text += run->text;
    line.left = std::min(line.left, run->left);
    line.right = std::max(line.right, run->left + run->width);
    line.size = std::max(line.size, run->font_size);
  }
  return lines;
}

const layout::TextRun& FirstRunByBaseline(const layout::Paragraph& paragraph) {
  // Strict comparisons keep the earlier stored run when baseline and left are both equal.
  return PickRunByBaseline(paragraph, [](double baseline, double left, double best, double best_left) {
    return baseline < best || (baseline == best && left < best_left);
  });
}

const layout::TextRun& LastRunByBaseline(const layout::Paragraph& paragraph) {
  return PickRunByBaseline(paragraph, [](double baseline, double left, double best, double best_left) {
    return baseline > best || (baseline == best && left > best_left);
  });
}

bool EndsSentence(std::string_view text) {
  const auto end = text.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos) return true;
  text = text.substr(0, end + 1);
  // Closing brackets, colons and semicolons count as ends too, so "see below:" and "(a)" both
  // pass.
  if (std::string_view(".!):;?]}").find(text.back()) != std::string_view::npos) return true;
  // These marks take several bytes in UTF-8, so the test of a single char above cannot recognise
  // them.
  static constexpr std::array<std::string_view, 5> kWideMarks = {"\u3002", "\uFF01", "\uFF1F", "\uFF1B", "\uFF1A"};
  for (const auto mark : kWideMarks) {
    if (text.ends_with(mark)) return true;
  }
  return false;
}

bool IsClosedParagraph(const layout::Paragraph& paragraph) {
  static constexpr std::array<std::string_view, 9> kClosedRoles = {"Caption", "TableCaption", "H",  "H1", "H2",
                                                                   "H3",      "H4",           "H5", "H6"};
  for (const auto role : kClosedRoles) {
    if (paragraph.role == role) return true;
  }
  // An LI paragraph without a list kind is judged by its text like any other.
  if (paragraph.role == "LI" && paragraph.list_kind != layout::ListKind::kNone) return true;
  const auto lines = BuildBaselineLines(paragraph);
  return !lines.empty() && EndsSentence(lines.back().text);
}

// An empty span passes, which lets paragraphs without labels through IsPlainParagraphGeometry.
bool AreRunsPlain(std::span<const layout::TextRun> runs) {
  for (const auto& run : runs) {
    if (run.text.empty() || run.is_annotation_text || run.container_fill.present ||
        run.container_border.present) {
      return false;
    }
    // The rotation test is negated so that a NaN angle is refused along with a tilted run.
    if (!IsFinite(run.left) || !IsFinite(run.top) || !IsFinite(run.width) || !IsFinite(run.height) ||
        !IsFinite(run.font_size) || !(std::fabs(run.rotation) <= 0.5)) {
      return false;
    }
  }
  return true;
}

bool IsPlainParagraphGeometry(const layout::Paragraph& paragraph, const layout::Page& page) {
  const auto& p = paragraph;
  if (p.runs.empty()) return false;
  if (!IsFinite(p.left) || !IsFinite(p.top) || !IsFinite(p.width) || !IsFinite(p.height)) return false;
  if (p.left < -kSlack || p.top < -kSlack || !(p.width > 0.0) || !(p.height > 0.0)) return false;
  if (!(p.left + p.width <= page.width + kSlack) || !(p.top + p.height <= page.height + kSlack)) return false;
  // Label runs and the literal-label kind must come together: the comparison is true, and the
  // paragraph refused, when either is present without the other.
  if (p.label_runs.empty() == (p.list_kind == layout::ListKind::kLiteralLabels)) return false;
  return AreRunsPlain(p.runs) && AreRunsPlain(p.label_runs);
}

// Checks only neighbours in the given order. A paragraph ending at 120 may be followed by one
// starting at 119.6 but not at 119.4. Tagged paragraphs with equal structure orders fail, an index
// past the page's paragraphs fails, and an empty order passes.
bool ArePageParagraphsOrdered(const layout::Page& page, std::span<const std::uint64_t> order, bool tagged) {
  const layout::Paragraph* previous = nullptr;
  for (const std::uint64_t index : order) {
    if (index >= page.paragraphs.size()) return false;
    const auto& paragraph = page.paragraphs[index];
    if (!IsPlainParagraphGeometry(paragraph, page)) return false;
    if (previous != nullptr) {
      if (!(previous->top + previous->height <= paragraph.top + kSlack)) return false;
      if (tagged && !(previous->structure_order < paragraph.structure_order)) return false;
    }
    previous = &paragraph;
  }
  return true;
}

bool HasSamePageSize(const layout::Page& a, const layout::Page& b) {
  if (!IsFinite(a.width) || !IsFinite(a.height) || !IsFinite(b.width) || !IsFinite(b.height)) return false;
  // Each side is compared with its counterpart, so a sheet turned from portrait to landscape
  // counts as another size.
  return std::fabs(a.width - b.width) <= 0.05 && std::fabs(a.height - b.height) <= 0.05;
}

// Only heights are compared: an object far to the left or right of the paragraph counts as well.
bool HasObjectAbove(const layout::Page& page, const layout::Paragraph& paragraph) {
  const double limit = paragraph.top + kSlack;
  for (const auto& table : page.tables) {
    if (table.top + table.height <= limit) return true;
  }
  for (const auto& picture : page.images) {
    if (picture.top + picture.height <= limit) return true;
  }
  return false;
}

}  // namespace nxpdf::docx
