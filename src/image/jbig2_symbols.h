// JBIG2 symbol dictionaries, arithmetic and Huffman coded, with their
// refinement and aggregate symbols.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "image/jbig2_mq.h"
#include "image/jbig2_bitmap.h"
#include "image/jbig2_huffman.h"

namespace nxpdf::pdf {

// Symbols are handed around as pointers into the dictionaries that own them,
// so that a page referring to many large dictionaries never copies pixels to
// build its symbol lists.
using Jbig2SymbolList = std::span<const Jbig2Bitmap* const>;

// The custom Huffman tables a segment refers to, in the order of referral; an
// entry may be null when the referred segment held no table.
using Jbig2CustomTables = std::span<const Jbig2HuffmanTable* const>;

struct Jbig2SymbolDictionary {
  std::vector<Jbig2Bitmap> exported;
  // Left as decoding left them, for a later dictionary that reuses them; empty
  // unless this dictionary retained its contexts.
  std::vector<MqContext> generic_contexts;
  std::vector<MqContext> refinement_contexts;
  std::array<std::int8_t, 8> at{};
  std::array<std::int8_t, 4> rat{};
  std::uint8_t at_count = 0;
  std::uint8_t rat_count = 0;
  std::uint8_t sd_template = 0;
  std::uint8_t sdr_template = 0;
  bool contexts_retained = false;
};

// Decodes an arithmetic symbol dictionary. `context_source` is the last
// referred-to dictionary, or null. Every allocation is taken from `budget`.
core::Result<Jbig2SymbolDictionary> DecodeJbig2SymbolDictionary(std::span<const std::uint8_t> data,
                                                                Jbig2SymbolList input_symbols, std::uint64_t budget,
                                                                const Jbig2SymbolDictionary* context_source);

// Decodes a Huffman symbol dictionary.
core::Result<Jbig2SymbolDictionary> DecodeJbig2HuffmanSymbolDictionary(std::span<const std::uint8_t> data,
                                                                       Jbig2SymbolList input_symbols,
                                                                       std::uint64_t budget,
                                                                       Jbig2CustomTables custom_tables);

// One arithmetic integer decoder's contexts.
using Jbig2IntegerContexts = std::array<MqContext, 512>;

// What an arithmetic aggregate symbol shares with the dictionary decoding it.
struct Jbig2AggregateState {
  MqDecoder& decoder;
  Jbig2IntegerContexts& iadt;
  Jbig2IntegerContexts& iafs;
  Jbig2IntegerContexts& iads;
  Jbig2IntegerContexts& iari;
  Jbig2IntegerContexts& iardw;
  Jbig2IntegerContexts& iardh;
  Jbig2IntegerContexts& iardx;
  Jbig2IntegerContexts& iardy;
  std::span<MqContext> iaid;
  std::uint32_t symbol_code_length;
  Jbig2SymbolList input_symbols;
  const std::vector<Jbig2Bitmap>& new_symbols;
  std::span<MqContext> refinement_contexts;
  std::uint8_t sdr_template;
  std::span<const std::int8_t> rat;
  std::uint64_t pixel_budget;
};

// Decodes one aggregate symbol of `instances` (two or more) placed instances.
// The caller charges the result to its budget.
core::Result<Jbig2Bitmap> DecodeJbig2AggregateSymbol(Jbig2AggregateState& state, std::uint32_t width,
                                                     std::uint32_t height, std::uint64_t instances);

// The Huffman counterpart of Jbig2AggregateState.
struct Jbig2HuffmanAggregateState {
  std::uint64_t pixel_budget;
  Jbig2BitReader& reader;
  Jbig2SymbolList input_symbols;
  const std::vector<Jbig2Bitmap>& new_symbols;
  // The width of a symbol number: the dictionary's total symbol count, at
  // least one bit.
  std::uint32_t symbol_code_length;
  std::span<MqContext> refinement_contexts;
  std::uint8_t sdr_template;
  std::span<const std::int8_t> rat;
};

core::Result<Jbig2Bitmap> DecodeJbig2HuffmanAggregateSymbol(Jbig2HuffmanAggregateState& state, std::uint32_t width,
                                                            std::uint32_t height, std::uint64_t instances);

// Turns an integer decoding into a value; OOB is a malformed dictionary.
core::Result<std::int64_t> RequireJbig2DictionaryValue(const core::Result<std::optional<std::int64_t>>& decoded,
                                                       std::string_view quantity);

// A Huffman table to decode with: a standard table number (1 to 15) or one
// referred custom table.
struct Jbig2TableChoice {
  int standard = 0;
  const Jbig2HuffmanTable* custom = nullptr;
};

// Selector 3 takes the next custom table (advancing `next_custom`), any other
// selector the standard table numbered selector + base. A missing custom table
// fails with `missing_message`.
core::Result<Jbig2TableChoice> SelectJbig2HuffmanTable(Jbig2CustomTables custom_tables, std::size_t& next_custom,
                                                       unsigned selector, int base, const char* missing_message);

core::Result<Jbig2TableChoice> SelectJbig2DictionaryTable(Jbig2CustomTables custom_tables, std::size_t& next_custom,
                                                          unsigned selector, int base);

// Decodes one value with a table choice; OOB comes back as an empty value.
core::Result<std::optional<std::int64_t>> DecodeJbig2TableValue(Jbig2BitReader& reader, const Jbig2TableChoice& table);

core::Result<std::int64_t> DecodeJbig2DictionaryHuffmanValue(Jbig2BitReader& reader, const Jbig2TableChoice& table,
                                                             std::string_view quantity);

// A refined instance: the symbol's size plus (RDW, RDH), and the reference
// offsets floor(RDW / 2) + RDX and floor(RDH / 2) + RDY.
struct Jbig2RefinedGeometry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t reference_dx = 0;
  std::int32_t reference_dy = 0;
};

// Which check a refined instance failed: a size outside 1 to 2^32 - 1, or
// an offset outside the signed 32-bit range. Each caller words its own
// failure.
enum class Jbig2GeometryCheck { kValid, kInvalidSize, kOffsetOverflow };

Jbig2GeometryCheck ComputeJbig2RefinedGeometry(const Jbig2Bitmap& symbol, std::int64_t rdw, std::int64_t rdh,
                                               std::int64_t rdx, std::int64_t rdy, Jbig2RefinedGeometry& geometry);

// The smallest L with 2^L ≥ count (0 for a count of 0 or 1).
std::uint32_t Jbig2SymbolCodeLength(std::uint64_t count);

}  // namespace nxpdf::pdf
