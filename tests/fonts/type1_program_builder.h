// Type 1 programs built byte by byte in tests: a clear-text dictionary and
// an eexec-encrypted private section whose subroutines and glyph programs
// are given as plain CharString bytes (encrypted here, lenIV zero bytes
// first).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nxpdf::fonts::testing {

struct Type1Glyph {
  std::string name;
  std::vector<std::uint8_t> charstring;  // plain
};

// The two optional counts change only the number written into the dictionary, not the entries that
// follow, so a test can declare a count that disagrees with the data. Repeated numbers or names
// are written as given.
struct Type1ProgramParts {
  std::string clear_text = "%!FontType1-1.0: TestFont\n/FontName /TestFont def\n";
  // Number of zero bytes put before each charstring ahead of encryption; a negative value leaves
  // the charstrings unencrypted.
  int len_iv = 4;
  std::optional<std::size_t> subrs_count;  // defaults to subrs.size(); no Subrs key when both are empty
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> subrs;
  std::optional<std::size_t> charstrings_count;  // defaults to glyphs.size()
  std::vector<Type1Glyph> glyphs;
  bool close_charstrings = true;  // write "end" after the glyphs
  bool pfb = false;
};

// Each cipher byte feeds the next key state, so the output depends on all bytes before it. With
// key 4330 a first zero byte gives 4330 >> 8 = 16, r becomes 48945, and a second zero byte gives
// 191.
inline std::vector<std::uint8_t> EncryptType1(const std::vector<std::uint8_t>& plain, std::uint16_t key) {
  std::vector<std::uint8_t> out;
  out.reserve(plain.size());
  std::uint16_t r = key;
  for (const std::uint8_t p : plain) {
    const auto c = static_cast<std::uint8_t>(p ^ (r >> 8));
    out.push_back(c);
    // The unsigned constants keep the product out of signed overflow: c + r can reach 65790, and
    // 65790 * 52845 is above the range of a 32-bit int.
    r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
  }
  return out;
}

inline void AppendText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// The decrypted private section, as ReadType1PrivateProgram reads it.
inline std::vector<std::uint8_t> BuildType1Private(const Type1ProgramParts& parts) {
  const auto encrypt = [&parts](const std::vector<std::uint8_t>& plain) {
    if (parts.len_iv < 0) return plain;
    std::vector<std::uint8_t> with_iv(static_cast<std::size_t>(parts.len_iv), 0);
    with_iv.insert(with_iv.end(), plain.begin(), plain.end());
    return EncryptType1(with_iv, 4330);
  };
  std::vector<std::uint8_t> out;
  AppendText(out, "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n");
  AppendText(out, "/lenIV " + std::to_string(parts.len_iv) + " def\n");
  const std::size_t subrs = parts.subrs_count.value_or(parts.subrs.size());
  // A declared count above zero writes the array even without entries, and a declared zero is
  // still written when entries exist.
  if (subrs > 0 || !parts.subrs.empty()) {
    AppendText(out, "/Subrs " + std::to_string(subrs) + " array\n");
    for (const auto& [number, plain] : parts.subrs) {
      const auto data = encrypt(plain);
      // The length includes the lenIV bytes, so five plain bytes at lenIV 4 are announced as 9.
      // Exactly one space stands between RD and the data, because everything after it is read as
      // binary.
      AppendText(out, "dup " + std::to_string(number) + " " + std::to_string(data.size()) + " RD ");
      out.insert(out.end(), data.begin(), data.end());
      AppendText(out, " NP\n");
    }
    AppendText(out, "ND\n");
  }
  AppendText(out, "2 index /CharStrings " + std::to_string(parts.charstrings_count.value_or(parts.glyphs.size())) +
                      " dict dup begin\n");
  for (const Type1Glyph& glyph : parts.glyphs) {
    const auto data = encrypt(glyph.charstring);
    AppendText(out, "/" + glyph.name + " " + std::to_string(data.size()) + " RD ");
    out.insert(out.end(), data.begin(), data.end());
    AppendText(out, " ND\n");
  }
  // Turning the flag off drops the closing of the Private section as well, not just the first end.
  if (parts.close_charstrings) AppendText(out, "end\nend\nreadonly put\nnoaccess put\n");
  return out;
}

// A whole program: PFA with a binary eexec section, or PFB segments.
inline std::vector<std::uint8_t> BuildType1Program(const Type1ProgramParts& parts) {
  // The eexec data opens with four throwaway bytes. Under key 55665 a leading zero encrypts to
  // 0xD9, which is not a hex digit, so a reader can tell that the section is binary.
  std::vector<std::uint8_t> plain(4, 0);
  const auto priv = BuildType1Private(parts);
  plain.insert(plain.end(), priv.begin(), priv.end());
  const auto cipher = EncryptType1(plain, 55665);
  const std::string clear = parts.clear_text + "currentfile eexec\r";
  std::vector<std::uint8_t> out;
  if (!parts.pfb) {
    AppendText(out, clear);
    out.insert(out.end(), cipher.begin(), cipher.end());
    return out;
  }
  const auto segment = [&out](std::uint8_t type, const std::vector<std::uint8_t>& data) {
    out.push_back(128);
    out.push_back(type);
    // The segment length is four bytes, low byte first: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
  };
  segment(1, std::vector<std::uint8_t>(clear.begin(), clear.end()));
  segment(2, cipher);
  out.push_back(128);
  out.push_back(3);
  return out;
}

}  // namespace nxpdf::fonts::testing
