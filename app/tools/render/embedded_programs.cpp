/*
 * Finds a font dictionary by resource name, starting at a page object, and follows it to the
 * stream holding its program. The search climbs to the nearest inherited resources, then walks
 * outwards through nested forms until a font matches both names. Failing that, the first font with
 * the right resource name is used. The outcome is stored in found_ under the page and both names,
 * misses included, so a repeated request touches the document no more.
 */
#include "tools/render/embedded_programs.h"

#include <memory>
#include <set>
#include <vector>

#include "pdf/document.h"
#include "pdf/font_names.h"
#include "syntax/object.h"

namespace nxpdf::tools::render {
namespace {

// Bounds of the search: resource dictionaries visited per font, the depth
// of forms inside forms, parents followed for inherited resources, and the
// largest program read.
constexpr std::size_t kMaxResourceDictionaries = 64;
constexpr int kMaxFormDepth = 4;
constexpr int kMaxParents = 32;
constexpr std::size_t kMaxProgramBytes = 64u << 20;

bool IsName(const pdf::Object* object, std::string_view name) {
  const std::string* value = pdf::AsPdfName(object);
  return value != nullptr && *value == name;
}

}  // namespace

layout::SharedProgram EmbeddedPrograms::Find(std::uint32_t page_object, std::string_view resource_name,
                                             std::string_view pdf_font_name) {
  const auto key = std::make_tuple(page_object, std::string(resource_name), std::string(pdf_font_name));
  if (const auto found = found_.find(key); found != found_.end()) return found->second;
  // The empty entry is made before the search, so every early return below records a miss. The
  // reference stays valid because map nodes don't move.
  layout::SharedProgram& result = found_[key];

  // Turns a failed resolution into null, so that a damaged object counts as absent and the search
  // goes on.
  const auto dictionary = [this](const pdf::Object* object) -> const pdf::PdfDictionary* {
    core::Result<const pdf::PdfDictionary*> resolved = document_.ExpectDictionary(object);
    return resolved ? *resolved : nullptr;
  };
  const pdf::Object page_reference = pdf::Object::MakeReference(page_object, 0);
  const pdf::PdfDictionary* node = dictionary(&page_reference);
  const pdf::PdfDictionary* resources = nullptr;
  // An entry that doesn't resolve to a dictionary is passed over in favour of the parent's. The
  // bound ends the climb when Parent links form a loop.
  for (int k = 0; node != nullptr && resources == nullptr && k < kMaxParents; ++k) {
    if (const pdf::Object* entry = pdf::FindPdfDictionaryValue(*node, "Resources")) resources = dictionary(entry);
    if (resources == nullptr) {
      const pdf::Object* parent = pdf::FindPdfDictionaryValue(*node, "Parent");
      node = parent != nullptr ? dictionary(parent) : nullptr;
    }
  }
  if (resources == nullptr) return result;

  // The page's resources first, then the forms they paint, breadth first.
  std::vector<std::pair<const pdf::PdfDictionary*, int>> queue{{resources, 0}};
  // Forms may share resources or refer back to themselves; each dictionary is queued once, by
  // address.
  std::set<const pdf::PdfDictionary*> seen{resources};
  const pdf::PdfDictionary* by_name = nullptr;
  const pdf::PdfDictionary* font = nullptr;
  for (std::size_t at = 0; at < queue.size() && at < kMaxResourceDictionaries && font == nullptr; ++at) {
    // Copied rather than referenced, since emplace_back below may reallocate the queue.
    const auto [current, depth] = queue[at];
    if (const pdf::PdfDictionary* fonts = dictionary(pdf::FindPdfDictionaryValue(*current, "Font"))) {
      if (const pdf::PdfDictionary* candidate = dictionary(pdf::FindPdfDictionaryValue(*fonts, resource_name))) {
        const std::string* base = pdf::AsPdfName(pdf::FindPdfDictionaryValue(*candidate, "BaseFont"));
        if (base != nullptr && pdf::StripSubsetPrefixAndCommas(*base) == pdf_font_name) {
          font = candidate;
        } else if (by_name == nullptr) {
          // Different forms can use one resource name for different fonts, so a match by name
          // alone is only remembered while the search continues.
          by_name = candidate;
        }
      }
    }
    // Tested after the font lookup: with the page at depth 0, fonts at depth 4 are still examined,
    // but forms inside them are not entered.
    if (depth >= kMaxFormDepth) continue;
    const pdf::PdfDictionary* xobjects = dictionary(pdf::FindPdfDictionaryValue(*current, "XObject"));
    if (xobjects == nullptr) continue;
    for (const auto& [name, value] : *xobjects) {
      const pdf::PdfDictionary* form = dictionary(&value);
      if (form == nullptr || !IsName(pdf::FindPdfDictionaryValue(*form, "Subtype"), "Form")) continue;
      const pdf::PdfDictionary* inner = dictionary(pdf::FindPdfDictionaryValue(*form, "Resources"));
      if (inner != nullptr && seen.insert(inner).second) queue.emplace_back(inner, depth + 1);
    }
  }
  if (font == nullptr) font = by_name;
  if (font == nullptr) return result;

  // A Type0 font is a wrapper whose descriptor sits on its descendant, so the first descendant
  // takes its place here.
  if (IsName(pdf::FindPdfDictionaryValue(*font, "Subtype"), "Type0")) {
    core::Result<const pdf::Object*> descendants =
        document_.ResolveReference(pdf::FindPdfDictionaryValue(*font, "DescendantFonts"));
    const pdf::PdfArray* array = descendants ? pdf::AsPdfArray(*descendants) : nullptr;
    font = array != nullptr && !array->empty() ? dictionary(&array->front()) : nullptr;
    if (font == nullptr) return result;
  }
  const pdf::PdfDictionary* descriptor = dictionary(pdf::FindPdfDictionaryValue(*font, "FontDescriptor"));
  if (descriptor == nullptr) return result;
  for (std::string_view entry : {"FontFile2", "FontFile3", "FontFile"}) {
    core::Result<const pdf::Object*> file = document_.ResolveReference(pdf::FindPdfDictionaryValue(*descriptor, entry));
    const pdf::Stream* stream = file && *file != nullptr ? pdf::AsPdfStream(*file) : nullptr;
    // Only a missing stream moves on to the next entry. The first stream present settles the
    // result, and if it fails to decode, is empty or is too large, the result stays null.
    if (stream == nullptr) continue;
    core::Result<std::vector<std::uint8_t>> bytes = document_.DecodeStream(*stream);
    if (bytes && !bytes->empty() && bytes->size() <= kMaxProgramBytes) {
      result = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    }
    break;
  }
  return result;
}

}  // namespace nxpdf::tools::render
