// A small CID-keyed CFF program written byte by byte: one Font DICT, a
// format 0 charset of CIDs and square glyphs, so that a reader's glyph count
// and CID of each glyph are known by construction.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace nxpdf::fonts::testing {

namespace cid_cff_detail {

using Bytes = std::vector<std::uint8_t>;

// A Type 2 charstring or DICT integer operand (the short forms).
inline void PutNumber(Bytes& out, int v) {
  if (v >= -107 && v <= 107) {
    out.push_back(static_cast<std::uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    out.push_back(static_cast<std::uint8_t>((v - 108) / 256 + 247));
    out.push_back(static_cast<std::uint8_t>((v - 108) % 256));
  } else {
    out.push_back(static_cast<std::uint8_t>((-v - 108) / 256 + 251));
    out.push_back(static_cast<std::uint8_t>((-v - 108) % 256));
  }
}

// A DICT operand in the fixed five-byte form, so offsets can be patched in.
inline void PutLong(Bytes& out, std::uint32_t v) {
  out.push_back(29);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// An INDEX with 4-byte offsets.
inline Bytes Index(const std::vector<Bytes>& elements) {
  Bytes out{static_cast<std::uint8_t>(elements.size() >> 8), static_cast<std::uint8_t>(elements.size())};
  if (elements.empty()) return out;
  out.push_back(4);
  std::uint32_t offset = 1;
  auto put_offset = [&] {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(offset >> shift));
  };
  put_offset();
  for (const Bytes& e : elements) {
    offset += static_cast<std::uint32_t>(e.size());
    put_offset();
  }
  for (const Bytes& e : elements) out.insert(out.end(), e.begin(), e.end());
  return out;
}

}  // namespace cid_cff_detail

// Glyph 0 is an empty .notdef with CID 0; glyph i (from 1) has CID cids[i-1]
// and is a square whose side is 100 x i units, so outlines tell glyphs
// apart.
inline std::vector<std::uint8_t> BuildCidKeyedCff(const std::vector<std::uint16_t>& cids,
                                                  const std::string& font_name = "NxCidTest") {
  using namespace cid_cff_detail;
  Bytes header{1, 0, 4, 4};
  const Bytes name_index = Index({Bytes(font_name.begin(), font_name.end())});
  const std::string registry = "Adobe", ordering = "Identity";
  const Bytes string_index = Index({Bytes(registry.begin(), registry.end()), Bytes(ordering.begin(), ordering.end())});
  const Bytes global_subrs = Index({});

  std::vector<Bytes> charstrings{{14}};  // endchar
  for (std::size_t i = 1; i <= cids.size(); ++i) {
    const int side = 100 * static_cast<int>(i);
    Bytes glyph;
    PutNumber(glyph, 50);
    PutNumber(glyph, 0);
    glyph.push_back(21);  // rmoveto
    for (int v : {side, 0, 0, side, -side, 0}) PutNumber(glyph, v);
    glyph.push_back(5);   // rlineto
    glyph.push_back(14);  // endchar
    charstrings.push_back(glyph);
  }
  const Bytes charstring_index = Index(charstrings);
  Bytes charset{0};
  for (std::uint16_t cid : cids) {
    charset.push_back(static_cast<std::uint8_t>(cid >> 8));
    charset.push_back(static_cast<std::uint8_t>(cid));
  }
  Bytes fd_select{0};
  fd_select.insert(fd_select.end(), cids.size() + 1, 0);
  Bytes private_dict;
  PutNumber(private_dict, 0);
  private_dict.push_back(20);  // defaultWidthX

  // Top DICT with fixed-size offsets: ROS, CIDCount, charset, CharStrings,
  // FDArray, FDSelect.
  auto top_dict = [&](std::uint32_t charset_at, std::uint32_t charstrings_at, std::uint32_t fd_array_at,
                      std::uint32_t fd_select_at) {
    Bytes d;
    PutLong(d, 391);  // ROS: the two strings of the String INDEX and supplement 0
    PutLong(d, 392);
    PutNumber(d, 0);
    d.insert(d.end(), {12, 30});
    PutLong(d, 65535);
    d.insert(d.end(), {12, 34});
    PutLong(d, charset_at);
    d.push_back(15);
    PutLong(d, charstrings_at);
    d.push_back(17);
    PutLong(d, fd_array_at);
    d.insert(d.end(), {12, 36});
    PutLong(d, fd_select_at);
    d.insert(d.end(), {12, 37});
    return d;
  };
  const std::size_t top_size = Index({top_dict(0, 0, 0, 0)}).size();
  const std::uint32_t strings_at = static_cast<std::uint32_t>(header.size() + name_index.size() + top_size);
  const std::uint32_t charset_at = strings_at + static_cast<std::uint32_t>(string_index.size() + global_subrs.size());
  const std::uint32_t fd_select_at = charset_at + static_cast<std::uint32_t>(charset.size());
  const std::uint32_t charstrings_at = fd_select_at + static_cast<std::uint32_t>(fd_select.size());
  const std::uint32_t fd_array_at = charstrings_at + static_cast<std::uint32_t>(charstring_index.size());
  Bytes font_dict;
  PutLong(font_dict, static_cast<std::uint32_t>(private_dict.size()));
  // The Private DICT follows the FDArray INDEX, whose size is known once
  // the Font DICT is: a one-element INDEX adds 2 + 1 + 8 bytes.
  const std::uint32_t private_at = fd_array_at + 11 + 5 + 5 + 1;
  PutLong(font_dict, private_at);
  font_dict.push_back(18);  // Private
  const Bytes fd_array = Index({font_dict});

  Bytes out = header;
  out.insert(out.end(), name_index.begin(), name_index.end());
  const Bytes top_index = Index({top_dict(charset_at, charstrings_at, fd_array_at, fd_select_at)});
  for (const Bytes* part : std::initializer_list<const Bytes*>{&top_index, &string_index, &global_subrs, &charset, &fd_select, &charstring_index,
                            &fd_array, &private_dict}) {
    out.insert(out.end(), part->begin(), part->end());
  }
  return out;
}

}  // namespace nxpdf::fonts::testing
