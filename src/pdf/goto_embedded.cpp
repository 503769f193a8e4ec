/*
 * Follows the chain of target dictionaries of a GoToE action through documents embedded in one
 * another and returns either a destination in the root document or the embedded file it ends at.
 * ResolveGoToETarget keeps the current path as a stack of contexts with the root at the bottom: a
 * child step reads an embedded file and pushes it, a parent step pops. The target dictionaries and
 * their selectors are resolved in the root document, but looked up in the document on top of the
 * stack. A child is opened only when a further step descends from it, and a byte budget shared by
 * the whole walk bounds what is read.
 */
#include "pdf/goto_embedded.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "base/unicode.h"
#include "pdf/attachment_names.h"
#include "syntax/text_string.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;

constexpr std::string_view kPdfHeader = "%PDF-";

core::ErrorResult Malformed(const char* message) { return MakeErrorResult(core::MalformedPdf, message); }

// The error code of the failed result is kept and only the message gains context, so an exceeded
// limit further down is still reported as one.
template <typename T>
core::ErrorResult Prefixed(const core::Result<T>& failed, std::string_view prefix) {
  return MakeErrorResult(failed.code(), std::string(prefix) + failed.message());
}

// A selector string's decoded text first, then its raw UTF-8 conversion
// when that differs: name trees file keys under both forms.
template <typename Map>
typename Map::const_iterator FindBySelectorText(const Map& map, const PdfBytes& selector) {
  // The second conversion is looked up only if it differs from the first. A miss returns the end
  // of the map passed in, which callers compare with their own map's end.
  const std::string decoded = DecodeTextString(selector);
  if (auto found = map.find(decoded); found != map.end()) return found;
  const std::string raw = ConvertTextStringToUtf8(selector);
  if (raw != decoded) return map.find(raw);
  return map.end();
}

// The page named by /P of a child target, in the current document.
core::Result<const Object*> SelectTargetPage(Document& root, Document& current, const Object& selector) {
  core::Result<const Object*> resolved = root.ResolveReference(&selector, 0);
  if (!resolved) return Prefixed(resolved, "PDF GoToE has an invalid page selector");
  const std::vector<Object>& pages = current.navigation_page_index;
  if (std::optional<std::int64_t> index = AsPdfInteger(*resolved)) {
    // An integer selects by zero-based position. The sign is tested before the cast, which would
    // otherwise turn -1 into a huge unsigned index.
    if (*index < 0 || static_cast<std::uint64_t>(*index) >= pages.size()) {
      return Malformed("PDF GoToE page selector is out of range");
    }
    return MakeValueResult(&pages[static_cast<std::size_t>(*index)]);
  }
  const PdfBytes* name = AsPdfString(*resolved);
  if (name == nullptr) return Malformed("PDF GoToE page selector is not an integer or string");
  if (name->size() > kMaxGoToESelectorBytes) {
    return MakeErrorResult(core::LimitExceeded, "PDF GoToE named page selector exceeds the limit");
  }
  auto found = FindBySelectorText(current.named_destinations, *name);
  if (found == current.named_destinations.end()) return Malformed("PDF GoToE names a missing target page");
  // A named destination stores the object number of its page, so the matching entry is found by
  // comparing references. A page entry that is not a reference cannot match and is passed over.
  for (const Object& page : pages) {
    const ObjectReference* reference = AsPdfReference(&page);
    if (reference != nullptr && reference->object_number == found->second.page) return MakeValueResult(&page);
  }
  return Malformed("PDF GoToE named page does not resolve to a page object");
}

// The file attachment annotation named by /A on the page, in the current
// document; its file specification.
core::Result<const Object*> SelectTargetAnnotation(Document& root, Document& current, const Object& page,
                                                   const Object& selector) {
  const PdfArray* annotations = nullptr;
  if (core::Result<const PdfDictionary*> page_dictionary = current.ExpectDictionary(&page)) {
    core::Result<const Object*> annots =
        current.ResolveReference(FindPdfDictionaryValue(**page_dictionary, "Annots"), 0);
    // A missing, unresolvable or wrongly typed /Annots ends in the same null pointer and so in the
    // same error.
    annotations = annots && *annots != nullptr ? AsPdfArray(*annots) : nullptr;
  }
  if (annotations == nullptr) return Malformed("PDF GoToE target page has no usable annotation array");

  core::Result<const Object*> resolved = root.ResolveReference(&selector, 0);
  if (!resolved) return Prefixed(resolved, "PDF GoToE has an invalid annotation selector");
  const Object* chosen = nullptr;
  if (std::optional<std::int64_t> index = AsPdfInteger(*resolved)) {
    if (*index < 0 || static_cast<std::uint64_t>(*index) >= annotations->size()) {
      return Malformed("PDF GoToE annotation selector is out of range");
    }
    chosen = &(*annotations)[static_cast<std::size_t>(*index)];
  } else if (const PdfBytes* name = AsPdfString(*resolved)) {
    if (name->size() > kMaxGoToESelectorBytes) {
      return MakeErrorResult(core::LimitExceeded, "PDF GoToE annotation name exceeds the limit");
    }
    const std::string raw = ConvertTextStringToUtf8(*name);
    const std::string decoded = DecodeTextString(*name);
    // The scan is capped, since each entry may cost two reference lookups and two text
    // conversions. It stops at the first match, so among annotations sharing a name the earliest
    // wins.
    const std::size_t scanned = std::min(annotations->size(), kMaxGoToEAnnotationScan);
    for (std::size_t i = 0; i < scanned && chosen == nullptr; ++i) {
      core::Result<const Object*> element = current.ResolveReference(&(*annotations)[i], 0);
      const PdfDictionary* annotation = element && *element != nullptr ? AsPdfDictionary(*element) : nullptr;
      // Broken entries, and below those without a usable /NM, are skipped so that one bad
      // annotation does not hide a later match.
      if (annotation == nullptr) continue;
      core::Result<const Object*> nm = current.ResolveReference(FindPdfDictionaryValue(*annotation, "NM"), 0);
      const PdfBytes* bytes = nm && *nm != nullptr ? AsPdfString(*nm) : nullptr;
      if (bytes == nullptr || bytes->size() > kMaxGoToESelectorBytes) continue;
      if (ConvertTextStringToUtf8(*bytes) == raw || DecodeTextString(*bytes) == decoded) chosen = &(*annotations)[i];
    }
    if (chosen == nullptr) {
      // Past the cap, a miss does not prove that the name is absent, so it is reported as a limit
      // and not as a missing annotation.
      if (annotations->size() > kMaxGoToEAnnotationScan) {
        return MakeErrorResult(core::LimitExceeded, "PDF GoToE annotation-name search exceeds the per-page limit");
      }
      return Malformed("PDF GoToE names a missing file-attachment annotation");
    }
  } else {
    return Malformed("PDF GoToE annotation selector is not an integer or string");
  }

  // `chosen` is the raw array element, so it is resolved here for both ways of selecting. A
  // failure leaves `annotation` null and falls through to the file-attachment error.
  core::Result<const Object*> annotation_object = current.ResolveReference(chosen, 0);
  const PdfDictionary* annotation =
      annotation_object && *annotation_object != nullptr ? AsPdfDictionary(*annotation_object) : nullptr;
  const std::string* subtype_name = nullptr;
  if (annotation != nullptr) {
    core::Result<const Object*> subtype = current.ResolveReference(FindPdfDictionaryValue(*annotation, "Subtype"), 0);
    subtype_name = subtype && *subtype != nullptr ? AsPdfName(*subtype) : nullptr;
  }
  const Object* file_specification = annotation != nullptr ? FindPdfDictionaryValue(*annotation, "FS") : nullptr;
  if (subtype_name == nullptr || *subtype_name != "FileAttachment" || file_specification == nullptr) {
    return Malformed("PDF GoToE target annotation is not a file attachment");
  }
  return MakeValueResult(file_specification);
}

// A child step from the last document of the chain: selects the embedded
// file, reads it within what is left of the budget and appends its context.
core::Result<void> DescendToChild(std::vector<GoToETargetContext>& chain, Document& root,
                                  const PdfDictionary& target, std::uint64_t budget, std::uint64_t& used) {
  // What is left of the budget, held at 0 if more has been used. With a budget of 100 and a first
  // child of 60 bytes, the next may have 40, even after a parent step, because popping a context
  // gives nothing back.
  const std::uint64_t remaining = budget - std::min(budget, used);
  core::Result<Document*> opened = OpenGoToETargetContext(chain.back(), std::max<std::uint64_t>(remaining, 1));
  if (!opened) return core::PropagateError<void>(opened);
  Document& current = **opened;
  // Must come before the lookups below, which search the embedded files, named destinations and
  // pages of `current`.
  if (core::Result<void> indexed = current.PrepareNavigationIndex(); !indexed) {
    return Prefixed(indexed, "Unable to index a PDF GoToE target document: ");
  }

  const Object* file_specification = nullptr;
  const Object* n = FindPdfDictionaryValue(target, "N");
  const Object* p = FindPdfDictionaryValue(target, "P");
  const Object* a = FindPdfDictionaryValue(target, "A");
  // The two ways of selecting exclude each other: /N looks in the embedded files by name, while /P
  // and /A together lead to an attachment annotation on a page.
  if (n != nullptr) {
    if (p != nullptr || a != nullptr) {
      return Malformed("PDF GoToE child target mixes name-tree and annotation selectors");
    }
    core::Result<const Object*> name_object = root.ResolveReference(n, 0);
    const PdfBytes* name = name_object && *name_object != nullptr ? AsPdfString(*name_object) : nullptr;
    if (name == nullptr || name->size() > kMaxGoToESelectorBytes) {
      return Malformed("PDF GoToE child target has an invalid embedded-file name");
    }
    auto found = FindBySelectorText(current.embedded_files, *name);
    if (found == current.embedded_files.end()) return Malformed("PDF GoToE names a missing embedded file");
    file_specification = &found->second;
  } else {
    if (p == nullptr || a == nullptr) return Malformed("PDF GoToE child annotation target requires P and A selectors");
    core::Result<const Object*> page = SelectTargetPage(root, current, *p);
    if (!page) return core::PropagateError<void>(page);
    core::Result<const Object*> annotation = SelectTargetAnnotation(root, current, **page, *a);
    if (!annotation) return core::PropagateError<void>(annotation);
    file_specification = *annotation;
  }

  core::Result<EmbeddedFile> file = ReadEmbeddedFile(current, *file_specification, remaining);
  if (!file) return Prefixed(file, "Unable to read a PDF GoToE embedded target: ");
  if (!ContainsPdfHeader(file->bytes)) return Malformed("PDF GoToE embedded target does not contain a PDF document");
  used += file->bytes.size();
  // The child is stored as bytes only. OpenGoToETargetContext turns it into a document if another
  // child step starts from it; otherwise FinishGoToETarget hands the bytes on unopened.
  GoToETargetContext child;
  child.payload = std::move(file.value());
  chain.push_back(std::move(child));
  return MakeValueResult();
}


}  // namespace

core::Result<EmbeddedGoToTarget> ResolveGoToETarget(Document& root, const Object& destination, const Object& target,
                                                   std::uint64_t budget) {
  // The first context borrows the root through a plain pointer and owns nothing. It is never
  // popped, so `chain.back()` is valid throughout the walk.
  std::vector<GoToETargetContext> chain(1);
  chain.front().document = &root;
  std::set<std::uint32_t> visited;
  std::uint64_t used = 0;
  const Object* current = &target;
  for (std::uint32_t steps = 0;;) {
    // Catches a /T chain that returns to an indirect dictionary already seen. Direct dictionaries
    // have no object number to record; for them the step limit below bounds the walk.
    if (const ObjectReference* reference = AsPdfReference(current);
        reference != nullptr && !visited.insert(reference->object_number).second) {
      return Malformed("Cycle detected in PDF GoToE target dictionaries");
    }
    core::Result<const PdfDictionary*> dictionary = root.ExpectDictionary(current);
    if (!dictionary) return MakeErrorResult(dictionary.code(), "PDF GoToE has an invalid target dictionary");
    const Object* relationship = FindPdfDictionaryValue(**dictionary, "R");
    if (relationship == nullptr) return Malformed("PDF GoToE target has no relationship");
    core::Result<const Object*> resolved = root.ResolveReference(relationship, 0);
    const std::string* name = resolved && *resolved != nullptr ? AsPdfName(*resolved) : nullptr;
    if (name == nullptr) return Malformed("PDF GoToE target has an invalid relationship");
    if (*name == "P") {
      // Refusing the step here is what keeps the root context in the chain.
      if (chain.size() == 1) return Malformed("PDF GoToE target attempts to move above the root document");
      chain.pop_back();
    } else if (*name == "C") {
      core::Result<void> child = DescendToChild(chain, root, **dictionary, budget, used);
      if (!child) return core::PropagateError<EmbeddedGoToTarget>(child);
    } else {
      return Malformed("PDF GoToE target relationship is neither child nor parent");
    }
    const Object* next = FindPdfDictionaryValue(**dictionary, "T");
    if (next == nullptr) return FinishGoToETarget(chain, root, destination);
    // Counts the /T links, not the dictionaries. If the limit were 2, three dictionaries would be
    // processed and the third link refused.
    if (++steps > kMaxGoToETargetSteps) {
      return MakeErrorResult(core::LimitExceeded, "PDF GoToE target chain exceeds the traversal depth limit");
    }
    current = next;
  }
}

// Opens a context on first use and returns the same document on later calls. The root, whose
// pointer is set from the start, takes the first return.
core::Result<Document*> OpenGoToETargetContext(GoToETargetContext& context, std::uint64_t memory_limit) {
  if (context.document != nullptr) return MakeValueResult(context.document);
  if (!context.payload || context.payload->bytes.empty()) {
    return Malformed("PDF GoToE target context has no document payload");
  }
  // The bytes move into the document, so from here on they must be taken from it and not from the
  // payload. The payload's name, type and description stay where they are.
  core::Result<Document> opened = OpenDocument(std::move(context.payload->bytes), memory_limit, {}, {}, {}, nullptr);
  if (!opened) return Prefixed(opened, "Unable to open an intermediate PDF GoToE target: ");
  // The document lives on the heap so that `context.document` stays valid when the chain's vector
  // grows and moves its contexts.
  context.owned_document = std::make_unique<Document>(std::move(opened.value()));
  context.document = context.owned_document.get();
  return MakeValueResult(context.document);
}

core::Result<EmbeddedGoToTarget> FinishGoToETarget(std::vector<GoToETargetContext>& chain, Document& root,
                                                   const Object& destination) {
  EmbeddedGoToTarget result;
  // A single context means the parent steps led back to the root, so the result is a destination
  // inside it and no file is returned.
  if (chain.size() == 1) {
    result.destination = ParseLocalDestination(root, &destination);
    if (result.destination) return MakeValueResult(std::move(result));
    std::optional<RemoteDestination> parsed = ParseDestination(root, &destination);
    if (!parsed) return Malformed("PDF GoToE has an invalid destination in the root document");
    if (parsed->kind == RemoteDestination::kNamed) {
      auto found = root.named_destinations.find(parsed->name);
      if (found == root.named_destinations.end()) {
        return Malformed("PDF GoToE names a missing root-document destination");
      }
      result.destination = found->second;
      return MakeValueResult(std::move(result));
    }
    // A page number is zero-based here and has to be turned into the object number that
    // OutlineDestination stores, hence the detour through the page index.
    if (parsed->page >= root.navigation_page_index.size()) {
      return Malformed("PDF GoToE root-document page index is out of range");
    }
    const ObjectReference* page = AsPdfReference(&root.navigation_page_index[parsed->page]);
    if (page == nullptr) return Malformed("PDF GoToE root target page is not an indirect object");
    OutlineDestination& local = result.destination.emplace();
    local.page = page->object_number;
    local.view = parsed->view;
    const auto& values = parsed->parameters;
    // Only the left and top edges are carried over, and their places in the parameters depend on
    // the view. FitR with 10 20 300 400 gives left 10 and top 400. Views not listed set neither.
    if (local.view == "XYZ") {
      local.left = values[0];
      local.top = values[1];
    } else if (local.view == "FitH" || local.view == "FitBH") {
      local.top = values[0];
    } else if (local.view == "FitV" || local.view == "FitBV") {
      local.left = values[0];
    } else if (local.view == "FitR") {
      // left bottom right top
      local.left = values[0];
      local.top = values[3];
    }
    return MakeValueResult(std::move(result));
  }

  // The destination is written in the root document, so it is parsed there. For an embedded target
  // it is not looked up in the file; it just ends up in the description.
  std::optional<RemoteDestination> parsed = ParseDestination(root, &destination);
  if (!parsed) return Malformed("PDF GoToE has an invalid embedded-document destination");
  GoToETargetContext& last = chain.back();
  EmbeddedFile& file = result.embedded_file.emplace();
  // The last context is already open when the walk descended from it and came back by a parent
  // step. Its payload bytes were moved away then, so they are copied from the document; an
  // unopened context can give its bytes up.
  if (last.document != nullptr) {
    const std::span<const std::uint8_t> bytes = last.document->file_bytes();
    file.bytes.assign(bytes.begin(), bytes.end());
  } else {
    file.bytes = std::move(last.payload->bytes);
  }
  file.file_name = GoToEPackageName(last.payload->file_name);
  file.media_type = last.payload->media_type;
  file.description = last.payload->description;
  if (!file.description.empty()) file.description += "; ";
  file.description += "PDF GoToE embedded target, ";
  if (parsed->kind == RemoteDestination::kPage) {
    // The page is widened before 1 is added, so the sum cannot wrap in a narrower type. Page 0
    // reads as "page 1".
    file.description += "page " + std::to_string(static_cast<std::uint64_t>(parsed->page) + 1);
  } else {
    file.description += "named destination " + parsed->name;
  }
  return MakeValueResult(std::move(result));
}

// The header may start anywhere in the search window, not just at the first byte, but must lie
// wholly inside it. Empty input gives false.
bool ContainsPdfHeader(std::span<const std::uint8_t> bytes) {
  const std::size_t n = std::min(bytes.size(), kPdfHeaderSearchBytes);
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), n);
  return head.find(kPdfHeader) != std::string_view::npos;
}

// Makes sure the name ends in .pdf: "Report.PDF" stays as it is, "notes.txt" becomes
// "notes.txt.pdf", and a name that is empty after path stripping becomes "embedded.pdf".
std::string GoToEPackageName(std::string_view name) {
  std::string kept = StripAttachmentPath(name);
  if (kept.empty()) return "embedded.pdf";
  std::string suffix = kept.size() >= 4 ? kept.substr(kept.size() - 4) : std::string();
  // Only the copied suffix is lowered, so the name keeps its spelling. Taking `unsigned char`
  // matters because `std::tolower` is undefined for negative values, which bytes above 127 can be
  // as plain `char`.
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (suffix != ".pdf") kept += ".pdf";
  return kept;
}

}  // namespace nxpdf::pdf
