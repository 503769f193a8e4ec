// JBIG2 symbol dictionaries, arithmetic and Huffman coded.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/jbig2_bitmap.h"
#include "image/jbig2_huffman.h"
#include "image/jbig2_mq.h"

namespace nxpdf::pdf {

// Symbols are handed around as pointers into the dictionaries that own them,
// so that a segment referring to several dictionaries copies no pixels.
using Jbig2SymbolList = std::span<const Jbig2Bitmap* const>;

// The custom Huffman tables a segment refers to, in the order of referral.
using Jbig2CustomTables = std::span<const Jbig2HuffmanTable* const>;

struct Jbig2SymbolDictionary {
  std::vector<Jbig2Bitmap> exported;
  // Empty unless the dictionary retained its contexts.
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

// `context_source` is the last referred-to dictionary, or null.
core::Result<Jbig2SymbolDictionary> DecodeJbig2SymbolDictionary(std::span<const std::uint8_t> data,
                                                                Jbig2SymbolList input_symbols, std::uint64_t budget,
                                                                const Jbig2SymbolDictionary* context_source);

core::Result<Jbig2SymbolDictionary> DecodeJbig2HuffmanSymbolDictionary(std::span<const std::uint8_t> data,
                                                                       Jbig2SymbolList input_symbols,
                                                                       std::uint64_t budget,
                                                                       Jbig2CustomTables custom_tables);

}  // namespace nxpdf::pdf
