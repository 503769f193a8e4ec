/*
 * Turns the /Font entries of a resource dictionary into FontResource records: code texts, widths,
 * style, family and, where possible, an OpenType program for Word. Document::ReadFontResources
 * drives a FontReader through fixed steps, which share the FontResource being filled and a
 * FontReading that holds what later steps need. Embedded programs are inspected early, but those
 * that need a new cmap are built after the ToUnicode map is loaded, since their cmaps come from
 * the texts. The font policy then prepares the result, and fonts given by reference are cached by
 * object number. Trouble inside one font mostly becomes a warning, and reading goes on.
 */
#include "pdf/font_resources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fonts/cff_advances.h"
#include "fonts/cff_opentype.h"
#include "fonts/cff_parser.h"
#include "fonts/cid_cmap.h"
#include "fonts/code_decoding.h"
#include "fonts/encodings.h"
#include "base/unicode.h"
#include "fonts/glyph_names.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_outline_check.h"
#include "fonts/sfnt_simple_glyphs.h"
#include "fonts/sfnt_unicode_cmap.h"
#include "fonts/type1_font.h"
#include "fonts/type1_to_cff.h"
#include "pdf/dictionary_values.h"
#include "pdf/document.h"
#include "pdf/font_names.h"
#include "pdf/font_unicode.h"
#include "pdf/standard_font_metrics.h"
#include "syntax/text_string.h"
#include "pdf/type0_cmaps.h"

namespace nxpdf::pdf {

namespace {

// The loops below count CIDs and codes in 64 bits and compare with this limit before narrowing, so
// a run that passes the last 32-bit value stops instead of wrapping round to CID 0.
constexpr std::uint64_t kLastCid = std::numeric_limits<std::uint32_t>::max();

// The text of a /Differences name. The .notdef glyph paints nothing: put on
// code 32, the space of every base encoding, it is how a producer without a
// space glyph still sets its word gaps, and the page shows a blank there,
// which reads as a space rather than as U+FFFD.
std::string DifferencesText(std::uint32_t code, const std::string& glyph) {
  if (code == 32 && glyph == ".notdef") return " ";
  return fonts::GlyphNameToUnicode(glyph);
}

// Lowers `text` but not `what`, so the word searched for must be given in lower case.
bool ContainsLower(std::string_view text, std::string_view what) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered.find(what) != std::string::npos;
}

// What wrapping a converted Type 1 or an embedded CFF program as OpenType
// needs from the program.
struct CffProgramFacts {
  std::vector<std::uint8_t> cff;
  std::string family_name;  // FamilyName, else FontName
  std::string font_name;
  std::map<std::uint8_t, std::string> builtin_encoding;  // code -> glyph name
  std::vector<std::string> glyph_names;
  std::vector<std::uint16_t> advance_widths;  // converted Type 1 programs only
  std::array<double, 4> font_bbox{0.0, 0.0, 0.0, 0.0};
  bool cid_keyed = false;
  // The index is the glyph number. MapCidKeyedGlyphs inverts this list to find a glyph from a CID.
  std::vector<std::uint32_t> charset;  // CID or SID per glyph
};

// Leaves cid_keyed false and charset empty, so WrapCff takes the glyph count from glyph_names and
// maps the glyphs by code and name. The program's vectors and strings are moved out.
CffProgramFacts FactsOfConvertedType1(fonts::Type1FontProgram&& program) {
  CffProgramFacts facts;
  facts.cff = std::move(program.cff);
  facts.family_name = std::move(program.font_info.family_name);
  facts.font_name = std::move(program.font_info.font_name);
  facts.builtin_encoding = std::move(program.font_info.builtin_encoding);
  facts.glyph_names = std::move(program.glyph_names);
  facts.advance_widths = std::move(program.advance_widths);
  facts.font_bbox = program.font_info.bounding_box;
  return facts;
}

// Leaves advance_widths empty: WrapCff reads a simple program's advances from the CFF bytes and
// gives a CID-keyed one the widths of the PDF.
CffProgramFacts FactsOfCff(std::vector<std::uint8_t>&& bytes, fonts::CffFontInfo&& info) {
  CffProgramFacts facts;
  facts.cff = std::move(bytes);
  facts.family_name = std::move(info.family_name);
  facts.font_name = std::move(info.font_name);
  facts.builtin_encoding = std::move(info.glyph_names_by_code);
  facts.glyph_names = std::move(info.glyph_names);
  facts.font_bbox = info.bounding_box;
  facts.cid_keyed = info.cid_keyed != 0;
  facts.charset = std::move(info.charset);
  return facts;
}

// The state one font's reading carries between the steps.
struct FontReading {
  std::string resource_name;
  bool type0 = false;
  bool simple_true_type = false;
  // Set when /Encoding gives a base encoding that ParseBaseEncodingName recognises. From then on
  // the encoding built into the font program no longer supplies texts.
  bool explicit_base_encoding = false;
  bool subset = false;
  bool has_encoding_entry = false;
  bool has_differences = false;
  bool symbolic = false;     // descriptor Flags bit 3
  bool nonsymbolic = false;  // descriptor Flags bit 6
  // The name warnings about the embedded programs give the font: the Word
  // family as BaseFont left it, before the font policy names the family.
  std::string message_name;
  // The descriptor's FontFamily or, when that is empty, the family name of the first embedded Type
  // 1 or CFF program that could be read. It goes to the font policy and is the first choice for
  // naming a wrapped program.
  std::string family_hint;
  const PdfDictionary* descriptor = nullptr;
  // RebuildCidFontType2 moves the CID-to-glyph table out of this state, so that step can run once
  // per font.
  Type0EncodingState type0_state;
  // Programs kept for the building stage.
  std::optional<CffProgramFacts> type1;
  std::optional<CffProgramFacts> cff;
  // A TrueType or OpenType program of a simple TrueType font or a
  // CIDFontType2 descendant, rebuilt with a Unicode cmap.
  std::vector<std::uint8_t> sfnt;
  // Describes the program as it was embedded; its glyph count is compared with that of the rebuilt
  // program.
  fonts::SfntFontSummary sfnt_summary;
  // Companion faces of a wrapped program, in the order of their numbers.
  std::vector<std::vector<std::uint8_t>> companion_programs;
};

// Carries out the reading steps for one font. It holds references only, so the document, font and
// reading must outlive it. The order of calls matters: encoding and base font come first, then the
// descriptor, which the widths and embedded programs consult, and BuildWordPrograms comes last,
// after the caller has loaded ToUnicode.
class FontReader {
 public:
  FontReader(Document& document, FontResource& font, FontReading& reading)
      : document_(document), font_(font), reading_(reading) {}

  void ReadSimpleEncoding(const PdfDictionary& dictionary);
  void ReadBaseFont(const PdfDictionary* descendant, const PdfDictionary& dictionary);
  void ReadDescriptor();
  void ReadCidWidths(const PdfDictionary& descendant);
  void ReadCidVerticalMetrics(const PdfDictionary& descendant);
  void ReadSimpleWidths(const PdfDictionary& dictionary, std::string_view subtype);
  void ReadDingbatTexts();
  void ReadEmbeddedPrograms();
  void BuildWordPrograms();

 private:
  void TakeProgramFacts(const std::string& family_name, bool bold, bool italic,
                        const std::map<std::uint8_t, std::string>& builtin_encoding);
  void WrapCff(const CffProgramFacts& facts, std::string_view kind_message_prefix, bool type1);
  void MapCidKeyedGlyphs(const CffProgramFacts& facts, fonts::OpenTypeWrapInfo& request);
  void WrapCompanions(const CffProgramFacts& facts, const fonts::OpenTypeWrapInfo& request,
                      const fonts::FontUnicodeMap& unicode);
  void RebuildCidFontType2();
  void RebuildSimpleTrueType();
  // `key_kind` names the cmap key in the two-glyphs warning.
  void WarnMappingProblems(const FontCmapEntryBuilder& builder, const std::string& prefix,
                           std::string_view key_kind = "scalar");
  void TakeRebuiltProgram(core::Result<std::vector<std::uint8_t>> rebuilt, std::string_view kind);
  // A reference that cannot be resolved becomes null, so callers handle it like a value that is
  // absent or of the wrong type, and no error leaves the font's reading.
  const Object* Resolve(const Object& object) {
    auto resolved = document_.ResolveReference(&object, 0);
    return resolved ? resolved.value() : nullptr;
  }

  Document& document_;
  FontResource& font_;
  FontReading& reading_;
};

// Accepts /Encoding as a name, which sets the base encoding alone, or as a dictionary with
// BaseEncoding and Differences. The texts stored here are in place before the embedded program is
// read, and that step adds texts just for codes that have none.
void FontReader::ReadSimpleEncoding(const PdfDictionary& dictionary) {
  const Object* entry = FindPdfDictionaryValue(dictionary, "Encoding");
  reading_.has_encoding_entry = entry != nullptr;
  const Object* encoding = entry ? Resolve(*entry) : nullptr;
  auto take_base = [&](const Object* value) {
    const std::string* name = AsPdfName(value);
    if (name == nullptr) return;
    // An unknown name changes nothing: the font keeps the default base encoding set by the caller
    // and still counts as having no explicit one.
    if (auto base = fonts::ParseBaseEncodingName(*name)) {
      font_.base_encoding = *base;
      reading_.explicit_base_encoding = true;
    }
  };
  if (AsPdfName(encoding) != nullptr) {
    take_base(encoding);
    return;
  }
  const PdfDictionary* encoding_dictionary = AsPdfDictionary(encoding);
  if (encoding_dictionary == nullptr) return;
  take_base(ResolveDictionaryValue(document_, *encoding_dictionary, "BaseEncoding"));
  const PdfArray* differences =
      AsPdfArray(ResolveDictionaryValue(document_, *encoding_dictionary, "Differences"));
  if (differences == nullptr) return;
  std::uint32_t code = 0;
  for (const Object& element : *differences) {
    if (auto number = AsPdfInteger(&element)) {
      // A number sets the code of the next name, and each stored name moves it on by one: [65 /A
      // /B 200 /bullet] fills 65, 66 and 200. A number outside 0..255 parks the code at 256, so
      // the names after it are skipped until a valid number comes. Running past 255 ends in the
      // same state.
      code = *number >= 0 && *number <= 255 ? static_cast<std::uint32_t>(*number) : 256;
    } else if (const std::string* glyph = AsPdfName(&element)) {
      if (code > 255) continue;
      font_.encoding_glyph_names[code] = *glyph;
      font_.encoding_unicode[code] = DifferencesText(code, *glyph);
      reading_.has_differences = true;
      ++code;
    }
  }
}

// The descendant's BaseFont is preferred to the Type 0 dictionary's own. "ABCDEF+Arial,BoldItalic"
// gives the name "Arial BoldItalic", marks the font as a subset, and sets both bold and italic.
// Without a usable name the font keeps its empty or default values.
void FontReader::ReadBaseFont(const PdfDictionary* descendant, const PdfDictionary& dictionary) {
  const std::string* base_font = nullptr;
  if (descendant != nullptr) base_font = AsPdfName(ResolveDictionaryValue(document_, *descendant, "BaseFont"));
  if (base_font == nullptr) base_font = AsPdfName(ResolveDictionaryValue(document_, dictionary, "BaseFont"));
  if (base_font == nullptr) return;
  // Noted from the raw name, because the prefix is gone from pdf_font_name. The fsType subsetting
  // check and the choice of raw Macintosh codes depend on it later.
  reading_.subset = HasSubsetPrefix(*base_font);
  font_.pdf_font_name = StripSubsetPrefixAndCommas(*base_font);
  font_.family_name = font_.pdf_font_name;
  if (ContainsLower(*base_font, "bold")) font_.bold = true;
  if (ContainsLower(*base_font, "italic") || ContainsLower(*base_font, "oblique")) font_.italic = true;
}

// Style evidence adds up: flags, weight and angle can switch bold or italic on, but none of them
// takes back what the base font name has already set.
void FontReader::ReadDescriptor() {
  const PdfDictionary* descriptor = reading_.descriptor;
  if (descriptor == nullptr) return;
  if (const PdfBytes* family = AsPdfString(ResolveDictionaryValue(document_, *descriptor, "FontFamily"))) {
    reading_.family_hint = DecodeTextString(*family);
  }
  if (auto flags = ReadOptionalInteger(document_, *descriptor, "Flags"); flags && *flags >= 0) {
    reading_.symbolic = (*flags & 4) != 0;
    reading_.nonsymbolic = (*flags & 32) != 0;
    if ((*flags & 64) != 0) font_.italic = true;
    if ((*flags & 262144) != 0) font_.bold = true;
  }
  if (auto weight = AsPdfNumber(ResolveDictionaryValue(document_, *descriptor, "FontWeight")); weight && *weight >= 700) {
    font_.bold = true;
  }
  // Italic angles are commonly negative for a lean to the right, so the size is tested and not the
  // sign: -12 sets italic. The small tolerance lets an upright font with a rounding remainder stay
  // upright.
  if (auto angle = AsPdfNumber(ResolveDictionaryValue(document_, *descriptor, "ItalicAngle"));
      angle && std::fabs(*angle) > 0.01) {
    font_.italic = true;
  }
}

// Reads both forms of /W: [10 [500 600] 20 22 700] gives CID 10 width 500, CID 11 width 600 and
// CIDs 20 to 22 width 700. A malformed entry ends the reading, but widths stored before it are
// kept. Because emplace does not overwrite, the first width given for a CID wins.
void FontReader::ReadCidWidths(const PdfDictionary& descendant) {
  font_.default_width = AsPdfNumber(ResolveDictionaryValue(document_, descendant, "DW")).value_or(1000.0);
  const PdfArray* w = AsPdfArray(ResolveDictionaryValue(document_, descendant, "W"));
  if (w == nullptr) return;
  for (std::size_t i = 0; i < w->size();) {
    std::optional<std::int64_t> first = AsPdfInteger(&(*w)[i]);
    if (!first || *first < 0 || i + 1 >= w->size()) return;
    const Object* next = Resolve((*w)[i + 1]);
    if (next == nullptr) return;
    if (const PdfArray* widths = AsPdfArray(next)) {
      std::uint64_t cid = static_cast<std::uint64_t>(*first);
      for (const Object& element : *widths) {
        if (cid > kLastCid) break;
        // An element that is no number stores nothing, yet the CID still moves on, so the widths
        // after it keep their places.
        if (auto width = AsPdfNumber(Resolve(element))) font_.widths.emplace(static_cast<std::uint32_t>(cid), *width);
        ++cid;
      }
      i += 2;
      continue;
    }
    std::optional<std::int64_t> last = AsPdfInteger(next);
    if (!last || *last < *first || i + 2 >= w->size()) return;
    std::optional<double> width = AsPdfNumber(Resolve((*w)[i + 2]));
    // The span is limited before the loop, since three short numbers could otherwise ask for
    // billions of map entries. Both ends are known to be non-negative and in order here, so the
    // subtraction cannot overflow or go below zero.
    if (!width || static_cast<std::uint64_t>(*last - *first) > kMaxWidthRangeSpan ||
        static_cast<std::uint64_t>(*last) > kLastCid) {
      return;
    }
    for (std::int64_t cid = *first; cid <= *last; ++cid) font_.widths.emplace(static_cast<std::uint32_t>(cid), *width);
    i += 3;
  }
}

// DW2 and W2 are judged separately. A bad DW2 leaves the font's default vertical metrics as they
// were, while a bad W2 is dropped as a whole, unlike /W, which keeps the entries before the error.
void FontReader::ReadCidVerticalMetrics(const PdfDictionary& descendant) {
  if (const Object* dw2_entry = FindPdfDictionaryValue(descendant, "DW2")) {
    const PdfArray* dw2 = AsPdfArray(Resolve(*dw2_entry));
    std::optional<double> vy, w1y;
    if (dw2 != nullptr && dw2->size() > 1) {
      vy = AsPdfNumber(Resolve((*dw2)[0]));
      w1y = AsPdfNumber(Resolve((*dw2)[1]));
    }
    // Both numbers are needed; taking one alone would mix the font's values with the defaults.
    if (vy && w1y) {
      font_.dw2_vy = *vy;
      font_.dw2_w1y = *w1y;
    } else {
      document_.warnings.push_back("Ignoring invalid DW2 vertical metrics for font /" + reading_.resource_name);
    }
  }
  const Object* w2_entry = FindPdfDictionaryValue(descendant, "W2");
  if (w2_entry == nullptr) return;
  // One budget covers the whole array, in both of its forms. It is the smaller of the fixed
  // maximum and a share of the decoded-stream limit: with a limit of 2400 bytes, at most 100
  // entries are accepted.
  const std::uint64_t limit = std::min<std::uint64_t>(kMaxVerticalMetricEntries, document_.decoded_stream_limit() / 24);
  // Metrics are gathered here and moved to the font at the end, so an error halfway through leaves
  // no partial set behind.
  std::map<std::uint32_t, VerticalMetric> metrics;
  std::uint64_t entries = 0;
  auto invalid = [&] {
    document_.warnings.push_back("Ignoring invalid or excessive W2 vertical metrics for font /" +
                                 reading_.resource_name);
  };
  const PdfArray* w2 = AsPdfArray(Resolve(*w2_entry));
  if (w2 == nullptr) return invalid();
  // The array gives the vertical advance first and then the two position values. All three must
  // resolve to numbers, or the whole W2 is refused.
  auto triple = [&](const Object& a, const Object& b, const Object& c) -> std::optional<VerticalMetric> {
    auto w1y = AsPdfNumber(Resolve(a));
    auto vx = AsPdfNumber(Resolve(b));
    auto vy = AsPdfNumber(Resolve(c));
    if (!w1y || !vx || !vy) return std::nullopt;
    return VerticalMetric{*w1y, *vx, *vy};
  };
  for (std::size_t i = 0; i < w2->size();) {
    std::optional<std::int64_t> first = AsPdfInteger(Resolve((*w2)[i]));
    if (!first || *first < 0 || static_cast<std::uint64_t>(*first) > kLastCid || i + 1 >= w2->size()) return invalid();
    const Object* next = Resolve((*w2)[i + 1]);
    if (next == nullptr) return invalid();
    if (const PdfArray* values = AsPdfArray(next)) {
      // The multiple of three keeps k + 2 inside the array. From CID 120, six values describe CIDs
      // 120 and 121, while seven values are refused. The budget is checked before anything from
      // this list is stored.
      if (values->size() % 3 != 0 || entries + values->size() / 3 > limit) return invalid();
      std::uint64_t cid = static_cast<std::uint64_t>(*first);
      for (std::size_t k = 0; k < values->size(); k += 3, ++cid) {
        if (cid > kLastCid) return invalid();
        auto metric = triple((*values)[k], (*values)[k + 1], (*values)[k + 2]);
        if (!metric) return invalid();
        // The first metric for a CID is kept. Repeated CIDs still count against the budget, so
        // overlapping entries cannot stretch the work.
        metrics.emplace(static_cast<std::uint32_t>(cid), *metric);
      }
      entries += values->size() / 3;
      i += 2;
      continue;
    }
    std::optional<std::int64_t> last = AsPdfInteger(next);
    // The range form takes five elements, first, last and three metric values, hence the look
    // ahead to i + 4.
    if (!last || *last < *first || static_cast<std::uint64_t>(*last) > kLastCid || i + 4 >= w2->size()) {
      return invalid();
    }
    auto metric = triple((*w2)[i + 2], (*w2)[i + 3], (*w2)[i + 4]);
    // The range includes both ends: 5 to 7 is three entries. Both ends fit in 32 bits, so the
    // count cannot overflow 64 bits, and the check comes before the loop that would fill the map.
    const std::uint64_t count = static_cast<std::uint64_t>(*last - *first) + 1;
    if (!metric || entries + count > limit) return invalid();
    for (std::int64_t cid = *first; cid <= *last; ++cid) metrics.emplace(static_cast<std::uint32_t>(cid), *metric);
    entries += count;
    i += 5;
  }
  font_.vertical_metrics = std::move(metrics);
}

// Widths run upwards from FirstChar: 32 with [250 333] gives code 32 width 250 and code 33 width
// 333. An element that is no number leaves its code without a width of its own but still uses up
// the code. A missing or negative FirstChar makes the array unusable.
void FontReader::ReadSimpleWidths(const PdfDictionary& dictionary, std::string_view subtype) {
  std::optional<std::int64_t> first_char = ReadOptionalInteger(document_, dictionary, "FirstChar");
  const PdfArray* widths = AsPdfArray(ResolveDictionaryValue(document_, dictionary, "Widths"));
  const bool has_widths = first_char && *first_char >= 0 && widths != nullptr;
  if (has_widths) {
    std::uint64_t code = static_cast<std::uint64_t>(*first_char);
    for (const Object& element : *widths) {
      if (code > kLastCid) break;
      if (auto width = AsPdfNumber(Resolve(element))) font_.widths.emplace(static_cast<std::uint32_t>(code), *width);
      ++code;
    }
  }
  if (reading_.descriptor != nullptr) {
    if (auto missing = AsPdfNumber(ResolveDictionaryValue(document_, *reading_.descriptor, "MissingWidth"))) {
      font_.default_width = *missing;
    }
  }
  // Built-in metrics serve a Type 1 font that brings neither usable widths nor a descriptor.
  // ReadBaseFont has already turned commas into blanks, so the name arrives as "Arial Bold"; the
  // lookup accepts "bold" after a blank and finds Helvetica-Bold.
  if (!has_widths && reading_.descriptor == nullptr && subtype == "Type1") {
    // "Arial,Bold" names Helvetica-Bold's metrics as well as the
    // standard name itself does.
    ApplyStandardFontWidths(font_, StandardFontNameFor(font_.pdf_font_name), reading_.explicit_base_encoding);
  }
}

// ZapfDingbats names its glyphs a1 .. a191, which no list reads: a code
// reads as the character of its glyph's code in the font's built-in
// encoding, the Differences name's where it names one. A ToUnicode map
// still comes first.
void FontReader::ReadDingbatTexts() {
  // The test is on the font's name, not on its encoding. This step must follow ReadSimpleEncoding,
  // because it replaces the texts that step derived from the Differences names.
  if (StandardFontNameFor(font_.pdf_font_name) != "ZapfDingbats") return;
  const auto metrics = FindStandardFontMetrics("ZapfDingbats");
  for (std::uint32_t code = 0; code < 256; ++code) {
    int builtin = -1;
    if (auto diff = font_.encoding_glyph_names.find(code); diff != font_.encoding_glyph_names.end()) {
      // A Differences name that the metrics do not list leaves -1, and the code keeps the text it
      // had.
      if (const StandardGlyphMetric* glyph = FindStandardGlyph(metrics, diff->second)) builtin = glyph->code;
    } else if (!reading_.explicit_base_encoding) {
      // Without an explicit base encoding the code is itself the built-in code. With one, just the
      // codes named by Differences are handled here.
      builtin = static_cast<int>(code);
    }
    if (builtin < 0 || builtin > 255) continue;
    if (auto scalar = fonts::ZapfDingbatsCodeScalar(static_cast<std::uint8_t>(builtin))) {
      font_.encoding_unicode[code] = core::EncodeUtf8CodePoint(*scalar);
    }
  }
}

// Fills gaps and does not overrule the PDF: the family name counts when no hint exists, and bold
// or italic can be switched on but not off. The same step serves Type 1 and CFF programs, so when
// both are present the first one read takes precedence.
void FontReader::TakeProgramFacts(const std::string& family_name, bool bold, bool italic,
                                  const std::map<std::uint8_t, std::string>& builtin_encoding) {
  if (reading_.family_hint.empty()) reading_.family_hint = family_name;
  if (bold) font_.bold = true;
  if (italic) font_.italic = true;
  // Type 0 codes get their texts through CMaps and CIDs, and an explicit base encoding replaces
  // the program's built-in one, so in both cases the built-in names must not supply texts.
  if (reading_.type0 || reading_.explicit_base_encoding) return;
  for (const auto& [code, glyph] : builtin_encoding) {
    std::string text = fonts::GlyphNameToUnicode(glyph);
    // The emplace keeps a text that Differences already gave the code. Names without a known
    // character are left out, so the code can still fall back on the base encoding.
    if (!text.empty()) font_.encoding_unicode.emplace(code, std::move(text));
  }
}

// Looks at the descriptor's three program entries in turn. Type 1 and CFF programs are reduced to
// facts for WrapCff. An SFNT program is either stored for a rebuild or taken as the Word program
// at once. A program that cannot be used leads to a warning, and the font can still go to Word by
// name.
void FontReader::ReadEmbeddedPrograms() {
  const PdfDictionary* descriptor = reading_.descriptor;
  if (descriptor == nullptr) return;
  const std::string& name = reading_.message_name;

  if (const Stream* type1 = AsPdfStream(ResolveDictionaryValue(document_, *descriptor, "FontFile"))) {
    auto data = document_.DecodeStream(*type1);
    if (!data) {
      document_.warnings.push_back("Unable to decode embedded Type 1 font " + name + ": " + data.message());
    } else if (auto info = fonts::ReadType1FontInfo(data.value()); !info) {
      document_.warnings.push_back("Unable to inspect embedded Type 1 font " + name + ": " + info.message());
    } else {
      // ReadType1FontInfo gives FamilyName, else FontName.
      TakeProgramFacts(info.value().family_name, info.value().bold != 0, info.value().italic != 0,
                       info.value().builtin_encoding);
      // Set before the conversion is tried, so the slant remains known when the program cannot be
      // converted to CFF.
      font_.program_slant = info.value().slant;
      auto converted = fonts::ConvertType1ToCff(data.value());
      if (!converted) {
        document_.warnings.push_back("Unable to convert embedded Type 1 font " + name +
                                     " for Word embedding: " + converted.message());
      } else {
        reading_.type1 = FactsOfConvertedType1(std::move(converted.value()));
      }
    }
  }

  const Stream* file3 = AsPdfStream(ResolveDictionaryValue(document_, *descriptor, "FontFile3"));
  const std::string* file3_subtype = nullptr;
  if (file3 != nullptr && file3->dictionary) {
    file3_subtype = AsPdfName(ResolveDictionaryValue(document_, *file3->dictionary, "Subtype"));
  }
  if (file3_subtype != nullptr && (*file3_subtype == "Type1C" || *file3_subtype == "CIDFontType0C")) {
    auto data = document_.DecodeStream(*file3);
    if (!data) {
      document_.warnings.push_back("Unable to decode embedded CFF font " + name + ": " + data.message());
    } else if (auto info = fonts::ParseCff(data.value()); !info) {
      document_.warnings.push_back("Unable to inspect embedded CFF font " + name + ": " + info.message());
    } else {
      // ParseCff gives FamilyName, else the font's name.
      TakeProgramFacts(info.value().family_name, info.value().bold != 0, info.value().italic != 0,
                       info.value().glyph_names_by_code);
      font_.program_slant = info.value().slant;
      // This move comes last, as the calls above still read the parsed info and it empties both
      // the info and the data.
      reading_.cff = FactsOfCff(std::move(data.value()), std::move(info.value()));
    }
  }

  const Stream* sfnt = AsPdfStream(ResolveDictionaryValue(document_, *descriptor, "FontFile2"));
  // FontFile2 comes first; an OpenType FontFile3 is considered when there is no FontFile2 stream.
  // A CFF FontFile3 has already been dealt with above and is not tried as an SFNT.
  if (sfnt == nullptr && file3_subtype != nullptr && *file3_subtype == "OpenType") sfnt = file3;
  if (sfnt == nullptr) return;
  auto data = document_.DecodeStream(*sfnt);
  if (!data) {
    document_.warnings.push_back("Unable to decode embedded PDF font " + name + ": " + data.message());
    return;
  }
  auto summary = fonts::ParseSfntTableDirectory(data.value());
  if (!summary) {
    document_.warnings.push_back("Unable to embed PDF font " + name + ": " + summary.message());
    return;
  }
  if (!summary.value().embedding_permitted) {
    document_.warnings.push_back("PDF font " + name + " forbids outline embedding in its OS/2 fsType flags");
    return;
  }
  // The prefix in BaseFont tells that the program was cut down to a subset, which this fsType flag
  // does not allow for embedding.
  if (reading_.subset && summary.value().no_subsetting) {
    document_.warnings.push_back("PDF font " + name + " forbids subsetting in its OS/2 fsType flags");
    return;
  }
  // A program whose glyphs do not read would be copied into the package as
  // it is, for Word to meet its damage: it is not embedded.
  if (!fonts::SfntGlyphOutlinesParse(data.value())) {
    document_.warnings.push_back("Unable to embed PDF font " + name + ": its glyph outlines cannot be read");
    return;
  }
  // A simple TrueType font or a CIDFontType2 descendant stops here without a Word program, so the
  // caller still picks a family name for it. BuildWordPrograms takes the stored bytes up again.
  if (reading_.simple_true_type || reading_.type0_state.cid_font_type2) {
    // Rebuilt with a Unicode cmap once the ToUnicode map is known.
    reading_.sfnt = std::move(data.value());
    reading_.sfnt_summary = std::move(summary.value());
    return;
  }
  // A program that reaches this point is handed on unchanged, so it must already have a cmap of
  // its own, which the rebuilt kinds are given later.
  if (!summary.value().has_cmap) {
    document_.warnings.push_back("PDF font " + name + " has no SFNT cmap table usable by Word");
    return;
  }
  if (!summary.value().family_name.empty()) font_.family_name = summary.value().family_name;
  font_.word_program = std::make_shared<const std::vector<std::uint8_t>>(std::move(data.value()));
}

// Wraps a bare CFF program as OpenType: choose the names and advances, map characters to glyphs,
// wrap, check the result, and only then change the font. An early return leaves the font's texts
// and family name as they were.
void FontReader::WrapCff(const CffProgramFacts& facts, std::string_view kind, bool type1) {
  if (facts.cff.empty()) return;
  const std::string& name = reading_.message_name;
  fonts::OpenTypeWrapInfo request;
  // The family comes from the hint, then from the program, then from the name the font has by now.
  // The subset prefix and commas are removed whichever one is used.
  std::string family = !reading_.family_hint.empty() ? reading_.family_hint
                       : !facts.family_name.empty()  ? facts.family_name
                                                     : font_.family_name;
  request.family_name = StripSubsetPrefixAndCommas(std::move(family));
  request.postscript_name = facts.font_name;
  request.bold = font_.bold;
  request.italic = font_.italic;
  request.bounding_box = PackFontBoundingBox(facts.font_bbox[0], facts.font_bbox[1], facts.font_bbox[2], facts.font_bbox[3]);
  const std::uint16_t default_width = ClampWidthToUint16(font_.default_width);
  fonts::FontUnicodeMap unicode;
  // Every glyph starts from the program's own advance, and the PDF's widths
  // below replace it where they reach: a subset's space, which no code
  // shows, would otherwise become as wide as the default width in Word and
  // hide the word gaps beside it. A converted Type 1 program brings its
  // advances; a simple bare CFF program's are read from it.
  const std::size_t glyphs =
      type1 ? facts.glyph_names.size() : std::max(facts.glyph_names.size(), facts.charset.size());
  if (type1) {
    request.advance_widths = facts.advance_widths;
  } else if (!facts.cid_keyed) {
    // A CID-keyed program skips this step: its vector stays empty, is filled with the default
    // width below, and gets its real widths in MapCidKeyedGlyphs.
    request.advance_widths = fonts::ReadCffGlyphAdvances(facts.cff, glyphs, default_width);
  }
  // Gives one advance per glyph whatever came before: three glyphs with advances {0, 600} and a
  // default of 1000 become {0, 600, 1000}. It must come before the mapping steps, which write by
  // glyph number and skip numbers beyond the vector.
  request.advance_widths.resize(glyphs, default_width);
  // For a CID-keyed program `unicode` stays empty, so the text changes, the companions and the
  // private-use warning below have nothing to do.
  if (facts.cid_keyed) {
    MapCidKeyedGlyphs(facts, request);
  } else {
    unicode = fonts::BuildFontUnicodeMap(font_, reading_.explicit_base_encoding, facts.glyph_names,
                                         facts.builtin_encoding);
    for (const auto& [scalar, glyph] : unicode.glyphs_by_unicode) {
      request.unicode_mappings.unicode.emplace(scalar, glyph);
    }
    // Only a width the PDF gives replaces the program's: a code without one
    // would otherwise set its glyph to the default width.
    for (const auto& [code, glyph] : unicode.glyphs_by_code) {
      if (glyph >= request.advance_widths.size() || !font_.widths.contains(code)) continue;
      if (auto width = unicode.glyph_widths.find(glyph); width != unicode.glyph_widths.end()) {
        request.advance_widths[glyph] = ClampWidthToUint16(width->second);
      }
    }
  }
  auto wrapped = fonts::WrapCffAsOpenType(facts.cff, request);
  const std::string failure = type1 ? "Unable to embed converted Type 1 font " : "Unable to embed CFF font ";
  if (!wrapped) {
    document_.warnings.push_back(failure + name + ": " + wrapped.message());
    return;
  }
  // The generated program is parsed again and must pass the same embedding and cmap tests as a
  // program read from the file before it can become the font's Word program.
  auto summary = fonts::ParseSfntTableDirectory(wrapped.value());
  if (!summary || !summary.value().embedding_permitted || !summary.value().has_cmap) {
    document_.warnings.push_back(failure + name + ": generated OpenType validation failed");
    return;
  }
  if (!summary.value().family_name.empty()) font_.family_name = summary.value().family_name;
  font_.word_program = std::make_shared<const std::vector<std::uint8_t>>(std::move(wrapped.value()));
  // Codes are rewritten only after the program has been accepted. The private-use characters mean
  // something only with the cmap that maps them, so without the program the text would be
  // unreadable.
  for (const auto& [code, text] : unicode.substitute_texts) {
    font_.to_unicode[std::string(1, static_cast<char>(code))] = text;
    font_.private_use_codes.insert(code);
  }
  for (const auto& [code, letters] : unicode.letter_texts) {
    font_.to_unicode[std::string(1, static_cast<char>(code))] = letters;
  }
  // This loop runs last of the three, so its text wins if a code also appears in one of the lists
  // before it.
  for (const auto& [code, text] : unicode.named_texts) font_.to_unicode[std::string(1, static_cast<char>(code))] = text;
  WrapCompanions(facts, request, unicode);
  if (!unicode.substitute_texts.empty()) {
    document_.warnings.push_back(std::string(kind) + " " + name +
                                 " contains glyphs without unique Unicode mappings; their outlines were "
                                 "preserved using private-use characters");
  }
}

// Each companion is the same program with a cmap of its own glyphs only. A
// companion that cannot be built leaves its codes, and those of the later
// ones, to the first face: their text is still their character.
void FontReader::WrapCompanions(const CffProgramFacts& facts, const fonts::OpenTypeWrapInfo& request,
                                const fonts::FontUnicodeMap& unicode) {
  // The companions share names, style, box and advances with the first face; the Unicode mappings
  // alone are set anew for each one.
  fonts::OpenTypeWrapInfo companion;
  companion.family_name = request.family_name;
  companion.postscript_name = request.postscript_name;
  companion.bold = request.bold;
  companion.italic = request.italic;
  companion.bounding_box = request.bounding_box;
  companion.advance_widths = request.advance_widths;
  for (const auto& glyphs : unicode.companion_glyphs_by_unicode) {
    companion.unicode_mappings.unicode = glyphs;
    auto wrapped = fonts::WrapCffAsOpenType(facts.cff, companion);
    // Stops rather than skipping one, because the codes refer to companions by number and a gap in
    // the list would shift the later faces.
    if (!wrapped) break;
    reading_.companion_programs.push_back(std::move(wrapped.value()));
  }
  font_.companion_codes = unicode.companion_of_code;
}

// A CID-keyed program names each glyph by its CID: the PDF's codes reach a
// glyph through their CID, and so do the character collection's texts.
void FontReader::MapCidKeyedGlyphs(const CffProgramFacts& facts, fonts::OpenTypeWrapInfo& request) {
  // Inverts the charset: with {0, 34, 120}, CID 120 leads to glyph 2. If a CID occurs twice, the
  // emplace keeps the lower glyph number.
  std::map<std::uint32_t, std::uint16_t> glyph_of_cid;
  // Glyph numbers are 16-bit, so the count is capped at 65536 to keep the casts below exact.
  const std::size_t glyphs = std::min<std::size_t>(facts.charset.size(), 65536);
  for (std::size_t glyph = 0; glyph < glyphs; ++glyph) {
    const std::uint32_t cid = facts.charset[glyph];
    glyph_of_cid.emplace(cid, static_cast<std::uint16_t>(glyph));
    if (glyph < request.advance_widths.size()) {
      // PDF widths belong to CIDs, while the OpenType advances go by glyph number, so the width is
      // looked up by CID and stored under the glyph.
      request.advance_widths[glyph] = ClampWidthToUint16(fonts::LookupGlyphWidth(font_, cid));
    }
  }
  FontCmapEntryBuilder builder(request.unicode_mappings);
  // The font's own ToUnicode entries go in before those of the character collection. Where several
  // glyphs claim one character the first mapping is retained, so the document's map has
  // precedence.
  for (const auto& [code, text] : font_.to_unicode) {
    if (code.empty() || code.size() > 4 || !fonts::HasCidMapping(font_, code)) continue;
    auto found = glyph_of_cid.find(fonts::MapCodeToCid(font_, code));
    // Passes over CIDs the program does not contain, and glyph 0, which is .notdef and must not be
    // tied to a real character.
    if (found == glyph_of_cid.end() || found->second == 0) continue;
    builder.AddGlyphUnicodeMapping(text, found->second, true);
  }
  if (font_.character_collection != kNoCollection) {
    const auto collection = static_cast<std::uint32_t>(font_.character_collection);
    for (const auto& [cid, glyph] : glyph_of_cid) {
      if (glyph == 0) continue;
      if (auto text = fonts::MapCidToUnicode(collection, cid)) builder.AddGlyphUnicodeMapping(*text, glyph, false);
    }
  }
  WarnMappingProblems(builder, "CID-keyed CFF font " + reading_.message_name, "value");
}

// The builder gathers its flags over all the mappings added to it, so this is called once the last
// one is in and gives at most one warning of each kind for a font.
void FontReader::WarnMappingProblems(const FontCmapEntryBuilder& builder, const std::string& prefix,
                                     std::string_view key_kind) {
  if (builder.unrepresentable) {
    document_.warnings.push_back(prefix +
                                 " has a Unicode sequence that cannot be represented by OpenType cmap scalar or "
                                 "variation-sequence entries");
  }
  if (builder.outside_glyph_count) {
    document_.warnings.push_back(prefix + " has a CIDToGIDMap entry outside maxp.numGlyphs");
  }
  if (builder.several_glyphs) {
    document_.warnings.push_back(prefix + " maps one Unicode " + std::string(key_kind) +
                                 " to multiple glyphs; the first mapping was retained for Word embedding");
  }
}

// Accepts or refuses the program made by either rebuild. After a refusal word_program stays empty,
// and BuildWordPrograms can still try a Type 1 or CFF program.
void FontReader::TakeRebuiltProgram(core::Result<std::vector<std::uint8_t>> rebuilt, std::string_view kind) {
  const std::string font = "Unable to rebuild embedded " + std::string(kind) + " font " + reading_.message_name;
  if (!rebuilt) {
    document_.warnings.push_back(font + " for Word: " + rebuilt.message());
    return;
  }
  // The glyph count must match the embedded program's, because the cmap was built from that
  // program's glyph numbers; with another count they might point at different outlines.
  auto summary = fonts::ParseSfntTableDirectory(rebuilt.value());
  if (!summary || !summary.value().embedding_permitted || !summary.value().has_cmap ||
      summary.value().glyph_count != reading_.sfnt_summary.glyph_count) {
    document_.warnings.push_back(font + ": generated OpenType validation failed");
    return;
  }
  if (!summary.value().family_name.empty()) font_.family_name = summary.value().family_name;
  font_.word_program = std::make_shared<const std::vector<std::uint8_t>>(std::move(rebuilt.value()));
}

// Makes a Unicode cmap for a CID TrueType program by going from code to CID and from CID to glyph.
// The second step is the identity or the CIDToGIDMap table, and the builder applies it.
void FontReader::RebuildCidFontType2() {
  Type0EncodingState& state = reading_.type0_state;
  fonts::CmapMappings mappings;
  FontCmapEntryBuilder builder(mappings);
  builder.identity = state.cid_to_gid_identity;
  builder.cid_to_gid = std::move(state.cid_to_gid);  // not needed after this step
  builder.glyph_count = reading_.sfnt_summary.glyph_count;
  for (const auto& [code, text] : font_.to_unicode) {
    if (code.empty() || code.size() > 4 || !fonts::HasCidMapping(font_, code)) continue;
    builder.AddCidUnicodeMapping(text, fonts::MapCodeToCid(font_, code), true);
  }
  if (font_.character_collection != kNoCollection) {
    const auto collection = static_cast<std::uint32_t>(font_.character_collection);
    // Limits the CIDs worth asking about: with the identity mapping those below the glyph count,
    // otherwise those the table has entries for. A table of three entries means CIDs 0 to 2.
    const std::size_t cids = builder.identity ? builder.glyph_count : builder.cid_to_gid.size();
    for (std::uint32_t cid = 0; cid < cids; ++cid) {
      if (auto text = fonts::MapCidToUnicode(collection, cid)) builder.AddCidUnicodeMapping(*text, cid, false);
    }
  }
  WarnMappingProblems(builder, "Type 0 font /" + reading_.resource_name);
  TakeRebuiltProgram(fonts::ConvertSymbolFontToUnicode(reading_.sfnt, mappings), "CIDFontType2");
}

// Works in two passes. The first describes the 256 codes by glyph name, character and Macintosh
// code, and lets ResolveSfntSimpleGlyphs find their glyphs in the program. The second builds a new
// cmap from the glyphs found and the text each code decodes to.
void FontReader::RebuildSimpleTrueType() {
  // A symbolic subset that relies on its ToUnicode map alone addresses its
  // Macintosh subtable by the raw code.
  const bool raw_mac_code = reading_.subset && reading_.symbolic && !reading_.has_encoding_entry &&
                            !reading_.has_differences && !font_.to_unicode.empty();
  const auto base = static_cast<fonts::BaseEncoding>(font_.base_encoding);
  // Yields a character only when the text is exactly one valid scalar. A sequence such as "ffi"
  // cannot be looked up as one cmap entry, and U+FFFD stands for an unknown character, so both
  // give no value.
  auto one_scalar = [](std::string_view text) -> std::optional<std::uint32_t> {
    const Utf8Scalars decoded = DecodeUtf8Scalars(text);
    if (!decoded.valid || decoded.overflow || decoded.count != 1 || decoded.scalars[0] == 0xFFFD) return std::nullopt;
    return decoded.scalars[0];
  };
  auto variation = [](std::string_view text) -> std::optional<fonts::VariationSequence> {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pair;
    FindVariationSequence(text, pair);
    if (!pair) return std::nullopt;
    return fonts::VariationSequence{pair->first, pair->second};
  };
  std::vector<fonts::SfntSimpleGlyphRequest> requests(256);
  std::vector<std::string> texts(256);  // each code's decoded text, for the cmap below
  for (std::uint32_t code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    fonts::SfntSimpleGlyphRequest& request = requests[code];
    request.code = byte;
    if (auto name = font_.encoding_glyph_names.find(code); name != font_.encoding_glyph_names.end()) {
      request.glyph_name = name->second;
    }
    auto own = font_.encoding_unicode.find(code);
    // The text used to find the glyph follows the encoding: a text stored for the code comes
    // first, then the base encoding. ToUnicode is left out here and serves as the fallback below,
    // since it tells what a code means and not necessarily which glyph it selects.
    const std::string encoding_text =
        own != font_.encoding_unicode.end() ? own->second : fonts::DecodeBaseEncodingCode(byte, base);
    request.unicode = one_scalar(encoding_text);
    request.variation = variation(encoding_text);
    if (raw_mac_code) {
      request.mac_code = byte;
    } else if (request.unicode) {
      // The Macintosh subtable goes by Mac Roman codes, so the code is translated through its
      // character: 233 in WinAnsi is U+00E9, which is 142 in Mac Roman.
      request.mac_code = fonts::FindBaseEncodingCode(*request.unicode, MacRomanEncoding);
    }
    auto decoded = fonts::DecodeCMapCodes(font_, {&byte, 1});
    // The whole decoded text is kept, even when it is longer than one character, because the new
    // cmap is built from it and not from the encoding's text.
    if (!decoded.empty()) texts[code] = std::move(decoded.front().text);
    request.fallback_unicode = one_scalar(texts[code]);
    request.fallback_variation = variation(texts[code]);
  }
  // The nonsymbolic flag is tested first, so such a font gets the Unicode-first order even if it
  // has Differences. The other two orders are for fonts without that flag.
  const auto preference = reading_.nonsymbolic ? fonts::SfntSimpleCharmapPreference::UnicodeMacSymbol
                          : font_.base_encoding == StandardEncoding || font_.base_encoding == MacExpertEncoding ||
                                  reading_.has_differences
                              ? fonts::SfntSimpleCharmapPreference::SymbolMacUnicode
                              : fonts::SfntSimpleCharmapPreference::UnicodeSymbolMac;
  auto resolved = fonts::ResolveSfntSimpleGlyphs(reading_.sfnt, requests, preference);
  if (!resolved) {
    document_.warnings.push_back("Unable to resolve embedded simple TrueType font " + reading_.message_name +
                                 " for Word: " + resolved.message());
    return;
  }
  const std::string prefix = "Simple TrueType font /" + reading_.resource_name;
  if (resolved.value().met_ambiguous_post_unicode) {
    document_.warnings.push_back(prefix +
                                 " has multiple post glyph names for one Unicode scalar; ambiguous semantic name "
                                 "fallback was skipped");
  }
  fonts::CmapMappings mappings;
  FontCmapEntryBuilder builder(mappings);
  for (const auto& [code, glyph] : resolved.value().glyphs) {
    // A code without text gets no cmap entry, as there is no character Word could use to reach its
    // glyph.
    if (!texts[code].empty()) builder.AddSimpleGlyphUnicodeMapping(texts[code], glyph);
  }
  WarnMappingProblems(builder, prefix);
  TakeRebuiltProgram(fonts::ConvertSymbolFontToUnicode(reading_.sfnt, mappings), "simple TrueType");
}

// Tries the sources in order and stops at the first program that is accepted: the stored SFNT,
// then the converted Type 1, then the CFF. A program already taken in ReadEmbeddedPrograms makes
// both WrapCff calls drop out. If nothing succeeds, the font is left with its family name alone.
void FontReader::BuildWordPrograms() {
  if (!reading_.sfnt.empty()) {
    if (reading_.type0_state.cid_font_type2 && reading_.type0_state.cid_to_gid_usable) {
      RebuildCidFontType2();
    } else if (reading_.simple_true_type) {
      RebuildSimpleTrueType();
    }
  }
  if (!font_.word_program && reading_.type1) WrapCff(*reading_.type1, "Type 1 font", true);
  if (!font_.word_program && reading_.cff) WrapCff(*reading_.cff, "CFF font", false);
}

// A simple font that reaches Word by name only is drawn by a system face,
// which has every Latin letter: its ligature codes are written as their
// letters, so that the text reads, and is found, as the words it shows.
void SpellLigaturesAsLetters(FontResource& font) {
  // Codes are single bytes here, so this is for simple fonts. A code that reads as U+FB01 gets the
  // two letters "fi"; codes that read as anything but one ligature character are left alone.
  for (std::uint32_t code = 0; code < 256; ++code) {
    const std::string key(1, static_cast<char>(code));
    const auto mapped = font.to_unicode.find(key);
    const std::string text =
        mapped != font.to_unicode.end() ? mapped->second : fonts::SimpleFontCodeText(font, static_cast<std::uint8_t>(code));
    const auto scalar = fonts::DecodeSingleUtf8Scalar(text);
    if (!scalar || !fonts::IsLigatureScalar(*scalar)) continue;
    const std::string letters(fonts::LigatureLetters(*scalar));
    // The letters go back to where the text was found. A ToUnicode entry is preferred when
    // reading, so writing to encoding_unicode while one exists would have no effect.
    if (mapped != font.to_unicode.end()) {
      mapped->second = letters;
    } else {
      font.encoding_unicode[code] = letters;
    }
  }
}

}  // namespace

// Fails only when the resources or their /Font value are not dictionaries; no /Font at all is a
// success that adds nothing. An entry that is not a dictionary is skipped, and problems inside a
// font become warnings, so one bad font does not cost the page its others.
core::Result<void> Document::ReadFontResources(const Object& resources, ContentResources& out) {
  auto resource_dictionary = ExpectDictionary(&resources);
  if (!resource_dictionary) return core::PropagateError<void>(resource_dictionary);
  const Object* font_entry = FindPdfDictionaryValue(*resource_dictionary.value(), "Font");
  if (font_entry == nullptr) return core::MakeValueResult();
  auto fonts = ExpectDictionary(font_entry);
  if (!fonts) return core::PropagateError<void>(fonts);
  // The Font dictionary may be replaced in the object cache while fonts are
  // read (only by loading new objects, which never frees loaded ones), so
  // iterating the loaded map is safe.
  for (const auto& [resource_name, value] : *fonts.value()) {
    const ObjectReference* reference = AsPdfReference(&value);
    // Fonts given by reference are shared between pages and forms through the cache. A font
    // written directly in the resources has no object number and is read again each time.
    if (reference != nullptr) {
      auto cached = font_cache.find(reference->object_number);
      if (cached != font_cache.end()) {
        out.fonts.try_emplace(resource_name, cached->second);
        continue;
      }
    }
    auto resolved = ExpectDictionary(&value);
    if (!resolved) continue;
    const PdfDictionary& dictionary = *resolved.value();

    FontResource font;
    FontReading reading;
    reading.resource_name = resource_name;
    const std::string* subtype_name = AsPdfName(ResolveDictionaryValue(*this, dictionary, "Subtype"));
    const std::string subtype = subtype_name ? *subtype_name : std::string();
    reading.type0 = subtype == "Type0";
    reading.simple_true_type = subtype == "TrueType";
    // This default must be set before ReadSimpleEncoding, which replaces it only when the PDF
    // names a base encoding it recognises.
    font.base_encoding = reading.simple_true_type ? WinAnsiEncoding : StandardEncoding;
    FontReader reader(*this, font, reading);

    const PdfDictionary* descendant = nullptr;
    if (reading.type0) {
      font.cmap_coded = true;
      font.max_code_length = 2;
      if (const PdfArray* descendants = AsPdfArray(ResolveDictionaryValue(*this, dictionary, "DescendantFonts"));
          descendants != nullptr && !descendants->empty()) {
        auto first = ExpectDictionary(&descendants->front());
        if (first) descendant = first.value();
      }
      Type0EncodingReader encoding(*this, font, resource_name);
      encoding.ReadEncoding(dictionary);
      encoding.ReadDescendant(descendant, reading.type0_state);
    } else {
      reader.ReadSimpleEncoding(dictionary);
    }
    // In a Type 0 font the descriptor and the CID widths belong to the descendant. If no
    // descendant could be read, the font's own dictionary is searched instead.
    const PdfDictionary& metrics_source = descendant != nullptr ? *descendant : dictionary;
    reader.ReadBaseFont(descendant, dictionary);
    reading.message_name = font.family_name;
    if (auto descriptor = ResolveDictionaryValue(*this, metrics_source, "FontDescriptor")) {
      reading.descriptor = AsPdfDictionary(descriptor);
    }
    // Must run before the widths, which look in the descriptor for MissingWidth, and before the
    // embedded programs, whose family name counts only if the descriptor gave none.
    reader.ReadDescriptor();
    if (reading.type0) {
      reader.ReadCidWidths(metrics_source);
      reader.ReadCidVerticalMetrics(metrics_source);
    } else {
      reader.ReadSimpleWidths(dictionary, subtype);
      reader.ReadDingbatTexts();
    }
    reader.ReadEmbeddedPrograms();
    // Fonts whose program is still to be built get a family here too. It is replaced by the name
    // inside the program if the build succeeds, and otherwise it is the name under which Word
    // looks for the font.
    if (!font.word_program) {
      font.family_name = font_policy_ ? font_policy_->MapFontFamily(font.pdf_font_name, reading.family_hint)
                                      : DeriveFontFamilyName(font.pdf_font_name, reading.family_hint);
    }
    // Has to come before BuildWordPrograms, which makes its cmaps from these texts. A map that
    // fails to load costs a warning, and the font goes on with what it has.
    if (const Object* to_unicode = FindPdfDictionaryValue(dictionary, "ToUnicode")) {
      ToUnicodeLoader loader(*this, font);
      auto loaded = loader.LoadInheritedToUnicodeCMap(*to_unicode, 0);
      if (!loaded) {
        warnings.push_back("Unable to load ToUnicode CMap for font " + font.family_name + ": " + loaded.message());
      }
    }
    // The warning is prepared only when every source of text is missing: a Unicode CMap, ToUnicode
    // entries, an identity UCS encoding and an accepted character collection.
    if (reading.type0 && !font.unicode_cmap && font.to_unicode.empty() && !font.identity_ucs &&
        !reading.type0_state.collection_accepted) {
      const std::string reason = reading.type0_state.collection_problem.empty()
                                     ? std::string("no supported CID-to-Unicode fallback")
                                     : reading.type0_state.collection_problem;
      font.unicode_warning = "Type 0 font /" + resource_name + " has no usable ToUnicode CMap and " + reason +
                             "; replacement text was used";
    }
    reader.BuildWordPrograms();
    // Runs after the build, when it is settled that no program goes along. Type 3 fonts are left
    // out because their glyphs are drawn by procedures in the PDF, not by a system face.
    if (!font.word_program && !font.cmap_coded && subtype != "Type3") SpellLigaturesAsLetters(font);
    // Shares the program with word_program. The bytes are const, so a policy that wants other
    // bytes has to put a new program in word_program, and this pointer keeps the one that was
    // read.
    font.program_as_read = font.word_program;
    if (font_policy_) {
      auto prepared = font_policy_->PrepareFont(font);
      if (!prepared) {
        warnings.push_back(prepared.message());
        // Without its program the font goes to Word by family name, and the test below then leaves
        // out the companions as well.
        font.word_program.reset();
      }
    }
    if (font_policy_ && font.word_program) {
      for (auto& program : reading.companion_programs) {
        // Starts from the prepared font, so codes, widths and texts agree with the first face. The
        // copy also brings along the companions added in earlier rounds, which are cleared so that
        // the records do not nest.
        FontResource companion = font;
        companion.companions.clear();
        companion.word_program = std::make_shared<const std::vector<std::uint8_t>>(std::move(program));
        companion.program_as_read = companion.word_program;
        // A failure ends the list instead of leaving a hole, so the position of each remaining
        // companion still equals its number.
        if (!font_policy_->PrepareFont(companion) || !companion.word_program) break;
        font.companions.push_back(std::make_shared<const FontResource>(std::move(companion)));
      }
    }
    // The cache takes its copy once the font and its companions are complete, and before the next
    // line moves the font away. The copies share the program bytes through their pointers.
    if (reference != nullptr) font_cache.try_emplace(reference->object_number, font);
    out.fonts.insert_or_assign(resource_name, std::move(font));
  }
  return core::MakeValueResult();
}

}  // namespace nxpdf::pdf
