// Attribute values as the skins write them.

#include "duilib/src/attributes.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "duilib/manager.h"
#include "duilib/src/toolkit.h"

namespace DuiLib::detail {

namespace {
// Turns skin attribute text into numbers, rectangles, name and value pairs, file paths and
// alignment flags, without reporting bad input. The numeric readers share one comma splitter: a
// part that has no leading number or overflows int counts as 0, so "10,,x" gives 10, 0, 0 and
// "12px" gives 12. Nothing is kept between calls, but file lookup depends on the folders set at
// that moment.
std::vector<int> ParseInts(std::u16string_view text) {
  std::vector<int> out;
  std::string s;
  for (char16_t c : text) s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find(',', i);
    if (j == std::string::npos) j = s.size();
    std::string_view part(s.data() + i, j - i);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    int v = 0;
    std::from_chars(part.data(), part.data() + part.size(), v);
    out.push_back(v);
    i = j + 1;
  }
  return out;
}
}  // namespace

int ParseInt(std::u16string_view text) {
  auto v = ParseInts(text);
  return v.empty() ? 0 : v[0];
}

bool ParseBool(std::u16string_view text) { return text == u"true" || text == u"1"; }

RECT ParseRect(std::u16string_view text) {
  auto v = ParseInts(text);
  // Pads short lists with 0 and drops extra parts, so the four reads below stay in range: "4,2"
  // becomes 4, 2, 0, 0.
  v.resize(4, 0);
  return RECT{v[0], v[1], v[2], v[3]};
}

SIZE ParseSize(std::u16string_view text) {
  auto v = ParseInts(text);
  v.resize(2, 0);
  return SIZE{v[0], v[1]};
}

// Stops at the first malformed pair and returns the pairs read before it. In a="1" b=2 the first
// pair is kept, and the unquoted 2 ends the reading.
std::vector<std::pair<CDuiString, CDuiString>> ParseAttributeList(std::u16string_view list) {
  std::vector<std::pair<CDuiString, CDuiString>> out;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == u' ' || list[i] == u'\t' || list[i] == u'\n' || list[i] == u'\r')) ++i;
    size_t eq = list.find(u'=', i);
    if (eq == std::u16string_view::npos || eq + 1 >= list.size()) break;
    std::u16string_view name = list.substr(i, eq - i);
    while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
    char16_t quote = list[eq + 1];
    if (quote != u'"' && quote != u'\'') break;
    // The value ends at the same kind of quote that opened it, so a double-quoted value may hold
    // single quotes, as file='a.png' needs.
    size_t end = list.find(quote, eq + 2);
    if (end == std::u16string_view::npos) break;
    out.emplace_back(CDuiString(name), CDuiString(list.substr(eq + 2, end - eq - 2)));
    i = end + 1;
  }
  return out;
}

std::string ImageFile(std::u16string_view value) {
  size_t at = value.find(u"file='");
  if (at != std::u16string_view::npos) {
    // The marker is 6 characters long: in file='a.png' the name starts at 6, the closing quote is
    // at 11, and 5 characters are taken.
    size_t end = value.find(u'\'', at + 6);
    if (end != std::u16string_view::npos) return Narrow(value.substr(at + 6, end - at - 6));
  }
  return Narrow(value);
}

std::string ResolveSkinFile(const CPaintManagerUI& manager, const std::string& file) {
  std::string name = file;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  std::error_code ec;
  if (!manager.GetSkinFolder().empty()) {
    std::filesystem::path p = std::filesystem::path(manager.GetSkinFolder()) / name;
    // With the error code, a failed check does not throw but counts as not found, and the resource
    // path is used; that result is returned unchecked.
    if (std::filesystem::exists(p, ec)) return p.string();
  }
  return (std::filesystem::path(Narrow(CPaintManagerUI::GetResourcePath())) / name).string();
}

// Words change only their own axis of the incoming style, and unknown words change nothing. From
// 0, "center vcenter" gives 0x0001 | 0x0004 = 0x0005.
UINT ParseAlign(std::u16string_view text, UINT style) {
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of(u" ,", i);
    if (j == std::u16string_view::npos) j = text.size();
    std::u16string_view w = text.substr(i, j - i);
    if (w == u"left") {
      // DT_LEFT is 0, so left can only be expressed by clearing the other two bits; top works the
      // same way.
      style &= ~(DT_CENTER | DT_RIGHT);
    } else if (w == u"center") {
      style = (style & ~DT_RIGHT) | DT_CENTER;
    } else if (w == u"right") {
      style = (style & ~DT_CENTER) | DT_RIGHT;
    } else if (w == u"top") {
      style &= ~(DT_VCENTER | DT_BOTTOM);
    } else if (w == u"vcenter") {
      style = (style & ~DT_BOTTOM) | DT_VCENTER;
    } else if (w == u"bottom") {
      style = (style & ~DT_VCENTER) | DT_BOTTOM;
    }
    i = j + 1;
  }
  return style;
}

}  // namespace DuiLib::detail
