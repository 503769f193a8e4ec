/*
 * Parses a PDF function object into a self-contained record. ParseColorFunction checks the limits
 * and the domain, stores the domain and the input and output counts in the record, and then lets
 * one reader per FunctionType fill in the rest. The readers rely on those fields being set first.
 * A reader that returns false may leave the record half filled, which does no harm because the
 * caller then drops it. Stitching functions recurse into ParseColorFunction with a greater depth
 * and the same running count.
 */
#include "pdf/color_function.h"

#include <cmath>
#include <limits>

#include "color/calculator.h"
#include "pdf/document.h"

namespace nxpdf::pdf {
namespace {

// Folds a missing object and a failed lookup into null, so callers have one case to test.
const Object* Resolve(Document& document, const Object* object) {
  if (object == nullptr) return nullptr;
  auto resolved = document.ResolveReference(object);
  return resolved ? *resolved : nullptr;
}

std::optional<std::int64_t> ReadInteger(Document& document, const PdfDictionary& dictionary, std::string_view key) {
  return AsPdfInteger(Resolve(document, FindPdfDictionaryValue(dictionary, key)));
}

// Checks low/high pairs: [0 0] passes the loose test and fails the strict one. A last value
// without a partner is ignored, so callers compare the size as well. The negated comparisons make
// a NaN fail.
bool PairsOrdered(const std::vector<double>& pairs, bool strictly) {
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (strictly ? !(pairs[i] < pairs[i + 1]) : !(pairs[i] <= pairs[i + 1])) return false;
  }
  return true;
}

// Reads a table of packed samples into numbers from 0 to 1. All sizes are worked out and bounded
// before the stream is decoded.
bool ReadSampled(Document& document, const PdfDictionary& dictionary, const Stream* stream, ColorFunction& f) {
  const std::size_t m = f.input_count;
  const std::size_t n = f.output_count;
  const auto size = ReadFunctionNumberArray(document, dictionary, "Size");
  const auto bits = ReadInteger(document, dictionary, "BitsPerSample");
  const std::int64_t order = ReadInteger(document, dictionary, "Order").value_or(1);
  auto range = ReadFunctionNumberArray(document, dictionary, "Range");
  if (!size || size->size() != m) return false;
  // The product is the number of grid points. Each size must be a whole number that fits 32 bits,
  // which makes the casts below exact.
  std::uint64_t product = 1;
  for (const double v : *size) {
    if (std::floor(v) != v || v < 1.0 || v > 4294967295.0) return false;
    if (__builtin_mul_overflow(product, static_cast<std::uint64_t>(v), &product)) return false;
    f.sizes.push_back(static_cast<std::uint32_t>(v));
  }
  if (stream == nullptr || !bits || *bits < 1 || *bits > 32 || order != 1) return false;
  // ParseColorFunction accepts a domain pair of equal ends; here the domain must have width, while
  // Range pairs may be equal.
  if (!range || range->size() != 2 * n || !PairsOrdered(f.domain, true) || !PairsOrdered(*range, false)) return false;
  auto encode = ReadFunctionNumberArray(document, dictionary, "Encode");
  // By default each input maps onto its whole row of samples: a Size of 4 gives the pair 0 3.
  if (!encode) {
    encode.emplace();
    for (const std::uint32_t s : f.sizes) {
      encode->push_back(0.0);
      encode->push_back(static_cast<double>(s) - 1.0);
    }
  }
  auto decode = ReadFunctionNumberArray(document, dictionary, "Decode");
  if (!decode) decode = *range;
  if (encode->size() != 2 * m || decode->size() != 2 * n) return false;
  // With 3 outputs, a 2 by 2 grid and 4 bits there are 12 samples in 48 bits, so at least 6 bytes
  // are needed.
  std::uint64_t sample_count = 0, bit_count = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(n), product, &sample_count) ||
      __builtin_mul_overflow(sample_count, static_cast<std::uint64_t>(*bits), &bit_count)) {
    return false;
  }
  // Checked before decoding: a huge Size must not make the document inflate
  // the stream only to refuse it.
  if (sample_count > document.decoded_stream_limit() / 8) return false;
  auto data = document.DecodeStream(*stream);
  // Data beyond the needed bytes is tolerated and ignored; too little refuses the function, which
  // keeps the reads below within the buffer.
  if (!data || data->size() < (bit_count + 7) / 8) return false;
  const std::uint32_t width = static_cast<std::uint32_t>(*bits);
  // The divisor is the largest value the width can hold, so 4-bit samples are divided by 15 and a
  // 9 becomes 0.6.
  const double divisor = width == 32 ? 4294967295.0 : static_cast<double>((std::uint64_t{1} << width) - 1);
  f.samples.resize(sample_count);
  const std::uint8_t* bytes = data->data();
  for (std::uint64_t i = 0; i < sample_count; ++i) {
    std::uint64_t value = 0;
    // Whole-byte widths are read high byte first: 0x12 0x34 gives 0x1234.
    if (width % 8 == 0) {
      const std::uint64_t first = i * (width / 8);
      for (std::uint32_t b = 0; b < width / 8; ++b) value = (value << 8) | bytes[first + b];
    } else {
      // Other widths are read bit by bit, high bit first, with no padding between samples. At 12
      // bits sample 1 starts at bit 12, which is byte 1 shifted right by 3.
      std::uint64_t bit = i * width;
      for (std::uint32_t b = 0; b < width; ++b, ++bit) value = (value << 1) | ((bytes[bit >> 3] >> (7 - (bit & 7))) & 1);
    }
    f.samples[i] = static_cast<double>(value) / divisor;
  }
  f.encode = std::move(*encode);
  f.decode = std::move(*decode);
  f.range = std::move(range);
  return true;
}

bool ReadExponential(Document& document, const PdfDictionary& dictionary, ColorFunction& f) {
  if (f.input_count != 1) return false;
  const auto exponent = AsPdfNumber(Resolve(document, FindPdfDictionaryValue(dictionary, "N")));
  // A zero or negative exponent is refused, so evaluation need not handle a power that is
  // undefined at input 0.
  if (!exponent || !std::isfinite(*exponent) || *exponent <= 0.0) return false;
  auto c0 = ReadFunctionNumberArray(document, dictionary, "C0");
  auto c1 = ReadFunctionNumberArray(document, dictionary, "C1");
  auto range = ReadFunctionNumberArray(document, dictionary, "Range");
  // The defaults hold a single value and so fit one output only; with more outputs both C0 and C1
  // must be given.
  if (f.output_count == 1) {
    if (!c0) c0 = std::vector<double>{0.0};
    if (!c1) c1 = std::vector<double>{1.0};
  }
  if (!c0 || !c1 || c0->size() != f.output_count || c1->size() != f.output_count) return false;
  // Range is optional here and for stitching, but required for sampled and calculator functions.
  if (range && (range->size() != 2 * f.output_count || !PairsOrdered(*range, false))) return false;
  f.c0 = std::move(*c0);
  f.c1 = std::move(*c1);
  f.range = std::move(range);
  f.exponent = *exponent;
  return true;
}

// Reads k subfunctions that share out the domain. Both k - 1 bounds and 2k encode numbers are
// needed, so a single subfunction still needs an empty Bounds array.
bool ReadStitching(Document& document, const PdfDictionary& dictionary, ColorFunction& f,
                   std::size_t& function_count, std::size_t depth) {
  const Object* functions_entry = FindPdfDictionaryValue(dictionary, "Functions");
  if (f.input_count != 1 || functions_entry == nullptr || f.domain_start == f.domain_end) return false;
  const PdfArray* functions = AsPdfArray(Resolve(document, functions_entry));
  if (functions == nullptr || functions->empty() || functions->size() > kMaxStitchedFunctions) return false;
  const std::size_t k = functions->size();
  auto bounds = ReadFunctionNumberArray(document, dictionary, "Bounds");
  auto encode = ReadFunctionNumberArray(document, dictionary, "Encode");
  auto range = ReadFunctionNumberArray(document, dictionary, "Range");
  if (!bounds || bounds->size() != k - 1 || !encode || encode->size() != 2 * k) return false;
  if (range && (range->size() != 2 * f.output_count || !PairsOrdered(*range, false))) return false;
  // The bounds must rise strictly and lie strictly inside the domain, so that no piece is empty:
  // for a domain of 0 to 1, bounds 0.25 0.5 pass, while 0.5 0.5 or a last bound of 1 fail.
  double previous = f.domain_start;
  for (const double b : *bounds) {
    if (!(previous < b)) return false;
    previous = b;
  }
  if (!(previous < f.domain_end)) return false;
  f.functions.reserve(k);
  for (const Object& element : *functions) {
    // Subfunctions take one input and must give the same number of outputs as the parent. One bad
    // subfunction refuses the whole. A function that contains itself is stopped by the depth and
    // count limits.
    auto sub = ParseColorFunction(document, element, f.output_count, function_count, depth + 1, 1);
    if (!sub) return false;
    f.functions.push_back(std::move(*sub));
  }
  f.bounds = std::move(*bounds);
  f.stitch_encode = std::move(*encode);
  f.range = std::move(range);
  return true;
}

// The program is tokenised here, and an empty one is refused. Range is required and must have a
// pair for each output.
bool ReadCalculator(Document& document, const PdfDictionary& dictionary, const Stream* stream, ColorFunction& f) {
  auto range = ReadFunctionNumberArray(document, dictionary, "Range");
  if (!PairsOrdered(f.domain, true) || stream == nullptr || !range || range->size() != 2 * f.output_count ||
      !PairsOrdered(*range, false)) {
    return false;
  }
  auto text = document.DecodeStream(*stream);
  if (!text || text->empty() || text->size() > document.decoded_stream_limit()) return false;
  auto program = ParseCalculatorText(*text);
  if (!program) return false;
  f.program = std::move(*program);
  f.range = std::move(range);
  return true;
}

}  // namespace

// Absent and malformed arrays both come back as none, so a caller with a default uses it in either
// case.
std::optional<std::vector<double>> ReadFunctionNumberArray(Document& document, const PdfDictionary& dictionary,
                                                           std::string_view key) {
  const Object* value = FindPdfDictionaryValue(dictionary, key);
  if (value == nullptr) return std::nullopt;
  const PdfArray* array = AsPdfArray(Resolve(document, value));
  if (array == nullptr) return std::nullopt;
  std::vector<double> numbers;
  numbers.reserve(array->size());
  for (const Object& element : *array) {
    const auto number = AsPdfNumber(Resolve(document, &element));
    if (!number || !std::isfinite(*number)) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

std::optional<ColorFunction> ParseColorFunction(Document& document, const Object& function,
                                                std::size_t output_count, std::size_t& function_count,
                                                std::size_t depth, std::size_t input_count) {
  // Refusing zero inputs also guarantees that the domain checked below has a first pair to read.
  if (depth > kMaxFunctionDepth || input_count == 0 || input_count > kMaxFunctionInputs) return std::nullopt;
  // Counted before anything is read, so failed parses count too, and a subfunction used twice
  // counts twice.
  if (++function_count > kMaxFunctionCount) return std::nullopt;
  const Object* resolved = Resolve(document, &function);
  if (resolved == nullptr) return std::nullopt;
  const Stream* stream = AsPdfStream(resolved);
  // A function may be a stream or a plain dictionary. The sampled and calculator readers refuse a
  // null stream themselves.
  const PdfDictionary* dictionary = stream != nullptr ? stream->dictionary.get() : AsPdfDictionary(resolved);
  if (dictionary == nullptr) return std::nullopt;
  const auto type = ReadInteger(document, *dictionary, "FunctionType");
  if (!type) return std::nullopt;
  auto domain = ReadFunctionNumberArray(document, *dictionary, "Domain");
  if (!domain || domain->size() != 2 * input_count || !PairsOrdered(*domain, false)) return std::nullopt;
  ColorFunction f;
  // The first pair is kept apart for stitching, which has exactly one input. It is read before the
  // vector is moved away.
  f.domain_start = (*domain)[0];
  f.domain_end = (*domain)[1];
  f.domain = std::move(*domain);
  f.input_count = input_count;
  f.output_count = output_count;
  bool ok = false;
  switch (*type) {
    case 0:
      f.kind = ColorFunction::kSampled;
      ok = ReadSampled(document, *dictionary, stream, f);
      break;
    case 2:
      f.kind = ColorFunction::kExponential;
      ok = ReadExponential(document, *dictionary, f);
      break;
    case 3:
      f.kind = ColorFunction::kStitching;
      ok = ReadStitching(document, *dictionary, f, function_count, depth);
      break;
    case 4:
      f.kind = ColorFunction::kCalculator;
      ok = ReadCalculator(document, *dictionary, stream, f);
      break;
    default:
      break;
  }
  if (!ok) return std::nullopt;
  return f;
}

}  // namespace nxpdf::pdf
