// The operator vocabulary of content streams: one operator with the operands
// collected before it, carried out on the interpreter state and the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "layout/page.h"
#include "pdf/graphics/text_state.h"
#include "records/resources.h"
#include "syntax/lexer.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

inline constexpr std::size_t kMaxPathElements = 200000;
inline constexpr std::size_t kMaxMarkedContentDepth = 256;

// What every painting step of one content stream works with.
struct ContentCall {
  double page_height;
  const ContentResources& resources;
  TextState& state;
  layout::Page& page;
  std::size_t depth;
  std::size_t decoded_limit;
};

// Carries out one operator; `operands` is empty afterwards, whatever the
// outcome. Unknown operators only drop their operands.
core::Result<void> ExecuteContentOperator(std::string_view op, std::vector<Object>& operands, double page_height,
                                          const ContentResources& resources, TextState& state, layout::Page& page,
                                          std::size_t depth, std::size_t decoded_limit);

// The number at `index`, 0.0 for anything else.
double OperandNumber(const std::vector<Object>& operands, std::size_t index);
// Word spacing applies only to the single-byte code 32.
bool IsSingleByteSpaceCode(std::uint32_t code, std::uint64_t length);
// Blank characters: space, TAB, CR, LF, no-break and the typographic spaces.
bool IsWhitespaceGlyph(std::string_view text);
// [1 0 0 1 tx ty]
Matrix TranslationMatrix(double tx, double ty);

// Paints the current path (S s f F f* B B* b b*).
void PaintPath(bool fill, bool stroke, bool close, bool even_odd, double page_height,
               const ContentResources& resources, TextState& state, layout::Page& page, std::size_t depth,
               std::size_t decoded_limit);

// Closing a marked-content sequence: ActualText replaces what it painted.
void ApplyMarkedContentScope(const MarkedContentScope& scope, layout::Page& page);

// Appends what a capture page painted to its parent, numbering continued.
void MergeSubPage(layout::Page& page, layout::Page& capture);

// `Do` with a name: an image XObject is placed, a form interpreted.
core::Result<void> PaintXObject(const std::string& name, double page_height, const ContentResources& resources,
                                TextState& state, layout::Page& page, std::size_t depth, std::size_t decoded_limit);

// BMC/BDC (with the operands) and EMC.
core::Result<void> BeginMarkedContent(bool with_properties, const std::vector<Object>& operands,
                                      const ContentResources& resources, TextState& state, layout::Page& page);
void EndMarkedContent(TextState& state, layout::Page& page);

// After `BI`: reads the inline image (the lexer ends after its `EI`),
// decodes it and places it; only a failure to read it fails the stream.
core::Result<void> RunInlineImage(PdfLexer& lexer, std::span<const std::uint8_t> content, double page_height,
                                  const ContentResources& resources, TextState& state, layout::Page& page,
                                  std::size_t depth, std::size_t decoded_limit);

// One string operand of Tj, TJ, ' or " through the current font.
core::Result<void> ShowText(std::span<const std::uint8_t> bytes, double page_height,
                            const ContentResources& resources, TextState& state, layout::Page& page,
                            std::size_t depth, std::size_t decoded_limit);

// The warnings of the checks that keep nested content from re-entering
// itself and from growing past the page's budget.
inline constexpr std::string_view kReentryWarning =
    "Skipping a PDF form, tiling pattern or Type 3 glyph that paints itself again through inherited resources";

// Reads an inline "ActualText" or "Alt" string (at most 65536 bytes).
std::optional<std::string> ReadMarkedContentTextEntry(const PdfDictionary& dictionary, std::string_view key);

}  // namespace nxpdf::pdf
