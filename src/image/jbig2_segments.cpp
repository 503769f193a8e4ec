/*
 * Walks a JBIG2 segment stream once from front to back and turns each header into a Jbig2Segment
 * with its references, page and data position, leaving the data itself undecoded. One cursor moves
 * through the header fields in coded order, and the bytes left are checked before a field is read.
 * A segment of unknown length gets its length and row count from a scan for its end marker, so
 * that the walk can step over it. A second pass over the finished list rejects streams that need
 * an extension.
 */
#include <string>

#include "image/jbig2_bitmap.h"
#include "image/jbig2_page.h"

namespace nxpdf::pdf {

namespace {

// Finds the end of an unknown-length immediate generic region: the first
// end sequence followed by a row count from 1 to the stated height.
core::Result<void> FindUnknownLengthEnd(std::span<const std::uint8_t> stream, std::uint64_t data_start,
                                        Jbig2Segment& segment, const std::string& name) {
  // The caller has made sure that at least 24 bytes follow data_start, so data[17] and the height
  // at offset 4 are in range.
  const std::span<const std::uint8_t> data = stream.subspan(static_cast<std::size_t>(data_start));
  const std::uint8_t flags = data[17];
  const bool mmr = (flags & 1) != 0;
  // Coded data follows 17 bytes of region information, one flags byte and the adaptive template
  // bytes. Flags 0x01 (MMR) give 18, 0x02 gives 20 and 0x00 gives 26.
  const std::uint64_t coded_start = 18 + (mmr ? 0 : ((flags >> 1) & 3) != 0 ? 2 : 8);
  // The shortest tail is six bytes: a two-byte marker and a four-byte row count.
  if (data.size() < coded_start || data.size() - coded_start < 6) {
    return core::MakeErrorResult(core::MalformedPdf, name + " has a truncated unknown-length generic region");
  }
  const std::uint32_t stated_height = ReadJbig2BigEndian32(data, 4);
  const std::uint8_t first = mmr ? 0x00 : 0xFF;
  const std::uint8_t second = mmr ? 0x00 : 0xAC;
  for (std::uint64_t p = coded_start; p + 6 <= data.size(); ++p) {
    if (data[p] != first || data[p + 1] != second) continue;
    const std::uint32_t rows = ReadJbig2BigEndian32(data, p + 2);
    // The marker bytes can also turn up inside coded data, so an impossible row count means the
    // scan goes on rather than fails.
    if (rows == 0 || rows > stated_height) continue;
    if (p + 6 > 0xFFFFFFFFull) break;
    // The length includes the marker and the row count, so the caller lands on the next segment
    // header.
    segment.data_length = static_cast<std::uint32_t>(p + 6);
    segment.row_count = rows;
    return core::MakeValueResult();
  }
  return core::MakeErrorResult(core::MalformedPdf, name + " has no valid unknown-length generic terminator");
}

}  // namespace

core::Result<std::vector<Jbig2Segment>> ParseJbig2Segments(std::span<const std::uint8_t> stream, std::uint64_t limit,
                                                           std::string_view stream_name) {
  using Segments = std::vector<Jbig2Segment>;
  const std::string name(stream_name);
  auto fail = [&](core::ErrorCode code, const char* suffix) { return core::MakeErrorResult(code, name + suffix); };
  Segments segments;
  if (stream.empty()) return core::MakeValueResult(std::move(segments));
  if (stream.size() > limit) return fail(core::LimitExceeded, " exceeds the configured limit");
  const std::uint64_t size = stream.size();
  // A limit of 5600 allows 100 segments; a stream with bytes left after that many is refused.
  const std::uint64_t max_segments = limit / 56;
  std::uint64_t at = 0;
  while (at < size) {
    if (segments.size() >= max_segments) return fail(core::LimitExceeded, " contains too many segments");
    const std::uint64_t start = at;
    if (size - at < 6) return fail(core::MalformedPdf, " has a truncated segment header");
    Jbig2Segment segment;
    segment.number = ReadJbig2BigEndian32(stream, at);
    const std::uint8_t flags = stream[static_cast<std::size_t>(at + 4)];
    segment.type = flags & 0x3F;
    const bool long_page = (flags & 0x40) != 0;
    const std::uint8_t count_byte = stream[static_cast<std::size_t>(at + 5)];
    const unsigned short_count = count_byte >> 5;
    std::uint64_t count = short_count;
    if (short_count == 5 || short_count == 6) return fail(core::MalformedPdf, " uses a reserved referred-segment count");
    if (short_count == 7) {
      if (size - start < 9) return fail(core::MalformedPdf, " has a truncated extended referred-segment count");
      // The long form keeps its count in the low 29 bits of four bytes starting at count_byte, so
      // the mask drops the three bits that announced it.
      count = ReadJbig2BigEndian32(stream, start + 5) & 0x1FFFFFFF;
      at = start + 9;
      // One retention bit for each reference and one for the segment itself, rounded up to bytes:
      // 7 references take one byte, 8 take two.
      const std::uint64_t retention = (count + 8) / 8;
      if (size - at < retention) return fail(core::MalformedPdf, " has truncated retention flags");
      at += retention;
    } else {
      at = start + 6;
    }
    // Must come before the reserve below, which would otherwise allocate whatever the header asks
    // for.
    if (count > limit / 4) return fail(core::LimitExceeded, " referred-segment list exceeds the limit");
    // The size of a reference follows from this segment's own number: 256 still uses one byte, 257
    // uses two and 65537 uses four. References are smaller than that number, so they fit.
    const unsigned width = segment.number <= 256 ? 1 : segment.number <= 65536 ? 2 : 4;
    segment.referred.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      if (size - at < width) return fail(core::MalformedPdf, " has a truncated referred-segment number");
      std::uint32_t referred = 0;
      for (unsigned b = 0; b < width; ++b) referred = referred << 8 | stream[static_cast<std::size_t>(at + b)];
      at += width;
      // References point to lower numbers only, which rules out cycles. Whether such a segment
      // exists is not checked here.
      if (referred >= segment.number) return fail(core::MalformedPdf, " contains a forward or self segment reference");
      segment.referred.push_back(referred);
    }
    const unsigned page_width = long_page ? 4 : 1;
    if (size - at < page_width) return fail(core::MalformedPdf, " has a truncated page association");
    segment.page_association = long_page ? ReadJbig2BigEndian32(stream, at) : stream[static_cast<std::size_t>(at)];
    at += page_width;
    if (size - at < 4) return fail(core::MalformedPdf, " has a truncated segment length");
    segment.data_length = ReadJbig2BigEndian32(stream, at);
    at += 4;
    segment.data_offset = at;
    // All ones means an unknown length, accepted only for type 38. The 24 bytes are 17 of region
    // information, one of flags and the six-byte tail.
    if (segment.data_length == 0xFFFFFFFF) {
      if (segment.type != 38 || size - at < 24) {
        return fail(core::Unsupported, " uses an unsupported unknown segment length");
      }
      auto found = FindUnknownLengthEnd(stream, at, segment, name);
      if (!found) return core::PropagateError<Segments>(found);
    }
    // Comparing with the bytes left, instead of adding to the cursor, cannot overflow.
    if (size - at < segment.data_length) return fail(core::MalformedPdf, " has truncated segment data");
    at += segment.data_length;
    segments.push_back(std::move(segment));
  }
  return core::MakeValueResult(std::move(segments));
}

// The data offsets are used unchecked, so the segments must come from ParseJbig2Segments on this
// same stream. Extensions without the marking bit are passed over.
core::Result<void> CheckJbig2ExtensionSegments(std::span<const std::uint8_t> stream,
                                               std::span<const Jbig2Segment> segments) {
  for (const Jbig2Segment& segment : segments) {
    if (segment.type != 62) continue;
    if (segment.data_length < 4) {
      return core::MakeErrorResult(core::MalformedPdf, "JBIG2 extension segment is truncated");
    }
    // Bit 31 marks an extension a decoder must understand.
    if (ReadJbig2BigEndian32(stream, segment.data_offset) & 0x80000000u) {
      return core::MakeErrorResult(core::Unsupported, "JBIG2 stream requires an unknown extension segment");
    }
  }
  return core::MakeValueResult();
}

}  // namespace nxpdf::pdf
