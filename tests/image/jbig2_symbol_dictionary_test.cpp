// JBIG2 symbol dictionaries: height classes in both codings, refinement and
// aggregate symbols, exports, reused contexts, and the checks on hostile
// headers and streams. Dictionaries come from the test encoder kit; the
// symbols they decode to are compared with symbols drawn by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/jbig2_huffman.h"
#include "image/jbig2_symbols.h"
#include "support/jbig2_symbol_writer.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::BitmapFromRows;
using test::BitmapRows;
using test::DictionarySymbol;
using test::SymbolDictionaryRequest;

// 16,777,216, far above the roughly 134,209 that the arithmetic dictionaries below are charged
// before any symbol is decoded. Cases that use it therefore fail on the check they name and not on
// allocation. Budget tests pass a computed limit instead.
constexpr std::uint64_t kBudget = 1 << 24;

// Shapes chosen by size: heights are 1 (dash), 3 (I), 4 (A, wide A, noise) and 5 (B), so they form
// four height classes, and the class of height 4 holds widths 3, 4 and 12. The tests pass pointers
// to these members as inputs and expected symbols, so the object has to outlive those vectors.
struct Glyphs {
  Jbig2Bitmap a = BitmapFromRows({".#.", "#.#", "###", "#.#"});
  Jbig2Bitmap wide_a = BitmapFromRows({".##.", "#..#", "####", "#..#"});
  Jbig2Bitmap b = BitmapFromRows({"##.", "#.#", "##.", "#.#", "##."});
  Jbig2Bitmap i = BitmapFromRows({"#", "#", "#"});
  Jbig2Bitmap dash = BitmapFromRows({"####"});
  Jbig2Bitmap noise = BitmapFromRows({"#.##.#..##.#", ".##..#.#..##", "#..##.##.#..", "##.#...###.#"});
  // A then I, and I then the wide A, as aggregates draw them.
  Jbig2Bitmap a_i = BitmapFromRows({".#...", "#.#.#", "###.#", "#.#.#"});
  Jbig2Bitmap i_wide_a = BitmapFromRows({"#..##.", "#.#..#", "#.####", "..#..#"});
};

// One entry point for both codings, so that a test can loop over them. Arguments that belong to
// the other coding are dropped without notice: source is not used when huffman is true, and custom
// is not used when it is false.
core::Result<Jbig2SymbolDictionary> Decode(const Bytes& data, const std::vector<const Jbig2Bitmap*>& inputs,
                                           bool huffman, std::uint64_t budget = kBudget,
                                           const Jbig2SymbolDictionary* source = nullptr,
                                           std::vector<const Jbig2HuffmanTable*> custom = {}) {
  if (huffman) return DecodeJbig2HuffmanSymbolDictionary(data, Jbig2SymbolList(inputs), budget, custom);
  return DecodeJbig2SymbolDictionary(data, Jbig2SymbolList(inputs), budget, source);
}

void ExpectSymbols(const Jbig2SymbolDictionary& dictionary, const std::vector<const Jbig2Bitmap*>& expected) {
  // The sizes must agree before the loop, since it indexes both vectors by the expected count. A
  // failed ASSERT returns from this helper and not from the calling test, so a caller carries on
  // after a mismatch.
  ASSERT_EQ(dictionary.exported.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    // Comparing rows as text makes a failure print both drawings, and the trace above adds the
    // index of the symbol concerned.
    EXPECT_EQ(BitmapRows(dictionary.exported[k]), BitmapRows(*expected[k]));
  }
}

// Plain symbols in height classes: every generic template with its
// adaptive pixels in arithmetic coding, and Huffman coding with the
// standard table pairs (positive-only and signed deltas), the collective
// bitmap stored uncompressed.
TEST(Jbig2SymbolDictionary, HeightClassesRoundTrip) {
  const Glyphs g;
  struct Case {
    const char* name;
    bool huffman;
    std::uint8_t sd_template;
    // Table selectors as the header stores them: 0 picks B.4 for heights and B.2 for widths, 1
    // picks B.5 and B.3, and 3, used in later tests, picks a custom table. They have no effect in
    // the arithmetic cases, which leave them at 0.
    unsigned sel_dh, sel_dw;
    bool ascending;  // Huffman B.4/B.2 code only increasing heights and widths
  };
  const Case cases[] = {
      {"template 0", false, 0, 0, 0, false}, {"template 1", false, 1, 0, 0, false},
      {"template 2", false, 2, 0, 0, false}, {"template 3", false, 3, 0, 0, false},
      {"B.4 and B.2", true, 0, 0, 0, true},  {"B.5 and B.3", true, 0, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolDictionaryRequest request;
    request.huffman = c.huffman;
    request.sd_template = c.sd_template;
    request.sel_dh = c.sel_dh;
    request.sel_dw = c.sel_dw;
    // Generic templates 1 to 3 have a single adaptive pixel, so just the first coordinate pair
    // counts. Template 0 has four and keeps the kit's defaults.
    if (c.sd_template != 0) request.at = {2, -1, 0, 0, 0, 0, 0, 0};
    std::vector<const Jbig2Bitmap*> expected;
    if (c.ascending) {
      // Heights 1, 3, 4, 5 give the deltas 1, 2, 1, 1, and the widths 3, 4, 12 in the class of
      // height 4 give 3, 1, 8. None is negative, which B.4 and B.2 require.
      request.classes = {{{g.dash}}, {{g.i}}, {{g.a}, {g.wide_a}, {g.noise}}, {{g.b}}};
      expected = {&g.dash, &g.i, &g.a, &g.wide_a, &g.noise, &g.b};
    } else {
      // The reverse order makes deltas negative: heights 5, 4, 3, 1 are coded as 5, -1, -1, -2,
      // and widths 12, 4, 3 as 12, -8, -1. This needs the signed tables B.5 and B.3 or arithmetic
      // integers.
      request.classes = {{{g.b}}, {{g.noise}, {g.wide_a}, {g.a}}, {{g.i}}, {{g.dash}}};
      expected = {&g.b, &g.noise, &g.wide_a, &g.a, &g.i, &g.dash};
    }
    const core::Result<Jbig2SymbolDictionary> dictionary = Decode(test::EncodeSymbolDictionary(request), {}, c.huffman);
    ASSERT_TRUE(dictionary) << dictionary.message();
    ExpectSymbols(*dictionary, expected);
  }
}

// Custom tables for height and width deltas, collective bitmap size and
// aggregate instance count, consumed in that order.
// Custom tables are taken in referral order, one per custom selection, even
// where the coding has no use for the table: an instance-count table
// referred to by a dictionary without aggregation belongs to that selection.
TEST(Jbig2SymbolDictionary, HuffmanCustomTables) {
  const Glyphs g;
  // Has to reach below zero: the plain cases use classes of height 5, 4 and 3, so the deltas are
  // 5, -1, -1.
  const test::CustomHuffmanTable heights{false, -8, 8, {{2, 3}, {1, 3}}, 3, 3, 0};
  // The one table here with its first flag set. Width deltas are also the one quantity of the four
  // that needs an out-of-band code, because that code closes a height class. The values needed are
  // small, for example 4 and then -1 for the wide A followed by A.
  const test::CustomHuffmanTable widths{true, -4, 12, {{2, 2}, {2, 2}, {2, 2}, {3, 2}}, 0, 4, 4};
  const test::CustomHuffmanTable sizes{false, 0, 2, {{1, 1}}, 2, 2, 0};
  const test::CustomHuffmanTable counts{false, 1, 5, {{1, 2}}, 2, 2, 0};
  // An instance is given as symbol number, column and row: symbol 0 (A) at 0, 0 and symbol 2 (I)
  // at column 4, row 1. The numbers refer to the inputs set in the aggregation case below, so
  // their order there matters.
  const DictionarySymbol a_i{g.a_i, 0, 0, 0, {{0, 0, 0, {}}, {2, 4, 1, {}}}};
  struct Case {
    const char* name;
    bool refagg;
    // Kept apart from refagg so that the selection can be made in a dictionary that codes no
    // instance counts. The table must still be taken from the referred list, or it would be left
    // over as unused.
    bool custom_agginst;
    std::vector<const test::CustomHuffmanTable*> tables;
  };
  const Case cases[] = {
      {"heights, widths and sizes", false, false, {&heights, &widths, &sizes}},
      {"instance counts selected without aggregation", false, true, {&heights, &widths, &sizes, &counts}},
      {"instance counts with aggregation, sizes unused", true, true, {&heights, &widths, &sizes, &counts}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolDictionaryRequest request;
    request.huffman = true;
    request.refagg = c.refagg;
    request.sel_dh = 3;
    request.sel_dw = 3;
    request.custom_bmsize = true;
    request.custom_agginst = c.custom_agginst;
    std::vector<core::Result<Jbig2HuffmanTable>> parsed;
    for (const test::CustomHuffmanTable* table : c.tables) {
      // The encoder's codes and the decoder's parsed segment are both built from the same
      // description. They have to assign identical codes for the round trip to work.
      request.custom_tables.push_back(test::CustomHuffmanCodes(*table));
      parsed.push_back(ParseJbig2HuffmanTableSegment(test::CustomHuffmanTableSegment(*table), kBudget));
      ASSERT_TRUE(parsed.back()) << parsed.back().message();
    }
    // Pointers are collected in a second loop, after parsed has its final size. Taking them while
    // it still grows would leave them dangling whenever push_back moves the elements.
    std::vector<const Jbig2HuffmanTable*> referred;
    for (const core::Result<Jbig2HuffmanTable>& table : parsed) referred.push_back(&*table);
    std::vector<const Jbig2Bitmap*> expected;
    if (c.refagg) {
      request.inputs = {&g.a, &g.b, &g.i};
      // With an empty instance list, the symbol is a refinement of one other symbol, here number 0
      // (A) at offset 0, 0. The widths 4 and 5 are coded as 4 and 1.
      request.classes = {{{g.wide_a, 0, 0, 0, {}}, a_i}};
      // Run lengths alternate between skipped and exported, starting with skipped. Here the three
      // inputs are passed over and the two new symbols are exported.
      request.export_runs = {3, 2};
      expected = {&g.wide_a, &g.a_i};
    } else {
      // No export runs are set, and the expected list is the new symbols in coding order.
      request.classes = {{{g.b}}, {{g.wide_a}, {g.a}}, {{g.i}}};
      expected = {&g.b, &g.wide_a, &g.a, &g.i};
    }
    // The referred tables go in as heights, widths, sizes and counts, the order in which the
    // decoder hands them to the custom selections. A different order would decode one quantity
    // with the codes of another.
    const core::Result<Jbig2SymbolDictionary> dictionary =
        Decode(test::EncodeSymbolDictionary(request), request.inputs, true, kBudget, nullptr, referred);
    ASSERT_TRUE(dictionary) << dictionary.message();
    ExpectSymbols(*dictionary, expected);
  }
}

// Collective bitmaps MMR coded by the system's TIFF library, an outside
// encoder: the symbols are cut from the decoded plane left to right.
TEST(Jbig2SymbolDictionary, HuffmanMmrCollectiveBitmaps) {
  const Glyphs g;
  // Encodes a small bitmap as a probe: an empty result means that the library is not there.
  // Skipping keeps such a machine from reporting a failure.
  if (test::EncodeMmrWithTiffLibrary(g.a).empty()) GTEST_SKIP() << "no TIFF library to write MMR data";
  SymbolDictionaryRequest request;
  request.huffman = true;
  request.mmr = true;
  // Classes and widths ascend because the request leaves the table selectors at their defaults,
  // B.4 and B.2, which cannot code a negative delta.
  request.classes = {{{g.dash}}, {{g.a}, {g.wide_a}, {g.noise}}, {{g.b}}};
  const Bytes data = test::EncodeSymbolDictionary(request);
  const core::Result<Jbig2SymbolDictionary> dictionary = Decode(data, {}, true);
  ASSERT_TRUE(dictionary) << dictionary.message();
  ExpectSymbols(*dictionary, {&g.dash, &g.a, &g.wide_a, &g.noise, &g.b});

  // A 19 × 4 plane is checked against the pixel budget before the MMR
  // decoder (which needs more for its changing elements) is called.
  request.classes = {{{g.a}, {g.wide_a}, {g.noise}}};
  // The charge made before any bitmap: 32 + 4 for a new symbol, 32 for an exported one and 1 for
  // each symbol, input or new. With three new and three exported that is 96 + 12 + 96 + 3 = 207.
  const std::uint64_t working_set = 32 * 3 + 4 * 3 + 32 * 3 + 3;
  // The plane is 3 + 4 + 12 = 19 pixels wide and 4 high, which is 76 pixels, so 75 beyond the
  // working set is one short. The message compared below tells this check apart from the limits
  // tested elsewhere.
  const core::Result<Jbig2SymbolDictionary> short_budget =
      Decode(test::EncodeSymbolDictionary(request), {}, true, working_set + 75);
  ASSERT_FALSE(short_budget);
  EXPECT_EQ(short_budget.code(), core::LimitExceeded);
  EXPECT_EQ(short_budget.message(), "JBIG2 MMR collective bitmap exceeds the allocation limit");
}

// Refinement and aggregation: a refinement of an input symbol, an aggregate
// of two plain instances, and an aggregate whose second instance is itself
// refined (referring to a symbol of this dictionary). Exports pick one
// input symbol (a copy) and every new symbol.
TEST(Jbig2SymbolDictionary, RefinementAndAggregatesRoundTrip) {
  const Glyphs g;
  for (bool huffman : {false, true}) {
    for (std::uint8_t sdr_template : {0, 1}) {
      // The template is converted to int because a std::uint8_t would be streamed as a character.
      SCOPED_TRACE(testing::Message() << "huffman " << huffman << " template " << int{sdr_template});
      SymbolDictionaryRequest request;
      request.huffman = huffman;
      request.refagg = true;
      request.sdr_template = sdr_template;
      // Inputs take the symbol numbers 0 to 2, and the new symbols follow as 3, 4 and 5. Instances
      // and references below use this numbering.
      request.inputs = {&g.a, &g.b, &g.i};
      // Refines symbol 0, the A of width 3, into a symbol of width 4, so reference and result
      // differ in size.
      DictionarySymbol refined{g.wide_a, 0, 0, 0, {}};
      DictionarySymbol a_i{g.a_i, 0, 0, 0, {{0, 0, 0, {}}, {2, 4, 1, {}}}};
      // The second instance refines the narrow A into the wide one (RDW 1).
      DictionarySymbol i_wide_a{
          g.i_wide_a, 0, 0, 0, {{2, 0, 0, {}}, {0, 2, 0, test::InstanceRefinement{1, 0, 0, 0, g.wide_a}}}};
      request.classes = {{refined, a_i, i_wide_a}};
      // Skip 0, export 1 (A), skip 2 (B and I), export 3 (the new symbols). The leading zero is
      // needed because the first run is a skipped one. The runs add up to 6, the three inputs and
      // three new symbols.
      request.export_runs = {0, 1, 2, 3};
      const core::Result<Jbig2SymbolDictionary> dictionary =
          Decode(test::EncodeSymbolDictionary(request), request.inputs, huffman);
      ASSERT_TRUE(dictionary) << dictionary.message();
      ExpectSymbols(*dictionary, {&g.a, &g.wide_a, &g.a_i, &g.i_wide_a});
    }
  }
}

// A dictionary that retains its contexts hands them to the next one, which
// continues coding from those states; the parameters must match.
TEST(Jbig2SymbolDictionary, RetainedContextsAreReused) {
  const Glyphs g;
  SymbolDictionaryRequest first;
  first.context_retained = true;
  first.classes = {{{g.noise}}};
  // Receives the encoder's adaptive states after the first dictionary and supplies the starting
  // states for the second. Encoder and decoder must start from equal states, since arithmetic
  // decoding goes astray as soon as their probabilities differ.
  test::ArithCoder::Contexts generic;
  const core::Result<Jbig2SymbolDictionary> source = Decode(test::EncodeSymbolDictionary(first, &generic), {}, false);
  ASSERT_TRUE(source) << source.message();
  EXPECT_TRUE(source->contexts_retained);
  // Template 0 forms a context from 16 pixels, so there are 2^16 = 65536 states.
  EXPECT_EQ(source->generic_contexts.size(), 65536u);

  SymbolDictionaryRequest second;
  second.context_used = true;
  second.classes = {{{g.noise}, {g.a}}};
  const Bytes reusing = test::EncodeSymbolDictionary(second, &generic);
  // The decoder is given a pointer into source, so that result has to stay alive during the call.
  const core::Result<Jbig2SymbolDictionary> decoded = Decode(reusing, {}, false, kBudget, &*source);
  ASSERT_TRUE(decoded) << decoded.message();
  ExpectSymbols(*decoded, {&g.noise, &g.a});
  // The second dictionary uses contexts but does not ask to retain them, so it must not hand any
  // on.
  EXPECT_TRUE(decoded->generic_contexts.empty());

  // The same stream decoded from fresh contexts is another stream.
  SymbolDictionaryRequest not_retained = first;
  // Differs from the first dictionary in the retain flag alone, so that its rejection as a source
  // can be put down to that flag.
  not_retained.context_retained = false;
  const core::Result<Jbig2SymbolDictionary> plain = Decode(test::EncodeSymbolDictionary(not_retained), {}, false);
  ASSERT_TRUE(plain);
  struct Case {
    const char* name;
    const Jbig2SymbolDictionary* source;
    std::string message;
  };
  SymbolDictionaryRequest other_template = first;
  // Retains its contexts as the first one does, but for template 1, whose states are indexed by a
  // different set of pixels. Its adaptive pixel is moved to 3, -1 to go with that template.
  other_template.sd_template = 1;
  other_template.at = {3, -1};
  const core::Result<Jbig2SymbolDictionary> template1 = Decode(test::EncodeSymbolDictionary(other_template), {}, false);
  ASSERT_TRUE(template1);
  SymbolDictionaryRequest huffman_first;
  huffman_first.huffman = true;
  // Huffman coding has no arithmetic states to pass on, yet the result still reports its contexts
  // as retained. Such a source gets past the test for retention and has to be stopped by the
  // comparison of parameters.
  huffman_first.context_retained = true;
  huffman_first.classes = {{{g.a}}};
  const core::Result<Jbig2SymbolDictionary> huffman_source =
      Decode(test::EncodeSymbolDictionary(huffman_first), {}, true);
  ASSERT_TRUE(huffman_source);
  EXPECT_TRUE(huffman_source->contexts_retained);
  const Case cases[] = {
      {"no source", nullptr, "JBIG2 coding-context reuse has no retained source dictionary"},
      {"source did not retain", &*plain, "JBIG2 coding-context reuse has no retained source dictionary"},
      {"other template", &*template1, "JBIG2 reused coding context has incompatible parameters"},
      {"Huffman source", &*huffman_source, "JBIG2 reused coding context has incompatible parameters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stream is the one that decoded correctly above, so the source is the one thing that
    // varies between the cases.
    const core::Result<Jbig2SymbolDictionary> failed = Decode(reusing, {}, false, kBudget, c.source);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.code(), core::MalformedPdf);
    EXPECT_EQ(failed.message(), c.message);
  }
}

// Dictionaries without new symbols read no coded data, or only export runs.
TEST(Jbig2SymbolDictionary, EmptyAndImportOnlyDictionaries) {
  const Glyphs g;
  for (bool huffman : {false, true}) {
    SCOPED_TRACE(huffman);
    SymbolDictionaryRequest empty;
    empty.huffman = huffman;
    empty.context_retained = true;
    // A header announcing 0 exported and 0 new symbols is the whole input. Decoding must succeed
    // without looking for coded data after it.
    const Bytes header = test::SymbolDictionaryHeader(empty, 0, 0);
    const core::Result<Jbig2SymbolDictionary> decoded = Decode(header, {}, huffman);
    ASSERT_TRUE(decoded) << decoded.message();
    EXPECT_TRUE(decoded->exported.empty());
    // Retention holds even when nothing was coded: the arithmetic dictionary still hands on a full
    // set of template 0 states, while the Huffman one has none.
    EXPECT_EQ(decoded->generic_contexts.size(), huffman ? 0u : 65536u);

    SymbolDictionaryRequest imports;
    imports.huffman = huffman;
    imports.inputs = {&g.a, &g.b, &g.i};
    // Skips A and exports B and I. There are no height classes, so the export runs are the only
    // coded content.
    imports.export_runs = {1, 2};
    const Bytes data = test::EncodeSymbolDictionary(imports);
    const core::Result<Jbig2SymbolDictionary> copied = Decode(data, imports.inputs, huffman);
    ASSERT_TRUE(copied) << copied.message();
    ExpectSymbols(*copied, {&g.b, &g.i});
    // The copies cost their pixels: B and I need 18 bytes beyond the
    // working set.
    const std::uint64_t working_set = huffman ? 32 * 2 + 3 : 2 * 65536 + 3072 + 32 * 2 + 3;
    const core::Result<Jbig2SymbolDictionary> short_budget = Decode(data, imports.inputs, huffman, working_set + 17);
    ASSERT_FALSE(short_budget);
    EXPECT_EQ(short_budget.code(), core::LimitExceeded);
    EXPECT_EQ(short_budget.message(), "JBIG2 exported imports exceed the allocation limit");
    EXPECT_TRUE(Decode(data, imports.inputs, huffman, working_set + 18));
  }
}

// One rejected dictionary with the outcome expected of it. The inputs are borrowed pointers, so
// the bitmaps must live until the table has been run.
struct Failure {
  const char* name;
  Bytes data;
  std::vector<const Jbig2Bitmap*> inputs;
  std::uint64_t budget;
  core::ErrorCode code;
  std::string message;
};

// Code and message are both compared, so a case that trips an earlier check than the one it is
// meant for shows up as a failure. If a dictionary decodes after all, the ASSERT leaves the helper
// and the remaining cases are not run.
void ExpectFailures(const std::vector<Failure>& failures, bool huffman,
                    const std::vector<const Jbig2HuffmanTable*>& custom = {}) {
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    const core::Result<Jbig2SymbolDictionary> dictionary = Decode(f.data, f.inputs, huffman, f.budget, nullptr, custom);
    ASSERT_FALSE(dictionary);
    EXPECT_EQ(dictionary.code(), f.code);
    EXPECT_EQ(dictionary.message(), f.message);
  }
}

// Works on its own copy, so the argument is left unchanged. A size above the current length would
// append zero bytes and not cut, so callers pass a shorter one.
Bytes Prefix(Bytes a, std::size_t size) {
  a.resize(size);
  return a;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Jbig2SymbolDictionary, ArithmeticHeaderLimits) {
  const Glyphs g;
  SymbolDictionaryRequest plain;
  // Zero bytes that stand in for coded data, enough to get past the truncation check that the last
  // case trips with a single byte. The working-set case can then reach the allocation check.
  const Bytes some_data(8, 0);
  // The fixed part of 134144 plus 32 + 32 + 1 for one new symbol that is also exported: 134209.
  // The case below allows one less.
  const std::uint64_t working_set = 2 * 65536 + 3072 + 32 + 32 + 1;
  // A full header here takes 18 bytes: 2 of flags, 8 of adaptive pixels and 8 of counts. The
  // reserved-flag case has that length, so its flags are the one thing wrong, and 17 bytes are one
  // short. Exporting 4 symbols fails because one input and two new ones make just 3.
  ExpectFailures(
      {
          {"9 bytes", Bytes(9, 0), {}, kBudget, core::MalformedPdf, "JBIG2 symbol dictionary data is truncated"},
          {"reserved flags",
           Concat({0x20, 0}, Bytes(16, 0)),
           {},
           kBudget,
           core::MalformedPdf,
           "JBIG2 symbol dictionary has non-zero reserved flags"},
          {"AT bytes cut",
           Bytes(17, 0),
           {},
           kBudget,
           core::MalformedPdf,
           "JBIG2 symbol dictionary header is truncated"},
          {"65536 exported",
           test::SymbolDictionaryHeader(plain, 65536, 0),
           {},
           kBudget,
           core::LimitExceeded,
           "JBIG2 symbol dictionary exceeds the safe symbol-count limit"},
          {"65536 new",
           test::SymbolDictionaryHeader(plain, 0, 65536),
           {},
           kBudget,
           core::LimitExceeded,
           "JBIG2 symbol dictionary exceeds the safe symbol-count limit"},
          {"exports more than defined",
           test::SymbolDictionaryHeader(plain, 4, 2),
           {&g.a},
           kBudget,
           core::MalformedPdf,
           "JBIG2 symbol dictionary exports more symbols than it defines"},
          {"working set",
           Concat(test::SymbolDictionaryHeader(plain, 1, 1), some_data),
           {},
           working_set - 1,
           core::LimitExceeded,
           "JBIG2 symbol dictionary exceeds the configured allocation limit"},
          {"one coded byte",
           Concat(test::SymbolDictionaryHeader(plain, 1, 1), {0}),
           {},
           kBudget,
           core::MalformedPdf,
           "JBIG2 symbol dictionary arithmetic data is truncated"},
      },
      false);
}

// Streams coded quantity by quantity, for what the kit's dictionary
// encoder never writes. Template 0 with the kit's default AT pixels.
TEST(Jbig2SymbolDictionary, ArithmeticStreamChecks) {
  const Glyphs g;
  SymbolDictionaryRequest plain;
  SymbolDictionaryRequest refagg;
  refagg.refagg = true;
  refagg.sdr_template = 1;
  // A view into plain, which has to outlive its uses in the streams below.
  const auto at = std::span(plain.at);
  // The counts in the header are given separately from the coded quantities, so a stream can
  // contradict its own header. Finish ends the arithmetic code, so it comes after the last
  // quantity.
  auto dictionary = [](const SymbolDictionaryRequest& request, std::uint32_t exported, std::uint32_t news,
                       test::ArithCoder& coder) {
    return Concat(test::SymbolDictionaryHeader(request, exported, news), coder.Finish());
  };
  // A column of 20 set pixels, stored as one byte a pixel.
  Jbig2Bitmap small;  // outlives the failure table, which points at it
  small.width = 1;
  small.height = 20;
  small.pixels.assign(20, 1);
  std::vector<Failure> failures;
  {
    test::ArithCoder c;
    c.Integer(c.iadh, 4);
    // std::nullopt codes the out-of-band value, which ends the height class. Coming straight after
    // the height, it leaves the class empty while one symbol is still owed.
    c.Integer(c.iadw, std::nullopt);
    failures.push_back({"class without symbols",
                        dictionary(plain, 1, 1, c),
                        {},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 symbol height class contains no symbols"});
  }
  {
    test::ArithCoder c;
    c.Integer(c.iadh, std::nullopt);
    failures.push_back({"OOB height delta",
                        dictionary(plain, 1, 1, c),
                        {},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 symbol dictionary encoded OOB for height-class delta"});
  }
  {
    test::ArithCoder c;
    // Heights accumulate from 0, so a first delta of 0 gives a class of height 0.
    c.Integer(c.iadh, 0);
    failures.push_back({"height 0",
                        dictionary(plain, 1, 1, c),
                        {},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 symbol height is not positive"});
  }
  {
    test::ArithCoder c;
    // Gives a height of -1, which is reported as a limit and not as malformed data, unlike the
    // height of 0 above.
    c.Integer(c.iadh, -1);
    failures.push_back({"height -1",
                        dictionary(plain, 1, 1, c),
                        {},
                        kBudget,
                        core::LimitExceeded,
                        "JBIG2 symbol height exceeds the supported bound"});
  }
  {
    test::ArithCoder c;
    c.Integer(c.iadh, 4);
    c.Integer(c.iadw, 0);
    failures.push_back(
        {"width 0", dictionary(plain, 1, 1, c), {}, kBudget, core::MalformedPdf, "JBIG2 symbol width is not positive"});
  }
  {
    test::ArithCoder c;
    c.Integer(c.iadh, 100);
    // 100 x 100 pixels cost 10000 bytes, and the budget below leaves 9999 after the working set.
    // No pixels are coded, because the limit has to act on the dimensions alone.
    c.Integer(c.iadw, 100);
    const std::uint64_t working_set = 2 * 65536 + 3072 + 32 + 32 + 1;
    failures.push_back({"symbol over budget",
                        dictionary(plain, 1, 1, c),
                        {},
                        working_set + 9999,
                        core::LimitExceeded,
                        "JBIG2 decoded symbols exceed the configured allocation limit"});
  }
  {
    // Three refinements of a 1 × 20 input, then a 12 × 20 aggregate whose
    // first instance names symbol 7 of the four there are: the failure
    // inside the aggregate names the symbol being decoded.
    test::ArithCoder c;
    c.Integer(c.iadh, 20);
    for (int k = 0; k < 3; ++k) {
      // Widths accumulate within the class: deltas 1, 0, 0 give three symbols of width 1, and the
      // 11 coded after the loop gives 12.
      c.Integer(c.iadw, k == 0 ? 1 : 0);
      // An instance count of 1 selects the short form, with one symbol number, two offsets and the
      // refinement. A larger count, as for the fourth symbol, selects the text-region form with
      // its strips.
      c.Integer(c.iaai, 1);
      c.Iaid(c.iaid, 3, 0);  // five symbols in all: three-bit numbers
      c.Integer(c.iardx, 0);
      c.Integer(c.iardy, 0);
      c.Refinement(small, small, 0, 0, 1, {}, c.refinement);
    }
    c.Integer(c.iadw, 11);
    c.Integer(c.iaai, 2);
    c.Integer(c.iadt, 0);  // initial T
    c.Integer(c.iadt, 0);  // first strip
    c.Integer(c.iafs, 0);
    // The input and three finished symbols occupy the numbers 0 to 3, so 7 fits in three bits but
    // names nothing. The 3 in the message is a different count: it numbers the new symbols from 0.
    c.Iaid(c.iaid, 3, 7);
    failures.push_back({"unavailable symbol inside the fourth symbol",
                        dictionary(refagg, 4, 4, c),
                        {&small},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 aggregate text refers to an unavailable symbol while decoding JBIG2 symbol 3 (12x20)"});
  }
  {
    test::ArithCoder c;
    c.Integer(c.iadh, 1);
    c.Integer(c.iadw, 4);
    c.Generic(g.dash, 0, at, c.generic);
    c.Integer(c.iadw, std::nullopt);
    // A single zero run is legal, and the first run is often 0. Repeated ones would keep the
    // export loop turning without covering the dictionary's one symbol, hence the error about
    // progress.
    for (int k = 0; k < 5; ++k) c.Integer(c.iaex, 0);
    failures.push_back({"export runs of length 0",
                        dictionary(plain, 1, 1, c),
                        {},
                        kBudget,
                        core::LimitExceeded,
                        "JBIG2 symbol export runs do not make progress"});
  }
  {
    test::ArithCoder c;
    c.Integer(c.iadh, 1);
    c.Integer(c.iadw, 4);
    c.Generic(g.dash, 0, at, c.generic);
    c.Integer(c.iadw, std::nullopt);
    c.Integer(c.iaex, 0);
    // The runs cover both the input and the new symbol, a valid total of 2, but the header
    // promised one export.
    c.Integer(c.iaex, 2);
    failures.push_back({"one export too many",
                        dictionary(plain, 1, 1, c),
                        {&g.a},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 symbol dictionary export runs select 2 symbols, expected 1"});
  }
  {
    test::ArithCoder c;
    c.Integer(c.iadh, 1);
    c.Integer(c.iadw, 4);
    c.Generic(g.dash, 0, at, c.generic);
    c.Integer(c.iadw, std::nullopt);
    // Run lengths use a signed integer code, so the stream can express a negative length, and the
    // decoder has to refuse it.
    c.Integer(c.iaex, -1);
    failures.push_back({"negative export run",
                        dictionary(plain, 1, 1, c),
                        {},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 symbol dictionary has an invalid export run length"});
  }
  {
    test::ArithCoder c;
    c.Integer(c.iadh, 4);
    c.Integer(c.iadw, 3);
    c.Integer(c.iaai, 0);
    failures.push_back({"no instances",
                        dictionary(refagg, 1, 1, c),
                        {&g.a},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 aggregate symbol has no instances"});
  }
  {
    test::ArithCoder c;
    c.Integer(c.iadh, 4);
    c.Integer(c.iadw, 3);
    c.Integer(c.iaai, 1);
    // One input and one new symbol need one-bit numbers. Number 1 is the symbol now being decoded,
    // which cannot serve as its own reference.
    c.Iaid(c.iaid, 1, 1);  // only symbol 0 exists yet
    failures.push_back({"unavailable reference",
                        dictionary(refagg, 1, 1, c),
                        {&g.a},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 aggregate refers to an unavailable symbol"});
  }
  {
    test::ArithCoder c;
    c.Integer(c.iadh, 4);
    c.Integer(c.iadw, 3);
    c.Integer(c.iaai, 1);
    c.Iaid(c.iaid, 1, 0);
    // One more than 2147483647, the largest value of a signed 32-bit integer.
    c.Integer(c.iardx, 2147483648);
    c.Integer(c.iardy, 0);
    failures.push_back({"RDX 2^31",
                        dictionary(refagg, 1, 1, c),
                        {&g.a},
                        kBudget,
                        core::LimitExceeded,
                        "JBIG2 aggregate reference offset overflows"});
  }
  {
    test::ArithCoder c;
    c.Integer(c.iadh, 4);
    c.Integer(c.iadw, 3);
    c.Integer(c.iaai, 1);
    c.Iaid(c.iaid, 1, 0);
    c.Integer(c.iardx, std::nullopt);
    c.Integer(c.iardy, 0);
    failures.push_back({"OOB RDX",
                        dictionary(refagg, 1, 1, c),
                        {&g.a},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 symbol dictionary encoded OOB for aggregate reference X offset for aggregate symbol 0"});
  }
  {
    test::ArithCoder c;
    c.Integer(c.iadh, 1);
    c.Integer(c.iadw, 2);
    c.Integer(c.iaai, 3);  // three instances in two pixels
    failures.push_back({"aggregate instance count",
                        dictionary(refagg, 1, 1, c),
                        {&g.a},
                        kBudget,
                        core::LimitExceeded,
                        "JBIG2 aggregate symbol dimensions or instance count exceed the limit while decoding JBIG2 "
                        "symbol 0 (2x1)"});
  }
  ExpectFailures(failures, false);

  // One width beyond the last symbol is decoded and dropped.
  test::ArithCoder c;
  c.Integer(c.iadh, 1);
  c.Integer(c.iadw, 4);
  c.Generic(g.dash, 0, at, c.generic);
  // Coded where the out-of-band value would normally close the class. Export runs follow directly,
  // so the test passes only if the decoder consumes this width without expecting a bitmap for it.
  // Huffman coding treats a surplus width as an error, as the next test shows.
  c.Integer(c.iadw, 3);
  c.Integer(c.iaex, 0);
  c.Integer(c.iaex, 1);
  const core::Result<Jbig2SymbolDictionary> decoded = Decode(dictionary(plain, 1, 1, c), {}, false);
  ASSERT_TRUE(decoded) << decoded.message();
  ExpectSymbols(*decoded, {&g.dash});
}

TEST(Jbig2SymbolDictionary, HuffmanChecks) {
  const Glyphs g;
  SymbolDictionaryRequest plain;
  plain.huffman = true;
  SymbolDictionaryRequest refagg = plain;
  refagg.refagg = true;
  refagg.sdr_template = 1;
  // Any well-formed table will do, since the case that refers to it stops at the header.
  const test::CustomHuffmanTable table{false, 0, 16, {{1, 4}}, 2, 2, 0};
  const core::Result<Jbig2HuffmanTable> custom =
      ParseJbig2HuffmanTableSegment(test::CustomHuffmanTableSegment(table), kBudget);
  ASSERT_TRUE(custom) << custom.message();
  auto dictionary = [](const SymbolDictionaryRequest& request, std::uint32_t exported, std::uint32_t news,
                       const test::BitWriter& w) {
    return Concat(test::SymbolDictionaryHeader(request, exported, news), w.Data());
  };
  SymbolDictionaryRequest dw2 = plain;
  // 2 is not a valid width selection. The height selection 3 also asks for a custom table that is
  // not supplied, so the expected message shows that the flags are checked before tables are
  // looked up.
  dw2.sel_dw = 2;
  dw2.sel_dh = 3;
  SymbolDictionaryRequest dh_custom = plain;
  dh_custom.sel_dh = 3;
  SymbolDictionaryRequest refined_rat = refagg;
  // Refinement template 0 puts 4 bytes of adaptive pixels in the header, which template 1 does
  // not. The header is then 2 + 4 + 8 = 14 bytes long, and the case cuts it to 13.
  refined_rat.sdr_template = 0;

  // A plain Huffman header has no adaptive pixels and takes 2 + 8 = 10 bytes, so 9 are one short.
  // The working set for one new, exported symbol is 32 + 4 + 32 + 1 = 69, and that case allows 68.
  std::vector<Failure> failures = {
      {"9 bytes", Bytes(9, 0), {}, kBudget, core::MalformedPdf, "JBIG2 Huffman symbol dictionary data is truncated"},
      {"SDRAT cut",
       Prefix(test::SymbolDictionaryHeader(refined_rat, 0, 0), 13),
       {},
       kBudget,
       core::MalformedPdf,
       "JBIG2 refined Huffman dictionary header is truncated"},
      {"SDHUFFDW 2",
       test::SymbolDictionaryHeader(dw2, 0, 0),
       {},
       kBudget,
       core::MalformedPdf,
       "JBIG2 dictionary has invalid Huffman table-selection flags"},
      {"custom table missing",
       test::SymbolDictionaryHeader(dh_custom, 0, 0),
       {},
       kBudget,
       core::MalformedPdf,
       "JBIG2 dictionary has no referred custom Huffman table"},
      {"65536 new",
       test::SymbolDictionaryHeader(plain, 0, 65536),
       {},
       kBudget,
       core::LimitExceeded,
       "JBIG2 symbol dictionary exceeds the safe symbol-count limit"},
      {"exports more than defined",
       test::SymbolDictionaryHeader(plain, 2, 1),
       {},
       kBudget,
       core::MalformedPdf,
       "JBIG2 symbol dictionary exports more symbols than it defines"},
      {"working set",
       Concat(test::SymbolDictionaryHeader(plain, 1, 1), Bytes(4, 0)),
       {},
       32 + 4 + 32 + 1 - 1,
       core::LimitExceeded,
       "JBIG2 Huffman dictionary exceeds the configured allocation limit"},
  };
  {
    test::BitWriter w;
    // The second argument is the number of the standard table and the third the value: height
    // delta 4 in B.4, then the out-of-band code of B.2, which closes the class before it has a
    // symbol.
    test::WriteStandardHuffmanValue(w, 4, 4);
    test::WriteStandardHuffmanValue(w, 2, std::nullopt);
    failures.push_back({"class without symbols",
                        dictionary(plain, 1, 1, w),
                        {},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 Huffman height class contains no symbols"});
  }
  {
    test::BitWriter w;
    test::WriteStandardHuffmanValue(w, 4, 1);
    test::WriteStandardHuffmanValue(w, 2, 4);
    test::WriteStandardHuffmanValue(w, 2, 1);  // a second width for one symbol
    failures.push_back({"width beyond the count",
                        dictionary(plain, 1, 1, w),
                        {},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 Huffman height class defines too many symbols"});
  }
  {
    test::BitWriter w;
    test::WriteStandardHuffmanValue(w, 4, 4);
    test::WriteStandardHuffmanValue(w, 2, 3);
    test::WriteStandardHuffmanValue(w, 1, 1);  // one instance
    // One input and one new symbol make two in total, so a symbol number takes one bit.
    w.Bits(0, 1);                              // symbol 0 of two
    test::WriteStandardHuffmanValue(w, 15, 0);
    test::WriteStandardHuffmanValue(w, 15, 0);
    // Huffman coding states the byte length of the refinement data before the data itself. A
    // length of 1 is refused at this point, so no refinement bytes are written.
    test::WriteStandardHuffmanValue(w, 1, 1);  // BMSIZE 1
    failures.push_back({"refinement of one byte",
                        dictionary(refagg, 1, 1, w),
                        {&g.a},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 aggregate refinement parameters are invalid"});
  }
  {
    test::BitWriter w;
    test::WriteStandardHuffmanValue(w, 4, 4);
    test::WriteStandardHuffmanValue(w, 2, 3);
    test::WriteStandardHuffmanValue(w, 1, 2);   // two instances
    // B.11 starts at 1, so zero cannot be coded. The initial T is taken as negative, and the strip
    // delta brings it back: -1 + 1 = 0.
    test::WriteStandardHuffmanValue(w, 11, 1);  // initial T
    test::WriteStandardHuffmanValue(w, 11, 1);  // strip T
    test::WriteStandardHuffmanValue(w, 6, 0);   // first S
    failures.push_back({"aggregate without symbols",
                        dictionary(refagg, 0, 1, w),
                        {},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 Huffman aggregate has no reference symbols"});
  }
  {
    test::BitWriter w;
    test::WriteStandardHuffmanValue(w, 4, 1);
    test::WriteStandardHuffmanValue(w, 2, 4);
    test::WriteStandardHuffmanValue(w, 2, std::nullopt);
    // A collective bitmap size of 0 marks the bitmap as stored uncompressed.
    test::WriteStandardHuffmanValue(w, 1, 0);
    // The stored bitmap starts on a byte boundary. Its row is padded to a whole byte, so the four
    // set pixels of the dash become 0xF0, and the export runs follow it in B.1.
    w.Align();
    w.Bits(0xF0, 8);
    test::WriteStandardHuffmanValue(w, 1, 0);
    test::WriteStandardHuffmanValue(w, 1, 2);
    failures.push_back({"one export too many",
                        dictionary(plain, 1, 1, w),
                        {&g.a},
                        kBudget,
                        core::MalformedPdf,
                        "JBIG2 Huffman export runs select 2 symbols, expected 1"});
  }
  ExpectFailures(failures, true);

  // One custom selection with two tables referred to: the height selection takes the first and the
  // second is left over. This runs separately because ExpectFailures gives the same tables to
  // every case in its list, and those above are run with none.
  SymbolDictionaryRequest dh_only = plain;
  dh_only.sel_dh = 3;
  ExpectFailures({{"second custom table unused",
                   test::SymbolDictionaryHeader(dh_only, 0, 0),
                   {},
                   kBudget,
                   core::MalformedPdf,
                   "JBIG2 dictionary refers to unused custom Huffman tables"}},
                 true, {&*custom, &*custom});
}

// Inside a Huffman aggregate, symbol numbers are as wide as the
// dictionary's total symbol count needs (two bits for one input and three
// new symbols), even while fewer symbols exist.
TEST(Jbig2SymbolDictionary, HuffmanAggregateSymbolNumberWidth) {
  const Glyphs g;
  SymbolDictionaryRequest request;
  request.huffman = true;
  request.refagg = true;
  // Selects B.3, because the last delta is negative: 7, 0, -4. B.2 could not code it.
  request.sel_dw = 1;  // widths 7, 7, 3
  request.inputs = {&g.a};
  const Jbig2Bitmap two_as = BitmapFromRows({".#...#.", "#.#.#.#", "###.###", "#.#.#.#"});
  // Both instances are symbol 0, the input A, at columns 0 and 4: 3 + 1 + 3 = 7 columns. Symbol 0
  // is the only one that exists at this point, but its number must already be written and read
  // with two bits.
  request.classes = {{{two_as, 0, 0, 0, {{0, 0, 0, {}}, {0, 4, 0, {}}}}}};
  // Refines symbol 1, the aggregate just decoded, into an identical bitmap. The symbol after it
  // refines the input A into itself, so the two-bit numbers are also read outside the aggregate
  // form.
  request.classes[0].push_back({two_as, 1, 0, 0, {}});
  request.classes[0].push_back({g.a, 0, 0, 0, {}});
  // Skips the single input and exports the three new symbols.
  request.export_runs = {1, 3};
  const Bytes data = test::EncodeSymbolDictionary(request);
  const core::Result<Jbig2SymbolDictionary> dictionary = Decode(data, request.inputs, true);
  ASSERT_TRUE(dictionary) << dictionary.message();
  ExpectSymbols(*dictionary, {&two_as, &two_as, &g.a});
}

}  // namespace
}  // namespace nxpdf::pdf
