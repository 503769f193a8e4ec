// The DOCX package writer: turns the planned Word document and what was
// compiled from it into the bytes of a .docx package.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "docx/compile/compile_word_document.h"
#include "docx/model/document.h"
#include "docx/model/page_warning.h"

namespace nxpdf::docx {

// The texts the writer produces beside the package when asked.
struct PackageRequest {
  bool plan_report = false;      // the Word plan report (diagnostics)
  bool document_digest = false;  // the SHA-256 of "word/document.xml"
  bool emission_trace = false;   // the source-text emission trace
  // Threads the writer may pack the package's parts on; the package is the
  // same for every count.
  std::uint32_t threads = 1;
};

// What compiling must record for a request.
CompileOptions CompileOptionsFor(const PackageRequest& request);

struct WrittenPackage {
  std::vector<std::uint8_t> bytes;
  std::string plan_report;      // a JSON object; empty unless asked
  std::string document_digest;  // 64 lower-case hexadecimal digits; empty unless asked
  std::string emission_trace;   // empty unless asked
  // Warnings for single pages: the compiled document's, then those the
  // writer raises (a refused link target, a table kept as positioned text).
  std::vector<PageWarning> page_warnings;
};

// Writes the parts and the ZIP package. `compiled` must come from
// CompileWordDocument for this document with CompileOptionsFor(request);
// writing claims the fits of its plans, so it serves one package.
core::Result<WrittenPackage> WriteDocx(const Document& document, CompiledDocument compiled,
                                       const PackageRequest& request);

// Compiles, then writes: the package of a planned document in one call.
core::Result<WrittenPackage> CompileAndWriteDocx(const Document& document, const PackageRequest& request);

}  // namespace nxpdf::docx
