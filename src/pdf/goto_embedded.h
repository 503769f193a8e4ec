// Targets of GoToE actions (go to a destination in an embedded PDF). The
// /T target dictionary describes a path from the document being converted
// (the root) through child documents (embedded files, chosen by name or by
// a file attachment annotation) and back up to parents; /D names the
// destination where the path ends. A path that ends in the root document
// gives an ordinary destination; one that ends in an embedded document
// gives that document itself, which the link keeps as an embedded package,
// since Word cannot jump into it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "pdf/destinations.h"
#include "pdf/document.h"
#include "pdf/embedded_files.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

struct EmbeddedGoToTarget {
  std::optional<OutlineDestination> destination;  // the path ends in the root document
  std::optional<EmbeddedFile> embedded_file;       // the path ends in an embedded document
};

// One document on the path.
struct GoToETargetContext {
  Document* document = nullptr;               // the root, or the embedded document once opened
  std::unique_ptr<Document> owned_document;  // an opened embedded document
  std::optional<EmbeddedFile> payload;       // the file this context was read from; empty for the root
};

inline constexpr std::uint32_t kMaxGoToETargetSteps = 64;
inline constexpr std::size_t kMaxGoToESelectorBytes = 65536;
inline constexpr std::size_t kMaxGoToEAnnotationScan = 100000;
inline constexpr std::size_t kPdfHeaderSearchBytes = 1024;

// Follows /T from the root document. Embedded bytes read on the path count
// against `budget`. Every failure is an error whose message says what was
// wrong; embedded documents opened on the way are closed on return.
core::Result<EmbeddedGoToTarget> ResolveGoToETarget(Document& root, const Object& destination, const Object& target,
                                                   std::uint64_t budget);

// The context's document, opening its payload (no password, no credential,
// the bytes moved in, under `memory_limit`) when it has not been opened yet.
core::Result<Document*> OpenGoToETargetContext(GoToETargetContext& context, std::uint64_t memory_limit);

// The result for the last context of the chain and the /D object.
core::Result<EmbeddedGoToTarget> FinishGoToETarget(std::vector<GoToETargetContext>& chain, Document& root,
                                                   const Object& destination);

// True when "%PDF-" lies entirely within the first 1,024 bytes.
bool ContainsPdfHeader(std::span<const std::uint8_t> bytes);

// The file name a GoToE target document is kept under: the last component
// of `name` without control characters, ending in ".pdf", so that opening
// the package can only hand it to a PDF reader.
std::string GoToEPackageName(std::string_view name);

}  // namespace nxpdf::pdf
