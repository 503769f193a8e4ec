// The steps of inline image decoding that the sample path and the codec
// paths share. Only the inline image decoder includes this header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "pdf/interpreter/inline_image.h"
#include "syntax/filters.h"

namespace nxpdf::pdf {

using InlineBytes = std::vector<std::uint8_t>;

// What DecodeInlineImage has read of the dictionary before choosing a path.
struct InlineImageHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool image_mask = false;
  std::optional<std::uint32_t> bits;
  std::vector<std::string> filters;
  const Object* color_space = nullptr;  // the context's object, else the written value
};

struct IccParameters {
  std::uint64_t n = 0;
  InlineBytes profile;
  std::vector<double> range;  // 2n values or empty
};

struct CodecColorParameters {
  std::optional<CalGrayParameters> cal_gray;
  std::optional<CalRgbParameters> cal_rgb;
  std::optional<LabParameters> lab;
  std::optional<IccParameters> icc;
  bool any() const { return cal_gray || cal_rgb || lab || icc; }
};

const Object* FullOrAbbreviated(const PdfDictionary& dictionary, std::string_view full, std::string_view abbreviation);
bool GetBooleanEntry(const PdfDictionary* dictionary, std::string_view key, bool default_value);
// An array of exactly `count` finite numbers.
std::optional<std::vector<double>> ReadNumberArray(const Object* value, std::size_t count);

core::Result<std::vector<std::string>> ReadInlineImageFilters(const PdfDictionary& dictionary);
core::Result<std::vector<double>> ReadInlineDecodeArray(const PdfDictionary& dictionary);
core::Result<std::vector<std::uint32_t>> ReadColorKeyRanges(const PdfDictionary& dictionary, std::uint32_t components,
                                                            std::uint32_t bits);
const PdfDictionary* FindFilterDecodeParms(const PdfDictionary& dictionary, std::size_t index, std::size_t count);
StreamDecodeParameters BuildFilterParameters(const PdfDictionary* parameters, std::uint64_t width,
                                             std::uint64_t components, std::uint64_t bits);
// Runs the first `count` filters of `filters` over a copy of `data`.
core::Result<InlineBytes> DecodeInlineFilterChain(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                                  std::span<const std::string> filters, std::size_t count,
                                                  std::uint64_t width, std::uint64_t components,
                                                  std::uint64_t bits, std::uint64_t limit);
core::Result<void> ApplyLabDecode(const PdfDictionary& dictionary, const LabParameters& lab, std::uint32_t components,
                                  std::span<std::uint8_t> samples);
core::Result<ImageResource> EncodeInlinePicture(std::uint32_t width, std::uint32_t height, std::uint32_t components,
                                                std::span<const std::uint8_t> samples, std::uint64_t limit);
// Pixel k = the fill colour with alpha k, as a PNG picture.
core::Result<ImageResource> EncodeFillColorMask(std::uint32_t width, std::uint32_t height,
                                                std::span<const std::uint8_t> alpha,
                                                const InlineImageContext& context);

// `codec`: the JPEG and JPEG 2000 rules (Lab read, ICC ranges ordered).
CodecColorParameters ReadCodecColorParameters(const Object* value, bool codec);

// The codec paths, chosen by the last filter.
core::Result<ImageResource> DecodeInlineJpx(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                            const InlineImageHeader& header, const InlineImageContext& context);
core::Result<ImageResource> DecodeInlineJpeg(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                             const InlineImageHeader& header, const InlineImageContext& context);
core::Result<ImageResource> DecodeInlineJbig2(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                              const InlineImageHeader& header, const InlineImageContext& context);
core::Result<ImageResource> DecodeInlineCcitt(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                              const InlineImageHeader& header, const InlineImageContext& context);

}  // namespace nxpdf::pdf
