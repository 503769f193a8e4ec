// PNG (ISO/IEC 15948 filter types) and TIFF (predictor 2) prediction of
// FlateDecode and LZWDecode data.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "image/png_filters.h"
#include "syntax/filters.h"

namespace nxpdf::pdf {

namespace {

using Bytes = std::vector<std::uint8_t>;
using BytesResult = core::Result<Bytes>;

// CheckParameters fills this once, and ApplyTiff and ApplyPng both step through their data with
// it. Three 8-bit colours and 100 columns give 300, 3 and 300; one 1-bit colour and 10 columns
// give 2, 1 and 10.
struct RowLayout {
  std::uint64_t row_bytes;   // n: bytes of one row without a tag
  std::uint64_t pixel_bytes; // distance to the left neighbour, at least 1
  std::uint64_t samples;     // samples per row
};

// Success promises that row_bytes is at least 1, which lets both Apply functions divide by it, and
// that no product in the layout wrapped around.
core::Result<RowLayout> CheckParameters(const StreamDecodeParameters& p) {
  const std::uint64_t bpc = p.bits_per_component;
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) {
    return core::MakeErrorResult(core::Unsupported, "PDF predictor BitsPerComponent must be 1, 2, 4, 8, or 16");
  }
  if (p.colors == 0 || p.columns == 0) {
    return core::MakeErrorResult(core::MalformedPdf, "PDF predictor Colors and Columns must be non-zero");
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Dividing by columns tests the product without forming it, so the zero check has to come first.
  if (p.colors > kMax / p.columns) {
    return core::MakeErrorResult(core::LimitExceeded, "PDF predictor sample count exceeds platform limits");
  }
  const std::uint64_t samples = p.colors * p.columns;
  if (samples > (kMax - 7) / bpc) {
    return core::MakeErrorResult(core::LimitExceeded, "PDF predictor row size exceeds platform limits");
  }
  const std::uint64_t bits = samples * bpc;
  // colors <= samples, so this product cannot overflow either.
  return core::MakeValueResult(RowLayout{(bits + 7) / 8, (bpc * p.colors + 7) / 8, samples});
}

// Sample i of a row of packed samples (1, 2 or 4 bits, most significant
// first; 8 bits; 16 bits big-endian).
inline unsigned GetSample(const std::uint8_t* row, std::uint64_t i, unsigned bpc) {
  switch (bpc) {
    case 8:
      return row[i];
    case 16:
      return (static_cast<unsigned>(row[2 * i]) << 8) | row[2 * i + 1];
    default: {
      // Widths 1, 2 and 4 divide 8, so a sample never straddles two bytes. Sample 5 at 2 bits
      // starts at bit 10: byte 1, shift 8 - 2 - 2 = 4, the second pair from the top.
      const std::uint64_t bit = i * bpc;
      const unsigned shift = 8 - bpc - static_cast<unsigned>(bit % 8);
      return (row[bit / 8] >> shift) & ((1u << bpc) - 1);
    }
  }
}

inline void SetSample(std::uint8_t* row, std::uint64_t i, unsigned bpc, unsigned value) {
  switch (bpc) {
    case 8:
      row[i] = static_cast<std::uint8_t>(value);
      return;
    case 16:
      row[2 * i] = static_cast<std::uint8_t>(value >> 8);
      row[2 * i + 1] = static_cast<std::uint8_t>(value);
      return;
    default: {
      const std::uint64_t bit = i * bpc;
      const unsigned shift = 8 - bpc - static_cast<unsigned>(bit % 8);
      // The mask covers this sample's bits alone, so its neighbours in the byte keep their values,
      // including samples still waiting to be decoded.
      const unsigned mask = ((1u << bpc) - 1) << shift;
      row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
      return;
    }
  }
}

// Undoes the prediction in place, in the buffer taken over from the caller. Output is as long as
// input, so the limit can be tested on the input size. Empty data has no rows and comes back
// empty.
BytesResult ApplyTiff(Bytes&& data, std::uint64_t limit, const StreamDecodeParameters& p, const RowLayout& layout) {
  const std::uint64_t n = layout.row_bytes;
  if (static_cast<std::uint64_t>(data.size()) > limit) {
    return core::MakeErrorResult(core::LimitExceeded, "TIFF predictor output exceeds the configured limit");
  }
  if (data.size() % n != 0) {
    return core::MakeErrorResult(core::MalformedPdf, "TIFF predictor data does not contain complete rows");
  }
  const unsigned bpc = static_cast<unsigned>(p.bits_per_component);
  const std::uint64_t colors = p.colors;
  for (std::uint64_t offset = 0; offset < data.size(); offset += n) {
    std::uint8_t* row = data.data() + offset;
    if (bpc == 8) {
      // Left to right matters: row[i - colors] must already hold its decoded value. The first
      // pixel has no left neighbour and stays as stored. With one colour, 10 5 250 becomes 10 15
      // 9, as 265 wraps at 256.
      for (std::uint64_t i = colors; i < layout.samples; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - colors]);
    } else {
      const unsigned mask = bpc == 16 ? 0xFFFFu : (1u << bpc) - 1;
      for (std::uint64_t i = colors; i < layout.samples; ++i) {
        SetSample(row, i, bpc, (GetSample(row, i, bpc) + GetSample(row, i - colors, bpc)) & mask);
      }
    }
  }
  return core::MakeValueResult(std::move(data));
}

BytesResult ApplyPng(std::span<const std::uint8_t> data, std::uint64_t limit, const StreamDecodeParameters& p,
                     const RowLayout& layout) {
  const std::uint64_t n = layout.row_bytes;
  const std::uint64_t s = data.size();
  // ISO 32000 gives every row of a PNG predictor its filter-type byte, so
  // the tagged layout wins whenever the data has it; rows without tags are
  // read only when the data cannot be tagged rows (predictors 10 to 14).
  bool tagged = s % (n + 1) == 0;
  // One tag above 4 is enough to rule out the tagged layout, because PNG filter types run from 0
  // to 4. Empty data counts as tagged and yields zero rows.
  for (std::uint64_t offset = 0; tagged && offset < s; offset += n + 1) tagged = data[offset] <= 4;
  // Predictor 15 names no single filter, so its rows cannot do without tags.
  const bool untagged = !tagged && p.predictor <= 14 && s % n == 0;
  if (!tagged && !untagged) {
    return core::MakeErrorResult(core::MalformedPdf, "PNG predictor data does not contain complete rows");
  }
  const std::uint64_t stride = tagged ? n + 1 : n;
  const std::uint64_t rows = s / stride;
  // Compares by division so that rows * n below cannot wrap. Tags are not counted: 10 tagged rows
  // of n = 4 take 50 bytes in and 40 out.
  if (rows > limit / n) {
    return core::MakeErrorResult(core::LimitExceeded, "PNG predictor output exceeds the configured limit");
  }
  Bytes out(static_cast<std::size_t>(rows * n));
  // 10 to 14 become filter types 0 to 4. For 15 this is 5, which is never used: such data gets
  // here only if tagged, and each tag replaces it.
  const unsigned fixed_type = static_cast<unsigned>(p.predictor - 10);
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::uint8_t* in = data.data() + r * stride;
    unsigned type = fixed_type;
    if (tagged) type = *in++;
    std::uint8_t* row = out.data() + r * n;
    // The row above is read from out, where it is already unfiltered, so rows must run top to
    // bottom; the first has none and passes null.
    UnfilterPngRow(type, in, row, r == 0 ? nullptr : row - n, n, layout.pixel_bytes);
  }
  return core::MakeValueResult(std::move(out));
}

}  // namespace

BytesResult ApplyPredictor(std::vector<std::uint8_t>&& input, std::uint64_t limit,
                           const StreamDecodeParameters& parameters) {
  // Returns before CheckParameters, so zero Colors or Columns are no error when there is nothing
  // to undo.
  if (parameters.predictor <= 1) return core::MakeValueResult(std::move(input));
  auto layout = CheckParameters(parameters);
  if (!layout) return core::PropagateError<Bytes>(layout);
  if (parameters.predictor == 2) return ApplyTiff(std::move(input), limit, parameters, layout.value());
  if (parameters.predictor >= 10 && parameters.predictor <= 15) {
    return ApplyPng(input, limit, parameters, layout.value());
  }
  return core::MakeErrorResult(core::Unsupported, "Unsupported PDF predictor value");
}

BytesResult ApplyPredictor(std::span<const std::uint8_t> input, std::uint64_t limit,
                           const StreamDecodeParameters& parameters) {
  if (parameters.predictor <= 1) return core::MakeValueResult(Bytes(input.begin(), input.end()));
  auto layout = CheckParameters(parameters);
  if (!layout) return core::PropagateError<Bytes>(layout);
  if (parameters.predictor == 2) {
    // Check the limit before copying, so that no oversized copy is made.
    if (static_cast<std::uint64_t>(input.size()) > limit) {
      return core::MakeErrorResult(core::LimitExceeded, "TIFF predictor output exceeds the configured limit");
    }
    return ApplyTiff(Bytes(input.begin(), input.end()), limit, parameters, layout.value());
  }
  if (parameters.predictor >= 10 && parameters.predictor <= 15) {
    return ApplyPng(input, limit, parameters, layout.value());
  }
  return core::MakeErrorResult(core::Unsupported, "Unsupported PDF predictor value");
}

}  // namespace nxpdf::pdf
