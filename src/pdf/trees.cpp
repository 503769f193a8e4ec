/*
 * Fills a Document from the tree-shaped parts of a PDF and turns its /Info entries into plain
 * text. The tree walkers recurse through Names, Nums, Kids or K, passing along a walk object that
 * holds the counters and the object numbers already met. Name-tree leaves go through
 * IndexNameTreeEntry into the named destinations or the embedded files, structure elements receive
 * positions, and the structure parent tree is copied key by key. ReadInfoDate builds on
 * ReadInfoText and PdfDateToW3cdtf, while ReadInfoTrapped starts from a name object and
 * NormalizeTrappedValue.
 */
#include "pdf/trees.h"

#include <array>
#include <cstdio>

#include "syntax/text_string.h"
#include "pdf/destinations.h"
#include "pdf/document.h"
#include "pdf/reference_path.h"

namespace nxpdf::pdf {
namespace {

// Shared by the name trees and the structure parent tree. The root is depth 0, so 129 levels of
// nodes are accepted.
constexpr std::uint32_t kMaxTreeDepth = 128;
// Measured on the raw string object, before it is decoded.
constexpr std::size_t kMaxInfoTextBytes = 1048576;

std::string WarnLimit(const NameTreeWalk& walk) {
  return "Ignoring PDF " + walk.label + " name-tree entries beyond the traversal limit";
}

// The first defect of a walk, whatever its kind, uses up the single warning; later ones in the
// same walk are dropped. A badly damaged tree therefore cannot flood the document's warnings.
void WarnOnce(NameTreeWalk& walk, std::string message) {
  if (walk.warned) return;
  walk.warned = true;
  walk.document->warnings.push_back(std::move(message));
}

}  // namespace

// The budget grows with the file, because a larger file can hold more real nodes. With 10 xref
// entries and 800 bytes it is 10 + 100 + 16 = 126 visits. The constant leaves some visits even to
// a tiny file with an empty xref.
std::uint64_t TreeVisitLimit(const Document& document) {
  return document.xref().size() + document.file_bytes().size() / 8 + 16;
}

// Each call starts with fresh counters, path and warning flag, so the limits and the single
// warning apply to one tree and not to the whole document.
void WalkNameTree(Document& document, const Object& root, bool destination_tree, std::string_view label) {
  NameTreeWalk walk;
  walk.document = &document;
  walk.label = std::string(label);
  walk.destination_tree = destination_tree;
  TraverseNameTree(walk, root, 0);
}

// Recurses depth first and returns nothing: a bad node loses only its own subtree, and its
// siblings are still read. Entries indexed before a limit is reached are kept.
void TraverseNameTree(NameTreeWalk& walk, const Object& node, std::uint32_t depth) {
  Document& document = *walk.document;
  // Once a counter is full, every remaining call ends here at once, so the recursion unwinds
  // quickly without reading more nodes.
  if (depth > kMaxTreeDepth || walk.nodes >= kMaxNameTreeNodes || walk.entries >= kMaxNameTreeEntries) {
    WarnOnce(walk, WarnLimit(walk));
    return;
  }
  ++walk.nodes;
  // The entry is a local that lives until this call returns, so the node stays on the path while
  // its Kids are walked below. Moving it into an inner scope would let a kid that points back here
  // go unnoticed as a cycle.
  ReferencePathEntry entry(walk.path, node);
  if (entry.cycle()) {
    WarnOnce(walk, "Ignoring a cycle in the PDF " + walk.label + " name tree");
    return;
  }
  core::Result<const PdfDictionary*> dictionary = document.ExpectDictionary(&node);
  if (!dictionary) {
    WarnOnce(walk, "Ignoring an invalid PDF " + walk.label + " name-tree node");
    return;
  }
  const PdfDictionary& node_dictionary = **dictionary;

  // Names and Kids are not exclusive here: a node that has both gets its own leaves indexed first,
  // then its children.
  if (const Object* names = FindPdfDictionaryValue(node_dictionary, "Names")) {
    core::Result<const Object*> resolved = document.ResolveReference(names, 0);
    const PdfArray* array = resolved ? AsPdfArray(*resolved) : nullptr;
    if (array != nullptr && array->size() >= 2) {
      // Names holds key and value in turn. The condition needs both halves of a pair, so an array
      // of 5 items yields k = 0 and 1 and the lone fifth item is ignored.
      for (std::size_t k = 0; 2 * k + 1 < array->size(); ++k) {
        if (walk.entries >= kMaxNameTreeEntries) {
          // A full tree stops inside a Names array: say so, once per walk.
          WarnOnce(walk, WarnLimit(walk));
          break;
        }
        core::Result<const Object*> key = document.ResolveReference(&(*array)[2 * k], 0);
        const PdfBytes* key_bytes = key ? AsPdfString(*key) : nullptr;
        // A pair whose key is not a string is passed over silently and does not count against the
        // entry limit.
        if (key_bytes == nullptr) continue;
        // The value is handed on unresolved, so a reference stays a reference in the index and the
        // target need not be loaded now.
        IndexNameTreeEntry(document, *key_bytes, (*array)[2 * k + 1], walk.destination_tree);
        ++walk.entries;
      }
    }
  }
  if (const Object* kids = FindPdfDictionaryValue(node_dictionary, "Kids")) {
    core::Result<const Object*> resolved = document.ResolveReference(kids, 0);
    if (const PdfArray* array = resolved ? AsPdfArray(*resolved) : nullptr) {
      for (const Object& kid : *array) TraverseNameTree(walk, kid, depth + 1);
    }
  }
}

// Two spellings are indexed so that a lookup by either one finds the entry. Oversized keys are
// dropped without a warning.
void IndexNameTreeEntry(Document& document, const PdfBytes& key, const Object& value, bool destination_tree) {
  if (key.size() > 65536) return;
  std::string first = ConvertTextStringToUtf8(key);
  std::string second = pdf::DecodeTextString(key);
  // Compared before the moves below, which leave both strings unspecified.
  const bool differs = first != second;
  if (destination_tree) {
    AddNamedDestination(document, std::move(first), &value);
    if (differs) AddNamedDestination(document, std::move(second), &value);
  } else {
    IndexEmbeddedFileName(document, std::move(first), value);
    if (differs) IndexEmbeddedFileName(document, std::move(second), value);
  }
}

void IndexEmbeddedFileName(Document& document, std::string name, const Object& file_specification) {
  // The converted name is measured again, since its length can differ from that of the raw key.
  if (name.empty() || name.size() > 65536) return;
  auto found = document.embedded_files.find(name);
  if (found != document.embedded_files.end()) {
    // Replacing comes before the size test, so a full map still takes new values for names it
    // already has; only new names are refused.
    found->second = file_specification;
    return;
  }
  if (document.embedded_files.size() >= kMaxEmbeddedFileNames) return;
  document.embedded_files.emplace(std::move(name), file_specification);
}

// Expects an element, or an array of elements, as the K entry holds them. A dictionary without S
// is skipped together with its kids, so the structure tree root itself would order nothing. Arrays
// use up depth too: when each K is an array, elements sit at depths 0, 2, 4 and so on, and a limit
// of 64 reaches 33 nested elements.
void OrderStructureElements(StructureOrderWalk& walk, const Object& node, std::uint32_t depth) {
  Document& document = *walk.document;
  auto& order = document.structure_element_order;
  auto warn_limit = [&] {
    if (walk.warned) return;
    walk.warned = true;
    document.warnings.push_back("Ignoring PDF structure elements beyond the traversal limit");
  };
  // This test comes before the node is marked as visited, so an element met too deep can still be
  // ordered if a shorter path reaches it later.
  if (depth > kMaxStructureOrderDepth || order.size() >= kMaxStructureElements) {
    warn_limit();
    return;
  }
  // An element reached twice (a cycle, or one shared by several parents)
  // is ordered once, where it is first met.
  const ObjectReference* reference = AsPdfReference(&node);
  // Only references have an object number to remember. Direct nodes are walked each time they are
  // met and rely on the depth and size limits.
  if (reference != nullptr && !walk.visited.insert(reference->object_number).second) return;
  core::Result<const Object*> resolved = document.ResolveReference(&node, 0);
  if (resolved) {
    if (const PdfArray* array = AsPdfArray(*resolved)) {
      for (const Object& element : *array) {
        // A full index stops the walk here; the elements left unnumbered
        // are reported like those beyond the depth limit.
        if (order.size() >= kMaxStructureElements) {
          warn_limit();
          break;
        }
        OrderStructureElements(walk, element, depth + 1);
      }
    } else if (const PdfDictionary* dictionary = AsPdfDictionary(*resolved);
               dictionary != nullptr && FindPdfDictionaryValue(*dictionary, "S") != nullptr) {
      // The index is keyed by object number, so a direct element gets no position, yet its kids
      // are still walked. An element already in the index keeps its old position and does not use
      // up the next one.
      if (reference != nullptr && order.find(reference->object_number) == order.end()) {
        order.emplace(reference->object_number, walk.next_position++);
      }
      if (const Object* kids = FindPdfDictionaryValue(*dictionary, "K")) {
        OrderStructureElements(walk, *kids, depth + 1);
      }
    }
  }
}

// Stops at the first error and hands it up through every level, but keys stored before that point
// remain in the document. Nums or Kids that cannot be read as arrays are merely skipped, whereas a
// kid that is not a dictionary fails the walk.
core::Result<void> ReadParentTreeNode(ParentTreeWalk& walk, const Object& node, std::uint32_t depth) {
  Document& document = *walk.document;
  if (depth > kMaxTreeDepth) {
    return core::MakeErrorResult(core::LimitExceeded, "PDF structure parent number tree exceeds the depth limit");
  }
  // A node reached through several parents is read again each time; the
  // budget keeps shared subtrees from making the walk exponential.
  if (++walk.visits > TreeVisitLimit(document)) {
    return core::MakeErrorResult(core::LimitExceeded, "PDF structure parent number tree exceeds the visit limit");
  }
  ReferencePathEntry entry(walk.path, node);
  if (entry.cycle()) {
    return core::MakeErrorResult(core::MalformedPdf, "Cycle detected in PDF structure parent number tree");
  }
  core::Result<const PdfDictionary*> dictionary = document.ExpectDictionary(&node);
  if (!dictionary) return core::PropagateError<void>(dictionary);
  const PdfDictionary& node_dictionary = **dictionary;
  if (const Object* nums = FindPdfDictionaryValue(node_dictionary, "Nums")) {
    core::Result<const Object*> resolved = document.ResolveReference(nums, 0);
    const PdfArray* array = resolved ? AsPdfArray(*resolved) : nullptr;
    if (array != nullptr && array->size() >= 2) {
      auto& tree = document.structure_parent_tree;
      for (std::size_t k = 0; 2 * k + 1 < array->size(); ++k) {
        core::Result<const Object*> key_value = document.ResolveReference(&(*array)[2 * k], 0);
        std::optional<std::int64_t> key = key_value ? AsPdfInteger(*key_value) : std::nullopt;
        // Pairs with a negative or non-integer key are ignored and do not fail the tree.
        if (!key || *key < 0) continue;
        auto found = tree.find(*key);
        // A repeated key takes the later value and needs no new slot, so the entry limit can only
        // be hit by a new key.
        if (found != tree.end()) {
          found->second = (*array)[2 * k + 1];
        } else if (tree.size() >= kMaxParentTreeKeys) {
          return core::MakeErrorResult(core::LimitExceeded, "PDF structure parent number tree exceeds the entry limit");
        } else {
          tree.emplace(*key, (*array)[2 * k + 1]);
        }
      }
    }
  }
  if (const Object* kids = FindPdfDictionaryValue(node_dictionary, "Kids")) {
    core::Result<const Object*> resolved = document.ResolveReference(kids, 0);
    if (const PdfArray* array = resolved ? AsPdfArray(*resolved) : nullptr) {
      for (const Object& kid : *array) {
        core::Result<void> child = ReadParentTreeNode(walk, kid, depth + 1);
        if (!child) return child;
      }
    }
  }
  return core::MakeValueResult();
}

// An absent dictionary or key gives no value and no warning; only an entry that exists but cannot
// be used is reported.
std::optional<std::string> ReadInfoText(const PdfDictionary* info, Document& document, std::string_view key) {
  if (info == nullptr) return std::nullopt;
  const Object* entry = FindPdfDictionaryValue(*info, key);
  if (entry == nullptr) return std::nullopt;
  const std::string key_text(key);
  core::Result<const Object*> resolved = document.ResolveReference(entry, 0);
  if (!resolved) {
    document.warnings.push_back("Unable to read PDF /Info /" + key_text + ": " + resolved.message());
    return std::nullopt;
  }
  // A null value, or a reference to an object the file lacks, is no entry.
  if (*resolved == nullptr || (*resolved)->IsNull()) return std::nullopt;
  if (const PdfBytes* text = AsPdfString(*resolved)) {
    if (text->size() <= kMaxInfoTextBytes) return pdf::DecodeTextString(*text);
    document.warnings.push_back("PDF /Info /" + key_text + " exceeds the metadata text limit and was ignored");
    return std::nullopt;
  }
  document.warnings.push_back("PDF /Info /" + key_text + " is not a text string and was ignored");
  return std::nullopt;
}

std::string ReadInfoDate(const PdfDictionary* info, Document& document, std::string_view key) {
  std::optional<std::string> text = ReadInfoText(info, document, key);
  // ReadInfoText has already reported a defect if there was one, so a second warning here would be
  // a duplicate.
  if (!text) return {};
  if (std::optional<std::string> date = PdfDateToW3cdtf(*text)) return std::move(*date);
  document.warnings.push_back("PDF /Info /" + std::string(key) + " is not a valid ISO 32000 date and was ignored");
  return {};
}

std::string ReadInfoTrapped(const PdfDictionary* info, Document& document) {
  if (info == nullptr) return {};
  const Object* entry = FindPdfDictionaryValue(*info, "Trapped");
  if (entry == nullptr) return {};
  core::Result<const Object*> resolved = document.ResolveReference(entry, 0);
  if (!resolved) {
    document.warnings.push_back("Unable to read PDF /Info /Trapped: " + resolved.message());
    return {};
  }
  // Trapped is a name object, not a text string, which is why this function does not go through
  // ReadInfoText.
  if (const std::string* name = AsPdfName(*resolved)) {
    if (std::optional<std::string> value = NormalizeTrappedValue(*name)) return std::move(*value);
    document.warnings.push_back("PDF /Info /Trapped is not /True, /False, or /Unknown and was ignored");
    return {};
  }
  document.warnings.push_back("PDF /Info /Trapped is not a name and was ignored");
  return {};
}

namespace {

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to lie in 1 to 12, because it is used as an array index.
int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Writes the value only on success, so a caller's default survives a failed read. A position at or
// past the end simply fails.
bool TwoDigits(std::string_view text, std::size_t at, int& value) {
  if (at + 2 > text.size()) return false;
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  value = (a - '0') * 10 + (b - '0');
  return true;
}

}  // namespace

// Parses the fields from left to right, checks them, reads the zone, then shifts to UTC. For
// example, D:20240301003000+01'00' gives 00:30 on 1 March 2024 with an offset of 60 minutes; 30 -
// 60 = -30 becomes 1410 on the day before, so the result is 2024-02-29T23:30:00Z.
std::optional<std::string> PdfDateToW3cdtf(std::string_view text) {
  if (text.size() >= 2 && text.substr(0, 2) == "D:") text.remove_prefix(2);
  if (text.size() < 4) return std::nullopt;
  int year = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    year = year * 10 + (text[i] - '0');
  }
  if (year == 0) return std::nullopt;
  // Fields left out keep these defaults, so "2024" becomes 2024-01-01T00:00:00, without a zone
  // mark.
  int fields[5] = {1, 1, 0, 0, 0};  // month, day, hour, minute, second
  std::size_t at = 4;
  for (int f = 0; f < 5 && at < text.size(); ++f) {
    const char c = text[at];
    // The zone may follow any field, not just the seconds: "2023+02" is midnight on 1 January at
    // +02, hence 2022-12-31T22:00:00Z.
    if (c == '+' || c == '-' || c == 'Z' || c == 'z') break;
    if (!TwoDigits(text, at, fields[f])) return std::nullopt;
    at += 2;
  }
  int month = fields[0], day = fields[1], hour = fields[2], minute = fields[3], second = fields[4];
  // The month is tested before DaysInMonth runs, and the short-circuit keeps a bad month from
  // indexing outside its table.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  bool zoned = false;
  int offset_minutes = 0;
  if (at < text.size()) {
    const char c = text[at];
    if (c == 'Z' || c == 'z') {
      // ISO 32000 lets the offset fields follow Z; many producers write a
      // zero offset there (Z00'00'), which is still UTC.
      std::string_view rest = text.substr(at + 1);
      if (!rest.empty() && rest != "00" && rest != "00'" && rest != "00'00" && rest != "00'00'") {
        return std::nullopt;
      }
      zoned = true;
    } else if (c == '+' || c == '-') {
      int zone_hours = 0;
      int zone_minutes = 0;
      std::size_t z = at + 1;
      if (!TwoDigits(text, z, zone_hours) || zone_hours > 23) return std::nullopt;
      z += 2;
      // "+HH'" (an apostrophe with no minutes) is the form ISO 32000 gives.
      if (z + 1 == text.size() && text[z] == '\'') ++z;
      if (z < text.size()) {
        // Both apostrophes are optional, so +0530, +05'30 and +05'30' all give 330 minutes.
        // Anything left after the second one makes the date invalid.
        if (text[z] == '\'') ++z;
        if (!TwoDigits(text, z, zone_minutes) || zone_minutes > 59) return std::nullopt;
        z += 2;
        if (z < text.size() && text[z] == '\'') ++z;
        if (z != text.size()) return std::nullopt;
      }
      zoned = true;
      offset_minutes = (zone_hours * 60 + zone_minutes) * (c == '+' ? 1 : -1);
    } else {
      return std::nullopt;
    }
  }
  if (zoned && offset_minutes != 0) {
    // Local time minus the offset, carried across days, months and years.
    int total = hour * 60 + minute - offset_minutes;
    int day_shift = 0;
    // The time of day and the offset are each at most 1439 minutes, so this loop or the next one
    // runs at most once and the date moves by one day at most.
    while (total < 0) {
      total += 1440;
      --day_shift;
    }
    while (total >= 1440) {
      total -= 1440;
      ++day_shift;
    }
    hour = total / 60;
    minute = total % 60;
    for (; day_shift < 0; ++day_shift) {
      if (--day < 1) {
        if (--month < 1) {
          month = 12;
          --year;
        }
        // Stepping back from 1 January of year 1 reaches year 0. The length of a month in year 1
        // stands in there, and the range test below then rejects the date.
        day = DaysInMonth(year < 1 ? 1 : year, month);
      }
    }
    for (; day_shift > 0; --day_shift) {
      if (++day > DaysInMonth(year, month)) {
        day = 1;
        if (++month > 12) {
          month = 1;
          ++year;
        }
      }
    }
    // Four parsed digits already lie in 1 to 9999, so only the shift can leave that range, as
    // 9999-12-31 does with a negative offset late in the day.
    if (year < 1 || year > 9999) return std::nullopt;
  }
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%s", year, month, day, hour, minute, second,
                zoned ? "Z" : "");
  return std::string(buffer);
}

std::optional<std::string> NormalizeTrappedValue(std::string_view name) {
  // PDF names may carry such characters through escapes, so they are trimmed at both ends before
  // comparing.
  auto trimmed = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
  while (!name.empty() && trimmed(name.front())) name.remove_prefix(1);
  while (!name.empty() && trimmed(name.back())) name.remove_suffix(1);
  std::string lower(name);
  // Lowercases ASCII letters by hand, so the result does not depend on the locale: " TRUE" becomes
  // "true" and matches.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "true") return "True";
  if (lower == "false") return "False";
  if (lower == "unknown") return "Unknown";
  return std::nullopt;
}

}  // namespace nxpdf::pdf
