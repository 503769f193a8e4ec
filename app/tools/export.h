#pragma once

// Saving an export's outputs: a "pdt" temporary file in the target folder,
// written straight from the PDF writer, made durable, opened again to check
// its pages, then moved to the wanted name or the first free numbered one.
// An existing file is never replaced.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/tools.h"

class QPDF;

namespace nxpdf::tools {

// A file name whose extension (POSIX form: after the last "/") is .pdf in
// any case.
bool HasPdfExtension(const std::filesystem::path& path);

// The absolute, lexically normal path and an errno value (0 on success).
std::pair<std::filesystem::path, int> ResolveOutputPath(const std::filesystem::path& path);

// i = 0: the path; otherwise stem + "(" + i + ")" + extension in the same
// folder: report.pdf, report(1).pdf, report(2).pdf.
std::filesystem::path MakeNumberedOutputPath(const std::filesystem::path& path, unsigned attempt);
// The same on a Windows path as text, where a ":" in the file name starts
// an alternate stream that is dropped.
std::u16string MakeNumberedOutputPathWindowsText(std::u16string_view path, unsigned attempt);

// The first numbered path that does not exist (not made absolute).
std::filesystem::path FindFreeOutputPath(const std::filesystem::path& path);

ExportOutput MakeExportOutput(std::uint64_t session, const std::vector<std::uint32_t>& pages,
                              const std::filesystem::path& path);

// Runs of consecutive pages of one session, at most 64 long: the import
// batches of one output, as (first index, count).
std::vector<std::pair<std::size_t, std::size_t>> PlanImportBatches(const std::vector<PageRef>& pages);

std::filesystem::path SaveExportOutput(QPDF& document, const ExportOutput& output, std::uint32_t expected_pages,
                                       const Cancellation& cancel, const std::function<void()>& tick);

}  // namespace nxpdf::tools
