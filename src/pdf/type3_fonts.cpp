/*
 * Builds resource records for the Type 3 fonts in a resource dictionary, whose glyphs are small
 * content streams. Document::ReadType3FontResources goes through the Font entries and calls
 * BuildType3FontResource for each, which combines the encoding, the decoded glyph procedures,
 * their metrics and the font's own resources. The depth and the set of active references are
 * handed down with the nested resources, since a glyph may itself use Type 3 fonts. After the loop
 * the records are converted, and a font policy, if there is one, prepares the resulting fonts. A
 * defective font or glyph normally costs a warning and not the whole resource dictionary.
 */
#include "pdf/type3_fonts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fonts/encodings.h"
#include "fonts/type3_font.h"
#include "pdf/document.h"
#include "pdf/reference_path.h"
#include "pdf/resource_numbers.h"
#include "pdf/resource_readers.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;
using FontResult = core::Result<std::shared_ptr<Type3FontResource>>;

// The code-to-glyph-name map of a Type 3 font's /Encoding, completed from
// its base encoding.
core::Result<std::map<std::uint32_t, std::string>> ReadType3Encoding(Document& document,
                                                                     const PdfDictionary& dictionary) {
  using R = std::map<std::uint32_t, std::string>;
  const Object* entry = FindPdfDictionaryValue(dictionary, "Encoding");
  if (entry == nullptr) return MakeErrorResult(core::MalformedPdf, "Type3 font is missing Encoding");
  core::Result<const Object*> encoding = document.ResolveReference(entry, 0);
  if (!encoding) {
    return MakeErrorResult(encoding.code(), "Unable to resolve Type3 Encoding: " + encoding.message());
  }
  R names;
  // Used when the encoding dictionary names no BaseEncoding.
  BaseEncoding base = StandardEncoding;
  // A plain name selects a whole base encoding; a dictionary may change single codes on top of
  // one. In both cases the loop at the end fills the codes that are still free.
  if (const std::string* name = AsPdfName(*encoding)) {
    std::optional<BaseEncoding> parsed = fonts::ParseBaseEncodingName(*name);
    if (!parsed) return MakeErrorResult(core::MalformedPdf, "Type3 font uses unknown Encoding /" + *name);
    base = *parsed;
  } else if (const PdfDictionary* encoding_dictionary = AsPdfDictionary(*encoding)) {
    if (const Object* base_entry = FindPdfDictionaryValue(*encoding_dictionary, "BaseEncoding")) {
      core::Result<const Object*> resolved = document.ResolveReference(base_entry, 0);
      const std::string* base_name = resolved ? AsPdfName(*resolved) : nullptr;
      if (base_name == nullptr) return MakeErrorResult(core::MalformedPdf, "Type3 BaseEncoding is not a name");
      std::optional<BaseEncoding> parsed = fonts::ParseBaseEncodingName(*base_name);
      if (!parsed) {
        return MakeErrorResult(core::MalformedPdf, "Type3 font uses unknown BaseEncoding /" + *base_name);
      }
      base = *parsed;
    }
    if (const Object* differences_entry = FindPdfDictionaryValue(*encoding_dictionary, "Differences")) {
      core::Result<const Object*> resolved = document.ResolveReference(differences_entry, 0);
      const PdfArray* differences = resolved ? AsPdfArray(*resolved) : nullptr;
      if (differences == nullptr) {
        return MakeErrorResult(core::MalformedPdf, "Type3 Encoding Differences is not an array");
      }
      // An integer sets the current code and each name takes it and moves on by one: [65 /A /B 97
      // /a] gives 65 A, 66 B and 97 a.
      std::uint32_t code = 0;
      for (const Object& item : *differences) {
        core::Result<const Object*> value = document.ResolveReference(&item, 0);
        if (!value) return MakeErrorResult(value.code(), "Unable to resolve a Type3 Differences item");
        // Numbers above 255 are clamped to 256, so 300 and -1 both become 256, and the names after
        // them are ignored until another integer sets a valid code.
        if (std::optional<std::int64_t> number = AsPdfInteger(*value)) {
          // Taken as unsigned: a negative start lands past the last code.
          code = static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(*number), 256));
        } else if (const std::string* glyph = AsPdfName(*value)) {
          // Also reached after code 255 has been assigned. The code is not advanced here, so it
          // cannot run on and wrap.
          if (code > 255) continue;
          // If Differences sets a code twice, the later name wins.
          names.insert_or_assign(code, *glyph);
          ++code;
        } else {
          return MakeErrorResult(core::MalformedPdf,
                                 "Type3 Encoding Differences contains an object that is neither an integer nor a name");
        }
      }
    }
  } else {
    return MakeErrorResult(core::MalformedPdf, "Type3 Encoding is neither a name nor a dictionary");
  }
  // The counter is wider than a byte on purpose: an 8-bit one would wrap from 255 to 0 and the
  // loop would never end.
  for (std::uint32_t code = 0; code <= 255; ++code) {
    // Names from Differences take precedence over the base encoding. A code that neither of them
    // names gets no entry.
    if (names.contains(code)) continue;
    if (auto name = fonts::LookupEncodingGlyphName(static_cast<std::uint8_t>(code), base)) {
      names.emplace(code, std::string(*name));
    }
  }
  return MakeValueResult(std::move(names));
}

}  // namespace

// Reads only as far as the first operator, which has to be d0 or d1; the rest of the procedure is
// not examined. For example, "500 0 d0" gives an advance of 500 and 0, and "500 0 10 -20 480 700
// d1" adds the box 10, -20, 480, 700.
core::Result<void> ReadType3GlyphMetrics(std::span<const std::uint8_t> procedure, Type3GlyphResource& glyph) {
  auto malformed = [](std::string message) { return MakeErrorResult(core::MalformedPdf, std::move(message)); };
  PdfLexer lexer = CreatePdfLexer(procedure);
  std::vector<double> operands;
  for (;;) {
    core::Result<PdfToken> token = NextPdfToken(lexer);
    if (!token) return core::PropagateError<void>(token);
    if (token->kind == kPdfTokenEnd) return malformed("Type3 CharProc has no d0 or d1 operator");
    // These three arrive as keyword tokens but are objects. Treating them as operands makes the
    // error say that an operand is not a number, not that an operator is wrong.
    const bool object_keyword = token->text == "true" || token->text == "false" || token->text == "null";
    if (token->kind == kPdfTokenKeyword && !object_keyword) {
      const std::string& op = token->text;
      if (op != "d0" && op != "d1") return malformed("Type3 CharProc first operator is " + op + ", not d0 or d1");
      // d0 takes the two advances; d1 takes them and the four box coordinates.
      const std::size_t expected = op == "d0" ? 2 : 6;
      if (operands.size() != expected) {
        return malformed("Type3 " + op + " has " + std::to_string(operands.size()) + " operands; expected " +
                         std::to_string(expected));
      }
      // The stored value is 1 for d0 and 2 for d1.
      glyph.metrics_operator = op == "d0" ? 1 : 2;
      glyph.x_advance = operands[0];
      glyph.y_advance = operands[1];
      if (op == "d0") return MakeValueResult();
      if (operands[2] > operands[4] || operands[3] > operands[5]) {
        return malformed("Type3 d1 bounding box has reversed coordinates");
      }
      glyph.glyph_box = {operands[2], operands[3], operands[4], operands[5]};
      glyph.has_glyph_box = true;
      return MakeValueResult();
    }
    // The token has already been taken from the lexer, so it is passed on for the parser to start
    // with.
    core::Result<Object> object = ParseDirectObject(lexer, std::move(token.value()), 0);
    if (!object) return core::PropagateError<void>(object);
    std::optional<double> number = AsPdfNumber(&object.value());
    if (!number || !std::isfinite(*number)) return malformed("Type3 d0/d1 metric operand is not a finite number");
    // Tested before the push, so a long run of numbers with no operator ends at the seventh and
    // the vector stays small.
    if (operands.size() == 6) return malformed("Type3 d0/d1 has more than six operands");
    operands.push_back(*number);
  }
}

// An error here makes the caller skip the whole font, while a problem with one glyph costs at most
// that glyph. The encoding and CharProcs are required; FontMatrix, FontBBox and Resources may be
// absent.
FontResult BuildType3FontResource(Document& document, const Object& font, std::string_view name, std::size_t depth,
                                  std::set<std::uint32_t>& path) {
  core::Result<const PdfDictionary*> resolved = document.ExpectDictionary(&font);
  if (!resolved) return core::PropagateError<std::shared_ptr<Type3FontResource>>(resolved);
  const PdfDictionary& dictionary = **resolved;
  core::Result<const Object*> subtype = document.ResolveReference(FindPdfDictionaryValue(dictionary, "Subtype"), 0);
  const std::string* subtype_name = subtype ? AsPdfName(*subtype) : nullptr;
  // A missing or unreadable Subtype counts as not Type3. The Unsupported code matters, because the
  // caller uses it to pass over other kinds of font without a warning.
  if (subtype_name == nullptr || *subtype_name != "Type3") {
    return MakeErrorResult(core::Unsupported, "Font is not Type3");
  }

  auto record = std::make_shared<Type3FontResource>();
  auto matrix = ReadNumberArrayEntry(document, dictionary, "FontMatrix", 6, false, "Type3 FontMatrix is invalid",
                                     "Type3 FontMatrix contains a non-finite number");
  if (!matrix) return core::PropagateError<std::shared_ptr<Type3FontResource>>(matrix);
  // When the entry gives no numbers, the matrix set by the record's own default stays.
  if (*matrix) std::copy_n((*matrix)->begin(), 6, record->font_matrix.begin());
  auto bbox = ReadNumberArrayEntry(document, dictionary, "FontBBox", 4, false, "Type3 FontBBox is invalid",
                                   "Type3 FontBBox contains a non-finite number");
  if (!bbox) return core::PropagateError<std::shared_ptr<Type3FontResource>>(bbox);
  if (*bbox) {
    const std::vector<double>& box = **bbox;
    // The corners may come in any order: 10, 700, 480, -20 is stored as 10, -20, 480, 700. The d1
    // box of a glyph is treated more strictly and is refused when reversed.
    record->font_bbox = {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]),
                         std::max(box[1], box[3])};
    record->has_font_bbox = true;
  }

  auto names = ReadType3Encoding(document, dictionary);
  if (!names) return core::PropagateError<std::shared_ptr<Type3FontResource>>(names);
  const Object* char_procs_entry = FindPdfDictionaryValue(dictionary, "CharProcs");
  if (char_procs_entry == nullptr) return MakeErrorResult(core::MalformedPdf, "Type3 font is missing CharProcs");
  core::Result<const PdfDictionary*> char_procs = document.ExpectDictionary(char_procs_entry);
  if (!char_procs) return core::PropagateError<std::shared_ptr<Type3FontResource>>(char_procs);

  // Codes that name the same procedure share its glyph, decoded once.
  std::map<std::string, std::shared_ptr<Type3GlyphResource>> built;
  for (const auto& [code, glyph_name] : *names) {
    if (auto cached = built.find(glyph_name); cached != built.end()) {
      // Codes with the same glyph name hold the same object, so a change made through one of them
      // is seen through the others.
      record->glyphs.emplace(code, cached->second);
      continue;
    }
    const Object* procedure_entry = FindPdfDictionaryValue(**char_procs, glyph_name);
    // This is common and not a defect: the base encoding supplies names for many codes that the
    // font does not draw. Such codes simply have no glyph.
    if (procedure_entry == nullptr) continue;
    core::Result<const Object*> procedure = document.ResolveReference(procedure_entry, 0);
    const Stream* stream = procedure ? AsPdfStream(*procedure) : nullptr;
    if (stream == nullptr) continue;
    core::Result<std::vector<std::uint8_t>> content = document.DecodeStream(*stream);
    if (!content) {
      document.warnings.push_back("Unable to decode Type3 glyph /" + glyph_name + " in font /" + std::string(name) +
                                  ": " + content.message());
      continue;
    }
    auto glyph = std::make_shared<Type3GlyphResource>();
    // Moved into the glyph first, so the metrics are read from the bytes the glyph keeps, not from
    // a vector that has been moved from.
    glyph->content = std::move(content.value());
    // Bad metrics do not discard the glyph; its content can still be drawn, so it is kept and a
    // warning is added.
    if (auto metrics = ReadType3GlyphMetrics(glyph->content, *glyph); !metrics) {
      document.warnings.push_back("Type3 glyph /" + glyph_name + " in font /" + std::string(name) +
                                  " has invalid d0/d1 metrics: " + metrics.message() +
                                  "; preserving its content with inherited color");
    }
    // The shared pointer is copied here and moved on the next line. In the opposite order the
    // cache would hold a null glyph for later codes.
    built.emplace(glyph_name, glyph);
    record->glyphs.emplace(code, std::move(glyph));
  }

  if (const Object* resources = FindPdfDictionaryValue(dictionary, "Resources")) {
    // Cleared only when the font has Resources of its own; otherwise the record's default stays in
    // force.
    record->uses_caller_resources = false;
    ResourceReadPlan plan;
    plan.owner_name = name;
    // One level deeper, and with the same path set, so that Type 3 fonts inside these resources
    // count toward the nesting limit and a font that leads back to itself can be recognized.
    plan.depth = depth + 1;
    plan.type3_path = &path;
    plan.read_patterns = false;
    ReadResourceKinds(document, *resources, record->resources, plan);
  }
  return MakeValueResult(std::move(record));
}

// Returns an error only for excessive nesting or for a resource or Font dictionary that cannot be
// read. Problems of single fonts become warnings, and a missing Font entry is a success with
// nothing added.
core::Result<void> Document::ReadType3FontResources(const Object& resources, ContentResources& out,
                                                     std::uint32_t depth, std::set<std::uint32_t>& active) {
  if (depth > kMaxType3FontNesting) {
    return MakeErrorResult(core::LimitExceeded, "PDF Type3 font resource nesting exceeds the limit");
  }
  auto resource_dictionary = ExpectDictionary(&resources);
  if (!resource_dictionary) return core::PropagateError<void>(resource_dictionary);
  const Object* font_entry = FindPdfDictionaryValue(**resource_dictionary, "Font");
  if (font_entry == nullptr) return MakeValueResult();
  auto font_dictionary = ExpectDictionary(font_entry);
  if (!font_dictionary) return core::PropagateError<void>(font_dictionary);
  // Loading objects while building never frees loaded ones, so the loaded
  // Font dictionary stays valid through the loop.
  for (const auto& [resource_name, value] : **font_dictionary) {
    // Lives for one pass of the loop, so the font is on the path while it is being built, and two
    // names for the same font object are not mistaken for a cycle.
    ReferencePathEntry entry(active, value);
    if (entry.cycle()) {
      warnings.push_back("Skipping cyclic Type3 font /" + resource_name);
      continue;
    }
    FontResult font = BuildType3FontResource(*this, value, resource_name, depth, active);
    if (font) {
      out.type3_fonts.insert_or_assign(resource_name, std::move(font.value()));
    } else if (font.code() != core::Unsupported) {
      // The Font dictionary lists fonts of every type, so an Unsupported result is expected here
      // and stays silent.
      warnings.push_back("Skipping Type3 font /" + resource_name + ": " + font.message());
    }
  }
  // Runs once, after all Type 3 records are in place, because it works on the whole of out. The
  // loop below picks its fonts from out.fonts by their from_type3 flag.
  fonts::ConvertType3Font(out);
  if (font_policy_) {
    for (auto& [resource_name, font] : out.fonts) {
      // A font whose program_as_read is already set has been through this step, so repeated calls
      // with the same out do not prepare it twice.
      if (!font.from_type3 || !font.word_program || font.program_as_read) continue;
      // Saved before PrepareFont runs, so the program as it was read stays available even if the
      // policy puts another one in word_program.
      font.program_as_read = font.word_program;
      auto prepared = font_policy_->PrepareFont(font);
      if (!prepared) {
        warnings.push_back(prepared.message());
        // A refused font stays in out.fonts, but without a word program and no longer marked as
        // coming from Type 3. The Type3FontResource in out.type3_fonts is not touched.
        font.word_program.reset();
        font.from_type3 = false;
      }
    }
  }
  return MakeValueResult();
}

}  // namespace nxpdf::pdf
