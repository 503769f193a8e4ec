// The main document part, "word/document.xml".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "docx/model/document.h"
#include "docx/model/page_margin_content.h"
#include "docx/model/page_warning.h"
#include "docx/planning/font_passes/embedded_font_audit.h"
#include "docx/planning/natural/body_story.h"
#include "docx/planning/placement/word_plan.h"
#include "docx/write/content_types.h"
#include "docx/write/numbering.h"
#include "docx/write/word_xml_stream.h"
#include "docx/write/zip_writer.h"

namespace nxpdf::docx {

inline constexpr const char* kUnsealedDocumentPlanError =
    "The Word document plan must be complete and sealed before XML emission";

// What the part's size follows, counted over the document's pages.
struct DocumentPartCounts {
  std::size_t runs = 0;
  std::size_t cells = 0;
  std::size_t drawings = 0;
  std::size_t pages = 0;
};
DocumentPartCounts CountDocumentPartItems(const Document& document);

// Room to reserve for the part's text from those counts: generous, since
// untouched room is only address space, and never more than 256 MiB, beyond
// which the text grows as it needs.
std::size_t EstimateDocumentPartBytes(const DocumentPartCounts& counts);

// Writes every block of the compiled body story. Fails as Internal when
// the plan is not sealed or the story does not hold one compiled result per
// block. Warnings for single pages go to `warnings` when given.
core::Result<std::string> WriteDocumentPart(const Document& document, bool fonts, const NumberingPlan& numbering,
                                            WordPlan& plan, const EmbeddedFontAudit& font_audit,
                                            const CompiledBodyStory& story,
                                            std::span<const PageMarginContent> margin_content,
                                            std::vector<PageWarning>* warnings = nullptr);
// The same with the package's relationship ids and the flowing-text flag
// (HasFlowingText) that the caller worked out once for the whole package.
core::Result<std::string> WriteDocumentPart(const Document& document, const DocumentRelationshipIds& relationships,
                                            bool flowing, const NumberingPlan& numbering, WordPlan& plan,
                                            const EmbeddedFontAudit& font_audit, const CompiledBodyStory& story,
                                            std::span<const PageMarginContent> margin_content,
                                            std::vector<PageWarning>* warnings = nullptr);

// The same, handing the text to `sink` a chunk at a time as it is written
// (kDocumentPartChunkBytes or more), and all of it by the end. With more
// than one thread the blocks are written in runs on up to `threads`
// workers, each run into a buffer of its own, and the runs are handed to
// the sink in story order: the text, the plan's claims and emission counts
// and the warnings are those of one thread. A failure or throw is that of
// the first block in story order that fails.
core::Result<void> WriteDocumentPart(const Document& document, const DocumentRelationshipIds& relationships,
                                     bool flowing, const NumberingPlan& numbering, WordPlan& plan,
                                     const EmbeddedFontAudit& font_audit, const CompiledBodyStory& story,
                                     std::span<const PageMarginContent> margin_content, WordXmlSink& sink,
                                     std::vector<PageWarning>* warnings = nullptr, std::uint32_t threads = 1);

// The part written block by block while the body story is still being
// compiled: blocks come in story order, each once its plan records are
// joined and numbered, and the text goes to `sink` in chunks. The text,
// claims and warnings are those WriteDocumentPart writes on one thread.
// `document` and `relationships` must outlive the writer.
class IncrementalDocumentPart {
 public:
  IncrementalDocumentPart(const Document& document, const DocumentRelationshipIds& relationships, bool flowing,
                          WordXmlSink& sink);
  ~IncrementalDocumentPart();
  IncrementalDocumentPart(const IncrementalDocumentPart&) = delete;
  IncrementalDocumentPart& operator=(const IncrementalDocumentPart&) = delete;

  // Blocks [begin, end), begin being the first not yet written. Fails as
  // Internal out of order or while a width group of the plan is unsolved.
  core::Result<void> Blocks(const NumberingPlan& numbering, WordPlan& plan, const EmbeddedFontAudit& font_audit,
                            const CompiledBodyStory& story, std::span<const PageMarginContent> margin_content,
                            std::size_t begin, std::size_t end, std::vector<PageWarning>* warnings);
  // Closes the part once all `blocks` are written and the plan is sealed,
  // and hands the rest of the text to the sink; once only.
  core::Result<void> Finish(const WordPlan& plan, std::size_t blocks);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

inline constexpr std::size_t kDocumentPartChunkBytes = std::size_t{256} << 10;

// What the package needs of the main document part, worked out from its
// text as it is written.
struct PackedDocumentPart {
  PackedEntry entry;
  std::string sha256;  // lower-case hexadecimal; empty unless asked
  // Every "<w:fitText" lies inside a "<wps:txbx>" element: character-width
  // fitting is planned only inside source text boxes.
  bool fits_in_text_boxes = true;
  bool east_asian_text = false;  // HasEastAsianText of the whole text
};

// What the packer looks for in a text of whole elements (it starts with '<'
// and ends with '>'), found apart from the text around it: a piece written
// on a worker is scanned there, and the packer takes it with its findings.
WordXmlScan ScanWholeElements(std::string_view text);

// Packs the main document part chunk by chunk, on the writer's thread or on
// a thread of its own (`own_thread`) fed through a short queue of chunks,
// so that compressing runs beside writing. The bytes, digest and findings
// are those of the whole text however it is split. Memory for the packed
// stream is reserved in the budget of the conversion on the creating
// thread, whose cancel flag is polled per chunk.
class DocumentPartPacker final : public WordXmlSink {
 public:
  DocumentPartPacker(bool digest, bool own_thread);
  ~DocumentPartPacker() override;
  DocumentPartPacker(const DocumentPartPacker&) = delete;
  DocumentPartPacker& operator=(const DocumentPartPacker&) = delete;

  void Take(std::string& text) override;
  void TakeScanned(std::string& text, const WordXmlScan& scan) override;
  // Once the whole text was taken; once only. Fails with the first failure
  // of packing (the cancel, the memory limit, the ZIP32 entry size).
  core::Result<PackedDocumentPart> Finish();

 private:
  void Queue(std::string& text, const std::optional<WordXmlScan>& scan);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace nxpdf::docx
