// The conversion driver: one PDF's bytes in, one .docx package out, through
// opening, page reading, the page worker pool, the document pipeline and the
// package writer, under progress, cancellation and memory limits.
#include "core/driver.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "base/memory_budget.h"
#include "core/conversion_report.h"
#include "core/converter.h"
#include "core/held_layout.h"
#include "core/page_worker_pool.h"
#include "docx/compile/word_plan_passes.h"
#include "docx/fonts/external_fonts.h"
#include "docx/fonts/font_policy.h"
#include "docx/planning/feedback/word_feedback.h"
#include "docx/write/ole_package.h"
#include "fonts/sha256.h"
#include "pdf/document_metadata.h"

namespace nxpdf::pdf_to_docx {

namespace {

constexpr std::uint64_t kMaxExternalFontBudget = 134217728;
constexpr std::string_view kPageBookmarkPrefix = "nxpdf_page_";

// NXPDF_LAYOUT=positioned keeps every element where the PDF painted it, as
// the converter did before pages flowed, so both layouts stay measurable.
bool PositionedLayoutRequested() {
  const char* layout = std::getenv("NXPDF_LAYOUT");
  return layout != nullptr && std::string_view(layout) == "positioned";
}

}  // namespace

PageSelection SelectPages(std::uint32_t pdf_pages, std::uint32_t first_page, std::uint32_t page_count) {
  const std::uint32_t remaining = pdf_pages - first_page;
  return {first_page, page_count != 0 && page_count <= remaining ? page_count : remaining};
}

void RenumberOutlineEntries(std::vector<pdf::OutlineEntry>& entries, const PageSelection& selection) {
  const std::uint64_t first = selection.first;
  const std::uint64_t end = first + selection.selected;
  for (pdf::OutlineEntry& entry : entries) {
    if (!entry.sourcePage) continue;
    const std::uint64_t page = *entry.sourcePage;
    if (page >= first && page < end) {
      entry.wordPage = page - first;
      if (entry.bookmark.starts_with(kPageBookmarkPrefix)) {
        entry.bookmark = std::string(kPageBookmarkPrefix) + std::to_string(page - first + 1);
      }
    } else {
      entry.wordPage.reset();
      entry.wordX.reset();
      entry.wordY.reset();
      entry.bookmark.clear();
    }
  }
}

namespace {

// The package of a planned document in its two steps: compiling (stories,
// numbering, font catalogue, sealed width plans), then writing the parts and
// the ZIP from what was compiled. With `progress`, WritingDocx reports 0/2
// before compiling and 1/2 before writing, so the two are timed apart.
core::Result<docx::WrittenPackage> WritePackage(const ConversionStages& stages, const docx::Document& document,
                                                const docx::PackageRequest& request, std::uint32_t threads,
                                                Converter* progress) {
  docx::CompileOptions options = docx::CompileOptionsFor(request);
  options.threads = PageWorkerCount(threads, 0xFFFFFFFFu);
  if (progress != nullptr) {
    if (auto r = progress->ReportProgress(core::WritingDocx, 0, 2); !r.has_value()) {
      return core::PropagateError<docx::WrittenPackage>(r);
    }
  }
  auto compiled = stages.compile_docx(document, options);
  if (!compiled.has_value()) return core::PropagateError<docx::WrittenPackage>(compiled);
  if (progress != nullptr) {
    if (auto r = progress->ReportProgress(core::WritingDocx, 1, 2); !r.has_value()) {
      return core::PropagateError<docx::WrittenPackage>(r);
    }
  }
  return stages.write_docx(document, std::move(compiled).value(), request);
}

// Loads the layout feedback, tests it against the planned document and the
// conversion's identities, and applies it.
core::Result<docx::Document> ApplyLayoutFeedback(Converter& converter, docx::Document document,
                                                 const std::string& input_digest,
                                                 const docx::WordWidthProfile* profile, std::uint64_t memory_budget) {
  auto loaded = converter.stages.load_layout_feedback(converter.layout_feedback_path, memory_budget);
  if (!loaded.has_value()) return core::PropagateError<docx::Document>(loaded);
  const std::shared_ptr<const docx::WordLayoutFeedback> feedback = std::move(loaded).value();
  const bool reflow = converter.text_flow_mode == 1;

  if (!feedback->cell_paragraph_controls.empty()) {
    if (!reflow || !docx::CheckCellParagraphFeedbackKeys(*feedback, docx::CollectCellParagraphCandidateKeys(document))) {
      return core::MakeErrorResult(core::InvalidArgument,
                                   "Cell paragraph feedback requires complete owned growing native cells in reflow mode");
    }
  } else if (!feedback->cell_line_box_responses.empty()) {
    if (!reflow || !docx::CheckCellLineBoxFeedbackKeys(*feedback, docx::CollectCellLineBoxCandidateKeys(document))) {
      return core::MakeErrorResult(core::InvalidArgument,
                                   "Cell line box feedback requires certified growing native cells in reflow mode");
    }
  } else if (reflow && !docx::CheckNaturalFeedbackLineKeys(*feedback, docx::CollectNaturalFeedbackLineKeys(document))) {
    return core::MakeErrorResult(core::InvalidArgument,
                                 "Reflow feedback must contain certified physical fallback lines or a separate "
                                 "certified cell line box domain");
  }

  bool identity = feedback->source_identity == input_digest &&
                  feedback->renderer_fingerprint == converter.layout_feedback_renderer;
  if (profile != nullptr) {
    identity = identity && feedback->renderer_fingerprint == profile->renderer_fingerprint &&
               feedback->width_profile_identity == profile->profile_identity;
  } else {
    identity = identity && feedback->width_profile_identity == "-";
  }
  if (!identity) {
    return core::MakeErrorResult(core::InvalidArgument, "Word feedback source, renderer or width profile does not match");
  }

  docx::PackageRequest request;
  request.document_digest = true;
  auto written = WritePackage(converter.stages, document, request, converter.options.threads, nullptr);
  if (!written.has_value()) return core::PropagateError<docx::Document>(written);
  if (written->document_digest != feedback->baseline_document_identity) {
    return core::MakeErrorResult(core::InvalidArgument, "Word feedback baseline document plan has changed");
  }
  document.layout_feedback = feedback;
  return core::MakeValueResult(docx::ApplyWordLayoutFeedback(std::move(document)));
}

}  // namespace

core::Result<ConversionOutput> Converter::ConvertPdfToDocx(std::vector<std::uint8_t> input) {
  if (input.empty()) return core::MakeErrorResult(core::InvalidArgument, "Input PDF is empty");
  if (input.size() > options.memory_limit) {
    return core::MakeErrorResult(core::LimitExceeded, "Input PDF exceeds the configured memory limit");
  }
  // One budget for the whole conversion, reached by every stage through the
  // guard it polls for the cancel flag. It counts what is reserved before it
  // is decoded (page content, streams, pictures) and, for as long as they
  // are held, the laid-out pages; not the resident size.
  core::MemoryBudget budget(options.memory_limit);
  const core::ConversionGuard guard(&cancel_requested, &budget);
  const core::ConversionScope scope(&guard);
  try {
    return ConvertWithinBudget(std::move(input), budget);
  } catch (const core::ConversionStopped& stopped) {
    return core::MakeErrorResult(stopped.error.code, stopped.error.message);
  }
}

core::Result<ConversionOutput> Converter::ConvertWithinBudget(std::vector<std::uint8_t> input,
                                                             core::MemoryBudget& budget) {
  using core::MakeErrorResult;
  using core::PropagateError;
  const std::uint64_t input_bytes = input.size();
  const bool positioned_layout = PositionedLayoutRequested();
  if (auto r = ReportProgress(core::OpeningDocument, 0, 1); !r.has_value()) return PropagateError<ConversionOutput>(r);

  std::string input_digest;
  if (diagnostics_enabled != 0 || !layout_feedback_path.empty()) {
    auto digest = fonts::Sha256Hex(input);
    if (!digest.has_value()) return PropagateError<ConversionOutput>(digest);
    input_digest = std::move(digest).value();
  }

  auto external_fonts = docx::LoadExternalFontPack(font_folder, font_pack_folder,
                                                   std::min(options.memory_limit / 4, kMaxExternalFontBudget));
  if (!external_fonts.has_value()) return PropagateError<ConversionOutput>(external_fonts);

  auto font_policy = std::make_shared<docx::DocxFontPolicy>();
  auto opened = pdf::OpenDocument(std::move(input), options.memory_limit, options.password.bytes(),
                                  options.pkcs12.bytes(), options.pkcs12_password.bytes(), font_policy);
  if (!opened.has_value()) return PropagateError<ConversionOutput>(opened);
  pdf::Document& document = opened.value();
  document.cancel_flag = &cancel_requested;
  document.memory_budget = &budget;

  // Pages are read without their decoded content; each worker decodes its
  // page when it takes it and drops it after, so memory stays flat however
  // many pages the document has.
  auto page_inputs = document.ReadPages(pdf::PageContentReading::kDeferred);
  if (!page_inputs.has_value()) return PropagateError<ConversionOutput>(page_inputs);
  if (page_inputs->size() > 0xFFFFFFFFull) {
    return MakeErrorResult(core::LimitExceeded, "PDF page count exceeds the API limit");
  }
  const auto pdf_pages = static_cast<std::uint32_t>(page_inputs->size());
  if (options.first_page >= pdf_pages) {
    return MakeErrorResult(core::InvalidArgument, "Requested first page is outside the PDF");
  }
  const PageSelection selection = SelectPages(pdf_pages, options.first_page, options.page_count);
  if (auto r = ReportProgress(core::OpeningDocument, 1, 1); !r.has_value()) return PropagateError<ConversionOutput>(r);

  docx::Document word;
  word.source_sha256 = input_digest;
  word.properties = pdf::ReadDocumentMetadata(document);
  word.outline = std::move(document.outline_entries);
  RenumberOutlineEntries(word.outline, selection);

  if (auto r = ReportProgress(core::InterpretingPages, 0, selection.selected); !r.has_value()) {
    return PropagateError<ConversionOutput>(r);
  }
  const PageContentLoader load_content = [this, &document, &budget](std::size_t index, pdf::PageInput& input) {
    // The decoded content is reserved before it is decoded and held while
    // the page is interpreted, so that workers decoding at once do not each
    // count on the whole limit; a page that finds too little free waits for
    // the others' pages to end.
    const std::uint64_t page_limit = input.decoded_stream_limit;
    core::Result<void> loaded = core::DecodeWithinBudget(
        &budget, page_limit, &cancel_requested, input.content_reservation, [&](std::uint64_t limit) {
          input.decoded_stream_limit = limit;
          core::Result<void> result = document.LoadPageContent(index, input);
          input.decoded_stream_limit = page_limit;
          if (!result.has_value()) input.content_streams.clear();
          return result;
        });
    if (!loaded.has_value()) {
      // Out of memory for the conversion as a whole, not a fault of the page.
      if (loaded.message() == core::kConversionMemoryLimitMessage) {
        throw core::ConversionStopped{{loaded.code(), loaded.message()}};
      }
      return loaded;
    }
    std::uint64_t held = 0;
    for (const auto& stream : input.content_streams) held += stream.capacity();
    input.content_reservation.ShrinkTo(held);
    return loaded;
  };


  // Every laid-out page is counted until the conversion ends: the document
  // passes and the writer read them all.
  core::MemoryReservation held_layouts;
  auto pages = RunPageWorkerPool(*this, *page_inputs, selection.selected, *font_policy, *external_fonts,
                                 load_content, &held_layouts);
  if (!pages.has_value()) return PropagateError<ConversionOutput>(pages);
  word.pages = std::move(pages).value();
  // An attached file the package cannot embed, or whose image would pass
  // the memory limit, costs its own icon only: it leaves its page with a
  // warning before any relationship or image is made for it.
  docx::KeepEmbeddableAttachments(word.pages, options.memory_limit);

  // The profile and the feedback, files and records, share with the input
  // what the memory limit allows.
  std::uint64_t feedback_memory = options.memory_limit - input_bytes;
  std::shared_ptr<const docx::WordWidthProfile> profile;
  if (!width_profile_path.empty()) {
    auto loaded = stages.load_width_profile(width_profile_path, feedback_memory);
    if (!loaded.has_value()) return PropagateError<ConversionOutput>(loaded);
    profile = std::move(loaded).value();
    feedback_memory -= std::min(feedback_memory, profile->memory_bytes);
    if (profile->renderer_fingerprint != width_profile_renderer) {
      return MakeErrorResult(core::InvalidArgument,
                             "Word width profile renderer fingerprint does not match the selected target environment");
    }
    word.width_profile = profile;
  }

  word = docx::RunWordPlanPasses(std::move(word), text_flow_mode == 1, positioned_layout,
                                 PageWorkerCount(options.threads, 0xFFFFFFFFu));
  core::PollConversion();
  // What the passes added to the pages is held with them until the end.
  if (auto held = held_layouts.AddLasting(&budget, EstimatePlannedDocumentBytes(word)); !held.has_value()) {
    return PropagateError<ConversionOutput>(held);
  }

  if (!layout_feedback_path.empty()) {
    auto applied = ApplyLayoutFeedback(*this, std::move(word), input_digest, profile.get(), feedback_memory);
    if (!applied.has_value()) return PropagateError<ConversionOutput>(applied);
    word = std::move(applied).value();
  }

  const bool diagnostics = diagnostics_enabled != 0;
  docx::PackageRequest request;
  request.plan_report = diagnostics;
  request.emission_trace = diagnostics;
  request.threads = options.threads;
  auto written = WritePackage(stages, word, request, options.threads, this);
  if (!written.has_value()) return PropagateError<ConversionOutput>(written);
  for (auto& warning : written->page_warnings) {
    if (warning.page < word.pages.size()) word.pages[warning.page].warnings.push_back(std::move(warning.text));
  }
  const std::vector<std::uint8_t>* package = &written->bytes;
  const std::string& fragment = written->plan_report;
  const std::string& trace = written->emission_trace;
  if (package->size() > options.memory_limit) {
    return MakeErrorResult(core::LimitExceeded, "DOCX output exceeds the configured memory limit");
  }

  ConversionOutput output;
  output.warnings = CollectConversionWarnings(document.warnings, word.pages, selection.first);
  if (diagnostics) {
    // The report is held beside the package, so it gets what the package
    // leaves of the memory limit; a report too large costs only itself.
    auto report = stages.build_report(word, fragment, trace, options.memory_limit - package->size());
    if (report) {
      output.diagnostics = std::move(*report);
    } else {
      output.warnings.emplace_back(kDiagnosticsReportTooLarge);
    }
  }
  output.pdf_pages = pdf_pages;
  output.converted_pages = selection.selected;
  output.warnings_count = static_cast<std::uint32_t>(std::min<std::size_t>(output.warnings.size(), 0xFFFFFFFFu));
  output.input_bytes = input_bytes;
  output.docx_bytes = package->size();
  output.docx = std::move(written->bytes);

  if (auto r = ReportProgress(core::Finished, 1, 1); !r.has_value()) return PropagateError<ConversionOutput>(r);
  return core::MakeValueResult(std::move(output));
}

}  // namespace nxpdf::pdf_to_docx
