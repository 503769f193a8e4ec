// Test-only encoders of JBIG2 symbol dictionaries and text regions, for
// fixtures built in the tests (no JBIG2 encoder exists on the build hosts).
// The encoders take what the test means (symbols drawn as pictures, where
// each instance's top-left pixel goes) and work out the coded quantities;
// the tests compare the decoded result with pictures they draw themselves.
//
// Misuse (a value a table cannot code, a strip going backwards under a
// Huffman table without negative values) throws std::logic_error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/jbig2_bitmap.h"
#include "jbig2_huffman_writer.h"
#include "jbig2_writer.h"

namespace nxpdf::test {

using pdf::Jbig2Bitmap;

// An MQ-coded stream with the integer, IAID, generic and refinement
// encodings layered on the kit's MQ encoder. The context tables are public
// so that a test can code exactly the quantities it wants, in any order.
class ArithCoder {
 public:
  using Contexts = std::vector<pdf::MqContext>;

  Contexts iadh, iadw, iaex, iaai, iadt, iafs, iads, iait, iari, iardw, iardh, iardx, iardy, iaid;
  Contexts generic, refinement;

  void Bit(Contexts& contexts, std::size_t index, int bit) { encoder_.Encode(contexts.at(index), bit); }
  // A value, or OOB for nullopt.
  void Integer(Contexts& contexts, std::optional<std::int64_t> value);
  void Iaid(Contexts& contexts, unsigned length, std::uint32_t id);
  // Generic region coding without typical prediction.
  void Generic(const Jbig2Bitmap& bitmap, std::uint8_t tmpl, std::span<const std::int8_t> at, Contexts& contexts);
  // Refinement coding of `target` against `reference` without typical
  // prediction.
  void Refinement(const Jbig2Bitmap& target, const Jbig2Bitmap& reference, std::int64_t dx, std::int64_t dy,
                  std::uint8_t tmpl, std::span<const std::int8_t> rat, Contexts& contexts);
  std::vector<std::uint8_t> Finish();

 private:
  MqEncoder encoder_;
};

// The refinement of one instance: the deltas as coded and the bitmap the
// refinement produces (encoded against the symbol).
struct InstanceRefinement {
  std::int64_t rdw = 0;
  std::int64_t rdh = 0;
  std::int64_t rdx = 0;
  std::int64_t rdy = 0;
  Jbig2Bitmap bitmap;
};

// One symbol instance: the symbol number and where the instance's top-left
// pixel lands in the region (or aggregate symbol).
struct SymbolInstance {
  std::uint32_t id = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::optional<InstanceRefinement> refinement;
};

// A new symbol of a dictionary. Without aggregation it is coded from
// `bitmap` directly; with aggregation it is either one refinement of symbol
// `reference` at (rdx, rdy), or two or more `instances`.
struct DictionarySymbol {
  DictionarySymbol(Jbig2Bitmap bitmap) : bitmap(std::move(bitmap)) {}  // NOLINT(google-explicit-constructor)
  DictionarySymbol(Jbig2Bitmap bitmap, std::uint32_t reference, std::int32_t rdx, std::int32_t rdy,
                   std::vector<SymbolInstance> instances = {})
      : bitmap(std::move(bitmap)), reference(reference), rdx(rdx), rdy(rdy), instances(std::move(instances)) {}

  Jbig2Bitmap bitmap;
  std::uint32_t reference = 0;
  std::int32_t rdx = 0;
  std::int32_t rdy = 0;
  std::vector<SymbolInstance> instances;
};

struct SymbolDictionaryRequest {
  bool huffman = false;
  bool refagg = false;
  std::uint8_t sd_template = 0;
  std::uint8_t sdr_template = 0;
  std::array<std::int8_t, 8> at = {3, -1, -3, -1, 2, -2, -2, -2};
  std::array<std::int8_t, 4> rat = {-1, -1, -1, -1};
  bool context_used = false;
  bool context_retained = false;
  // SDNUMINSYMS: the symbols numbered before the new ones.
  std::vector<const Jbig2Bitmap*> inputs;
  // Height classes in coding order; the symbols of one class share a height.
  std::vector<std::vector<DictionarySymbol>> classes;
  // Export runs, the first one of unexported symbols; empty: export all.
  std::vector<std::uint32_t> export_runs;
  // Header counts; computed when not given.
  std::optional<std::uint32_t> num_exported;
  std::optional<std::uint32_t> num_new;
  // Huffman table selections and the custom tables they consume, in order;
  // a custom selection takes its table even where the coding has no use for
  // it (sizes with aggregation, instance counts without).
  unsigned sel_dh = 0;
  unsigned sel_dw = 0;
  bool custom_bmsize = false;
  bool custom_agginst = false;
  std::vector<HuffmanCodeTable> custom_tables;
  // Huffman without aggregation: collective bitmaps MMR coded by the
  // system's TIFF library (EncodeMmrWithTiffLibrary) instead of stored.
  bool mmr = false;
};

// With `generic_state` (and `refinement_state`) an arithmetic dictionary starts
// from those context states and leaves its own there, as a dictionary that
// reuses a retained dictionary's contexts is coded.
std::vector<std::uint8_t> EncodeSymbolDictionary(const SymbolDictionaryRequest& request,
                                                 ArithCoder::Contexts* generic_state = nullptr,
                                                 ArithCoder::Contexts* refinement_state = nullptr);
// The flags, adaptive pixels and counts that open the dictionary's data.
std::vector<std::uint8_t> SymbolDictionaryHeader(const SymbolDictionaryRequest& request, std::uint32_t num_exported,
                                                 std::uint32_t num_new);

struct TextRegionRequest {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint8_t external_operator = 0;
  bool huffman = false;
  bool refine = false;
  unsigned log_strips = 0;
  std::uint8_t ref_corner = 1;  // TOPLEFT
  bool transposed = false;
  std::uint8_t combination_operator = 0;
  std::uint8_t default_pixel = 0;
  int ds_offset = 0;
  std::uint8_t r_template = 0;
  std::array<std::int8_t, 4> rat = {-1, -1, -1, -1};
  // In coding order.
  std::vector<SymbolInstance> instances;
  std::optional<std::uint32_t> num_instances;
  // Huffman: selections (FS, DS, DT, RDW, RDH, RDX, RDY, RSIZE), the custom
  // tables they consume in order, and the symbol-ID code lengths (default:
  // every symbol the same length).
  std::array<unsigned, 8> selections = {};
  std::vector<HuffmanCodeTable> custom_tables;
  std::vector<unsigned> symbol_code_lengths;
};

std::vector<std::uint8_t> EncodeTextRegion(const TextRegionRequest& request, std::span<const Jbig2Bitmap* const> symbols);

// The smallest L with 2^L ≥ count.
unsigned CodeLengthFor(std::uint64_t count);

}  // namespace nxpdf::test
