/*
 * Converts text and paths between UTF-8 and UTF-16, folds case so that names can be compared, and
 * wipes secrets. TakenNames stores its names already folded, so each lookup and addition folds its
 * argument too.
 */
#include "desk/desk_text.h"

#include <string.h>
#include <unicode/uchar.h>

#include <system_error>

namespace nxdesk {

namespace fs = std::filesystem;

fs::path ToPath(wstring_view path) { return fs::path(WideToUtf8(path)); }

wstring FromPath(const fs::path& path) { return Utf8ToWide(path.native()); }

// The system converter replaces every ill-formed sequence, so the bytes are
// UTF-8 exactly when they come back unchanged.
std::optional<wstring> DecodeUtf8(std::string_view bytes) {
  wstring text = Utf8ToWide(bytes);
  if (WideToUtf8(text) != bytes) return std::nullopt;
  return text;
}

bool IsUtf8(std::string_view bytes) { return DecodeUtf8(bytes).has_value(); }

wstring FoldCase(wstring_view text) {
  wstring out(text);
  for (char16_t& unit : out) {
    // Halves of surrogate pairs stay as they are: u_toupper takes whole code points, not halves.
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    // One unit maps to one unit, so ß stays ß and does not equal SS.
    unit = static_cast<char16_t>(u_toupper(unit));
  }
  return out;
}

TakenNames TakenNames::Read(const fs::path& folder) {
  TakenNames names;
  std::error_code ec;
  // An error, even in the middle, ends the loop and keeps the names read so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A name that is not UTF-8 cannot equal a name we write.
    if (const auto name = DecodeUtf8(it->path().filename().native())) names.folded_.insert(FoldCase(*name));
  }
  return names;
}

bool TakenNames::Contains(wstring_view name) const { return folded_.contains(FoldCase(name)); }

void TakenNames::Add(wstring_view name) { folded_.insert(FoldCase(name)); }

void WipeSecret(std::string& text) noexcept {
  // Unlike memset, explicit_bzero is not optimised away although the text is not read again.
  explicit_bzero(text.data(), text.capacity());
  text.clear();
}

void WipeSecret(wstring& text) noexcept {
  explicit_bzero(text.data(), text.capacity() * sizeof(wchar));
  text.clear();
}

wstring DecimalText(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  return wstring(digits.begin(), digits.end());
}

}  // namespace nxdesk
