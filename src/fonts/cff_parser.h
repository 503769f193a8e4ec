// Reading a bare CFF font program: names, charset, built-in encoding,
// bounding box and style. Charstrings and the Private DICT are not
// interpreted; every structure that is touched is checked.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace nxpdf::fonts {

struct CffIndex {
  std::vector<std::span<const std::uint8_t>> elements;  // views into the program
  std::uint64_t end = 0;                                 // first byte after the INDEX
};

struct CffTopDict {
  std::optional<std::uint32_t> family_name_sid;
  std::optional<std::uint32_t> weight_sid;
  std::optional<std::uint32_t> charset_offset;
  std::optional<std::uint32_t> encoding_offset;
  std::optional<std::uint32_t> charstrings_offset;
  std::optional<std::uint32_t> private_offset;
  std::uint32_t private_size = 0;
  std::array<double, 4> font_bbox{};
  bool has_font_bbox = false;
  double italic_angle = 0;
  std::array<double, 6> font_matrix{0.001, 0.0, 0.0, 0.001, 0.0, 0.0};
  bool cid_keyed = false;
};

struct CffFontInfo {
  std::string family_name;
  std::string font_name;
  std::map<std::uint8_t, std::string> glyph_names_by_code;
  std::map<std::uint8_t, std::uint16_t> glyph_indices_by_code;
  std::vector<std::uint32_t> charset;  // string identifier (or CID) per glyph
  std::vector<std::string> glyph_names;
  std::array<double, 4> bounding_box{0, -200, 1000, 800};
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
  double slant = 0.0;  // FontMatrixLean of the Top DICT's FontMatrix
  std::uint8_t cid_keyed = 0;
  std::uint8_t has_private_dict = 0;
};

// How far a font matrix tilts the glyphs' y axis towards their x axis, as
// the tangent of the angle (0.2126 for a face slanted 12 degrees), whatever
// the matrix' scale; 0 for a matrix that mirrors, flattens or is not finite.
// A program slanted through its own matrix is an oblique face with upright
// outlines, as one slanted through the text matrix is.
double FontMatrixLean(const std::array<double, 6>& matrix);

core::Result<CffFontInfo> ParseCff(std::span<const std::uint8_t> program);

core::Result<CffIndex> ReadCffIndex(std::span<const std::uint8_t> program, std::uint64_t offset);
core::Result<double> ReadCffDictOperand(std::span<const std::uint8_t> dict, std::uint64_t& position);
core::Result<CffTopDict> ParseCffTopDict(std::span<const std::uint8_t> dict);
core::Result<std::vector<std::uint32_t>> ReadCffCharset(std::span<const std::uint8_t> program,
                                                        std::uint32_t charset_offset, std::uint64_t glyph_count);
core::Result<std::map<std::uint8_t, std::uint32_t>> ReadCffEncoding(std::span<const std::uint8_t> program,
                                                                    std::uint32_t encoding_offset,
                                                                    std::span<const std::uint32_t> charset);

std::optional<std::string> LookupCffString(std::uint32_t sid, const CffIndex& strings);
std::optional<std::string> CffStandardString(std::uint32_t sid);
std::uint16_t CffStandardEncodingSid(std::uint8_t code);
std::string ToLowerAscii(std::string text);

}  // namespace nxpdf::fonts
