#include "fonts/sfnt_desktop.h"

#include <algorithm>
#include <string>

#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_names.h"
#include "fonts/sfnt_table.h"

namespace nxpdf::fonts {
namespace {

using Bytes = std::vector<std::uint8_t>;

core::ErrorResult CannotComplete() {
  return core::MakeErrorResult(core::MalformedPdf, "Cannot complete desktop font metadata");
}

bool IsShortVisibleName(std::string_view text) {
  return !text.empty() && text.size() <= 31 && !HasByteOutsideVisibleAscii(text);
}

Bytes GeneratedNameTable(std::string_view family, std::string_view style) {
  const std::string full = std::string(family) + " " + std::string(style);
  const std::pair<std::uint16_t, std::string_view> records[] = {
      {1, family}, {2, style}, {3, full}, {4, full}, {6, family}, {16, family}, {17, style}};
  Bytes table;
  AppendBigEndian16(table, 0);
  AppendBigEndian16(table, 7);
  AppendBigEndian16(table, 90);
  std::uint32_t offset = 0;
  for (const auto& [id, text] : records) {
    for (std::uint32_t v : {3u, 1u, 0x0409u, static_cast<std::uint32_t>(id)}) AppendBigEndian16(table, v);
    AppendBigEndian16(table, static_cast<std::uint32_t>(2 * text.size()));
    AppendBigEndian16(table, offset);
    offset += static_cast<std::uint32_t>(2 * text.size());
  }
  for (const auto& record : records) {
    for (char c : record.second) {
      table.push_back(0);
      table.push_back(static_cast<std::uint8_t>(c));
    }
  }
  return table;
}

Bytes GeneratedOs2Table(const Bytes& head, const Bytes& hhea, bool bold, bool italic) {
  const std::uint16_t units = ReadBigEndian16(head, 18);
  const int y_min = ReadBigEndianS16(head, 38), y_max = ReadBigEndianS16(head, 42);
  const int ascender = ReadBigEndianS16(hhea, 4), descender = ReadBigEndianS16(hhea, 6);
  Bytes os2(86, 0);
  WriteBigEndian16(os2, 0, 1);
  WriteBigEndian16(os2, 2, units / 2);
  WriteBigEndian16(os2, 4, bold ? 700 : 400);
  WriteBigEndian16(os2, 6, 5);
  WriteBigEndian16(os2, 62, (italic ? 0x0001 : 0) | (bold ? 0x0020 : 0) | (!bold && !italic ? 0x0040 : 0));
  WriteBigEndian16(os2, 64, 0);
  WriteBigEndian16(os2, 66, 0xFFFF);
  WriteBigEndian16(os2, 68, static_cast<std::uint16_t>(ascender));
  WriteBigEndian16(os2, 70, static_cast<std::uint16_t>(descender));
  WriteBigEndian16(os2, 72, ReadBigEndian16(hhea, 8));
  WriteBigEndian16(os2, 74, static_cast<std::uint32_t>(std::max({0, y_max, ascender})));
  WriteBigEndian16(os2, 76, static_cast<std::uint32_t>(std::max({0, -y_min, -descender})));
  WriteBigEndian32(os2, 78, 1);
  return os2;
}

Bytes GeneratedPostTable(const Bytes& head) {
  const std::uint16_t units = ReadBigEndian16(head, 18);
  Bytes post(32, 0);
  WriteBigEndian32(post, 0, 0x00030000);
  WriteBigEndian16(post, 8, static_cast<std::uint16_t>(-(units / 10)));
  WriteBigEndian16(post, 10, units / 20);
  return post;
}

}  // namespace

std::string_view DesktopStyleName(bool bold, bool italic) {
  if (bold && italic) return "Bold Italic";
  if (bold) return "Bold";
  if (italic) return "Italic";
  return "Regular";
}

core::Result<Bytes> CompleteDesktopFontMetadata(std::span<const std::uint8_t> program, std::string_view fallback_family,
                                                bool bold, bool italic) {
  auto summary = ParseSfntTableDirectory(program);
  if (!summary) return core::PropagateError<Bytes>(summary);
  SfntTableMap t = *CopySfntTables(program, false);
  const std::string_view style = DesktopStyleName(bold, italic);
  if (t.count("name") && t.count("OS/2") && t.count("post")) {
    const std::string& family = summary->family_name;
    if (family.empty() || std::any_of(family.begin(), family.end(), [](char c) {
          return static_cast<std::uint8_t>(c) < 0x20 || static_cast<std::uint8_t>(c) > 0x7E;
        })) {
      return core::MakeValueResult(Bytes(program.begin(), program.end()));
    }
    auto mac = RewriteMacintoshNameIdentity(t["name"], family, style);
    if (!mac) return mac;
    auto windows = RewriteWindowsNameIdentity(*mac, family, style);
    if (!windows) return windows;
    if (*windows == t["name"]) return core::MakeValueResult(Bytes(program.begin(), program.end()));
    t["name"] = std::move(*windows);
  } else {
    auto head = t.find("head");
    auto hhea = t.find("hhea");
    if (!IsShortVisibleName(fallback_family) || head == t.end() || head->second.size() < 54 || hhea == t.end() ||
        hhea->second.size() < 36) {
      return CannotComplete();
    }
    if (!t.count("name")) t["name"] = GeneratedNameTable(fallback_family, style);
    if (!t.count("OS/2")) t["OS/2"] = GeneratedOs2Table(head->second, hhea->second, bold, italic);
    if (!t.count("post")) t["post"] = GeneratedPostTable(head->second);
  }
  t.erase("DSIG");
  auto head = t.find("head");
  if (head == t.end() || head->second.size() < 12) return CannotComplete();
  WriteBigEndian32(head->second, 8, 0);
  return RebuildSfntFromMap(program, std::move(t));
}

core::Result<Bytes> ApplyEmbeddedFontFamilyAlias(std::span<const std::uint8_t> program, std::string_view alias) {
  if (!IsShortVisibleName(alias)) {
    return core::MakeErrorResult(core::InvalidArgument, "Invalid embedded font family alias");
  }
  auto summary = ParseSfntTableDirectory(program);
  if (!summary) return core::PropagateError<Bytes>(summary);
  std::vector<SfntTable> tables;
  bool has_name = false;
  for (const auto& [tag, source] : ListSfntTables(program)) {
    Bytes bytes(source.begin(), source.end());
    if (tag == "name") {
      has_name = true;
      auto written = WriteNameTableIdentity(bytes, alias);
      if (!written) return core::PropagateError<Bytes>(written);
      bool bold = false, italic = false;
      if (auto head = FindSfntTable(program, "head"); head && *head && (*head)->size() >= 46) {
        const std::uint16_t mac_style = ReadBigEndian16(**head, 44);
        bold = (mac_style & 1) != 0;
        italic = (mac_style & 2) != 0;
      }
      auto completed = RewriteMacintoshNameIdentity(bytes, alias, DesktopStyleName(bold, italic));
      if (!completed) return completed;
      bytes = std::move(*completed);
    } else if (tag == "head") {
      if (bytes.size() <= 11) return core::MakeErrorResult(core::MalformedPdf, "Embedded font head table is truncated");
      WriteBigEndian32(bytes, 8, 0);
    }
    tables.push_back(MakeSfntTable(tag, std::move(bytes)));
  }
  if (!has_name) return core::MakeErrorResult(core::MalformedPdf, "Embedded font has no name table");
  return RebuildSfnt(program, std::move(tables));
}

}  // namespace nxpdf::fonts
