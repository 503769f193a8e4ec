#include "fonts/sfnt_directory.h"

#include <algorithm>

#include "base/unicode.h"

namespace nxpdf::fonts {
namespace {

constexpr std::uint32_t kTagHead = 0x68656164;  // "head"
constexpr std::uint32_t kTagHhea = 0x68686561;  // "hhea"
constexpr std::uint32_t kTagCff = 0x43464620;   // "CFF "
constexpr std::uint32_t kTagCff2 = 0x43464632;  // "CFF2"
constexpr std::uint32_t kTagCmap = 0x636D6170;  // "cmap"
constexpr std::uint32_t kTagName = 0x6E616D65;  // "name"
constexpr std::uint32_t kTagOs2 = 0x4F532F32;   // "OS/2"
constexpr std::uint32_t kTagMaxp = 0x6D617870;  // "maxp"

bool IsAcceptedSfntVersion(std::uint32_t version) {
  return version == 0x00010000 || version == 0x4F54544F /* OTTO */ || version == 0x74727565 /* true */ ||
         version == 0x74797031 /* typ1 */;
}

}  // namespace

std::optional<SfntLineMetrics> DeriveSfntLineMetrics(const SfntLineMetricsInput& in) {
  if (in.units_per_em == 0 || !in.hhea_ascender || !in.hhea_descender || !in.hhea_line_gap) return std::nullopt;
  const float lo = static_cast<float>(in.units_per_em) / 1.8f;
  const float hi = static_cast<float>(in.units_per_em) * 1.8f;
  const double ha = *in.hhea_ascender, hd = *in.hhea_descender, hg = *in.hhea_line_gap;
  bool win_plausible = false;
  if (in.win_ascent && in.win_descent) {
    const double sum = static_cast<double>(*in.win_ascent) + *in.win_descent;
    win_plausible = lo < sum && sum < hi;
  }
  const bool has_typo = (in.typo_ascender && *in.typo_ascender != 0) || (in.typo_descender && *in.typo_descender != 0);
  SfntLineMetrics m;
  double ascent, descent, line_height;
  if (has_typo && win_plausible) {
    ascent = *in.win_ascent;
    descent = *in.win_descent;
    line_height = in.cff ? ascent + descent : ha - hd + hg;
    m.source = 0;
  } else {
    ascent = ha;
    descent = -hd;
    line_height = ha - hd + hg;
    m.source = 1;
  }
  bool broken = false;
  if (in.typo_descender && *in.typo_descender > 0) {
    const double typo_height = static_cast<double>(in.typo_ascender.value_or(0)) - *in.typo_descender;
    const bool typo_bad = typo_height < lo || typo_height > hi;
    const bool line_bad = line_height == 0 || line_height < lo || line_height > hi;
    broken = typo_bad && !win_plausible && line_bad;
  }
  double reference = in.units_per_em;
  if (broken || hd > 0) {
    if (!in.y_min || !in.y_max) return std::nullopt;
    ascent = *in.y_max;
    descent = -static_cast<double>(*in.y_min);
    line_height = static_cast<double>(*in.y_max) - *in.y_min;
    m.source = 2;
    if (broken) {
      reference = line_height;
      m.relative_to_box_height = true;
    }
  }
  if (!(reference > 0) || ascent < 0 || descent < 0 || !(line_height > 0) || !(ascent + descent > 0)) {
    return std::nullopt;
  }
  m.ascent = ascent / reference;
  m.descent = descent / reference;
  m.line_height = line_height / reference;
  return m;
}

std::string DecodeUtf16BeToUtf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  if (bytes.size() % 2 != 0) return out;
  out.reserve(bytes.size());
  core::AppendUtf16Text(bytes, /*big_endian=*/true, out);
  return out;
}

core::Result<std::string> ReadSfntFamilyName(std::span<const std::uint8_t> program, std::uint32_t offset,
                                             std::uint32_t length) {
  if (offset > program.size() || length > program.size() - offset) {
    return core::MakeErrorResult(core::MalformedPdf, "Embedded font table exceeds the program bounds");
  }
  if (length <= 5) return core::MakeErrorResult(core::MalformedPdf, "Embedded font name table is truncated");
  const auto table = program.subspan(offset, length);
  const std::uint64_t count = ReadBigEndian16(table, 2);
  const std::uint64_t storage = ReadBigEndian16(table, 4);
  const std::uint64_t size = length;
  if ((size - 6) / 12 < count || size < 6 + 12 * count || size < storage) {
    return core::MakeErrorResult(core::MalformedPdf, "Embedded font name table directory is invalid");
  }
  std::string best;
  int best_score = -1;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t rec = static_cast<std::size_t>(6 + 12 * i);
    const std::uint16_t platform = ReadBigEndian16(table, rec);
    const std::uint16_t language = ReadBigEndian16(table, rec + 4);
    const std::uint16_t name_id = ReadBigEndian16(table, rec + 6);
    const std::uint64_t str_len = ReadBigEndian16(table, rec + 8);
    const std::uint64_t str_off = ReadBigEndian16(table, rec + 10);
    if (name_id != 1 && name_id != 16) continue;
    if (str_off > size - storage || str_len > size - storage - str_off) {
      return core::MakeErrorResult(core::MalformedPdf, "Embedded font name string exceeds the table bounds");
    }
    if (platform != 0 && platform != 1 && platform != 3) continue;
    const auto raw = table.subspan(static_cast<std::size_t>(storage + str_off), static_cast<std::size_t>(str_len));
    std::string text;
    if (platform == 1) {
      for (std::uint8_t b : raw) core::AppendUtf8CodePoint(text, b);
    } else {
      text = DecodeUtf16BeToUtf8(raw);
    }
    int score = name_id == 16 ? (platform == 1 ? 110 : 120) : (platform == 1 ? 10 : 20);
    if (language == 0 || language == 1033) score += 5;
    if (!text.empty() && score > best_score) {
      best_score = score;
      best = std::move(text);
    }
  }
  return core::MakeValueResult(std::move(best));
}

core::Result<SfntFontSummary> ParseSfntTableDirectory(std::span<const std::uint8_t> program) {
  if (program.size() < 12) return core::MakeErrorResult(core::MalformedPdf, "Embedded font program is truncated");
  const std::uint32_t n = ReadBigEndian16(program, 4);
  const std::uint64_t size = program.size();
  const std::span<const std::uint8_t> directory = program.first(std::min<std::uint64_t>(size, 12 + 16ull * n));
  return SummarizeSfntDirectory(directory, [program, size](std::size_t record, bool) {
    const std::uint64_t offset = ReadBigEndian32(program, record * 16 + 20);
    const std::uint64_t length = ReadBigEndian32(program, record * 16 + 24);
    std::optional<std::span<const std::uint8_t>> bytes;
    if (offset <= size && length <= size - offset) {
      bytes = program.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    }
    return bytes;
  });
}

core::Result<SfntFontSummary> SummarizeSfntDirectory(std::span<const std::uint8_t> directory,
                                                     const SfntTableBytes& table_bytes) {
  if (directory.size() < 12) return core::MakeErrorResult(core::MalformedPdf, "Embedded font program is truncated");
  if (!IsAcceptedSfntVersion(ReadBigEndian32(directory, 0))) {
    return core::MakeErrorResult(core::Unsupported, "Embedded font is not a standalone OpenType/SFNT program");
  }
  const std::uint32_t n = ReadBigEndian16(directory, 4);
  if (n == 0 || directory.size() < 12 + 16ull * n) {
    return core::MakeErrorResult(core::MalformedPdf, "Embedded font has an invalid SFNT table directory");
  }
  SfntFontSummary s;
  bool has_os2 = false;
  // The last "name" record names the table the family comes from.
  std::optional<std::span<const std::uint8_t>> name;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t rec = 12 + 16 * static_cast<std::size_t>(i);
    const std::uint32_t tag = ReadBigEndian32(directory, rec);
    const std::uint64_t length = ReadBigEndian32(directory, rec + 12);
    const bool content = tag == kTagHead || tag == kTagHhea || tag == kTagName || tag == kTagOs2 || tag == kTagMaxp;
    const std::optional<std::span<const std::uint8_t>> bytes = table_bytes(i, content);
    if (!bytes || (content && bytes->size() != length)) {
      return core::MakeErrorResult(core::MalformedPdf, "Embedded font table exceeds the program bounds");
    }
    const std::span<const std::uint8_t> t = *bytes;
    switch (tag) {
      case kTagHead:
        if (length >= 54) {
          s.units_per_em = ReadBigEndian16(t, 18);
          s.x_min = ReadBigEndianS16(t, 36);
          s.y_min = ReadBigEndianS16(t, 38);
          s.y_max = ReadBigEndianS16(t, 42);
        }
        break;
      case kTagHhea:
        if (length >= 10) {
          s.hhea_ascender = ReadBigEndianS16(t, 4);
          s.hhea_descender = ReadBigEndianS16(t, 6);
          s.hhea_line_gap = ReadBigEndianS16(t, 8);
        }
        break;
      case kTagCff:
      case kTagCff2:
        s.cff_outlines = true;
        break;
      case kTagCmap:
        s.has_cmap = length >= 4;
        break;
      case kTagName:
        name = t;
        break;
      case kTagOs2:
        has_os2 = true;
        if (length < 10) return core::MakeErrorResult(core::MalformedPdf, "Embedded font OS/2 table is truncated");
        s.os2_version = ReadBigEndian16(t, 0);
        s.fs_type = ReadBigEndian16(t, 8);
        if (length >= 74) {
          s.typo_ascender = ReadBigEndianS16(t, 68);
          s.typo_descender = ReadBigEndianS16(t, 70);
          s.typo_line_gap = ReadBigEndianS16(t, 72);
        }
        if (length >= 78) {
          s.win_ascent = ReadBigEndian16(t, 74);
          s.win_descent = ReadBigEndian16(t, 76);
        }
        break;
      case kTagMaxp:
        if (length < 6) return core::MakeErrorResult(core::MalformedPdf, "Embedded font maxp table is truncated");
        s.glyph_count = ReadBigEndian16(t, 4);
        break;
      default:
        break;
    }
  }
  if (has_os2) {
    const std::uint16_t f = s.fs_type;
    const std::uint16_t v = s.os2_version;
    bool embedding = true;
    if ((f & 0x0200) != 0) {
      embedding = false;
    } else if ((f & 0x0002) != 0 && !(v <= 2 && (f & 0x000C) != 0)) {
      embedding = false;
    }
    s.embedding_permitted = embedding;
    s.editable_embedding_permitted = embedding && ((f & 0x0006) == 0 || (v <= 2 && (f & 0x0008) != 0));
    s.no_subsetting = (f & 0x0100) != 0;
  }
  if (name && !name->empty()) {
    auto family = ReadSfntFamilyName(*name, 0, static_cast<std::uint32_t>(name->size()));
    if (!family) return core::PropagateError<SfntFontSummary>(family);
    s.family_name = std::move(*family);
  }
  SfntLineMetricsInput in;
  in.units_per_em = s.units_per_em;
  in.hhea_ascender = s.hhea_ascender;
  in.hhea_descender = s.hhea_descender;
  in.hhea_line_gap = s.hhea_line_gap;
  in.win_ascent = s.win_ascent;
  in.win_descent = s.win_descent;
  in.typo_ascender = s.typo_ascender;
  in.typo_descender = s.typo_descender;
  in.y_min = s.y_min;
  in.y_max = s.y_max;
  in.cff = s.cff_outlines;
  s.line_metrics = DeriveSfntLineMetrics(in);
  return core::MakeValueResult(std::move(s));
}

core::Result<std::optional<std::span<const std::uint8_t>>> FindSfntTable(std::span<const std::uint8_t> program,
                                                                          std::string_view tag) {
  using Found = std::optional<std::span<const std::uint8_t>>;
  if (tag.size() != 4) return core::MakeValueResult(Found{});
  const std::uint32_t wanted = SfntTagValue(tag);
  const std::uint32_t n = ReadBigEndian16(program, 4);
  Found found;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t rec = 12 + 16 * static_cast<std::size_t>(i);
    if (ReadBigEndian32(program, rec) != wanted) continue;
    if (found) return core::MakeErrorResult(core::MalformedPdf, "Embedded font has duplicate SFNT table tags");
    found = program.subspan(ReadBigEndian32(program, rec + 8), ReadBigEndian32(program, rec + 12));
  }
  return core::MakeValueResult(std::move(found));
}

std::vector<SfntTableView> ListSfntTables(std::span<const std::uint8_t> program) {
  const std::uint32_t n = ReadBigEndian16(program, 4);
  std::vector<SfntTableView> tables;
  tables.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t rec = 12 + 16 * static_cast<std::size_t>(i);
    tables.push_back({SfntTagText(ReadBigEndian32(program, rec)),
                      program.subspan(ReadBigEndian32(program, rec + 8), ReadBigEndian32(program, rec + 12))});
  }
  return tables;
}

std::optional<SfntTableMap> CopySfntTables(std::span<const std::uint8_t> program, bool fail_on_duplicate) {
  SfntTableMap map;
  for (const SfntTableView& table : ListSfntTables(program)) {
    auto [it, inserted] = map.try_emplace(table.tag);
    if (!inserted && fail_on_duplicate) return std::nullopt;
    it->second.assign(table.bytes.begin(), table.bytes.end());
  }
  return map;
}

}  // namespace nxpdf::fonts
