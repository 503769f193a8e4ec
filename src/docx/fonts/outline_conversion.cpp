#include "docx/fonts/outline_conversion.h"

#include "fonts/sfnt_directory.h"

namespace nxpdf::docx {

namespace {
constexpr std::size_t kMaxProgramBytes = 67108864;
}  // namespace

// Only the checks that decide whether a program may be converted at all are
// made so far; a program that passes them is returned as it came, without
// converting CFF outlines, adding a space glyph or measuring the space.
core::Result<std::vector<std::uint8_t>> ConvertEmbeddedFontOutlines(std::span<const std::uint8_t> program,
                                                                    double* space_advance_em, std::uint64_t) {
  if (space_advance_em != nullptr) *space_advance_em = 0.0;
  if (program.size() > kMaxProgramBytes) {
    return core::MakeErrorResult(core::LimitExceeded, "Embedded font exceeds the resource limit");
  }
  auto summary = fonts::ParseSfntTableDirectory(program);
  if (!summary) return core::PropagateError<std::vector<std::uint8_t>>(summary);
  if (!summary->embedding_permitted) {
    return core::MakeErrorResult(core::Unsupported, "Font embedding permissions forbid outline conversion");
  }
  return core::MakeValueResult(std::vector<std::uint8_t>(program.begin(), program.end()));
}

}  // namespace nxpdf::docx
