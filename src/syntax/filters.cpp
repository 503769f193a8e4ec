/*
 * Turns the encoded bytes of a PDF stream into its decoded bytes by running the filters its
 * dictionary names. DecodeStreamData reads the dictionary into a list of steps, looking up
 * indirect entries through the resolver, and DecodeStreamFilters feeds the output of one step into
 * the next. DecodeStreamFilter picks the decoder by name and, for Flate and LZW data with a
 * predictor above 1, passes the result on to ApplyPredictor. The decoders share no state: they
 * fill a buffer of their own, keep it within the byte limit, and on failure return an error
 * instead of partial output.
 */
#include "syntax/filters.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "syntax/lexer.h"

namespace nxpdf::pdf {

namespace {

using Bytes = std::vector<std::uint8_t>;
using BytesResult = core::Result<Bytes>;

constexpr std::size_t kFlateWindow = 1 << 20;
constexpr const char* kA85GroupTooLarge = "Invalid ASCII85Decode group above 32 bits";

// Reserves room for `extra` more bytes without letting the capacity pass
// `limit`, so that geometric growth never allocates beyond the limit.
void GrowWithin(Bytes& out, std::size_t extra, std::uint64_t limit) {
  // Callers have checked that `extra` fits in the room left, so `need` is at most `limit`. With
  // size and capacity 4096, 10 more bytes and a limit of 6000, need is 4106, doubling gives 8192
  // and the limit cuts it to 6000.
  const std::size_t need = out.size() + extra;
  if (need <= out.capacity()) return;
  std::uint64_t target = std::max<std::uint64_t>(need, static_cast<std::uint64_t>(out.capacity()) * 2);
  target = std::min<std::uint64_t>(target, limit);
  out.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(target, need)));
}

// Room left before the limit.
std::uint64_t Room(const Bytes& out, std::uint64_t limit) { return limit - out.size(); }

// A direct value is returned as its own address, so the result points into the caller's object and
// lives no longer than that. An empty resolver is tested for because calling an empty
// std::function throws.
core::Result<const Object*> Resolve(const ObjectResolver& resolver, const Object& value) {
  if (value.kind() != kPdfReference) return core::MakeValueResult(&value);
  if (!resolver) return core::MakeErrorResult(core::Internal, "No object resolver for an indirect stream entry");
  return resolver(value);
}


// LZW dictionary entry: the string is the entry `prefix` followed by `byte`.
struct LzwEntry {
  std::uint16_t prefix;
  std::uint8_t byte;
  // First byte of the whole string, copied from entry to entry so that DecodeLzw need not walk the
  // chain to find it.
  std::uint8_t first;
  std::uint32_t length;
};

// Writes the string of `code` at out[at .. at+length).
void WriteLzwString(const std::array<LzwEntry, 4096>& table, std::uint32_t code, std::uint8_t* at) {
  // The chain leads from the last byte to the first, so the string is filled in from its end: for
  // length 3 it writes at[2], at[1], at[0]. The length ends the walk, not the prefix, which is a
  // filler 0 in single-byte entries.
  std::uint32_t len = table[code].length;
  while (len > 0) {
    at[--len] = table[code].byte;
    code = table[code].prefix;
  }
}

}  // namespace

BytesResult DecodeFlate(std::span<const std::uint8_t> input, std::uint64_t limit) {
  // zlib counts input in a uInt; a size of 2^32 or more would lose its high bits in the cast
  // below.
  if (static_cast<std::uint64_t>(input.size()) >= (std::uint64_t{1} << 32)) {
    return core::MakeErrorResult(core::LimitExceeded, "FlateDecode input exceeds zlib limits");
  }
  z_stream zs{};
  zs.next_in = const_cast<Bytef*>(input.data());
  zs.avail_in = static_cast<uInt>(input.size());
  if (inflateInit(&zs) != Z_OK) {
    return core::MakeErrorResult(core::Internal, "Unable to initialize zlib inflater");
  }
  Bytes out;
  // Page content usually inflates to three to five times its size: start
  // there, within the limit, to save most regrowth copies. (A much larger
  // reservation costs more in mapping than the copies it saves.)
  out.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(limit, std::max<std::uint64_t>(4096, std::uint64_t{input.size()} * 4))));
  int status = Z_OK;
  while (status == Z_OK) {
    const std::uint64_t room = Room(out, limit);
    // Inflate straight into the output's free capacity, never past the
    // limit; once the limit is reached, one probe byte tells whether more
    // output follows. Windows are up to 1 MiB: zlib copies the last 32 KiB
    // of every call's output into its own window, so 64 KiB windows would
    // copy half the output again, while zero-filling much more than is
    // written would touch pages of the reservation that nothing uses.
    std::uint8_t probe = 0;
    const std::size_t before = out.size();
    // The buffer is full but the limit is not reached. At least one byte is asked for, so the
    // window below is not empty.
    if (room > 0 && before == out.capacity()) {
      GrowWithin(out, static_cast<std::size_t>(std::min<std::uint64_t>(65536, room)), limit);
    }
    const std::size_t window = static_cast<std::size_t>(
        std::min<std::uint64_t>({kFlateWindow, room, std::uint64_t{out.capacity() - before}}));
    if (window > 0) {
      out.resize(before + window);
      zs.next_out = out.data() + before;
      zs.avail_out = static_cast<uInt>(window);
    } else {
      zs.next_out = &probe;
      zs.avail_out = 1;
    }
    // Gives Z_OK while it makes progress and Z_STREAM_END when the data is complete. Once the
    // input has run out it gives Z_BUF_ERROR, so truncated data ends the loop too.
    status = inflate(&zs, Z_NO_FLUSH);
    if (window > 0) {
      out.resize(before + (window - zs.avail_out));
    } else if (zs.avail_out == 0) {
      // The probe byte was filled, so the data is longer than the limit. Data of exactly `limit`
      // bytes leaves it unwritten and goes on to Z_STREAM_END.
      inflateEnd(&zs);
      return core::MakeErrorResult(core::LimitExceeded, "FlateDecode output exceeds the configured limit");
    }
  }
  inflateEnd(&zs);
  if (status != Z_STREAM_END) {
    return core::MakeErrorResult(core::MalformedPdf, "Invalid or truncated FlateDecode data");
  }
  return core::MakeValueResult(std::move(out));
}

// Reads codes of 9 to 12 bits, most significant bit first. A code that has a predecessor since the
// last clear adds a table entry, the previous string plus the first byte of the current one, until
// the table is full.
BytesResult DecodeLzw(std::span<const std::uint8_t> input, std::uint64_t limit, std::int32_t early_change,
                      bool strict_end_of_data) {
  if (early_change != 0 && early_change != 1) {
    return core::MakeErrorResult(core::MalformedPdf, "LZWDecode EarlyChange must be 0 or 1");
  }
  if (static_cast<std::uint64_t>(input.size()) >= (std::uint64_t{1} << 61)) {
    return core::MakeErrorResult(core::LimitExceeded, "LZWDecode input exceeds platform limits");
  }
  static constexpr std::uint32_t kClear = 256;
  static constexpr std::uint32_t kEod = 257;
  auto table = std::make_unique<std::array<LzwEntry, 4096>>();
  for (std::uint32_t i = 0; i < 256; ++i) (*table)[i] = {0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 1};
  std::uint32_t next_free = 258;
  std::uint32_t width = 9;
  std::int64_t previous = -1;  // no previous string

  Bytes out;
  const std::uint64_t total_bits = static_cast<std::uint64_t>(input.size()) * 8;
  std::uint64_t bit = 0;
  std::uint32_t buffer = 0;  // bits not yet consumed, right-aligned
  std::uint32_t buffered = 0;
  std::size_t pos = 0;
  // Goes on while a whole code is left, so the refill below cannot read past the input. Leftover
  // bits too few for a code are ignored.
  while (total_bits - bit >= width) {
    while (buffered < width) {
      buffer = (buffer << 8) | input[pos++];
      buffered += 8;
    }
    // Consumed bits stay above the pending ones and are masked off here. At most 19 bits are
    // pending, since a byte is added only while fewer than 12 are held, so 32 bits are enough.
    const std::uint32_t code = (buffer >> (buffered - width)) & ((1u << width) - 1);
    buffered -= width;
    bit += width;
    if (code == kClear) {
      next_free = 258;
      width = 9;
      previous = -1;
      continue;
    }
    if (code == kEod) return core::MakeValueResult(std::move(out));

    std::uint32_t length;
    std::uint8_t first;
    if (code < next_free) {
      length = (*table)[code].length;
      first = (*table)[code].first;
    } else if (code == next_free && previous >= 0) {
      // The code names the entry that is about to be added, so its string is the previous one plus
      // that string's own first byte. After code 65, code 258 with next_free at 258 gives length 2
      // and the bytes 65 65.
      length = (*table)[previous].length + 1;
      first = (*table)[previous].first;
    } else {
      return core::MakeErrorResult(core::MalformedPdf, "LZWDecode contains an invalid dictionary code");
    }
    if (length > Room(out, limit)) {
      return core::MakeErrorResult(core::LimitExceeded, "LZWDecode output exceeds the configured limit");
    }
    const std::size_t at = out.size();
    GrowWithin(out, length, limit);
    out.resize(at + length);
    if (code < next_free) {
      WriteLzwString(*table, code, out.data() + at);
    } else {
      // The entry is not in the table yet, so its last byte is set by hand after the previous
      // string.
      WriteLzwString(*table, static_cast<std::uint32_t>(previous), out.data() + at);
      out[at + length - 1] = first;
    }
    // Right after a clear there is no previous string and nothing is added. Once the table is full
    // it stays as it is, with 12-bit codes, until a clear.
    if (previous >= 0 && next_free < 4096) {
      const LzwEntry& p = (*table)[previous];
      (*table)[next_free] = {static_cast<std::uint16_t>(previous), first, p.first, p.length + 1};
      ++next_free;
      // With early_change 1 codes grow to 10 bits when next_free becomes 511, with 0 when it
      // becomes 512. They stop at 12 bits, enough for the last entry, 4095.
      if (width < 12 && next_free + static_cast<std::uint32_t>(early_change) == (1u << width)) ++width;
    }
    previous = code;
  }
  // Without an EOD code the output is kept if the caller is lenient and at least one byte was
  // decoded; empty input therefore fails in both modes.
  if (strict_end_of_data || out.empty()) {
    return core::MakeErrorResult(core::MalformedPdf, "LZWDecode stream ended before its EOD code");
  }
  return core::MakeValueResult(std::move(out));
}

BytesResult DecodeAsciiHex(std::span<const std::uint8_t> input, std::uint64_t limit) {
  Bytes out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(input.size() / 2 + 1, limit)));
  int high = -1;
  for (const std::uint8_t c : input) {
    if (c == '>') break;
    if (IsPdfWhitespace(c)) continue;
    const int v = PdfHexDigitValue(c);
    if (v < 0) return core::MakeErrorResult(core::MalformedPdf, "Invalid ASCIIHexDecode data");
    if (high < 0) {
      high = v;
      continue;
    }
    if (out.size() >= limit) {
      return core::MakeErrorResult(core::LimitExceeded, "ASCIIHexDecode output exceeds the configured limit");
    }
    out.push_back(static_cast<std::uint8_t>((high << 4) | v));
    high = -1;
  }
  // A lone last digit counts as if a 0 followed it: `4A7>` gives 4A 70.
  if (high >= 0) {
    if (out.size() >= limit) {
      return core::MakeErrorResult(core::LimitExceeded, "ASCIIHexDecode output exceeds the configured limit");
    }
    out.push_back(static_cast<std::uint8_t>(high << 4));
  }
  return core::MakeValueResult(std::move(out));
}

BytesResult DecodeAscii85(std::span<const std::uint8_t> input, std::uint64_t limit) {
  Bytes out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), limit)));
  // 64 bits wide, because five digits can reach 85^5 - 1 = 4437053124, which does not fit in 32.
  std::uint64_t value = 0;
  int digits = 0;
  const std::size_t n = input.size();
  auto append = [&out](std::uint64_t v, int count) {
    for (int k = 0; k < count; ++k) out.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * k)));
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = input[i];
    if (IsPdfWhitespace(c)) continue;
    if (c == '~') {
      // The two characters must be adjacent: `~` at the end of the input is an error, while data
      // without any terminator is accepted.
      if (i + 1 < n && input[i + 1] == '>') break;
      return core::MakeErrorResult(core::MalformedPdf, "Invalid ASCII85Decode terminator");
    }
    if (c == 'z') {
      if (digits != 0) return core::MakeErrorResult(core::MalformedPdf, "Invalid 'z' inside ASCII85Decode group");
      if (Room(out, limit) < 4) {
        return core::MakeErrorResult(core::LimitExceeded, "ASCII85Decode output exceeds the configured limit");
      }
      append(0, 4);
      continue;
    }
    if (c < '!' || c > 'u') return core::MakeErrorResult(core::MalformedPdf, "Invalid ASCII85Decode character");
    // `!` is digit 0 and `u` digit 84. `s8W-!` has the digits 82, 23, 54, 12, 0 and gives
    // 4294967295, the largest group accepted.
    value = value * 85 + (c - '!');
    if (++digits == 5) {
      // A group above 2^32 - 1 is damaged data, not a want of room: told
      // apart, the page holding it is skipped instead of failing the
      // conversion as out of memory.
      if (value > 0xFFFFFFFFull) return core::MakeErrorResult(core::MalformedPdf, kA85GroupTooLarge);
      if (Room(out, limit) < 4) {
        return core::MakeErrorResult(core::LimitExceeded, "ASCII85Decode output exceeds the configured limit");
      }
      append(value, 4);
      value = 0;
      digits = 0;
    }
  }
  if (digits == 1) return core::MakeErrorResult(core::MalformedPdf, "Invalid one-character ASCII85Decode tail");
  if (digits > 1) {
    // Missing digits are filled with 84, the highest, so that the part cut off cannot pull the
    // kept bytes down. The tail `5l` has digits 20 and 75: padded it is 1090685999, whose top byte
    // is 65, where zeros would give 64.
    for (int k = digits; k < 5; ++k) value = value * 85 + 84;
    if (value > 0xFFFFFFFFull) return core::MakeErrorResult(core::MalformedPdf, kA85GroupTooLarge);
    if (Room(out, limit) < static_cast<std::uint64_t>(digits - 1)) {
      return core::MakeErrorResult(core::LimitExceeded, "ASCII85Decode output exceeds the configured limit");
    }
    append(value, digits - 1);
  }
  return core::MakeValueResult(std::move(out));
}

BytesResult DecodeRunLength(std::span<const std::uint8_t> input, std::uint64_t limit) {
  Bytes out;
  const std::size_t n = input.size();
  std::size_t i = 0;
  while (i < n) {
    // 0 to 127 copies the next length + 1 bytes, 129 to 255 repeats one byte 257 - length times: 2
    // copies 3 bytes, 254 repeats a byte 3 times. Input that stops between runs without a 128 is
    // accepted.
    const std::uint8_t length = input[i++];
    if (length == 128) break;
    std::size_t count;
    if (length > 128) {
      if (i >= n) return core::MakeErrorResult(core::MalformedPdf, "Truncated RunLengthDecode repeat run");
      count = 257u - length;
    } else {
      count = static_cast<std::size_t>(length) + 1;
      if (n - i < count) return core::MakeErrorResult(core::MalformedPdf, "Truncated RunLengthDecode literal run");
    }
    if (count > Room(out, limit)) {
      return core::MakeErrorResult(core::LimitExceeded, "RunLengthDecode output exceeds the configured limit");
    }
    GrowWithin(out, count, limit);
    if (length > 128) {
      out.insert(out.end(), count, input[i]);
      i += 1;
    } else {
      out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(i),
                 input.begin() + static_cast<std::ptrdiff_t>(i + count));
      i += count;
    }
  }
  return core::MakeValueResult(std::move(out));
}

BytesResult DecodeStreamFilter(std::string_view filter, std::span<const std::uint8_t> input, std::uint64_t limit,
                               const StreamDecodeParameters& parameters) {
  if (limit == 0) return core::MakeErrorResult(core::LimitExceeded, "Decoded stream limit is zero");
  if (filter == "FlateDecode" || filter == "Fl" || filter == "LZWDecode" || filter == "LZW") {
    auto decoded = (filter[0] == 'F')
                       ? DecodeFlate(input, limit)
                       : DecodeLzw(input, limit, parameters.early_change, parameters.strict_end_of_data);
    if (!decoded || parameters.predictor <= 1) return decoded;
    return ApplyPredictor(std::move(decoded.value()), limit, parameters);
  }
  if (filter == "ASCIIHexDecode" || filter == "AHx") return DecodeAsciiHex(input, limit);
  if (filter == "ASCII85Decode" || filter == "A85") return DecodeAscii85(input, limit);
  if (filter == "RunLengthDecode" || filter == "RL") return DecodeRunLength(input, limit);
  return core::MakeErrorResult(core::Unsupported, "Unsupported PDF stream filter: " + std::string(filter));
}

BytesResult DecodeStreamFilters(std::span<const std::uint8_t> data, std::span<const StreamFilterStep> steps,
                                std::uint64_t limit) {
  if (steps.empty()) {
    // The same limit as a decoded stream, also for an empty Filter array.
    if (static_cast<std::uint64_t>(data.size()) > limit) {
      return core::MakeErrorResult(core::LimitExceeded, "PDF stream exceeds the configured decoded stream limit");
    }
    return core::MakeValueResult(Bytes(data.begin(), data.end()));
  }
  // The first step reads the stream's own data; each later one the
  // previous output, which is released as soon as it has been decoded.
  auto current = DecodeStreamFilter(steps[0].name, data, limit, steps[0].parameters);
  for (std::size_t i = 1; i < steps.size() && current; ++i) {
    // The assignment happens after the call returns, so the old output stays alive while it is
    // being read. A failed step ends the loop and its error is returned.
    current = DecodeStreamFilter(steps[i].name, current.value(), limit, steps[i].parameters);
  }
  return current;
}

core::Result<std::uint64_t> ReadUnsignedStreamParameter(const PdfDictionary& dictionary,
                                                        const ObjectResolver& resolver, std::string_view key,
                                                        std::uint64_t default_value) {
  const Object* entry = FindPdfDictionaryValue(dictionary, key);
  if (entry == nullptr) return core::MakeValueResult(default_value);
  auto resolved = Resolve(resolver, *entry);
  if (!resolved) return core::PropagateError<std::uint64_t>(resolved);
  const auto value = AsPdfInteger(resolved.value());
  // Negative values must not reach the cast, which would turn -1 into 2^64 - 1.
  if (!value || *value < 0) return core::MakeValueResult(default_value);
  return core::MakeValueResult(static_cast<std::uint64_t>(*value));
}

core::Result<StreamDecodeParameters> ReadStreamDecodeParameters(const PdfDictionary& decode_parameters,
                                                                const ObjectResolver& resolver) {
  StreamDecodeParameters record;
  record.strict_end_of_data = false;
  std::uint64_t values[5];
  // Keys, defaults and `values` share one index order, which the assignments to the record rely
  // on.
  static constexpr std::string_view kKeys[5] = {"Predictor", "Colors", "BitsPerComponent", "Columns",
                                                "EarlyChange"};
  static constexpr std::uint64_t kDefaults[5] = {1, 1, 8, 1, 1};
  for (int k = 0; k < 5; ++k) {
    auto v = ReadUnsignedStreamParameter(decode_parameters, resolver, kKeys[k], kDefaults[k]);
    if (!v) return core::PropagateError<StreamDecodeParameters>(v);
    values[k] = v.value();
  }
  constexpr std::uint64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();
  // These two end up in 32-bit fields, so they are checked before narrowing. An EarlyChange of 2
  // passes here and is refused by DecodeLzw.
  if (values[0] > kMaxInt32 || values[4] > kMaxInt32) {
    return core::MakeErrorResult(core::MalformedPdf, "PDF predictor parameter exceeds supported range");
  }
  record.predictor = static_cast<std::int32_t>(values[0]);
  record.colors = values[1];
  record.bits_per_component = values[2];
  record.columns = values[3];
  record.early_change = static_cast<std::int32_t>(values[4]);
  return core::MakeValueResult(record);
}

core::Result<std::vector<StreamFilterStep>> ReadStreamFilterSteps(const PdfDictionary& stream_dictionary,
                                                                  const ObjectResolver& resolver) {
  using StepsResult = core::Result<std::vector<StreamFilterStep>>;
  std::vector<StreamFilterStep> steps;
  const Object* filter_entry = FindPdfDictionaryValue(stream_dictionary, "Filter");
  if (filter_entry == nullptr) return core::MakeValueResult(std::move(steps));

  auto filter = Resolve(resolver, *filter_entry);
  if (!filter) return core::PropagateError<std::vector<StreamFilterStep>>(filter);
  if (const std::string* name = AsPdfName(filter.value())) {
    steps.push_back({*name, {}});
  } else if (const PdfArray* array = AsPdfArray(filter.value())) {
    steps.reserve(array->size());
    for (const Object& element : *array) {
      auto resolved = Resolve(resolver, element);
      // An element that fails to resolve is reported as a non-name too, not with the resolver's
      // own error.
      const std::string* element_name = resolved ? AsPdfName(resolved.value()) : nullptr;
      if (element_name == nullptr) {
        return StepsResult(core::MakeErrorResult(core::MalformedPdf, "PDF Filter array contains a non-name value"));
      }
      steps.push_back({*element_name, {}});
    }
  } else {
    return core::MakeErrorResult(core::MalformedPdf, "PDF Filter entry is neither a name nor an array");
  }
  // Covers the steps that get no parameter dictionary below; the records read from dictionaries
  // come with the flag off already.
  for (StreamFilterStep& step : steps) step.parameters.strict_end_of_data = false;

  const Object* parms_entry = FindPdfDictionaryValue(stream_dictionary, "DecodeParms");
  if (parms_entry == nullptr) return core::MakeValueResult(std::move(steps));
  auto parms = Resolve(resolver, *parms_entry);
  if (!parms) return core::PropagateError<std::vector<StreamFilterStep>>(parms);
  if (const PdfDictionary* dictionary = AsPdfDictionary(parms.value())) {
    // A single dictionary goes to the first filter, even if there are several; without filters it
    // is not read.
    if (!steps.empty()) {
      auto record = ReadStreamDecodeParameters(*dictionary, resolver);
      if (!record) return core::PropagateError<std::vector<StreamFilterStep>>(record);
      steps[0].parameters = record.value();
    }
  } else if (const PdfArray* array = AsPdfArray(parms.value())) {
    // Pairs by position: with two filters and three entries the third is ignored, with one entry
    // the second filter keeps its defaults. So does a filter whose entry is not a dictionary.
    const std::size_t count = std::min(array->size(), steps.size());
    for (std::size_t i = 0; i < count; ++i) {
      auto element = Resolve(resolver, (*array)[i]);
      if (!element) return core::PropagateError<std::vector<StreamFilterStep>>(element);
      if (const PdfDictionary* dictionary = AsPdfDictionary(element.value())) {
        auto record = ReadStreamDecodeParameters(*dictionary, resolver);
        if (!record) return core::PropagateError<std::vector<StreamFilterStep>>(record);
        steps[i].parameters = record.value();
      }
    }
  }
  return core::MakeValueResult(std::move(steps));
}

BytesResult DecodeStreamData(const Stream& stream, std::uint64_t limit, const ObjectResolver& resolver) {
  // Used for a stream without a dictionary, which then has no filters and gets its data copied
  // under the limit.
  static const PdfDictionary kEmpty;
  auto steps = ReadStreamFilterSteps(stream.dictionary ? *stream.dictionary : kEmpty, resolver);
  if (!steps) return core::PropagateError<Bytes>(steps);
  return DecodeStreamFilters(stream.data, steps.value(), limit);
}

}  // namespace nxpdf::pdf
