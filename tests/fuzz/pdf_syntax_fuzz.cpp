// libFuzzer target over the PDF syntax layer: lexer, object parser, every
// stream filter, the predictors and text-string decoding. The first input
// byte picks the entry point; the rest is its data.
//
// fuzz-sources: src/syntax/object.cpp src/syntax/lexer.cpp src/syntax/parser.cpp
// fuzz-sources: src/syntax/filters.cpp src/syntax/predictor.cpp src/syntax/text_string.cpp src/base/unicode.cpp
// fuzz-libs: -lz
#include <cstdint>
#include <cstdlib>
#include <span>

#include "syntax/text_string.h"
#include "syntax/filters.h"
#include "syntax/lexer.h"
#include "syntax/object.h"
#include "syntax/parser.h"

namespace {

using namespace nxpdf::pdf;

constexpr std::uint64_t kLimit = 1 << 20;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Lex(std::span<const std::uint8_t> data) {
  PdfLexer lexer = CreatePdfLexer(data);
  for (;;) {
    const std::size_t before = lexer.position;
    auto token = NextPdfToken(lexer);
    Check(lexer.position <= data.size());
    if (!token) {
      Check(token.code() == nxpdf::core::MalformedPdf && !token.message().empty());
      return;
    }
    Check(token->start >= before && token->start <= lexer.position);
    if (token->kind == kPdfTokenEnd) return;
    Check(lexer.position > before);  // progress: no endless loop
  }
}

void ParseObjects(std::span<const std::uint8_t> data) {
  PdfLexer lexer = CreatePdfLexer(data);
  for (int i = 0; i < 1000; ++i) {
    const std::size_t before = lexer.position;
    auto object = ReadDirectObject(lexer);
    if (!object) return;
    Check(lexer.position > before);
  }
}

void ParseIndirect(std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  auto plain = ParseIndirectObject(data, 0);
  const IndirectLengthResolver resolver = [&](const ObjectReference& r) -> std::optional<std::int64_t> {
    return static_cast<std::int64_t>(r.object_number % (data.size() + 2)) - 1;
  };
  auto resolved = ParseIndirectObject(data, data[0] % data.size(), resolver);
  for (const auto* r : {&plain, &resolved}) {
    if (*r) {
      if (const Stream* s = AsPdfStream(&(*r)->value)) Check(s->data.size() <= data.size());
    }
  }
}

StreamDecodeParameters ParametersFrom(std::span<const std::uint8_t>& data) {
  StreamDecodeParameters p;
  if (data.size() < 4) return p;
  static constexpr std::int32_t kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 3, 0};
  static constexpr std::uint64_t kBits[] = {1, 2, 4, 8, 16, 3};
  p.predictor = kPredictors[data[0] % 10];
  p.colors = 1 + data[1] % 5;
  p.bits_per_component = kBits[data[2] % 6];
  p.columns = 1 + data[3];
  p.early_change = data[0] & 0x80 ? 0 : 1;
  p.strict_end_of_data = (data[1] & 0x80) != 0;
  data = data.subspan(4);
  return p;
}

void Filter(const char* name, std::span<const std::uint8_t> data) {
  const StreamDecodeParameters p = ParametersFrom(data);
  auto decoded = DecodeStreamFilter(name, data, kLimit, p);
  if (decoded) Check(decoded->size() <= kLimit);
  // A smaller limit must fail cleanly or fit.
  auto small = DecodeStreamFilter(name, data, 64, p);
  if (small) Check(small->size() <= 64);
}

void Predict(std::span<const std::uint8_t> data) {
  const StreamDecodeParameters p = ParametersFrom(data);
  auto out = ApplyPredictor(data, kLimit, p);
  if (out) Check(out->size() <= kLimit || p.predictor <= 1);
}

void Text(std::span<const std::uint8_t> data) {
  const std::string decoded = nxpdf::pdf::DecodeTextString(data);
  const std::string clean = nxpdf::core::SanitizeUtf8Text(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(decoded.data()), decoded.size()));
  Check(clean == decoded);  // decoding always yields well-formed UTF-8
  (void)ConvertTextStringToUtf8(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> data(bytes + 1, size - 1);
  switch (bytes[0] % 10) {
    case 0: Lex(data); break;
    case 1: ParseObjects(data); break;
    case 2: ParseIndirect(data); break;
    case 3: Filter("FlateDecode", data); break;
    case 4: Filter("LZWDecode", data); break;
    case 5: Filter("ASCIIHexDecode", data); break;
    case 6: Filter("ASCII85Decode", data); break;
    case 7: Filter("RunLengthDecode", data); break;
    case 8: Predict(data); break;
    default: Text(data); break;
  }
  return 0;
}
