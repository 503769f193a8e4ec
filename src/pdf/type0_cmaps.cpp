/*
 * Reads how a Type 0 font turns character codes into CIDs, and CIDs into glyph indices, and merges
 * the result into one FontResource. ReadEncoding must run before ReadDescendant, because the
 * tracker it fills decides whether the descendant's character collection is accepted. For an
 * embedded CMap, LoadInheritedEncodingCMap and LoadEncodingCMap call each other along the chain of
 * bases, one guarding depth and cycles and the other merging. Failures in the chain travel up as
 * results and become a single warning in ReadEncoding.
 */
#include "pdf/type0_cmaps.h"

#include <string_view>

#include "fonts/cid_cmap.h"

namespace nxpdf::pdf {

namespace {

// The length test comes first because size() - 2 would wrap for a shorter name and make substr
// throw.
bool EndsWithV(std::string_view name) { return name.size() >= 2 && name.substr(name.size() - 2) == "-V"; }

std::string Prefixed(std::string_view prefix, const std::string& message) {
  std::string text(prefix);
  text += message;
  return text;
}

}  // namespace

void Type0EncodingReader::ReadEncoding(const PdfDictionary& font_dictionary) {
  const Object* entry = FindPdfDictionaryValue(font_dictionary, "Encoding");
  if (entry == nullptr) return;
  auto resolved = document_.ResolveReference(entry, 0);
  if (!resolved) {
    document_.warnings.push_back("Unable to resolve Type 0 font /" + resource_name_ +
                                 " Encoding CMap: " + resolved.message());
    return;
  }
  if (const std::string* name = AsPdfName(resolved.value())) {
    if (EndsWithV(*name)) font_.vertical = true;
    tracker_.ApplyEncodingCMapName(*name);
    return;
  }
  if (AsPdfStream(resolved.value()) != nullptr) {
    // The unresolved entry is passed, not the resolved stream, so that its object number joins
    // active_. A base that leads back to this first CMap is then caught as a cycle.
    auto loaded = LoadInheritedEncodingCMap(*entry, 0);
    if (!loaded) {
      // Bases merged before the failure stay in font_; nothing is rolled back.
      document_.warnings.push_back("Unable to load Type 0 font /" + resource_name_ +
                                   " Encoding CMap: " + loaded.message());
    }
    return;
  }
  document_.warnings.push_back("Type 0 font /" + resource_name_ + " has an invalid Encoding CMap object");
}

// The depth limit also bounds direct objects, which have no object number and so cannot be tracked
// in active_. The font's own CMap is depth 0.
core::Result<void> Type0EncodingReader::LoadInheritedEncodingCMap(const Object& cmap, std::size_t depth) {
  if (depth > kMaxEncodingCMapDepth) {
    return core::MakeErrorResult(core::LimitExceeded, "CMap inheritance exceeds the depth limit");
  }
  const ObjectReference* reference = AsPdfReference(&cmap);
  if (reference == nullptr) return LoadEncodingCMap(cmap, depth);
  // A failed insert means an outer call is still loading this object. That call owns the entry, so
  // it is not erased on this return.
  if (!active_.insert(reference->object_number).second) {
    return core::MakeErrorResult(core::MalformedPdf, "CMap inheritance contains a reference cycle");
  }
  auto resolved = document_.ResolveReference(&cmap, 0);
  core::Result<void> result =
      resolved ? LoadEncodingCMap(*resolved.value(), depth) : core::PropagateError<void>(resolved);
  // Runs after success and failure alike, so active_ holds just the chain in progress and the same
  // CMap can be loaded again later.
  active_.erase(reference->object_number);
  return result;
}

// Merges in a fixed order: collection, base, then this CMap's own data. Because the base is
// already in font_, a code mapped in both takes this CMap's CID: with 32 to 1 in the base and 32
// to 5 here, 5 remains.
core::Result<void> Type0EncodingReader::LoadEncodingCMap(const Object& cmap, std::size_t depth) {
  if (const std::string* name = AsPdfName(&cmap)) {
    if (!tracker_.ApplyEncodingCMapName(*name)) {
      return core::MakeErrorResult(core::Unsupported, "Unsupported CMap base /" + *name);
    }
    return core::MakeValueResult();
  }
  const Stream* stream = AsPdfStream(&cmap);
  if (stream == nullptr) {
    return core::MakeErrorResult(core::MalformedPdf, "CMap base is neither a name nor a stream");
  }
  // Stands in for a stream that has no dictionary, so the lookups below need no null test.
  static const PdfDictionary kEmpty;
  const PdfDictionary& dictionary = stream->dictionary ? *stream->dictionary : kEmpty;
  if (auto info = ReadCidSystemInfo(document_, dictionary)) tracker_.Track(info->collection);

  const Object* use_cmap = FindPdfDictionaryValue(dictionary, "UseCMap");
  if (use_cmap != nullptr) {
    auto base = LoadInheritedEncodingCMap(*use_cmap, depth + 1);
    if (!base) return core::MakeErrorResult(base.code(), Prefixed("Unable to load CMap /UseCMap: ", base.message()));
  }
  auto data = document_.DecodeStream(*stream);
  if (!data) return core::MakeErrorResult(data.code(), Prefixed("Unable to decode CMap stream: ", data.message()));
  auto parsed = fonts::ParseCidCMap(data.value());
  if (!parsed) return core::MakeErrorResult(parsed.code(), Prefixed("Unable to parse CMap stream: ", parsed.message()));
  const fonts::CidCMap& parsed_cmap = parsed.value();

  if (parsed_cmap.usecmap_base) {
    // A base may be named by the dictionary or inside the CMap program, but not by both, since the
    // order of the two would be ambiguous.
    if (use_cmap != nullptr) {
      return core::MakeErrorResult(core::MalformedPdf, "CMap declares both /UseCMap and usecmap");
    }
    if (!tracker_.ApplyEncodingCMapName(*parsed_cmap.usecmap_base)) {
      return core::MakeErrorResult(core::Unsupported, "Unsupported CMap base /" + *parsed_cmap.usecmap_base);
    }
  }
  // A writing mode stated by this CMap overrides the inherited one in both directions. Without
  // one, a CMap can switch vertical writing on but never off, so the base's mode carries over.
  if (parsed_cmap.explicit_wmode) {
    font_.vertical = *parsed_cmap.explicit_wmode != 0;
  } else if (parsed_cmap.vertical != 0) {
    font_.vertical = true;
  }
  // Only ever raised, so that the longest codes of a base can still be read.
  if (parsed_cmap.max_code_length > font_.max_code_length) font_.max_code_length = parsed_cmap.max_code_length;
  for (const auto& [code, cid] : parsed_cmap.mappings) {
    auto found = font_.cmap_mappings.find(code);
    if (found != font_.cmap_mappings.end()) {
      // Overwriting needs no new slot, so the limit, which covers the whole chain, is tested only
      // for new codes.
      found->second = cid;
      continue;
    }
    if (font_.cmap_mappings.size() >= kMaxInheritedCMapEntries) {
      return core::MakeErrorResult(core::LimitExceeded, "Inherited CMap entries exceed the limit");
    }
    font_.cmap_mappings.emplace(code, cid);
  }
  // Tested on the sum before inserting, so the ranges are added in full or not at all. The
  // mappings above are already merged by then.
  if (font_.code_space_ranges.size() + parsed_cmap.codespace_ranges.size() > kMaxInheritedCMapEntries) {
    return core::MakeErrorResult(core::LimitExceeded, "Inherited CMap codespace ranges exceed the limit");
  }
  font_.code_space_ranges.insert(font_.code_space_ranges.end(), parsed_cmap.codespace_ranges.begin(),
                                 parsed_cmap.codespace_ranges.end());
  return core::MakeValueResult();
}

// Settles the collection first and the glyph map second; the two are independent, so a rejected
// collection does not stop the CIDToGIDMap from being read. Exactly one branch below is taken, and
// it either accepts the collection or gives the reason for refusing it.
void Type0EncodingReader::ReadDescendant(const PdfDictionary* descendant, Type0EncodingState& state) {
  std::optional<CidSystemInfo> info;
  if (descendant != nullptr) info = ReadCidSystemInfo(document_, *descendant);
  if (!info) {
    state.collection_problem = "has no usable descendant CIDSystemInfo";
  } else if (info->collection == 0) {
    state.collection_problem =
        "uses unsupported descendant character collection " + info->registry + "-" + info->ordering;
  } else if (tracker_.identity_encoding || (tracker_.recorded && tracker_.collection == info->collection)) {
    // With an identity encoding the codes are CIDs already, so the descendant's collection alone
    // decides. Otherwise the CMap chain must have recorded the same collection.
    state.collection_accepted = true;
    font_.character_collection = static_cast<std::int32_t>(info->collection);
  } else if (tracker_.conflict) {
    state.collection_problem = "has conflicting Encoding CMap CIDSystemInfo collections";
  } else if (tracker_.recorded) {
    state.collection_problem = "combines the " + std::string(fonts::GetCidCollectionName(tracker_.collection)) +
                               " Encoding CMap with incompatible " +
                               std::string(fonts::GetCidCollectionName(info->collection)) +
                               " descendant CIDSystemInfo";
  } else {
    state.collection_problem = "has no supported Encoding CMap character collection";
  }

  if (descendant == nullptr) return;
  const std::string* subtype = AsPdfName(FindPdfDictionaryValue(*descendant, "Subtype"));
  state.cid_font_type2 = subtype != nullptr && *subtype == "CIDFontType2";
  // For other descendants, and when the map is absent, the state keeps its defaults: a usable
  // identity mapping.
  if (!state.cid_font_type2) return;
  const Object* entry = FindPdfDictionaryValue(*descendant, "CIDToGIDMap");
  if (entry == nullptr) return;
  const std::string prefix = "Type 0 font /" + resource_name_;
  auto resolved = document_.ResolveReference(entry, 0);
  if (!resolved) {
    // In every failure case cid_to_gid_identity stays true, so cid_to_gid_usable has to be
    // consulted before it.
    state.cid_to_gid_usable = false;
    document_.warnings.push_back("Unable to resolve CIDToGIDMap for Type 0 font /" + resource_name_ + ": " +
                                 resolved.message());
    return;
  }
  if (const std::string* name = AsPdfName(resolved.value())) {
    if (*name != "Identity") {
      state.cid_to_gid_usable = false;
      document_.warnings.push_back(prefix + " has an unsupported named CIDToGIDMap");
    }
    return;
  }
  const Stream* stream = AsPdfStream(resolved.value());
  if (stream == nullptr) {
    state.cid_to_gid_usable = false;
    document_.warnings.push_back(prefix + " has an invalid CIDToGIDMap object");
    return;
  }
  auto data = document_.DecodeStream(*stream);
  if (!data) {
    state.cid_to_gid_usable = false;
    document_.warnings.push_back("Unable to decode CIDToGIDMap for Type 0 font /" + resource_name_ + ": " +
                                 data.message());
    return;
  }
  const std::vector<std::uint8_t>& bytes = data.value();
  // Each entry takes two bytes, so an odd length cannot be valid, and 131072 bytes are 65536
  // entries, one for each 16-bit CID.
  if (bytes.size() % 2 != 0 || bytes.size() > kMaxCidToGidMapBytes) {
    state.cid_to_gid_usable = false;
    document_.warnings.push_back(prefix + " has a malformed or excessive CIDToGIDMap stream");
    return;
  }
  // Cleared only after all checks have passed. An empty stream also gets here and leaves an
  // explicit table with no entries.
  state.cid_to_gid_identity = false;
  state.cid_to_gid.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < state.cid_to_gid.size(); ++i) {
    // The high byte comes first: CID 3 uses bytes 6 and 7, and the values 1 and 2 there give glyph
    // 1 * 256 + 2 = 258.
    state.cid_to_gid[i] = static_cast<std::uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
  }
}

}  // namespace nxpdf::pdf
