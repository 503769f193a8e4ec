// The object parser: PdfLexer tokens to Object values.
//
// It never decodes or decrypts stream data and follows no reference, except
// an indirect stream /Length through the caller's IndirectLengthResolver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "base/result.h"
#include "syntax/lexer.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

// Arrays and dictionaries may enclose an object at most this deep: a
// top-level object has depth 0, so 129 levels of nesting can be read.
inline constexpr int kMaxPdfObjectDepth = 128;

struct ParsedIndirectObject {
  std::uint32_t object_number = 0;
  std::uint16_t generation = 0;
  Object value;
};

// Resolves an indirect stream /Length to its integer value. The object
// loader passes one that loads the referenced object, and returns nullopt
// when that object is already being loaded (a cycle), cannot be loaded, or
// is not an integer. The parser then falls back to searching "endstream".
using IndirectLengthResolver = std::function<std::optional<std::int64_t>(const ObjectReference&)>;

// Parses one direct object from the next token. Callers outside the parser
// pass depth 0. A lexer failure is returned unchanged.
core::Result<Object> ReadDirectObject(PdfLexer& lexer, int depth = 0);

// As ReadDirectObject, for a token the caller has already consumed.
// "R" references are recognised by looking ahead two tokens.
core::Result<Object> ParseDirectObject(PdfLexer& lexer, PdfToken token, int depth);

// The bodies after "[" and after "<<"; `depth` is that of their elements.
core::Result<Object> ParsePdfArray(PdfLexer& lexer, int depth);
core::Result<Object> ParsePdfDictionary(PdfLexer& lexer, int depth);

// Parses "n g obj" and its value at `offset` of the whole file, and a
// stream body when a dictionary is followed by "stream". The stream data
// ends at /Length when "endstream" follows it there (an indirect Length is
// followed only through `resolve_length`), else at the first "endstream",
// less one end-of-line marker before it. Object numbers are not compared
// with anything.
core::Result<ParsedIndirectObject> ParseIndirectObject(std::span<const std::uint8_t> file, std::size_t offset,
                                                       const IndirectLengthResolver& resolve_length = {});

// Signed 64-bit value of an integer token ("Invalid PDF integer").
core::Result<std::int64_t> ParsePdfInteger(const PdfToken& token);
// Unsigned 64-bit value for the cross-reference readers ("Expected an
// unsigned PDF integer", "Invalid unsigned PDF integer").
core::Result<std::uint64_t> ParsePdfUnsignedInteger(const PdfToken& token);

}  // namespace nxpdf::pdf
