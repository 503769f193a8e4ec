/*
 * Builds one page bitmap from two lists of parsed JBIG2 segments, the globals and the page's own,
 * and returns it as a PNG. Segments are handled in sequence against one shared state:
 * dictionaries, tables and intermediate regions are stored there by segment number, while
 * immediate regions are drawn onto the page at once. A stored result can be used only by segments
 * that come after it. It is charged to a common memory budget, and the charge is returned once the
 * last segment that refers to it has been handled. The first failing segment ends the whole
 * composition with its error.
 */
#include "image/jbig2_page.h"

#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "image/ccitt.h"
#include "image/jbig2_mq.h"
#include "image/jbig2_bitmap.h"
#include "image/jbig2_generic.h"
#include "image/jbig2_halftone.h"
#include "image/jbig2_huffman.h"
#include "image/jbig2_symbols.h"
#include "image/jbig2_text_region.h"

namespace nxpdf::pdf {

namespace {

// Owns nothing: the segment pointer and the data span refer to the caller's segment lists and
// streams, which must outlive the composition.
struct SequencedSegment {
  const Jbig2Segment* segment;
  std::span<const std::uint8_t> data;
};

// Everything one composition keeps: results by segment number, what each
// cost, and the budget left.
struct Composition {
  Jbig2Bitmap page;
  Jbig2PageInfo info;
  // What remains of the limit after the page bitmap and the stored results. Decoders are given
  // this value, or a part of it, as their own limit. It is unsigned, so each amount must be
  // compared with it before it is subtracted.
  std::uint64_t budget = 0;
  // Maps a segment number to the highest sequence index that refers to it. It is filled before the
  // first segment is handled; a number without an entry is one that nothing refers to.
  std::unordered_map<std::uint32_t, std::size_t> last_referrer;
  std::map<std::uint32_t, Jbig2SymbolDictionary> dictionaries;
  std::map<std::uint32_t, std::vector<Jbig2Bitmap>> patterns;
  std::map<std::uint32_t, Jbig2HuffmanTable> tables;
  // Intermediate regions, which are not drawn themselves but wait here as the reference of a later
  // refinement region.
  std::map<std::uint32_t, Jbig2Bitmap> regions;
  // Has one entry for each stored result, even when its cost is 0, because the release step finds
  // results through this map alone. A result stored without a charge would stay until the end of
  // the composition.
  std::map<std::uint32_t, std::uint64_t> charges;
  std::optional<std::uint32_t> last_stripe_end;

  // The caller must have checked that the amount is at most the budget, otherwise the subtraction
  // wraps to a huge allowance. Segment numbers must be unique: a second charge under one number
  // would overwrite the first, and that amount would never be returned.
  void Charge(std::uint32_t number, std::uint64_t amount) {
    charges[number] = amount;
    budget -= amount;
  }
};

// Drops every stored result that no segment at or after `position` refers
// to, and returns its charge to the budget.
void ReleaseUnreferencedResults(Composition& c, std::size_t position) {
  // If segment 7 is last referred to from index 5, it is kept at positions up to 5 and dropped at
  // position 6. A result that nothing refers to goes at the first call after it was stored.
  for (auto it = c.charges.begin(); it != c.charges.end();) {
    const auto last = c.last_referrer.find(it->first);
    if (last != c.last_referrer.end() && last->second >= position) {
      ++it;
      continue;
    }
    // A number is a key in only one of the four maps, and erasing an absent key does nothing, so
    // the kind of result need not be known here.
    c.dictionaries.erase(it->first);
    c.patterns.erase(it->first);
    c.tables.erase(it->first);
    c.regions.erase(it->first);
    c.budget += it->second;
    it = c.charges.erase(it);
  }
}

// One unit per pixel, as elsewhere in the budget: two 16 by 16 bitmaps give 512. Widening the
// width first keeps each product in 64 bits.
std::uint64_t PixelSum(std::span<const Jbig2Bitmap> bitmaps) {
  std::uint64_t sum = 0;
  for (const Jbig2Bitmap& b : bitmaps) sum += std::uint64_t{b.width} * b.height;
  return sum;
}

// The region's own operator counts only when the page information allows overriding; otherwise the
// page's default operator is used. The coordinates arrive as raw 32-bit fields and are read as
// signed, so 0xFFFFFFFF means -1, one pixel left of or above the page.
core::Result<void> Place(Composition& c, const Jbig2Bitmap& region, std::uint32_t x, std::uint32_t y,
                         std::uint8_t region_operator) {
  const std::uint8_t op = c.info.operator_overridden ? region_operator : c.info.default_operator;
  return CombineJbig2Bitmap(c.page, region, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), op);
}

// The referred-to dictionaries and tables of a symbol dictionary or text
// region, and its input symbols as pointers into the dictionaries, in the
// order of referral: no pixel is copied, however many dictionaries there are.
struct SymbolInputs {
  std::vector<const Jbig2HuffmanTable*> tables;
  const Jbig2SymbolDictionary* last_dictionary = nullptr;
  std::vector<const Jbig2Bitmap*> symbols;
  // The pixels of the symbols when they come from two or more dictionaries;
  // the decoder's budget is reduced by them.
  std::uint64_t pixel_sum = 0;
};

// Sorts the referred segments into dictionaries and tables, then lists the symbols. The returned
// pointers lead into the maps of the composition. They stay valid while entries are added to a
// std::map, but not after the entry they point into is released, so they may be used only while
// the current segment is handled.
core::Result<SymbolInputs> GatherSymbols(const Composition& c, const Jbig2Segment& segment, const char* unavailable,
                                         const char* count_overflow, const char* pixels_exceed) {
  SymbolInputs inputs;
  std::vector<const Jbig2SymbolDictionary*> dictionaries;
  for (std::uint32_t number : segment.referred) {
    if (auto d = c.dictionaries.find(number); d != c.dictionaries.end()) {
      dictionaries.push_back(&d->second);
      inputs.last_dictionary = &d->second;
    } else if (auto t = c.tables.find(number); t != c.tables.end()) {
      inputs.tables.push_back(&t->second);
    } else {
      // Reached for a number that has not been decoded yet, has already been released, or belongs
      // to another kind of result, such as a pattern dictionary.
      return core::MakeErrorResult(core::MalformedPdf, unavailable);
    }
  }
  std::uint64_t count = 0;
  std::uint64_t pixels = 0;
  for (const Jbig2SymbolDictionary* d : dictionaries) {
    const std::uint64_t more = d->exported.size();
    if (count > std::numeric_limits<std::uint64_t>::max() - more) {
      return core::MakeErrorResult(core::LimitExceeded, count_overflow);
    }
    count += more;
    // Only two or more dictionaries are counted, and one that is referred to twice counts twice,
    // just as its symbols are listed twice.
    if (dictionaries.size() >= 2) {
      const std::uint64_t sum = PixelSum(d->exported);
      // Subtracting on the right avoids an overflowing sum. With a budget of 100, 70 pixels so far
      // and 40 more, 70 is greater than 60 and the call fails. This also keeps the final sum
      // within the budget, so callers can subtract it without wrapping.
      if (sum > c.budget || pixels > c.budget - sum) return core::MakeErrorResult(core::LimitExceeded, pixels_exceed);
      pixels += sum;
    }
  }
  inputs.symbols.reserve(static_cast<std::size_t>(count));
  for (const Jbig2SymbolDictionary* d : dictionaries) {
    for (const Jbig2Bitmap& symbol : d->exported) inputs.symbols.push_back(&symbol);
  }
  inputs.pixel_sum = pixels;
  return core::MakeValueResult(std::move(inputs));
}

core::Result<void> HandleSymbolDictionary(Composition& c, const SequencedSegment& s) {
  auto inputs = GatherSymbols(c, *s.segment, "JBIG2 symbol dictionary refers to an unavailable segment",
                              "JBIG2 imported symbol count overflows", "JBIG2 imported symbols exceed the configured limit");
  if (!inputs) return core::PropagateError<void>(inputs);
  // The imported pixels narrow the limit only for this one decode; the shared budget is not
  // touched by them.
  const std::uint64_t budget = c.budget - inputs->pixel_sum;
  // The low bit of the second flag byte selects Huffman coding. Data too short to hold that byte
  // goes to the arithmetic decoder, which then has to report it.
  const bool huffman = s.data.size() > 1 && (s.data[1] & 1) != 0;
  auto dictionary = huffman ? DecodeJbig2HuffmanSymbolDictionary(s.data, inputs->symbols, budget, inputs->tables)
                            : DecodeJbig2SymbolDictionary(s.data, inputs->symbols, budget, inputs->last_dictionary);
  if (!dictionary) return core::PropagateError<void>(dictionary);
  // Adaptive contexts kept with the dictionary cost 2 each on top of the pixels. Ten 16 by 16
  // symbols and 1024 contexts cost 2560 + 2048 = 4608.
  const std::uint64_t charge = PixelSum(dictionary->exported) +
                               2 * (std::uint64_t{dictionary->generic_contexts.size()} +
                                    dictionary->refinement_contexts.size());
  if (charge > c.budget) return core::MakeErrorResult(core::LimitExceeded, "JBIG2 dictionaries exceed the configured limit");
  c.dictionaries[s.segment->number] = std::move(*dictionary);
  c.Charge(s.segment->number, charge);
  return core::MakeValueResult();
}

// Ends the handling of text, halftone and generic regions. An immediate region is drawn and leaves
// no lasting charge. An intermediate one is moved into the store, so its bitmap must not be used
// by the caller afterwards.
core::Result<void> KeepOrPlace(Composition& c, const Jbig2Segment& segment, bool intermediate,
                               Jbig2DecodedRegion& region, const char* intermediate_limit) {
  if (!intermediate) return Place(c, region.bitmap, region.x, region.y, region.combination_operator);
  // Taken before the move below, after which the region's bitmap can no longer be relied on for
  // its size.
  const std::uint64_t pixels = std::uint64_t{region.bitmap.width} * region.bitmap.height;
  if (pixels > c.budget) return core::MakeErrorResult(core::LimitExceeded, intermediate_limit);
  c.regions[segment.number] = std::move(region.bitmap);
  c.Charge(segment.number, pixels);
  return core::MakeValueResult();
}

core::Result<void> HandleTextRegion(Composition& c, const SequencedSegment& s) {
  auto inputs = GatherSymbols(c, *s.segment, "JBIG2 text region refers to an unavailable segment",
                              "JBIG2 text-region symbol count overflows",
                              "JBIG2 text-region symbols exceed the configured limit");
  if (!inputs) return core::PropagateError<void>(inputs);
  const std::uint64_t budget = c.budget - inputs->pixel_sum;
  // The region header fills bytes 0 to 16 and the text flags bytes 17 and 18, so the Huffman bit
  // is the lowest bit of byte 18.
  const bool huffman = s.data.size() > 18 && (s.data[18] & 1) != 0;
  auto region = huffman ? DecodeJbig2HuffmanTextRegion(s.data, inputs->symbols, budget, inputs->tables)
                        : DecodeJbig2TextRegion(s.data, inputs->symbols, budget);
  if (!region) return core::PropagateError<void>(region);
  return KeepOrPlace(c, *s.segment, s.segment->type == 4, *region,
                     "JBIG2 intermediate text regions exceed the configured limit");
}

core::Result<void> HandleTable(Composition& c, const SequencedSegment& s) {
  if (!s.segment->referred.empty()) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 Huffman table segment refers to other segments");
  }
  auto table = ParseJbig2HuffmanTableSegment(s.data, c.budget);
  if (!table) return core::PropagateError<void>(table);
  // Each table line is counted as 24, so a table of 10 lines costs 240.
  const std::uint64_t charge = 24 * std::uint64_t{table->lines.size()};
  if (charge > c.budget) return core::MakeErrorResult(core::LimitExceeded, "JBIG2 Huffman tables exceed the configured limit");
  c.tables[s.segment->number] = std::move(*table);
  c.Charge(s.segment->number, charge);
  return core::MakeValueResult();
}

core::Result<void> HandlePatternDictionary(Composition& c, const SequencedSegment& s) {
  if (!s.segment->referred.empty()) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 pattern dictionary refers to other segments");
  }
  auto patterns = DecodeJbig2PatternDictionary(s.data, c.budget);
  if (!patterns) return core::PropagateError<void>(patterns);
  // The fixed 32 per pattern makes many tiny patterns count for more than their pixels: 100
  // patterns of 8 by 8 cost 6400 + 3200 = 9600.
  const std::uint64_t charge = PixelSum(*patterns) + 32 * std::uint64_t{patterns->size()};
  if (charge > c.budget) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 pattern dictionaries exceed the configured limit");
  }
  c.patterns[s.segment->number] = std::move(*patterns);
  c.Charge(s.segment->number, charge);
  return core::MakeValueResult();
}

core::Result<void> HandleHalftoneRegion(Composition& c, const SequencedSegment& s) {
  if (s.segment->referred.size() != 1) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 halftone region must refer to one pattern dictionary");
  }
  // The lookup is limited to pattern dictionaries, so a reference to any other kind of segment
  // fails here as well. The entry stays alive during the decode, because results are released only
  // between segments.
  const auto found = c.patterns.find(s.segment->referred[0]);
  if (found == c.patterns.end()) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 halftone pattern dictionary is unavailable");
  }
  auto region = DecodeJbig2HalftoneRegion(s.data, found->second, c.budget);
  if (!region) return core::PropagateError<void>(region);
  return KeepOrPlace(c, *s.segment, s.segment->type == 20, *region,
                     "JBIG2 intermediate halftone regions exceed the configured limit");
}

core::Result<void> HandleGenericRegion(Composition& c, const SequencedSegment& s) {
  if (!s.segment->referred.empty()) {
    return core::MakeErrorResult(core::Unsupported, "JBIG2 generic region refers to external segments");
  }
  // 17 bytes of region header, one byte of flags and at least one byte after them. The fixed
  // indexes below rely on this check.
  if (s.data.size() < 19) return core::MakeErrorResult(core::MalformedPdf, "JBIG2 generic region data is truncated");
  // Rejects the operator values 5 to 7 and, in the same comparison, any set bit above the operator
  // field.
  if (s.data[16] > 4) return core::MakeErrorResult(core::MalformedPdf, "JBIG2 generic region has invalid segment flags");
  const std::uint32_t width = ReadJbig2BigEndian32(s.data, 0);
  // A non-zero row count comes from a region of unknown length and replaces the height in the
  // header, which was written before the real number of rows was known.
  const std::uint32_t height = s.segment->row_count != 0 ? s.segment->row_count : ReadJbig2BigEndian32(s.data, 4);
  // The MMR decoder gets only the coded data after the 18 header bytes, while the arithmetic
  // decoder gets the whole segment and reads its remaining header fields itself.
  auto bitmap = (s.data[17] & 1) != 0 ? DecodeMmrBitmap(s.data.subspan(18), width, height, c.budget)
                                       : DecodeJbig2GenericRegion(s.data, width, height, c.budget);
  if (!bitmap) return core::PropagateError<void>(bitmap);
  Jbig2DecodedRegion region{std::move(*bitmap), ReadJbig2BigEndian32(s.data, 8), ReadJbig2BigEndian32(s.data, 12),
                            static_cast<std::uint8_t>(s.data[16] & 7)};
  return KeepOrPlace(c, *s.segment, s.segment->type == 36, region,
                     "JBIG2 intermediate generic regions exceed the configured limit");
}

// Decodes a bitmap as a correction of a reference, which is either a stored intermediate region
// or, when nothing is referred to, the page as drawn so far. All the checks on size and budget
// come before the contexts are allocated and decoding starts.
core::Result<void> HandleRefinementRegion(Composition& c, const SequencedSegment& s) {
  const Jbig2Segment& segment = *s.segment;
  if (s.data.size() < 18) return core::MakeErrorResult(core::MalformedPdf, "JBIG2 generic refinement region is truncated");
  const std::uint8_t region_flags = s.data[16];
  if (region_flags > 4) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 refinement region has invalid segment flags");
  }
  const std::uint8_t flags = s.data[17];
  if (flags > 3) return core::MakeErrorResult(core::MalformedPdf, "JBIG2 refinement region has reserved flags set");
  const auto gr_template = static_cast<std::uint8_t>(flags & 1);
  const bool tpgron = (flags & 2) != 0;
  // Template 0 has two adaptive pixels of two signed bytes each, and template 1 has none. With the
  // 2 bytes that the arithmetic decoder needs to start, the segment must hold at least 24 or 20
  // bytes.
  const std::size_t at_count = gr_template == 0 ? 4 : 0;
  if (s.data.size() < 18 + at_count + 2) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 refinement arithmetic data is truncated");
  }
  const std::uint32_t width = ReadJbig2BigEndian32(s.data, 0);
  const std::uint32_t height = ReadJbig2BigEndian32(s.data, 4);
  const auto x = static_cast<std::int32_t>(ReadJbig2BigEndian32(s.data, 8));
  const auto y = static_cast<std::int32_t>(ReadJbig2BigEndian32(s.data, 12));
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > c.budget) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 refinement region exceeds the allocation limit");
  }
  Jbig2Bitmap page_reference;
  const Jbig2Bitmap* reference = nullptr;
  std::uint64_t reference_pixels = 0;
  if (segment.referred.empty()) {
    // Type 40 is the intermediate form, which must name its reference. Refining the page itself is
    // accepted only for an immediate region that replaces what it covers.
    if (segment.type == 40 || (region_flags & 7) != kJbig2Replace) {
      return core::MakeErrorResult(core::MalformedPdf, "JBIG2 page-buffer refinement must be immediate and use REPLACE");
    }
    auto created = CreateJbig2Bitmap(width, height, c.budget);
    if (!created) return core::PropagateError<void>(created);
    page_reference = std::move(*created);
    // Shifts the page so that the region's corner falls on (0, 0): for a region at (10, 20), page
    // pixel (10, 20) lands at the origin of the reference. The copy lets the decoder use zero
    // offsets. Negating in 64 bits matters because the lowest 32-bit value has no positive
    // counterpart.
    auto copied = CombineJbig2Bitmap(page_reference, c.page, -std::int64_t{x}, -std::int64_t{y}, kJbig2Replace);
    if (!copied) return copied;
    reference = &page_reference;
    // Only this temporary copy is counted here. A stored region was already charged when it was
    // kept, so its count stays 0.
    reference_pixels = pixels;
  } else if (segment.referred.size() == 1) {
    const auto found = c.regions.find(segment.referred[0]);
    if (found == c.regions.end()) {
      return core::MakeErrorResult(core::MalformedPdf, "JBIG2 refinement reference bitmap is unavailable");
    }
    reference = &found->second;
  } else {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 refinement region must refer to one bitmap");
  }
  const std::uint64_t n = kJbig2RefinementContexts[gr_template];
  // Checks reference, contexts at 2 bytes each and output together, subtracting step by step so
  // that nothing wraps. With a budget of 10000, a reference of 3000 and 1024 contexts, 4952 remain
  // and a region of 5000 pixels is refused.
  if (c.budget < reference_pixels || c.budget - reference_pixels < 2 * n ||
      c.budget - reference_pixels - 2 * n < pixels) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 refinement working set exceeds the allocation limit");
  }
  MqDecoder decoder = InitMqDecoder(s.data.subspan(18 + at_count));
  if (!decoder.ready) return core::MakeErrorResult(core::MalformedPdf, decoder.error);
  std::vector<MqContext> contexts(static_cast<std::size_t>(n));
  auto bitmap = DecodeRefinementRegionBitmap(decoder, contexts, width, height, gr_template, tpgron, *reference, 0, 0,
                                             Jbig2SignedBytes(s.data.subspan(18, at_count)),
                                             c.budget - 2 * n - reference_pixels);
  if (!bitmap) return core::PropagateError<void>(bitmap);
  if (segment.type == 40) {
    c.regions[segment.number] = std::move(*bitmap);
    // The pixel count was compared with the budget near the top, and the budget has not changed
    // since, so this charge cannot wrap.
    c.Charge(segment.number, pixels);
    return core::MakeValueResult();
  }
  return Place(c, *bitmap, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), region_flags & 7);
}

// Checks the stripe marks and records the last one, but draws nothing. End rows must rise strictly
// and stay below the page height: on a page of 200 rows, 99 followed by 199 passes, while 99
// followed by 99 or an end row of 200 fails.
core::Result<void> HandleEndOfStripe(Composition& c, const SequencedSegment& s) {
  if (!c.info.striped || s.data.size() != 4) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 end-of-stripe segment is invalid for this page");
  }
  const std::uint32_t end = ReadJbig2BigEndian32(s.data, 0);
  if (end >= c.page.height || (c.last_stripe_end && end <= *c.last_stripe_end)) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 stripe endpoints are out of order or out of bounds");
  }
  c.last_stripe_end = end;
  return core::MakeValueResult();
}

// Picks the handler by segment type. A type without a case fails the whole page instead of being
// passed over, since the picture could otherwise lack content without notice.
core::Result<void> HandleSegment(Composition& c, const SequencedSegment& s) {
  switch (s.segment->type) {
    // These types draw nothing. Page information (48) has been read before the loop starts, and
    // end of page (49) does not stop the loop, so segments after it are still handled.
    case 48:
    case 49:
    case 51:
    case 52:
    case 62:
      return core::MakeValueResult();
    case 50:
      return HandleEndOfStripe(c, s);
    case 53:
      return HandleTable(c, s);
    case 0:
      return HandleSymbolDictionary(c, s);
    case 4:
    case 6:
    case 7:
      return HandleTextRegion(c, s);
    case 16:
      return HandlePatternDictionary(c, s);
    case 20:
    case 22:
    case 23:
      return HandleHalftoneRegion(c, s);
    case 36:
    case 38:
    case 39:
      return HandleGenericRegion(c, s);
    case 40:
    case 42:
    case 43:
      return HandleRefinementRegion(c, s);
    default:
      return core::MakeErrorResult(core::Unsupported, "JBIG2 composed page uses a segment type that is not decoded yet");
  }
}

}  // namespace

// Checks the page header against the size that the PDF image gives and unpacks its flags. The
// unknown height 0xFFFFFFFF is accepted only on a striped page; the composition uses the caller's
// height in either case.
core::Result<Jbig2PageInfo> ParseJbig2PageInformation(std::span<const std::uint8_t> data, std::uint32_t width,
                                                      std::uint32_t height) {
  if (data.size() < 19) return core::MakeErrorResult(core::MalformedPdf, "JBIG2 page-information segment is truncated");
  const bool striped = (data[17] & 0x80) != 0;
  const std::uint32_t page_width = ReadJbig2BigEndian32(data, 0);
  const std::uint32_t page_height = ReadJbig2BigEndian32(data, 4);
  // A striped page may leave its height unknown or state it; an unstriped
  // one must state it.
  const bool height_ok = page_height == height || (striped && page_height == 0xFFFFFFFF);
  if (page_width != width || !height_ok) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 page dimensions disagree with the PDF image");
  }
  const std::uint8_t flags = data[16];
  if (flags & 0x80) return core::MakeErrorResult(core::MalformedPdf, "JBIG2 page information has a non-zero reserved flag");
  Jbig2PageInfo info;
  // With flags 0x4C, bit 2 sets the default pixel, bit 6 allows overriding, and bits 3 and 4 give
  // operator 1.
  info.default_pixel = (flags & 4) != 0;
  info.operator_overridden = (flags & 0x40) != 0;
  info.default_operator = (flags >> 3) & 3;
  info.striped = striped;
  // The top bit of byte 17 is the striped mark and the other 15 bits are the size: bytes 0x81 0x00
  // mean striped with a maximum of 256 rows.
  info.max_stripe_size = static_cast<std::uint16_t>((data[17] & 0x7F) << 8 | data[18]);
  return core::MakeValueResult(info);
}

// Replaces any earlier decoded samples, one output byte for each input byte. The complement is
// computed as an int, and the cast keeps its low 8 bits, so 0 becomes 255.
void StoreInvertedSamples(std::span<const std::uint8_t> grey, EncodedImage& image) {
  image.decoded_samples.resize(grey.size());
  for (std::size_t i = 0; i < grey.size(); ++i) image.decoded_samples[i] = static_cast<std::uint8_t>(~grey[i]);
}

// Reads the page information, reserves the page, puts both streams in one sequence, runs the
// handlers and encodes the result. The offset and length of each segment must lie inside its
// stream, because subspan does not check them.
core::Result<EncodedImage> ComposeJbig2Page(std::span<const std::uint8_t> globals,
                                            std::span<const std::uint8_t> page_data,
                                            std::span<const Jbig2Segment> globals_segments,
                                            std::span<const Jbig2Segment> page_segments, std::uint32_t width,
                                            std::uint32_t height, bool polarity, std::uint64_t limit,
                                            bool keep_samples) {
  const Jbig2Segment* info_segment = nullptr;
  // Only the page's own segments are searched, and exactly one must be found. A page-information
  // segment among the globals does not count.
  for (const Jbig2Segment& segment : page_segments) {
    if (segment.type != 48) continue;
    if (info_segment != nullptr) {
      return core::MakeErrorResult(core::MalformedPdf, "JBIG2 page has multiple page-information segments");
    }
    info_segment = &segment;
  }
  if (info_segment == nullptr) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 composed page has no page-information segment");
  }
  Composition c;
  auto info = ParseJbig2PageInformation(
      page_data.subspan(static_cast<std::size_t>(info_segment->data_offset), info_segment->data_length), width, height);
  if (!info) return core::PropagateError<EncodedImage>(info);
  c.info = *info;
  const std::uint64_t page_pixels = std::uint64_t{width} * height;
  if (page_pixels > limit) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 page bitmap exceeds the configured limit");
  }
  auto page = CreateJbig2Bitmap(width, height, limit);
  if (!page) return core::PropagateError<EncodedImage>(page);
  c.page = std::move(*page);
  FillJbig2Bitmap(c.page, c.info.default_pixel ? 1 : 0);
  // Cannot wrap, because a page larger than the limit was refused above. The page keeps its share
  // until the end.
  c.budget = limit - page_pixels;

  std::vector<SequencedSegment> sequence;
  sequence.reserve(globals_segments.size() + page_segments.size());
  std::unordered_set<std::uint32_t> numbers;
  auto add = [&](std::span<const Jbig2Segment> segments, std::span<const std::uint8_t> stream) {
    for (const Jbig2Segment& segment : segments) {
      // Results, charges and last referrers are all keyed by number across both streams, so a
      // repeated number would make references ambiguous and mix up the budget.
      if (!numbers.insert(segment.number).second) return false;
      sequence.push_back({&segment, stream.subspan(static_cast<std::size_t>(segment.data_offset), segment.data_length)});
    }
    return true;
  };
  // Globals go first, so the page's segments can refer to their results.
  if (!add(globals_segments, globals) || !add(page_segments, page_data)) {
    return core::MakeErrorResult(core::MalformedPdf, "JBIG2 streams contain duplicate segment numbers");
  }
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    // Later indexes overwrite earlier ones: if segments at indexes 2 and 5 refer to number 7, the
    // entry ends as 5.
    for (std::uint32_t referred : sequence[i].segment->referred) c.last_referrer[referred] = i;
  }
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    // Runs before the handler so that the budget of results no longer needed is available to this
    // segment. Whatever it refers to is kept, since its own index counts as a use.
    ReleaseUnreferencedResults(c, i);
    auto handled = HandleSegment(c, sequence[i]);
    if (!handled) return core::PropagateError<EncodedImage>(handled);
  }
  // No index reaches the sequence size, so this drops every stored result and frees its memory
  // before the samples and the PNG are made. Both of those steps get the full limit, not the
  // remaining budget.
  ReleaseUnreferencedResults(c, sequence.size());

  auto grey = MakeJbig2GraySamples(c.page, polarity, limit);
  if (!grey) return core::PropagateError<EncodedImage>(grey);
  auto png = EncodePng(width, height, 1, *grey, limit);
  if (!png) return core::PropagateError<EncodedImage>(png);
  EncodedImage image;
  image.encoded_bytes = std::move(*png);
  image.extension = "png";
  image.media_type = "image/png";
  if (keep_samples) StoreInvertedSamples(*grey, image);
  return core::MakeValueResult(std::move(image));
}

}  // namespace nxpdf::pdf
