/*
 * Turns a compiled document into the bytes of a DOCX zip package. The main document part is made
 * in one of two ways: block by block during compiling, through a block writer that the compile
 * options install, or in one go once compiling is done. Either way the relationship ids are
 * assigned before its text is written, and fonts and pictures are packed on workers meanwhile. The
 * remaining parts follow in a fixed package order. Writing a story claims the width fits of its
 * plan, so each plan is checked after its parts are written, and the optional plan report grows
 * alongside.
 */
#include "docx/write/write_docx.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "base/memory_budget.h"
#include "docx/planning/natural/margin_story.h"
#include "docx/planning/natural/natural_text_report.h"
#include "docx/planning/placement/word_plan_report.h"
#include "docx/write/content_types.h"
#include "docx/write/document_part.h"
#include "docx/write/document_properties.h"
#include "docx/write/font_table.h"
#include "docx/write/margin_story_part.h"
#include "docx/write/numbering.h"
#include "docx/write/ole_package.h"
#include "docx/write/outline_part.h"
#include "docx/write/package_pictures.h"
#include "docx/write/styles.h"
#include "docx/write/zip_writer.h"

namespace nxpdf::docx {

namespace {

// Paragraphs whose predicted lines the diagnostics show in detail.
constexpr std::uint64_t kNaturalReportDetails = 64;

// Fonts and pictures packed on workers of their own while the main part is
// written and deflated: that deflate is one stream on one thread, and the
// writers of its pieces wait on it most of the time. Half the workers leave
// it room. Entry numbers are in package order.
struct PackedAhead {
  // With one thread the packer gets no workers. Otherwise it gets half, rounded up: 2 threads give
  // 1 worker, 5 give 3, 8 give 4.
  explicit PackedAhead(std::uint32_t threads) : packer(threads > 1 ? (threads + 1) / 2 : 0) {}
  EntryPrepacker packer;
  // Indexed by the running number of a font slot over all families, as `media` is by the position
  // of a picture in the relationships. The values are what the packer handed back, so they are
  // needed to fetch an entry later.
  std::vector<std::size_t> fonts;
  std::vector<std::size_t> media;
};

// Queues fonts first and pictures second. The walk over families and slots must stay the same as
// the one that adds the fonts to the package, because the two are matched by position alone.
std::unique_ptr<PackedAhead> PackAhead(const WordFontCatalog& catalog, const DocumentRelationshipIds& relationships,
                                       std::uint32_t threads) {
  auto ahead = std::make_unique<PackedAhead>(threads);
  for (const auto& family : catalog.families) {
    for (const auto& slot : family.style_slots) ahead->fonts.push_back(ahead->packer.Add(slot.font_data));
  }
  for (const layout::Image* image : relationships.media.parts) {
    ahead->media.push_back(ahead->packer.Add(image->encoded_bytes));
  }
  return ahead;
}

// The main part written while the body story is compiled, block by block
// as blocks are joined, and deflated beside compiling on the packer's own
// thread: what WriteDocumentPart writes after compiling, byte for byte.
class EarlyDocumentPart final : public CompiledBlockWriter {
 public:
  // The packer is told to run beside its writer unconditionally here, since this class is only
  // created when the request has more than one thread.
  EarlyDocumentPart(bool digest, std::uint32_t threads) : packer_(digest, true), digest_(digest), threads_(threads) {}

  // Must run before the first call of Blocks: it fixes the relationship ids that the part's text
  // will refer to, starts packing fonts and pictures, and opens the part.
  core::Result<void> Begin(const Document& document, const CompiledDocument& compiled) override {
    // The header and footer plans are made after the body story, for a
    // story with text.
    header_ = MarginStoryHasText(document.header_story);
    footer_ = MarginStoryHasText(document.footer_story);
    // The ids are given out now, from a forecast of which header and footer will exist. Text
    // already streamed cannot be renumbered, so Finish compares the forecast with the plans that
    // were really made.
    relationships_ = AssignDocumentRelationshipIds(document, !compiled.font_catalog.families.empty(),
                                                   !compiled.numbering.definitions.empty(), header_, footer_,
                                                   compiled.margin_content);
    ahead_ = PackAhead(compiled.font_catalog, relationships_, threads_);
    part_.emplace(document, relationships_, HasFlowingText(document), packer_);
    return core::MakeValueResult();
  }

  // Writes the blocks from `begin` up to `end`. Warnings are kept in this object until Finish,
  // because the list they belong to is only handed over there.
  core::Result<void> Blocks(const Document&, const CompiledDocument& compiled, const CompiledBodyStory& story,
                            std::size_t begin, std::size_t end) override {
    // Without a part, Begin has not run; without a body plan there is nothing to claim width fits
    // from. Both end the compile with an error.
    if (!part_ || !compiled.body_plan) return core::MakeErrorResult(core::Internal, kUnsealedDocumentPlanError);
    return part_->Blocks(compiled.numbering, *compiled.body_plan, compiled.font_audit, story, compiled.margin_content,
                         begin, end, &warnings_);
  }

  // Closes and packs the part for `request`; the writer's warnings go to
  // the end of `warnings`.
  core::Result<PackedDocumentPart> Finish(const CompiledDocument& compiled, const PackageRequest& request,
                                          std::vector<PageWarning>& warnings) {
    // The plan report prints the hash of the document text, so it needs the digest just as an
    // explicit request for it does.
    const bool digest = request.plan_report || request.document_digest;
    // Each test compares what was assumed when writing began with what is asked for now. If, say,
    // a footer was forecast but no footer plan was made, the ids in the finished text would no
    // longer match the package, so the part is refused.
    if (!part_ || digest != digest_ || header_ != (compiled.header_plan != nullptr) ||
        footer_ != (compiled.footer_plan != nullptr) || !compiled.body) {
      return core::MakeErrorResult(core::Internal, "The document part was written for another package");
    }
    // The part has to be closed before the packer is finished, since closing it may still send
    // text into the packer.
    if (auto closed = part_->Finish(*compiled.body_plan, compiled.body->blocks.size()); !closed.has_value()) {
      return core::PropagateError<PackedDocumentPart>(closed);
    }
    warnings.insert(warnings.end(), std::make_move_iterator(warnings_.begin()),
                    std::make_move_iterator(warnings_.end()));
    warnings_.clear();
    return packer_.Finish();
  }

  const DocumentRelationshipIds& relationships() const { return relationships_; }
  // Hands over ownership, so a second call returns null, as does a call when Begin never ran.
  // WriteDocx treats null as an error.
  std::unique_ptr<PackedAhead> TakeAhead() { return std::move(ahead_); }

 private:
  // Declared ahead of the part that writes into it: members are destroyed in reverse order, so the
  // packer outlives its writer.
  DocumentPartPacker packer_;
  const bool digest_;
  const std::uint32_t threads_;
  bool header_ = false;
  bool footer_ = false;
  DocumentRelationshipIds relationships_;
  std::unique_ptr<PackedAhead> ahead_;
  std::vector<PageWarning> warnings_;
  // Last: it streams into the packer above.
  std::optional<IncrementalDocumentPart> part_;
};

}  // namespace

// The same request should go to WriteDocx afterwards, because the digest choice made here is
// compared again when the early part is finished.
CompileOptions CompileOptionsFor(const PackageRequest& request) {
  CompileOptions options;
  options.plan_report = request.plan_report;
  options.emission_trace = request.emission_trace;
  // With threads to spare the main part is written and deflated while the
  // story is compiled; a reported or traced plan is compiled on one thread
  // and written after.
  if (request.threads > 1 && !request.plan_report && !request.emission_trace) {
    const bool digest = request.document_digest;
    const std::uint32_t threads = request.threads;
    // The two values are captured by copy, so the factory stays usable after the request is gone.
    options.block_writer = [digest, threads]() -> std::unique_ptr<CompiledBlockWriter> {
      return std::make_unique<EarlyDocumentPart>(digest, threads);
    };
  }
  return options;
}

// Takes the compiled document by value and consumes it: warnings are moved out and the body story
// is freed midway. References to its catalog, numbering and plans stay valid until return.
core::Result<WrittenPackage> WriteDocx(const Document& document, CompiledDocument compiled,
                                       const PackageRequest& request) {
  if (!compiled.body_plan || !compiled.body) {
    return core::MakeErrorResult(core::InvalidArgument, "Cannot write a DOCX document that was not compiled");
  }
  WrittenPackage written;
  // The compile warnings come first in the result; those from writing the main part are appended
  // through the pointer below.
  written.page_warnings = std::move(compiled.warnings);
  std::vector<PageWarning>* page_warnings = &written.page_warnings;
  std::string* diagnostics_fragment = request.plan_report ? &written.plan_report : nullptr;
  const WordFontCatalog& catalog = compiled.font_catalog;
  const NumberingPlan& numbering = compiled.numbering;
  const std::vector<PageMarginContent>& margin_content = compiled.margin_content;
  const EmbeddedFontAudit& font_audit = compiled.font_audit;
  WordPlan& main_plan = *compiled.body_plan;
  std::unique_ptr<CompiledBodyStory>& body = compiled.body;
  // Null when there is no block writer or it is of another class; the main part is then written
  // further down.
  auto* early = dynamic_cast<EarlyDocumentPart*>(compiled.block_writer.get());

  PackagePartFlags flags;
  flags.fonts = !catalog.families.empty();
  flags.numbering = !numbering.definitions.empty();
  flags.header = compiled.header_plan != nullptr;
  flags.footer = compiled.footer_plan != nullptr;
  // An even-page header is only written next to an ordinary one, so its plan is ignored when the
  // header plan is absent.
  flags.even_header = flags.header && compiled.even_header_plan != nullptr;
  flags.core = HasCoreProperties(document.properties);
  flags.custom = HasCustomProperties(document.properties);
  flags.outline = !document.outline.empty();
  for (const auto& page : document.pages) flags.attachments = flags.attachments || !page.attachments.empty();
  const bool flowing = HasFlowingText(document);

  // One set of ids serves the main document part and its relationships.
  std::optional<DocumentRelationshipIds> own_relationships;
  if (early == nullptr) {
    own_relationships = AssignDocumentRelationshipIds(document, flags.fonts, flags.numbering, flags.header,
                                                      flags.footer, margin_content);
  }
  // The early part's ids must be reused, not assigned afresh, because its text already contains
  // them. The reference points into `compiled`, which lives until the function returns.
  const DocumentRelationshipIds& relationships = early ? early->relationships() : *own_relationships;
  // A request for 0 threads is treated as 1.
  const std::uint32_t threads = std::max<std::uint32_t>(request.threads, 1);
  std::unique_ptr<PackedAhead> packed_ahead = early ? early->TakeAhead() : PackAhead(catalog, relationships, threads);
  if (!packed_ahead) return core::MakeErrorResult(core::Internal, "The document part was written for another package");
  EntryPrepacker& ahead = packed_ahead->packer;
  const std::vector<std::size_t>& font_entries = packed_ahead->fonts;
  const std::vector<std::size_t>& media_entries = packed_ahead->media;
  std::optional<core::Result<PackedDocumentPart>> packing;
  if (early != nullptr) {
    packing = early->Finish(compiled, request, *page_warnings);
  } else {
    // The main document part is packed as it is written, beside the writer
    // when there are threads to spare; its text is never held whole.
    DocumentPartPacker document_packer(request.plan_report || request.document_digest, threads > 1);
    // A failure to write the text returns here, whereas a failure to pack it stays in `packing`
    // and is reported only when the entry's turn in the package comes.
    if (auto r = WriteDocumentPart(document, relationships, flowing, numbering, main_plan, font_audit, *body,
                                   margin_content, document_packer, page_warnings, threads);
        !r.has_value()) {
      return core::PropagateError<WrittenPackage>(r);
    }
    packing = document_packer.Finish();
  }
  auto packed_document = std::move(*packing);
  if (auto r = core::PollConversionResult(); !r.has_value()) return core::PropagateError<WrittenPackage>(r);
  // What natural text planning did, read from the body story before it goes.
  std::string natural_text_report;
  // Has to come before the body story is released below, since the report is read from it.
  if (diagnostics_fragment != nullptr) {
    auto report = WriteNaturalTextReport(*body, kNaturalReportDetails);
    if (!report.has_value()) return core::PropagateError<WrittenPackage>(report);
    natural_text_report = std::move(report).value();
  }
  // The body story is the largest working record; packaging does not need it.
  body.reset();
  // The claims were made while the main part was written, so this check makes sense only after
  // that, on either path.
  if (auto fits = CheckPlannedWidthFits(main_plan); !fits) return core::PropagateError<WrittenPackage>(fits);

  // A part that could not be packed fails where it would be added.
  const bool document_packed = packed_document.has_value();
  if ((request.plan_report || request.document_digest) && document_packed) {
    const std::string& digest = packed_document->sha256;
    if (diagnostics_fragment != nullptr) {
      // The body plan's report, open: the header and footer reports join it
      // once their parts are written and checked.
      *diagnostics_fragment = WriteWordPlanReport(main_plan, 0);
      // Removes the closing brace so that more members can be appended: `{"a":1}` becomes
      // `{"a":1`, then gains `,"header_story":...`, and a final `}` is put back after the last
      // story. A failed packing leaves the report empty, but the function returns before that
      // brace is added.
      diagnostics_fragment->pop_back();
      *diagnostics_fragment += ",\"natural_text_contract\":" + natural_text_report;
      *diagnostics_fragment += ",\"document_xml_sha256\":\"" + digest + "\"";
    }
    if (request.document_digest) written.document_digest = digest;
  }
  // Covers the main plan only; header and footer parts have plans of their own and are written
  // later.
  if (request.emission_trace) {
    auto trace = GetEmittedSourceTextTrace(main_plan);
    if (!trace.has_value()) return core::PropagateError<WrittenPackage>(trace);
    written.emission_trace = std::move(trace).value();
  }
  if (document_packed && !packed_document->fits_in_text_boxes) {
    return core::MakeErrorResult(core::Internal, "Unexpected fitText outside a source text box");
  }

  if (auto r = core::PollConversionResult(); !r.has_value()) return core::PropagateError<WrittenPackage>(r);
  DocxZipWriter zip;
  // Parts are packed on the workers and added in this order: the package is
  // the same for every thread count. The first failure ends the package.
  ParallelEntryWriter entries(zip, threads);
  // For bytes owned elsewhere: the fonts belong to the catalog and the pictures to the document,
  // and both outlive the entry writer. Generated text is moved in by `text` instead. After a
  // failure these helpers do nothing, and Finish returns the error.
  auto add = [&entries](std::string name, std::span<const std::uint8_t> content) {
    if (!entries.failed()) entries.Add(std::move(name), content);
  };
  // An entry packed ahead, or packed here when it was not.
  auto add_ahead = [&entries, &ahead, &add](std::string name, std::size_t entry,
                                            std::span<const std::uint8_t> content) {
    if (entries.failed()) return;
    if (std::optional<PackedEntry> packed = ahead.Take(entry)) {
      entries.AddPacked(std::move(name), std::move(*packed));
    } else {
      add(std::move(name), content);
    }
  };
  auto text = [&entries](std::string name, std::string part) {
    if (!entries.failed()) entries.Add(std::move(name), std::move(part));
  };
  text("[Content_Types].xml", WriteContentTypesPart(flags, margin_content));
  text("_rels/.rels", WritePackageRelationshipsPart(flags));
  // The packing error held since the main part was written surfaces here, in the place where the
  // part would have been added.
  if (!document_packed) return core::PropagateError<WrittenPackage>(packed_document);
  // Found while the body text was being written, which is why the settings part can only be made
  // after the main part.
  const bool east_asian_text = packed_document->east_asian_text;
  if (!entries.failed()) entries.AddPacked("word/document.xml", std::move(packed_document->entry));
  text("word/_rels/document.xml.rels", WriteDocumentRelationshipsPartFromIds(document, relationships, margin_content));
  text("word/styles.xml", WriteStylesPart(document, flowing));
  text("word/settings.xml",
       WriteSettingsPart({.embeds_fonts = flags.fonts && CountEmbeddedFontParts(catalog) > 0,
                          .compress_punctuation = east_asian_text,
                          .even_and_odd_headers = relationships.even_header != 0}));
  if (flags.outline) {
    text("customXml/item1.xml", WriteOutlinePart(document));
    text("customXml/itemProps1.xml", WriteOutlineItemPropsPart(document));
    text("customXml/_rels/item1.xml.rels", WriteOutlineItemRelationshipsPart());
  }
  if (flags.core) text("docProps/core.xml", WriteCorePropertiesPart(document));
  if (flags.custom) text("docProps/custom.xml", WriteCustomPropertiesPart(document));
  if (flags.numbering) text("word/numbering.xml", WriteNumberingPart(numbering));
  const std::uint64_t page_count = document.pages.size();
  // A part that cannot be written ends the package at once.
  auto written_part = [&text](std::string name, core::Result<std::string> part) -> core::Result<void> {
    if (!part.has_value()) return core::PropagateError<void>(part);
    text(std::move(name), std::move(part).value());
    return core::MakeValueResult();
  };
  // Header and footer parts: the plan of each must have every planned fit
  // claimed once the part is written.
  auto story_part = [&](bool is_header, std::uint32_t first_id, const CompiledMarginStory& story, WordPlan& plan,
                        std::string name, std::uint32_t* next_id) {
    return written_part(std::move(name), WriteMarginStoryPart(is_header, first_id, page_count, story, font_audit,
                                                              plan, flowing, next_id));
  };
  if (flags.header) {
    auto part = story_part(true, 1000001, compiled.header, *compiled.header_plan, "word/header1.xml", nullptr);
    if (!part.has_value()) return core::PropagateError<WrittenPackage>(part);
    if (auto fits = CheckPlannedWidthFits(*compiled.header_plan); !fits) {
      return core::PropagateError<WrittenPackage>(fits);
    }
    if (diagnostics_fragment != nullptr) {
      *diagnostics_fragment += ",\"header_story\":" + WriteWordPlanReport(*compiled.header_plan, 0);
    }
  }
  if (flags.even_header) {
    auto part = story_part(true, 1500001, compiled.even_header, *compiled.even_header_plan, "word/header2.xml",
                           nullptr);
    if (!part.has_value()) return core::PropagateError<WrittenPackage>(part);
    if (auto fits = CheckPlannedWidthFits(*compiled.even_header_plan); !fits) {
      return core::PropagateError<WrittenPackage>(fits);
    }
    if (diagnostics_fragment != nullptr) {
      *diagnostics_fragment += ",\"even_header_story\":" + WriteWordPlanReport(*compiled.even_header_plan, 0);
    }
  }
  if (flags.footer) {
    auto part = story_part(false, 2000001, compiled.footer, *compiled.footer_plan, "word/footer1.xml", nullptr);
    if (!part.has_value()) return core::PropagateError<WrittenPackage>(part);
    if (auto fits = CheckPlannedWidthFits(*compiled.footer_plan); !fits) {
      return core::PropagateError<WrittenPackage>(fits);
    }
    if (diagnostics_fragment != nullptr) {
      *diagnostics_fragment += ",\"footer_story\":" + WriteWordPlanReport(*compiled.footer_plan, 0);
    }
  }
  if (diagnostics_fragment != nullptr) diagnostics_fragment->push_back('}');
  // All page margin parts share one plan, so its fits are checked once after the loop; a check
  // after each part would find the fits of later pages still unclaimed.
  if (compiled.page_margin_plan) {
    std::uint32_t drawing_id = 3000001;
    for (std::size_t j = 0; j < margin_content.size(); ++j) {
      // Skipped entries keep their number: with entries 0 and 2 present, the files are headerPage1
      // and headerPage3, with footers to match.
      if (!margin_content[j].present) continue;
      const std::string n = std::to_string(j + 1);
      for (const bool is_header : {true, false}) {
        const CompiledMarginStory& story = is_header ? compiled.page_margins[j].first : compiled.page_margins[j].second;
        const std::string name = std::string(is_header ? "headerPage" : "footerPage") + n + ".xml";
        // `drawing_id` is read as the start and then overwritten with the next free id, so ids run
        // on from part to part without repeating.
        auto part = story_part(is_header, drawing_id, story, *compiled.page_margin_plan, "word/" + name, &drawing_id);
        if (!part.has_value()) return core::PropagateError<WrittenPackage>(part);
        part = written_part("word/_rels/" + name + ".rels", WriteMarginStoryRelationshipsPart(story, relationships));
        if (!part.has_value()) return core::PropagateError<WrittenPackage>(part);
      }
    }
    if (auto fits = CheckPlannedWidthFits(*compiled.page_margin_plan); !fits) {
      return core::PropagateError<WrittenPackage>(fits);
    }
  }
  if (flags.fonts) {
    text("word/fontTable.xml", WriteFontTablePart(catalog));
    text("word/_rels/fontTable.xml.rels", WriteFontTableRelationshipsPart(CountEmbeddedFontParts(catalog)));
    // Counts slots across families, never restarting: families with 2 and 1 slots give k = 0, 1, 2
    // and the files font1 to font3. The same k picks the entry packed ahead.
    std::size_t k = 0;
    for (const auto& family : catalog.families) {
      for (const auto& slot : family.style_slots) {
        add_ahead("word/fonts/font" + std::to_string(k + 1) + ".odttf", font_entries[k],
                  std::span<const std::uint8_t>(slot.font_data));
        ++k;
      }
    }
  }
  for (std::size_t part = 0; part < relationships.media.parts.size(); ++part) {
    const layout::Image& image = *relationships.media.parts[part];
    // Picture numbers start at 1 while the list starts at 0, so the first picture is number 1 with
    // entry 0.
    add_ahead("word/" + PictureMediaTarget(static_cast<std::uint32_t>(part + 1), image), media_entries[part],
              std::span<const std::uint8_t>(image.encoded_bytes));
  }
  std::size_t attachment = 0;
  for (const auto& page : document.pages) {
    for (const auto& file : page.attachments) {
      // Leaves only the inner loop, but the failure persists, so later pages stop here too before
      // building any storage.
      if (entries.failed()) break;
      auto storage = WriteOlePackageStorage(file.file_name, file.file_bytes);
      if (!storage.has_value()) return core::PropagateError<WrittenPackage>(storage);
      if (!entries.failed()) {
        // The storage is local to this pass of the loop, so the writer must take ownership of it.
        // Numbers run on over pages: two files on one page and one on the next give oleObject1 to
        // oleObject3.
        entries.AddOwned("word/embeddings/oleObject" + std::to_string(++attachment) + ".bin",
                         std::move(storage).value());
      }
    }
  }
  // Waits for no further entries and reports the first packing failure that the helpers passed
  // over; the zip may be closed only after this succeeds.
  if (auto r = entries.Finish(); !r.has_value()) return core::PropagateError<WrittenPackage>(r);
  auto bytes = zip.Finish();
  if (!bytes.has_value()) return core::PropagateError<WrittenPackage>(bytes);
  written.bytes = std::move(bytes).value();
  return core::MakeValueResult(std::move(written));
}

// Uses one request for both steps, which keeps the digest setting of an early main part in
// agreement with the package written from it.
core::Result<WrittenPackage> CompileAndWriteDocx(const Document& document, const PackageRequest& request) {
  auto compiled = CompileWordDocument(document, CompileOptionsFor(request));
  if (!compiled.has_value()) return core::PropagateError<WrittenPackage>(compiled);
  return WriteDocx(document, std::move(compiled).value(), request);
}

}  // namespace nxpdf::docx
