#include "pdf/font_unicode.h"

#include "fonts/cid_cmap.h"
#include "fonts/glyph_names.h"
#include "fonts/tounicode.h"
#include "pdf/reference_path.h"

namespace nxpdf::pdf {
namespace {

std::string_view AsText(const PdfBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool IsUnbindable(std::uint32_t scalar) { return scalar == 0xFFFD || scalar == 0xFFFF; }

bool IsRepresentable(const Utf8Scalars& decoded) {
  if (!decoded.valid || decoded.overflow) return false;
  if (decoded.count == 1) return true;
  return decoded.count == 2 && !fonts::IsVariationSelector(decoded.scalars[0]) &&
         fonts::IsVariationSelector(decoded.scalars[1]);
}

// A printable ASCII text of 1 to 64 bytes.
std::optional<std::string> ReadSystemInfoText(Document& document, const PdfDictionary& info, std::string_view key) {
  auto value = document.ResolveReference(FindPdfDictionaryValue(info, key));
  if (!value) return std::nullopt;
  const PdfBytes* bytes = AsPdfString(*value);
  if (!bytes || bytes->empty() || bytes->size() > 64) return std::nullopt;
  for (std::uint8_t b : *bytes) {
    if (b < 33 || b > 126) return std::nullopt;
  }
  return std::string(AsText(*bytes));
}

}  // namespace

core::Result<void> ToUnicodeLoader::LoadInheritedToUnicodeCMap(const Object& base, std::size_t depth) {
  if (depth > kMaxToUnicodeDepth) {
    return core::MakeErrorResult(core::LimitExceeded, "ToUnicode CMap inheritance exceeds the depth limit");
  }
  if (AsPdfReference(&base) == nullptr) return LoadToUnicodeCMap(base, depth);
  ReferencePathEntry entry(path_, base);
  if (entry.cycle()) {
    return core::MakeErrorResult(core::MalformedPdf, "ToUnicode CMap inheritance contains a reference cycle");
  }
  auto resolved = document_.ResolveReference(&base);
  if (!resolved) return core::PropagateError<void>(resolved);
  // A chain that ends in null still reaches LoadToUnicodeCMap, which
  // refuses it as neither a name nor a stream.
  static const Object kNull;
  return LoadToUnicodeCMap(*resolved ? **resolved : kNull, depth);
}

core::Result<void> ToUnicodeLoader::LoadToUnicodeCMap(const Object& base, std::size_t depth) {
  if (const std::string* name = AsPdfName(&base)) {
    if (fonts::ApplyIdentityUcsCMap(*name, font_)) return core::MakeValueResult();
    return core::MakeErrorResult(core::Unsupported, "Unsupported ToUnicode CMap base /" + *name);
  }
  const Stream* stream = AsPdfStream(&base);
  if (!stream || !stream->dictionary) {
    return core::MakeErrorResult(core::MalformedPdf, "ToUnicode CMap base is neither a name nor a stream");
  }
  const Object* use_cmap = FindPdfDictionaryValue(*stream->dictionary, "UseCMap");
  if (use_cmap) {
    auto loaded = LoadInheritedToUnicodeCMap(*use_cmap, depth + 1);
    if (!loaded) {
      return core::MakeErrorResult(loaded.code(), "Unable to load ToUnicode CMap /UseCMap: " + loaded.message());
    }
  }
  auto decoded = document_.DecodeStream(*stream);
  if (!decoded) {
    return core::MakeErrorResult(decoded.code(), "Unable to decode ToUnicode CMap stream: " + decoded.message());
  }
  auto parsed = fonts::ParseToUnicodeCMap(*decoded);
  if (!parsed) {
    return core::MakeErrorResult(parsed.code(), "Unable to parse ToUnicode CMap stream: " + parsed.message());
  }
  if (parsed->usecmap_base) {
    if (use_cmap) {
      return core::MakeErrorResult(core::MalformedPdf, "ToUnicode CMap declares both /UseCMap and usecmap");
    }
    if (!fonts::ApplyIdentityUcsCMap(*parsed->usecmap_base, font_)) {
      return core::MakeErrorResult(core::Unsupported, "Unsupported ToUnicode CMap base /" + *parsed->usecmap_base);
    }
  }
  font_.max_code_length = std::max(font_.max_code_length, parsed->max_code_length);
  auto hint = font_.to_unicode.begin();
  for (auto& [code, text] : parsed->mappings) {
    hint = font_.to_unicode.lower_bound(code);
    if (hint != font_.to_unicode.end() && hint->first == code) {
      hint->second = std::move(text);
      continue;
    }
    if (font_.to_unicode.size() >= kMaxToUnicodeEntries) {
      return core::MakeErrorResult(core::LimitExceeded, "Inherited ToUnicode CMap entries exceed the limit");
    }
    font_.to_unicode.emplace_hint(hint, code, std::move(text));
  }
  return core::MakeValueResult();
}

std::optional<CidSystemInfo> ReadCidSystemInfo(Document& document, const PdfDictionary& dictionary) {
  const Object* entry = FindPdfDictionaryValue(dictionary, "CIDSystemInfo");
  if (!entry) return std::nullopt;
  auto info = document.ExpectDictionary(entry);
  if (!info) return std::nullopt;
  auto registry = ReadSystemInfoText(document, **info, "Registry");
  auto ordering = ReadSystemInfoText(document, **info, "Ordering");
  const Object* supplement_entry = FindPdfDictionaryValue(**info, "Supplement");
  if (!registry || !ordering || !supplement_entry) return std::nullopt;
  auto supplement = document.ResolveReference(supplement_entry);
  if (!supplement) return std::nullopt;
  auto value = AsPdfInteger(*supplement);
  if (!value || *value < 0 || *value > 1000000) return std::nullopt;
  CidSystemInfo result;
  result.collection = fonts::IdentifyCidCollection(*registry, *ordering);
  result.registry = std::move(*registry);
  result.ordering = std::move(*ordering);
  result.supplement = *value;
  return result;
}

Utf8Scalars DecodeUtf8Scalars(std::string_view text) {
  Utf8Scalars result;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC0 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                        : lead >= 0xF0 && lead <= 0xF7 ? 4 : 0;
    auto scalar = length && i + length <= text.size() ? fonts::DecodeSingleUtf8Scalar(text.substr(i, length))
                                                      : std::nullopt;
    if (!scalar) {
      result.valid = false;
      return result;
    }
    if (result.count == 2) {
      result.overflow = true;
      return result;
    }
    result.scalars[result.count++] = *scalar;
    i += length;
  }
  return result;
}

void FindVariationSequence(std::string_view text, std::optional<std::pair<std::uint32_t, std::uint32_t>>& result) {
  Utf8Scalars decoded = DecodeUtf8Scalars(text);
  if (decoded.valid && !decoded.overflow && decoded.count == 2 && !fonts::IsVariationSelector(decoded.scalars[0]) &&
      fonts::IsVariationSelector(decoded.scalars[1])) {
    result = std::pair{decoded.scalars[0], decoded.scalars[1]};
  }
}

void FontCmapEntryBuilder::Insert(const Utf8Scalars& decoded, std::uint16_t glyph) {
  if (decoded.count == 1) {
    auto [it, added] = mappings.unicode.emplace(decoded.scalars[0], glyph);
    if (!added && it->second != glyph) several_glyphs = true;
  } else {
    auto [it, added] =
        mappings.variations.emplace(fonts::VariationSequence{decoded.scalars[0], decoded.scalars[1]}, glyph);
    if (!added && it->second != glyph) several_glyphs = true;
  }
}

void FontCmapEntryBuilder::AddCidUnicodeMapping(std::string_view text, std::uint32_t cid, bool report) {
  Utf8Scalars decoded = DecodeUtf8Scalars(text);
  if (!IsRepresentable(decoded)) {
    if (report) unrepresentable = true;
    return;
  }
  if (IsUnbindable(decoded.scalars[0])) return;
  std::uint32_t glyph;
  if (identity) {
    if (cid > 0xFFFF) return;
    glyph = cid;
  } else {
    if (cid >= cid_to_gid.size()) return;
    glyph = cid_to_gid[cid];
  }
  if (glyph == 0) return;
  if (glyph >= glyph_count) {
    // The cmap generator refuses glyphs beyond the program, so the entry is
    // left out rather than spoiling the whole table.
    outside_glyph_count = true;
    return;
  }
  Insert(decoded, static_cast<std::uint16_t>(glyph));
}

void FontCmapEntryBuilder::AddSimpleGlyphUnicodeMapping(std::string_view text, std::uint16_t glyph) {
  Utf8Scalars decoded = DecodeUtf8Scalars(text);
  if (!IsRepresentable(decoded)) {
    unrepresentable = true;
    return;
  }
  if (IsUnbindable(decoded.scalars[0]) || glyph == 0) return;
  Insert(decoded, glyph);
}

void FontCmapEntryBuilder::AddGlyphUnicodeMapping(std::string_view text, std::uint16_t glyph, bool report) {
  if (glyph == 0) return;
  Utf8Scalars decoded = DecodeUtf8Scalars(text);
  if (IsRepresentable(decoded) && !(decoded.count == 1 && IsUnbindable(decoded.scalars[0]))) {
    Insert(decoded, glyph);
    return;
  }
  if (report) unrepresentable = true;
}

void EncodingCMapNameTracker::Track(std::uint32_t implied) {
  if (implied == 0 || conflict) return;
  if (!recorded) {
    collection = implied;
    recorded = true;
  } else if (collection != implied) {
    collection = 0;
    recorded = false;
    conflict = true;
  }
}

bool EncodingCMapNameTracker::ApplyEncodingCMapName(std::string_view name) {
  if (fonts::ApplyPredefinedCMap(name, font)) {
    Track(fonts::GetPredefinedCMapCollection(static_cast<std::uint32_t>(font.predefined_cmap)));
    return true;
  }
  if (name == "Identity-H" || name == "Identity-V") {
    identity_encoding = true;
    font.vertical = name == "Identity-V";
    return true;
  }
  return false;
}

}  // namespace nxpdf::pdf
