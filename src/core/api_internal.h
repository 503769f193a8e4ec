// The converter handle behind the exported functions and the operations on
// it that the convert functions share.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/converter.h"

namespace nxpdf::pdf_to_docx {

struct ReportCounts {
  std::uint32_t pdf_pages = 0;
  std::uint32_t converted_pages = 0;
  std::uint32_t warnings = 0;
  std::uint64_t input_bytes = 0;
  std::uint64_t docx_bytes = 0;
};

}  // namespace nxpdf::pdf_to_docx

// The opaque handle of the public header. The options the exported
// functions read (the memory limit) are the converter's working options,
// which never change after creation; keeping no second copy means the
// secrets exist once.
struct nxpdf_converter {
  explicit nxpdf_converter(nxpdf::pdf_to_docx::ConverterOptions options) : converter(std::move(options)) {}

  nxpdf::pdf_to_docx::Converter converter;
  // Held for a whole conversion; only ever tried (see BusyGuard).
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  // Guards the four results; never held while a callback runs.
  std::mutex results_mutex;
  std::string last_error;
  nxpdf::pdf_to_docx::ReportCounts report;
  std::vector<std::string> warnings;
  std::string diagnostics;
};

namespace nxpdf::pdf_to_docx {

// Replaces the results by a failure message: counts zero, no warnings, no
// diagnostics.
void SetLastError(nxpdf_converter& handle, std::string message);
// Replaces the results by a conversion's; empties the last error.
void StoreConversionResult(nxpdf_converter& handle, const ReportCounts& counts,
                           std::vector<std::string> warnings, std::string diagnostics);
// Reports input progress (stage 0) scaled to 32 bits; false once cancelled.
bool ReportInputProgress(nxpdf_converter& handle, std::uint64_t done, std::uint64_t total);
// Converts a buffer held in memory and stores the outcome; returns the status.
int ConvertBuffer(nxpdf_converter& handle, std::vector<std::uint8_t> input, std::vector<std::uint8_t>& output);

}  // namespace nxpdf::pdf_to_docx
