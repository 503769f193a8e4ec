// The fonts the package embeds: one entry per Word family with its embedded
// style programs, already obfuscated for the package. Word font preparation
// builds it; the package writer declares it in the font table and stores
// each slot's bytes as a font part.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "docx/model/page_warning.h"

namespace nxpdf::docx {

struct WordFontStyleSlot {
  bool bold = false;
  bool italic = false;
  std::string font_key;  // braced GUID text, the obfuscation key ("w:fontKey")
  std::vector<std::uint8_t> font_data;  // obfuscated program: the font part's bytes
};

struct WordFontFamily {
  std::string name;  // Word family name
  std::vector<WordFontStyleSlot> style_slots;
  // usb0..usb3 (OS/2 Unicode ranges), csb0, csb1 (code-page ranges) over the family.
  std::array<std::uint32_t, 6> signature{};
  std::uint8_t charset = 0;  // Windows character set
  bool charset_present = false;
};

struct WordFontCatalog {
  std::vector<WordFontFamily> families;  // by family name in byte order
  // Fonts left out of the package (a program Word cannot read, or a licence
  // that forbids embedding), for the pages that embed them.
  std::vector<PageWarning> warnings;
};

}  // namespace nxpdf::docx
