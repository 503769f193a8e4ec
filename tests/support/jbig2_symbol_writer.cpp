/*
 * Encodes JBIG2 symbol dictionaries and text regions as segment data, with either arithmetic or
 * Huffman coding. Both entry points write the header fields first and then the coded body.
 * PlanStrips turns placed instances into one sequence of strip values, which the arithmetic and
 * Huffman strip writers each translate into their own codes, so the two forms share the same
 * geometry. A dictionary appends each symbol to its running lists once it is coded, which lets
 * later symbols refer to it by number. ArithCoder keeps one encoder and the adaptive contexts,
 * while in Huffman mode refinements are separate byte-aligned streams inside the bit stream.
 */
#include "jbig2_symbol_writer.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "jbig2_writer.h"

namespace nxpdf::test {
namespace {

// Rounds towards minus infinity where plain division rounds towards zero: -3 gives -2, not -1.
// Refinement offsets depend on this when a symbol shrinks by an odd amount.
std::int64_t FloorHalf(std::int64_t value) { return value >= 0 ? value / 2 : -((1 - value) / 2); }

// Rounds down for negative a and needs a positive b. With strips of 4, T = -1 belongs to strip -1,
// which keeps the offset within the strip from going negative.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((b - 1 - a) / b); }

// Where an instance goes in coded terms: its strip coordinate T, the CURS
// value before it and the advance of CURS over it.
struct Placement {
  std::int64_t t;
  std::int64_t s;
  // One less than the extent along S, so s + advance is the instance's last column, or its last
  // row when transposed.
  std::int64_t advance;
};

Placement PlacementOf(const SymbolInstance& instance, const Jbig2Bitmap& symbol, bool transposed,
                      std::uint8_t ref_corner) {
  // A refined instance is placed by the size of its refined bitmap, since that is what ends up on
  // the page.
  const Jbig2Bitmap& shape = instance.refinement ? instance.refinement->bitmap : symbol;
  const std::int64_t w = shape.width;
  const std::int64_t h = shape.height;
  const bool right = ref_corner == 2 || ref_corner == 3;
  const bool bottom = ref_corner == 0 || ref_corner == 2;
  // Instance x and y are the top left pixel, and T is the edge named by the reference corner. With
  // y 10, height 8 and corner 0, T is 17. Transposing swaps the axes: T then comes from x and S
  // from y.
  if (!transposed) return {bottom ? instance.y + h - 1 : instance.y, instance.x, w - 1};
  return {right ? instance.x + w - 1 : instance.x, instance.y, h - 1};
}

// The coded quantities of one text region (or aggregate symbol), in order.
struct StripValue {
  enum Kind { InitialT, StripDelta, FirstS, NextS, EndStrip, Instance };
  Kind kind;
  std::int64_t value = 0;
  // Offset of T inside its strip, from 0 to the strip size minus one; set for Instance steps.
  std::int64_t curt = 0;
  // Points into the caller's instance list, which must outlive the plan; null for the other kinds.
  const SymbolInstance* instance = nullptr;
};

// Groups consecutive instances that fall in the same strip and keeps the caller's order. With
// strips of 4, a first instance at T 9 gives strip 2, a StripDelta of 3 and a curt of 1. Instances
// should come sorted by strip, because stepping back yields a negative delta. An empty list yields
// just the InitialT value.
std::vector<StripValue> PlanStrips(std::span<const SymbolInstance> instances,
                                   std::span<const Jbig2Bitmap* const> symbols, unsigned log_strips, bool transposed,
                                   std::uint8_t ref_corner, std::int64_t ds_offset) {
  const std::int64_t strips = std::int64_t{1} << log_strips;
  std::vector<StripValue> plan;
  // Strip coordinates start one strip above zero: the initial value 1 is
  // what every standard strip-delta table can code.
  plan.push_back({StripValue::InitialT, 1});
  // Matches the initial value 1 queued above, so a first instance in strip 0 gets a delta of 1
  // rather than 0.
  std::int64_t strip = -1;
  std::int64_t first_s = 0;
  std::int64_t cur_s = 0;
  bool open = false;
  for (const SymbolInstance& instance : instances) {
    const Placement place = PlacementOf(instance, *symbols[instance.id], transposed, ref_corner);
    const std::int64_t instance_strip = FloorDiv(place.t, strips);
    if (!open || instance_strip != strip) {
      if (open) plan.push_back({StripValue::EndStrip});
      plan.push_back({StripValue::StripDelta, instance_strip - strip});
      strip = instance_strip;
      // Relative to the first S of the previous strip, not to where that strip ended; hence
      // first_s and cur_s are tracked separately.
      plan.push_back({StripValue::FirstS, place.s - first_s});
      first_s = place.s;
      open = true;
    } else {
      // Measured from the last pixel of the previous instance. After S 10 with width 8, cur_s is
      // 17; a next S of 20 with ds_offset 2 is coded as 1.
      plan.push_back({StripValue::NextS, place.s - cur_s - ds_offset});
    }
    plan.push_back({StripValue::Instance, 0, place.t - strip * strips, &instance});
    cur_s = place.s + place.advance;
  }
  if (open) plan.push_back({StripValue::EndStrip});
  return plan;
}

// Numbers run through the input symbols first and then the new ones in coding order: with 3
// inputs, id 4 is news[1]. A symbol not coded yet is refused, since a decoder wouldn't have it
// either.
const Jbig2Bitmap& SymbolNumbered(const SymbolDictionaryRequest& request, const std::vector<const Jbig2Bitmap*>& news,
                                  std::uint32_t id) {
  if (id < request.inputs.size()) return *request.inputs[id];
  if (id - request.inputs.size() >= news.size()) throw std::logic_error("symbol refers to a later symbol");
  return *news[id - request.inputs.size()];
}

// Runs alternate between symbols left out and symbols exported, starting with those left out. The
// default {0, total} therefore skips none and exports all.
std::vector<std::uint32_t> ExportRuns(const SymbolDictionaryRequest& request, std::uint64_t total) {
  if (!request.export_runs.empty()) return request.export_runs;
  return {0, static_cast<std::uint32_t>(total)};
}

void EncodeArithStrips(ArithCoder& coder, std::span<const SymbolInstance> instances,
                       std::span<const Jbig2Bitmap* const> symbols, unsigned log_strips, bool transposed,
                       std::uint8_t ref_corner, std::int64_t ds_offset, bool refine, unsigned code_length,
                       std::uint8_t r_template, std::span<const std::int8_t> rat) {
  // Each kind of step has its own integer contexts in the coder, so the choice of context below is
  // part of the format: using another one would desynchronise a decoder.
  for (const StripValue& step : PlanStrips(instances, symbols, log_strips, transposed, ref_corner, ds_offset)) {
    switch (step.kind) {
      case StripValue::InitialT:
      case StripValue::StripDelta:
        coder.Integer(coder.iadt, step.value);
        break;
      case StripValue::FirstS:
        coder.Integer(coder.iafs, step.value);
        break;
      case StripValue::NextS:
        coder.Integer(coder.iads, step.value);
        break;
      case StripValue::EndStrip:
        // The end marker shares the contexts of NextS, because a reader expecting the next S can't
        // know in advance that the strip is over.
        coder.Integer(coder.iads, std::nullopt);
        break;
      case StripValue::Instance: {
        // Strips of height 1 leave no choice of offset, so nothing is coded for it.
        if (log_strips > 0) coder.Integer(coder.iait, step.curt);
        const SymbolInstance& instance = *step.instance;
        coder.Iaid(coder.iaid, code_length, instance.id);
        if (!refine) break;
        // Once refinement is enabled, each instance carries this flag, including the ones that are
        // not refined.
        coder.Integer(coder.iari, instance.refinement ? 1 : 0);
        if (!instance.refinement) break;
        const InstanceRefinement& r = *instance.refinement;
        coder.Integer(coder.iardw, r.rdw);
        coder.Integer(coder.iardh, r.rdh);
        coder.Integer(coder.iardx, r.rdx);
        coder.Integer(coder.iardy, r.rdy);
        // The reference is shifted by half the size change plus the explicit offset. An rdw of -3
        // with rdx 1 gives -2 + 1 = -1.
        coder.Refinement(r.bitmap, *symbols[instance.id], FloorHalf(r.rdw) + r.rdx, FloorHalf(r.rdh) + r.rdy,
                         r_template, rat, coder.refinement);
        break;
      }
    }
  }
}

// A refinement coded on its own MQ stream, as Huffman coding frames it.
std::vector<std::uint8_t> FramedRefinement(const Jbig2Bitmap& target, const Jbig2Bitmap& reference, std::int64_t dx,
                                           std::int64_t dy, std::uint8_t tmpl, std::span<const std::int8_t> rat,
                                           ArithCoder::Contexts& contexts) {
  // A new coder starts a new byte stream for each refinement, but the contexts come from the
  // caller, so the adapted statistics carry over to the next one.
  ArithCoder coder;
  coder.Refinement(target, reference, dx, dy, tmpl, rat, contexts);
  return coder.Finish();
}

// Both users fill this by position, so the member order must match their initialiser lists.
struct HuffmanTextTables {
  HuffmanCodeTable fs, ds, dt, rdw, rdh, rdx, rdy, rsize;
};

void WriteHuffmanRefinement(BitWriter& writer, const HuffmanTextTables& tables, const InstanceRefinement& r,
                            const Jbig2Bitmap& symbol, std::uint8_t tmpl, std::span<const std::int8_t> rat,
                            ArithCoder::Contexts& contexts) {
  // Encoded before anything is written, because the byte count goes into the bit stream ahead of
  // the bytes.
  const std::vector<std::uint8_t> bytes =
      FramedRefinement(r.bitmap, symbol, FloorHalf(r.rdw) + r.rdx, FloorHalf(r.rdh) + r.rdy, tmpl, rat, contexts);
  WriteHuffmanValue(writer, tables.rdw, r.rdw);
  WriteHuffmanValue(writer, tables.rdh, r.rdh);
  WriteHuffmanValue(writer, tables.rdx, r.rdx);
  WriteHuffmanValue(writer, tables.rdy, r.rdy);
  WriteHuffmanValue(writer, tables.rsize, static_cast<std::int64_t>(bytes.size()));
  // The data starts on a byte boundary and consists of whole bytes, so whatever follows starts
  // aligned too.
  writer.Align();
  writer.Bytes(bytes);
}

void WriteHuffmanStrips(BitWriter& writer, const HuffmanTextTables& tables, std::span<const SymbolInstance> instances,
                        std::span<const Jbig2Bitmap* const> symbols, unsigned log_strips, bool transposed,
                        std::uint8_t ref_corner, std::int64_t ds_offset, bool refine,
                        const std::vector<std::uint32_t>& id_codes, const std::vector<unsigned>& id_lengths,
                        std::uint8_t r_template, std::span<const std::int8_t> rat, ArithCoder::Contexts& refinement) {
  for (const StripValue& step : PlanStrips(instances, symbols, log_strips, transposed, ref_corner, ds_offset)) {
    switch (step.kind) {
      case StripValue::InitialT:
      case StripValue::StripDelta:
        WriteHuffmanValue(writer, tables.dt, step.value);
        break;
      case StripValue::FirstS:
        WriteHuffmanValue(writer, tables.fs, step.value);
        break;
      case StripValue::NextS:
        WriteHuffmanValue(writer, tables.ds, step.value);
        break;
      case StripValue::EndStrip:
        // The ds table needs an out-of-band line to end a strip; without one WriteHuffmanValue
        // throws.
        WriteHuffmanValue(writer, tables.ds, std::nullopt);
        break;
      case StripValue::Instance: {
        // With log_strips 0 this writes no bits, so no separate test is needed.
        writer.Bits(static_cast<std::uint64_t>(step.curt), log_strips);
        const SymbolInstance& instance = *step.instance;
        // Codes and lengths are both indexed by symbol id, and at() throws for an id outside
        // either list.
        writer.Bits(id_codes.at(instance.id), id_lengths.at(instance.id));
        if (!refine) break;
        writer.Bits(instance.refinement ? 1 : 0, 1);
        if (instance.refinement) {
          WriteHuffmanRefinement(writer, tables, *instance.refinement, *symbols[instance.id], r_template, rat,
                                 refinement);
        }
        break;
      }
    }
  }
}

// Selector 3 takes the next custom table; other values count up from base, so selector 1 with base
// 4 is standard table 5. The shared next index means calls must be made in the order in which the
// custom tables are supplied.
HuffmanCodeTable TakeTable(unsigned selector, int base, const std::vector<HuffmanCodeTable>& custom,
                           std::size_t& next) {
  if (selector != 3) return StandardHuffmanTable(static_cast<int>(selector) + base);
  if (next >= custom.size()) throw std::logic_error("a selection asks for a custom table that was not given");
  return custom[next++];
}

}  // namespace

void ArithCoder::Integer(Contexts& contexts, std::optional<std::int64_t> value) {
  // Contexts grow on first use, so a caller can pass an empty set. Resizing keeps the entries
  // already there, and with them any statistics carried in.
  if (contexts.size() < 512) contexts.resize(512);
  encoder_.EncodeInteger(contexts, value);
}

void ArithCoder::Iaid(Contexts& contexts, unsigned length, std::uint32_t id) {
  // An id is coded bit by bit with a context chosen by the bits before it, so 2^length entries
  // cover all prefixes.
  if (contexts.size() < (std::size_t{1} << length)) contexts.resize(std::size_t{1} << length);
  encoder_.EncodeIaid(contexts, length, id);
}

void ArithCoder::Generic(const Jbig2Bitmap& bitmap, std::uint8_t tmpl, std::span<const std::int8_t> at,
                         Contexts& contexts) {
  if (contexts.size() < 65536) contexts.resize(65536);
  Jbig2GenericOptions options;
  options.gb_template = tmpl;
  // The adaptive pixels arrive as a flat x, y, x, y list and are regrouped into pairs.
  for (std::size_t k = 0; k + 1 < at.size(); k += 2) options.at.emplace_back(at[k], at[k + 1]);
  EncodeGenericBitmapInto(encoder_, contexts, bitmap, options);
}

void ArithCoder::Refinement(const Jbig2Bitmap& target, const Jbig2Bitmap& reference, std::int64_t dx, std::int64_t dy,
                            std::uint8_t tmpl, std::span<const std::int8_t> rat, Contexts& contexts) {
  if (contexts.size() < 8192) contexts.resize(8192);
  Jbig2RefinementOptions options;
  options.gr_template = tmpl;
  // Copies at most four values; an empty list, as passed for the template without adaptive pixels,
  // leaves the defaults of the options in place.
  for (std::size_t k = 0; k < rat.size() && k < 4; ++k) options.at[k] = rat[k];
  options.dx = static_cast<std::int32_t>(dx);
  options.dy = static_cast<std::int32_t>(dy);
  EncodeRefinementBitmapInto(encoder_, contexts, target, reference, options);
}

std::vector<std::uint8_t> ArithCoder::Finish() { return encoder_.Finish(); }

// Smallest length with 2^length >= count: 5 symbols need 3 bits, while 0 or 1 symbols need none.
// Huffman id codes can't have length 0, so their callers raise the result to 1.
unsigned CodeLengthFor(std::uint64_t count) {
  unsigned length = 0;
  while ((std::uint64_t{1} << length) < count) ++length;
  return length;
}

// Writes the counts exactly as given, without comparing them with the request. Huffman with refagg
// and sel_dh 1 gives flags 1 + 2 + 4, stored high byte first as 00 07.
std::vector<std::uint8_t> SymbolDictionaryHeader(const SymbolDictionaryRequest& request, std::uint32_t num_exported,
                                                 std::uint32_t num_new) {
  std::vector<std::uint8_t> out;
  const unsigned flags = (request.huffman ? 1u : 0u) | (request.refagg ? 2u : 0u) | (request.sel_dh << 2) | (request.sel_dw << 4) |
                         (request.custom_bmsize ? 0x40u : 0u) | (request.custom_agginst ? 0x80u : 0u) |
                         (request.context_used ? 0x100u : 0u) | (request.context_retained ? 0x200u : 0u) |
                         (unsigned{request.sd_template} << 10) | (unsigned{request.sdr_template} << 12);
  out.push_back(static_cast<std::uint8_t>(flags >> 8));
  out.push_back(static_cast<std::uint8_t>(flags));
  if (!request.huffman) {
    // Template 0 has four adaptive pixels and the others one, at two bytes each. Huffman
    // dictionaries don't use this coding, so the field is left out for them.
    const std::size_t at_size = request.sd_template == 0 ? 8 : 2;
    for (std::size_t i = 0; i < at_size; ++i) out.push_back(static_cast<std::uint8_t>(request.at[i]));
  }
  if (request.refagg && request.sdr_template == 0) {
    for (std::int8_t value : request.rat) out.push_back(static_cast<std::uint8_t>(value));
  }
  AppendBigEndian32(out, num_exported);
  AppendBigEndian32(out, num_new);
  return out;
}

// Non-null state pointers are read before arithmetic coding and overwritten after it, so
// statistics can pass from one dictionary to the next; the Huffman path doesn't touch them. Each
// height class must hold at least one symbol, and its symbols must share one height, because the
// height is read from the first.
std::vector<std::uint8_t> EncodeSymbolDictionary(const SymbolDictionaryRequest& request, ArithCoder::Contexts* generic_state,
                                                 ArithCoder::Contexts* refinement_state) {
  std::uint32_t num_new = 0;
  for (const auto& height_class : request.classes) num_new += static_cast<std::uint32_t>(height_class.size());
  const std::uint64_t total = request.inputs.size() + num_new;
  const std::vector<std::uint32_t> runs = ExportRuns(request, total);
  std::uint32_t exported = 0;
  // Odd positions hold the exported runs: {2, 3} skips two symbols and exports three.
  for (std::size_t i = 1; i < runs.size(); i += 2) exported += runs[i];

  std::vector<std::uint8_t> out =
      SymbolDictionaryHeader(request, request.num_exported.value_or(exported), request.num_new.value_or(num_new));
  const auto at = std::span(request.at).first(request.sd_template == 0 ? 8 : 2);
  const auto rat = std::span(request.rat).first(request.sdr_template == 0 ? 4 : 0);
  // Sized for inputs plus all new symbols, including those still to come, so the id width stays
  // fixed throughout the dictionary.
  const unsigned code_length = CodeLengthFor(total);

  std::vector<const Jbig2Bitmap*> news;
  // Holds pointers to bitmaps owned by the request or its inputs, in id order. The list grows
  // during coding, so symbol_list makes a new span on each call; a stored one could dangle after a
  // reallocation.
  std::vector<const Jbig2Bitmap*> all(request.inputs.begin(), request.inputs.end());
  auto symbol_list = [&] { return std::span<const Jbig2Bitmap* const>(all); };

  if (!request.huffman) {
    ArithCoder coder;
    if (generic_state) coder.generic = *generic_state;
    if (refinement_state) coder.refinement = *refinement_state;
    std::int64_t height = 0;
    for (const auto& height_class : request.classes) {
      const std::int64_t class_height = height_class.front().bitmap.height;
      // Heights are coded as differences between classes and widths as differences within a class,
      // starting from 0. Widths 10, 12 and 9 become 10, 2 and -3.
      coder.Integer(coder.iadh, class_height - height);
      height = class_height;
      std::int64_t width = 0;
      for (const DictionarySymbol& symbol : height_class) {
        coder.Integer(coder.iadw, std::int64_t{symbol.bitmap.width} - width);
        width = symbol.bitmap.width;
        if (!request.refagg) {
          coder.Generic(symbol.bitmap, request.sd_template, at, coder.generic);
        } else if (symbol.instances.empty()) {
          // No instance list means a refinement of a single symbol: a count of 1, then the id and
          // offsets directly, with no strip values.
          coder.Integer(coder.iaai, 1);
          coder.Iaid(coder.iaid, code_length, symbol.reference);
          coder.Integer(coder.iardx, symbol.rdx);
          coder.Integer(coder.iardy, symbol.rdy);
          coder.Refinement(symbol.bitmap, SymbolNumbered(request, news, symbol.reference), symbol.rdx, symbol.rdy,
                           request.sdr_template, rat, coder.refinement);
        } else {
          coder.Integer(coder.iaai, static_cast<std::int64_t>(symbol.instances.size()));
          // Aggregates use fixed settings: strips of 1, not transposed, top left corner, no ds
          // offset and refinement enabled.
          EncodeArithStrips(coder, symbol.instances, symbol_list(), 0, false, 1, 0, true, code_length,
                            request.sdr_template, rat);
        }
        // Added after coding, so a symbol can refer to earlier ones but not to itself.
        news.push_back(&symbol.bitmap);
        all.push_back(&symbol.bitmap);
      }
      // Out-of-band in place of a width ends the height class.
      coder.Integer(coder.iadw, std::nullopt);
    }
    for (std::uint32_t run : runs) coder.Integer(coder.iaex, run);
    // Taken once all symbols are coded, so the caller gets the final statistics. The integer and
    // id contexts are not handed back.
    if (generic_state) *generic_state = coder.generic;
    if (refinement_state) *refinement_state = coder.refinement;
    const std::vector<std::uint8_t> data = coder.Finish();
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }

  // Shared by the four calls below: custom tables are used up in the order height, width, bitmap
  // size, aggregate count.
  std::size_t next_custom = 0;
  const HuffmanCodeTable table_dh = TakeTable(request.sel_dh, 4, request.custom_tables, next_custom);
  const HuffmanCodeTable table_dw = TakeTable(request.sel_dw, 2, request.custom_tables, next_custom);
  const HuffmanCodeTable table_bmsize = TakeTable(request.custom_bmsize ? 3 : 0, 1, request.custom_tables, next_custom);
  const HuffmanCodeTable table_agginst =
      TakeTable(request.custom_agginst ? 3 : 0, 1, request.custom_tables, next_custom);
  // Aggregate symbols have no table selection in the header, so this set is fixed: 6 for fs, 8 for
  // ds, 11 for dt, 15 for the refinement deltas and 1 for the size.
  HuffmanTextTables aggregate_tables{StandardHuffmanTable(6),  StandardHuffmanTable(8),  StandardHuffmanTable(11),
                                     StandardHuffmanTable(15), StandardHuffmanTable(15), StandardHuffmanTable(15),
                                     StandardHuffmanTable(15), StandardHuffmanTable(1)};
  // One set for the whole dictionary, so each refinement stream continues from the statistics of
  // the one before.
  ArithCoder::Contexts refinement;
  BitWriter writer;
  std::int64_t height = 0;
  for (const auto& height_class : request.classes) {
    const std::int64_t class_height = height_class.front().bitmap.height;
    WriteHuffmanValue(writer, table_dh, class_height - height);
    height = class_height;
    std::int64_t width = 0;
    std::uint64_t total_width = 0;
    for (const DictionarySymbol& symbol : height_class) {
      WriteHuffmanValue(writer, table_dw, std::int64_t{symbol.bitmap.width} - width);
      width = symbol.bitmap.width;
      total_width += symbol.bitmap.width;
      // Without refagg this pass writes widths alone; the pixels follow in the collective bitmap
      // once the class has ended.
      if (!request.refagg) continue;
      if (symbol.instances.empty()) {
        WriteHuffmanValue(writer, table_agginst, 1);
        writer.Bits(symbol.reference, code_length);
        const std::vector<std::uint8_t> bytes =
            FramedRefinement(symbol.bitmap, SymbolNumbered(request, news, symbol.reference), symbol.rdx, symbol.rdy,
                             request.sdr_template, rat, refinement);
        WriteStandardHuffmanValue(writer, 15, symbol.rdx);
        WriteStandardHuffmanValue(writer, 15, symbol.rdy);
        WriteStandardHuffmanValue(writer, 1, static_cast<std::int64_t>(bytes.size()));
        writer.Align();
        writer.Bytes(bytes);
      } else {
        WriteHuffmanValue(writer, table_agginst, static_cast<std::int64_t>(symbol.instances.size()));
        // Ids are written as plain numbers of equal length, so the code of symbol i is i. At least
        // one bit is used, even when there is a single symbol.
        const unsigned id_length = std::max(code_length, 1u);
        std::vector<unsigned> lengths(all.size(), id_length);
        std::vector<std::uint32_t> codes(all.size());
        for (std::uint32_t i = 0; i < codes.size(); ++i) codes[i] = i;
        WriteHuffmanStrips(writer, aggregate_tables, symbol.instances, symbol_list(), 0, false, 1, 0, true, codes,
                           lengths, request.sdr_template, rat, refinement);
      }
      news.push_back(&symbol.bitmap);
      all.push_back(&symbol.bitmap);
    }
    WriteHuffmanValue(writer, table_dw, std::nullopt);
    // The refagg pass has already written the bitmaps and added the symbols to both lists, so the
    // rest of the loop must not run again for them.
    if (request.refagg) continue;
    // The collective bitmap: the class's symbols side by side.
    Jbig2Bitmap collective;
    collective.width = static_cast<std::uint32_t>(total_width);
    collective.height = static_cast<std::uint32_t>(class_height);
    collective.pixels.assign(collective.width * std::size_t{collective.height}, 0);
    std::uint32_t left = 0;
    for (const DictionarySymbol& symbol : height_class) {
      for (std::uint32_t y = 0; y < symbol.bitmap.height; ++y) {
        for (std::uint32_t x = 0; x < symbol.bitmap.width; ++x) {
          // left is the sum of the widths already copied: symbols 10 and 12 wide fill columns 0 to
          // 9 and 10 to 21.
          collective.pixels[std::size_t{y} * collective.width + left + x] =
              pdf::GetJbig2Pixel(symbol.bitmap, x, y) ? 1 : 0;
        }
      }
      left += symbol.bitmap.width;
    }
    if (request.mmr) {
      const std::vector<std::uint8_t> mmr = EncodeMmrWithTiffLibrary(collective);
      if (mmr.empty()) throw std::logic_error("no MMR encoder available");
      WriteHuffmanValue(writer, table_bmsize, static_cast<std::int64_t>(mmr.size()));
      writer.Align();
      writer.Bytes(mmr);
    } else {
      // A size of 0 marks uncompressed rows. Each row is padded to a whole byte, so a 22 pixel
      // wide bitmap takes 3 bytes per row.
      WriteHuffmanValue(writer, table_bmsize, 0);
      writer.Align();
      for (std::uint32_t y = 0; y < collective.height; ++y) {
        for (std::uint32_t x = 0; x < collective.width; ++x) writer.Bits(GetJbig2Pixel(collective, x, y) ? 1 : 0, 1);
        writer.Align();
      }
    }
    // Added after the whole class, which is early enough because symbols don't refer to one
    // another without refagg.
    for (const DictionarySymbol& symbol : height_class) {
      news.push_back(&symbol.bitmap);
      all.push_back(&symbol.bitmap);
    }
  }
  for (std::uint32_t run : runs) WriteStandardHuffmanValue(writer, 1, run);
  const std::vector<std::uint8_t> data = writer.Data();
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Instance ids index symbols directly. The body is coded from request.instances even when
// num_instances puts another count in the header.
std::vector<std::uint8_t> EncodeTextRegion(const TextRegionRequest& request, std::span<const Jbig2Bitmap* const> symbols) {
  std::vector<std::uint8_t> out;
  AppendRegionInfo(out, request.width, request.height, static_cast<std::int32_t>(request.x), static_cast<std::int32_t>(request.y),
                   request.external_operator);
  // ds_offset is kept as a five-bit two's complement number: -2 becomes 30 before it is shifted
  // into bits 10 to 14.
  const unsigned flags = (request.huffman ? 1u : 0u) | (request.refine ? 2u : 0u) | (request.log_strips << 2) |
                         (unsigned{request.ref_corner} << 4) | (request.transposed ? 0x40u : 0u) |
                         (unsigned{request.combination_operator} << 7) | (unsigned{request.default_pixel} << 9) |
                         ((static_cast<unsigned>(request.ds_offset) & 31) << 10) | (unsigned{request.r_template} << 15);
  out.push_back(static_cast<std::uint8_t>(flags >> 8));
  out.push_back(static_cast<std::uint8_t>(flags));
  if (request.huffman) {
    // Seven selectors of two bits each, then a single bit for the refinement size table, which is
    // either standard or custom. Arithmetic regions have no such field.
    const auto& s = request.selections;
    const unsigned selection =
        s[0] | s[1] << 2 | s[2] << 4 | s[3] << 6 | s[4] << 8 | s[5] << 10 | s[6] << 12 | (s[7] & 1) << 14;
    out.push_back(static_cast<std::uint8_t>(selection >> 8));
    out.push_back(static_cast<std::uint8_t>(selection));
  }
  // The same span feeds the header and the coder, so the adaptive pixels written are the ones
  // used. It is empty unless the region refines with template 0.
  const auto rat = std::span(request.rat).first(request.refine && request.r_template == 0 ? 4 : 0);
  for (std::int8_t value : rat) out.push_back(static_cast<std::uint8_t>(value));
  AppendBigEndian32(out, request.num_instances.value_or(static_cast<std::uint32_t>(request.instances.size())));

  const unsigned code_length = CodeLengthFor(symbols.size());
  if (!request.huffman) {
    ArithCoder coder;
    EncodeArithStrips(coder, request.instances, symbols, request.log_strips, request.transposed, request.ref_corner, request.ds_offset,
                      request.refine, code_length, request.r_template, rat);
    const std::vector<std::uint8_t> data = coder.Finish();
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }

  std::size_t next = 0;
  const auto& s = request.selections;
  // Table 14 and table 1 merely fill the refinement slots here; they stay unread when refine is
  // off, since the strip writer stops before reaching them.
  HuffmanTextTables tables{TakeTable(s[0], 6, request.custom_tables, next),
                           TakeTable(s[1], 8, request.custom_tables, next),
                           TakeTable(s[2], 11, request.custom_tables, next),
                           StandardHuffmanTable(14),
                           StandardHuffmanTable(14),
                           StandardHuffmanTable(14),
                           StandardHuffmanTable(14),
                           StandardHuffmanTable(1)};
  // Selectors of unused refinement fields must not consume custom tables, so they are looked up
  // under this condition, again in field order.
  if (request.refine) {
    tables.rdw = TakeTable(s[3], 14, request.custom_tables, next);
    tables.rdh = TakeTable(s[4], 14, request.custom_tables, next);
    tables.rdx = TakeTable(s[5], 14, request.custom_tables, next);
    tables.rdy = TakeTable(s[6], 14, request.custom_tables, next);
    tables.rsize = TakeTable(s[7] ? 3 : 0, 1, request.custom_tables, next);
  }
  BitWriter writer;
  std::vector<unsigned> lengths = request.symbol_code_lengths;
  // Default codes have equal length, at least 1, because length 0 means that a symbol has no code.
  // Three symbols get 2 bits each: 00, 01 and 10.
  if (lengths.empty()) lengths.assign(symbols.size(), std::max(code_length, 1u));
  // The lengths go ahead of the strips, as a reader needs them to rebuild the id codes, and the
  // returned codes are the ones the strips use.
  const std::vector<std::uint32_t> codes = WriteSymbolIdCodeLengths(writer, lengths);
  ArithCoder::Contexts refinement;
  WriteHuffmanStrips(writer, tables, request.instances, symbols, request.log_strips, request.transposed, request.ref_corner,
                     request.ds_offset, request.refine, codes, lengths, request.r_template, rat, refinement);
  const std::vector<std::uint8_t> data = writer.Data();
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace nxpdf::test
