/*
 * Compiles a header or footer story in three stages: the folio becomes one line, a lone centred
 * element may become another, and what remains becomes a list of items. The items are put in order
 * before they are compiled, so they reach the Word plan in output order. Lines and items point at
 * runs and elements instead of copying them, so the story and its page must outlive the result.
 */
#include "docx/planning/natural/margin_story.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "docx/measure/word_units.h"
#include "docx/positioned/margin_stories.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {

namespace {

struct PaintedItem {
  CompiledMarginObject item;
  std::uint64_t paint_order = 0;
};

// A signed distance is passed as its absolute value, with the sign kept in a separate flag.
std::uint64_t Twips(double points) { return static_cast<std::uint64_t>(PointsToPositiveTwips(points)); }

// A run that can stand in a plain centred line: text without a box of its
// own, annotation marks or a turn.
bool IsPlainLineRun(const layout::TextRun& run) {
  return !run.text.empty() && !run.container_wrap && !run.container_fill.present &&
         !run.container_border.present && !run.is_annotation_text && std::isfinite(run.rotation) &&
         std::fabs(run.rotation) < 0.1;
}

// A null `paragraph` stands for a single loose run. Otherwise `run` is merely the paragraph's
// first run, which supplies the font size.
struct CentredCandidate {
  const layout::TextRun* run = nullptr;
  const layout::Paragraph* paragraph = nullptr;
};

// Exactly one loose run or one paragraph qualifies. Shapes, links, decorations and repeated runs
// beside it are not looked at here and still become items.
std::optional<CentredCandidate> FindCentredCandidate(const MarginStory& story) {
  if (story.runs.size() == 1 && story.paragraphs.empty()) {
    if (!IsPlainLineRun(story.runs.front())) return std::nullopt;
    return CentredCandidate{&story.runs.front(), nullptr};
  }
  if (!story.runs.empty() || story.paragraphs.size() != 1) return std::nullopt;
  const layout::Paragraph& paragraph = story.paragraphs.front();
  if (paragraph.runs.empty() || paragraph.list_kind != layout::ListKind::kNone || !paragraph.label_runs.empty()) return std::nullopt;
  if (!std::all_of(paragraph.runs.begin(), paragraph.runs.end(), IsPlainLineRun)) return std::nullopt;
  return CentredCandidate{&paragraph.runs.front(), &paragraph};
}

std::optional<MarginLineBox> CentredLine(const CentredCandidate& candidate, double page_width) {
  const layout::TextRun& run = *candidate.run;
  const double x = candidate.paragraph ? candidate.paragraph->left : run.left;
  const double top = candidate.paragraph ? candidate.paragraph->top : run.top;
  const double width = candidate.paragraph ? candidate.paragraph->width : run.width;
  const double height = candidate.paragraph ? candidate.paragraph->height : run.height;
  const double s = run.font_size;
  const double c = (x + width / 2.0) - page_width / 2.0;
  // The centre may be off by two font sizes, but by no less than 12 pt: 10 pt text may be off by
  // 20 pt, 5 pt text by 12 pt. A NaN distance is refused as well.
  if (!(std::fabs(c) <= std::fmax(2.0 * s, 12.0))) return std::nullopt;
  MarginLineBox line;
  line.top = Twips(top);
  // The line height is exact, so a box flatter than its text is raised: 10 pt text in a box of 8
  // pt gets 12 pt.
  line.line_height = Twips(std::fmax(1.2 * s, height));
  // Indenting a centred line on one side moves its centre by half the indent, hence the doubling.
  // A centre 5 pt left of the page centre gives an offset of 10 pt with `negative` set.
  line.offset = Twips(2.0 * std::fabs(c));
  line.negative = c < 0.0;
  if (candidate.paragraph == nullptr) {
    line.runs.push_back({&run, false});
    return line;
  }
  const layout::TextRun* previous = nullptr;
  for (const layout::TextRun& next : candidate.paragraph->runs) {
    const bool gap = previous != nullptr && HasWordGapBetween(*previous, next);
    line.runs.push_back({&next, gap});
    previous = &next;
  }
  return line;
}

}  // namespace

// Nothing checks the untyped pointer, so `element` must point to the type that belongs to `kind`.
// Shapes, links and pictures fall through to the default and keep the payload they came with.
void CompileMarginItem(CompiledMarginObject& item, WordPlan& plan, bool per_page) {
  switch (item.kind) {
    case MarginObjectKind::kTextRun:
      item.payload = PlanPositionedTextBoxRun(*static_cast<const layout::TextRun*>(item.element), plan);
      break;
    case MarginObjectKind::kParagraph:
      item.payload =
          BuildNaturalLayoutGroup(*static_cast<const layout::Paragraph*>(item.element), 0, per_page, plan);
      break;
    case MarginObjectKind::kFolio:
      item.payload = EstimateRunBoxHeight(static_cast<const RepeatedMarginRun*>(item.element)->run);
      break;
    default:
      break;
  }
}

bool MarginStoryHasText(const MarginStory& story) {
  return !story.runs.empty() || !story.paragraphs.empty() || !story.repeated_runs.empty();
}

CompiledMarginStory CompileMarginStory(const MarginStory& story, bool header, double page_width, WordPlan& plan,
                                       bool per_page, double left_margin, double right_margin) {
  CompiledMarginStory compiled;
  if (story.folio && !story.folio->runs.empty()) {
    const layout::Paragraph& folio = *story.folio;
    MarginLineBox line;
    // Even a font size that converts to 0 twips leaves a line of one twip.
    line.line_height = std::max<std::uint64_t>(1, Twips(folio.runs.front().font_size));
    // The folio is referred to the centre of the text area, not of the page. A page 600 pt wide
    // with margins 80 and 40 has its text from 80 to 560, and (600 + 80 - 40) / 2 = 320 is the
    // middle.
    const double t = (folio.left + folio.width / 2.0) - (page_width + left_margin - right_margin) / 2.0;
    line.offset = Twips(2.0 * std::fabs(t));
    line.negative = t < 0.0;
    for (const layout::TextRun& run : folio.runs) {
      compiled.folio_text += run.text;
      // Every folio run is registered, although the line below lists only the first, so that the
      // observations cover the whole joined text.
      compiled.folio_observations.push_back(
          RegisterSourceObservation(plan, run, run.text, layout::SliceSourceText(run, run.text), std::nullopt));
    }
    compiled.folio_parts = LabelledFolioText(folio, std::nullopt);
    line.runs.push_back({&folio.runs.front(), false});
    compiled.folio_line = std::move(line);
  }

  std::optional<CentredCandidate> centred;
  if (header && !per_page && !story.compiled) {
    centred = FindCentredCandidate(story);
    if (centred) {
      compiled.centred_line = CentredLine(*centred, page_width);
      // An element too far off centre gives up its candidacy here, and the loops below then
      // compile it as an ordinary item. Without the reset it would appear in neither place.
      if (!compiled.centred_line) centred.reset();
    }
  }

  std::vector<PaintedItem> items;
  auto add = [&items](MarginObjectKind kind, const void* element, std::uint64_t paint_order, bool behind) {
    PaintedItem& painted = items.emplace_back();
    painted.item.kind = kind;
    painted.item.element = element;
    painted.item.behind_text = behind;
    painted.paint_order = paint_order;
  };
  for (const layout::TextRun& run : story.runs) {
    // The match is by address, which keeps the element already set as the centred line from being
    // output a second time.
    if (centred && centred->paragraph == nullptr && centred->run == &run) continue;
    add(MarginObjectKind::kTextRun, &run, run.paint_order, false);
  }
  for (const layout::Paragraph& paragraph : story.paragraphs) {
    if (centred && centred->paragraph == &paragraph) continue;
    add(MarginObjectKind::kParagraph, &paragraph, paragraph.paint_order, false);
  }
  for (const layout::Shape& shape : story.shapes) add(MarginObjectKind::kShape, &shape, shape.paint_order, false);
  for (const layout::LinkRegion& link : story.links) add(MarginObjectKind::kLink, &link, link.paint_order, false);
  for (const MarginDecoration& decoration : story.decorations) {
    // An image takes precedence when a decoration has both, and a decoration with neither adds no
    // item.
    if (decoration.image != nullptr) {
      add(MarginObjectKind::kPicture, decoration.image, decoration.image->paint_order, decoration.behind_text);
    } else if (decoration.shape != nullptr) {
      add(MarginObjectKind::kShape, decoration.shape, decoration.shape->paint_order, decoration.behind_text);
    }
  }
  if (!story.compiled) {
    for (const RepeatedMarginRun& folio : story.repeated_runs)
      add(MarginObjectKind::kFolio, &folio, folio.run.paint_order, false);
  }
  // Paint order decides only when every item has one.
  if (std::all_of(items.begin(), items.end(), [](const PaintedItem& item) { return item.paint_order != 0; })) {
    // Items with equal paint order keep the order in which they were added: runs, paragraphs,
    // shapes, links, decorations, folios. The same order holds for the whole list when one item
    // has paint order 0 and no sorting takes place.
    std::stable_sort(items.begin(), items.end(),
                     [](const PaintedItem& a, const PaintedItem& b) { return a.paint_order < b.paint_order; });
  }
  compiled.items.reserve(items.size());
  for (PaintedItem& painted : items) {
    CompileMarginItem(painted.item, plan, per_page);
    compiled.items.push_back(std::move(painted.item));
  }
  return compiled;
}

}  // namespace nxpdf::docx
