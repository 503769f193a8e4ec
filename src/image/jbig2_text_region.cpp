// JBIG2 text regions. One strip loop serves both codings; a coder object
// supplies each quantity, arithmetic or Huffman coded.
#include "image/jbig2_text_region.h"

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/jbig2_generic.h"

namespace nxpdf::pdf {
namespace {

using core::LimitExceeded;
using core::MakeErrorResult;
using core::MalformedPdf;
using core::PropagateError;
using core::Result;

constexpr std::int64_t kMinI32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxI32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

// The region segment information and the text region flags.
struct TextRegionHeader {
  // Region size in pixels; both are full 32-bit values, so the area is worked out in 64 bits
  // wherever it is needed.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  // Passed through to the decoded region's combination_operator for whoever composes it. It plays
  // no part in placing symbols inside the region; that is combination_operator below.
  std::uint8_t external_operator = 0;
  bool refine = false;
  // Base-2 logarithm of the strip height: 0 to 3 gives strips of 1, 2, 4 or 8 rows.
  std::uint32_t log_strips = 0;
  std::uint8_t ref_corner = 0;
  bool transposed = false;
  std::uint8_t combination_operator = 0;
  std::uint8_t default_pixel = 0;
  // Signed extra spacing, -16 to 15, added to S before an instance that is not the first in its
  // strip.
  std::int64_t ds_offset = 0;
  std::uint8_t r_template = 0;
};

// Reads bytes 0 to 18; the caller has checked that they exist.
Result<TextRegionHeader> ReadTextRegionHeader(std::span<const std::uint8_t> data) {
  TextRegionHeader header;
  header.width = ReadJbig2BigEndian32(data, 0);
  header.height = ReadJbig2BigEndian32(data, 4);
  header.x = ReadJbig2BigEndian32(data, 8);
  header.y = ReadJbig2BigEndian32(data, 12);
  // The first test rejects set bits above the low three, the second an operator of 5, 6 or 7, so
  // operators 0 to 4 remain.
  if (data[16] > 7 || (data[16] & 7) > 4) {
    return MakeErrorResult(MalformedPdf, "JBIG2 text region has invalid region-segment flags");
  }
  header.external_operator = data[16] & 7;
  // The flags are big-endian: data[17] holds bits 8 to 15. Bit 0 is not looked at here, because
  // the choice of coding is already made by which decode function was called.
  const unsigned flags = (unsigned{data[17]} << 8) | data[18];
  header.refine = (flags >> 1) & 1;
  header.log_strips = (flags >> 2) & 3;
  header.ref_corner = static_cast<std::uint8_t>((flags >> 4) & 3);
  header.transposed = (flags >> 6) & 1;
  header.combination_operator = static_cast<std::uint8_t>((flags >> 7) & 3);
  header.default_pixel = static_cast<std::uint8_t>((flags >> 9) & 1);
  const unsigned offset = (flags >> 10) & 31;
  // Sign-extends the five-bit field: 15 stays 15, 16 becomes -16 and 31 becomes -1.
  header.ds_offset = offset >= 16 ? static_cast<std::int64_t>(offset) - 32 : offset;
  header.r_template = static_cast<std::uint8_t>((flags >> 15) & 1);
  return core::MakeValueResult(header);
}

// The template's context bits index the table, so the sizes are powers of two: 2^13 for template 0
// and 2^10 for template 1. The budget charge and the actual allocation both use this function and
// must keep agreeing.
std::uint32_t RefinementContextCount(std::uint8_t r_template) { return r_template == 0 ? 8192 : 1024; }

// The region bitmap, filled with the default pixel and charged to `budget`.
Result<Jbig2Bitmap> MakeRegionBitmap(const TextRegionHeader& header, std::uint64_t& budget) {
  // The later subtraction relies on this call failing when the area is larger than the budget;
  // otherwise the unsigned budget would wrap round to a huge value.
  Result<Jbig2Bitmap> region = CreateJbig2Bitmap(header.width, header.height, budget);
  if (!region) return region;
  FillJbig2Bitmap(*region, header.default_pixel);
  // Charged at one unit per pixel. Since budget is a reference, what the caller passes on as its
  // refinement limit is already reduced by the region.
  budget -= std::uint64_t{header.width} * header.height;
  return region;
}

// The strip and instance loop shared by both codings.
template <typename Coder>
Result<void> DecodeTextStrips(Coder& coder, const TextRegionHeader& header, Jbig2SymbolList symbols,
                              std::uint64_t instances, Jbig2Bitmap& region) {
  // Decoded strip T values count whole strips; multiplying by this turns them into rows.
  const std::int64_t strips = std::int64_t{1} << header.log_strips;
  Result<std::int64_t> initial = coder.InitialT();
  if (!initial) return PropagateError<void>(initial);
  std::int64_t strip_t = 0;
  // The initial value is negated: a decoded 5 with strips of 4 rows starts strip_t at -20, and the
  // first strip delta is then added to that. The order of reads matters, as InitialT must consume
  // its code before any StripDelta.
  if (__builtin_mul_overflow(*initial, -strips, &strip_t)) {
    return MakeErrorResult(LimitExceeded, "JBIG2 initial strip coordinate overflows");
  }
  // first_s runs on across strips, unlike cur_s, which restarts from it. First S deltas of 10 and
  // then -3 start the two strips at S 10 and S 7.
  std::int64_t first_s = 0;
  std::uint64_t placed = 0;
  while (placed < instances) {
    Result<std::int64_t> dt = coder.StripDelta();
    if (!dt) return PropagateError<void>(dt);
    std::int64_t product = 0;
    if (__builtin_mul_overflow(*dt, strips, &product)) {
      return MakeErrorResult(LimitExceeded, "JBIG2 strip T coordinate overflows");
    }
    // Both branches do the same checked addition and differ in the error text alone: the
    // arithmetic coder reports a strip overflow, the Huffman coder the general text-region
    // message.
    if (Coder::kStripSumHasOwnMessage) {
      if (__builtin_add_overflow(strip_t, product, &strip_t)) {
        return MakeErrorResult(LimitExceeded, "JBIG2 strip T coordinate overflows");
      }
    } else if (Result<void> added = AddJbig2TextCoordinate(strip_t, product, "T"); !added) {
      return added;
    }
    std::int64_t cur_s = 0;
    // A strip has at least one instance, so its first S is read without allowing for an end
    // marker. The later ones go through NextS, where OOB ends the strip.
    for (bool first = true;; first = false) {
      if (first) {
        Result<std::int64_t> dfs = coder.FirstS();
        if (!dfs) return PropagateError<void>(dfs);
        if (Result<void> added = AddJbig2TextCoordinate(first_s, *dfs, "first S"); !added) return added;
        cur_s = first_s;
      } else {
        Result<std::optional<std::int64_t>> ids = coder.NextS();
        if (!ids) return PropagateError<void>(ids);
        // The check comes after the read so that the OOB closing the last strip is consumed too.
        // If a value turns up there instead once all instances are placed, it is dropped and the
        // loop ends without an error.
        if (!ids->has_value() || placed >= instances) break;
        // cur_s already stands on the far edge of the previous instance, so the delta is a gap and
        // not a distance between origins. A symbol 8 wide placed at S 10 leaves 17; a delta of 2
        // and an offset of 1 give 20.
        if (Result<void> added = AddJbig2TextCoordinate(cur_s, **ids, "S"); !added) return added;
        if (Result<void> added = AddJbig2TextCoordinate(cur_s, header.ds_offset, "S"); !added) return added;
      }
      Result<std::int64_t> cur_t = coder.InStripT();
      if (!cur_t) return PropagateError<void>(cur_t);
      std::int64_t t = 0;
      // t belongs to this one instance; strip_t stays unchanged as the base for the rest of the
      // strip.
      if (__builtin_add_overflow(strip_t, *cur_t, &t)) {
        return MakeErrorResult(LimitExceeded, "JBIG2 symbol T coordinate overflows");
      }
      Result<std::uint32_t> id = coder.SymbolId();
      if (!id) return PropagateError<void>(id);
      // A fixed-width ID can exceed the list: with 5 symbols the code has 3 bits, so 5, 6 and 7
      // can be decoded but name nothing.
      if (*id >= symbols.size()) {
        return MakeErrorResult(MalformedPdf, "JBIG2 text region refers to an unknown symbol");
      }
      // A borrowed reference into the dictionary that owns the pixels. The list's entries must be
      // non-null and outlive this call.
      const Jbig2Bitmap& symbol = *symbols[*id];
      // Lives for one pass of the loop, so a refined bitmap is freed once it is drawn and does not
      // add up over the instances.
      std::optional<Jbig2Bitmap> refined;
      if (header.refine) {
        Result<std::optional<Jbig2Bitmap>> refinement = coder.Refine(symbol);
        if (!refinement) return PropagateError<void>(refinement);
        refined = std::move(*refinement);
      }
      // cur_s goes by reference and comes back advanced. When there is a refined bitmap, its size
      // and not the original symbol's decides both the position and the advance.
      Result<void> placedOk = PlaceJbig2TextSymbol(region, refined ? *refined : symbol, cur_s, t, header.transposed,
                                                   header.ref_corner, header.combination_operator);
      if (!placedOk) return placedOk;
      ++placed;
    }
  }
  return core::MakeValueResult();
}

// Takes the bitmap by value so that callers can move it in without copying pixels.
Jbig2DecodedRegion MakeDecodedRegion(Jbig2Bitmap bitmap, const TextRegionHeader& header) {
  Jbig2DecodedRegion result;
  result.bitmap = std::move(bitmap);
  result.x = header.x;
  result.y = header.y;
  result.combination_operator = header.external_operator;
  return result;
}

// ---------------------------------------------------------------------------
// Arithmetic coding

using IntegerContexts = std::array<MqContext, 512>;

// Supplies DecodeTextStrips from a single arithmetic-coded stream. Decoder and contexts adapt with
// each value read, so the methods must be called in exactly the order the loop uses; an extra,
// missing or swapped call would corrupt everything after it.
struct ArithmeticTextCoder {
  static constexpr bool kStripSumHasOwnMessage = true;

  MqDecoder decoder;
  std::int64_t strips;
  std::uint32_t code_length;
  // A reference, so the header must outlive the coder; the decode function keeps both in its own
  // frame.
  const TextRegionHeader& header;
  std::span<const std::int8_t> rat;
  // Upper limit for one refined bitmap, not a running total: it is not reduced between instances
  // because they are freed one by one.
  std::uint64_t refine_limit;
  // IADT, IAFS, IADS, IAIT, IARI, IARDW, IARDH, IARDX, IARDY.
  std::unique_ptr<std::array<IntegerContexts, 9>> integers;
  std::vector<MqContext> iaid;
  std::vector<MqContext> refinement;

  // decoder_index follows the order of the integers array, 0 for IADT to 8 for IARDY. OOB becomes
  // an error here, which is why NextS, where it has a meaning, bypasses this helper.
  Result<std::int64_t> Require(std::size_t decoder_index, std::string_view quantity) {
    return RequireJbig2TextRegionValue(DecodeJbig2Integer(decoder, (*integers)[decoder_index]), quantity);
  }
  // Shares table 0 with StripDelta, so the contexts adapted by this first value carry over to the
  // strip deltas.
  Result<std::int64_t> InitialT() { return Require(0, "initial strip T"); }
  Result<std::int64_t> StripDelta() { return Require(0, "strip T delta"); }
  Result<std::int64_t> FirstS() { return Require(1, "first S delta"); }
  Result<std::optional<std::int64_t>> NextS() { return DecodeJbig2Integer(decoder, (*integers)[2]); }
  Result<std::int64_t> InStripT() {
    // With one-row strips nothing is coded for this value, so reading one would put the decoder
    // out of step with the stream.
    if (strips == 1) return core::MakeValueResult(std::int64_t{0});
    // Not bounded by the strip height: the value is an offset from the
    // strip's T, and encoders that keep all instances in one strip code
    // the whole T offset here. T itself is checked for overflow.
    return Require(3, "in-strip T");
  }
  Result<std::uint32_t> SymbolId() { return DecodeJbig2Iaid(decoder, iaid, code_length); }
  // An empty optional inside a successful result means that the instance uses the symbol as it is;
  // a failed result means that decoding must stop.
  Result<std::optional<Jbig2Bitmap>> Refine(const Jbig2Bitmap& symbol) {
    Result<std::int64_t> ri = Require(4, "refinement indicator");
    if (!ri) return PropagateError<std::optional<Jbig2Bitmap>>(ri);
    // The indicator is coded as a general integer, so values such as 2 or -1 can come out and have
    // to be refused.
    if (*ri != 0 && *ri != 1) {
      return MakeErrorResult(MalformedPdf, "JBIG2 text refinement indicator is not zero or one");
    }
    if (*ri == 0) return core::MakeValueResult(std::optional<Jbig2Bitmap>{});
    // The four deltas are decoded in stream order before the first is checked. The loop below then
    // reports the earliest failure, and no value is dereferenced before it has been tested.
    Result<std::int64_t> rdw = Require(5, "refinement width delta");
    Result<std::int64_t> rdh = Require(6, "refinement height delta");
    Result<std::int64_t> rdx = Require(7, "refinement X delta");
    Result<std::int64_t> rdy = Require(8, "refinement Y delta");
    for (const Result<std::int64_t>* part : {&rdw, &rdh, &rdx, &rdy}) {
      if (!*part) return PropagateError<std::optional<Jbig2Bitmap>>(*part);
    }
    Result<Jbig2RefinedGeometry> geometry = RefineJbig2TextInstanceGeometry(symbol, *rdw, *rdh, *rdx, *rdy);
    if (!geometry) return PropagateError<std::optional<Jbig2Bitmap>>(geometry);
    // Continues with the same decoder that reads the integers, so the refinement pixels are part
    // of the one coded stream and the next instance carries on after them.
    Result<Jbig2Bitmap> bitmap =
        DecodeRefinementRegionBitmap(decoder, refinement, geometry->width, geometry->height, header.r_template, false,
                                     symbol, geometry->reference_dx, geometry->reference_dy, rat, refine_limit);
    if (!bitmap) return PropagateError<std::optional<Jbig2Bitmap>>(bitmap);
    return core::MakeValueResult(std::optional<Jbig2Bitmap>(std::move(*bitmap)));
  }
};

// ---------------------------------------------------------------------------
// Huffman coding

struct HuffmanTextCoder {
  static constexpr bool kStripSumHasOwnMessage = false;

  Jbig2BitReader reader;
  std::uint32_t log_strips;
  // The struct is filled positionally, so this order must match the initializer in
  // DecodeJbig2HuffmanTextRegion. All eight have the same type, so a swap would compile and decode
  // with the wrong tables.
  Jbig2TableChoice fs, ds, dt, rdw, rdh, rdx, rdy, rsize;
  CanonicalHuffmanCode symbol_codes;
  const TextRegionHeader& header;
  std::span<const std::int8_t> rat;
  // Starts at 0 and is set once the region has been charged; it must be set before the strip loop
  // can call Refine.
  std::uint64_t refine_limit;
  // Kept across instances: each refined instance starts a new arithmetic decoder but goes on with
  // the statistics adapted by the earlier ones.
  std::vector<MqContext> refinement;

  Result<std::int64_t> InitialT() { return DecodeJbig2TextRegionHuffmanValue(reader, dt, "initial strip T"); }
  Result<std::int64_t> StripDelta() { return DecodeJbig2TextRegionHuffmanValue(reader, dt, "strip T delta"); }
  Result<std::int64_t> FirstS() { return DecodeJbig2TextRegionHuffmanValue(reader, fs, "first S delta"); }
  Result<std::optional<std::int64_t>> NextS() { return DecodeJbig2TableValue(reader, ds); }
  Result<std::int64_t> InStripT() {
    // Plain bits, not a prefix code, so the value stays within the strip: with log_strips 3 it is
    // 0 to 7.
    Result<std::uint32_t> bits = ReadJbig2Bits(reader, log_strips);
    if (!bits) return PropagateError<std::int64_t>(bits);
    return core::MakeValueResult(std::int64_t{*bits});
  }
  Result<std::uint32_t> SymbolId() { return DecodeCanonicalHuffmanSymbol(symbol_codes, reader); }
  // Reads in fixed order: one indicator bit, the four deltas, the byte count, padding up to a byte
  // boundary, then that many bytes of arithmetic-coded pixels. Each value is checked before the
  // next is read.
  Result<std::optional<Jbig2Bitmap>> Refine(const Jbig2Bitmap& symbol) {
    using Refined = std::optional<Jbig2Bitmap>;
    Result<std::uint32_t> ri = ReadJbig2Bits(reader, 1);
    if (!ri) return PropagateError<Refined>(ri);
    if (*ri == 0) return core::MakeValueResult(Refined{});
    Result<std::int64_t> dw = DecodeJbig2TextRegionHuffmanValue(reader, rdw, "refinement width delta");
    if (!dw) return PropagateError<Refined>(dw);
    Result<std::int64_t> dh = DecodeJbig2TextRegionHuffmanValue(reader, rdh, "refinement height delta");
    if (!dh) return PropagateError<Refined>(dh);
    Result<std::int64_t> dx = DecodeJbig2TextRegionHuffmanValue(reader, rdx, "refinement X delta");
    if (!dx) return PropagateError<Refined>(dx);
    Result<std::int64_t> dy = DecodeJbig2TextRegionHuffmanValue(reader, rdy, "refinement Y delta");
    if (!dy) return PropagateError<Refined>(dy);
    Result<std::int64_t> size = DecodeJbig2TextRegionHuffmanValue(reader, rsize, "refinement bitmap size");
    if (!size) return PropagateError<Refined>(size);
    // This also stops negative sizes, which the cast to an unsigned length below would turn into
    // enormous ones.
    if (*size < 2) return MakeErrorResult(MalformedPdf, "JBIG2 Huffman refinement bitmap size is invalid");
    Result<Jbig2RefinedGeometry> geometry = RefineJbig2TextInstanceGeometry(symbol, *dw, *dh, *dx, *dy);
    if (!geometry) return PropagateError<Refined>(geometry);
    // The pixel data starts on a whole byte, while the codes before it can end anywhere within
    // one.
    ByteAlignBitReader(reader);
    Result<std::span<const std::uint8_t>> bytes = ReadJbig2Bytes(reader, static_cast<std::uint64_t>(*size));
    if (!bytes) return PropagateError<Refined>(bytes);
    // The decoder sees these bytes alone, so it cannot run on into the codes of the next instance.
    MqDecoder decoder = InitMqDecoder(*bytes);
    if (!decoder.ready) return MakeErrorResult(MalformedPdf, decoder.error);
    Result<Jbig2Bitmap> bitmap =
        DecodeRefinementRegionBitmap(decoder, refinement, geometry->width, geometry->height, header.r_template, false,
                                     symbol, geometry->reference_dx, geometry->reference_dy, rat, refine_limit);
    if (!bitmap) return PropagateError<Refined>(bitmap);
    return core::MakeValueResult(Refined(std::move(*bitmap)));
  }
};

// Reads the symbol-ID code lengths (run coded) and builds their table.
Result<CanonicalHuffmanCode> ReadSymbolIdCodes(Jbig2BitReader& reader, std::size_t symbol_count) {
  // Symbol-ID code lengths are themselves Huffman coded. This outer code has 35 entries: 0 to 31
  // are literal lengths, 32 to 34 are runs. Its own lengths come first, as 35 fields of 4 bits.
  std::uint8_t run_lengths[35];
  for (std::uint8_t& length : run_lengths) {
    Result<std::uint32_t> bits = ReadJbig2Bits(reader, 4);
    if (!bits) return PropagateError<CanonicalHuffmanCode>(bits);
    length = static_cast<std::uint8_t>(*bits);
  }
  Result<CanonicalHuffmanCode> run_code = BuildCanonicalHuffmanCode(run_lengths);
  if (!run_code) return run_code;
  std::vector<std::uint8_t> lengths;
  lengths.reserve(symbol_count);
  while (lengths.size() < symbol_count) {
    Result<std::uint32_t> code = DecodeCanonicalHuffmanSymbol(*run_code, reader);
    if (!code) return PropagateError<CanonicalHuffmanCode>(code);
    if (*code < 32) {
      lengths.push_back(static_cast<std::uint8_t>(*code));
      continue;
    }
    std::uint8_t value = 0;
    std::uint32_t extra_bits = 0;
    std::uint32_t base = 0;
    // Repeats the previous length 3 to 6 times: extra bits of 2 after a length of 5 add five more
    // fives.
    if (*code == 32) {
      value = lengths.empty() ? 0 : lengths.back();
      extra_bits = 2;
      base = 3;
    } else if (*code == 33) {
      extra_bits = 3;
      base = 3;
    } else {
      extra_bits = 7;
      base = 11;
    }
    Result<std::uint32_t> extra = ReadJbig2Bits(reader, extra_bits);
    if (!extra) return PropagateError<CanonicalHuffmanCode>(extra);
    const std::uint32_t repeat = base + *extra;
    // The loop condition keeps the subtraction above zero. With 10 symbols and 8 lengths read, a
    // run of 3 is refused because 2 places are left, so lengths ends at exactly symbol_count.
    if (repeat > symbol_count - lengths.size()) {
      return MakeErrorResult(MalformedPdf, "JBIG2 symbol-ID code-length run exceeds the symbol count");
    }
    lengths.insert(lengths.end(), repeat, value);
  }
  // The strip data begins on the next byte boundary, so the reader must be aligned before the
  // strip loop takes it over.
  ByteAlignBitReader(reader);
  return BuildCanonicalHuffmanCode(lengths);
}

}  // namespace

// Separates two cases: a decoding failure is passed on as it is, while a successful OOB is turned
// into an error naming the quantity.
Result<std::int64_t> RequireJbig2TextRegionValue(const Result<std::optional<std::int64_t>>& decoded,
                                                 std::string_view quantity) {
  if (!decoded) return PropagateError<std::int64_t>(decoded);
  if (!decoded->has_value()) {
    return MakeErrorResult(MalformedPdf, "JBIG2 text region encoded OOB for " + std::string(quantity));
  }
  return core::MakeValueResult(**decoded);
}

// Adds into a temporary, so the coordinate keeps its old value when the sum overflows.
Result<void> AddJbig2TextCoordinate(std::int64_t& coordinate, std::int64_t delta, std::string_view name) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(coordinate, delta, &sum)) {
    return MakeErrorResult(LimitExceeded, "JBIG2 text-region " + std::string(name) + " coordinate overflows");
  }
  coordinate = sum;
  return core::MakeValueResult();
}

// Draws one instance and moves cur_s by its extent along S, less one: the width normally, the
// height when transposed. The move comes before or after drawing depending on the corner, so the
// total advance is the same for all four corners.
Result<void> PlaceJbig2TextSymbol(Jbig2Bitmap& region, const Jbig2Bitmap& instance, std::int64_t& cur_s, std::int64_t t,
                                  bool transposed, std::uint8_t ref_corner, std::uint8_t combination_operator) {
  const std::int64_t wi = instance.width;
  const std::int64_t hi = instance.height;
  const bool right = ref_corner == kJbig2TopRight || ref_corner == kJbig2BottomRight;
  const bool bottom = ref_corner == kJbig2BottomLeft || ref_corner == kJbig2BottomRight;
  // Before placing, CURS moves to the instance's far edge when the reference
  // corner lies on that side; after placing, when it lies on the near side.
  if (!transposed && right) {
    // For a right corner 5 wide at S 10, cur_s becomes 14 and the step back by 4 below gives x =
    // 10: the instance covers columns 10 to 14.
    if (Result<void> r = AddJbig2TextCoordinate(cur_s, wi - 1, "S"); !r) return r;
  } else if (transposed && bottom) {
    if (Result<void> r = AddJbig2TextCoordinate(cur_s, hi - 1, "S"); !r) return r;
  }
  // Transposing swaps the axes: S then runs down the region and T across it.
  std::int64_t x = transposed ? t : cur_s;
  std::int64_t y = transposed ? cur_s : t;
  if (bottom) {
    // Converts the bottom row to the top row that CombineJbig2Bitmap is given: height 8 with its
    // bottom at 20 starts at 13. y is a local copy, so cur_s is not affected.
    if (Result<void> r = AddJbig2TextCoordinate(y, 1 - hi, "T"); !r) return r;
  }
  if (right) {
    if (Result<void> r = AddJbig2TextCoordinate(x, 1 - wi, "S"); !r) return r;
  }
  if (Result<void> r = CombineJbig2Bitmap(region, instance, x, y, combination_operator); !r) return r;
  // The complement of the test before drawing, so exactly one of the two advances takes place for
  // an instance.
  if (!transposed && !right) {
    if (Result<void> r = AddJbig2TextCoordinate(cur_s, wi - 1, "S"); !r) return r;
  } else if (transposed && !bottom) {
    if (Result<void> r = AddJbig2TextCoordinate(cur_s, hi - 1, "S"); !r) return r;
  }
  return core::MakeValueResult();
}

// Puts the shared geometry check into text-region wording: a bad size counts as malformed, an
// offset out of range as a limit. The geometry is returned in the valid case alone.
Result<Jbig2RefinedGeometry> RefineJbig2TextInstanceGeometry(const Jbig2Bitmap& symbol, std::int64_t rdw,
                                                             std::int64_t rdh, std::int64_t rdx, std::int64_t rdy) {
  Jbig2RefinedGeometry geometry;
  switch (ComputeJbig2RefinedGeometry(symbol, rdw, rdh, rdx, rdy, geometry)) {
    case Jbig2GeometryCheck::kInvalidSize:
      return MakeErrorResult(MalformedPdf, "JBIG2 refined text symbol has invalid dimensions");
    case Jbig2GeometryCheck::kOffsetOverflow:
      return MakeErrorResult(LimitExceeded, "JBIG2 refined text reference offset overflows");
    case Jbig2GeometryCheck::kValid:
      break;
  }
  return core::MakeValueResult(geometry);
}

// Call this in the order in which the tables are assigned, since a selector of 3 takes the custom
// table at next_custom and moves the index on.
Result<Jbig2TableChoice> SelectJbig2TextRegionTable(Jbig2CustomTables custom_tables, std::size_t& next_custom,
                                                    unsigned selector, int base) {
  return SelectJbig2HuffmanTable(custom_tables, next_custom, selector, base,
                                 "JBIG2 text region has no referred custom Huffman table");
}

// For quantities that must have a value. NextS calls DecodeJbig2TableValue directly because there
// OOB ends a strip.
Result<std::int64_t> DecodeJbig2TextRegionHuffmanValue(Jbig2BitReader& reader, const Jbig2TableChoice& table,
                                                       std::string_view quantity) {
  Result<std::optional<std::int64_t>> value = DecodeJbig2TableValue(reader, table);
  if (!value) return PropagateError<std::int64_t>(value);
  if (!value->has_value()) {
    return MakeErrorResult(MalformedPdf, "JBIG2 Huffman text region encoded OOB for " + std::string(quantity));
  }
  return core::MakeValueResult(**value);
}

Result<Jbig2DecodedRegion> DecodeJbig2TextRegion(std::span<const std::uint8_t> data, Jbig2SymbolList symbols,
                                                 std::uint64_t budget) {
  // 19 header bytes and a 4-byte instance count make 23 the least possible length; refinement
  // bytes are checked once the flags are known.
  if (data.size() <= 22) return MakeErrorResult(MalformedPdf, "JBIG2 text-region data is truncated");
  Result<TextRegionHeader> parsed = ReadTextRegionHeader(data);
  if (!parsed) return PropagateError<Jbig2DecodedRegion>(parsed);
  const TextRegionHeader& header = *parsed;
  // Template 0 carries two adaptive pixels as signed x and y bytes. Template 1 has none, so the
  // instance count follows the header directly.
  const std::size_t rat_size = header.refine && header.r_template == 0 ? 4 : 0;
  if (data.size() < 23 + rat_size)
    return MakeErrorResult(MalformedPdf, "JBIG2 refined text-region header is truncated");
  const std::span<const std::int8_t> rat = Jbig2SignedBytes(data.subspan(19, rat_size));
  const std::uint64_t instances = ReadJbig2BigEndian32(data, 19 + rat_size);
  const std::span<const std::uint8_t> coded = data.subspan(23 + rat_size);

  // Two 32-bit factors cannot overflow the 64-bit product.
  if (instances > std::uint64_t{header.width} * header.height) {
    return MakeErrorResult(LimitExceeded, "JBIG2 text region has more instances than pixels");
  }
  // Bounds the loop by the input actually present: 10 coded bytes allow at most 320 instances. An
  // empty stream passes with a count of zero.
  if (instances > 32 * std::uint64_t{coded.size()}) {
    return MakeErrorResult(LimitExceeded, "JBIG2 text-region instance count is implausible for its stream");
  }
  if (instances > 0 && symbols.empty()) {
    return MakeErrorResult(MalformedPdf, "JBIG2 text region has instances but no symbols");
  }
  // 5 symbols need 3 bits, 8 also need 3 and 9 need 4; a single symbol needs none.
  const std::uint32_t code_length = Jbig2SymbolCodeLength(symbols.size());
  if (code_length > 30) return MakeErrorResult(LimitExceeded, "JBIG2 text region symbol code is too long");
  // 4608 is nine integer tables of 512 contexts, 2048 the four used without refinement. The last
  // term is the symbol-ID table, which doubles with each extra code bit; the limit of 30 above
  // keeps the shift and the sum in range.
  const std::uint64_t contexts = (header.refine ? RefinementContextCount(header.r_template) : 0) +
                                 (header.refine ? 4608 : 2048) + (std::uint64_t{1} << code_length);
  // Compared before subtracting, as budget is unsigned and would wrap.
  if (2 * contexts > budget) {
    return MakeErrorResult(LimitExceeded, "JBIG2 text-region contexts exceed the allocation limit");
  }
  budget -= 2 * contexts;

  Result<Jbig2Bitmap> region = MakeRegionBitmap(header, budget);
  if (!region) return PropagateError<Jbig2DecodedRegion>(region);
  // Returns the region filled with the default pixel before a decoder is set up, so a region
  // without instances needs no coded bytes.
  if (instances == 0) return core::MakeValueResult(MakeDecodedRegion(std::move(*region), header));

  // The members are filled by position. budget has been reduced by the contexts and the region at
  // this point, and what is left becomes refine_limit.
  ArithmeticTextCoder coder{InitMqDecoder(coded),
                            std::int64_t{1} << header.log_strips,
                            code_length,
                            header,
                            rat,
                            budget,
                            std::make_unique<std::array<IntegerContexts, 9>>(),
                            {},
                            {}};
  if (!coder.decoder.ready) return MakeErrorResult(MalformedPdf, coder.decoder.error);
  for (IntegerContexts& table : *coder.integers) table.fill(MqContext{});
  // One context per node of the binary tree walked while reading an ID, so the size must be
  // 2^code_length to match the length given to DecodeJbig2Iaid.
  coder.iaid.assign(std::size_t{1} << code_length, MqContext{});
  if (header.refine) coder.refinement.assign(RefinementContextCount(header.r_template), MqContext{});

  Result<void> decoded = DecodeTextStrips(coder, header, symbols, instances, *region);
  if (!decoded) return PropagateError<Jbig2DecodedRegion>(decoded);
  return core::MakeValueResult(MakeDecodedRegion(std::move(*region), header));
}

Result<Jbig2DecodedRegion> DecodeJbig2HuffmanTextRegion(std::span<const std::uint8_t> data, Jbig2SymbolList symbols,
                                                        std::uint64_t budget, Jbig2CustomTables custom_tables) {
  // Two bytes more than the arithmetic form needs, for the table-selection flags between the
  // header and the refinement bytes.
  if (data.size() < 25) return MakeErrorResult(MalformedPdf, "JBIG2 Huffman text-region data is truncated");
  Result<TextRegionHeader> parsed = ReadTextRegionHeader(data);
  if (!parsed) return PropagateError<Jbig2DecodedRegion>(parsed);
  const TextRegionHeader& header = *parsed;
  const unsigned selection = (unsigned{data[19]} << 8) | data[20];
  const unsigned sel_fs = selection & 3;
  const unsigned sel_ds = (selection >> 2) & 3;
  const unsigned sel_dt = (selection >> 4) & 3;
  const unsigned sel_refine[4] = {(selection >> 6) & 3, (selection >> 8) & 3, (selection >> 10) & 3,
                                  (selection >> 12) & 3};
  const bool custom_rsize = (selection >> 14) & 1;
  // Selector 2 for first S would mean table 8, where the S delta tables begin. For the refinement
  // deltas it would mean 16, beyond the last standard table, 15. Their selectors are checked only
  // when refinement is on.
  bool invalid = sel_fs == 2 || (selection >> 15) != 0;
  if (header.refine) {
    for (unsigned selector : sel_refine) invalid = invalid || selector == 2;
  }
  if (invalid) return MakeErrorResult(MalformedPdf, "JBIG2 text region has invalid Huffman table-selection flags");

  // One index runs through all selections, so custom tables are handed out in the order first S, S
  // delta, T delta, the four refinement deltas, then the bitmap size. If first S and T delta both
  // select 3, they get entries 0 and 1.
  std::size_t next_custom = 0;
  Result<Jbig2TableChoice> table_fs = SelectJbig2TextRegionTable(custom_tables, next_custom, sel_fs, 6);
  if (!table_fs) return PropagateError<Jbig2DecodedRegion>(table_fs);
  Result<Jbig2TableChoice> table_ds = SelectJbig2TextRegionTable(custom_tables, next_custom, sel_ds, 8);
  if (!table_ds) return PropagateError<Jbig2DecodedRegion>(table_ds);
  Result<Jbig2TableChoice> table_dt = SelectJbig2TextRegionTable(custom_tables, next_custom, sel_dt, 11);
  if (!table_dt) return PropagateError<Jbig2DecodedRegion>(table_dt);
  // Placeholders when refinement is off: the strip loop does not call Refine then, so they are not
  // read.
  Jbig2TableChoice refine_tables[4] = {{14, nullptr}, {14, nullptr}, {14, nullptr}, {14, nullptr}};
  Jbig2TableChoice table_rsize{1, nullptr};
  if (header.refine) {
    for (int i = 0; i < 4; ++i) {
      Result<Jbig2TableChoice> table = SelectJbig2TextRegionTable(custom_tables, next_custom, sel_refine[i], 14);
      if (!table) return PropagateError<Jbig2DecodedRegion>(table);
      refine_tables[i] = *table;
    }
    // The size has a one-bit selector, mapped to the helper's convention: 1 becomes selector 3 for
    // a custom table, 0 gives standard table 1.
    Result<Jbig2TableChoice> table = SelectJbig2TextRegionTable(custom_tables, next_custom, custom_rsize ? 3 : 0, 1);
    if (!table) return PropagateError<Jbig2DecodedRegion>(table);
    table_rsize = *table;
  }
  // Leftover tables mean that the flags and the referred segments disagree, so the region is
  // refused.
  if (next_custom < custom_tables.size()) {
    return MakeErrorResult(MalformedPdf, "JBIG2 text region refers to unused custom Huffman tables");
  }

  const std::size_t rat_size = header.refine && header.r_template == 0 ? 4 : 0;
  if (data.size() < 25 + rat_size) {
    return MakeErrorResult(MalformedPdf, "JBIG2 refined Huffman text-region header is truncated");
  }
  // The selection flags take bytes 19 and 20, so these offsets lie two further on than in the
  // arithmetic form.
  const std::span<const std::int8_t> rat = Jbig2SignedBytes(data.subspan(21, rat_size));
  const std::uint64_t instances = ReadJbig2BigEndian32(data, 21 + rat_size);
  const std::span<const std::uint8_t> coded = data.subspan(25 + rat_size);

  if (instances > std::uint64_t{header.width} * header.height) {
    return MakeErrorResult(LimitExceeded, "JBIG2 Huffman text region has more instances than pixels");
  }
  if (instances > 32 * std::uint64_t{coded.size()}) {
    return MakeErrorResult(LimitExceeded,
                           "JBIG2 Huffman text-region instance count is "
                           "implausible for its stream");
  }
  if (instances > 0 && symbols.empty()) {
    return MakeErrorResult(MalformedPdf, "JBIG2 text region has instances but no symbols");
  }
  // Checked before the per-symbol memory charge and before the symbol-ID code lengths are
  // reserved.
  if (symbols.size() > 65535) return MakeErrorResult(LimitExceeded, "JBIG2 Huffman symbol table is too large");
  const std::uint64_t working_set =
      24 * std::uint64_t{symbols.size()} + (header.refine ? 2 * RefinementContextCount(header.r_template) : 0);
  if (working_set > budget) {
    return MakeErrorResult(LimitExceeded, "JBIG2 Huffman text working set exceeds the allocation limit");
  }
  budget -= working_set;

  HuffmanTextCoder coder{Jbig2BitReader{coded, 0},
                         header.log_strips,
                         *table_fs,
                         *table_ds,
                         *table_dt,
                         refine_tables[0],
                         refine_tables[1],
                         refine_tables[2],
                         refine_tables[3],
                         table_rsize,
                         {},
                         header,
                         rat,
                         0,
                         {}};
  // Uses the coder's own reader, so that the strip loop carries on right after the code table.
  // Reading it before the region is created also lets a bad table fail before the bitmap is
  // allocated.
  Result<CanonicalHuffmanCode> codes = ReadSymbolIdCodes(coder.reader, symbols.size());
  if (!codes) return PropagateError<Jbig2DecodedRegion>(codes);
  coder.symbol_codes = std::move(*codes);

  Result<Jbig2Bitmap> region = MakeRegionBitmap(header, budget);
  if (!region) return PropagateError<Jbig2DecodedRegion>(region);
  if (header.refine) coder.refinement.assign(RefinementContextCount(header.r_template), MqContext{});
  // Unlike the arithmetic form, a region without instances still needs a readable symbol-ID table,
  // as that has been parsed by now.
  if (instances == 0) return core::MakeValueResult(MakeDecodedRegion(std::move(*region), header));
  // Set here and not in the initializer because MakeRegionBitmap has only now taken the region out
  // of the budget.
  coder.refine_limit = budget;

  Result<void> decoded = DecodeTextStrips(coder, header, symbols, instances, *region);
  if (!decoded) return PropagateError<Jbig2DecodedRegion>(decoded);
  return core::MakeValueResult(MakeDecodedRegion(std::move(*region), header));
}

}  // namespace nxpdf::pdf
