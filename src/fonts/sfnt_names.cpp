#include "fonts/sfnt_names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "fonts/sfnt_table.h"

namespace nxpdf::fonts {
namespace {

using Record = std::array<std::uint8_t, 12>;

bool IsPrintableAscii(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }

bool IsIdentityText(std::string_view text) {
  return !text.empty() && text.size() <= 65535 &&
         std::all_of(text.begin(), text.end(), [](char c) { return IsPrintableAscii(static_cast<std::uint8_t>(c)); });
}

std::uint16_t Field(const Record& r, int index) { return static_cast<std::uint16_t>((r[2 * index] << 8) | r[2 * index + 1]); }
void SetField(Record& r, int index, std::uint32_t value) {
  r[2 * index] = static_cast<std::uint8_t>(value >> 8);
  r[2 * index + 1] = static_cast<std::uint8_t>(value);
}

// Stable order by platform, encoding, language and name ID.
void SortRecords(std::vector<Record>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return std::memcmp(a.data(), b.data(), 8) < 0; });
}

core::ErrorResult BadDirectory() {
  return core::MakeErrorResult(core::MalformedPdf, "Invalid font name-table directory");
}

}  // namespace

bool HasByteOutsideVisibleAscii(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return b < 33 || b > 126;
  });
}

core::Result<std::vector<std::uint8_t>> RewriteFontNameIdentity(std::span<const std::uint8_t> table,
                                                                std::string_view family, std::string_view style,
                                                                NameIdentityMode mode) {
  using Bytes = std::vector<std::uint8_t>;
  if (!IsIdentityText(family) || !IsIdentityText(style)) {
    return core::MakeErrorResult(core::InvalidArgument, "Invalid font identity text");
  }
  const std::size_t size = table.size();
  if (size < 6) return BadDirectory();
  const std::uint32_t version = ReadBigEndian16(table, 0);
  const std::size_t count = ReadBigEndian16(table, 2);
  const std::size_t string_offset = ReadBigEndian16(table, 4);
  const std::size_t records_end = 6 + 12 * count;
  if (version > 1 || records_end > string_offset || string_offset > size) return BadDirectory();
  const std::size_t storage_size = size - string_offset;
  if (version == 1) {
    const std::size_t gap = string_offset - records_end;
    if (gap < 2) return BadDirectory();
    const std::size_t tags = ReadBigEndian16(table, records_end);
    if (gap < 4 * tags + 2) return BadDirectory();
    for (std::size_t j = 0; j < tags; ++j) {
      const std::size_t length = ReadBigEndian16(table, records_end + 2 + 4 * j);
      const std::size_t offset = ReadBigEndian16(table, records_end + 4 + 4 * j);
      if (offset > storage_size || length > storage_size - offset) return BadDirectory();
    }
  }

  const bool mac = mode == NameIdentityMode::Macintosh;
  const std::vector<std::uint16_t> ids = mac ? std::vector<std::uint16_t>{1, 2} : std::vector<std::uint16_t>{1, 2, 3, 4, 6};
  const std::uint16_t platform = mac ? 1 : 3;
  const std::size_t char_bytes = mac ? 1 : 2;

  std::vector<Record> records(count);
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::vector<std::optional<std::size_t>>> groups;
  std::map<std::uint16_t, std::string> mac_english;
  std::string style_text(style);
  int style_rank = -1;
  for (std::size_t i = 0; i < count; ++i) {
    std::copy_n(table.begin() + 6 + 12 * i, 12, records[i].begin());
    const Record& r = records[i];
    const std::uint16_t plat = Field(r, 0), enc = Field(r, 1), lang = Field(r, 2), name_id = Field(r, 3);
    const std::size_t length = Field(r, 4), offset = Field(r, 5);
    if (offset > storage_size || length > storage_size - offset) return BadDirectory();
    const auto text = table.subspan(string_offset + offset, length);
    const bool in_mode = plat == platform && (mac || enc == 1 || enc == 10);
    if (in_mode) {
      auto& slots = groups[{enc, lang}];
      slots.resize(ids.size());
      auto it = std::find(ids.begin(), ids.end(), name_id);
      if (it != ids.end()) slots[static_cast<std::size_t>(it - ids.begin())] = i;
    }
    if (plat == 1 && enc == 0 && lang == 0 && length != 0 && std::all_of(text.begin(), text.end(), IsPrintableAscii)) {
      mac_english.try_emplace(name_id, text.begin(), text.end());
    }
    if (plat == 3 && (enc == 1 || enc == 10) && name_id == 2 && length != 0 && length % 2 == 0) {
      std::string decoded;
      for (std::size_t k = 0; k < length; k += 2) {
        const std::uint16_t unit = ReadBigEndian16(text, k);
        if (unit < 0x20 || unit > 0x7E) {
          decoded.clear();
          break;
        }
        decoded.push_back(static_cast<char>(unit));
      }
      const int rank = lang == 0x0409 ? 1 : 0;
      if (!decoded.empty() && rank > style_rank) {
        style_text = std::move(decoded);
        style_rank = rank;
      }
    }
  }
  if (groups.empty()) return core::MakeValueResult(Bytes(table.begin(), table.end()));
  Bytes storage(table.begin() + string_offset, table.end());

  std::size_t appended = 0;
  bool wrote = false;
  for (const auto& [key, slots] : groups) {
    for (std::size_t s = 0; s < ids.size(); ++s) {
      if (slots[s] && Field(records[*slots[s]], 4) != 0) continue;
      const std::uint16_t name_id = ids[s];
      std::string text;
      bool derived = false;
      if (name_id == 1) {
        text = family;
      } else if (name_id == 2) {
        text = style_text;
      } else if (auto it = mac_english.find(name_id); it != mac_english.end()) {
        text = it->second;
      } else {
        text = style_text == "Regular" ? std::string(family) : std::string(family) + " " + style_text;
        derived = true;
      }
      if (name_id == 6 && derived) std::replace(text.begin(), text.end(), ' ', '-');
      const std::size_t encoded = text.size() * char_bytes;
      if (storage.size() > 65535 || storage.size() + encoded > 65535) {
        return core::MakeErrorResult(core::LimitExceeded, "Font identity exceeds name-table storage");
      }
      Record r{};
      SetField(r, 0, platform);
      SetField(r, 1, key.first);
      SetField(r, 2, key.second);
      SetField(r, 3, name_id);
      SetField(r, 4, static_cast<std::uint32_t>(encoded));
      SetField(r, 5, static_cast<std::uint32_t>(storage.size()));
      for (char c : text) {
        if (!mac) storage.push_back(0);
        storage.push_back(static_cast<std::uint8_t>(c));
      }
      if (slots[s]) {
        records[*slots[s]] = r;
      } else {
        records.push_back(r);
        ++appended;
      }
      wrote = true;
    }
  }
  if (!wrote) return core::MakeValueResult(Bytes(table.begin(), table.end()));
  const std::size_t new_string_offset = string_offset + 12 * appended;
  if (records.size() > 65535 || new_string_offset > 65535) {
    return core::MakeErrorResult(core::LimitExceeded, "Font identity exceeds name-table directory");
  }
  SortRecords(records);
  Bytes out;
  out.reserve(new_string_offset + storage.size());
  AppendBigEndian16(out, version);
  AppendBigEndian16(out, static_cast<std::uint32_t>(records.size()));
  AppendBigEndian16(out, static_cast<std::uint32_t>(new_string_offset));
  for (const Record& r : records) out.insert(out.end(), r.begin(), r.end());
  out.insert(out.end(), table.begin() + records_end, table.begin() + string_offset);
  out.insert(out.end(), storage.begin(), storage.end());
  return core::MakeValueResult(std::move(out));
}

core::Result<std::vector<std::uint8_t>> RewriteMacintoshNameIdentity(std::span<const std::uint8_t> table,
                                                                     std::string_view family, std::string_view style) {
  return RewriteFontNameIdentity(table, family, style, NameIdentityMode::Macintosh);
}

core::Result<std::vector<std::uint8_t>> RewriteWindowsNameIdentity(std::span<const std::uint8_t> table,
                                                                   std::string_view family, std::string_view style) {
  return RewriteFontNameIdentity(table, family, style, NameIdentityMode::Windows);
}

core::Result<void> WriteNameTableIdentity(std::vector<std::uint8_t>& table, std::string_view identity) {
  const std::size_t size = table.size();
  if (size <= 5) return core::MakeErrorResult(core::MalformedPdf, "Embedded font name table is truncated");
  const std::size_t count = ReadBigEndian16(table, 2);
  if ((size - 6) / 12 < count) return core::MakeErrorResult(core::MalformedPdf, "Embedded font name records are truncated");
  auto at = [](std::size_t i) { return 6 + 12 * i; };
  std::set<std::pair<std::uint16_t, std::uint16_t>> unicode_pairs;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t enc = ReadBigEndian16(table, at(i) + 2);
    if (ReadBigEndian16(table, at(i)) == 3 && (enc == 1 || enc == 10)) {
      unicode_pairs.emplace(ReadBigEndian16(table, at(i) + 4), ReadBigEndian16(table, at(i) + 6));
    }
  }
  bool changed = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (ReadBigEndian16(table, at(i)) != 3 || ReadBigEndian16(table, at(i) + 2) != 0) continue;
    if (unicode_pairs.emplace(ReadBigEndian16(table, at(i) + 4), ReadBigEndian16(table, at(i) + 6)).second) {
      WriteBigEndian16(table, at(i) + 2, 1);
      changed = true;
    }
  }
  if (changed) {
    std::vector<Record> records(count);
    for (std::size_t i = 0; i < count; ++i) std::copy_n(table.begin() + at(i), 12, records[i].begin());
    SortRecords(records);
    for (std::size_t i = 0; i < count; ++i) std::copy(records[i].begin(), records[i].end(), table.begin() + at(i));
  }
  if (identity.empty()) return core::MakeValueResult();
  const std::size_t string_offset = ReadBigEndian16(table, 4);
  std::optional<std::size_t> mac_offset, unicode_offset;
  auto append = [&](bool as_utf16) -> core::Result<std::size_t> {
    const std::size_t length = identity.size() * (as_utf16 ? 2 : 1);
    if (table.size() < string_offset || table.size() - string_offset > 0xFFFF || length > 0xFFFF) {
      return core::MakeErrorResult(core::LimitExceeded, "Unicode font identity exceeds name-table limits");
    }
    const std::size_t offset = table.size() - string_offset;
    for (char c : identity) {
      if (as_utf16) table.push_back(0);
      table.push_back(static_cast<std::uint8_t>(c));
    }
    return core::MakeValueResult(offset);
  };
  static constexpr std::uint16_t kIdentityIds[] = {1, 3, 4, 6, 16, 18, 21};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t plat = ReadBigEndian16(table, at(i));
    const std::uint16_t name_id = ReadBigEndian16(table, at(i) + 6);
    if (plat > 3 || plat == 2 || std::find(std::begin(kIdentityIds), std::end(kIdentityIds), name_id) == std::end(kIdentityIds)) {
      continue;
    }
    const bool is_mac = plat == 1;
    std::optional<std::size_t>& offset = is_mac ? mac_offset : unicode_offset;
    if (!offset) {
      auto appended = append(!is_mac);
      if (!appended) return core::PropagateError<void>(appended);
      offset = *appended;
    }
    WriteBigEndian16(table, at(i) + 8, static_cast<std::uint32_t>(identity.size() * (is_mac ? 1 : 2)));
    WriteBigEndian16(table, at(i) + 10, static_cast<std::uint32_t>(*offset));
  }
  return core::MakeValueResult();
}

}  // namespace nxpdf::fonts
