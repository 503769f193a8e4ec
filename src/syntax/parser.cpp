#include "syntax/parser.h"

#include <charconv>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace nxpdf::pdf {

namespace {

constexpr std::string_view kEndstream = "endstream";

bool IsKeyword(const PdfToken& token, std::string_view text) {
  return token.kind == kPdfTokenKeyword && token.text == text;
}

core::Result<Object> UnexpectedToken(const PdfLexer& lexer, const PdfToken& token) {
  std::string message = "Unexpected token while parsing a direct PDF object at byte ";
  message += std::to_string(lexer.position);
  message += ": type ";
  message += std::to_string(token.kind);
  if (!token.text.empty()) {
    message += ", text '";
    message += token.text;
    message += "'";
  }
  return core::MakeErrorResult(core::MalformedPdf, std::move(message));
}

core::Result<Object> ParseReal(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
  double value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range && ptr == last) {
    // A real token is a sign, digits and one point. Out of range with a
    // zero integer part is an underflow, which rounds to zero; anything else
    // is an overflow, an infinity that no reader could use.
    for (const char* p = first; p < last && *p != '.'; ++p) {
      if (*p >= '1' && *p <= '9') return core::MakeErrorResult(core::MalformedPdf, "Invalid PDF real number");
    }
    return core::MakeValueResult(Object::MakeReal(0.0));
  }
  if (ec != std::errc() || ptr != last) return core::MakeErrorResult(core::MalformedPdf, "Invalid PDF real number");
  return core::MakeValueResult(Object::MakeReal(value));
}

// Whether the bytes at `pos`, after white space and comments, are exactly
// the keyword "endstream" — what one NextPdfToken would report, without
// scanning (and copying) a string token out of binary data.
bool EndstreamFollows(std::span<const std::uint8_t> file, std::size_t pos) {
  const std::size_t n = file.size();
  for (;;) {
    while (pos < n && IsPdfWhitespace(file[pos])) ++pos;
    if (pos < n && file[pos] == '%') {
      while (pos < n && file[pos] != '\r' && file[pos] != '\n') ++pos;
      continue;
    }
    break;
  }
  if (n - pos < kEndstream.size()) return false;
  if (std::string_view(reinterpret_cast<const char*>(file.data() + pos), kEndstream.size()) != kEndstream) {
    return false;
  }
  pos += kEndstream.size();
  return pos == n || IsPdfWhitespace(file[pos]) || IsPdfDelimiter(file[pos]);
}

}  // namespace

core::Result<std::int64_t> ParsePdfInteger(const PdfToken& token) {
  const std::string& s = token.text;
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return core::MakeErrorResult(core::MalformedPdf, "Invalid PDF integer");
  // Accumulate as a negative number so that the minimum fits.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return core::MakeErrorResult(core::MalformedPdf, "Invalid PDF integer");
    const int digit = c - '0';
    if (value < (kMin + digit) / 10) return core::MakeErrorResult(core::MalformedPdf, "Invalid PDF integer");
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin) return core::MakeErrorResult(core::MalformedPdf, "Invalid PDF integer");
    value = -value;
  }
  return core::MakeValueResult(value);
}

core::Result<std::uint64_t> ParsePdfUnsignedInteger(const PdfToken& token) {
  const std::string& s = token.text;
  if (token.kind != kPdfTokenInteger || s.empty() || s[0] == '-') {
    return core::MakeErrorResult(core::MalformedPdf, "Expected an unsigned PDF integer");
  }
  std::size_t i = s[0] == '+' ? 1 : 0;
  if (i == s.size()) return core::MakeErrorResult(core::MalformedPdf, "Invalid unsigned PDF integer");
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return core::MakeErrorResult(core::MalformedPdf, "Invalid unsigned PDF integer");
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (kMax - digit) / 10) return core::MakeErrorResult(core::MalformedPdf, "Invalid unsigned PDF integer");
    value = value * 10 + digit;
  }
  return core::MakeValueResult(value);
}

core::Result<Object> ReadDirectObject(PdfLexer& lexer, int depth) {
  auto token = NextPdfToken(lexer);
  if (!token) return core::PropagateError<Object>(token);
  return ParseDirectObject(lexer, std::move(token.value()), depth);
}

core::Result<Object> ParseDirectObject(PdfLexer& lexer, PdfToken token, int depth) {
  if (depth > kMaxPdfObjectDepth) {
    return core::MakeErrorResult(core::LimitExceeded, "PDF object nesting exceeds the limit");
  }
  switch (token.kind) {
    case kPdfTokenInteger: {
      auto value = ParsePdfInteger(token);
      if (!value) return core::PropagateError<Object>(value);
      const std::size_t saved = lexer.position;
      // A reference needs an integer next; when the next byte cannot begin
      // one, skip the two-token look-ahead (content streams are mostly
      // numbers followed by operators or other numbers).
      std::size_t p = saved;
      while (p < lexer.size && IsPdfWhitespace(lexer.data[p])) ++p;
      const std::uint8_t next = p < lexer.size ? lexer.data[p] : 0;
      const bool may_be_reference = (next >= '0' && next <= '9') || next == '+' || next == '-' || next == '%';
      if (may_be_reference && *value >= 0 && *value <= 0xFFFFFFFFll) {
        auto second = NextPdfToken(lexer);
        if (second && second->kind == kPdfTokenInteger) {
          auto third = NextPdfToken(lexer);
          if (third && IsKeyword(*third, "R")) {
            auto generation = ParsePdfInteger(*second);
            if (generation && *generation >= 0 && *generation <= 0xFFFF) {
              return core::MakeValueResult(Object::MakeReference(static_cast<std::uint32_t>(*value),
                                                                 static_cast<std::uint16_t>(*generation)));
            }
          }
        }
        lexer.position = saved;
      }
      return core::MakeValueResult(Object::MakeInteger(*value));
    }
    case kPdfTokenReal:
      return ParseReal(token.text);
    case kPdfTokenName:
      return core::MakeValueResult(Object::MakeName(std::move(token.text)));
    case kPdfTokenLiteralString:
    case kPdfTokenHexString:
      return core::MakeValueResult(Object::MakeString(std::move(token.bytes)));
    case kPdfTokenKeyword:
      if (token.text == "null") return core::MakeValueResult(Object());
      if (token.text == "true") return core::MakeValueResult(Object::MakeBoolean(true));
      if (token.text == "false") return core::MakeValueResult(Object::MakeBoolean(false));
      return UnexpectedToken(lexer, token);
    case kPdfTokenArrayOpen:
      return ParsePdfArray(lexer, depth + 1);
    case kPdfTokenDictionaryOpen:
      return ParsePdfDictionary(lexer, depth + 1);
    default:
      return UnexpectedToken(lexer, token);
  }
}

namespace {

// Elements of the arrays being parsed on this thread, innermost array last.
// Collecting them here and moving each finished array out at its exact size
// avoids regrowing every array element by element. Only capacity outlives a
// call, and a large one is released.
thread_local std::vector<Object> t_array_elements;

class ArrayElements {
 public:
  ArrayElements() : stack_(t_array_elements), base_(stack_.size()) {}
  ~ArrayElements() {
    stack_.resize(base_);
    if (base_ == 0 && stack_.capacity() > 4096) std::vector<Object>().swap(stack_);
  }
  ArrayElements(const ArrayElements&) = delete;
  ArrayElements& operator=(const ArrayElements&) = delete;

  void Push(Object&& element) { stack_.push_back(std::move(element)); }
  PdfArray Take() {
    const auto first = stack_.begin() + static_cast<std::ptrdiff_t>(base_);
    PdfArray array(std::make_move_iterator(first), std::make_move_iterator(stack_.end()));
    stack_.resize(base_);
    return array;
  }

 private:
  std::vector<Object>& stack_;
  std::size_t base_;
};

}  // namespace

core::Result<Object> ParsePdfArray(PdfLexer& lexer, int depth) {
  ArrayElements elements;
  for (;;) {
    // Taking the token and parsing it in place is the same as peeking and
    // then reading the element, without lexing it twice.
    const std::size_t before = lexer.position;
    auto token = NextPdfToken(lexer);
    if (!token) return core::PropagateError<Object>(token);
    if (token->kind == kPdfTokenArrayClose) return core::MakeValueResult(Object::MakeArray(elements.Take()));
    if (token->kind == kPdfTokenEnd) return core::MakeErrorResult(core::MalformedPdf, "Unterminated PDF array");
    // An array whose "]" was lost ends where its dictionary or object does:
    // the closing token is left for the enclosing object, as other readers
    // read it.
    if (token->kind == kPdfTokenDictionaryClose ||
        (token->kind == kPdfTokenKeyword && (token->text == "endobj" || token->text == "stream" ||
                                             token->text == "endstream" || token->text == "obj"))) {
      lexer.position = before;
      return core::MakeValueResult(Object::MakeArray(elements.Take()));
    }
    // A junk token (damaged bytes lexed as a keyword) is no value: it is
    // dropped and the rest of the array kept.
    if (token->kind == kPdfTokenKeyword && token->text != "null" && token->text != "true" && token->text != "false") {
      continue;
    }
    auto element = ParseDirectObject(lexer, std::move(token.value()), depth);
    if (!element) return element;
    elements.Push(std::move(element.value()));
  }
}

core::Result<Object> ParsePdfDictionary(PdfLexer& lexer, int depth) {
  PdfDictionary dictionary;
  for (;;) {
    auto key = NextPdfToken(lexer);
    if (!key) return core::PropagateError<Object>(key);
    if (key->kind == kPdfTokenDictionaryClose) {
      return core::MakeValueResult(Object::MakeDictionary(std::move(dictionary)));
    }
    // The end of the data, or a keyword of the file structure, means the
    // dictionary was never closed.
    if (key->kind == kPdfTokenEnd ||
        (key->kind == kPdfTokenKeyword && (key->text == "stream" || key->text == "endstream" ||
                                           key->text == "obj" || key->text == "endobj"))) {
      return core::MakeErrorResult(core::MalformedPdf, "PDF dictionary key is not a name");
    }
    if (key->kind != kPdfTokenName) {
      // A stray token where a key belongs (a "]" left by a damaged array, a
      // lone number) is dropped, as other readers drop it; an array or
      // dictionary there is read whole and dropped with it.
      if (key->kind == kPdfTokenArrayOpen || key->kind == kPdfTokenDictionaryOpen) {
        auto dropped = ParseDirectObject(lexer, std::move(key.value()), depth);
        if (!dropped) return dropped;
      }
      continue;
    }
    auto token = NextPdfToken(lexer);
    if (!token) return core::PropagateError<Object>(token);
    // A value written without its slash (/Type Page) still reads as a name.
    const bool bare_name = token->kind == kPdfTokenKeyword && token->text != "null" && token->text != "true" &&
                           token->text != "false";
    auto parsed = bare_name ? core::MakeValueResult(Object::MakeName(std::move(token->text)))
                            : ParseDirectObject(lexer, std::move(token.value()), depth);
    if (!parsed) return parsed;
    // The last occurrence of a key wins.
    dictionary.insert_or_assign(std::move(key->text), std::move(parsed.value()));
  }
}

core::Result<ParsedIndirectObject> ParseIndirectObject(std::span<const std::uint8_t> file, std::size_t offset,
                                                       const IndirectLengthResolver& resolve_length) {
  if (offset >= file.size()) {
    return core::MakeErrorResult(core::MalformedPdf, "Indirect object offset is outside the file");
  }
  PdfLexer lexer = CreatePdfLexer(file, offset);
  auto number = NextPdfToken(lexer);
  auto generation = number && number->kind == kPdfTokenInteger ? NextPdfToken(lexer) : number;
  bool header_ok = number && generation && number->kind == kPdfTokenInteger &&
                   generation->kind == kPdfTokenInteger;
  if (header_ok) {
    auto obj = NextPdfToken(lexer);
    header_ok = obj && IsKeyword(*obj, "obj");
  }
  if (!header_ok) return core::MakeErrorResult(core::MalformedPdf, "Invalid indirect object header");

  auto num = ParsePdfInteger(*number);
  auto gen = ParsePdfInteger(*generation);
  if (!num || !gen || *num < 0 || *num > 0xFFFFFFFFll || *gen < 0 || *gen > 0xFFFF) {
    return core::MakeErrorResult(core::MalformedPdf, "Invalid indirect object number");
  }
  ParsedIndirectObject parsed;
  parsed.object_number = static_cast<std::uint32_t>(*num);
  parsed.generation = static_cast<std::uint16_t>(*gen);

  auto value = ReadDirectObject(lexer, 0);
  if (!value) return core::PropagateError<ParsedIndirectObject>(value);
  parsed.value = std::move(value.value());

  const PdfDictionary* dictionary = AsPdfDictionary(&parsed.value);
  if (dictionary == nullptr) return core::MakeValueResult(std::move(parsed));
  {
    const std::size_t saved = lexer.position;
    auto next = NextPdfToken(lexer);
    if (!next || !IsKeyword(*next, "stream")) {
      lexer.position = saved;
      return core::MakeValueResult(std::move(parsed));
    }
  }

  // Stream body: one end-of-line (CR, LF or CR LF) after "stream".
  const std::size_t n = file.size();
  const std::size_t c = lexer.position;
  if (c >= n || (file[c] != '\r' && file[c] != '\n')) {
    return core::MakeErrorResult(core::MalformedPdf, "PDF stream is not followed by an EOL");
  }
  const std::size_t u = (file[c] == '\r' && c + 1 < n && file[c + 1] == '\n') ? c + 2 : c + 1;

  // The data end by /Length, when "endstream" stands right after it.
  std::optional<std::int64_t> length;
  const Object* length_object = FindPdfDictionaryValue(*dictionary, "Length");
  if (auto direct = AsPdfInteger(length_object)) {
    length = direct;
  } else if (const ObjectReference* ref = AsPdfReference(length_object); ref != nullptr && resolve_length) {
    length = resolve_length(*ref);
  }
  std::size_t end = n;
  bool settled = false;
  if (length && *length >= 0 && static_cast<std::uint64_t>(*length) <= n - u) {
    const std::size_t candidate = u + static_cast<std::size_t>(*length);
    if (EndstreamFollows(file, candidate)) {
      end = candidate;
      settled = true;
    }
  }
  if (!settled) {
    // Search for the keyword and drop the one end-of-line marker before it.
    const std::string_view bytes(reinterpret_cast<const char*>(file.data()), n);
    const std::size_t found = n - u >= kEndstream.size() ? bytes.find(kEndstream, u) : std::string_view::npos;
    end = found == std::string_view::npos ? n : found;
    if (end > u && file[end - 1] == '\n') --end;
    if (end > u && file[end - 1] == '\r') --end;
  }

  auto stream = std::make_shared<Stream>();
  stream->dictionary = std::make_shared<PdfDictionary>(*dictionary);
  stream->data.assign(file.begin() + static_cast<std::ptrdiff_t>(u), file.begin() + static_cast<std::ptrdiff_t>(end));
  parsed.value = Object::MakeStream(std::move(stream));
  return core::MakeValueResult(std::move(parsed));
}

}  // namespace nxpdf::pdf
