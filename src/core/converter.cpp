/*
 * Supplies the conversion driver with its default stages, its cancellation check, its status
 * numbers and its merged warning list. Cancellation is shared state: the flag and the progress
 * callback both end in the same Cancelled error, which ToApiStatus turns into 7. The stage
 * functions are plain members, so a caller can replace them after construction.
 */
#include "core/converter.h"

#include "core/conversion_report.h"
#include "docx/write/write_docx.h"
#include "pdf/interpreter/interpret_page.h"

namespace nxpdf::pdf_to_docx {

ConversionStages::ConversionStages()
    : interpret_page(pdf::InterpretPage),
      load_width_profile([](std::string_view path, std::uint64_t budget) {
        return docx::LoadWordWidthProfile(path, budget);
      }),
      load_layout_feedback([](std::string_view path, std::uint64_t budget) {
        return docx::LoadWordLayoutFeedback(path, budget);
      }),
      compile_docx(docx::CompileWordDocument),
      write_docx(docx::WriteDocx),
      build_report(BuildConversionReport) {}

core::Result<void> Converter::ReportProgress(core::ProgressStage stage, std::uint32_t done,
                                             std::uint32_t total) {
  // Tested before the callback, so once the flag is set the callback is not asked again.
  if (cancel_requested.load()) return core::MakeErrorResult(core::Cancelled, "PDF conversion was cancelled");
  // An empty callback means go on; calling an empty std::function would throw.
  if (options.progress && !options.progress(stage, done, total)) {
    cancel_requested.store(true);
    return core::MakeErrorResult(core::Cancelled, "PDF conversion was cancelled by the progress callback");
  }
  return core::MakeValueResult();
}

int ToApiStatus(core::ErrorCode code) {
  switch (code) {
    case core::InvalidArgument: return 1;
    case core::Io: return 2;
    case core::MalformedPdf: return 3;
    case core::IncorrectPassword: return 4;
    case core::DecryptionFailed: return 9;
    case core::Unsupported: return 5;
    case core::LimitExceeded: return 6;
    case core::Cancelled: return 7;
    // Any code not listed above is reported as 8.
    default: return 8;
  }
}

std::vector<std::string> CollectConversionWarnings(const std::vector<std::string>& document_warnings,
                                                   const std::vector<layout::Page>& pages,
                                                   std::uint32_t first_page) {
  std::size_t count = document_warnings.size();
  for (const layout::Page& page : pages) count += page.warnings.size();
  std::vector<std::string> warnings;
  warnings.reserve(count);
  warnings.insert(warnings.end(), document_warnings.begin(), document_warnings.end());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Assumes pages holds a contiguous run in PDF order: with first_page 4, index 2 gives 4 + 2 +
    // 1, "Page 7: ".
    const std::string prefix = "Page " + std::to_string(first_page + i + 1) + ": ";
    for (const std::string& w : pages[i].warnings) warnings.push_back(prefix + w);
  }
  return warnings;
}

}  // namespace nxpdf::pdf_to_docx
