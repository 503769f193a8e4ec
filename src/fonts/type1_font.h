// Type 1 font programs (PFB or PFA): the clear-text font dictionary, the
// eexec-encrypted private section and its subroutines and glyph programs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fonts/cff_parser.h"

namespace nxpdf::fonts {

inline constexpr std::size_t kMaxType1ProgramSize = 67108864;
inline constexpr std::uint16_t kType1EexecKey = 55665;
inline constexpr std::uint16_t kType1CharStringKey = 4330;

struct Type1ProgramSections {
  std::string clear_text;
  std::vector<std::uint8_t> encrypted;  // binary ciphertext, not yet decrypted
};

struct Type1FontInfo {
  std::string family_name;
  std::string font_name;
  std::map<std::uint8_t, std::string> builtin_encoding;  // code -> glyph name
  std::array<double, 4> bounding_box{0, -200, 1000, 800};
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
  double slant = 0.0;  // FontMatrixLean of the program's FontMatrix
};

struct Type1GlyphProgram {
  std::string name;  // without the slash
  std::vector<std::uint8_t> charstring;  // decrypted, lenIV bytes removed
};

struct Type1PrivateProgram {
  std::vector<std::vector<std::uint8_t>> subroutines;  // empty where undefined
  std::vector<Type1GlyphProgram> glyphs;               // in dictionary order
};

core::Result<std::string> ExtractType1ClearText(std::span<const std::uint8_t> program);
core::Result<Type1ProgramSections> SplitType1Program(std::span<const std::uint8_t> program);
core::Result<std::vector<std::uint8_t>> DecryptType1Bytes(std::span<const std::uint8_t> cipher, std::uint16_t key,
                                                          std::size_t discard);
core::Result<Type1FontInfo> ReadType1FontInfo(std::span<const std::uint8_t> program);
core::Result<Type1PrivateProgram> ReadType1PrivateProgram(std::span<const std::uint8_t> decrypted);

// Scanners; they never fail and give nothing at the end or on a mismatch.
std::optional<std::string_view> NextPostScriptToken(std::string_view text, std::size_t& position);
std::optional<std::string_view> NextPrivateToken(std::span<const std::uint8_t> data, std::size_t& position);
std::optional<std::size_t> FindPostScriptKey(std::string_view text, std::string_view key);
std::optional<std::string> ReadPostScriptKeyString(std::string_view text, std::string_view key);
std::optional<std::array<double, 4>> ReadPostScriptKeyBox(std::string_view text, std::string_view key);
std::optional<std::string> ReadPostScriptString(std::string_view text, std::size_t& position);
std::optional<std::uint64_t> ParseDecimalUnsigned(std::string_view token);

}  // namespace nxpdf::fonts
