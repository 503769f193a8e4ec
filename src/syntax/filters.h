// Stream filters (ISO 32000-1, clause 7.4): FlateDecode, LZWDecode,
// ASCIIHexDecode, ASCII85Decode and RunLengthDecode with their abbreviated
// names, and the PNG and TIFF predictors of FlateDecode and LZWDecode.
//
// Every decoder takes an output limit in bytes and stops, with code 6, as
// soon as its output would pass it; none allocates more than the limit.
// Image filters (DCT, JPX, CCITT, JBIG2) are decoded elsewhere and Crypt by
// decryption: here they are "Unsupported PDF stream filter: <name>".
//
// How the pieces fit:
//   - Document::DecodeStream (document.h) calls DecodeStreamData with the
//     document's decoded-stream limit and a resolver bound to the document.
//   - Image and inline-image readers that must stop before an image filter
//     call ReadStreamFilterSteps, then DecodeStreamFilter step by step.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

// The decode parameters of one filter, with the defaults of a new record.
struct StreamDecodeParameters {
  std::int32_t predictor = 1;
  std::uint64_t colors = 1;
  std::uint64_t bits_per_component = 8;
  std::uint64_t columns = 1;
  std::int32_t early_change = 1;
  // When set, LZWDecode data must end with its end-of-data code. Records
  // read from a stream's DecodeParms have it off.
  bool strict_end_of_data = true;
};

// One filter of a stream's chain, already resolved.
struct StreamFilterStep {
  std::string name;
  StreamDecodeParameters parameters;
};

// Resolves an indirect reference through a document (the same callback
// type as the decryption code's). Failures are passed on unchanged.
using ObjectResolver = std::function<core::Result<const Object*>(const Object&)>;

// Applies one filter by name; FlateDecode and LZWDecode output then goes
// through ApplyPredictor. Fails with code 6 "Decoded stream limit is zero"
// for a zero limit, and code 5 "Unsupported PDF stream filter: <name>".
core::Result<std::vector<std::uint8_t>> DecodeStreamFilter(std::string_view filter,
                                                           std::span<const std::uint8_t> input,
                                                           std::uint64_t limit,
                                                           const StreamDecodeParameters& parameters);

// Runs a resolved chain in order, each output the next input, every step
// under `limit`. An empty chain returns a copy of the data when it is at
// most `limit` bytes, else code 6 "PDF stream exceeds the configured
// decoded stream limit".
core::Result<std::vector<std::uint8_t>> DecodeStreamFilters(std::span<const std::uint8_t> data,
                                                            std::span<const StreamFilterStep> steps,
                                                            std::uint64_t limit);

// The chain named by a stream dictionary's Filter and DecodeParms, with
// references resolved through `resolver` (LZW strict end of data off).
// No Filter entry gives an empty chain.
core::Result<std::vector<StreamFilterStep>> ReadStreamFilterSteps(const PdfDictionary& stream_dictionary,
                                                                  const ObjectResolver& resolver);

// The whole decoding of a stream: ReadStreamFilterSteps, then
// DecodeStreamFilters on its data.
core::Result<std::vector<std::uint8_t>> DecodeStreamData(const Stream& stream, std::uint64_t limit,
                                                         const ObjectResolver& resolver);

// Predictor, Colors, BitsPerComponent, Columns and EarlyChange of one
// DecodeParms dictionary.
core::Result<StreamDecodeParameters> ReadStreamDecodeParameters(const PdfDictionary& decode_parameters,
                                                                const ObjectResolver& resolver);

// A non-negative integer entry, or `default_value` when it is absent or of
// another kind (negative, real, ...). Only resolution failures fail.
core::Result<std::uint64_t> ReadUnsignedStreamParameter(const PdfDictionary& dictionary,
                                                        const ObjectResolver& resolver, std::string_view key,
                                                        std::uint64_t default_value);

core::Result<std::vector<std::uint8_t>> DecodeFlate(std::span<const std::uint8_t> input, std::uint64_t limit);
core::Result<std::vector<std::uint8_t>> DecodeLzw(std::span<const std::uint8_t> input, std::uint64_t limit,
                                                  std::int32_t early_change, bool strict_end_of_data);
core::Result<std::vector<std::uint8_t>> DecodeAsciiHex(std::span<const std::uint8_t> input, std::uint64_t limit);
core::Result<std::vector<std::uint8_t>> DecodeAscii85(std::span<const std::uint8_t> input, std::uint64_t limit);
core::Result<std::vector<std::uint8_t>> DecodeRunLength(std::span<const std::uint8_t> input, std::uint64_t limit);

// Undoes a TIFF (2) or PNG (10 to 15) predictor; 1 or less copies the
// input. PNG rows carry their filter-type byte whenever the data has that
// layout; rows without it are accepted for predictors 10 to 14 only when the
// data cannot be tagged rows.
core::Result<std::vector<std::uint8_t>> ApplyPredictor(std::span<const std::uint8_t> input, std::uint64_t limit,
                                                       const StreamDecodeParameters& parameters);
// As ApplyPredictor, reusing the buffer where the predictor allows it.
core::Result<std::vector<std::uint8_t>> ApplyPredictor(std::vector<std::uint8_t>&& input, std::uint64_t limit,
                                                       const StreamDecodeParameters& parameters);

}  // namespace nxpdf::pdf
