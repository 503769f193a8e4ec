// JBIG2 segment headers and page composition.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "image/encoded_image.h"

namespace nxpdf::pdf {

// One parsed segment header; the data is referred to by offset into the
// stream the caller keeps alive.
struct Jbig2Segment {
  std::uint32_t number = 0;
  std::uint8_t type = 0;
  std::uint32_t page_association = 0;
  std::vector<std::uint32_t> referred;
  std::uint64_t data_offset = 0;
  // For an unknown-length generic region: the length the terminator search
  // found, end sequence included.
  std::uint32_t data_length = 0;
  // For an unknown-length generic region the row count after its end
  // sequence; 0 for every other segment.
  std::uint32_t row_count = 0;
};

// `stream_name` begins every error message.
core::Result<std::vector<Jbig2Segment>> ParseJbig2Segments(std::span<const std::uint8_t> stream, std::uint64_t limit,
                                                           std::string_view stream_name);

core::Result<void> CheckJbig2ExtensionSegments(std::span<const std::uint8_t> stream,
                                               std::span<const Jbig2Segment> segments);

struct Jbig2PageInfo {
  bool default_pixel = false;
  bool operator_overridden = false;
  bool striped = false;
  std::uint16_t max_stripe_size = 0;
  std::uint8_t default_operator = 0;
};

core::Result<Jbig2PageInfo> ParseJbig2PageInformation(std::span<const std::uint8_t> data, std::uint32_t width,
                                                      std::uint32_t height);

// Decodes every segment of both streams onto a width × height page under
// one memory budget of `limit` bytes and encodes it as a grey PNG.
core::Result<EncodedImage> ComposeJbig2Page(std::span<const std::uint8_t> globals,
                                            std::span<const std::uint8_t> page_data,
                                            std::span<const Jbig2Segment> globals_segments,
                                            std::span<const Jbig2Segment> page_segments, std::uint32_t width,
                                            std::uint32_t height, bool polarity, std::uint64_t limit,
                                            bool keep_samples);

// The decoded samples of a JBIG2 picture: the complement of its grey
// samples, so 255 marks black.
void StoreInvertedSamples(std::span<const std::uint8_t> grey, EncodedImage& image);

}  // namespace nxpdf::pdf
