/*
 * Turns a laid-out document into the compiled form the writers read: font catalog, numbering, body
 * story and margin stories, with the width plans they were compiled into. The body goes first, on
 * several threads when its plan allows it, and a block writer can then take finished blocks while
 * later ones are still compiling. Numbering ids are settled in story order by one shared
 * StoryNumbering, before a block reaches the writer. Each plan is sealed once its stories are
 * compiled, and its bytes are then counted in the conversion's memory budget. The first failing
 * step ends the compilation with its error.
 */
#include "docx/compile/compile_word_document.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/memory_budget.h"
#include "docx/compile/body_story_parts.h"
#include "docx/compile/word_font_catalog_builder.h"
#include "docx/planning/natural/compiled_story_bytes.h"
#include "docx/planning/placement/planner_font_queries.h"

namespace nxpdf::docx {
namespace {

// True when the plan has exactly one fragment for each paragraph of a non-empty container, so 3
// paragraphs with 2 fragments give false. A borrowed container takes precedence over an owned one;
// with neither, the result is false.
bool WrittenWithWordLines(const CompiledNaturalTextPlan& plan) {
  const std::vector<StoryParagraph>* container = plan.container != nullptr ? plan.container
                                                 : plan.owned_container ? &*plan.owned_container
                                                                        : nullptr;
  return container != nullptr && !container->empty() && plan.fragments.size() == container->size();
}

// Numbers blocks [begin, end) in story order, after the blocks before them
// and before any writer reads them: what the writers read is settled here.
void NumberStoryBlocks(StoryNumbering& story, CompiledBodyStory& body, std::size_t begin, std::size_t end) {
  // An end past either vector is cut back to the shorter one, and a begin at or past the end
  // numbers nothing.
  end = std::min({end, body.layout.blocks.size(), body.blocks.size()});
  for (std::size_t i = begin; i < end; ++i) {
    const StoryBlock& block = body.layout.blocks[i];
    if (const auto* item = std::get_if<PositionedItemBlock>(&block)) {
      if (item->kind == PositionedItemKind::kParagraph) {
        // Text box paragraphs pass through the same StoryNumbering as body paragraphs, so they
        // have to be visited at their own place in the story.
        story.TextBoxParagraph(*static_cast<const layout::Paragraph*>(item->element));
      }
      continue;
    }
    if (!std::holds_alternative<NaturalParagraphBlock>(block)) continue;
    std::vector<CompiledNaturalTextPlan>& containers = body.blocks[i].containers;
    // A block not compiled into Word lines is written as plain text.
    if (containers.empty() || !std::all_of(containers.begin(), containers.end(), WrittenWithWordLines)) continue;
    for (CompiledNaturalTextPlan& paragraph : containers) {
      // 0 means the paragraph is not numbered, and it stays 0 without reaching the StoryNumbering.
      if (paragraph.numbering_id == 0) continue;
      // The all_of test above has shown that one of the two containers exists and is not empty,
      // which the dereference here and front() below rely on.
      const std::vector<StoryParagraph>& container =
          paragraph.container != nullptr ? *paragraph.container : *paragraph.owned_container;
      // Replaces the id the compile callback gave with the one settled by story order, taken from
      // the container's first paragraph. Each block must come through here only once, since the
      // call goes to the shared StoryNumbering.
      paragraph.numbering_id = static_cast<std::int32_t>(story.BodyParagraph(container.front().paragraph));
    }
  }
}

}  // namespace

core::Result<CompiledDocument> CompileWordDocument(const Document& document, const CompileOptions& options) {
  // The margin stories below take their width from pages.front(), which needs at least one page.
  if (document.pages.empty()) {
    return core::MakeErrorResult(core::InvalidArgument, "Cannot create a DOCX document without pages");
  }
  CompiledDocument compiled;
  auto catalog = BuildWordFontCatalog(document);
  if (!catalog.has_value()) return core::PropagateError<CompiledDocument>(catalog);
  compiled.font_catalog = std::move(catalog).value();
  compiled.warnings = compiled.font_catalog.warnings;

  if (auto r = core::PollConversionResult(); !r.has_value()) return core::PropagateError<CompiledDocument>(r);
  compiled.numbering = CollectNumberingDefinitions(document);
  compiled.margin_content = CollectMarginDecorations(document);

  // A plan that tracks makes CompileBodyStoryInParts stay on the calling thread, so with a plan
  // report or an emission trace the joined callback is never called.
  compiled.body_plan = CreateWordPlan(document, options.plan_report || options.emission_trace);
  compiled.font_audit = AuditEmbeddedFontsForWord(document, true);
  if (auto r = core::PollConversionResult(); !r.has_value()) return core::PropagateError<CompiledDocument>(r);
  const NumberingPlan& numbering = compiled.numbering;
  StoryNumbering story_numbering(compiled.numbering);
  // Blocks are numbered as they are joined, in story order, and handed to
  // the writer at once; a story compiled on one thread is numbered whole
  // below and written after compiling.
  std::unique_ptr<CompiledBlockWriter> writer = options.block_writer ? options.block_writer() : nullptr;
  // End of the last chunk joined. A chunk holds at least one block, so 0 after compiling means
  // that the callback never ran.
  std::size_t numbered = 0;
  bool writer_begun = false;
  JoinedBlocksCallback joined;
  if (writer) {
    joined = [&](CompiledBodyStory& story, std::size_t begin, std::size_t end) -> core::Result<void> {
      // Numbering has to precede the writer's calls, because the writer reads the ids settled
      // here.
      NumberStoryBlocks(story_numbering, story, begin, end);
      numbered = end;
      if (!writer_begun) {
        writer_begun = true;
        // Begin runs once, with the first chunk. At that point compiled holds the catalog,
        // numbering and margin content, but its body is still null and no margin story is
        // compiled; the blocks come through the story argument of Blocks.
        if (auto begun = writer->Begin(document, compiled); !begun.has_value()) return begun;
      }
      return writer->Blocks(document, compiled, story, begin, end);
    };
  }
  auto body = CompileBodyStoryInParts(
      document, *compiled.body_plan,
      [&numbering](const layout::Paragraph& paragraph) {
        return static_cast<std::int32_t>(ParagraphNumberingId(numbering, paragraph));
      },
      options.threads, joined);
  if (!body.has_value()) return core::PropagateError<CompiledDocument>(body);
  compiled.body = std::make_unique<CompiledBodyStory>(std::move(body).value());
  // Numbers the whole story when no chunk was handed over. Doing this after a joined run would
  // number its blocks twice.
  if (numbered == 0) NumberStoryBlocks(story_numbering, *compiled.body, 0, compiled.body->blocks.size());
  // A writer that took the whole story goes with the compiled document.
  if (writer_begun && numbered == compiled.body->blocks.size()) compiled.block_writer = std::move(writer);
  compiled.warnings.insert(compiled.warnings.end(), compiled.body->warnings.begin(), compiled.body->warnings.end());
  if (auto sealed = SealWordPlan(*compiled.body_plan); !sealed) return core::PropagateError<CompiledDocument>(sealed);
  // Counted only after sealing, so the estimate is made on the plan as it will be kept.
  if (auto held = HoldCompiledBytes(compiled.held, EstimateWordPlanBytes(*compiled.body_plan)); !held) {
    return core::PropagateError<CompiledDocument>(held);
  }

  if (auto r = core::PollConversionResult(); !r.has_value()) return core::PropagateError<CompiledDocument>(r);
  // The document-wide stories take the first page's width.
  const double first_width = document.pages.front().width;
  // A margin story without text gets no plan; its handle stays null, and the byte count at the end
  // skips it.
  if (MarginStoryHasText(document.header_story)) {
    compiled.header_plan = CreateWordPlan(document, false, options.plan_report);
    compiled.header =
        CompileMarginStory(document.header_story, true, first_width, *compiled.header_plan, false, 0.0, 0.0);
    if (auto sealed = SealWordPlan(*compiled.header_plan); !sealed) {
      return core::PropagateError<CompiledDocument>(sealed);
    }
  }
  if (MarginStoryHasText(document.even_header_story)) {
    compiled.even_header_plan = CreateWordPlan(document, false, options.plan_report);
    compiled.even_header = CompileMarginStory(document.even_header_story, true, first_width,
                                              *compiled.even_header_plan, false, 0.0, 0.0);
    if (auto sealed = SealWordPlan(*compiled.even_header_plan); !sealed) {
      return core::PropagateError<CompiledDocument>(sealed);
    }
  }
  if (MarginStoryHasText(document.footer_story)) {
    compiled.footer_plan = CreateWordPlan(document, false, options.plan_report);
    compiled.footer =
        CompileMarginStory(document.footer_story, false, first_width, *compiled.footer_plan, false, 0.0, 0.0);
    if (auto sealed = SealWordPlan(*compiled.footer_plan); !sealed) {
      return core::PropagateError<CompiledDocument>(sealed);
    }
  }
  const auto& margin_content = compiled.margin_content;
  // Entry j belongs to margin_content[j]; entries not present keep their default value, so the
  // indexes still match.
  compiled.page_margins.resize(margin_content.size());
  if (std::any_of(margin_content.begin(), margin_content.end(), [](const auto& entry) { return entry.present; })) {
    // All pages' own margin stories share this one plan, so it is sealed only after the loop has
    // compiled the last of them.
    compiled.page_margin_plan = CreateWordPlan(document, options.plan_report);
    for (std::size_t j = 0; j < margin_content.size(); ++j) {
      if (!margin_content[j].present) continue;
      // Both lookups tolerate shorter vectors: with 3 margin entries and 2 flow plans, entry 2
      // gets a default flow, and an entry beyond the pages takes the first page's width.
      const DocumentFlow flow =
          j < document.page_flow_plans.size() ? document.page_flow_plans[j].flow : DocumentFlow{};
      const double width = j < document.pages.size() ? document.pages[j].width : first_width;
      compiled.page_margins[j].first = CompileMarginStory(margin_content[j].header_story, true, width,
                                                          *compiled.page_margin_plan, true, flow.left_margin,
                                                          flow.right_margin);
      compiled.page_margins[j].second = CompileMarginStory(margin_content[j].footer_story, false, width,
                                                           *compiled.page_margin_plan, true, flow.left_margin,
                                                           flow.right_margin);
    }
    if (auto sealed = SealWordPlan(*compiled.page_margin_plan); !sealed) {
      return core::PropagateError<CompiledDocument>(sealed);
    }
  }
  // The margin plans are added up and held in one step; the body plan was already counted above
  // and is left out.
  std::uint64_t margin_plans = 0;
  for (const WordPlanHandle* margin_plan :
       {&compiled.header_plan, &compiled.footer_plan, &compiled.even_header_plan, &compiled.page_margin_plan}) {
    if (*margin_plan) margin_plans += EstimateWordPlanBytes(**margin_plan);
  }
  if (auto held = HoldCompiledBytes(compiled.held, margin_plans); !held) return core::PropagateError<CompiledDocument>(held);
  return core::MakeValueResult(std::move(compiled));
}

}  // namespace nxpdf::docx
