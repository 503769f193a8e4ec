// The encoding side of a Type 0 font: its Encoding CMap (a predefined name,
// Identity-H/V or an embedded CMap with its chain of bases), the character
// collection that may stand in for a missing ToUnicode CMap, and the
// CIDToGIDMap of a CIDFontType2 descendant.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "pdf/document.h"
#include "pdf/font_unicode.h"
#include "records/resources.h"

namespace nxpdf::pdf {

inline constexpr std::size_t kMaxEncodingCMapDepth = 32;
inline constexpr std::size_t kMaxInheritedCMapEntries = 1000000;
inline constexpr std::size_t kMaxCidToGidMapBytes = 131072;

// What the reading of a Type 0 font's encoding leaves for the rest of the
// font reader.
struct Type0EncodingState {
  bool collection_accepted = false;
  std::string collection_problem;  // why no collection was accepted
  bool cid_font_type2 = false;
  bool cid_to_gid_identity = true;
  std::vector<std::uint16_t> cid_to_gid;
  bool cid_to_gid_usable = true;
};

class Type0EncodingReader {
 public:
  Type0EncodingReader(Document& document, FontResource& font, std::string resource_name)
      : document_(document), font_(font), tracker_(font), resource_name_(std::move(resource_name)) {}

  // The font dictionary's /Encoding; every problem is a warning.
  void ReadEncoding(const PdfDictionary& font_dictionary);
  // Guards depth and reference cycles, then LoadEncodingCMap.
  core::Result<void> LoadInheritedEncodingCMap(const Object& cmap, std::size_t depth);
  // Merges one CMap of the chain (its bases first) into the font.
  core::Result<void> LoadEncodingCMap(const Object& cmap, std::size_t depth);
  // The character collection (from the descendant's CIDSystemInfo and the
  // chain) and the CIDToGIDMap of a CIDFontType2 descendant.
  void ReadDescendant(const PdfDictionary* descendant, Type0EncodingState& state);

 private:
  Document& document_;
  FontResource& font_;
  EncodingCMapNameTracker tracker_;
  std::string resource_name_;
  std::set<std::uint32_t> active_;
};

}  // namespace nxpdf::pdf
