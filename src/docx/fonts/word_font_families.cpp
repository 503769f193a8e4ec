#include "docx/fonts/word_font_families.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/unicode.h"
#include "pdf/font_names.h"

namespace nxpdf::docx {
namespace {

// The family names that older producers wrote in code page 936 rather than
// UTF-8, byte for byte.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kGbkFamilies{{
    {"\xCB\xCE\xCC\xE5", "宋体"},
    {"\xBA\xDA\xCC\xE5", "黑体"},
    {"\xBF\xAC\xCC\xE5", "楷体"},
    {"\xB7\xC2\xCB\xCE", "仿宋"},
    {"\xD0\xC2\xCB\xCE\xCC\xE5", "新宋体"},
    {"\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA", "微软雅黑"},
    {"\xBF\xAC\xCC\xE5_GB2312", "楷体_GB2312"},
    {"\xB7\xC2\xCB\xCE_GB2312", "仿宋_GB2312"},
}};

struct StandardFamily {
  std::string_view key;
  std::string_view family;
};

// Searched in order; the first key that equals the name key wins.
constexpr StandardFamily kStandardFamilies[] = {
    {"helv", "Arial"},
    {"helvetica", "Arial"},
    {"helveticabold", "Arial"},
    {"helveticaoblique", "Arial"},
    {"helveticaboldoblique", "Arial"},
    {"arial", "Arial"},
    {"arialmt", "Arial"},
    {"arialboldmt", "Arial"},
    {"arialitalicmt", "Arial"},
    {"arialbolditalicmt", "Arial"},
    {"tiro", "Times New Roman"},
    {"timesroman", "Times New Roman"},
    {"timesbold", "Times New Roman"},
    {"timesitalic", "Times New Roman"},
    {"timesbolditalic", "Times New Roman"},
    {"timesnewroman", "Times New Roman"},
    {"timesnewromanpsmt", "Times New Roman"},
    {"timesnewromanpsboldmt", "Times New Roman"},
    {"timesnewromanpsitalicmt", "Times New Roman"},
    {"timesnewromanpsbolditalicmt", "Times New Roman"},
    {"cour", "Courier New"},
    {"courier", "Courier New"},
    {"courierbold", "Courier New"},
    {"courieroblique", "Courier New"},
    {"courierboldoblique", "Courier New"},
    {"couriernew", "Courier New"},
    {"couriernewpsmt", "Courier New"},
    {"couriernewpsboldmt", "Courier New"},
    {"couriernewpsitalicmt", "Courier New"},
    {"couriernewpsbolditalicmt", "Courier New"},
    {"symb", "Symbol"},
    {"symbol", "Symbol"},
    {"zadb", "Segoe UI Symbol"},
    {"zapfdingbats", "Segoe UI Symbol"},
    {"stsonglight", "SimSun"},
    {"adobesongstdlight", "SimSun"},
    {"stheitisclight", "Microsoft YaHei"},
    {"adobeheitistdregular", "Microsoft YaHei"},
    {"msunglight", "MingLiU"},
    {"adobemingstdlight", "MingLiU"},
    {"mheimedium", "Microsoft JhengHei"},
    {"heiseiminw3", "Yu Mincho"},
    {"kozminproregular", "Yu Mincho"},
    {"heiseikakugow5", "Yu Gothic"},
    {"kozgopromedium", "Yu Gothic"},
    {"hysmyeongjomedium", "Batang"},
    {"adobemyungjostdmedium", "Batang"},
    {"hygothicmedium", "Malgun Gothic"},
    {"adobegothicstdbold", "Malgun Gothic"},
};

constexpr std::string_view kBlanks = " \t\n\v\f\r";

}  // namespace

std::string NormalizeFontFamilyName(std::string_view name) {
  const std::size_t first = name.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  name = name.substr(first, name.find_last_not_of(kBlanks) - first + 1);
  if (pdf::HasSubsetPrefix(name)) name.remove_prefix(7);
  return std::string(name);
}

std::string FontNameKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      key.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      key.push_back(c);
    }
  }
  return key;
}

bool IsPrintableUtf8(std::string_view text) {
  if (text.empty()) return false;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const core::Utf8Sequence sequence = core::ReadUtf8Sequence(bytes, at);
    if (!sequence.scalar) return false;
    const std::uint32_t scalar = *sequence.scalar;
    if (scalar <= 0x1F || scalar == 0x7F || (scalar >= 0xFFFD && scalar <= 0xFFFF)) return false;
    at += sequence.length;
  }
  return true;
}

std::string DecodeLegacyChineseFamilyName(std::string_view name) {
  std::string normalized = NormalizeFontFamilyName(name);
  if (IsPrintableUtf8(normalized)) return normalized;
  for (const auto& [gbk, utf8] : kGbkFamilies) {
    if (normalized == gbk) return std::string(utf8);
  }
  return {};
}

std::optional<std::string_view> MapStandardFontToWordFamily(std::string_view name) {
  const std::string key = FontNameKey(name);
  for (const StandardFamily& row : kStandardFamilies) {
    if (row.key == key) return row.family;
  }
  return std::nullopt;
}

std::string ResolveWordFontFamily(std::string_view font_name, std::string_view family_name) {
  std::string from_font = DecodeLegacyChineseFamilyName(font_name);
  std::string from_family = DecodeLegacyChineseFamilyName(family_name);
  const std::string& chosen = from_family.empty() ? from_font : from_family;
  if (auto standard = MapStandardFontToWordFamily(chosen)) return std::string(*standard);
  // A style suffix ("Arial,Bold", "Calibri-Italic") is the family in a style
  // the run's flags already carry: Word knows the family, not "Arial Bold".
  if (const pdf::StyledFontName styled = pdf::SplitFontStyleSuffix(chosen); styled.styled) {
    if (auto standard = MapStandardFontToWordFamily(styled.family)) return std::string(*standard);
    return std::string(styled.family);
  }
  if (!from_family.empty()) return from_family;
  if (!from_font.empty()) return from_font;
  return "Arial";
}

namespace {

bool MatchesMonospaceFamily(std::string_view name) {
  const std::string key = FontNameKey(DecodeLegacyChineseFamilyName(name));
  if (key.empty()) return false;
  for (std::string_view exact : {"monospace", "consolas", "menlo", "monaco", "lucidaconsole"}) {
    if (key == exact) return true;
  }
  if (key.starts_with("courier")) return true;
  for (std::string_view part : {"sansmono", "liberationmono", "sourcecode"}) {
    if (key.find(part) != std::string::npos) return true;
  }
  return key.ends_with("mono");
}

// Names looked up by their own text without building a key string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

}  // namespace

bool IsMonospaceFamily(std::string_view name) {
  // Every run is asked this, several times over while its paragraph is
  // planned, of a handful of family names; decoding and keying a name costs
  // far more than looking it up.
  thread_local std::unordered_map<std::string, bool, NameHash, std::equal_to<>> known;
  if (const auto it = known.find(name); it != known.end()) return it->second;
  const bool monospace = MatchesMonospaceFamily(name);
  // A document names few families; a bound keeps a hostile one from
  // growing the table without end.
  if (known.size() < 4096) known.emplace(name, monospace);
  return monospace;
}

}  // namespace nxpdf::docx
