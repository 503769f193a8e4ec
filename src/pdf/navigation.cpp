/*
 * Walks the /PageLabels number tree and the /Outlines item lists of a PDF catalog and turns each
 * into a flat vector plus warning texts. Both public functions build a local reader struct, give
 * it the limits and the caller's resolvers, let it recurse, then move the collected entries and
 * warnings out. The readers hold raw pointers to those resolvers, so they must not outlive the
 * call. Depth limits, count limits and sets of object numbers keep the walks finite on looping or
 * huge input.
 */
#include "pdf/navigation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "syntax/text_string.h"

namespace nxpdf::pdf {
namespace {

// Warnings recorded once per key, in the order first given.
struct OnceWarnings {
  // Decides whether a text is new. The key, not the text, is compared, so two call sites that
  // share a key such as "nodes" or "color" produce one entry between them.
  std::set<std::string> keys;
  std::vector<std::string> texts;
  void Add(const std::string& key, const std::string& text) {
    if (keys.insert(key).second) texts.push_back(text);
  }
};

// State of one walk over the number tree. Node handles the tree structure and Nums the key/value
// pairs in a node; both add to the same counters, so the limits apply to the whole tree and not to
// a single branch.
struct PageLabelReader {
  std::uint64_t pageCount = 0;
  std::uint64_t textLimit = 0;
  const ObjectResolver* resolver = nullptr;
  std::uint64_t nodeCount = 0;
  // Counts the pairs examined, including rejected ones, so a long array of bad entries also uses
  // up the limit.
  std::uint64_t rangeCount = 0;
  bool rootIsDictionary = false;
  // Keyed by page index, which yields ranges in page order even when the tree stores its keys
  // unsorted, and exposes duplicate keys.
  std::map<std::uint64_t, PageLabelRange> ranges;
  // Object numbers of the nodes between the root and the current one. Finished nodes are removed,
  // so only a node that is its own ancestor counts as a cycle; one shared by two branches is read
  // twice.
  std::set<std::uint32_t> path;
  OnceWarnings warnings;

  // The argument must not be null, since it is dereferenced at once. A failed lookup becomes null,
  // which callers then handle as a value of the wrong type, so a second, type-specific warning may
  // follow.
  const Object* Resolve(const Object* object) {
    core::Result<const Object*> resolved = (*resolver)(*object);
    if (!resolved) {
      warnings.Add("resolve", "Ignoring an unreadable object in the PDF /PageLabels number tree");
      return nullptr;
    }
    return *resolved;
  }

  // Takes the node unresolved, because the object number needed for cycle detection is lost once a
  // reference is resolved. The kids are visited before the node's own /Nums, so on a duplicate
  // page index the deeper entry wins.
  void Node(const Object& node, std::uint32_t depth) {
    if (depth > kMaxNavigationTreeDepth) {
      warnings.Add("depth", "Ignoring PDF /PageLabels nodes beyond the number-tree depth limit");
      return;
    }
    if (nodeCount > kMaxNavigationTreeNodes - 1) {
      warnings.Add("nodes", "Ignoring PDF /PageLabels nodes beyond the number-tree node limit");
      return;
    }
    // Remembers what this call added to the path. No return lies between the insert and the erase
    // at the end; a new early exit there would leave the number behind and make a later sibling
    // look like a cycle.
    std::optional<std::uint32_t> entered;
    if (const ObjectReference* reference = AsPdfReference(&node)) {
      if (path.contains(reference->object_number)) {
        warnings.Add("cycle", "Ignoring a cycle in the PDF /PageLabels number tree");
        return;
      }
      path.insert(reference->object_number);
      entered = reference->object_number;
    }
    // Counted before the type check, so nodes that turn out not to be dictionaries also use up the
    // limit.
    ++nodeCount;
    const PdfDictionary* dictionary = AsPdfDictionary(Resolve(&node));
    if (dictionary == nullptr) {
      warnings.Add("node-type", "Ignoring a non-dictionary PDF /PageLabels number-tree node");
    } else {
      if (depth == 0) rootIsDictionary = true;
      bool has_kids = false;
      if (const Object* kids = FindPdfDictionaryValue(*dictionary, "Kids")) {
        const PdfArray* array = AsPdfArray(Resolve(kids));
        if (array == nullptr) {
          warnings.Add("kids-type", "Ignoring an invalid /Kids entry in the PDF /PageLabels number tree");
        } else {
          // Set for an empty /Kids array too, which therefore suppresses the empty-node warning
          // below.
          has_kids = true;
          for (const Object& kid : *array) {
            // Leaves the loop once the limit is reached instead of calling Node for every
            // remaining kid just to be turned away.
            if (nodeCount > kMaxNavigationTreeNodes - 1) {
              warnings.Add("nodes", "Ignoring PDF /PageLabels nodes beyond the number-tree node limit");
              break;
            }
            Node(kid, depth + 1);
          }
        }
      }
      const Object* nums = FindPdfDictionaryValue(*dictionary, "Nums");
      if (nums != nullptr) {
        if (const PdfArray* array = AsPdfArray(Resolve(nums))) {
          if (has_kids) warnings.Add("mixed-node", "Reading both /Kids and /Nums from a nonconforming PDF /PageLabels node");
          Nums(*array);
        } else {
          warnings.Add("nums-type", "Ignoring an invalid /Nums entry in the PDF /PageLabels number tree");
        }
      }
      if (nums == nullptr && !has_kids) warnings.Add("empty-node", "Ignoring a PDF /PageLabels node without /Kids or /Nums");
    }
    if (entered) path.erase(*entered);
  }

  // Reads pairs of page index and range dictionary. A bad pair is skipped and the next one still
  // read; only the range limit ends the loop early.
  void Nums(const PdfArray& array) {
    if (array.size() % 2 != 0) warnings.Add("odd-nums", "Ignoring the unpaired final entry in a PDF /PageLabels /Nums array");
    // The condition needs both halves of a pair: with 5 entries, k takes 0 and 1, and the entry at
    // index 4 is never touched.
    for (std::size_t k = 0; 2 * k + 1 < array.size(); ++k) {
      if (rangeCount > kMaxNavigationTreeNodes - 1) {
        warnings.Add("ranges", "Ignoring PDF page-label ranges beyond the range limit");
        return;
      }
      ++rangeCount;
      const Object* key_object = Resolve(&array[2 * k]);
      const Object* key_value = key_object;
      std::optional<std::int64_t> key = AsPdfInteger(key_value);
      // The sign is tested before the cast, as a negative key would otherwise turn into a huge
      // unsigned number. With a page count of 0 no key passes.
      if (!key || *key < 0 || static_cast<std::uint64_t>(*key) >= pageCount) {
        warnings.Add("range-key", "Ignoring an invalid or out-of-range PDF page-label index");
        continue;
      }
      const PdfDictionary* range_dictionary = AsPdfDictionary(Resolve(&array[2 * k + 1]));
      if (range_dictionary == nullptr) {
        warnings.Add("range-value", "Ignoring a non-dictionary PDF page-label range value");
        continue;
      }
      PageLabelRange range;
      range.firstPageIndex = static_cast<std::uint64_t>(*key);
      range.style = Style(*range_dictionary);
      if (const Object* st = FindPdfDictionaryValue(*range_dictionary, "St")) {
        const Object* value = Resolve(st);
        std::optional<std::int64_t> start = AsPdfInteger(value);
        // The bounds keep the narrowing cast exact: 4294967296 would wrap to 0. A rejected value
        // leaves firstNumber at its default of 1.
        if (start && *start >= 1 && *start <= 4294967295LL) {
          range.firstNumber = static_cast<std::uint32_t>(*start);
        } else {
          warnings.Add("start", "Using 1 for an invalid PDF page-label /St value");
        }
      }
      range.prefix = Prefix(*range_dictionary);
      // emplace keeps the entry that was there first. The range has been fully read by then, so a
      // discarded duplicate can still have added style, start or prefix warnings.
      if (!ranges.emplace(range.firstPageIndex, std::move(range)).second) {
        warnings.Add("duplicate-key", "Ignoring a duplicate page index in the PDF /PageLabels number tree");
      }
    }
  }

  // Maps the style name to the code stored in PageLabelRange: 1 decimal, 2 and 3 upper and lower
  // case Roman, 4 and 5 upper and lower case letters, 0 for no number. Case matters, so "R" gives
  // 2 and "r" gives 3.
  std::uint32_t Style(const PdfDictionary& range) {
    const Object* s = FindPdfDictionaryValue(range, "S");
    if (s == nullptr) return 0;
    const std::string* name = AsPdfName(Resolve(s));
    if (name == nullptr) {
      warnings.Add("style-type", "Treating a non-name PDF page-label /S value as no numbering");
      return 0;
    }
    if (*name == "D") return 1;
    if (*name == "R") return 2;
    if (*name == "r") return 3;
    if (*name == "A") return 4;
    if (*name == "a") return 5;
    warnings.Add("style-value", "Treating an unknown PDF page-label /S value as no numbering");
    return 0;
  }

  std::string Prefix(const PdfDictionary& range) {
    const Object* p = FindPdfDictionaryValue(range, "P");
    if (p == nullptr) return {};
    const PdfBytes* bytes = AsPdfString(Resolve(p));
    // The limit applies to the raw bytes, before decoding; a prefix of exactly textLimit bytes is
    // accepted.
    if (bytes != nullptr && bytes->size() <= textLimit) {
      warnings.Add("prefix-mapping",
                   "PDF page-label /P prefixes have no native Word section-numbering equivalent and were omitted");
      return DecodeTextString(*bytes);
    }
    warnings.Add("prefix", "Ignoring an invalid or oversized PDF page-label /P prefix");
    return {};
  }
};

// State of one walk over the outline. Items emits entries in document order, each parent ahead of
// its children, so the level numbers alone are enough to rebuild the tree.
struct OutlineReader {
  std::uint64_t textLimit = 0;
  const ObjectResolver* resolver = nullptr;
  const DestinationResolver* destinationResolver = nullptr;
  // Object numbers seen anywhere in the outline, never removed during the walk. Unlike the path of
  // the label reader, this also stops an item that is reached twice without a loop.
  std::set<std::uint32_t> visited;
  OnceWarnings warnings;
  std::vector<PdfOutlineItem> items;

  const Object* Resolve(const Object* object) {
    core::Result<const Object*> resolved = (*resolver)(*object);
    if (!resolved) {
      warnings.Add("resolve", "Ignoring an unreadable object in the PDF /Outlines tree");
      return nullptr;
    }
    return *resolved;
  }

  // Follows /Next in a loop and recurses only for /First, so a long sibling list costs no stack.
  // For A with child B and sibling C the result is A, B, C with levels 0, 1, 0.
  void Items(const Object& first, std::uint32_t depth) {
    if (depth > kMaxNavigationTreeDepth) {
      warnings.Add("depth", "Ignoring PDF outline items beyond the outline depth limit");
      return;
    }
    const Object* current = &first;
    while (current != nullptr) {
      // Once the list is full, each enclosing call meets this same test on its next round, so the
      // whole recursion unwinds.
      if (items.size() >= kMaxNavigationTreeNodes) {
        warnings.Add("items", "Ignoring PDF outline items beyond the outline item limit");
        return;
      }
      if (const ObjectReference* reference = AsPdfReference(current)) {
        if (!visited.insert(reference->object_number).second) {
          warnings.Add("cycle", "Ignoring a cycle or repeated object in the PDF /Outlines tree");
          return;
        }
      }
      const PdfDictionary* item = AsPdfDictionary(Resolve(current));
      if (item == nullptr) {
        warnings.Add("item-type", "Ignoring a non-dictionary PDF outline item");
        // Ends the sibling chain, as without a dictionary there is no /Next to follow. Items
        // already collected stay.
        return;
      }
      PdfOutlineItem entry;
      entry.level = depth;
      entry.title = Title(*item);
      if (const Object* count = FindPdfDictionaryValue(*item, "Count")) {
        const Object* value = Resolve(count);
        if (std::optional<std::int64_t> number = AsPdfInteger(value)) {
          // A negative count marks a closed item; zero and positive counts leave it open.
          entry.open = *number >= 0;
        } else {
          warnings.Add("count", "Treating an invalid PDF outline /Count as initially open");
        }
      }
      if (const Object* flags = FindPdfDictionaryValue(*item, "F")) {
        const Object* value = Resolve(flags);
        if (std::optional<std::int64_t> number = AsPdfInteger(value); number && *number >= 0) {
          // Bit 0 is italic and bit 1 bold, so 3 sets both. Higher bits are ignored.
          entry.italic = (*number & 1) != 0;
          entry.bold = (*number & 2) != 0;
        } else {
          warnings.Add("flags", "Ignoring an invalid PDF outline /F value");
        }
      }
      entry.color = Color(*item);
      entry.destination = Target(*item);
      // Must come before the recursion to keep parents ahead of their children; entry is moved
      // from here and not used again.
      items.push_back(std::move(entry));
      if (const Object* child = FindPdfDictionaryValue(*item, "First")) Items(*child, depth + 1);
      current = FindPdfDictionaryValue(*item, "Next");
    }
  }

  std::string Title(const PdfDictionary& item) {
    const Object* title = FindPdfDictionaryValue(item, "Title");
    const PdfBytes* bytes = title != nullptr ? AsPdfString(Resolve(title)) : nullptr;
    std::string text;
    if (bytes != nullptr && bytes->size() <= textLimit) text = DecodeTextString(*bytes);
    // Tests the raw size again because an oversized title was not decoded and left text empty,
    // which would otherwise pass as a valid empty title. The decoded size is tested as well, since
    // decoding can lengthen the text.
    if (bytes == nullptr || bytes->size() > textLimit || text.size() > textLimit) {
      warnings.Add("title", "Retaining a PDF outline item with a missing, invalid, or oversized /Title as an empty title");
      return {};
    }
    for (char& c : text) {
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
      // replaced by spaces too.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
    }
    return text;
  }

  std::optional<std::array<std::uint8_t, 3>> Color(const PdfDictionary& item) {
    const Object* c = FindPdfDictionaryValue(item, "C");
    if (c == nullptr) return std::nullopt;
    const PdfArray* array = AsPdfArray(Resolve(c));
    if (array == nullptr || array->size() != 3) {
      warnings.Add("color", "Ignoring an invalid PDF outline /C value");
      return std::nullopt;
    }
    std::array<std::uint8_t, 3> rgb{};
    bool clamped = false;
    for (std::size_t i = 0; i < 3; ++i) {
      std::optional<double> value = AsPdfNumber(Resolve(&(*array)[i]));
      // Rejects NaN and infinity before the clamp, which would let NaN through to lround.
      if (!value || !std::isfinite(*value)) {
        warnings.Add("color", "Ignoring an invalid PDF outline /C value");
        return std::nullopt;
      }
      const double v = std::clamp(*value, 0.0, 1.0);
      clamped = clamped || v != *value;
      // Scales 0..1 to 0..255 with rounding: 0.5 gives 127.5 and so 128, while 1.2 is first
      // clamped to 1.0 and gives 255.
      rgb[i] = static_cast<std::uint8_t>(std::lround(v * 255.0));
    }
    if (clamped) warnings.Add("color-range", "Clamping out-of-range PDF outline /C components");
    return rgb;
  }

  std::optional<OutlineDestination> Destination(const Object& object) {
    std::optional<OutlineDestination> destination = (*destinationResolver)(object);
    if (!destination) warnings.Add("destination", "Retaining a PDF outline item whose /Dest could not be resolved");
    return destination;
  }

  // A /Dest entry takes precedence over /A, even when it cannot be resolved; the action is then
  // not tried. Of the actions, only /GoTo yields a destination.
  std::optional<OutlineDestination> Target(const PdfDictionary& item) {
    if (const Object* dest = FindPdfDictionaryValue(item, "Dest")) return Destination(*dest);
    const Object* a = FindPdfDictionaryValue(item, "A");
    if (a == nullptr) return std::nullopt;
    const PdfDictionary* action = AsPdfDictionary(Resolve(a));
    if (action == nullptr) {
      warnings.Add("action", "Ignoring an invalid PDF outline /A action");
      return std::nullopt;
    }
    const Object* s = FindPdfDictionaryValue(*action, "S");
    const std::string* kind = s != nullptr ? AsPdfName(Resolve(s)) : nullptr;
    if (kind == nullptr || *kind != "GoTo") {
      warnings.Add("unsupported-action",
                   "PDF outline actions other than local /GoTo have no native Word bookmark target and were retained "
                   "as untargeted outline metadata");
      return std::nullopt;
    }
    const Object* d = FindPdfDictionaryValue(*action, "D");
    if (d == nullptr) {
      warnings.Add("action-destination", "Retaining a PDF outline /GoTo action without a usable /D destination");
      return std::nullopt;
    }
    return Destination(*d);
  }
};

}  // namespace

PageLabelNumbering ReadPageLabels(const PdfDictionary& catalog, std::uint64_t page_count, std::uint64_t text_limit,
                                  const ObjectResolver& resolver) {
  PageLabelNumbering result;
  const Object* labels = FindPdfDictionaryValue(catalog, "PageLabels");
  if (labels == nullptr) return result;
  result.present = true;
  PageLabelReader reader;
  reader.pageCount = page_count;
  reader.textLimit = text_limit;
  reader.resolver = &resolver;
  reader.Node(*labels, 0);
  // present says that the catalog has the entry, numbered that its root is a dictionary. A
  // readable tree with no usable range gives numbered true and an empty list.
  result.numbered = reader.rootIsDictionary;
  for (auto& [index, range] : reader.ranges) result.ranges.push_back(std::move(range));
  result.warnings = std::move(reader.warnings.texts);
  return result;
}

PdfOutlines ReadOutlines(const PdfDictionary& catalog, std::uint64_t text_limit, const ObjectResolver& resolver,
                         const DestinationResolver& destination_resolver) {
  PdfOutlines result;
  const Object* outlines = FindPdfDictionaryValue(catalog, "Outlines");
  if (outlines == nullptr) return result;
  result.present = true;
  OutlineReader reader;
  reader.textLimit = text_limit;
  reader.resolver = &resolver;
  reader.destinationResolver = &destination_resolver;
  // Seeds the set with the root, so an item chain that leads back to the outline dictionary is
  // reported as a cycle instead of being read as an item.
  if (const ObjectReference* reference = AsPdfReference(outlines)) reader.visited.insert(reference->object_number);
  const PdfDictionary* root = AsPdfDictionary(reader.Resolve(outlines));
  if (root == nullptr) {
    reader.warnings.Add("root-type", "Ignoring an invalid PDF Catalog /Outlines dictionary");
  } else {
    result.rootValid = true;
    if (const Object* first = FindPdfDictionaryValue(*root, "First")) reader.Items(*first, 0);
  }
  result.items = std::move(reader.items);
  result.warnings = std::move(reader.warnings.texts);
  return result;
}

}  // namespace nxpdf::pdf
