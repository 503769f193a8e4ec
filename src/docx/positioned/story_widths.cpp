/*
 * Measures the text each page keeps positioned and lets single-column flows take width from their
 * right margin until that text fits. ExpandPageStoryWidths first settles the top margin of the
 * document story, then widens the page plans, then the document story itself. The widths found for
 * the page plans are kept and used again for the document story, which needs the widest of all
 * pages. MeasurePositionedTextWidth supplies the need and ExpandSectionWidth applies it, so one
 * rounding rule serves both kinds of flow.
 */
#include "docx/positioned/story_widths.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "docx/measure/paragraph_lines.h"
#include "docx/measure/run_box.h"
#include "docx/measure/run_segments.h"
#include "docx/positioned/positioned_content_passes.h"

namespace nxpdf::docx {

namespace {

// An empty reason means the element flows. An index past the end of the list counts as positioned,
// so a short list leads to more measuring, not less.
bool Flows(const std::vector<std::string>& reasons, std::size_t index) {
  return index < reasons.size() && reasons[index].empty();
}

}  // namespace

double MeasurePositionedTextWidth(const layout::Page& page, const PageFlowPlan* plan) {
  double widest = 0.0;
  const auto consider = [&](double width) {
    if (std::isfinite(width) && width > widest) widest = width;
  };
  for (std::size_t p = 0; p < page.paragraphs.size(); ++p) {
    const layout::Paragraph& paragraph = page.paragraphs[p];
    if (plan != nullptr && plan->enabled && Flows(plan->paragraphReasons, p)) continue;
    if (paragraph.runs.empty()) continue;
    // Word needs room for one more glyph of the largest size, rounded up to
    // the half points it sets sizes in.
    double largest = 0.0;
    for (const layout::TextRun& run : paragraph.runs) {
      if (std::isfinite(run.font_size)) largest = std::max(largest, run.font_size);
    }
    // With a largest size of 10.3 pt the allowance is ceil(20.6) / 2 = 10.5 pt.
    consider(MeasureParagraphWordBox(paragraph).width + std::ceil(2.0 * largest) / 2.0);
  }
  for (std::size_t r = 0; r < page.text_runs.size(); ++r) {
    const layout::TextRun& run = page.text_runs[r];
    if (plan != nullptr && Flows(plan->textReasons, r)) continue;
    if (run.is_annotation_text || run.container_wrap || std::fabs(run.rotation) > 0.01 ||
        (run.source_geometry && run.source_geometry->has_clip_rectangle)) {
      continue;
    }
    consider(PlanRunTextBox(run).run.width);
  }
  return widest;
}

bool ExpandSectionWidth(double page_width, double needed, DocumentFlow& flow) {
  if (flow.column_count != 1 || flow.enabled || !std::isfinite(page_width) || !std::isfinite(flow.left_margin) ||
      !std::isfinite(flow.right_margin) || !std::isfinite(needed)) {
    return false;
  }
  const double available = page_width - flow.left_margin;
  // On a 612 pt page with a left margin of 72, 540 pt are available; a need of 500.03 becomes
  // ceil(10000.6) / 20 = 500.05.
  const double target = std::min(std::ceil(needed * 20.0) / 20.0, available);
  // The present width is kept when it already reaches the target, so a column is not narrowed. The
  // 0.025 is half a rounding step and stops changes too small to matter.
  if (available - flow.right_margin + 0.025 >= target) return false;
  flow.column_width = target;
  flow.right_margin = std::max(available - target, 0.0);
  if (!flow.column_widths.empty()) flow.column_widths.front() = target;
  return true;
}

Document ExpandPageStoryWidths(Document document) {
  DocumentFlow& story = document.document_flow;
  const bool story_flows = !story.flow_order.empty() && !story.enabled;
  if (story_flows) {
    // Starting from the present margin means the paragraphs can only move the story's top up the
    // page.
    double top = story.top_margin;
    for (const auto& container : story.text_containers) {
      for (const StoryParagraph& entry : container) {
        // fmin passes over a paragraph whose top cannot be measured.
        top = std::fmin(top, entry.paragraph->top - MeasureFirstLineOffset(entry.paragraph, false));
      }
    }
    // Rounding down keeps the margin at or above the highest first line: 56.69 becomes 1133 / 20 =
    // 56.65.
    const double rounded = std::floor(top * 20.0) / 20.0;
    if (std::isfinite(rounded)) story.top_margin = std::max(rounded, 0.0);
  }

  TextContainerConstraints& counters = document.text_container_constraints;
  std::vector<std::optional<double>> measured(document.pages.size());
  for (std::size_t i = 0; i < document.pages.size() && i < document.page_flow_plans.size(); ++i) {
    PageFlowPlan& plan = document.page_flow_plans[i];
    if (!plan.enabled || plan.reflowing || plan.flow.column_count != 1) continue;
    const double old_right = plan.flow.right_margin;
    measured[i] = MeasurePositionedTextWidth(document.pages[i], &plan);
    if (ExpandSectionWidth(document.pages[i].width, *measured[i], plan.flow)) {
      ++counters.expanded_page_stories;
      counters.maximum_expansion_points =
          std::max(counters.maximum_expansion_points, old_right - plan.flow.right_margin);
    }
  }

  if (story_flows && story.column_count == 1) {
    double needed = 0.0;
    // The one story runs over all pages, so its column has to fit the narrowest. If no page has a
    // measurable width this stays infinite, and ExpandSectionWidth then refuses to change
    // anything.
    double narrowest = document.pages.empty() ? 0.0 : std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < document.pages.size(); ++i) {
      const layout::Page& page = document.pages[i];
      const PageFlowPlan* plan = i < document.page_flow_plans.size() ? &document.page_flow_plans[i] : nullptr;
      needed = std::max(needed, measured[i] ? *measured[i] : MeasurePositionedTextWidth(page, plan));
      narrowest = std::fmin(narrowest, page.width);
    }
    counters.expanded_document_story = ExpandSectionWidth(narrowest, needed, story);
  }
  return document;
}

}  // namespace nxpdf::docx
