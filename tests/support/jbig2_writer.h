// Test-only JBIG2 writer: an MQ arithmetic encoder, the integer and
// symbol-ID encoders on top of it, and writers for segment headers and the
// region segments the decoder's tests feed it. Written from the coding
// procedures (not the decoder's code) so that round trips check one
// against the other.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/jbig2_mq.h"
#include "image/jbig2_bitmap.h"

namespace nxpdf::test {

// The MQ encoder (software conventions): Encode per decision, Finish ends
// the data with the 0xFF 0xAC marker.
class MqEncoder {
 public:
  MqEncoder();
  void Encode(pdf::MqContext& context, int bit);
  // The integer procedure of the IAx decoders; nullopt writes OOB.
  void EncodeInteger(std::span<pdf::MqContext> contexts, std::optional<std::int64_t> value);
  // The symbol-ID procedure with `code_length` bits.
  void EncodeIaid(std::span<pdf::MqContext> contexts, std::uint32_t code_length, std::uint32_t value);
  std::vector<std::uint8_t> Finish();

 private:
  void Renormalize();
  void ByteOut();

  std::uint32_t a_ = 0x8000;
  std::uint32_t c_ = 0;
  int ct_ = 12;
  std::vector<std::uint8_t> out_;  // out_[0] is the byte before the data, dropped by Finish
};

// A bitmap from rows of '#' (set) and anything else (clear), and back.
pdf::Jbig2Bitmap BitmapFromRows(const std::vector<std::string>& rows);
std::vector<std::string> BitmapRows(const pdf::Jbig2Bitmap& bitmap);

struct Jbig2GenericOptions {
  std::uint8_t gb_template = 0;
  bool tpgdon = false;
  // AT pixels as (x, y) pairs: four for template 0, one otherwise; empty
  // takes the nominal positions.
  std::vector<std::pair<int, int>> at;
  const pdf::Jbig2Bitmap* skip = nullptr;
};

// Arithmetic data of a generic region (ends with 0xFF 0xAC).
std::vector<std::uint8_t> EncodeGenericBitmap(const pdf::Jbig2Bitmap& bitmap, const Jbig2GenericOptions& options);
// The same, continuing an encoder and its contexts (halftone planes share them).
void EncodeGenericBitmapInto(MqEncoder& encoder, std::span<pdf::MqContext> contexts, const pdf::Jbig2Bitmap& bitmap,
                             const Jbig2GenericOptions& options);

struct Jbig2RefinementOptions {
  std::uint8_t gr_template = 0;
  bool tpgron = false;
  std::int8_t at[4] = {-1, -1, -1, -1};  // RAX1, RAY1, RAX2, RAY2
  std::int32_t dx = 0;
  std::int32_t dy = 0;
};

std::vector<std::uint8_t> EncodeRefinementBitmap(const pdf::Jbig2Bitmap& bitmap, const pdf::Jbig2Bitmap& reference,
                                                 const Jbig2RefinementOptions& options);
// The same, continuing an encoder and its contexts (symbol dictionaries and
// text regions code their refinements inside their own data).
void EncodeRefinementBitmapInto(MqEncoder& encoder, std::span<pdf::MqContext> contexts,
                                const pdf::Jbig2Bitmap& bitmap, const pdf::Jbig2Bitmap& reference,
                                const Jbig2RefinementOptions& options);

// Segment framing.
struct Jbig2SegmentHeader {
  std::uint32_t number = 0;
  std::uint8_t type = 0;
  std::vector<std::uint32_t> referred;
  std::uint32_t page = 1;
  std::optional<std::uint32_t> data_length;  // default: the data's size
};

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value);
void AppendBigEndian16(std::vector<std::uint8_t>& out, std::uint16_t value);
void AppendSegment(std::vector<std::uint8_t>& out, const Jbig2SegmentHeader& header,
                   std::span<const std::uint8_t> data);

struct Jbig2PageOptions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // 0xFFFFFFFF: unknown
  bool default_pixel = false;
  std::uint8_t default_operator = 0;
  bool operator_overridden = false;
  bool striped = false;
  std::uint16_t max_stripe = 0;
};
std::vector<std::uint8_t> PageInformationData(const Jbig2PageOptions& options);

// 17 bytes of region segment information.
void AppendRegionInfo(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height, std::int32_t x,
                      std::int32_t y, std::uint8_t combination_operator);

// Whole data of an arithmetic generic region segment.
std::vector<std::uint8_t> GenericRegionData(const pdf::Jbig2Bitmap& bitmap, std::int32_t x, std::int32_t y,
                                            std::uint8_t combination_operator, const Jbig2GenericOptions& options);
// Whole data of an MMR generic region segment around already coded data.
std::vector<std::uint8_t> MmrGenericRegionData(std::uint32_t width, std::uint32_t height, std::int32_t x,
                                               std::int32_t y, std::uint8_t combination_operator,
                                               std::span<const std::uint8_t> mmr);
// Whole data of a refinement region segment.
std::vector<std::uint8_t> RefinementRegionData(const pdf::Jbig2Bitmap& bitmap, const pdf::Jbig2Bitmap& reference,
                                               std::int32_t x, std::int32_t y, std::uint8_t combination_operator,
                                               const Jbig2RefinementOptions& options);

// A pattern dictionary segment holding `patterns`, all of one size;
// arithmetic, or MMR through the TIFF library.
std::vector<std::uint8_t> PatternDictionaryData(const std::vector<pdf::Jbig2Bitmap>& patterns,
                                                std::uint8_t hd_template, bool mmr = false);

struct Jbig2HalftoneOptions {
  std::uint32_t region_width = 0;
  std::uint32_t region_height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint8_t region_operator = 0;
  std::uint8_t h_template = 0;
  bool enable_skip = false;
  std::uint8_t h_combop = 0;
  bool default_pixel = false;
  std::uint32_t grid_width = 0;
  std::uint32_t grid_height = 0;
  std::int32_t grid_x = 0;  // in 1/256 pixel
  std::int32_t grid_y = 0;
  std::uint16_t vector_x = 0;
  std::uint16_t vector_y = 0;
  bool mmr = false;  // planes coded by the TIFF library's Group 4 encoder
};
// A halftone region segment whose grey values are `grey`, row
// by row (grid_height rows of grid_width values); `pattern_width` and
// `pattern_height` and `pattern_count` size the skip test and the planes.
std::vector<std::uint8_t> HalftoneRegionData(const Jbig2HalftoneOptions& options,
                                             const std::vector<std::uint32_t>& grey, std::uint32_t pattern_count,
                                             std::uint32_t pattern_width, std::uint32_t pattern_height);

// MMR (T.6) data of a bitmap, made by the system's TIFF library; empty when
// that library is not available.
std::vector<std::uint8_t> EncodeMmrWithTiffLibrary(const pdf::Jbig2Bitmap& bitmap);

}  // namespace nxpdf::test
