// PNG encoding: colour reduction, per-row filter choice and zlib level 9.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "image/encoded_image.h"
#include "image/raster_fallback.h"

namespace nxpdf::pdf {
namespace {

// Encodes 8-bit grey, RGB or RGBA samples as a PNG in memory. EncodePng first asks
// ReducePngColorType for a smaller lossless form, bilevel or palette; when `packed_samples` stays
// empty, the caller's samples are used as they are. FilterPngRow then filters each row against the
// unfiltered row above and keeps the cheapest result, and all rows are compressed in one zlib
// call. AppendPngChunk adds the chunks and holds the output to the caller's limit. Row size,
// filter unit and header fields all come from the same PngColorReduction, so they have to be
// changed together.
constexpr std::uint64_t kMaxU32 = 0xFFFFFFFFull;

// Most significant byte first, as PNG stores its integers: 800 becomes 00 00 03 20.
void PutBigEndian32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// A small open-addressing set of up to 256 colour keys, indexed by first
// appearance. Far cheaper per pixel than a node-based map on large pictures.
class PaletteBuilder {
 public:
  PaletteBuilder() { slots_.fill(kEmpty); }
  // The index of the key, or -1 once a 257th distinct key appears.
  int IndexOf(std::uint32_t key) {
    // Keeps the top 10 bits of the product, which wraps at 32 bits, so the slot is always 0 to
    // 1023.
    std::uint32_t slot = (key * 2654435761u) >> (32 - kBits);
    // Ends because at most 256 of the 1024 slots are ever filled, so probing meets either the key
    // or an empty slot. In the latter case `slot` is where the new key goes.
    while (true) {
      const std::uint32_t entry = slots_[slot];
      if (entry == kEmpty) break;
      if (keys_[entry] == key) return static_cast<int>(entry);
      slot = (slot + 1) & (kSize - 1);
    }
    // Tested only after the search, so a full set still finds the keys it has.
    if (count_ == 256) return -1;
    keys_[count_] = key;
    slots_[slot] = count_;
    return static_cast<int>(count_++);
  }
  std::uint32_t count() const { return count_; }
  std::uint32_t key(std::uint32_t index) const { return keys_[index]; }

 private:
  static constexpr int kBits = 10;
  // Must be a power of two, because `& (kSize - 1)` wraps the probe back to slot 0.
  static constexpr std::uint32_t kSize = 1u << kBits;
  // Cannot be mistaken for a stored index, since those end at 255.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::array<std::uint32_t, kSize> slots_{};
  // The keys in order of first appearance, which becomes the palette order; `slots_` holds indexes
  // into this array.
  std::array<std::uint32_t, 256> keys_{};
  std::uint32_t count_ = 0;
};

// A single sample other than 0 or 255 returns before anything is written, leaving the plain grey
// form in place.
void ReduceToBilevel(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> samples,
                     PngColorReduction& reduction) {
  for (std::uint8_t v : samples) {
    if (v != 0 && v != 255) return;
  }
  reduction.bit_depth = 1;
  reduction.color_type = 0;
  reduction.filter_unit = 1;
  reduction.row_bytes = (std::uint64_t{width} + 7) / 8;
  // Starts from zeros because the loop only sets bits; the padding bits at the end of a row stay
  // 0.
  reduction.packed_samples.assign(reduction.row_bytes * height, 0);
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint8_t* row = samples.data() + y * width;
    std::uint8_t* packed = reduction.packed_samples.data() + y * reduction.row_bytes;
    for (std::uint32_t x = 0; x < width; ++x) {
      // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
      if (row[x] != 0) packed[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
    }
  }
}

// Collects colours and indexes first and touches `reduction` only once every pixel has fitted in
// 256 colours. Alpha is part of the key, so one RGB value with two alphas takes two entries.
void ReduceToPalette(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                     std::span<const std::uint8_t> samples, PngColorReduction& reduction) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  PaletteBuilder builder;
  // Indexes are kept one byte per pixel first; packing happens once the
  // depth is known. Reserved, not filled: a photograph gives up after a few
  // pixels without touching the whole buffer.
  std::vector<std::uint8_t> indexes;
  indexes.reserve(pixels);
  const std::uint8_t* p = samples.data();
  std::uint32_t last_key = 0;
  // Sends the first pixel to the lookup even when its key is 0, which equals the initial
  // `last_key` and is a real key for fully transparent black.
  int last_index = -1;
  for (std::uint64_t i = 0; i < pixels; ++i, p += channels) {
    const std::uint32_t alpha = channels == 4 ? p[3] : 255u;
    const std::uint32_t key = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                              (std::uint32_t{p[2]} << 16) | (alpha << 24);
    // A run of one colour reuses the last index and skips the hash lookup.
    if (last_index < 0 || key != last_key) {
      last_index = builder.IndexOf(key);
      if (last_index < 0) return;
      last_key = key;
    }
    indexes.push_back(static_cast<std::uint8_t>(last_index));
  }
  const std::uint32_t colors = builder.count();
  // The smallest PNG depth that can index every colour: 4 colours need 2 bits, 5 need 4, and 17
  // need 8.
  const std::uint8_t depth = colors <= 2 ? 1 : colors <= 4 ? 2 : colors <= 16 ? 4 : 8;
  reduction.bit_depth = depth;
  reduction.color_type = 3;
  reduction.filter_unit = 1;
  reduction.row_bytes = (std::uint64_t{width} * depth + 7) / 8;
  reduction.palette.resize(std::size_t{colors} * 3);
  reduction.transparency.resize(colors);
  for (std::uint32_t i = 0; i < colors; ++i) {
    const std::uint32_t key = builder.key(i);
    reduction.palette[i * 3] = static_cast<std::uint8_t>(key);
    reduction.palette[i * 3 + 1] = static_cast<std::uint8_t>(key >> 8);
    reduction.palette[i * 3 + 2] = static_cast<std::uint8_t>(key >> 16);
    reduction.transparency[i] = static_cast<std::uint8_t>(key >> 24);
  }
  // PNG treats palette entries missing from tRNS as opaque, so trailing 255s can go: alphas 0,
  // 255, 128, 255 keep the first three. If all are opaque the list ends up empty and no tRNS chunk
  // is written.
  while (!reduction.transparency.empty() && reduction.transparency.back() == 255) {
    reduction.transparency.pop_back();
  }
  // At this depth a row takes `width` bytes, so the indexes already have the final layout.
  if (depth == 8) {
    reduction.packed_samples = std::move(indexes);
    return;
  }
  reduction.packed_samples.assign(reduction.row_bytes * height, 0);
  const unsigned per_byte = 8u / depth;
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint8_t* row = indexes.data() + y * width;
    std::uint8_t* packed = reduction.packed_samples.data() + y * reduction.row_bytes;
    for (std::uint32_t x = 0; x < width; ++x) {
      // The first pixel goes to the high bits. At depth 2, x = 5 is the second pixel of byte 1,
      // and its shift is 8 - 2 * 2 = 4.
      const unsigned shift = 8u - depth * (x % per_byte + 1);
      packed[x / per_byte] |= static_cast<std::uint8_t>(row[x] << shift);
    }
  }
}

// Each filter in its own loop: the first filter unit has no left
// neighbour and the first row no upper one, so those cases are peeled off
// and the remaining loops carry no branch and vectorize. Every filter
// returns the row's cost, the sum of min(v, 256 - v) over its bytes, which
// is |v| with v read as a signed byte.
using Byte = std::uint8_t;

// A byte of 250 reads as -6 and costs 6. Negating as an int also handles -128, which costs 128.
inline unsigned Cost(Byte v) {
  const int s = static_cast<std::int8_t>(v);
  return static_cast<unsigned>(s < 0 ? -s : s);
}

// Writes no output, since type 0 keeps the row as it is; FilterPngRow copies straight from `row`
// in that case.
std::uint64_t FilterNone(const Byte* row, std::size_t size) {
  std::uint64_t cost = 0;
  for (std::size_t i = 0; i < size; ++i) cost += Cost(row[i]);
  return cost;
}

// Differences wrap modulo 256, which the decoder's addition undoes: 5 after a left neighbour of 10
// is stored as 251 and costs 5.
std::uint64_t FilterSub(const Byte* row, std::size_t size, std::size_t unit, Byte* out) {
  std::uint64_t cost = 0;
  const std::size_t head = std::min(unit, size);
  for (std::size_t i = 0; i < head; ++i) cost += Cost(out[i] = row[i]);
  for (std::size_t i = head; i < size; ++i) cost += Cost(out[i] = static_cast<Byte>(row[i] - row[i - unit]));
  return cost;
}

// `prev` must be a readable row of `size` bytes even for the first row. Against zeros the output
// equals the input.
std::uint64_t FilterUp(const Byte* row, const Byte* prev, std::size_t size, Byte* out) {
  std::uint64_t cost = 0;
  for (std::size_t i = 0; i < size; ++i) cost += Cost(out[i] = static_cast<Byte>(row[i] - prev[i]));
  return cost;
}

std::uint64_t FilterAverage(const Byte* row, const Byte* prev, std::size_t size, std::size_t unit, Byte* out) {
  std::uint64_t cost = 0;
  const std::size_t head = std::min(unit, size);
  for (std::size_t i = 0; i < head; ++i) cost += Cost(out[i] = static_cast<Byte>(row[i] - (prev[i] >> 1)));
  for (std::size_t i = head; i < size; ++i) {
    // Adds in unsigned int so the ninth bit survives: 200 and 101 average to 150. A sum cut to 8
    // bits would give 22 and break decoding.
    cost += Cost(out[i] = static_cast<Byte>(row[i] - ((unsigned{row[i - unit]} + prev[i]) >> 1)));
  }
  return cost;
}

// The Paeth predictor without branches: with p = a + b - c the three
// distances are |b - c|, |a - c| and |a + b - 2c|.
inline unsigned Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  // The tie order a, b, c is fixed by PNG, since the decoder has to make the same choice. For a =
  // 50, b = 60, c = 55 the distances are 5, 5 and 0, so c is the predictor.
  return static_cast<unsigned>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

std::uint64_t FilterPaeth(const Byte* row, const Byte* prev, std::size_t size, std::size_t unit, Byte* out) {
  std::uint64_t cost = 0;
  const std::size_t head = std::min(unit, size);
  // Without left and upper-left neighbours the predictor is always `up`.
  for (std::size_t i = 0; i < head; ++i) cost += Cost(out[i] = static_cast<Byte>(row[i] - prev[i]));
  for (std::size_t i = head; i < size; ++i) {
    cost += Cost(out[i] = static_cast<Byte>(row[i] - Paeth(row[i - unit], prev[i], prev[i - unit])));
  }
  return cost;
}

// Tries the five filters in type order and writes the strictly cheapest
// (ties keep the lower type) into `slot`: type byte then filtered bytes.
// `zero_row` stands for the missing row above the first; `scratch` holds
// four rows, one per filter type 1 to 4.
void FilterPngRow(const Byte* row, const Byte* prev, std::size_t size, std::size_t unit, Byte* slot,
                  Byte* scratch) {
  // The position in this array is the PNG filter type. All candidates are computed in full, each
  // of types 1 to 4 into its own row of `scratch`.
  const std::uint64_t costs[5] = {FilterNone(row, size), FilterSub(row, size, unit, scratch),
                                  FilterUp(row, prev, size, scratch + size),
                                  FilterAverage(row, prev, size, unit, scratch + 2 * size),
                                  FilterPaeth(row, prev, size, unit, scratch + 3 * size)};
  int best = 0;
  for (int type = 1; type <= 4; ++type) {
    if (costs[type] < costs[best]) best = type;
  }
  slot[0] = static_cast<Byte>(best);
  // Type 0 has no scratch row, so type n lies at row n - 1.
  std::memcpy(slot + 1, best == 0 ? row : scratch + (best - 1) * size, size);
}

}  // namespace

// `samples` must hold width * height * channels bytes; the reducers read it without checking, and
// EncodePng verifies the size before calling.
PngColorReduction ReducePngColorType(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                     std::span<const std::uint8_t> samples) {
  PngColorReduction reduction;
  // The form used when no reduction applies: PNG types 0, 2 and 6 are grey, RGB and RGBA.
  reduction.color_type = channels == 1 ? 0 : channels == 3 ? 2 : 6;
  reduction.filter_unit = channels;
  reduction.row_bytes = std::uint64_t{width} * channels;
  // Pictures under 256 pixels keep their form; 16 by 16 is the smallest square that is tried.
  if (std::uint64_t{width} * height < 256) return reduction;
  if (channels == 1) {
    ReduceToBilevel(width, height, samples, reduction);
  } else if (channels == 3 || channels == 4) {
    ReduceToPalette(width, height, channels, samples, reduction);
  }
  return reduction;
}

// Writes length, type, data and CRC, 12 bytes more than the data. On failure `out` is unchanged.
// `data` must not point into `out`, because the resize may move its storage.
core::Result<void> AppendPngChunk(std::vector<std::uint8_t>& out, const char type[4],
                                  std::span<const std::uint8_t> data, std::uint64_t limit) {
  const std::uint64_t size = data.size();
  // `out.size() > limit` has to be tested before the subtraction, which would wrap otherwise.
  if (size > kMaxU32 || out.size() > limit || size + 12 > limit - out.size()) {
    return core::MakeErrorResult(core::LimitExceeded, "PNG output exceeds the configured limit");
  }
  const std::size_t start = out.size();
  out.resize(start + 8 + data.size() + 4);
  std::uint8_t* p = out.data() + start;
  PutBigEndian32(p, static_cast<std::uint32_t>(size));
  std::memcpy(p + 4, type, 4);
  if (!data.empty()) std::memcpy(p + 8, data.data(), data.size());
  // CRC over type and data; zlib's crc32 takes at most 4 GiB per call here,
  // which the size check above guarantees.
  uLong crc = crc32(0, p + 4, static_cast<uInt>(4));
  // An empty span may carry a null pointer, and zlib's crc32 returns its initial value for a null
  // buffer. Without this test, IEND could lose the CRC already computed over its type.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  PutBigEndian32(p + 8 + data.size(), static_cast<std::uint32_t>(crc));
  return core::MakeValueResult();
}

core::Result<std::vector<std::uint8_t>> EncodePng(std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t channels,
                                                  std::span<const std::uint8_t> samples,
                                                  std::uint64_t limit) {
  using Bytes = std::vector<std::uint8_t>;
  if (width == 0 || height == 0 || (channels != 1 && channels != 3 && channels != 4)) {
    return core::MakeErrorResult(core::InvalidArgument, "PNG dimensions or channel count are invalid");
  }
  const std::uint64_t row_samples = std::uint64_t{width} * channels;
  // The division runs first: once it passes, row_samples * height is at most samples.size() and
  // cannot overflow. The second test then refuses surplus bytes.
  if (samples.size() / row_samples < height || row_samples * height != samples.size()) {
    return core::MakeErrorResult(core::InvalidArgument,
                                 "PNG sample buffer size does not match its dimensions");
  }
  PngColorReduction reduction = ReducePngColorType(width, height, channels, samples);
  const std::uint8_t* rows = reduction.packed_samples.empty() ? samples.data()
                                                              : reduction.packed_samples.data();
  const std::uint64_t row_bytes = reduction.row_bytes;
  if (row_bytes == std::numeric_limits<std::uint64_t>::max() ||
      (row_bytes + 1) > std::numeric_limits<std::uint64_t>::max() / height ||
      (row_bytes + 1) * height > std::numeric_limits<std::size_t>::max()) {
    return core::MakeErrorResult(core::LimitExceeded, "PNG scanline buffer exceeds platform limits");
  }
  const std::uint64_t filtered_size = (row_bytes + 1) * height;
  Bytes filtered(filtered_size);
  Bytes scratch(row_bytes * 4), zero_row(row_bytes, 0);
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rows + y * row_bytes;
    // The row above is taken from the unfiltered samples, not from `filtered`, because that is
    // what a decoder has at this point.
    const std::uint8_t* prev = y == 0 ? zero_row.data() : row - row_bytes;
    FilterPngRow(row, prev, row_bytes, reduction.filter_unit, filtered.data() + y * (row_bytes + 1),
                 scratch.data());
  }
  // Has to come before the casts to uLong below, which is 32 bits wide on some platforms.
  if (filtered_size > kMaxU32) {
    return core::MakeErrorResult(core::LimitExceeded, "PNG scanline buffer exceeds zlib limits");
  }
  // The worst-case size, so compress2 does not run out of room. That call replaces the value with
  // the real length, and the buffer is cut to it.
  uLongf compressed_size = compressBound(static_cast<uLong>(filtered_size));
  Bytes compressed(compressed_size);
  if (compress2(compressed.data(), &compressed_size, filtered.data(), static_cast<uLong>(filtered_size),
                9) != Z_OK) {
    return core::MakeErrorResult(core::Internal, "Unable to compress PNG scanlines");
  }
  compressed.resize(compressed_size);
  // Swapping with an empty vector frees the memory before the output is built; clear() would keep
  // the capacity.
  Bytes().swap(filtered);

  std::uint8_t header[13];
  PutBigEndian32(header, width);
  PutBigEndian32(header + 4, height);
  header[8] = reduction.bit_depth;
  header[9] = reduction.color_type;
  // Compression, filter and interlace method, all zero.
  header[10] = header[11] = header[12] = 0;

  Bytes out;
  // The signature is inserted directly, without the limit check in AppendPngChunk, so it needs its
  // own.
  if (limit < sizeof(kPngSignature)) {
    return core::MakeErrorResult(core::LimitExceeded, "PNG output exceeds the configured limit");
  }
  // 8 signature bytes, 25 for IHDR (12 + 13), and 12 bytes around the data of each other chunk.
  // The last 12 are the empty IEND.
  const std::uint64_t expected = 8 + 25 + (reduction.palette.empty() ? 0 : 12 + reduction.palette.size()) +
                                 (reduction.transparency.empty() ? 0 : 12 + reduction.transparency.size()) +
                                 12 + compressed.size() + 12;
  // Nothing is reserved when the file would be too large; AppendPngChunk reports the error at the
  // chunk that does not fit.
  out.reserve(expected <= limit ? expected : 0);
  out.insert(out.end(), kPngSignature, kPngSignature + 8);
  auto chunk = [&](const char* type, std::span<const std::uint8_t> data) {
    return AppendPngChunk(out, type, data, limit);
  };
  // The order matters: PNG requires PLTE before tRNS and both before IDAT.
  if (auto r = chunk("IHDR", header); !r) return core::PropagateError<Bytes>(r);
  if (!reduction.palette.empty()) {
    if (auto r = chunk("PLTE", reduction.palette); !r) return core::PropagateError<Bytes>(r);
  }
  if (!reduction.transparency.empty()) {
    if (auto r = chunk("tRNS", reduction.transparency); !r) return core::PropagateError<Bytes>(r);
  }
  if (auto r = chunk("IDAT", compressed); !r) return core::PropagateError<Bytes>(r);
  if (auto r = chunk("IEND", {}); !r) return core::PropagateError<Bytes>(r);
  return core::MakeValueResult(std::move(out));
}

}  // namespace nxpdf::pdf
