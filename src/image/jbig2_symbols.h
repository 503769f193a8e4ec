// JBIG2 symbol dictionaries, arithmetic and Huffman coded.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/jbig2_bitmap.h"
#include "image/jbig2_huffman.h"

namespace nxpdf::pdf {

struct Jbig2SymbolDictionary {
  std::vector<Jbig2Bitmap> exported_symbols;
  std::vector<std::uint16_t> generic_contexts;     // retained generic-region contexts
  std::vector<std::uint16_t> refinement_contexts;  // retained refinement contexts
  std::uint8_t sdat[8] = {};
  std::uint8_t sdrat[4] = {};
  std::uint8_t sdat_count = 0;
  std::uint8_t sdrat_count = 0;
  std::uint8_t sd_template = 0;
  std::uint8_t sdr_template = 0;
  bool contexts_retained = false;
};

// `context_source` is the last referred-to dictionary, or null.
core::Result<Jbig2SymbolDictionary> DecodeJbig2SymbolDictionary(std::span<const std::uint8_t> data,
                                                                std::span<const Jbig2Bitmap> input_symbols,
                                                                std::uint64_t budget,
                                                                const Jbig2SymbolDictionary* context_source);

// `tables` are the referred-to custom tables in the order of referral.
core::Result<Jbig2SymbolDictionary> DecodeJbig2HuffmanSymbolDictionary(
    std::span<const std::uint8_t> data, std::span<const Jbig2Bitmap> input_symbols, std::uint64_t budget,
    std::span<const Jbig2HuffmanTable* const> tables);

}  // namespace nxpdf::pdf
