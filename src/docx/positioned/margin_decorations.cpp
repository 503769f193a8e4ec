/*
 * Gives each page a record of its header and footer content. A page whose plan has margin content
 * starts from copies of the document's stories, and CollectPage adds the decorations, paragraphs,
 * shapes and links the plan assigns to the margins, then works out numbering from the folio. If at
 * least one page gets such a record, the remaining pages receive the plain document stories.
 */
#include "docx/positioned/margin_decorations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace nxpdf::docx {

namespace {

MarginStory& StoryFor(PageMarginContent& content, std::int32_t role) {
  // Any role other than the header lands in the footer, so callers must sort out body items first.
  return role == kMarginHeader ? content.header_story : content.footer_story;
}

// The folio line is one exact line of the first run's size; its baseline
// sits at 0.8 of the line, as a proven exact line box puts it.
double FooterDistance(const layout::Page& page, const layout::Paragraph& folio) {
  if (folio.runs.empty()) return 0.0;
  const layout::TextRun& run = folio.runs.front();
  // The size is rounded to twentieths of a point and kept above zero: 12.03 becomes 12.05.
  const double h = std::fmax(std::round(run.font_size * 20.0) / 20.0, 0.05);
  const double offset = 0.8 * h;
  const double baseline = layout::EffectiveBaseline(run);
  // For a page 792 points high with a 10 point folio on baseline 750, the line reaches 2 points
  // below the baseline, which leaves 792 - 750 - 2 - 0.05 = 39.95.
  const double distance = page.height - baseline - (h - offset) - 0.05;
  // NaN geometry gives no distance rather than a poisoned section.
  return distance > 0.0 ? distance : 0.0;
}

void CollectPage(const layout::Page& page, const PageFlowPlan& plan, PageMarginContent& content) {
  for (const PageDecoration& decoration : plan.pageDecorations) {
    MarginDecoration reference;
    reference.behind_text = decoration.behindText;
    if (decoration.isPicture) {
      reference.image = &page.images.at(decoration.sourceIndex);
    } else {
      const auto& omitted = plan.omittedWhiteCanvasShapes;
      // The omitted list holds shape indices, so it is consulted for shapes alone; a picture with
      // the same index is still kept.
      if (std::find(omitted.begin(), omitted.end(), decoration.sourceIndex) != omitted.end()) continue;
      reference.shape = &page.shapes.at(decoration.sourceIndex);
    }
    // Page decorations go into the header story wherever they sit on the page.
    content.header_story.decorations.push_back(reference);
  }
  // Role lists may differ in length from the page's lists; an item without a role is left out,
  // just like a body item.
  const std::size_t paragraphs = std::min(page.paragraphs.size(), plan.paragraphMarginRoles.size());
  for (std::size_t k = 0; k < paragraphs; ++k) {
    const std::int32_t role = plan.paragraphMarginRoles[k];
    if (role == kMarginBody) continue;
    // The folio is kept apart from the ordinary paragraphs and belongs to the footer even if its
    // role says header. A folio marked as body has already been skipped.
    if (plan.folioParagraph == std::optional<std::uint64_t>(k)) {
      content.footer_story.folio = page.paragraphs[k];
    } else {
      StoryFor(content, role).paragraphs.push_back(page.paragraphs[k]);
    }
  }
  const std::size_t shapes = std::min(page.shapes.size(), plan.shapeMarginRoles.size());
  for (std::size_t k = 0; k < shapes; ++k) {
    if (plan.shapeMarginRoles[k] != kMarginBody) {
      StoryFor(content, plan.shapeMarginRoles[k]).shapes.push_back(page.shapes[k]);
    }
  }
  const std::size_t links = std::min(page.link_regions.size(), plan.linkMarginRoles.size());
  for (std::size_t k = 0; k < links; ++k) {
    if (plan.linkMarginRoles[k] != kMarginBody) {
      StoryFor(content, plan.linkMarginRoles[k]).links.push_back(page.link_regions[k]);
    }
  }
  // This looks at the story rather than the plan, so a folio inherited from the document's footer
  // story counts too.
  if (content.footer_story.folio) {
    content.has_page_number = true;
    // Without a start value the page still shows a number but gets no label of its own.
    if (plan.folioStart) {
      content.own_numbering = true;
      pdf::PageLabel label;
      label.numbering_style = static_cast<std::uint32_t>(plan.folioKind);
      label.number = static_cast<std::uint32_t>(*plan.folioStart);
      content.page_label = label;
    }
    content.footer_distance = FooterDistance(page, *content.footer_story.folio);
  }
}

}  // namespace

std::vector<PageMarginContent> CollectMarginDecorations(const Document& document) {
  std::vector<PageMarginContent> records(document.pages.size());
  const DocumentFlow& flow = document.document_flow;
  // With text containers or an explicit flow order, all records stay in their default state.
  if (!flow.text_containers.empty() || !flow.flow_order.empty()) return records;
  const std::size_t count = std::min(document.pages.size(), document.page_flow_plans.size());
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    const PageFlowPlan& plan = document.page_flow_plans[i];
    if (!plan.hasMarginContent) continue;
    PageMarginContent& content = records[i];
    content.present = true;
    content.header_story = document.header_story;
    content.footer_story = document.footer_story;
    CollectPage(document.pages[i], plan, content);
    any = true;
  }
  if (!any) return records;
  // Once one page has margins of its own, every page names its header and
  // footer explicitly.
  for (PageMarginContent& content : records) {
    if (content.present) continue;
    content.present = true;
    content.header_story = document.header_story;
    content.footer_story = document.footer_story;
  }
  return records;
}

}  // namespace nxpdf::docx
