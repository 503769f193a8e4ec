// The JBIG2 entry: a page that is one MMR region covering the image goes to
// Word unchanged as a Group 4 TIFF; every other page is composed.
#include <optional>

#include "image/ccitt.h"
#include "image/ccitt_tiff.h"
#include "image/jbig2.h"
#include "image/jbig2_bitmap.h"
#include "image/jbig2_page.h"

namespace nxpdf::pdf {

namespace {

// The result is a view into `stream`. The segment must have been parsed from this same stream,
// because its offset and length are used unchecked.
std::span<const std::uint8_t> SegmentData(std::span<const std::uint8_t> stream, const Jbig2Segment& segment) {
  return stream.subspan(static_cast<std::size_t>(segment.data_offset), segment.data_length);
}

// On a clear pixel OR, XOR and REPLACE all yield the source pixel; AND would yield 0 and XNOR its
// inverse.
bool PassesRegionUnchanged(std::uint8_t op) { return op == 0 || op == 2 || op == 4; }

// True when passing the region through would not give what composition
// gives: anything but one MMR region at (0, 0) covering the image, drawn
// onto a clear page by an operator that leaves it unchanged there.
bool NeedsComposition(std::span<const std::uint8_t> page_data, std::span<const Jbig2Segment> segments,
                      std::uint32_t width, std::uint32_t height) {
  std::optional<std::uint8_t> page_flags;
  for (const Jbig2Segment& segment : segments) {
    // A shorter page information segment is ignored here, leaving `page_flags` unset, and then the
    // region's own operator counts. If several are present, the last flags win.
    if (segment.type == 48 && segment.data_length >= 19) {
      const auto data = SegmentData(page_data, segment);
      if (data[17] & 0x80) return true;  // striped
      page_flags = data[16];
    }
  }
  if (page_flags && (*page_flags & 4) != 0) return true;  // default pixel 1
  int immediate_generic = 0;
  for (const Jbig2Segment& segment : segments) {
    switch (segment.type) {
      case 4: case 6: case 7: case 16: case 20: case 22: case 23: case 36: case 40: case 42: case 43:
        return true;
      case 38:
      case 39: {
        // One TIFF holds one coded region, so a second region has to be composed with the first.
        if (++immediate_generic > 1) return true;
        const auto data = SegmentData(page_data, segment);
        // Bit 0 of the region flags marks MMR coding; arithmetic data cannot be wrapped as CCITT.
        // Data too short to judge falls through to the length check in PassThrough.
        if (data.size() >= 18 && (data[17] & 1) == 0) return true;
        if (data.size() >= 17) {
          // A non-zero row count on the segment takes the place of the height field.
          const std::uint32_t region_height = segment.row_count != 0 ? segment.row_count : ReadJbig2BigEndian32(data, 4);
          if (ReadJbig2BigEndian32(data, 0) != width || region_height != height || ReadJbig2BigEndian32(data, 8) != 0 ||
              ReadJbig2BigEndian32(data, 12) != 0) {
            return true;
          }
          const std::uint8_t own = data[16] & 7;
          // The region's operator counts when the page allows overriding (0x40) or has no flags;
          // otherwise page bits 3 and 4 decide. Page flags 0x10 give (0x10 >> 3) & 3 = 2, XOR,
          // which may pass; 0x08 gives 1, AND, which must be composed.
          const bool overridden = !page_flags || (*page_flags & 0x40) != 0;
          const std::uint8_t effective = overridden ? own : static_cast<std::uint8_t>((*page_flags >> 3) & 3);
          if (data[16] > 7 || !PassesRegionUnchanged(own) || !PassesRegionUnchanged(effective)) return true;
        }
        break;
      }
      // Other types do not force composition; PassThrough rejects those it does not list.
      default:
        break;
    }
  }
  return false;
}

// Relies on NeedsComposition having returned false: size, position, operator and MMR coding of the
// region are not tested again.
core::Result<EncodedImage> PassThrough(std::span<const std::uint8_t> page_data, std::span<const Jbig2Segment> segments,
                                       std::uint32_t width, std::uint32_t height, bool polarity, std::uint64_t limit,
                                       bool keep_samples) {
  const Jbig2Segment* region = nullptr;
  for (const Jbig2Segment& segment : segments) {
    switch (segment.type) {
      case 38:
      case 39:
        region = &segment;
        break;
      // Page information, end of page, end of file and extension segments carry no pixels, so they
      // can be dropped.
      case 48:
      case 49:
      case 51:
      case 62:
        break;
      default:
        return core::MakeErrorResult(core::Unsupported, "JBIG2 page uses a segment type that is not decoded yet");
    }
  }
  if (region == nullptr) return core::MakeErrorResult(core::Unsupported, "JBIG2 page has no immediate generic region");
  if (!region->referred.empty()) {
    return core::MakeErrorResult(core::Unsupported, "JBIG2 generic region refers to external segments");
  }
  const auto data = SegmentData(page_data, *region);
  // 17 bytes of region information, one flag byte and at least one coded byte. MMR regions have no
  // AT bytes, so the coded data starts at 18.
  if (data.size() < 19) return core::MakeErrorResult(core::MalformedPdf, "JBIG2 generic region data is truncated");
  const auto mmr = data.subspan(18);
  auto tiff = WrapCcittAsTiff(width, height, true, false, false, polarity, mmr, limit);
  if (!tiff) return core::PropagateError<EncodedImage>(tiff);
  EncodedImage image;
  image.encoded_bytes = std::move(*tiff);
  image.extension = "tif";
  image.media_type = "image/tiff";
  // Only this branch decodes the MMR data here, and its failure fails the whole call although the
  // TIFF is already built.
  if (keep_samples) {
    auto bitmap = DecodeMmrBitmap(mmr, width, height, limit);
    if (!bitmap) return core::PropagateError<EncodedImage>(bitmap);
    auto grey = MakeJbig2GraySamples(*bitmap, polarity, limit);
    if (!grey) return core::PropagateError<EncodedImage>(grey);
    StoreInvertedSamples(*grey, image);
  }
  return core::MakeValueResult(std::move(image));
}

}  // namespace

core::Result<EncodedImage> DecodeJbig2Image(std::span<const std::uint8_t> globals,
                                            std::span<const std::uint8_t> page_data, std::uint32_t width,
                                            std::uint32_t height, bool polarity, std::uint64_t limit,
                                            bool keep_samples) {
  if (width == 0 || height == 0 || page_data.empty()) {
    return core::MakeErrorResult(core::InvalidArgument, "JBIG2 image dimensions and page data must be non-empty");
  }
  if (std::uint64_t{width} * height > limit) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 image dimensions exceed the configured limit");
  }
  // Both streams are parsed and checked before the route is chosen, so a broken globals stream
  // also fails a page that would pass through without using it.
  auto globals_segments = ParseJbig2Segments(globals, limit, "JBIG2 globals stream");
  if (!globals_segments) return core::PropagateError<EncodedImage>(globals_segments);
  auto page_segments = ParseJbig2Segments(page_data, limit, "JBIG2 page stream");
  if (!page_segments) return core::PropagateError<EncodedImage>(page_segments);
  auto checked = CheckJbig2ExtensionSegments(globals, *globals_segments);
  if (!checked) return core::PropagateError<EncodedImage>(checked);
  checked = CheckJbig2ExtensionSegments(page_data, *page_segments);
  if (!checked) return core::PropagateError<EncodedImage>(checked);
  if (NeedsComposition(page_data, *page_segments, width, height)) {
    return ComposeJbig2Page(globals, page_data, *globals_segments, *page_segments, width, height, polarity, limit,
                            keep_samples);
  }
  return PassThrough(page_data, *page_segments, width, height, polarity, limit, keep_samples);
}

}  // namespace nxpdf::pdf
