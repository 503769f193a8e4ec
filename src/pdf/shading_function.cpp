/*
 * Turns stream data into plain values for shadings: a two-input sampled function becomes a
 * self-contained SampledFunction2D, and mesh bit fields become integers. The function reader runs
 * its own stricter checks around ParseColorFunction and then moves the parsed tables out. The bit
 * reader keeps its place in the caller's MeshBitReader, so successive calls walk the data in
 * order.
 */
#include "pdf/shading_function.h"

#include <algorithm>

#include "pdf/color_function.h"
#include "pdf/document.h"

namespace nxpdf::pdf {

std::optional<SampledFunction2D> ReadSampledShadingFunction2D(Document& document, const Object& function,
                                                              std::uint64_t outputs) {
  auto resolved = document.ResolveReference(&function);
  if (!resolved) return std::nullopt;
  const Stream* stream = AsPdfStream(*resolved);
  if (stream == nullptr || !stream->dictionary) return std::nullopt;
  // Shadings accept only the usual sample widths; the general reader below
  // takes any width from 1 to 32.
  const auto bits = [&]() -> std::optional<std::int64_t> {
    auto value = document.ResolveReference(FindPdfDictionaryValue(*stream->dictionary, "BitsPerSample"));
    return value ? AsPdfInteger(*value) : std::nullopt;
  }();
  static constexpr std::int64_t kWidths[] = {1, 2, 4, 8, 12, 16, 24, 32};
  // A missing or non-integer BitsPerSample is refused here too.
  if (!bits || std::find(std::begin(kWidths), std::end(kWidths), *bits) == std::end(kWidths)) return std::nullopt;
  std::size_t function_count = 0;
  auto parsed = ParseColorFunction(document, function, outputs, function_count, 0, 2);
  if (!parsed || parsed->kind != ColorFunction::kSampled || !parsed->range) return std::nullopt;
  const auto& d = parsed->domain;
  // Written as negated comparisons so that a NaN bound fails as well as an empty or reversed
  // interval.
  if (!(d[0] < d[1]) || !(d[2] < d[3])) return std::nullopt;
  SampledFunction2D out;
  std::copy(d.begin(), d.end(), out.domain.begin());
  out.size = {parsed->sizes[0], parsed->sizes[1]};
  out.outputs = outputs;
  std::copy(parsed->encode.begin(), parsed->encode.end(), out.encode.begin());
  out.decode = std::move(parsed->decode);
  out.range = std::move(*parsed->range);
  out.samples = std::move(parsed->samples);
  return out;
}

std::optional<std::uint32_t> ReadMeshBits(MeshBitReader& reader, std::uint32_t count) {
  const std::uint64_t total = static_cast<std::uint64_t>(reader.data.size()) * 8;
  // The position is compared with the total first, so the subtraction cannot wrap.
  if (count > 32 || reader.position > total || total - reader.position < count) return std::nullopt;
  std::uint64_t value = 0;
  std::uint64_t bit = reader.position;
  // With the byte 0xA5, position 2 and count 3, the bits 1, 0, 0 give 4 and the position becomes
  // 5.
  for (std::uint32_t i = 0; i < count; ++i, ++bit) value = (value << 1) | ((reader.data[bit >> 3] >> (7 - (bit & 7))) & 1);
  reader.position = bit;
  return static_cast<std::uint32_t>(value);
}

}  // namespace nxpdf::pdf
