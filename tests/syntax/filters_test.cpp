/*
 * Checks the stream decoders and predictors of syntax/filters.h byte for byte, along with the
 * error code and message of their failures. Most tests run a table of labelled rows through one
 * call, with inputs built by the short helpers, zlib, or an LZW encoder written here. Operator new
 * is replaced for the whole test program; two tests reset the recorded maximum, arm the recording
 * around the decoder calls and disarm it before they assert. The later tests use a fixture whose
 * object table answers indirect references, so that Filter and DecodeParms are read from a stream
 * dictionary as well.
 */
#include "syntax/filters.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "support/pdf_objects.h"
#include "support/pdf_writer.h"

// Records the largest single operator-new request while armed, so that a
// test can show a decoder never asks for more than its limit. The
// replacements pair malloc with free on purpose, which GCC cannot see
// through once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Off except around the decoder calls under test, so the large buffers a test prepares for itself
// are not counted.
std::atomic<bool> g_track_allocations{false};
// Keeps the size of the largest single request, not a sum, and nothing lowers it but a test: store
// 0 here before arming, or the result of an earlier test carries over.
std::atomic<std::size_t> g_largest_allocation{0};
}  // namespace

namespace {
void* TrackedAllocate(std::size_t size) noexcept {
  if (g_track_allocations.load(std::memory_order_relaxed)) {
    std::size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
    // A failed exchange reloads seen with the current maximum, so the loop ends either when this
    // size is stored or when another thread has stored one at least as large.
    while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
    }
  }
  // malloc(0) may return null, which the callers would take for exhausted memory, so an empty
  // request asks for one byte.
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// The throwing forms turn a null from malloc into bad_alloc, since operator new must not return
// null; the nothrow forms below pass the null on.
void* operator new(std::size_t size) {
  if (void* p = TrackedAllocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = TrackedAllocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TrackedAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TrackedAllocate(size); }
// The delete forms end in free because the new forms above take their memory from malloc.
// Replacing one side alone would hand a pointer to the wrong allocator.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A literal passed here ends at its first zero byte, because string_view measures it as a C
// string. Inputs that contain zeros are built with H instead.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Takes ints so that a row can mix hex values and character literals, as in H({0x02, 'a', 'b'});
// each is cut to its low 8 bits.
Bytes H(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}
// Lets expectations compare as strings, so a mismatch prints as text rather than as a list of
// numbers.
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes Flate(std::string_view data) { return B(test::FlateCompress(data)); }

// An LZW encoder that follows the decoder's code-width rule (the decoder
// adds its entries one code later than the encoder), for round trips.
Bytes LzwEncode(std::string_view data, int early_change, bool with_eod = true) {
  Bytes out;
  // Holds the bits not yet written as bytes. At most 7 remain between codes, so with a 12-bit code
  // added at most 19 bits are in use.
  std::uint32_t acc = 0;
  int bits = 0;
  int width = 9;
  // The decoder's next free code, tracked apart from the encoder's own next. It runs one behind:
  // after the first data code the encoder has stored 258, while the decoder has stored nothing.
  // The code width must follow this count, not the encoder's.
  std::uint32_t decoder_next = 258;
  bool first_after_clear = true;
  auto emit = [&](std::uint32_t code) {
    // Codes are packed from the high bit down. The opening code 256 in 9 bits is 100000000: byte
    // 0x80 goes out and a single 0 bit stays for the next code.
    acc = (acc << width) | code;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(acc >> (bits - 8)));
      bits -= 8;
    }
    // Drops the bits already written, leaving fewer than 8 in the accumulator.
    acc &= (1u << bits) - 1;
  };
  std::map<std::string, std::uint32_t> table;
  auto reset = [&] {
    table.clear();
    // Codes 0 to 255 stand for single bytes. 256 (clear) and 257 (end of data) have no string, so
    // new strings start at 258.
    for (int i = 0; i < 256; ++i) table[std::string(1, static_cast<char>(i))] = static_cast<std::uint32_t>(i);
    width = 9;
    decoder_next = 258;
    first_after_clear = true;
  };
  reset();
  // The stream opens with a clear code, still 9 bits wide.
  emit(256);
  std::uint32_t next = 258;
  std::string w;
  auto emit_data_code = [&](std::uint32_t code) {
    emit(code);
    // The first code after a clear gives the decoder no earlier string to extend, so it adds no
    // entry; each later one adds one until the table holds 4096.
    if (!first_after_clear && decoder_next < 4096) {
      ++decoder_next;
      // With early_change 1 the width grows when the decoder's next code reaches 511 (511 + 1 =
      // 512), with 0 when it reaches 512. It stops at 12 bits, the widest LZW code.
      if (width < 12 && decoder_next + static_cast<std::uint32_t>(early_change) == (1u << width)) ++width;
    }
    first_after_clear = false;
  };
  for (char c : data) {
    std::string wc = w + c;
    // Extends the match while the longer string is known, so the longest known string is what gets
    // a code.
    if (table.count(wc)) {
      w = wc;
      continue;
    }
    // w is never empty here: the first byte is in the table by itself and takes the branch above.
    // The lookup therefore finds an entry and does not insert one.
    emit_data_code(table[w]);
    if (next < 4095) {
      table[wc] = next++;
    } else {
      // The clear code has to go out before reset, which puts the width back to 9; the decoder
      // still reads this code at the old width. The last entry ever stored is 4094.
      emit(256);
      reset();
      // reset leaves this counter alone, so it is set back by hand to match the emptied table.
      next = 258;
    }
    // The byte that broke the match is not covered by the code just written, so it starts the next
    // string.
    w = std::string(1, c);
  }
  // Writes the string still pending at the end. For empty input there is none, and the stream is
  // just the clear and end codes.
  if (!w.empty()) emit_data_code(table[w]);
  if (with_eod) emit(257);
  // Fills the last byte with zero bits on its low side.
  if (bits > 0) out.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
  return out;
}

// Gives the same text of exactly size letters from a to g on every run, as the seed is fixed. The
// multiplication wraps modulo 2^32, and the letter comes from the upper half of x because the low
// bits of such a generator repeat after short periods.
std::string Varied(std::size_t size) {
  std::string s;
  std::uint32_t x = 12345;
  while (s.size() < size) {
    x = x * 1103515245 + 12345;
    s.push_back(static_cast<char>('a' + (x >> 16) % 7));
  }
  return s;
}

// One row of the failure table; label is what SCOPED_TRACE prints when the row fails.
struct FailureCase {
  const char* label;
  std::string filter;
  Bytes input;
  std::uint64_t limit;
  core::ErrorCode code;
  std::string message;
};

TEST(DecodeStreamFilter, EveryFailureHasItsCodeAndMessage) {
  // Left at its defaults: the row for LZW without EOD relies on strict_end_of_data being on unless
  // a caller turns it off.
  StreamDecodeParameters strict;
  Bytes flate_ok = Flate("hello hello hello");
  Bytes truncated = flate_ok;
  // A zlib stream ends in a 4-byte checksum, so cutting 6 bytes removes that and reaches 2 bytes
  // into the compressed data.
  truncated.resize(truncated.size() - 6);
  // The header itself passes zlib's check, 0x78BB = 30907 = 31 * 997, so the refusal comes from
  // the dictionary flag (0x20) and not from a bad header.
  Bytes with_dictionary = H({0x78, 0xBB, 0, 0, 0, 0, 0x01});  // FDICT set: preset dictionary
  // Limits sit one below the output where that is the point: the Flate text has 17 bytes against
  // 16, and two ASCII85 groups give 8 against 7. The invalid LZW bytes 80 7F FF read as 256, then
  // 511, which has no entry right after a clear. "uuuuu" is 85^5 - 1 = 4437053124, above 2^32 - 1,
  // and the tail "uuu" is padded with u to the same value. The run length byte 0xFF means 257 -
  // 255 = 2 copies, and 0x02 promises 3 literal bytes where two follow.
  const FailureCase cases[] = {
      {"zero limit", "FlateDecode", flate_ok, 0, core::LimitExceeded, "Decoded stream limit is zero"},
      {"image filter", "DCTDecode", B("x"), 10, core::Unsupported, "Unsupported PDF stream filter: DCTDecode"},
      {"case matters", "flatedecode", B("x"), 10, core::Unsupported, "Unsupported PDF stream filter: flatedecode"},
      {"flate over limit", "FlateDecode", flate_ok, 16, core::LimitExceeded,
       "FlateDecode output exceeds the configured limit"},
      {"flate truncated", "Fl", truncated, 100, core::MalformedPdf, "Invalid or truncated FlateDecode data"},
      {"flate garbage", "Fl", B("not zlib"), 100, core::MalformedPdf, "Invalid or truncated FlateDecode data"},
      {"flate empty", "Fl", {}, 100, core::MalformedPdf, "Invalid or truncated FlateDecode data"},
      {"flate preset dictionary", "Fl", with_dictionary, 100, core::MalformedPdf,
       "Invalid or truncated FlateDecode data"},
      {"lzw invalid code", "LZW", H({0x80, 0x7F, 0xFF}), 100, core::MalformedPdf,
       "LZWDecode contains an invalid dictionary code"},
      {"lzw over limit", "LZWDecode", LzwEncode("abcdefgh", 1), 7, core::LimitExceeded,
       "LZWDecode output exceeds the configured limit"},
      {"lzw without EOD", "LZW", LzwEncode("abc", 1, false), 100, core::MalformedPdf,
       "LZWDecode stream ended before its EOD code"},
      {"hex bad digit", "AHx", B("41 4G>"), 100, core::MalformedPdf, "Invalid ASCIIHexDecode data"},
      {"hex over limit", "ASCIIHexDecode", B("414243>"), 2, core::LimitExceeded,
       "ASCIIHexDecode output exceeds the configured limit"},
      {"hex odd digit over limit", "AHx", B("414"), 1, core::LimitExceeded,
       "ASCIIHexDecode output exceeds the configured limit"},
      {"a85 bad terminator", "A85", B("9jqo^~x"), 100, core::MalformedPdf, "Invalid ASCII85Decode terminator"},
      {"a85 lone tilde", "A85", B("9jqo^~"), 100, core::MalformedPdf, "Invalid ASCII85Decode terminator"},
      {"a85 z in group", "A85", B("9jzqo^"), 100, core::MalformedPdf, "Invalid 'z' inside ASCII85Decode group"},
      {"a85 z over limit", "A85", B("zz"), 7, core::LimitExceeded, "ASCII85Decode output exceeds the configured limit"},
      {"a85 bad character", "ASCII85Decode", B("9jq{o^"), 100, core::MalformedPdf, "Invalid ASCII85Decode character"},
      // ISO 32000-1, 7.4.3: a group above 2^32 - 1 is an error of the data.
      {"a85 group above 32 bits", "A85", B("uuuuu"), 100, core::MalformedPdf,
       "Invalid ASCII85Decode group above 32 bits"},
      {"a85 group over limit", "A85", B("9jqo^9jqo^"), 7, core::LimitExceeded,
       "ASCII85Decode output exceeds the configured limit"},
      {"a85 one-digit tail", "A85", B("9jqo^9~>"), 100, core::MalformedPdf,
       "Invalid one-character ASCII85Decode tail"},
      {"a85 tail above 32 bits", "A85", B("uuu"), 100, core::MalformedPdf,
       "Invalid ASCII85Decode group above 32 bits"},
      {"a85 tail over limit", "A85", B("9jqo"), 2, core::LimitExceeded,
       "ASCII85Decode output exceeds the configured limit"},
      {"rl truncated repeat", "RL", H({0xFF}), 100, core::MalformedPdf, "Truncated RunLengthDecode repeat run"},
      {"rl truncated literal", "RunLengthDecode", H({0x02, 'a', 'b'}), 100, core::MalformedPdf,
       "Truncated RunLengthDecode literal run"},
      {"rl over limit", "RL", H({0xFF, 'a'}), 1, core::LimitExceeded,
       "RunLengthDecode output exceeds the configured limit"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = DecodeStreamFilter(c.filter, c.input, c.limit, strict);
    // An assertion, so the test ends at the first row that decodes; the code and message below are
    // compared only for a failed result.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.code(), c.code);
    EXPECT_EQ(r.message(), c.message);
  }
  // The data is valid for EarlyChange 1, so the parameter value 2 is the one thing left to refuse.
  auto early = DecodeLzw(LzwEncode("abc", 1), 100, 2, true);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.code(), core::MalformedPdf);
  EXPECT_EQ(early.message(), "LZWDecode EarlyChange must be 0 or 1");
}

struct SuccessCase {
  const char* label;
  std::string filter;
  Bytes input;
  std::uint64_t limit;
  Bytes output;
};

TEST(DecodeStreamFilter, DecodesEachFilter) {
  StreamDecodeParameters params;
  // Needed by the LZW row without an end code, which the strict setting refuses.
  params.strict_end_of_data = false;
  Bytes flate_with_tail = Flate("abc");
  flate_with_tail.insert(flate_with_tail.end(), {'j', 'u', 'n', 'k'});
  // The LZW example reads as 256, 45, 258, 258, 65, 259, 66, 257. Its first 258 arrives before the
  // decoder has finished that entry, so the entry must be built from the previous string plus its
  // own first byte. A lone hex digit is padded with 0, so "414" gives 41 40, or "A@". The length
  // byte 0x81 repeats 257 - 129 = 128 times, and the bytes after 0x80 must not reach the output.
  // Several limits equal the output size exactly, which has to be accepted.
  const SuccessCase cases[] = {
      {"flate", "FlateDecode", Flate("hello hello hello"), 100, B("hello hello hello")},
      {"flate exactly the limit", "Fl", Flate("hello hello hello"), 17, B("hello hello hello")},
      {"flate bytes after the end ignored", "Fl", flate_with_tail, 100, B("abc")},
      {"flate empty output", "Fl", Flate(""), 1, {}},
      // ISO 32000-1, clause 7.4.4.2: "-----A---B" as 9-bit codes.
      {"lzw standard example", "LZWDecode", H({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}), 100,
       B("-----A---B")},
      {"lzw without EOD, lenient", "LZW", LzwEncode("abcabcabc", 1, false), 100, B("abcabcabc")},
      {"lzw exactly the limit", "LZW", LzwEncode("abcabcabc", 1), 9, B("abcabcabc")},
      {"hex pair without >", "AHx", B("70"), 100, B("\x70")},
      {"hex single digit", "AHx", B("7"), 100, B("\x70")},
      {"hex stops at >", "ASCIIHexDecode", B("4 1\n42>zz"), 100, B("AB")},
      {"hex exactly the limit", "AHx", B("414"), 2, B("A@")},
      {"a85 group", "A85", B("9jqo^"), 100, B("Man ")},
      {"a85 text", "A85", B("9jqo^BlbD-BleB1DJ+*+F(f,q~>"), 100, B("Man is distinguished")},
      {"a85 white space", "A85", B("9j q\no^\t~>rest"), 100, B("Man ")},
      {"a85 z", "A85", B("z"), 4, H({0, 0, 0, 0})},
      {"a85 two-digit tail", "A85", B("9j"), 100, B("M")},
      {"a85 four-digit tail", "A85", B("9jqo~>"), 3, B("Man")},
      {"a85 empty", "A85", B("~>"), 1, {}},
      {"rl repeat", "RL", H({0xFF, 0x41, 0x80}), 100, B("AA")},
      {"rl literal and repeat", "RunLengthDecode", H({0x02, 'a', 'b', 'c', 0x81, 'z', 0x80, 0x00, 'q'}), 200,
       B("abc" + std::string(128, 'z'))},
      {"rl without EOD", "RL", H({0x00, 'x'}), 1, B("x")},
  };
  for (const SuccessCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = DecodeStreamFilter(c.filter, c.input, c.limit, params);
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(S(r.value()), S(c.output));
  }
}

// Both sides follow the same width rule here, so a round trip shows that encoder and decoder
// agree. The test after this one pins the switch point with codes laid out by hand.
TEST(DecodeLzw, CodeWidthFollowsEarlyChange) {
  // Enough distinct strings to fill the table past 511 and 1023 entries,
  // and past 4096 so that the encoder clears the table.
  for (const std::size_t size : {std::size_t{3000}, std::size_t{40000}}) {
    const std::string text = Varied(size);
    for (int early : {0, 1}) {
      SCOPED_TRACE(early);
      const Bytes encoded = LzwEncode(text, early);
      auto decoded = DecodeLzw(encoded, 1 << 20, early, true);
      ASSERT_TRUE(decoded) << decoded.message();
      EXPECT_EQ(S(decoded.value()), text);
      // The other setting switches widths one code apart and loses sync.
      auto mismatched = DecodeLzw(encoded, 1 << 20, 1 - early, true);
      // Once out of step the decoder may hit an invalid code or go on to wrong text, so either
      // outcome is accepted.
      EXPECT_TRUE(!mismatched || S(mismatched.value()) != text);
    }
  }
}

// Writes its own codes without LzwEncode and without an opening clear code, so the decoder must
// also start with a fresh table and 9-bit codes.
TEST(DecodeLzw, SwitchesToTenBitsAtTheRightCode) {
  // 253 single-byte codes after the first leave the decoder's next free
  // code at 258 + 253 = 511; with EarlyChange 1 the next code is 10 bits.
  std::string text;
  // Bytes 0 to 253 are sent as their own codes, so the expected text needs no table strings.
  for (int i = 0; i < 254; ++i) text.push_back(static_cast<char>(i));
  for (int early : {0, 1}) {
    Bytes out;
    std::uint64_t acc = 0;
    int bits = 0;
    auto emit = [&](std::uint32_t code, int width) {
      // Written bits are not masked off here; they move up and fall out of the 64-bit value, and
      // the cast below keeps just the byte wanted.
      acc = (acc << width) | code;
      bits += width;
      while (bits >= 8) {
        out.push_back(static_cast<std::uint8_t>(acc >> (bits - 8)));
        bits -= 8;
      }
    };
    for (int i = 0; i < 254; ++i) emit(static_cast<std::uint32_t>(i), 9);
    // One more code, 'A', then EOD: 10 bits wide only with EarlyChange 1 at
    // next free code 511; with 0 the switch comes at 512, one code later.
    emit('A', early == 1 ? 10 : 9);
    // 10 bits in both settings: with EarlyChange 0 the 'A' before it brought the next free code to
    // 512, which is where that setting widens.
    emit(257, 10);
    if (bits > 0) out.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
    auto decoded = DecodeLzw(out, 1000, early, true);
    ASSERT_TRUE(decoded) << early << ": " << decoded.message();
    // The text begins with a zero byte; std::string compares by length, so that byte does not cut
    // the comparison short.
    EXPECT_EQ(S(decoded.value()), text + "A");
  }
}

// Refusing the output is not enough: the decoder must also not ask for a buffer above the limit on
// the way there.
TEST(DecodeFlate, BombIsRefusedWithoutAllocatingBeyondTheLimit) {
  // 32 MiB of zeros compress to about 32 KiB.
  const Bytes zeros(32 << 20, 0);
  // compress2 reads size as the room available and overwrites it with the length used, so the
  // buffer starts at the worst case and is cut down afterwards.
  uLongf size = compressBound(static_cast<uLong>(zeros.size()));
  Bytes bomb(size);
  ASSERT_EQ(compress2(bomb.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()), Z_BEST_COMPRESSION), Z_OK);
  bomb.resize(size);
  // Confirms the input is a real bomb: under 64 KiB for 32 MiB, more than 512 to 1.
  ASSERT_LT(bomb.size(), 1u << 16);
  constexpr std::uint64_t kLimit = 1000000;  // not a power of two: plain doubling would pass it
  g_largest_allocation = 0;
  g_track_allocations = true;
  auto r = DecodeStreamFilter("FlateDecode", bomb, kLimit, StreamDecodeParameters{});
  // Disarmed before the checks, so that what the assertions allocate is not recorded.
  g_track_allocations = false;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.code(), core::LimitExceeded);
  EXPECT_EQ(r.message(), "FlateDecode output exceeds the configured limit");
  // Bounds any single request. Buffers that grow in steps may add up to more than the limit
  // without failing this.
  EXPECT_LE(g_largest_allocation.load(), kLimit);
}

TEST(DecodeFlate, LargeOutputAcrossManyWindows) {
  const std::string text = Varied(300000);
  // The limit is the exact output size, which must pass, and one byte less must fail. 300000 bytes
  // are more than nine deflate windows of 32 KiB, so the output is collected over many steps.
  auto r = DecodeFlate(Flate(text), text.size());
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(S(r.value()), text);
  auto over = DecodeFlate(Flate(text), text.size() - 1);
  EXPECT_EQ(over.code(), core::LimitExceeded);
}

TEST(DecodeOthers, ReserveNoMoreThanTheLimit) {
  // The inputs would decode to far more than 1000 bytes: 100000 for hex, 800000 for ASCII85 (4
  // zeros for each z), 100000 for LZW, and 500 pairs of 128 copies, 64000, for run length.
  const Bytes hex(200000, '4');
  const Bytes a85(200000, 'z');
  const Bytes lzw = LzwEncode(std::string(100000, 'x'), 1);
  const Bytes runs(1000, 0x81);
  constexpr std::uint64_t kLimit = 1000;
  g_largest_allocation = 0;
  g_track_allocations = true;
  auto h = DecodeAsciiHex(hex, kLimit);
  auto a = DecodeAscii85(a85, kLimit);
  auto l = DecodeLzw(lzw, kLimit, 1, true);
  auto r = DecodeRunLength(runs, kLimit);
  g_track_allocations = false;
  EXPECT_EQ(h.code(), core::LimitExceeded);
  EXPECT_EQ(a.code(), core::LimitExceeded);
  EXPECT_EQ(l.code(), core::LimitExceeded);
  EXPECT_EQ(r.code(), core::LimitExceeded);
  // The bound is 66536 bytes. A hex decoder that reserved half its input length would ask for
  // 100000 and fail.
  EXPECT_LE(g_largest_allocation.load(), kLimit + 64 * 1024);  // the LZW table is 48 KiB
}

// ---- predictors ----

StreamDecodeParameters Predictor(int predictor, std::uint64_t columns, std::uint64_t colors = 1,
                                 std::uint64_t bpc = 8) {
  // Fields not set here, such as early_change and strict_end_of_data, keep their defaults.
  StreamDecodeParameters p;
  p.predictor = predictor;
  p.columns = columns;
  p.colors = colors;
  p.bits_per_component = bpc;
  return p;
}

struct PredictorCase {
  const char* label;
  StreamDecodeParameters params;
  Bytes input;
  Bytes output;
};

TEST(ApplyPredictor, Layouts) {
  // TIFF adds the sample to its left, modulo the sample size: 5, 0, 255, 2 becomes 5, 5, 4, 6, as
  // 5 + 255 wraps to 4. In 2 bits 0x55 is 1, 1, 1, 1 and sums to 1, 2, 3, 0, or 0x6C. With 3
  // one-bit columns, 0xE1 changes in its top 3 bits alone. A tagged PNG row is one byte longer
  // than its data: 8 bytes are two tagged rows of 3, while 9 bytes can only be three untagged
  // ones. Average turns 2, 4, 6 into 2, 4 + 1, 6 + 2.
  const PredictorCase cases[] = {
      {"none", Predictor(1, 3), H({9, 8, 7}), H({9, 8, 7})},
      {"negative is none", Predictor(-4, 3), H({9, 8, 7}), H({9, 8, 7})},
      {"tiff 8 bit", Predictor(2, 4), H({1, 1, 1, 1, 5, 0, 255, 2}), H({1, 2, 3, 4, 5, 5, 4, 6})},
      {"tiff 3 colours", Predictor(2, 2, 3), H({10, 20, 30, 1, 2, 3}), H({10, 20, 30, 11, 22, 33})},
      {"tiff 1 bit", Predictor(2, 8, 1, 1), H({0xFF}), H({0xAA})},
      {"tiff 1 bit padding untouched", Predictor(2, 3, 1, 1), H({0xE1}), H({0xA1})},
      {"tiff 2 bit", Predictor(2, 4, 1, 2), H({0x55}), H({0x6C})},
      {"tiff 4 bit", Predictor(2, 2, 1, 4), H({0x1F}), H({0x10})},
      {"tiff 16 bit", Predictor(2, 2, 1, 16), H({0x00, 0xFF, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x02}),
       H({0x00, 0xFF, 0x01, 0x01, 0xFF, 0xFF, 0x00, 0x01})},
      {"png up rows tagged", Predictor(12, 3), H({2, 1, 2, 3, 2, 1, 1, 1}), H({1, 2, 3, 2, 3, 4})},
      {"png up rows untagged", Predictor(12, 3), H({1, 2, 3, 1, 1, 1, 0, 0, 0}), H({1, 2, 3, 2, 3, 4, 2, 3, 4})},
      // Each row carries its own tag (Sub, Up, Up): the tagged layout wins
      // although 12 bytes are also four untagged rows of 3.
      {"png tags that differ from the predictor", Predictor(12, 3), H({1, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0}),
       H({1, 2, 3, 2, 3, 4, 2, 3, 4})},
      {"png average then paeth", Predictor(15, 3), H({3, 2, 4, 6, 4, 1, 1, 1}), H({2, 5, 8, 3, 6, 9})},
      {"png none", Predictor(15, 2), H({0, 7, 9}), H({7, 9})},
      {"png sub 3 colours", Predictor(11, 2, 3), H({1, 1, 2, 3, 1, 1, 1}), H({1, 2, 3, 2, 3, 4})},
      {"png sub 16 bit", Predictor(15, 3, 1, 16), H({1, 0, 1, 0, 2, 0, 3}), H({0, 1, 0, 3, 0, 6})},
      {"png sub 1 bit uses one byte distance", Predictor(15, 16, 1, 1), H({1, 1, 1}), H({1, 2})},
      {"png paeth first row is sub", Predictor(14, 3), H({4, 1, 1, 1}), H({1, 2, 3})},
      {"png empty", Predictor(15, 3), {}, {}},
  };
  for (const PredictorCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Rows run twice, from a view of the input and from a temporary vector; the two calls have to
    // give the same bytes.
    auto r = ApplyPredictor(std::span<const std::uint8_t>(c.input), 1000, c.params);
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r.value(), c.output);
    auto moved = ApplyPredictor(Bytes(c.input), 1000, c.params);
    ASSERT_TRUE(moved) << moved.message();
    EXPECT_EQ(moved.value(), c.output);
  }
}

TEST(ApplyPredictor, Failures) {
  struct Case {
    const char* label;
    StreamDecodeParameters params;
    Bytes input;
    std::uint64_t limit;
    core::ErrorCode code;
    const char* message;
  };
  // The first row is wrong twice and pins the order of the checks: the bit depth is reported
  // before the predictor value. 2^40 * 2^40 overflows the sample count, while 2^61 columns of 16
  // bits pass that step and overflow the row size at 2^65 bits. A row of 2^40 bytes is valid
  // arithmetic, so there the short data is reported. Six bytes are two untagged rows of 3, but
  // predictor 15 names no single row filter and so needs the tags.
  const Case cases[] = {
      {"bpc 3 before predictor 3", Predictor(3, 1, 1, 3), H({1}), 100, core::Unsupported,
       "PDF predictor BitsPerComponent must be 1, 2, 4, 8, or 16"},
      {"predictor 3", Predictor(3, 1), H({1}), 100, core::Unsupported, "Unsupported PDF predictor value"},
      {"predictor 16", Predictor(16, 1), H({1}), 100, core::Unsupported, "Unsupported PDF predictor value"},
      {"zero columns", Predictor(12, 0), H({1}), 100, core::MalformedPdf,
       "PDF predictor Colors and Columns must be non-zero"},
      {"zero colours", Predictor(2, 1, 0), H({1}), 100, core::MalformedPdf,
       "PDF predictor Colors and Columns must be non-zero"},
      {"sample overflow", Predictor(12, std::uint64_t{1} << 40, std::uint64_t{1} << 40), H({1}), 100,
       core::LimitExceeded, "PDF predictor sample count exceeds platform limits"},
      {"row size overflow", Predictor(12, std::uint64_t{1} << 61, 1, 16), H({1}), 100, core::LimitExceeded,
       "PDF predictor row size exceeds platform limits"},
      {"tiff incomplete row", Predictor(2, 3), H({1, 2, 3, 4}), 100, core::MalformedPdf,
       "TIFF predictor data does not contain complete rows"},
      {"tiff over limit", Predictor(2, 3), H({1, 2, 3, 4, 5, 6}), 5, core::LimitExceeded,
       "TIFF predictor output exceeds the configured limit"},
      {"png neither layout", Predictor(12, 3), H({2, 1, 2, 3, 2}), 100, core::MalformedPdf,
       "PNG predictor data does not contain complete rows"},
      {"png 15 needs tags", Predictor(15, 3), H({1, 2, 3, 4, 5, 6}), 100, core::MalformedPdf,
       "PNG predictor data does not contain complete rows"},
      {"png over limit", Predictor(12, 3), H({2, 1, 2, 3, 2, 1, 1, 1}), 5, core::LimitExceeded,
       "PNG predictor output exceeds the configured limit"},
      {"png huge row", Predictor(12, std::uint64_t{1} << 40), H({2, 1, 2, 3}), 100, core::MalformedPdf,
       "PNG predictor data does not contain complete rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = ApplyPredictor(std::span<const std::uint8_t>(c.input), c.limit, c.params);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.code(), c.code);
    EXPECT_EQ(r.message(), c.message);
  }
  // Exactly the limit is fine.
  auto exact = ApplyPredictor(std::span<const std::uint8_t>(H({2, 1, 2, 3, 2, 1, 1, 1})), 6, Predictor(12, 3));
  // The limit counts output, not input: 8 bytes go in, the two row tags are dropped, and 6 come
  // out.
  EXPECT_TRUE(exact);
}

TEST(DecodeStreamFilter, PredictorAfterFlateAndLzw) {
  const Bytes rows = H({2, 1, 2, 3, 2, 1, 1, 1});
  const std::string raw(rows.begin(), rows.end());
  StreamDecodeParameters p = Predictor(12, 3);
  // Strict on purpose: LzwEncode writes the end code by default, so both encodings are complete.
  p.strict_end_of_data = true;
  for (const auto& [name, encoded] : {std::pair{"FlateDecode", Flate(raw)}, std::pair{"LZWDecode", LzwEncode(raw, 1)}}) {
    auto r = DecodeStreamFilter(name, encoded, 100, p);
    ASSERT_TRUE(r) << name << ": " << r.message();
    EXPECT_EQ(r.value(), H({1, 2, 3, 2, 3, 4}));
  }
  // Predictors belong to Flate and LZW only.
  auto hex = DecodeStreamFilter("AHx", B("020102"), 100, p);
  ASSERT_TRUE(hex);
  // The parameters still ask for predictor 12, yet the hex filter returns its bytes as they are.
  EXPECT_EQ(hex.value(), H({2, 1, 2}));
}

// ---- whole streams through a resolver ----

class StreamChainTest : public ::testing::Test {
 protected:
  // Objects 1.. by number; references resolve into this table.
  std::map<std::uint32_t, Object> objects;
  int resolutions = 0;
  // Looks references up by object number in the table at the moment of the call, so a test may add
  // the target after making the reference. Generations are ignored, and an object that is no
  // reference fails like a missing one. The returned pointer stays good while entries are added,
  // because std::map does not move its nodes.
  ObjectResolver resolver = [this](const Object& o) -> core::Result<const Object*> {
    ++resolutions;
    const ObjectReference* r = AsPdfReference(&o);
    auto it = r ? objects.find(r->object_number) : objects.end();
    if (it == objects.end()) return core::MakeErrorResult(core::MalformedPdf, "Object is missing");
    return core::MakeValueResult(static_cast<const Object*>(&it->second));
  };

  // The dictionary is copied into the stream, so a test can change its own and build another
  // stream without touching the first.
  static Stream MakeStream(PdfDictionary dictionary, Bytes data) {
    Stream s;
    s.dictionary = std::make_shared<PdfDictionary>(std::move(dictionary));
    s.data = std::move(data);
    return s;
  }
};

TEST_F(StreamChainTest, FilterAndDecodeParmsForms) {
  const std::string text = "stream text";
  // Hex of the Flate data, so the chain is [AHx Flate].
  const std::string hex = test::HexDigits(Flate(text), true);
  objects[7] = Object::MakeName("FlateDecode");
  // Both levels are indirect: Filter points to this array, and its second element points to the
  // name in object 7. Each has to be resolved to reach the chain.
  objects[8] = Object::MakeArray(PdfArray{Object::MakeName("AHx"), Object::MakeReference(7, 0)});
  PdfDictionary d;
  d["Filter"] = Object::MakeReference(8, 0);
  auto r = DecodeStreamData(MakeStream(d, B(hex + ">")), 100, resolver);
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(S(r.value()), text);

  // DecodeParms array shorter than the filters, with a null element.
  PdfDictionary parms;
  parms["Predictor"] = Object::MakeInteger(12);
  // Object 9 is stored on the next line, after this reference is made; the resolver reads the
  // table when the steps are read.
  parms["Columns"] = Object::MakeReference(9, 0);
  objects[9] = Object::MakeInteger(3);
  PdfDictionary d2;
  d2["Filter"] = Object::MakeArray(PdfArray{Object::MakeName("AHx"), Object::MakeName("Fl")});
  // The null stands for the first filter, which keeps its defaults; the dictionary belongs to the
  // second. A shift by one would give the predictor to AHx.
  d2["DecodeParms"] = Object::MakeArray(PdfArray{Object(), Object::MakeDictionary(parms)});
  auto steps = ReadStreamFilterSteps(d2, resolver);
  ASSERT_TRUE(steps) << steps.message();
  ASSERT_EQ(steps->size(), 2u);
  EXPECT_EQ((*steps)[0].parameters.predictor, 1);
  // Steps read from a dictionary are lenient about a missing end code, unlike default parameters
  // passed straight to DecodeStreamFilter.
  EXPECT_FALSE((*steps)[0].parameters.strict_end_of_data);
  EXPECT_EQ((*steps)[1].parameters.predictor, 12);
  EXPECT_EQ((*steps)[1].parameters.columns, 3u);
  EXPECT_FALSE((*steps)[1].parameters.strict_end_of_data);

  // A single DecodeParms dictionary fills the first filter's record.
  PdfDictionary d3;
  d3["Filter"] = Object::MakeName("LZW");
  PdfDictionary lzw_parms;
  lzw_parms["EarlyChange"] = Object::MakeInteger(0);
  lzw_parms["Colors"] = Object::MakeInteger(-3);  // negative: default
  lzw_parms["BitsPerComponent"] = Object::MakeReal(4.0);  // real: default
  d3["DecodeParms"] = Object::MakeDictionary(lzw_parms);
  auto steps3 = ReadStreamFilterSteps(d3, resolver);
  ASSERT_TRUE(steps3);
  EXPECT_EQ((*steps3)[0].parameters.early_change, 0);
  // Values that cannot be used are replaced by the defaults, 1 colour and 8 bits, and do not make
  // the stream fail.
  EXPECT_EQ((*steps3)[0].parameters.colors, 1u);
  EXPECT_EQ((*steps3)[0].parameters.bits_per_component, 8u);
}

TEST_F(StreamChainTest, LimitsWithAndWithoutFilters) {
  const Bytes data = B("0123456789");
  for (const bool empty_array : {false, true}) {
    PdfDictionary d;
    if (empty_array) d["Filter"] = Object::MakeArray(PdfArray{});
    // The data has 10 bytes and no filter to run, so it comes back unchanged; the limit still
    // applies, and 9 is refused.
    auto exact = DecodeStreamData(MakeStream(d, data), 10, resolver);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact.value(), data);
    // An empty Filter array is checked against the limit like no Filter.
    auto over = DecodeStreamData(MakeStream(d, data), 9, resolver);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.code(), core::LimitExceeded);
    EXPECT_EQ(over.message(), "PDF stream exceeds the configured decoded stream limit");
  }
}

TEST_F(StreamChainTest, Failures) {
  // Gives one row a reference that resolves, but to a number where a filter name is required.
  objects[3] = Object::MakeInteger(5);
  struct Case {
    const char* label;
    Object filter;
    Object parms;
    core::ErrorCode code;
    std::string message;
  };
  PdfDictionary huge_predictor;
  // 2^31 is one more than the largest 32-bit signed value, so a plain narrowing would turn it
  // negative.
  huge_predictor["Predictor"] = Object::MakeInteger(std::int64_t{1} << 31);
  PdfDictionary huge_early;
  huge_early["EarlyChange"] = Object::MakeInteger(std::int64_t{1} << 31);
  PdfDictionary unresolvable;
  unresolvable["Columns"] = Object::MakeReference(99, 0);
  // Objects 98 and 99 are not in the table. A reference that fails as the whole Filter, as
  // DecodeParms or as a parameter passes on the resolver's own message, while one inside the
  // Filter array is reported as a non-name value.
  const Case cases[] = {
      {"filter is a number", Object::MakeInteger(1), Object(), core::MalformedPdf,
       "PDF Filter entry is neither a name nor an array"},
      {"filter array with a number", Object::MakeArray(PdfArray{Object::MakeName("Fl"), Object::MakeInteger(1)}),
       Object(), core::MalformedPdf, "PDF Filter array contains a non-name value"},
      {"filter array element unresolvable", Object::MakeArray(PdfArray{Object::MakeReference(99, 0)}), Object(),
       core::MalformedPdf, "PDF Filter array contains a non-name value"},
      {"filter array element resolves to a number", Object::MakeArray(PdfArray{Object::MakeReference(3, 0)}),
       Object(), core::MalformedPdf, "PDF Filter array contains a non-name value"},
      {"filter reference unresolvable", Object::MakeReference(99, 0), Object(), core::MalformedPdf,
       "Object is missing"},
      {"predictor above int32", Object::MakeName("Fl"), Object::MakeDictionary(huge_predictor), core::MalformedPdf,
       "PDF predictor parameter exceeds supported range"},
      {"early change above int32", Object::MakeName("Fl"), Object::MakeDictionary(huge_early), core::MalformedPdf,
       "PDF predictor parameter exceeds supported range"},
      {"parameter unresolvable", Object::MakeName("Fl"), Object::MakeDictionary(unresolvable), core::MalformedPdf,
       "Object is missing"},
      {"parms reference unresolvable", Object::MakeName("Fl"), Object::MakeReference(98, 0), core::MalformedPdf,
       "Object is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PdfDictionary d;
    d["Filter"] = c.filter;
    // A null parms in a row means the dictionary gets no DecodeParms entry.
    if (!c.parms.IsNull()) d["DecodeParms"] = c.parms;
    // "x" is not valid Flate data, yet the rows with Fl expect messages about the dictionary, so
    // the parameters must be read before any decoding starts.
    auto r = DecodeStreamData(MakeStream(d, B("x")), 100, resolver);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.code(), c.code);
    EXPECT_EQ(r.message(), c.message);
  }
}

TEST_F(StreamChainTest, FlateThenImageFilterStopsAtTheImageFilter) {
  PdfDictionary d;
  d["Filter"] = Object::MakeArray(PdfArray{Object::MakeName("FlateDecode"), Object::MakeName("DCTDecode")});
  auto r = DecodeStreamData(MakeStream(d, Flate("jpeg bytes")), 100, resolver);
  // The chain gives an error and not the Flate output reached so far.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.code(), core::Unsupported);
  EXPECT_EQ(r.message(), "Unsupported PDF stream filter: DCTDecode");
  // The same Flate data that fails as a whole stream is fine before it.
  d["Filter"] = Object::MakeName("FlateDecode");
  EXPECT_TRUE(DecodeStreamData(MakeStream(d, Flate("jpeg bytes")), 100, resolver));
}

TEST_F(StreamChainTest, LzwWithoutEodIsLenientInStreams) {
  PdfDictionary d;
  d["Filter"] = Object::MakeName("LZWDecode");
  auto r = DecodeStreamData(MakeStream(d, LzwEncode("abcabc", 1, false)), 100, resolver);
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(S(r.value()), "abcabc");
  // Nothing decoded is still an error.
  auto nothing = DecodeStreamData(MakeStream(d, H({0x80})), 100, resolver);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.message(), "LZWDecode stream ended before its EOD code");
}

}  // namespace
}  // namespace nxpdf::pdf
