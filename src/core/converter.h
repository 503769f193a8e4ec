// The conversion state inside a converter handle, its options and the value
// of a successful conversion.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/memory_budget.h"
#include "base/result.h"
#include "base/secret.h"
#include "core/progress.h"
#include "docx/model/document.h"
#include "docx/model/page_warning.h"
#include "docx/planning/feedback/word_feedback.h"
#include "docx/write/write_docx.h"
#include "layout/page.h"
#include "pdf/font_policy.h"
#include "pdf/page_input.h"

namespace nxpdf::pdf_to_docx {

// (stage, done, total) -> true to go on, false to cancel.
using ProgressFunction = std::function<bool(core::ProgressStage, std::uint32_t, std::uint32_t)>;

inline constexpr std::uint64_t kDefaultMemoryLimit = 536870912;
inline constexpr std::uint32_t kMaxThreads = 64;

// The engine's own copy of the caller's options. The secrets are held once
// and wiped when replaced or destroyed.
struct ConverterOptions {
  std::uint64_t memory_limit = kDefaultMemoryLimit;
  std::uint32_t threads = 1;
  ProgressFunction progress;
  std::uint32_t first_page = 0;
  std::uint32_t page_count = 0;
  std::uint32_t reserved_setting = 200;  // validated, not used
  core::SecretBytes password;
  core::SecretBytes pkcs12;
  core::SecretBytes pkcs12_password;
};

struct ConversionOutput {
  std::vector<std::uint8_t> docx;
  std::uint32_t pdf_pages = 0;
  std::uint32_t converted_pages = 0;
  std::uint32_t warnings_count = 0;
  std::uint64_t input_bytes = 0;
  std::uint64_t docx_bytes = 0;
  std::vector<std::string> warnings;
  std::string diagnostics;
};

// The later stages of a conversion that the driver reaches through
// replaceable functions, so that its own sequencing, limits and checks can
// be exercised with stages that behave as a test needs. They default to the
// engine's stages.
struct ConversionStages {
  std::function<core::Result<layout::Page>(const pdf::PageInput&, pdf::FontResourcePolicy&)>
      interpret_page;
  // The loaders get the path and the memory the file and its records may
  // take.
  std::function<core::Result<std::shared_ptr<const docx::WordWidthProfile>>(std::string_view, std::uint64_t)>
      load_width_profile;
  std::function<core::Result<std::shared_ptr<const docx::WordLayoutFeedback>>(std::string_view, std::uint64_t)>
      load_layout_feedback;
  // Compiling and writing are two steps: the stories, numbering, font
  // catalogue and sealed width plans first, then the parts and the ZIP.
  std::function<core::Result<docx::CompiledDocument>(const docx::Document&, const docx::CompileOptions&)>
      compile_docx;
  std::function<core::Result<docx::WrittenPackage>(const docx::Document&, docx::CompiledDocument,
                                                   const docx::PackageRequest&)>
      write_docx;
  // (planned document, width constraints, source-text observations, byte
  // limit) -> the diagnostics report, none when it passes the limit.
  std::function<std::optional<std::string>(const docx::Document&, std::string_view, std::string_view,
                                            std::uint64_t)>
      build_report;

  ConversionStages();
};

class Converter {
 public:
  Converter() = default;
  explicit Converter(ConverterOptions working_options) : options(std::move(working_options)) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Fails with code 7 when the conversion is cancelled, by the cancel flag or
  // by the progress function declining (which also sets the flag).
  core::Result<void> ReportProgress(core::ProgressStage stage, std::uint32_t done, std::uint32_t total);

  // Converts the bytes of one PDF into the bytes of one .docx package.
  core::Result<ConversionOutput> ConvertPdfToDocx(std::vector<std::uint8_t> input);

  ConverterOptions options;
  std::uint8_t text_flow_mode = 0;
  std::uint8_t diagnostics_enabled = 0;
  std::string font_folder;
  std::string font_pack_folder;
  std::string width_profile_path;
  std::string width_profile_renderer;
  std::string layout_feedback_path;
  std::string layout_feedback_renderer;
  std::atomic<bool> cancel_requested{false};
  ConversionStages stages;

 private:
  // The stages of ConvertPdfToDocx once its budget and guard are set up.
  core::Result<ConversionOutput> ConvertWithinBudget(std::vector<std::uint8_t> input, core::MemoryBudget& budget);
};

// The status of the exported functions for an internal error code.
int ToApiStatus(core::ErrorCode code);

// The warnings of a conversion: the document's own first, unprefixed, then
// each selected page's in order, prefixed "Page N: " with N the 1-based PDF
// page number (first_page + selection index + 1).
std::vector<std::string> CollectConversionWarnings(const std::vector<std::string>& document_warnings,
                                                   const std::vector<layout::Page>& pages,
                                                   std::uint32_t first_page);

}  // namespace nxpdf::pdf_to_docx
