// Compiling: everything the package writer needs that is not XML yet. The
// Word font catalogue, the numbering, the margin content of the pages, the
// font audit, the body story, the document-wide header and footer stories
// and the per-page margin stories, each story with the width plan it was
// compiled into, sealed. The writer turns only this and the planned document
// into parts; it claims the plans' fits as it writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/memory_budget.h"
#include "base/result.h"
#include "docx/compile/numbering_plan.h"
#include "docx/model/document.h"
#include "docx/model/page_margin_content.h"
#include "docx/model/page_warning.h"
#include "docx/model/word_font_catalog.h"
#include "docx/planning/font_passes/embedded_font_audit.h"
#include "docx/planning/natural/body_story.h"
#include "docx/planning/natural/margin_story.h"
#include "docx/planning/placement/word_plan.h"
#include "docx/positioned/margin_decorations.h"

namespace nxpdf::docx {

struct CompiledDocument;

// Takes the body story's blocks while the story is still being compiled on
// several workers, so that the writer's serial work (the main part's
// deflate) runs beside compiling instead of after it. Begin comes once,
// before the first blocks, with what compiling settled before the story
// (the font catalogue, numbering definitions, margin content, font audit
// and the body plan, not yet sealed); Blocks then sees every block once,
// in story order, numbered, with its width groups solved. Both are called
// on the compiling thread.
class CompiledBlockWriter {
 public:
  virtual ~CompiledBlockWriter() = default;
  virtual core::Result<void> Begin(const Document& document, const CompiledDocument& compiled) = 0;
  virtual core::Result<void> Blocks(const Document& document, const CompiledDocument& compiled,
                                    const CompiledBodyStory& story, std::size_t begin, std::size_t end) = 0;
};

// What the compiled plans must record for the reports asked of the writer.
struct CompileOptions {
  bool plan_report = false;     // the Word plan report of the diagnostics
  bool emission_trace = false;  // the source-text emission trace
  // Workers the body story is compiled on; the story and its plan are the
  // same for every count.
  std::uint32_t threads = 1;
  // Makes the writer that takes the body's blocks as they are compiled; used
  // only where the story is compiled on several workers.
  std::function<std::unique_ptr<CompiledBlockWriter>()> block_writer;
};

struct CompiledDocument {
  WordFontCatalog font_catalog;
  NumberingPlan numbering;
  // One entry per page; an entry is present when the page has margin
  // content of its own.
  std::vector<PageMarginContent> margin_content;
  EmbeddedFontAudit font_audit;
  WordPlanHandle body_plan;
  // Released by the writer once the document part is written: it is the
  // largest working record and packaging does not need it.
  std::unique_ptr<CompiledBodyStory> body;
  // The document-wide header and footer, each with its plan; a plan is null
  // when its story holds no text.
  WordPlanHandle header_plan;
  WordPlanHandle footer_plan;
  CompiledMarginStory header;
  CompiledMarginStory footer;
  // The even pages' header when heads alternate; the plan is null otherwise.
  WordPlanHandle even_header_plan;
  CompiledMarginStory even_header;
  // One (header, footer) pair per margin content entry, filled when the
  // entry is present, all in one plan (null when no entry is present).
  std::vector<std::pair<CompiledMarginStory, CompiledMarginStory>> page_margins;
  WordPlanHandle page_margin_plan;
  // Warnings for single pages: the catalogue's, then the body story's.
  std::vector<PageWarning> warnings;
  // The sealed plans' records, counted in the conversion's budget for as
  // long as the compiled document is held (the body story counts its own).
  core::LastingReservations held;
  // The writer that took every block of the body story while it was
  // compiled; null when none did. Last, so that it goes first: its work may
  // still read the records above.
  std::unique_ptr<CompiledBlockWriter> block_writer;
};

// Fails for a document without pages (InvalidArgument), for layout feedback
// that names a table cell it does not fit (InvalidArgument: the feedback is
// the caller's file), when the font catalogue cannot be built, and when a
// width plan cannot be sealed (Internal).
core::Result<CompiledDocument> CompileWordDocument(const Document& document, const CompileOptions& options);

}  // namespace nxpdf::docx
