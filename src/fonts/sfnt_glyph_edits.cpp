#include "fonts/sfnt_glyph_edits.h"

#include <algorithm>
#include <string>

#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_table.h"

namespace nxpdf::fonts {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct CjkCodePage {
  int bit;
  std::uint8_t charset;
};
// Chinese Simplified, Japanese, Korean Wansung, Chinese Traditional, Korean Johab.
constexpr CjkCodePage kCjkCodePageOrder[] = {{18, 134}, {17, 128}, {19, 129}, {20, 136}, {21, 130}};

core::ErrorResult MetricsFailure() {
  return core::MakeErrorResult(core::MalformedPdf, "Invalid TrueType metrics for blank glyph extension");
}

core::Result<Bytes> CopyOf(std::span<const std::uint8_t> program) {
  return core::MakeValueResult(Bytes(program.begin(), program.end()));
}

// Rewrites a metrics table (hmtx or vmtx) as n + 1 long metrics, the new
// glyph getting (advance, 0); false when the tables are inconsistent.
bool ExtendMetrics(Bytes& header, Bytes& metrics, std::uint16_t advance, std::size_t n,
                   const std::vector<std::uint32_t>& loca, std::size_t glyf_size) {
  if (header.size() < 36) return false;
  const std::size_t k = ReadBigEndian16(header, 34);
  if (k < 1 || k > n || metrics.size() < 4 * k) return false;
  Bytes out;
  out.reserve(4 * (n + 1));
  for (std::size_t g = 0; g < n; ++g) {
    AppendBigEndian16(out, ReadBigEndian16(metrics, SfntAdvanceOffset(k, g)));
    const std::size_t at = SfntSideBearingOffset(k, g);
    if (at + 2 <= metrics.size()) {
      AppendBigEndian16(out, ReadBigEndian16(metrics, at));
    } else if (loca[g] == loca[g + 1] && loca[g] <= glyf_size) {
      AppendBigEndian16(out, 0);
    } else {
      return false;
    }
  }
  AppendBigEndian16(out, advance);
  AppendBigEndian16(out, 0);
  metrics = std::move(out);
  WriteBigEndian16(header, 34, static_cast<std::uint32_t>(n + 1));
  return true;
}

}  // namespace

core::Result<Bytes> ExtendFontWithBlankGlyph(std::span<const std::uint8_t> program, UnicodeGlyphMap unicode,
                                             std::int16_t advance) {
  auto summary = ParseSfntTableDirectory(program);
  if (!summary) return core::PropagateError<Bytes>(summary);
  if (!summary->embedding_permitted) {
    return core::MakeErrorResult(core::Unsupported, "Font permissions forbid blank glyph extension");
  }
  if (auto space = unicode.find(0x20); space != unicode.end() && space->second != 0) return CopyOf(program);
  const std::size_t n = summary->glyph_count;
  if (n == 0 || n == 65535) return core::MakeErrorResult(core::LimitExceeded, "No glyph ID available for a blank space");
  auto copied = CopySfntTables(program, true);
  if (!copied) return core::MakeErrorResult(core::MalformedPdf, "Duplicate SFNT table");
  SfntTableMap& t = *copied;

  if (!t.count("glyf") || !t.count("loca") || t["head"].size() < 54 || t["maxp"].size() < 6 || t["hhea"].size() < 36) {
    return MetricsFailure();
  }
  Bytes& head = t["head"];
  const std::uint16_t loc_format = ReadBigEndian16(head, 50);
  if (loc_format > 1) return MetricsFailure();
  const bool long_loca = loc_format == 1;
  const auto loca = ReadSfntGlyphLocations(t["loca"], long_loca, n + 1);
  const std::size_t glyf_size = t["glyf"].size();
  if (!loca || glyf_size < (*loca)[n]) return MetricsFailure();

  Bytes new_loca(t["loca"].begin(), t["loca"].begin() + static_cast<std::ptrdiff_t>((n + 1) * (long_loca ? 4 : 2)));
  if (long_loca) {
    AppendBigEndian32(new_loca, (*loca)[n]);
  } else {
    AppendBigEndian16(new_loca, (*loca)[n] / 2);
  }
  t["loca"] = std::move(new_loca);

  if (!t.count("hmtx") ||
      !ExtendMetrics(t["hhea"], t["hmtx"], static_cast<std::uint16_t>(advance), n, *loca, glyf_size)) {
    return MetricsFailure();
  }
  if (t.count("vhea") || t.count("vmtx")) {
    Bytes& vhea = t["vhea"];
    Bytes& vmtx = t["vmtx"];
    if (vhea.size() < 36 || vmtx.size() < 4) return MetricsFailure();
    if (!ExtendMetrics(vhea, vmtx, ReadBigEndian16(vmtx, 0), n, *loca, glyf_size)) return MetricsFailure();
  }
  if (auto post = t.find("post"); post != t.end() && post->second.size() >= 4 &&
                                  ReadBigEndian32(post->second, 0) == 0x00020000) {
    Bytes& p = post->second;
    if (p.size() < 34) return MetricsFailure();
    const std::size_t m = ReadBigEndian16(p, 32);
    if (m > n || p.size() < 34 + 2 * m) return MetricsFailure();
    Bytes indices;
    for (std::size_t i = m; i < n; ++i) AppendBigEndian16(indices, 0);
    AppendBigEndian16(indices, 3);  // "space"
    p.insert(p.begin() + static_cast<std::ptrdiff_t>(34 + 2 * m), indices.begin(), indices.end());
    WriteBigEndian16(p, 32, static_cast<std::uint32_t>(n + 1));
  }
  WriteBigEndian16(t["maxp"], 4, static_cast<std::uint32_t>(n + 1));
  WriteBigEndian32(head, 8, 0);

  unicode[0x20] = static_cast<std::uint16_t>(n);
  CmapMappings mappings;
  mappings.unicode = std::move(unicode);
  auto cmap = BuildOpenTypeCmap(mappings, static_cast<std::uint16_t>(n + 1));
  if (!cmap) return cmap;

  if (auto old = t.find("cmap"); old != t.end()) {
    auto records = ParseCmapEncodingRecords(old->second);
    if (!records) return core::PropagateError<Bytes>(records);
    if (auto f14 = FindVariationSubtable(*records)) {
      if (f14->size() < 10) return MetricsFailure();
      const std::uint32_t length = ReadBigEndian32(*f14, 2);
      if (length < 10 || length > f14->size()) return MetricsFailure();
      Bytes& c = *cmap;
      const std::size_t count = ReadBigEndian16(c, 2);
      std::size_t insert_at = count;
      for (std::size_t i = 0; i < count; ++i) {
        WriteBigEndian32(c, 4 + 8 * i + 4, ReadBigEndian32(c, 4 + 8 * i + 4) + 8);
        const std::uint32_t ids = ReadBigEndian32(c, 4 + 8 * i);
        if (insert_at == count && ids > 0x00000005u) insert_at = i;
      }
      Bytes record;
      AppendBigEndian16(record, 0);
      AppendBigEndian16(record, 5);
      AppendBigEndian32(record, static_cast<std::uint32_t>(c.size() + 8));
      c.insert(c.begin() + static_cast<std::ptrdiff_t>(4 + 8 * insert_at), record.begin(), record.end());
      WriteBigEndian16(c, 2, static_cast<std::uint32_t>(count + 1));
      c.insert(c.end(), f14->begin(), f14->begin() + length);
    }
  }
  t["cmap"] = std::move(*cmap);
  if (auto os2 = t.find("OS/2"); os2 != t.end() && os2->second.size() >= 68 && ReadBigEndian16(os2->second, 64) > 0x20) {
    WriteBigEndian16(os2->second, 64, 0x20);
  }
  t.erase("DSIG");
  t.erase("hdmx");
  t.erase("LTSH");
  return RebuildSfntFromMap(program, std::move(t));
}

core::Result<Bytes> RemoveEmptyGlyphRecords(std::span<const std::uint8_t> program) {
  auto summary = ParseSfntTableDirectory(program);
  if (!summary) return core::PropagateError<Bytes>(summary);
  SfntTableMap t = *CopySfntTables(program, false);
  if (!t.count("glyf") || !t.count("loca") || !t.count("head") || t["head"].size() < 54) return CopyOf(program);
  Bytes& head = t["head"];
  const std::uint16_t loc_format = ReadBigEndian16(head, 50);
  if (loc_format > 1) return core::MakeErrorResult(core::MalformedPdf, "Invalid TrueType glyph location format");
  const bool long_loca = loc_format == 1;
  const std::size_t n = summary->glyph_count;
  const auto loca = ReadSfntGlyphLocations(t["loca"], long_loca, n + 1);
  if (!loca) return core::MakeErrorResult(core::MalformedPdf, "Truncated TrueType glyph locations");
  const Bytes& glyf = t["glyf"];
  for (std::size_t i = 0; i <= n; ++i) {
    if ((i > 0 && (*loca)[i] < (*loca)[i - 1]) || (*loca)[i] > glyf.size()) {
      return core::MakeErrorResult(core::MalformedPdf, "Invalid TrueType glyph location range");
    }
  }
  Bytes new_glyf(glyf.begin(), glyf.begin() + (*loca)[0]);
  // The offsets are already read, so the table is rewritten where it stands.
  Bytes& new_loca = t["loca"];
  auto put_loca = [&](std::size_t i, std::size_t value) {
    if (long_loca) {
      WriteBigEndian32(new_loca, 4 * i, static_cast<std::uint32_t>(value));
    } else {
      WriteBigEndian16(new_loca, 2 * i, static_cast<std::uint32_t>(value / 2));
    }
  };
  bool dropped = false;
  for (std::size_t g = 0; g < n; ++g) {
    put_loca(g, new_glyf.size());
    const auto begin = glyf.begin() + (*loca)[g], end = glyf.begin() + (*loca)[g + 1];
    if (end - begin == 10 && std::all_of(begin, end, [](std::uint8_t b) { return b == 0; })) {
      dropped = true;
      continue;
    }
    new_glyf.insert(new_glyf.end(), begin, end);
  }
  put_loca(n, new_glyf.size());
  if (!dropped) return CopyOf(program);
  new_glyf.insert(new_glyf.end(), glyf.begin() + (*loca)[n], glyf.end());
  t["glyf"] = std::move(new_glyf);
  WriteBigEndian32(head, 8, 0);
  t.erase("DSIG");
  return RebuildSfntFromMap(program, std::move(t));
}

std::uint32_t ComputeCodePageRange1(const UnicodeGlyphMap& unicode, std::uint32_t current) {
  bool kana = false, hangul = false, bopomofo = false, han = false, any = false;
  auto in = [](std::uint32_t c, std::uint32_t lo, std::uint32_t hi) { return c >= lo && c <= hi; };
  for (const auto& [c, glyph] : unicode) {
    if (glyph == 0) continue;
    any = true;
    kana = kana || in(c, 0x3040, 0x30FF) || in(c, 0x31F0, 0x31FF) || in(c, 0xFF66, 0xFF9F);
    hangul = hangul || in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F) || in(c, 0xA960, 0xA97F) ||
             in(c, 0xAC00, 0xD7FF) || in(c, 0xFFA0, 0xFFDC);
    bopomofo = bopomofo || in(c, 0x3100, 0x312F) || in(c, 0x31A0, 0x31BF);
    han = han || in(c, 0x2E80, 0x303F) || in(c, 0x3190, 0x9FFF) || in(c, 0xF900, 0xFAFF) || in(c, 0xFE30, 0xFE4F) ||
          in(c, 0xFF01, 0xFF65) || in(c, 0x20000, 0x3134F);
  }
  if (!any) return 0x00000001;
  if (kana) return 0x00020001;
  if (hangul) return 0x00080001;
  if (bopomofo) return 0x00100001;
  if (!han) return 0x00000001;
  for (const CjkCodePage& page : kCjkCodePageOrder) {
    if ((current >> page.bit) & 1u) return (1u << page.bit) | 1u;
  }
  return 0x00040001;
}

std::optional<std::uint8_t> SelectCjkCharset(std::uint32_t range) {
  for (const CjkCodePage& page : kCjkCodePageOrder) {
    if ((range >> page.bit) & 1u) return page.charset;
  }
  return std::nullopt;
}

core::Result<Bytes> AdjustOs2CodePageRanges(std::span<const std::uint8_t> program, const UnicodeGlyphMap& unicode) {
  auto summary = ParseSfntTableDirectory(program);
  if (!summary) return core::PropagateError<Bytes>(summary);
  bool covers_ascii = true;
  for (std::uint32_t c = 0x20; c <= 0x7E && covers_ascii; ++c) {
    auto it = unicode.find(c);
    covers_ascii = it != unicode.end() && it->second != 0;
  }
  if (covers_ascii || unicode.empty()) return CopyOf(program);
  std::vector<SfntTable> tables;
  bool changed = false;
  for (const auto& [tag, source] : ListSfntTables(program)) {
    if (tag == "DSIG") continue;
    Bytes bytes(source.begin(), source.end());
    if (tag == "OS/2" && bytes.size() >= 86 && ReadBigEndian16(bytes, 0) != 0) {
      const std::uint32_t r = ComputeCodePageRange1(unicode, ReadBigEndian32(bytes, 78));
      if (r != ReadBigEndian32(bytes, 78) || ReadBigEndian32(bytes, 82) != 0) {
        WriteBigEndian32(bytes, 78, r);
        WriteBigEndian32(bytes, 82, 0);
        changed = true;
      }
    } else if (tag == "head" && bytes.size() >= 12) {
      WriteBigEndian32(bytes, 8, 0);
    }
    tables.push_back(MakeSfntTable(tag, std::move(bytes)));
  }
  if (!changed) return CopyOf(program);
  return RebuildSfnt(program, std::move(tables));
}

}  // namespace nxpdf::fonts
