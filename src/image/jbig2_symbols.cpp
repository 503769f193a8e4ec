// JBIG2 symbol dictionaries. Both decoders share the symbol numbering (input
// symbols first, then new ones in decoding order), the budget discipline and
// the export runs; they differ in how each quantity is coded.
#include "image/jbig2_symbols.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "image/ccitt.h"
#include "image/jbig2_generic.h"

namespace nxpdf::pdf {
namespace {

using core::LimitExceeded;
using core::MakeErrorResult;
using core::MalformedPdf;
using core::PropagateError;
using core::Result;

// These bounds are held in 64-bit types so that 64-bit intermediate results can be compared with
// them before being narrowed.
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kMinI32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxI32 = std::numeric_limits<std::int32_t>::max();
// Applies to the new and the exported count separately. Input symbols do not count towards it.
constexpr std::uint32_t kMaxSymbolCount = 65535;

// One adaptive context for each pattern of the template's neighbouring pixels: 16 pixels give
// 65536, 13 give 8192 and 10 give 1024. SameContextParameters uses the same figure to check stored
// contexts.
std::uint32_t GenericContextCount(std::uint8_t sd_template) {
  static constexpr std::uint32_t kCounts[4] = {65536, 8192, 1024, 1024};
  return kCounts[sd_template & 3];
}

// The refinement templates look at 13 or 10 pixels, hence 2^13 or 2^10 contexts.
std::uint32_t RefinementContextCount(std::uint8_t sdr_template) { return sdr_template == 0 ? 8192 : 1024; }

// Takes `amount` from `budget`, or leaves it unchanged and says no.
bool Charge(std::uint64_t& budget, std::uint64_t amount) {
  if (amount > budget) return false;
  budget -= amount;
  return true;
}

// Returns true on success, the reverse of the builtin. Callers may pass the same variable as
// operand and result; after an overflow it holds a wrapped value, so they have to stop there.
bool AddInt64(std::int64_t a, std::int64_t b, std::int64_t& out) { return !__builtin_add_overflow(a, b, &out); }

// floor(value / 2), rounding towards minus infinity.
std::int64_t FloorHalf(std::int64_t value) { return value >= 0 ? value / 2 : -((-(value + 1)) / 2) - 1; }

// Guards the narrowing of reference offsets to 32 bits.
bool InI32(std::int64_t value) { return value >= kMinI32 && value <= kMaxI32; }

// Symbol `id` of the dictionary's numbering: inputs first, then new symbols.
const Jbig2Bitmap& SymbolAt(Jbig2SymbolList inputs, const std::vector<Jbig2Bitmap>& new_symbols, std::uint64_t id) {
  // The id must be below the sum of both sizes; callers check this first. With 3 inputs, id 4 is
  // new_symbols[1]. The reference points into the vector, so it must not be kept while symbols are
  // moved out or the vector reallocates.
  return id < inputs.size() ? *inputs[id] : new_symbols[id - inputs.size()];
}

// The export runs and the exported list, shared by both decoders. `next_run`
// decodes one run length.
struct ExportMessages {
  const char* no_progress;
  const char* invalid_run;
  // DecodeExports completes this text with the number selected and the number expected.
  const char* select_prefix;
};

// Run lengths alternate between symbols left out and symbols exported, starting with those left
// out. With 5 symbols, runs of 2, 2 and 1 export ids 2 and 3. Exported new symbols are moved out
// of new_symbols, so the vector is no longer usable for references afterwards and this has to be
// the last decoding step.
template <typename NextRun>
Result<std::vector<Jbig2Bitmap>> DecodeExports(std::uint64_t total, std::uint32_t expected, Jbig2SymbolList inputs,
                                               std::vector<Jbig2Bitmap>& new_symbols, std::uint64_t& pixel_budget,
                                               const ExportMessages& messages, NextRun&& next_run) {
  std::vector<std::uint8_t> flags(total, 0);
  std::uint64_t set = 0;
  std::uint64_t exported = 0;
  std::uint8_t current = 0;
  std::uint64_t runs = 0;
  while (set < total) {
    // Zero-length runs are allowed but do not advance, so a stream of them would loop without end.
    // For 5 symbols the loop gives up after 12 runs.
    if (++runs > 2 * total + 2) return MakeErrorResult(LimitExceeded, messages.no_progress);
    Result<std::int64_t> run = next_run();
    if (!run) return PropagateError<std::vector<Jbig2Bitmap>>(run);
    // The sign is tested before the cast, and comparing with the remaining room keeps the fill
    // below inside flags.
    if (*run < 0 || static_cast<std::uint64_t>(*run) > total - set) {
      return MakeErrorResult(MalformedPdf, messages.invalid_run);
    }
    const auto length = static_cast<std::uint64_t>(*run);
    for (std::uint64_t i = 0; i < length; ++i) flags[set + i] = current;
    if (current) exported += length;
    set += length;
    // The state flips after a zero-length run too, which is how a stream exports symbol 0: it
    // begins with a run of 0.
    current ^= 1;
  }
  // The runs must agree with the count in the header. The budget was charged for that count, so
  // the result vector reserved next is already paid for.
  if (exported != expected) {
    return MakeErrorResult(MalformedPdf, std::string(messages.select_prefix) + std::to_string(exported) +
                                             " symbols, expected " + std::to_string(expected));
  }
  std::vector<Jbig2Bitmap> result;
  result.reserve(exported);
  for (std::uint64_t id = 0; id < total; ++id) {
    if (!flags[id]) continue;
    if (id < inputs.size()) {
      const Jbig2Bitmap& input = *inputs[id];
      // An input belongs to another dictionary and has to be copied, so its pixels are charged
      // here. A new symbol was charged when it was decoded and can be moved at no further cost.
      if (!Charge(pixel_budget, std::uint64_t{input.width} * input.height)) {
        return MakeErrorResult(LimitExceeded, "JBIG2 exported imports exceed the allocation limit");
      }
      result.push_back(input);
    } else {
      result.push_back(std::move(new_symbols[id - inputs.size()]));
    }
  }
  return core::MakeValueResult(std::move(result));
}

// For aggregate quantities that must have a value. The S delta between instances does not go
// through here, because there OOB is the normal end of a strip.
Result<std::int64_t> RequireAggregateValue(MqDecoder& decoder, Jbig2IntegerContexts& contexts,
                                           std::string_view quantity) {
  return RequireJbig2DictionaryValue(DecodeJbig2Integer(decoder, contexts), quantity);
}

// The index counts new symbols only; it is not the id in the shared numbering.
std::string SymbolSuffix(std::size_t index, std::uint64_t width, std::uint64_t height) {
  return " while decoding JBIG2 symbol " + std::to_string(index) + " (" + std::to_string(width) + "x" +
         std::to_string(height) + ")";
}

// Whether a retained source matches this dictionary's coding parameters.
bool SameContextParameters(const Jbig2SymbolDictionary& source, bool refagg, std::uint8_t sd_template,
                           std::uint8_t sdr_template, std::span<const std::int8_t> at,
                           std::span<const std::int8_t> rat) {
  // A context is selected by the pixels the template looks at, including the adaptive ones, so
  // learned statistics mean something only under the same template and positions. The counts are
  // compared before the bytes, which keeps the comparison within the used part of the source. The
  // size test rejects a source that holds no matching set of contexts.
  if (source.sd_template != sd_template || source.at_count != at.size() ||
      !std::equal(at.begin(), at.end(), source.at.begin()) ||
      source.generic_contexts.size() != GenericContextCount(sd_template)) {
    return false;
  }
  // Without refinement the source's refinement contexts are not used, so differences in them do
  // not matter.
  if (!refagg) return true;
  return source.sdr_template == sdr_template && source.rat_count == rat.size() &&
         std::equal(rat.begin(), rat.end(), source.rat.begin()) &&
         source.refinement_contexts.size() == RefinementContextCount(sdr_template);
}

}  // namespace

// Finds the smallest length with 2^length >= count: counts 0 and 1 give 0, 2 gives 1, 5 and 8 give
// 3, and 9 gives 4. The bound of 64 stops the shift before it becomes undefined.
std::uint32_t Jbig2SymbolCodeLength(std::uint64_t count) {
  std::uint32_t length = 0;
  while (length < 64 && (std::uint64_t{1} << length) < count) ++length;
  return length;
}

// Keeps two failures apart: a decoding error is passed on as it is, while a well-formed OOB where
// a number is required becomes a malformed-file error naming the quantity.
Result<std::int64_t> RequireJbig2DictionaryValue(const Result<std::optional<std::int64_t>>& decoded,
                                                 std::string_view quantity) {
  if (!decoded) return PropagateError<std::int64_t>(decoded);
  if (!decoded->has_value()) {
    return MakeErrorResult(MalformedPdf, "JBIG2 symbol dictionary encoded OOB for " + std::string(quantity));
  }
  return core::MakeValueResult(**decoded);
}

// Applies coded size and position deltas to a reference symbol. For a symbol 10 wide with rdw -3
// and rdx 1, the width is 7 and the offset is floor(-3 / 2) + 1 = -1. The geometry is written only
// when the result is kValid.
Jbig2GeometryCheck ComputeJbig2RefinedGeometry(const Jbig2Bitmap& symbol, std::int64_t rdw, std::int64_t rdh,
                                               std::int64_t rdx, std::int64_t rdy, Jbig2RefinedGeometry& geometry) {
  std::int64_t width = 0;
  std::int64_t height = 0;
  // Positive size is established before the casts to unsigned, which would turn a negative size
  // into a huge one.
  if (!AddInt64(symbol.width, rdw, width) || !AddInt64(symbol.height, rdh, height) || width < 1 || height < 1 ||
      static_cast<std::uint64_t>(width) > kMaxU32 || static_cast<std::uint64_t>(height) > kMaxU32) {
    return Jbig2GeometryCheck::kInvalidSize;
  }
  std::int64_t dx = 0;
  std::int64_t dy = 0;
  // Half of the size change goes into the offset, so that growth or shrinkage is spread over both
  // sides of the symbol. An invalid size is reported ahead of an offset that overflows.
  if (!AddInt64(FloorHalf(rdw), rdx, dx) || !AddInt64(FloorHalf(rdh), rdy, dy) || !InI32(dx) || !InI32(dy)) {
    return Jbig2GeometryCheck::kOffsetOverflow;
  }
  geometry = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), static_cast<std::int32_t>(dx),
              static_cast<std::int32_t>(dy)};
  return Jbig2GeometryCheck::kValid;
}

namespace {

// What the two codings of aggregate symbols report.
struct AggregateMessages {
  // Both codings fill this struct by position, so the field order here has to match their two
  // kMessages lists.
  const char* limit;
  const char* initial_t;
  const char* t;
  const char* first_s;
  const char* s;
  const char* unavailable;
  const char* placement;
};

// The text-region procedure inside a dictionary (one strip height, no S
// offset, top-left corner, OR), shared by both codings; `coder` supplies
// each coded quantity and the refinement of an instance.
template <typename Coder>
Result<Jbig2Bitmap> DecodeAggregate(Coder& coder, const AggregateMessages& messages, std::uint64_t pixel_budget,
                                    Jbig2SymbolList inputs, const std::vector<Jbig2Bitmap>& new_symbols,
                                    std::uint32_t width, std::uint32_t height, std::uint64_t instances) {
  // Widened before multiplying, so the product of two 32-bit sizes cannot overflow.
  const std::uint64_t area = std::uint64_t{width} * height;
  // Capping instances at the area bounds the work a small symbol can demand: a 4x3 symbol accepts
  // at most 12. The area test makes the subtraction for refine_limit below come out non-negative.
  if (instances > area || area > pixel_budget) return MakeErrorResult(LimitExceeded, messages.limit);
  Result<Jbig2Bitmap> region = CreateJbig2Bitmap(width, height, pixel_budget);
  if (!region) return region;
  // What remains once the region is allocated is the limit for a refined instance. It is not
  // reduced from one instance to the next, because such a bitmap is dropped at the end of its
  // turn.
  const std::uint64_t refine_limit = pixel_budget - area;

  Result<std::int64_t> initial = coder.InitialT();
  if (!initial) return PropagateError<Jbig2Bitmap>(initial);
  // The smallest 64-bit value has no positive counterpart, so negating it below would overflow.
  if (*initial == std::numeric_limits<std::int64_t>::min()) return MakeErrorResult(LimitExceeded, messages.initial_t);
  // T starts at the negated first value and then moves by the strip deltas: an initial 2 and a
  // first delta of 5 put the first strip at T = 3.
  std::int64_t strip_t = -*initial;
  std::int64_t first_s = 0;
  std::uint64_t placed = 0;
  // One turn for each strip. The first instance of a strip is placed without an end test, so a
  // turn that does not fail places at least one and the loop comes to an end.
  while (placed < instances) {
    Result<std::int64_t> dt = coder.StripDelta();
    if (!dt) return PropagateError<Jbig2Bitmap>(dt);
    if (!AddInt64(strip_t, *dt, strip_t)) return MakeErrorResult(LimitExceeded, messages.t);
    std::int64_t cur_s = 0;
    for (bool first = true;; first = false) {
      if (first) {
        // The start of a strip is coded relative to the start of the previous strip, not to where
        // that one ended, so first_s lives across strips. Deltas 4 and -1 start two strips at 4
        // and 3.
        Result<std::int64_t> dfs = coder.FirstS();
        if (!dfs) return PropagateError<Jbig2Bitmap>(dfs);
        if (!AddInt64(first_s, *dfs, first_s)) return MakeErrorResult(LimitExceeded, messages.first_s);
        cur_s = first_s;
      } else {
        Result<std::optional<std::int64_t>> ids = coder.NextS();
        if (!ids) return PropagateError<Jbig2Bitmap>(ids);
        // OOB closes the strip. It is read even after the last instance, since it is part of the
        // coded data and whatever follows starts behind it.
        if (!ids->has_value()) break;
        // The Huffman coding drops a value after the last instance unseen;
        // the arithmetic one adds it first.
        if (Coder::kDropsValueAfterLastInstance && placed >= instances) break;
        if (!AddInt64(cur_s, **ids, cur_s)) return MakeErrorResult(LimitExceeded, messages.s);
        if (placed >= instances) break;
      }

      // new_symbols holds only what has been decoded so far, so an aggregate cannot refer to
      // itself or to a later symbol.
      const std::uint64_t available = inputs.size() + new_symbols.size();
      Result<std::uint32_t> id = coder.SymbolId(available);
      if (!id) return PropagateError<Jbig2Bitmap>(id);
      // The code can express more numbers than there are symbols: with 5 symbols in total it has 3
      // bits and reaches 7.
      if (*id >= available) return MakeErrorResult(MalformedPdf, messages.unavailable);
      const Jbig2Bitmap& symbol = SymbolAt(inputs, new_symbols, *id);
      Result<std::optional<Jbig2Bitmap>> refined = coder.Refine(symbol, refine_limit);
      if (!refined) return PropagateError<Jbig2Bitmap>(refined);
      // Refers either to the refined bitmap or to the dictionary's own symbol, which avoids a
      // copy. Both outlive this turn of the loop.
      const Jbig2Bitmap& instance = *refined ? **refined : symbol;
      Result<void> combined = CombineJbig2Bitmap(*region, instance, cur_s, strip_t, kJbig2Or);
      if (!combined) return PropagateError<Jbig2Bitmap>(combined);
      // Moves S to the instance's last column, from which the next delta counts. An instance at 10
      // that is 8 wide leaves S at 17, and a delta of 3 puts the next one at 20. The refined width
      // is used where there is one.
      if (!AddInt64(cur_s, std::int64_t{instance.width} - 1, cur_s)) {
        return MakeErrorResult(LimitExceeded, messages.placement);
      }
      ++placed;
    }
  }
  return region;
}

// Serves DecodeAggregate from a single arithmetic stream. Numbers, symbol ids and refinement
// pixels all advance state.decoder, so the methods must be called in exactly the coded order.
struct ArithmeticAggregateCoder {
  static constexpr bool kDropsValueAfterLastInstance = false;
  Jbig2AggregateState& state;

  Result<std::int64_t> Value(Jbig2IntegerContexts& contexts, std::string_view quantity) {
    return RequireAggregateValue(state.decoder, contexts, quantity);
  }
  // The initial T and the strip deltas share one set of contexts, so the first value already
  // influences how the deltas are decoded.
  Result<std::int64_t> InitialT() { return Value(state.iadt, "aggregate initial T"); }
  Result<std::int64_t> StripDelta() { return Value(state.iadt, "aggregate strip T delta"); }
  Result<std::int64_t> FirstS() { return Value(state.iafs, "aggregate first S delta"); }
  // Returns the raw optional, because the caller needs to see OOB here.
  Result<std::optional<std::int64_t>> NextS() { return DecodeJbig2Integer(state.decoder, state.iads); }
  // The number of available symbols is ignored; DecodeAggregate tests the id against it.
  Result<std::uint32_t> SymbolId(std::uint64_t) {
    return DecodeJbig2Iaid(state.decoder, state.iaid, state.symbol_code_length);
  }
  // An empty optional tells the caller to place the symbol unchanged. Otherwise the result is a
  // new bitmap that may differ in size from the symbol.
  Result<std::optional<Jbig2Bitmap>> Refine(const Jbig2Bitmap& symbol, std::uint64_t limit) {
    using Refined = std::optional<Jbig2Bitmap>;
    Result<std::int64_t> ri = Value(state.iari, "aggregate refinement indicator");
    if (!ri) return PropagateError<Refined>(ri);
    // The indicator is coded as a general integer, so values other than 0 and 1 can occur and have
    // to be refused.
    if (*ri != 0 && *ri != 1) return MakeErrorResult(MalformedPdf, "JBIG2 aggregate refinement indicator is invalid");
    if (*ri == 0) return core::MakeValueResult(Refined{});
    Result<std::int64_t> rdw = Value(state.iardw, "aggregate refinement width delta");
    Result<std::int64_t> rdh = Value(state.iardh, "aggregate refinement height delta");
    Result<std::int64_t> rdx = Value(state.iardx, "aggregate refinement X delta");
    Result<std::int64_t> rdy = Value(state.iardy, "aggregate refinement Y delta");
    // All four deltas are read first, in their coded order, and the first that failed is reported.
    for (const Result<std::int64_t>* part : {&rdw, &rdh, &rdx, &rdy}) {
      if (!*part) return PropagateError<Refined>(*part);
    }
    Jbig2RefinedGeometry geometry;
    switch (ComputeJbig2RefinedGeometry(symbol, *rdw, *rdh, *rdx, *rdy, geometry)) {
      case Jbig2GeometryCheck::kInvalidSize:
        return MakeErrorResult(MalformedPdf, "JBIG2 aggregate refined instance dimensions are invalid");
      case Jbig2GeometryCheck::kOffsetOverflow:
        return MakeErrorResult(LimitExceeded, "JBIG2 aggregate reference offset overflows");
      case Jbig2GeometryCheck::kValid:
        break;
    }
    // The refinement pixels follow the deltas directly in the same arithmetic stream, with no
    // alignment and no size field in between. The Huffman coding differs in both.
    Result<Jbig2Bitmap> bitmap = DecodeRefinementRegionBitmap(
        state.decoder, state.refinement_contexts, geometry.width, geometry.height, state.sdr_template, false, symbol,
        geometry.reference_dx, geometry.reference_dy, state.rat, limit);
    if (!bitmap) return PropagateError<Refined>(bitmap);
    return core::MakeValueResult(Refined(std::move(*bitmap)));
  }
};

}  // namespace

// The budget serves as a limit only. The dictionary decoder deducts the symbol's area after this
// returns.
Result<Jbig2Bitmap> DecodeJbig2AggregateSymbol(Jbig2AggregateState& state, std::uint32_t width, std::uint32_t height,
                                               std::uint64_t instances) {
  static constexpr AggregateMessages kMessages{"JBIG2 aggregate symbol dimensions or instance count exceed the limit",
                                               "JBIG2 aggregate initial T overflows",
                                               "JBIG2 aggregate T coordinate overflows",
                                               "JBIG2 aggregate first S coordinate overflows",
                                               "JBIG2 aggregate S coordinate overflows",
                                               "JBIG2 aggregate text refers to an unavailable symbol",
                                               "JBIG2 aggregate placement coordinate overflows"};
  ArithmeticAggregateCoder coder{state};
  return DecodeAggregate(coder, kMessages, state.pixel_budget, state.input_symbols, state.new_symbols, width, height,
                         instances);
}

// Reads the header, charges the tables it implies, sets up contexts, decodes the new symbols by
// height class and then the export runs, all from one arithmetic decoder. The order is fixed by
// the stream: each decoded value changes the decoder state that the next one depends on. The
// context source is consulted only when the flags ask for reuse.
Result<Jbig2SymbolDictionary> DecodeJbig2SymbolDictionary(std::span<const std::uint8_t> data,
                                                          Jbig2SymbolList input_symbols, std::uint64_t budget,
                                                          const Jbig2SymbolDictionary* context_source) {
  // Ten bytes are the smallest header, two of flags and eight of counts. The exact size depends on
  // the flags and is checked again below.
  if (data.size() < 10) return MakeErrorResult(MalformedPdf, "JBIG2 symbol dictionary data is truncated");
  if (data[0] >= 32) return MakeErrorResult(MalformedPdf, "JBIG2 symbol dictionary has non-zero reserved flags");
  const unsigned flags = (unsigned{data[0]} << 8) | data[1];
  const bool refagg = (flags >> 1) & 1;
  const bool context_used = (flags >> 8) & 1;
  const bool context_retained = (flags >> 9) & 1;
  const auto sd_template = static_cast<std::uint8_t>((flags >> 10) & 3);
  const auto sdr_template = static_cast<std::uint8_t>((flags >> 12) & 1);

  // Template 0 has four adaptive pixels and the others one, at two bytes each; refinement template
  // 0 adds two more pixels. Flags 0x0802 mean template 2 with aggregation, so the header is 2 + 2
  // + 4 + 8 = 16 bytes.
  const std::size_t at_size = sd_template == 0 ? 8 : 2;
  const std::size_t rat_size = refagg && sdr_template == 0 ? 4 : 0;
  const std::size_t header = 2 + at_size + rat_size + 8;
  if (data.size() < header) return MakeErrorResult(MalformedPdf, "JBIG2 symbol dictionary header is truncated");
  const std::span<const std::int8_t> at = Jbig2SignedBytes(data.subspan(2, at_size));
  const std::span<const std::int8_t> rat = Jbig2SignedBytes(data.subspan(2 + at_size, rat_size));
  const std::uint32_t num_exported = ReadJbig2BigEndian32(data, 2 + at_size + rat_size);
  const std::uint32_t num_new = ReadJbig2BigEndian32(data, 6 + at_size + rat_size);
  // Has to precede the reserve calls, whose sizes come from these fields.
  if (num_exported > kMaxSymbolCount || num_new > kMaxSymbolCount) {
    return MakeErrorResult(LimitExceeded, "JBIG2 symbol dictionary exceeds the safe symbol-count limit");
  }
  const std::uint64_t total = std::uint64_t{input_symbols.size()} + num_new;
  // Symbol ids are handled as 32-bit values, so the numbering must not go beyond that. The bound
  // also keeps code_length at 32 or less, which makes the shifts below valid.
  if (total > kMaxU32) return MakeErrorResult(LimitExceeded, "JBIG2 symbol dictionary contains too many symbols");
  if (total < num_exported) {
    return MakeErrorResult(MalformedPdf, "JBIG2 symbol dictionary exports more symbols than it defines");
  }

  // The total includes symbols that are still to be decoded, so ids have one width throughout the
  // dictionary. With 3 inputs and 4 new symbols even the first id takes 3 bits.
  const std::uint32_t code_length = Jbig2SymbolCodeLength(total);
  const std::uint32_t generic_count = GenericContextCount(sd_template);
  const std::uint32_t refinement_count = RefinementContextCount(sdr_template);
  {
    // Costs that follow from the header are charged before anything is allocated, so an oversized
    // request fails early. The id contexts double with each bit of code length: a total of 65536
    // symbols gives 16 bits and a charge of 131072.
    const std::uint64_t terms[] = {
        2ull * generic_count,
        refagg ? 2ull * refinement_count : 0,
        refagg ? 2 * (std::uint64_t{1} << code_length) : 0,
        refagg ? 12288ull : 3072ull,
        32ull * num_new,
        32ull * num_exported,
        total,
    };
    for (std::uint64_t term : terms) {
      if (!Charge(budget, term)) {
        return MakeErrorResult(LimitExceeded, "JBIG2 symbol dictionary exceeds the configured allocation limit");
      }
    }
  }
  // What is left pays for pixels, one unit each, as a bitmap stores one byte for a pixel.
  std::uint64_t pixel_budget = budget;

  Jbig2SymbolDictionary result;
  // The parameters travel with the result so that a later dictionary wanting to reuse its contexts
  // can be compared against them.
  std::copy(at.begin(), at.end(), result.at.begin());
  std::copy(rat.begin(), rat.end(), result.rat.begin());
  result.at_count = static_cast<std::uint8_t>(at_size);
  result.rat_count = static_cast<std::uint8_t>(rat_size);
  result.sd_template = sd_template;
  result.sdr_template = sdr_template;
  result.contexts_retained = context_retained;

  // With no symbols there is nothing to decode, and num_exported has to be 0 by the check above,
  // so any bytes after the header are not read. Context reuse and retention still apply, because a
  // later dictionary may take its contexts from this one.
  if (total == 0) {
    if (context_used) {
      if (context_source == nullptr || !context_source->contexts_retained ||
          !SameContextParameters(*context_source, refagg, sd_template, sdr_template, at, rat)) {
        return MakeErrorResult(MalformedPdf, "JBIG2 empty dictionary has incompatible context reuse");
      }
      // Nothing was decoded that could adapt the contexts, so they are handed on exactly as
      // received.
      if (context_retained) {
        result.generic_contexts = context_source->generic_contexts;
        if (refagg) result.refinement_contexts = context_source->refinement_contexts;
      }
    } else if (context_retained) {
      // Retention without reuse hands on contexts in their initial state.
      result.generic_contexts.assign(generic_count, MqContext{});
      if (refagg) result.refinement_contexts.assign(refinement_count, MqContext{});
    }
    return core::MakeValueResult(std::move(result));
  }

  // The subtraction cannot wrap, since the header was found to fit.
  if (data.size() - header < 2) {
    return MakeErrorResult(MalformedPdf, "JBIG2 symbol dictionary arithmetic data is truncated");
  }
  MqDecoder decoder = InitMqDecoder(data.subspan(header));
  if (!decoder.ready) return MakeErrorResult(MalformedPdf, decoder.error);

  std::vector<MqContext> generic_contexts;
  std::vector<MqContext> refinement_contexts;
  if (context_used) {
    if (context_source == nullptr || !context_source->contexts_retained) {
      return MakeErrorResult(MalformedPdf, "JBIG2 coding-context reuse has no retained source dictionary");
    }
    if (!SameContextParameters(*context_source, refagg, sd_template, sdr_template, at, rat)) {
      return MakeErrorResult(MalformedPdf, "JBIG2 reused coding context has incompatible parameters");
    }
    // These are copies: decoding adapts them, and the source has to keep its own state for other
    // dictionaries that may refer to it.
    generic_contexts = context_source->generic_contexts;
    if (refagg) refinement_contexts = context_source->refinement_contexts;
  } else {
    generic_contexts.assign(generic_count, MqContext{});
    if (refagg) refinement_contexts.assign(refinement_count, MqContext{});
  }
  // Twelve integer decoders and the IAID contexts, on the heap: together they
  // are too large for a worker's stack.
  auto integers = std::make_unique<std::array<Jbig2IntegerContexts, 12>>();
  // The integer contexts start afresh even when bitmap contexts are reused; only the generic and
  // refinement contexts carry over between dictionaries.
  for (auto& table : *integers) table.fill(MqContext{});
  // The names refer to the array's elements in order, so all of them point into the heap block and
  // live as long as integers does.
  auto& [iadh, iadw, iaex, iaai, iadt, iafs, iads, iari, iardw, iardh, iardx, iardy] = *integers;
  // The id is decoded bit by bit with a context chosen by the bits before it, which needs
  // 2^code_length contexts. Without aggregation no ids are decoded and the table stays empty.
  std::vector<MqContext> iaid(refagg ? std::size_t{1} << code_length : 0, MqContext{});

  std::vector<Jbig2Bitmap> new_symbols;
  // The header check bounds this, and the budget has been charged for it. It also keeps the
  // symbols in place while later ones are added.
  new_symbols.reserve(num_new);
  std::int64_t height = 0;
  // One turn for each height class. The symbols of a class share a height, and the classes go on
  // until all new symbols are there.
  while (new_symbols.size() < num_new) {
    Result<std::int64_t> dh = RequireJbig2DictionaryValue(DecodeJbig2Integer(decoder, iadh), "height-class delta");
    if (!dh) return PropagateError<Jbig2SymbolDictionary>(dh);
    std::int64_t next_height = 0;
    // Heights accumulate over the classes and may go down as well: deltas 20 and -5 give 20 and
    // 15. A sum that is negative or above 32 bits counts as a limit error, and zero as malformed
    // data.
    if (!AddInt64(height, *dh, next_height) || next_height < 0 || static_cast<std::uint64_t>(next_height) > kMaxU32) {
      return MakeErrorResult(LimitExceeded, "JBIG2 symbol height exceeds the supported bound");
    }
    if (next_height < 1) return MakeErrorResult(MalformedPdf, "JBIG2 symbol height is not positive");
    height = next_height;
    const auto class_height = static_cast<std::uint32_t>(height);
    // Widths accumulate within a class and start again from 0 in the next one: deltas 8, 2 and -1
    // give widths 8, 10 and 9.
    std::int64_t width = 0;
    const std::size_t class_start = new_symbols.size();
    for (;;) {
      Result<std::optional<std::int64_t>> dw = DecodeJbig2Integer(decoder, iadw);
      if (!dw) return PropagateError<Jbig2SymbolDictionary>(dw);
      // OOB ends the class. After the last new symbol an ordinary value is accepted as the end
      // too, and either way it has been consumed before the export runs are read.
      if (!dw->has_value() || new_symbols.size() >= num_new) break;
      std::int64_t next_width = 0;
      if (!AddInt64(width, **dw, next_width) || next_width < 0 || static_cast<std::uint64_t>(next_width) > kMaxU32) {
        return MakeErrorResult(LimitExceeded, "JBIG2 symbol width exceeds the supported bound");
      }
      if (next_width < 1) return MakeErrorResult(MalformedPdf, "JBIG2 symbol width is not positive");
      width = next_width;
      const auto symbol_width = static_cast<std::uint32_t>(width);
      const std::uint64_t area = std::uint64_t{symbol_width} * class_height;
      // Tested before decoding, so that no bitmap is begun that the budget cannot hold. It also
      // keeps the subtraction further down from wrapping.
      if (area > pixel_budget) {
        return MakeErrorResult(LimitExceeded, "JBIG2 decoded symbols exceed the configured allocation limit");
      }
      const std::size_t index = new_symbols.size();
      Result<Jbig2Bitmap> symbol = core::MakeValueResult(Jbig2Bitmap{});
      if (!refagg) {
        // The contexts go on adapting from symbol to symbol, so a symbol can only be decoded after
        // all those before it.
        symbol = DecodeGenericRegionBitmapFromBytes(decoder, generic_contexts, symbol_width, class_height, sd_template,
                                                    false, at, pixel_budget, nullptr);
      } else {
        Result<std::int64_t> count =
            RequireJbig2DictionaryValue(DecodeJbig2Integer(decoder, iaai), "aggregate instance count");
        if (!count) return PropagateError<Jbig2SymbolDictionary>(count);
        if (*count <= 0) return MakeErrorResult(MalformedPdf, "JBIG2 aggregate symbol has no instances");
        // A single instance has a short form without strip positions or size deltas. The refined
        // bitmap takes the size of the symbol being defined, and just an id and two offsets are
        // coded.
        if (*count == 1) {
          Result<std::uint32_t> id = DecodeJbig2Iaid(decoder, iaid, code_length);
          if (!id) return PropagateError<Jbig2SymbolDictionary>(id);
          if (*id >= input_symbols.size() + new_symbols.size()) {
            return MakeErrorResult(MalformedPdf, "JBIG2 aggregate refers to an unavailable symbol");
          }
          Result<std::int64_t> rdx =
              RequireJbig2DictionaryValue(DecodeJbig2Integer(decoder, iardx), "aggregate reference X offset");
          Result<std::int64_t> rdy =
              RequireJbig2DictionaryValue(DecodeJbig2Integer(decoder, iardy), "aggregate reference Y offset");
          for (const Result<std::int64_t>* part : {&rdx, &rdy}) {
            if (!*part) {
              // Keeps the original error code and adds which symbol failed.
              return MakeErrorResult(part->code(), part->message() + " for aggregate symbol " + std::to_string(index));
            }
          }
          if (!InI32(*rdx) || !InI32(*rdy)) {
            return MakeErrorResult(LimitExceeded, "JBIG2 aggregate reference offset overflows");
          }
          // The reference symbol may be one of the new symbols. It stays in place during the call,
          // because the vector grows only after the result is there.
          symbol = DecodeRefinementRegionBitmap(decoder, refinement_contexts, symbol_width, class_height, sdr_template,
                                                false, SymbolAt(input_symbols, new_symbols, *id),
                                                static_cast<std::int32_t>(*rdx), static_cast<std::int32_t>(*rdy), rat,
                                                pixel_budget);
        } else if (static_cast<std::uint64_t>(*count) > kMaxU32) {
          return MakeErrorResult(LimitExceeded,
                                 "JBIG2 aggregate symbol instance count "
                                 "exceeds the supported bound");
        } else {
          // Filled by position, so the order must follow the struct's fields. The budget passed on
          // still includes this symbol's area, which DecodeAggregate checks and sets aside for
          // itself.
          Jbig2AggregateState state{
              decoder,      iadt,  iafs,        iads,        iari,          iardw,       iardh,
              iardx,        iardy, iaid,        code_length, input_symbols, new_symbols, refinement_contexts,
              sdr_template, rat,   pixel_budget};
          symbol = DecodeJbig2AggregateSymbol(state, symbol_width, class_height, static_cast<std::uint64_t>(*count));
        }
      }
      if (!symbol) {
        return MakeErrorResult(symbol.code(), symbol.message() + SymbolSuffix(index, symbol_width, class_height));
      }
      // Charged once the symbol exists, for all three ways of decoding it; the aggregate routine
      // leaves this to its caller.
      pixel_budget -= area;
      new_symbols.push_back(std::move(*symbol));
    }
    // An empty class brings the outer loop no nearer to its end, so a stream of them could keep it
    // running.
    if (new_symbols.size() == class_start && new_symbols.size() < num_new) {
      return MakeErrorResult(MalformedPdf, "JBIG2 symbol height class contains no symbols");
    }
  }

  const ExportMessages messages{"JBIG2 symbol export runs do not make progress",
                                "JBIG2 symbol dictionary has an invalid export run length",
                                "JBIG2 symbol dictionary export runs select "};
  // The runs continue the same arithmetic stream with contexts of their own, so they can be read
  // only after the last class is closed. The remaining pixel budget pays for exported copies of
  // inputs.
  Result<std::vector<Jbig2Bitmap>> exported = DecodeExports(
      total, num_exported, input_symbols, new_symbols, pixel_budget, messages,
      [&] { return RequireJbig2DictionaryValue(DecodeJbig2Integer(decoder, iaex), "export run length"); });
  if (!exported) return PropagateError<Jbig2SymbolDictionary>(exported);
  result.exported = std::move(*exported);
  // Done last, so that a later dictionary receives the contexts as adapted by all the symbols
  // here. Without aggregation the refinement vector is empty.
  if (context_retained) {
    result.generic_contexts = std::move(generic_contexts);
    result.refinement_contexts = std::move(refinement_contexts);
  }
  return core::MakeValueResult(std::move(result));
}

// ---------------------------------------------------------------------------
// Huffman coding

Result<Jbig2TableChoice> SelectJbig2HuffmanTable(Jbig2CustomTables custom_tables, std::size_t& next_custom,
                                                 unsigned selector, int base, const char* missing_message) {
  // Selector 3 takes the next custom table; other values count upwards from the base, so selector
  // 1 with base 4 means standard table 5. The position advances only when a table is taken, which
  // makes the order of calls decide who gets which table. The returned pointer is borrowed from
  // custom_tables.
  if (selector != 3) return core::MakeValueResult(Jbig2TableChoice{static_cast<int>(selector) + base, nullptr});
  if (next_custom >= custom_tables.size() || custom_tables[next_custom] == nullptr) {
    return MakeErrorResult(MalformedPdf, missing_message);
  }
  return core::MakeValueResult(Jbig2TableChoice{0, custom_tables[next_custom++]});
}

// Callers pass one next_custom through all their selections, in the order the tables are referred
// to.
Result<Jbig2TableChoice> SelectJbig2DictionaryTable(Jbig2CustomTables custom_tables, std::size_t& next_custom,
                                                    unsigned selector, int base) {
  return SelectJbig2HuffmanTable(custom_tables, next_custom, selector, base,
                                 "JBIG2 dictionary has no referred custom Huffman table");
}

// A custom table takes precedence; the standard number is then 0 and is not looked at.
Result<std::optional<std::int64_t>> DecodeJbig2TableValue(Jbig2BitReader& reader, const Jbig2TableChoice& table) {
  // Empty for OOB, as the arithmetic integer decoder reports it, so that one
  // loop serves both codings.
  Result<HuffmanValue> value = table.custom != nullptr
                                   ? DecodeJbig2HuffmanValue(*table.custom, reader)
                                   : DecodeStandardHuffmanValue(reader, static_cast<std::uint32_t>(table.standard));
  if (!value) return PropagateError<std::optional<std::int64_t>>(value);
  if (value->oob) return core::MakeValueResult(std::optional<std::int64_t>{});
  return core::MakeValueResult(std::optional<std::int64_t>{value->value});
}

// The Huffman counterpart of RequireJbig2DictionaryValue, for quantities where OOB has no meaning.
Result<std::int64_t> DecodeJbig2DictionaryHuffmanValue(Jbig2BitReader& reader, const Jbig2TableChoice& table,
                                                       std::string_view quantity) {
  Result<std::optional<std::int64_t>> value = DecodeJbig2TableValue(reader, table);
  if (!value) return PropagateError<std::int64_t>(value);
  if (!value->has_value()) {
    return MakeErrorResult(MalformedPdf, "JBIG2 Huffman dictionary encoded OOB for " + std::string(quantity));
  }
  return core::MakeValueResult(**value);
}

namespace {

// Tables for quantities whose table the dictionary header cannot choose: 1 for refinement sizes
// and export runs, 6 and 8 for S, 11 for T and 15 for refinement deltas.
constexpr Jbig2TableChoice kTableB1{1, nullptr};
constexpr Jbig2TableChoice kTableB6{6, nullptr};
constexpr Jbig2TableChoice kTableB8{8, nullptr};
constexpr Jbig2TableChoice kTableB11{11, nullptr};
constexpr Jbig2TableChoice kTableB15{15, nullptr};

// Aligns the reader and starts an MQ decoder on the next `size` bytes of
// refinement data; the reader moves past them whatever the decoding uses.
Result<MqDecoder> StartFramedRefinement(Jbig2BitReader& reader, std::uint64_t size) {
  // Huffman codes can end in the middle of a byte, while the refinement data begins on a whole
  // one. Whole bytes are then taken, so the reader is aligned again afterwards.
  ByteAlignBitReader(reader);
  Result<std::span<const std::uint8_t>> bytes = ReadJbig2Bytes(reader, size);
  if (!bytes) return PropagateError<MqDecoder>(bytes);
  MqDecoder decoder = InitMqDecoder(*bytes);
  if (!decoder.ready) return MakeErrorResult(MalformedPdf, decoder.error);
  return core::MakeValueResult(std::move(decoder));
}

}  // namespace

namespace {

// Serves DecodeAggregate from a bit reader. Only refinement pixels are arithmetic-coded: each
// refined instance gets a new MQ decoder on its own bytes, but all use the refinement contexts
// held in the state.
struct HuffmanAggregateCoder {
  static constexpr bool kDropsValueAfterLastInstance = true;
  Jbig2HuffmanAggregateState& state;

  Result<std::int64_t> Value(const Jbig2TableChoice& table, std::string_view quantity) {
    return DecodeJbig2DictionaryHuffmanValue(state.reader, table, quantity);
  }
  // The same standard table codes the initial T and the strip deltas.
  Result<std::int64_t> InitialT() { return Value(kTableB11, "aggregate initial T"); }
  Result<std::int64_t> StripDelta() { return Value(kTableB11, "aggregate strip T delta"); }
  Result<std::int64_t> FirstS() { return Value(kTableB6, "aggregate first S delta"); }
  Result<std::optional<std::int64_t>> NextS() { return DecodeJbig2TableValue(state.reader, kTableB8); }
  // Fails before taking bits if there is nothing to refer to, as for the first symbol of a
  // dictionary without inputs. The id itself is a plain number of fixed width, checked by the
  // caller.
  Result<std::uint32_t> SymbolId(std::uint64_t available) {
    if (available == 0) return MakeErrorResult(MalformedPdf, "JBIG2 Huffman aggregate has no reference symbols");
    return ReadJbig2Bits(state.reader, state.symbol_code_length);
  }
  Result<std::optional<Jbig2Bitmap>> Refine(const Jbig2Bitmap& symbol, std::uint64_t limit) {
    using Refined = std::optional<Jbig2Bitmap>;
    // One raw bit, so unlike in the arithmetic coding no value besides 0 and 1 can occur.
    Result<std::uint32_t> ri = ReadJbig2Bits(state.reader, 1);
    if (!ri) return PropagateError<Refined>(ri);
    if (*ri == 0) return core::MakeValueResult(Refined{});
    Result<std::int64_t> rdw = Value(kTableB15, "aggregate refinement width delta");
    if (!rdw) return PropagateError<Refined>(rdw);
    Result<std::int64_t> rdh = Value(kTableB15, "aggregate refinement height delta");
    if (!rdh) return PropagateError<Refined>(rdh);
    Result<std::int64_t> rdx = Value(kTableB15, "aggregate refinement X delta");
    if (!rdx) return PropagateError<Refined>(rdx);
    Result<std::int64_t> rdy = Value(kTableB15, "aggregate refinement Y delta");
    if (!rdy) return PropagateError<Refined>(rdy);
    // The byte size comes after the four deltas and before the alignment, so it must be read here
    // even if the geometry turns out to be invalid.
    Result<std::int64_t> size = Value(kTableB1, "aggregate refinement bitmap size");
    if (!size) return PropagateError<Refined>(size);
    Jbig2RefinedGeometry geometry;
    const Jbig2GeometryCheck check = ComputeJbig2RefinedGeometry(symbol, *rdw, *rdh, *rdx, *rdy, geometry);
    // The size test also excludes negative values, which the cast to unsigned below would turn
    // into huge ones. Two bytes are the least accepted for the arithmetic data.
    if (check == Jbig2GeometryCheck::kInvalidSize || *size < 2) {
      return MakeErrorResult(MalformedPdf, "JBIG2 Huffman aggregate refinement parameters are invalid");
    }
    if (check == Jbig2GeometryCheck::kOffsetOverflow) {
      return MakeErrorResult(LimitExceeded, "JBIG2 Huffman aggregate reference offset overflows");
    }
    // The reader passes over the stated size, so the next Huffman code is found even if the
    // refinement does not use up all its bytes.
    Result<MqDecoder> decoder = StartFramedRefinement(state.reader, static_cast<std::uint64_t>(*size));
    if (!decoder) return PropagateError<Refined>(decoder);
    Result<Jbig2Bitmap> bitmap = DecodeRefinementRegionBitmap(
        *decoder, state.refinement_contexts, geometry.width, geometry.height, state.sdr_template, false, symbol,
        geometry.reference_dx, geometry.reference_dy, state.rat, limit);
    if (!bitmap) return PropagateError<Refined>(bitmap);
    return core::MakeValueResult(Refined(std::move(*bitmap)));
  }
};

}  // namespace

// Runs the same placement procedure as the arithmetic version with another source of values. Here
// too the budget is only a limit, and the caller deducts the area.
Result<Jbig2Bitmap> DecodeJbig2HuffmanAggregateSymbol(Jbig2HuffmanAggregateState& state, std::uint32_t width,
                                                      std::uint32_t height, std::uint64_t instances) {
  static constexpr AggregateMessages kMessages{"JBIG2 Huffman aggregate dimensions or instance count exceed the limit",
                                               "JBIG2 Huffman aggregate initial T overflows",
                                               "JBIG2 Huffman aggregate T coordinate overflows",
                                               "JBIG2 Huffman aggregate first S coordinate overflows",
                                               "JBIG2 Huffman aggregate S coordinate overflows",
                                               "JBIG2 Huffman aggregate refers to an unavailable symbol",
                                               "JBIG2 Huffman aggregate placement coordinate overflows"};
  HuffmanAggregateCoder coder{state};
  return DecodeAggregate(coder, kMessages, state.pixel_budget, state.input_symbols, state.new_symbols, width, height,
                         instances);
}

namespace {

// Cuts the symbols of one height class from its collective bitmap, given as
// a pixel reader over TOTWIDTH × height.
template <typename PixelAt>
Result<void> CutCollectiveBitmap(const std::vector<std::uint32_t>& widths, std::uint32_t height,
                                 std::uint64_t& pixel_budget, std::vector<Jbig2Bitmap>& new_symbols,
                                 PixelAt&& pixel_at) {
  // Left edge of the current symbol in the collective bitmap. Widths 5 and 7 place the second
  // symbol at columns 5 to 11.
  std::uint64_t column = 0;
  for (std::uint32_t width : widths) {
    const std::uint64_t area = std::uint64_t{width} * height;
    // Symbols are charged one at a time. If a later one fails, the earlier ones stay in
    // new_symbols, so a caller has to give up the dictionary on error.
    if (area > pixel_budget) return MakeErrorResult(LimitExceeded, "JBIG2 Huffman symbols exceed the allocation limit");
    Result<Jbig2Bitmap> symbol = CreateJbig2Bitmap(width, height, pixel_budget);
    if (!symbol) return PropagateError<void>(symbol);
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint8_t* row = symbol->pixels.data() + std::uint64_t{y} * width;
      // Whatever non-zero value the source gives for black is stored as 1.
      for (std::uint32_t x = 0; x < width; ++x) row[x] = pixel_at(column + x, y) ? 1 : 0;
    }
    pixel_budget -= area;
    new_symbols.push_back(std::move(*symbol));
    column += width;
  }
  return core::MakeValueResult();
}

}  // namespace

// Follows the same course as the arithmetic decoder, reading numbers from a bit reader instead.
// Without aggregation a height class first lists its widths and then supplies one collective
// bitmap that is cut into symbols. With aggregation each symbol is decoded as soon as its width is
// known.
Result<Jbig2SymbolDictionary> DecodeJbig2HuffmanSymbolDictionary(std::span<const std::uint8_t> data,
                                                                 Jbig2SymbolList input_symbols, std::uint64_t budget,
                                                                 Jbig2CustomTables custom_tables) {
  if (data.size() < 10) return MakeErrorResult(MalformedPdf, "JBIG2 Huffman symbol dictionary data is truncated");
  if (data[0] >= 32) return MakeErrorResult(MalformedPdf, "JBIG2 symbol dictionary has non-zero reserved flags");
  const unsigned flags = (unsigned{data[0]} << 8) | data[1];
  const bool refagg = (flags >> 1) & 1;
  const unsigned sel_dh = (flags >> 2) & 3;
  const unsigned sel_dw = (flags >> 4) & 3;
  const bool custom_bmsize = (flags >> 6) & 1;
  const bool custom_agginst = (flags >> 7) & 1;
  const bool context_retained = (flags >> 9) & 1;
  const auto sdr_template = static_cast<std::uint8_t>((flags >> 12) & 1);

  // There are no generic template bytes here, because the bitmaps are stored raw or MMR-coded.
  const std::size_t rat_size = refagg && sdr_template == 0 ? 4 : 0;
  const std::size_t header = 2 + rat_size + 8;
  if (data.size() < header)
    return MakeErrorResult(MalformedPdf, "JBIG2 refined Huffman dictionary header is truncated");
  const std::span<const std::int8_t> rat = Jbig2SignedBytes(data.subspan(2, rat_size));

  // The height selector offers standard tables 4 and 5 and the width selector 2 and 3, with 3
  // meaning custom. That leaves 2 without a meaning in both.
  if (sel_dh == 2 || sel_dw == 2) {
    return MakeErrorResult(MalformedPdf, "JBIG2 dictionary has invalid Huffman table-selection flags");
  }
  std::size_t next_custom = 0;
  // The four selections share next_custom and must stay in this order: height, width, bitmap size,
  // instance count. If height and bitmap size are custom, they take the first and the second
  // table.
  Result<Jbig2TableChoice> table_dh = SelectJbig2DictionaryTable(custom_tables, next_custom, sel_dh, 4);
  if (!table_dh) return PropagateError<Jbig2SymbolDictionary>(table_dh);
  Result<Jbig2TableChoice> table_dw = SelectJbig2DictionaryTable(custom_tables, next_custom, sel_dw, 2);
  if (!table_dw) return PropagateError<Jbig2SymbolDictionary>(table_dw);
  // The flag is a single bit, so it is mapped to selector 3 for a custom table or 0 for standard
  // table 1.
  Result<Jbig2TableChoice> table_bmsize =
      SelectJbig2DictionaryTable(custom_tables, next_custom, custom_bmsize ? 3 : 0, 1);
  if (!table_bmsize) return PropagateError<Jbig2SymbolDictionary>(table_bmsize);
  // Each custom selection takes the next referred table whether or not the
  // coding uses it, as the collective-bitmap size does with aggregation: an
  // encoder that sets the instance-count selection without aggregation
  // refers to a table for it, and that table is not a stray.
  Result<Jbig2TableChoice> table_agginst =
      SelectJbig2DictionaryTable(custom_tables, next_custom, custom_agginst ? 3 : 0, 1);
  if (!table_agginst) return PropagateError<Jbig2SymbolDictionary>(table_agginst);
  // A table left over means that the references and the flags disagree, so the assignment above
  // could not be relied on.
  if (next_custom < custom_tables.size()) {
    return MakeErrorResult(MalformedPdf, "JBIG2 dictionary refers to unused custom Huffman tables");
  }

  const std::uint32_t num_exported = ReadJbig2BigEndian32(data, 2 + rat_size);
  const std::uint32_t num_new = ReadJbig2BigEndian32(data, 6 + rat_size);
  if (num_exported > kMaxSymbolCount || num_new > kMaxSymbolCount) {
    return MakeErrorResult(LimitExceeded, "JBIG2 symbol dictionary exceeds the safe symbol-count limit");
  }
  const std::uint64_t total = std::uint64_t{input_symbols.size()} + num_new;
  if (total < num_exported) {
    return MakeErrorResult(MalformedPdf, "JBIG2 symbol dictionary exports more symbols than it defines");
  }
  const std::uint32_t refinement_count = RefinementContextCount(sdr_template);
  {
    // The term of 4 for each new symbol covers the widths list, which holds a 32-bit number for
    // each symbol of a class. The generic and integer contexts of the arithmetic decoder are not
    // needed here and not charged.
    const std::uint64_t terms[] = {32ull * num_new, 4ull * num_new, 32ull * num_exported,
                                   refagg ? 2ull * refinement_count : 0, total};
    for (std::uint64_t term : terms) {
      if (!Charge(budget, term)) {
        return MakeErrorResult(LimitExceeded, "JBIG2 Huffman dictionary exceeds the configured allocation limit");
      }
    }
  }
  std::uint64_t pixel_budget = budget;

  Jbig2SymbolDictionary result;
  result.contexts_retained = context_retained;
  // The export count has to be 0 here as well, so the data after the header can be left unread.
  if (total == 0) return core::MakeValueResult(std::move(result));

  Jbig2BitReader reader{data.subspan(header), 0};
  const std::uint32_t code_length = Jbig2SymbolCodeLength(total);
  // Ids are read into 32 bits. This decoder has not bounded the total itself, so the width is
  // checked instead.
  if (code_length > 32) return MakeErrorResult(LimitExceeded, "JBIG2 aggregate symbol ID is too wide");
  // Shared by all refinements of the dictionary: each one starts a new MQ decoder, but the
  // statistics carry on.
  std::vector<MqContext> refinement_contexts(refagg ? refinement_count : 0, MqContext{});

  std::vector<Jbig2Bitmap> new_symbols;
  new_symbols.reserve(num_new);
  std::vector<std::uint32_t> widths;
  std::int64_t height = 0;
  while (new_symbols.size() < num_new) {
    Result<std::int64_t> dh = DecodeJbig2DictionaryHuffmanValue(reader, *table_dh, "height-class delta");
    if (!dh) return PropagateError<Jbig2SymbolDictionary>(dh);
    std::int64_t next_height = 0;
    // The same rules as in the arithmetic decoder: heights add up over the classes, and a sum out
    // of range is told apart from one that is zero.
    if (!AddInt64(height, *dh, next_height) || next_height < 0 || static_cast<std::uint64_t>(next_height) > kMaxU32) {
      return MakeErrorResult(LimitExceeded, "JBIG2 Huffman symbol height exceeds the supported bound");
    }
    if (next_height < 1) return MakeErrorResult(MalformedPdf, "JBIG2 Huffman symbol height is not positive");
    height = next_height;
    const auto class_height = static_cast<std::uint32_t>(height);
    std::int64_t width = 0;
    std::uint64_t total_width = 0;
    // The list serves one class at a time; leftovers would shift the cuts in the next collective
    // bitmap.
    widths.clear();
    const std::size_t class_start = new_symbols.size();
    for (;;) {
      Result<std::optional<std::int64_t>> dw = DecodeJbig2TableValue(reader, *table_dw);
      if (!dw) return PropagateError<Jbig2SymbolDictionary>(dw);
      if (!dw->has_value()) break;
      // widths counts the symbols of this class that still wait for their pixels. With aggregation
      // it stays empty and new_symbols grows instead, so the sum is right in both cases. A value
      // after the last symbol is an error here, where the arithmetic decoder takes it as the end
      // of the class.
      if (widths.size() + new_symbols.size() >= num_new) {
        return MakeErrorResult(MalformedPdf, "JBIG2 Huffman height class defines too many symbols");
      }
      std::int64_t next_width = 0;
      if (!AddInt64(width, **dw, next_width) || next_width < 0 || static_cast<std::uint64_t>(next_width) > kMaxU32) {
        return MakeErrorResult(LimitExceeded, "JBIG2 Huffman symbol width exceeds the supported bound");
      }
      if (next_width < 1) return MakeErrorResult(MalformedPdf, "JBIG2 Huffman symbol width is not positive");
      width = next_width;
      const auto symbol_width = static_cast<std::uint32_t>(width);
      // The pixels come only after the whole class has been listed, so just the width is noted for
      // now.
      if (!refagg) {
        // The total is later passed to DecodeMmrBitmap as a 32-bit width.
        if (total_width + symbol_width > kMaxU32) {
          return MakeErrorResult(LimitExceeded, "JBIG2 collective bitmap width overflows");
        }
        widths.push_back(symbol_width);
        total_width += symbol_width;
        continue;
      }

      const std::uint64_t area = std::uint64_t{symbol_width} * class_height;
      Result<std::int64_t> count =
          DecodeJbig2DictionaryHuffmanValue(reader, *table_agginst, "aggregate instance count");
      if (!count) return PropagateError<Jbig2SymbolDictionary>(count);
      if (*count < 1) return MakeErrorResult(MalformedPdf, "JBIG2 Huffman aggregate symbol has no instances");
      Result<Jbig2Bitmap> symbol = core::MakeValueResult(Jbig2Bitmap{});
      // The short form for one instance: an id, two offsets and a byte size, with the bitmap
      // taking the size of the symbol being defined.
      if (*count == 1) {
        Result<std::uint32_t> id = ReadJbig2Bits(reader, code_length);
        if (!id) return PropagateError<Jbig2SymbolDictionary>(id);
        if (*id >= input_symbols.size() + new_symbols.size()) {
          return MakeErrorResult(MalformedPdf, "JBIG2 aggregate refers to an unavailable symbol");
        }
        Result<std::int64_t> rdx = DecodeJbig2DictionaryHuffmanValue(reader, kTableB15, "aggregate reference X offset");
        if (!rdx) return PropagateError<Jbig2SymbolDictionary>(rdx);
        Result<std::int64_t> rdy = DecodeJbig2DictionaryHuffmanValue(reader, kTableB15, "aggregate reference Y offset");
        if (!rdy) return PropagateError<Jbig2SymbolDictionary>(rdy);
        Result<std::int64_t> size =
            DecodeJbig2DictionaryHuffmanValue(reader, kTableB1, "aggregate refinement bitmap size");
        if (!size) return PropagateError<Jbig2SymbolDictionary>(size);
        // Excludes negative and tiny sizes before the cast to unsigned, and offsets that the
        // narrowing below would change.
        if (!InI32(*rdx) || !InI32(*rdy) || *size < 2) {
          return MakeErrorResult(MalformedPdf, "JBIG2 aggregate refinement parameters are invalid");
        }
        if (area > pixel_budget) {
          return MakeErrorResult(LimitExceeded, "JBIG2 aggregate symbol exceeds the allocation limit");
        }
        // The arithmetic data has its own aligned block of bytes, after which the Huffman codes
        // resume.
        Result<MqDecoder> decoder = StartFramedRefinement(reader, static_cast<std::uint64_t>(*size));
        if (!decoder) return PropagateError<Jbig2SymbolDictionary>(decoder);
        symbol =
            DecodeRefinementRegionBitmap(*decoder, refinement_contexts, symbol_width, class_height, sdr_template, false,
                                         SymbolAt(input_symbols, new_symbols, *id), static_cast<std::int32_t>(*rdx),
                                         static_cast<std::int32_t>(*rdy), rat, pixel_budget);
      } else {
        if (static_cast<std::uint64_t>(*count) > kMaxU32) {
          return MakeErrorResult(LimitExceeded,
                                 "JBIG2 Huffman aggregate instance count "
                                 "exceeds the supported bound");
        }
        if (area > pixel_budget) {
          return MakeErrorResult(LimitExceeded, "JBIG2 aggregate symbol exceeds the allocation limit");
        }
        // The width of a symbol number is fixed by the dictionary's total
        // symbol count, as for single-instance refinements, with one bit at
        // least so that a dictionary of one symbol still codes its number.
        Jbig2HuffmanAggregateState state{
            pixel_budget, reader, input_symbols, new_symbols, std::max(code_length, 1u), refinement_contexts,
            sdr_template, rat};
        symbol =
            DecodeJbig2HuffmanAggregateSymbol(state, symbol_width, class_height, static_cast<std::uint64_t>(*count));
      }
      if (!symbol) return PropagateError<Jbig2SymbolDictionary>(symbol);
      // Both branches have compared the area with the budget, so this cannot wrap.
      pixel_budget -= area;
      new_symbols.push_back(std::move(*symbol));
    }

    // With aggregation the symbols of the class are already complete and no collective bitmap
    // follows. An empty class is refused because it would bring the loop no further.
    if (refagg) {
      if (new_symbols.size() == class_start) {
        return MakeErrorResult(MalformedPdf, "JBIG2 Huffman height class contains no symbols");
      }
      continue;
    }
    if (widths.empty()) return MakeErrorResult(MalformedPdf, "JBIG2 Huffman height class contains no symbols");
    Result<std::int64_t> size = DecodeJbig2DictionaryHuffmanValue(reader, *table_bmsize, "collective bitmap size");
    if (!size) return PropagateError<Jbig2SymbolDictionary>(size);
    if (*size < 0) return MakeErrorResult(LimitExceeded, "JBIG2 collective bitmap size is out of range");
    // The size code can end within a byte, but the bitmap data starts on a whole one.
    ByteAlignBitReader(reader);
    Result<void> cut = core::MakeValueResult();
    // A size of 0 means an uncompressed bitmap, whose real size follows from the dimensions. With
    // a total width of 13 a row takes 2 bytes, so 10 rows take 20.
    if (*size == 0) {
      const std::uint64_t stride = (total_width + 7) / 8;
      Result<std::span<const std::uint8_t>> bytes = ReadJbig2Bytes(reader, stride * class_height);
      if (!bytes) return PropagateError<Jbig2SymbolDictionary>(bytes);
      const std::span<const std::uint8_t> rows = *bytes;
      // Pixels are packed with the leftmost in the highest bit: column 10 is in byte 1 of its row,
      // shifted down by 5.
      cut = CutCollectiveBitmap(widths, class_height, pixel_budget, new_symbols, [&](std::uint64_t x, std::uint64_t y) {
        return (rows[y * stride + x / 8] >> (7 - x % 8)) & 1;
      });
    } else {
      Result<std::span<const std::uint8_t>> bytes = ReadJbig2Bytes(reader, static_cast<std::uint64_t>(*size));
      if (!bytes) return PropagateError<Jbig2SymbolDictionary>(bytes);
      const std::uint64_t area = total_width * class_height;
      // Tested before decoding, and it allows the subtraction below.
      if (area > pixel_budget) {
        return MakeErrorResult(LimitExceeded, "JBIG2 MMR collective bitmap exceeds the allocation limit");
      }
      Result<Jbig2Bitmap> collective =
          DecodeMmrBitmap(*bytes, static_cast<std::uint32_t>(total_width), class_height, pixel_budget);
      if (!collective) return PropagateError<Jbig2SymbolDictionary>(collective);
      // The collective bitmap and the symbols cut from it exist at the same time, so its area is
      // held back during the cut and returned afterwards. A class of 100x10 pixels needs 2000
      // units for a moment and keeps 1000.
      pixel_budget -= area;
      const Jbig2Bitmap& plane = *collective;
      // The decoded plane has one byte for a pixel and rows of total_width, so no bits need to be
      // unpacked.
      cut = CutCollectiveBitmap(widths, class_height, pixel_budget, new_symbols,
                                [&](std::uint64_t x, std::uint64_t y) { return plane.pixels[y * total_width + x]; });
      pixel_budget += area;
    }
    // Checked only after the budget is restored; on failure the whole dictionary is dropped,
    // including symbols already cut.
    if (!cut) return PropagateError<Jbig2SymbolDictionary>(cut);
  }

  const ExportMessages messages{"JBIG2 Huffman export runs do not make progress",
                                "JBIG2 Huffman dictionary has an invalid export run length",
                                "JBIG2 Huffman export runs select "};
  // The run lengths are read from where the last height class left the reader, using standard
  // table 1. New symbols are moved out of new_symbols here, so nothing may refer to them
  // afterwards.
  Result<std::vector<Jbig2Bitmap>> exported =
      DecodeExports(total, num_exported, input_symbols, new_symbols, pixel_budget, messages,
                    [&] { return DecodeJbig2DictionaryHuffmanValue(reader, kTableB1, "export run length"); });
  if (!exported) return PropagateError<Jbig2SymbolDictionary>(exported);
  result.exported = std::move(*exported);
  return core::MakeValueResult(std::move(result));
}

}  // namespace nxpdf::pdf
