/*
 * Turns character codes of composite fonts into CIDs, and CIDs into Unicode text and glyph
 * metrics. Mappings come from two sources: CidCMapParser reads a CMap stream token by token into a
 * CidCMap, and the catalogue of predefined names gives a 1-based index into constant tables, which
 * can chain to a base table. ApplyPredefinedCMap stores that index and its properties in a
 * FontResource. MapCodeToCid then asks the font's own mappings first and the predefined tables
 * next, and falls back to the code itself; HasCidMapping follows the same order.
 */
#include "fonts/cid_cmap.h"

#include <algorithm>
#include <array>
#include <limits>

#include "fonts/cid_cmap_reader.h"
#include "fonts/cid_cmap_tables.h"
#include "base/unicode.h"

namespace nxpdf::fonts {
namespace {

using cmap_reader::CodeBytes;
using cmap_reader::IsKeyword;
using cmap_reader::NextToken;
using cmap_reader::TokenBytes;
using cmap_tables::PredefinedCodeRange;
using cmap_tables::PredefinedCMapTables;
using cmap_tables::PredefinedUnicodeRange;

// The 1-based row of "UniGB-UCS2-H". Rows from here on are looked up by Unicode value and earlier
// ones by code range, so this number has to move if a name is inserted ahead of it.
constexpr std::uint32_t kFirstUnicodeRow = 42;

// A name's position is its identity: the first entry is index 1, and that index selects the tables
// and the ranges in GetPredefinedCMapCollection. Reordering the list would pair names with the
// wrong data without any error.
constexpr std::array<std::string_view, 59> kPredefinedNames = {
    "GB-EUC-H",       "GB-EUC-V",       "GBpc-EUC-H",     "GBpc-EUC-V",     "GBK-EUC-H",
    "GBK-EUC-V",      "GBKp-EUC-H",     "GBKp-EUC-V",     "GBK2K-H",        "GBK2K-V",
    "B5pc-H",         "B5pc-V",         "HKscs-B5-H",     "HKscs-B5-V",     "ETen-B5-H",
    "ETen-B5-V",      "ETenms-B5-H",    "ETenms-B5-V",    "CNS-EUC-H",      "CNS-EUC-V",
    "83pv-RKSJ-H",    "90ms-RKSJ-H",    "90ms-RKSJ-V",    "90msp-RKSJ-H",   "90msp-RKSJ-V",
    "90pv-RKSJ-H",    "Add-RKSJ-H",     "Add-RKSJ-V",     "EUC-H",          "EUC-V",
    "Ext-RKSJ-H",     "Ext-RKSJ-V",     "H",              "V",              "KSC-EUC-H",
    "KSC-EUC-V",      "KSCms-UHC-H",    "KSCms-UHC-V",    "KSCms-UHC-HW-H", "KSCms-UHC-HW-V",
    "KSCpc-EUC-H",    "UniGB-UCS2-H",   "UniGB-UCS2-V",   "UniGB-UTF16-H",  "UniGB-UTF16-V",
    "UniCNS-UCS2-H",  "UniCNS-UCS2-V",  "UniCNS-UTF16-H", "UniCNS-UTF16-V", "UniJIS-UCS2-H",
    "UniJIS-UCS2-V",  "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V",
    "UniKS-UCS2-H",   "UniKS-UCS2-V",   "UniKS-UTF16-H",  "UniKS-UTF16-V",
};

// index must lie between 1 and the number of names; 0 would wrap and read outside the array.
PredefinedCMapInfo CatalogueRow(std::uint32_t index) {
  std::string_view name = kPredefinedNames[index - 1];
  PredefinedCMapInfo info;
  info.index = index;
  info.unicode = index >= kFirstUnicodeRow;
  info.utf16 = name.find("UTF16") != std::string_view::npos;
  // "V" is tested by itself because it lacks the hyphen of the suffix.
  info.vertical = name == "V" || std::string_view(name).ends_with("-V");
  bool four_bytes = info.utf16 || name == "GBK2K-H" || name == "GBK2K-V" || name == "CNS-EUC-H" ||
                    name == "CNS-EUC-V";
  info.max_code_length = four_bytes ? 4 : 2;
  return info;
}

// The range of a sorted (byte count, low) list that holds the code, if any.
const PredefinedCodeRange* FindCodeRange(std::span<const PredefinedCodeRange> ranges, std::uint8_t bytes,
                                         std::uint32_t value) {
  // Finds the first range that starts beyond the key and steps back to the one candidate, so the
  // list must be free of overlaps. Length is compared before value, since <41> and <0041> are
  // different codes that share the value 65.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), std::pair{bytes, value},
                             [](const std::pair<std::uint8_t, std::uint32_t>& key, const PredefinedCodeRange& r) {
                               return key.first < r.byte_count || (key.first == r.byte_count && key.second < r.low);
                             });
  if (it == ranges.begin()) return nullptr;
  --it;
  // The candidate may belong to a shorter length: given one-byte 20-7E and two-byte 2121-217E, the
  // code <2100> steps back to the one-byte range and is rejected here.
  if (it->byte_count != bytes || value < it->low || value > it->high) return nullptr;
  return &*it;
}

// The same search as FindCodeRange with the value alone as key; the ranges must be sorted by low.
const PredefinedUnicodeRange* FindUnicodeRange(std::span<const PredefinedUnicodeRange> ranges, std::uint32_t value) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), value,
                             [](std::uint32_t v, const PredefinedUnicodeRange& r) { return v < r.low; });
  if (it == ranges.begin()) return nullptr;
  --it;
  return value <= it->high ? &*it : nullptr;
}

// Gives null for index 0, which stands for no predefined CMap, and for the Unicode rows, which
// PredefinedUnicodeCMapToCid handles.
const PredefinedCMapTables* CodeTables(std::uint32_t index) {
  return index >= 1 && index < kFirstUnicodeRow ? cmap_tables::PredefinedTables(index) : nullptr;
}

core::ErrorResult Malformed(const char* message) { return core::MakeErrorResult(core::MalformedPdf, message); }
core::ErrorResult OverLimit(const char* message) { return core::MakeErrorResult(core::LimitExceeded, message); }

// A hex string of 1 to 4 bytes.
bool IsCodeToken(const pdf::PdfToken& token) {
  return token.kind == pdf::kPdfTokenHexString && !token.bytes.empty() && token.bytes.size() <= 4;
}

// WMode value: optional "-" then decimal digits without overflow, 0 or 1.
std::optional<std::uint8_t> ReadWModeValue(const pdf::PdfToken& token) {
  if (token.kind != pdf::kPdfTokenInteger) return std::nullopt;
  std::string_view text = token.text;
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Leaves room for the largest digit, so the next step cannot overflow.
    if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // "-0" passes as 0, while "-1" is refused.
  if (value > 1 || (value == 1 && token.text[0] == '-')) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// Scans the stream as flat tokens without running it as PostScript: names and integers can open
// something of interest, and other tokens are passed over. The first error ends the run and
// discards what was gathered. Run moves the result out, so a parser serves one run.
class CidCMapParser {
 public:
  explicit CidCMapParser(std::span<const std::uint8_t> bytes) : lexer_(pdf::CreatePdfLexer(bytes, 0)) {}

  core::Result<CidCMap> Run() {
    while (true) {
      auto token = pdf::NextPdfToken(lexer_);
      if (!token) return core::PropagateError<CidCMap>(token);
      if (token->kind == pdf::kPdfTokenEnd) return core::MakeValueResult(std::move(cmap_));
      if (token->kind == pdf::kPdfTokenName) {
        auto step = token->text == "WMode" ? ReadWMode() : ReadName(token->text);
        if (!step) return core::PropagateError<CidCMap>(step);
      } else if (token->kind == pdf::kPdfTokenInteger) {
        auto step = ReadSection(*token);
        if (!step) return core::PropagateError<CidCMap>(step);
      }
    }
  }

 private:
  // explicit_wmode records that the stream stated a mode itself, whereas vertical can also be set
  // by a name ending in "-V".
  core::Result<void> ReadWMode() {
    auto value = pdf::NextPdfToken(lexer_);
    std::optional<std::uint8_t> mode = value ? ReadWModeValue(*value) : std::nullopt;
    if (!mode) return Malformed("Invalid CMap WMode value");
    cmap_.vertical = *mode;
    cmap_.explicit_wmode = *mode;
    return core::MakeValueResult();
  }

  // Peeks at the next token, because a name is a base CMap when usecmap follows it. Otherwise the
  // token must stay in the lexer: in /CMapName /Foo-V def, the peeked /Foo-V has to reach Run as a
  // name of its own, where its suffix sets vertical.
  core::Result<void> ReadName(const std::string& name) {
    auto next = pdf::PeekPdfToken(lexer_);
    if (!next) return core::PropagateError<void>(next);
    if (IsKeyword(*next, "usecmap")) {
      // Consumes the keyword just peeked: the lexer already read it once, so
      // reading it again cannot fail.
      (void)pdf::NextPdfToken(lexer_);
      // The base is recorded by name and not loaded here. A second usecmap is an error.
      if (name.empty() || cmap_.usecmap_base) return Malformed("Invalid or repeated CMap usecmap base");
      cmap_.usecmap_base = name;
    } else if (name.size() >= 2 && std::string_view(name).ends_with("-V")) {
      cmap_.vertical = 1;
    }
    return core::MakeValueResult();
  }

  // The integer is the entry count that stands before a section keyword, as in 2 begincidrange.
  // kind is a position in kKeywords, so the keywords and the readers chosen in the lambda must
  // keep the same order.
  core::Result<void> ReadSection(const pdf::PdfToken& integer) {
    static constexpr std::array<std::string_view, 3> kKeywords = {"begincodespacerange", "begincidchar",
                                                                  "begincidrange"};
    return cmap_reader::ReadCMapSection(lexer_, integer, kKeywords, true, "CID CMap section count exceeds the limit",
                                        [this](std::size_t kind) {
                                          return kind == 0 ? ReadCodespaceEntry() : kind == 1 ? ReadCidChar()
                                                                                              : ReadCidRange();
                                        });
  }

  void RaiseLength(std::size_t length) { cmap_.max_code_length = std::max<std::uint64_t>(cmap_.max_code_length, length); }

  // Reading stops at the first missing token, so the tests can rely on both being there. low has
  // at most 4 bytes and high the same length, so both values fit 32 bits. <8140> <9FFC> is stored
  // as {2, 0x8140, 0x9FFC}.
  core::Result<void> ReadCodespaceEntry() {
    auto low = NextToken(lexer_);
    auto high = low ? NextToken(lexer_) : std::nullopt;
    if (!low || !high || !IsCodeToken(*low) || high->kind != pdf::kPdfTokenHexString ||
        high->bytes.size() != low->bytes.size()) {
      return Malformed("Invalid CID CMap codespace range");
    }
    RaiseLength(low->bytes.size());
    std::uint32_t lo = CodeValue(TokenBytes(*low));
    std::uint32_t hi = CodeValue(TokenBytes(*high));
    if (hi < lo) return Malformed("Invalid CID CMap codespace range order");
    if (cmap_.codespace_ranges.size() >= kMaxCMapEntries) {
      return OverLimit("CID CMap codespace ranges exceed the limit");
    }
    cmap_.codespace_ranges.push_back({low->bytes.size(), lo, hi});
    return core::MakeValueResult();
  }

  core::Result<void> ReadCidChar() {
    auto code = NextToken(lexer_);
    auto cid = code ? NextToken(lexer_) : std::nullopt;
    if (!code || !cid || !IsCodeToken(*code) || cid->kind != pdf::kPdfTokenInteger) {
      return Malformed("Invalid CID CMap cidchar entry");
    }
    // ReadCMapSectionCount serves as a strict reader of unsigned decimals here, so a signed CID
    // fails.
    auto value = ReadCMapSectionCount(*cid);
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) {
      return Malformed("Invalid CID CMap cidchar destination");
    }
    RaiseLength(code->bytes.size());
    std::string key(TokenBytes(*code));
    // A repeated code takes the newer CID. This comes before the limit test, so a full map still
    // accepts it.
    auto it = cmap_.mappings.find(key);
    if (it != cmap_.mappings.end()) {
      it->second = static_cast<std::uint32_t>(*value);
      return core::MakeValueResult();
    }
    if (cmap_.mappings.size() >= kMaxCMapEntries) return OverLimit("CID CMap entries exceed the limit");
    cmap_.mappings.emplace(std::move(key), static_cast<std::uint32_t>(*value));
    return core::MakeValueResult();
  }

  // Expands the range into one entry per code: <0020> <0022> 100 stores 100, 101 and 102. The
  // limits are tested before the first insertion, so a rejected range adds nothing.
  core::Result<void> ReadCidRange() {
    auto low = NextToken(lexer_);
    auto high = low ? NextToken(lexer_) : std::nullopt;
    auto first = high ? NextToken(lexer_) : std::nullopt;
    if (!low || !high || !first || !IsCodeToken(*low) || high->kind != pdf::kPdfTokenHexString ||
        high->bytes.size() != low->bytes.size() || first->kind != pdf::kPdfTokenInteger) {
      return Malformed("Invalid CID CMap cidrange entry");
    }
    // The count needs 64 bits: <00000000> to <FFFFFFFF> holds 2^32 codes, which would wrap to 0 in
    // 32 bits. Here 0 stands for an inverted range.
    std::uint64_t lo = CodeValue(TokenBytes(*low));
    std::uint64_t hi = CodeValue(TokenBytes(*high));
    std::uint64_t number = hi < lo ? 0 : hi - lo + 1;
    auto first_cid = ReadCMapSectionCount(*first);
    // number must be known to be non-zero before number - 1 is formed. Codes already present count
    // towards the limit again, although they would be overwritten.
    if (!first_cid || number == 0 || number > kMaxCMapEntries ||
        *first_cid > std::numeric_limits<std::uint32_t>::max() - (number - 1) ||
        number > kMaxCMapEntries - cmap_.mappings.size()) {
      return OverLimit("CID CMap cidrange exceeds the limit");
    }
    std::size_t length = low->bytes.size();
    RaiseLength(length);
    // Codes ascend, so the end is the right hint for a range past the
    // existing entries.
    for (std::uint64_t k = 0; k < number; ++k) {
      cmap_.mappings.insert_or_assign(cmap_.mappings.end(), CodeBytes(static_cast<std::uint32_t>(lo + k), length),
                                      static_cast<std::uint32_t>(*first_cid + k));
    }
    return core::MakeValueResult();
  }

  pdf::PdfLexer lexer_;
  CidCMap cmap_;
};

}  // namespace

// Reads the bytes as big-endian, so <8140> gives 0x8140. The cast keeps a negative char from
// sign-extending over the higher bits. Beyond four bytes only the last four remain, and the length
// is lost, which is why the code range lookup takes a byte count as well.
std::uint32_t CodeValue(std::string_view code) {
  std::uint32_t value = 0;
  for (char c : code) value = (value << 8) | static_cast<std::uint8_t>(c);
  return value;
}

// The match is exact and case-sensitive. Identity-H and Identity-V are not in the catalogue and
// give no value.
std::optional<PredefinedCMapInfo> FindPredefinedCMap(std::string_view name) {
  for (std::uint32_t i = 0; i < kPredefinedNames.size(); ++i) {
    if (kPredefinedNames[i] == name) return CatalogueRow(i + 1);
  }
  return std::nullopt;
}

// The ranges follow the order of kPredefinedNames: rows 1 to 41 are grouped by collection, and the
// Unicode rows 42 to 59 go through the same four collections again.
std::uint32_t GetPredefinedCMapCollection(std::uint32_t index) {
  if (index >= 1 && index <= 10) return pdf::kAdobeGb1;
  if (index >= 11 && index <= 20) return pdf::kAdobeCns1;
  if (index >= 21 && index <= 34) return pdf::kAdobeJapan1;
  if (index >= 35 && index <= 41) return pdf::kAdobeKorea1;
  if (index >= 42 && index <= 45) return pdf::kAdobeGb1;
  if (index >= 46 && index <= 49) return pdf::kAdobeCns1;
  if (index >= 50 && index <= 55) return pdf::kAdobeJapan1;
  if (index >= 56 && index <= 59) return pdf::kAdobeKorea1;
  return pdf::kNoCollection;
}

std::uint32_t IdentifyCidCollection(std::string_view registry, std::string_view ordering) {
  if (registry != "Adobe") return pdf::kNoCollection;
  if (ordering == "GB1") return pdf::kAdobeGb1;
  if (ordering == "CNS1") return pdf::kAdobeCns1;
  if (ordering == "Japan1") return pdf::kAdobeJapan1;
  if (ordering == "Korea1") return pdf::kAdobeKorea1;
  return pdf::kNoCollection;
}

std::string_view GetCidCollectionName(std::uint32_t collection) {
  switch (collection) {
    case pdf::kAdobeGb1: return "Adobe-GB1";
    case pdf::kAdobeCns1: return "Adobe-CNS1";
    case pdf::kAdobeJapan1: return "Adobe-Japan1";
    case pdf::kAdobeKorea1: return "Adobe-Korea1";
    default: return {};
  }
}

// Tries the ranges first and the multi-scalar sequences when no range holds the CID; both lists
// must be sorted by CID. A range that starts at CID 34 with U+0041 turns CID 36 into U+0043.
// Surrogates and values above U+10FFFF give no value, because UTF-8 cannot encode them, and one
// such scalar discards its whole sequence.
std::optional<std::string> MapCidToUnicode(std::uint32_t collection, std::uint32_t cid) {
  const auto* table = cmap_tables::CidUnicodeTableOf(collection);
  if (!table) return std::nullopt;
  auto valid = [](std::uint32_t s) { return s <= 0x10FFFF && (s < 0xD800 || s > 0xDFFF); };
  auto range = std::upper_bound(table->ranges.begin(), table->ranges.end(), cid,
                                [](std::uint32_t c, const cmap_tables::CidUnicodeRange& r) { return c < r.first_cid; });
  if (range != table->ranges.begin() && cid <= std::prev(range)->last_cid) {
    std::uint32_t scalar = std::prev(range)->first_scalar + (cid - std::prev(range)->first_cid);
    if (!valid(scalar)) return std::nullopt;
    return core::EncodeUtf8CodePoint(scalar);
  }
  auto seq = std::lower_bound(table->sequences.begin(), table->sequences.end(), cid,
                              [](const cmap_tables::CidUnicodeSequence& s, std::uint32_t c) { return s.cid < c; });
  if (seq == table->sequences.end() || seq->cid != cid) return std::nullopt;
  std::string text;
  for (std::uint8_t i = 0; i < seq->count && i < 8; ++i) {
    if (!valid(seq->scalars[i])) return std::nullopt;
    core::AppendUtf8CodePoint(text, seq->scalars[i]);
  }
  return text;
}

// Tells whether a code lies in the codespace, not whether it has a CID. Unicode rows answer false
// here, since CodeTables gives no tables for them.
bool IsPredefinedCMapCode(std::uint32_t index, std::string_view code) {
  const auto* tables = CodeTables(index);
  if (!tables || code.empty() || code.size() > 4) return false;
  std::uint32_t value = CodeValue(code);
  for (const auto& range : tables->codespace) {
    if (range.byte_count == code.size() && range.low <= value && value <= range.high) return true;
  }
  return false;
}

// A CID range adds the distance from its start: with <2121> at CID 500, <2124> becomes 503. The
// walk ends at a base of 0 or a Unicode row, so the base links in the tables must not form a loop.
std::optional<std::uint32_t> PredefinedCMapCodeToCid(std::uint32_t index, std::string_view code) {
  const auto* tables = CodeTables(index);
  if (!tables || code.empty() || code.size() > 4) return std::nullopt;
  auto bytes = static_cast<std::uint8_t>(code.size());
  std::uint32_t value = CodeValue(code);
  // Own entries first, then those of the CMaps this one builds on; notdef
  // ranges of the whole chain only after every CID range.
  for (const auto* t = tables; t; t = t->base ? CodeTables(t->base) : nullptr) {
    if (const auto* hit = FindCodeRange(t->cids, bytes, value)) return hit->first_cid + (value - hit->low);
  }
  for (const auto* t = tables; t; t = t->base ? CodeTables(t->base) : nullptr) {
    // Every code of a notdef range stands for the one CID it names.
    if (const auto* hit = FindCodeRange(t->notdefs, bytes, value)) return hit->first_cid;
  }
  return std::nullopt;
}

// value is the raw code and not a decoded scalar: a four-byte UTF-16 code <D840DC0B> arrives from
// MapCodeToCid as 0xD840DC0B, not as 0x2000B. The tables are fetched directly because CodeTables
// refuses these rows.
std::optional<std::uint32_t> PredefinedUnicodeCMapToCid(std::uint32_t index, std::uint32_t value) {
  if (index < kFirstUnicodeRow) return std::nullopt;
  for (const auto* t = cmap_tables::PredefinedTables(index); t;
       t = t->base ? cmap_tables::PredefinedTables(t->base) : nullptr) {
    if (const auto* hit = FindUnicodeRange(t->unicode, value)) return hit->first_cid + (value - hit->low);
  }
  return std::nullopt;
}

// An unknown name returns false and leaves the font untouched. max_code_length can grow but not
// shrink, so a longer length already recorded survives.
bool ApplyPredefinedCMap(std::string_view name, pdf::FontResource& font) {
  auto row = FindPredefinedCMap(name);
  if (!row) return false;
  font.predefined_cmap = static_cast<decltype(font.predefined_cmap)>(row->index);
  font.unicode_cmap = row->unicode;
  font.utf16_cmap = row->utf16;
  font.vertical = row->vertical;
  font.cmap_coded = true;
  font.max_code_length = std::max(font.max_code_length, row->max_code_length);
  return true;
}

namespace {

// Folds zero and negative values into 0, which the lookups take as no predefined CMap.
std::uint32_t PredefinedIndex(const pdf::FontResource& font) {
  return font.predefined_cmap > 0 ? static_cast<std::uint32_t>(font.predefined_cmap) : 0;
}

// Four-byte codes qualify just for UTF-16 CMaps, where they are surrogate pairs.
bool ReachesUnicodeTable(const pdf::FontResource& font, std::string_view code) {
  return code.size() == 2 || (code.size() == 4 && font.utf16_cmap);
}

}  // namespace

// The order of the steps decides the result: the font's own mappings override the predefined
// tables. Their key is the byte string, so <41> and <0041> are separate entries. If nothing
// matches, the code value is the CID, so <0041> gives 65, as identity coding needs.
std::uint32_t MapCodeToCid(const pdf::FontResource& font, std::string_view code) {
  if (auto it = font.cmap_mappings.find(std::string(code)); it != font.cmap_mappings.end()) return it->second;
  std::uint32_t index = PredefinedIndex(font);
  if (auto cid = PredefinedCMapCodeToCid(index, code)) return *cid;
  // The code is valid in this CMap but has no CID, so it becomes CID 0 rather than falling through
  // to its own value.
  if (IsPredefinedCMapCode(index, code)) return 0;
  std::uint32_t value = CodeValue(code);
  if (ReachesUnicodeTable(font, code)) {
    if (auto cid = PredefinedUnicodeCMapToCid(index, value)) return *cid;
  }
  return value;
}

// Tells a real mapping from the fallback value of MapCodeToCid, so the two must change together. A
// code in the codespace that ends up as CID 0 counts as mapped.
bool HasCidMapping(const pdf::FontResource& font, std::string_view code) {
  if (font.cmap_mappings.count(std::string(code))) return true;
  std::uint32_t index = PredefinedIndex(font);
  if (PredefinedCMapCodeToCid(index, code) || IsPredefinedCMapCode(index, code)) return true;
  // With neither a predefined CMap nor own mappings, the code is the CID and counts as mapped.
  // Once the font has mappings, a code missing from them does not.
  if (!font.unicode_cmap) return index == 0 && font.cmap_mappings.empty();
  return ReachesUnicodeTable(font, code) && PredefinedUnicodeCMapToCid(index, CodeValue(code)).has_value();
}

double LookupGlyphWidth(const pdf::FontResource& font, std::uint32_t code_or_cid) {
  auto it = font.widths.find(code_or_cid);
  return it != font.widths.end() ? it->second : font.default_width;
}

// A CID without its own entry gets the font's default vertical values, with the horizontal origin
// at the middle of the glyph: a width of 1000 gives 500.
pdf::VerticalMetric LookupVerticalMetrics(const pdf::FontResource& font, std::uint32_t cid) {
  if (auto it = font.vertical_metrics.find(cid); it != font.vertical_metrics.end()) return it->second;
  return {font.dw2_w1y, LookupGlyphWidth(font, cid) / 2.0, font.dw2_vy};
}

core::Result<CidCMap> ParseCidCMap(std::span<const std::uint8_t> bytes) { return CidCMapParser(bytes).Run(); }

// Accepts plain digits and refuses signs, empty text and overflow. The parser reads CIDs through
// it too, so a tighter limit here would apply to them as well.
core::Result<std::uint64_t> ReadCMapSectionCount(const pdf::PdfToken& token) {
  auto invalid = [] { return core::MakeErrorResult(core::MalformedPdf, "Invalid CMap section count"); };
  if (token.kind != pdf::kPdfTokenInteger || token.text.empty()) return invalid();
  std::uint64_t value = 0;
  for (char c : token.text) {
    if (c < '0' || c > '9') return invalid();
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, with the actual digit: 18446744073709551615 is the largest number
    // accepted, and the same number ending in 6 fails at its last digit.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return invalid();
    value = value * 10 + digit;
  }
  return core::MakeValueResult(value);
}

}  // namespace nxpdf::fonts
