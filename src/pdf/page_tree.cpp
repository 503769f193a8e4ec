/*
 * Turns the page tree into flat lists of pages: Walk builds full PageInput records, Index copies
 * bare page objects for destinations. Both recurse depth first through Kids in the same order and
 * share IsPageNode, SkipKid and SingleKid, so that a position in one list means the same page in
 * the other. A Budget and the path of open nodes travel by reference through the whole recursion,
 * while inherited values are handed down by copy. PrepareNavigationIndex collects named
 * destinations and embedded files before it indexes the pages.
 */
#include "pdf/page_tree.h"

#include <algorithm>
#include <optional>
#include <string>

#include "pdf/content_resources.h"
#include "pdf/reference_path.h"
#include "pdf/trees.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;

struct Budget {
  std::uint64_t visits = 0;
  std::uint64_t limit = 0;
  std::uint64_t page_bytes = 0;  // decoded bytes held by the pages built so far
  // Why the first kid that is no node was passed over, if one was.
  std::optional<std::string> skipped;
};

constexpr const char* kSkippedKid = "Skipping a PDF page tree entry that is not a dictionary";

// A kid that is no dictionary (null, a reference to an object the file
// lacks, a number) is passed over, as other readers do, once noted; the
// root still has to be one.
bool SkipKid(core::Result<const PdfDictionary*>& dictionary, std::uint32_t depth, Budget& budget) {
  // Errors other than MalformedPdf, such as an exceeded limit, are not taken for a bad kid and
  // still reach the caller. The first message is kept because WalkPageTree reports it if no page
  // turns up.
  if (dictionary || depth == 0 || dictionary.code() != core::MalformedPdf) return false;
  if (!budget.skipped) budget.skipped = dictionary.message();
  return true;
}

// Type resolved, so that both walks agree on what a page is.
bool IsPageNode(Document& document, const PdfDictionary& node) {
  // A Type that is missing, fails to resolve or holds another name falls through to the Kids test.
  // An explicit name wins over Kids: a Page that has a Kids entry is a leaf, and its Kids are not
  // followed.
  core::Result<const Object*> type = document.ResolveReference(FindPdfDictionaryValue(node, "Type"), 0);
  const std::string* name = type ? AsPdfName(*type) : nullptr;
  if (name != nullptr && (*name == "Page" || *name == "Pages")) return *name == "Page";
  // A node that does not say what it is and has no Kids can only be a leaf:
  // other readers take it as a page, and so do we.
  return FindPdfDictionaryValue(node, "Kids") == nullptr;
}

// A Kids entry that refers to a node rather than to an array of nodes.
bool SingleKid(const Object* kids, const core::Result<const Object*>& resolved) {
  return AsPdfReference(kids) != nullptr && resolved && *resolved != nullptr && AsPdfDictionary(*resolved) != nullptr;
}

// A failure anywhere below ends the whole walk, but pages appended before it stay in `pages`, so a
// caller must look at the result before using them.
core::Result<void> Walk(Document& document, const Object& node, const Document::InheritedPageValues& inherited,
                        std::uint32_t depth, std::set<std::uint32_t>& path, std::vector<PageInput>& pages,
                        Budget& budget) {
  if (depth > kMaxReferenceDepth) {
    return MakeErrorResult(core::LimitExceeded, "PDF page tree exceeds the depth limit");
  }
  // Counted before the node is looked at, so skipped kids and repeated visits to a shared subtree
  // use up the budget too. With a limit of 3, the fourth visit fails.
  if (++budget.visits > budget.limit) {
    return MakeErrorResult(core::LimitExceeded, "PDF page tree exceeds the visit limit");
  }
  // A named local, so that it lasts through the recursion below. Since `path` lists just the nodes
  // from the root to here, a node shared by two branches is visited twice without error; one met
  // again below itself is a cycle.
  ReferencePathEntry entry(path, node);
  if (entry.cycle()) return MakeErrorResult(core::MalformedPdf, "Cycle detected in PDF page tree");
  core::Result<const PdfDictionary*> dictionary = document.ExpectDictionary(&node);
  if (SkipKid(dictionary, depth, budget)) {
    if (std::find(document.warnings.begin(), document.warnings.end(), kSkippedKid) == document.warnings.end()) {
      document.warnings.emplace_back(kSkippedKid);
    }
    return MakeValueResult();
  }
  if (!dictionary) return core::PropagateError<void>(dictionary);
  const PdfDictionary& dict = **dictionary;

  const Document::InheritedPageValues values = MergeInheritedPageValues(dict, inherited);

  if (IsPageNode(document, dict)) {
    if (pages.size() >= kMaxPageTreePages) {
      return MakeErrorResult(core::LimitExceeded, "PDF page tree exceeds the page limit");
    }
    // Every page is built before any is interpreted, so the conversion's
    // cancel flag is polled between pages and the decoded data all pages
    // hold together is kept within the memory limit.
    if (document.cancel_flag != nullptr && document.cancel_flag->load()) {
      return MakeErrorResult(core::Cancelled, "PDF conversion was cancelled while reading pages");
    }
    core::Result<PageInput> page = document.BuildPage(dict, values);
    if (!page) return core::PropagateError<void>(page);
    // The sum is checked before the page is appended. With a limit of 100 bytes, pages of 60 and
    // 40 pass, since 100 is not above the limit; pages of 60 and 50 fail at the second with 110.
    budget.page_bytes += PageInputBytes(*page);
    if (budget.page_bytes > document.decoded_stream_limit()) {
      return MakeErrorResult(core::LimitExceeded,
                             "PDF page contents and resources exceed the configured memory limit");
    }
    if (const ObjectReference* reference = AsPdfReference(&node)) page->object_number = reference->object_number;
    pages.push_back(std::move(page.value()));
    return MakeValueResult();
  }

  const Object* kids = FindPdfDictionaryValue(dict, "Kids");
  if (kids == nullptr) return MakeErrorResult(core::MalformedPdf, "PDF Pages node has no Kids array");
  core::Result<const Object*> resolved = document.ResolveReference(kids, 0);
  const PdfArray* array = resolved ? AsPdfArray(*resolved) : nullptr;
  // Kids referring to one node without an array is that node alone.
  if (array == nullptr && SingleKid(kids, resolved)) return Walk(document, *kids, values, depth + 1, path, pages, budget);
  if (array == nullptr) return MakeErrorResult(core::MalformedPdf, "PDF Pages Kids entry is not an array");
  for (const Object& kid : *array) {
    core::Result<void> child = Walk(document, kid, values, depth + 1, path, pages, budget);
    if (!child) return child;
  }
  return MakeValueResult();
}

// Mirrors Walk without building pages, so it needs no inherited values, memory count or cancel
// poll. Order and skipping rules have to stay the same in both, or the positions in the two lists
// would drift apart.
core::Result<void> Index(Document& document, const Object& node, std::uint32_t depth, std::set<std::uint32_t>& path,
                         Budget& budget) {
  if (depth > kMaxReferenceDepth) {
    return MakeErrorResult(core::LimitExceeded, "PDF page tree exceeds the navigation depth limit");
  }
  if (++budget.visits > budget.limit) {
    return MakeErrorResult(core::LimitExceeded, "PDF page tree exceeds the navigation visit limit");
  }
  ReferencePathEntry entry(path, node);
  if (entry.cycle()) {
    return MakeErrorResult(core::MalformedPdf, "Cycle detected while indexing PDF navigation pages");
  }
  core::Result<const PdfDictionary*> dictionary = document.ExpectDictionary(&node);
  if (SkipKid(dictionary, depth, budget)) return MakeValueResult();
  if (!dictionary) return core::PropagateError<void>(dictionary);
  const PdfDictionary& dict = **dictionary;

  if (IsPageNode(document, dict)) {
    if (document.navigation_page_index.size() >= kMaxNavigationPages) {
      return MakeErrorResult(core::LimitExceeded, "PDF navigation page index exceeds the page limit");
    }
    // The position in this list is the page's zero-based number in document order.
    document.navigation_page_index.push_back(node);
    return MakeValueResult();
  }
  const Object* kids = FindPdfDictionaryValue(dict, "Kids");
  core::Result<const Object*> resolved = document.ResolveReference(kids, 0);
  const PdfArray* array = resolved ? AsPdfArray(*resolved) : nullptr;
  // The reference itself is passed on, not the dictionary it resolves to, so that the cycle check
  // and the stored page object still see the reference.
  if (array == nullptr && SingleKid(kids, resolved)) return Index(document, *kids, depth + 1, path, budget);
  if (array == nullptr) return MakeErrorResult(core::MalformedPdf, "PDF Pages node has an invalid Kids array");
  for (const Object& kid : *array) {
    core::Result<void> child = Index(document, kid, depth + 1, path, budget);
    if (!child) return child;
  }
  return MakeValueResult();
}

}  // namespace

Document::InheritedPageValues MergeInheritedPageValues(const PdfDictionary& node,
                                                       const Document::InheritedPageValues& inherited) {
  Document::InheritedPageValues values = inherited;
  if (const Object* media_box = FindPdfDictionaryValue(node, "MediaBox")) values.media_box = *media_box;
  if (const Object* crop_box = FindPdfDictionaryValue(node, "CropBox")) values.crop_box = *crop_box;
  if (const Object* resources = FindPdfDictionaryValue(node, "Resources")) values.resources = *resources;
  if (std::optional<std::int64_t> rotate = AsPdfInteger(FindPdfDictionaryValue(node, "Rotate"))) {
    // Going through uint32_t keeps the low 32 bits, so an integer out of range wraps: 4294967386
    // becomes 90, and -90 stays -90. The angle is not normalised here.
    values.rotation = static_cast<std::int32_t>(static_cast<std::uint32_t>(*rotate));
  }
  return values;
}

core::Result<void> WalkPageTree(Document& document, const Object& node,
                                const Document::InheritedPageValues& inherited, std::uint32_t depth,
                                std::set<std::uint32_t>& path, std::vector<PageInput>& pages) {
  Budget budget;
  budget.limit = TreeVisitLimit(document);
  // `pages` may already hold entries, so whether the walk found a page is judged by growth. A root
  // with an empty Kids array adds nothing, skips nothing and still succeeds.
  const std::size_t before = pages.size();
  core::Result<void> walked = Walk(document, node, inherited, depth, path, pages, budget);
  // Kids passed over leave a tree of no page: that is a broken tree.
  if (walked && pages.size() == before && budget.skipped) return MakeErrorResult(core::MalformedPdf, *budget.skipped);
  return walked;
}

core::Result<void> IndexNavigationPages(Document& document, const Object& node, std::uint32_t depth,
                                        std::set<std::uint32_t>& path) {
  Budget budget;
  budget.limit = TreeVisitLimit(document);
  return Index(document, node, depth, path, budget);
}

core::Result<void> Document::PrepareNavigationIndex() {
  // One success makes later calls return at once. The flag is set at the very end, so a call that
  // fails leaves it false and the next one starts over.
  if (navigation_prepared) return MakeValueResult();
  const PdfDictionary* trailer = AsPdfDictionary(&trailer_);
  const Object* root = trailer != nullptr ? FindPdfDictionaryValue(*trailer, "Root") : nullptr;
  if (root == nullptr) return MakeErrorResult(core::MalformedPdf, "PDF trailer has no Root entry");
  // An earlier call that failed midway may have left entries here; without clearing, a retry would
  // list the same page objects twice.
  named_destinations.clear();
  embedded_files.clear();
  navigation_page_index.clear();

  core::Result<const PdfDictionary*> catalog_result = ExpectDictionary(root);
  if (!catalog_result) return core::PropagateError<void>(catalog_result);
  const PdfDictionary& catalog = **catalog_result;

  // Destinations may come from this dictionary and from the name tree under Names; both are read.
  // If either value does not resolve to a dictionary it is passed over, and the pages are still
  // indexed.
  if (const Object* dests = FindPdfDictionaryValue(catalog, "Dests")) {
    core::Result<const Object*> resolved = ResolveReference(dests, 0);
    if (const PdfDictionary* dictionary = resolved ? AsPdfDictionary(*resolved) : nullptr) {
      for (const auto& [name, destination] : *dictionary) AddNamedDestination(*this, name, &destination);
    }
  }
  if (const Object* names = FindPdfDictionaryValue(catalog, "Names")) {
    core::Result<const Object*> resolved = ResolveReference(names, 0);
    if (const PdfDictionary* dictionary = resolved ? AsPdfDictionary(*resolved) : nullptr) {
      if (const Object* tree = FindPdfDictionaryValue(*dictionary, "Dests")) {
        WalkNameTree(*this, *tree, true, "destination");
      }
      if (const Object* tree = FindPdfDictionaryValue(*dictionary, "EmbeddedFiles")) {
        WalkNameTree(*this, *tree, false, "embedded-file");
      }
    }
  }

  const Object* pages = FindPdfDictionaryValue(catalog, "Pages");
  if (pages == nullptr) return MakeErrorResult(core::MalformedPdf, "PDF catalog has no Pages entry");
  // The walk starts at depth 0, where SkipKid does not apply, so a Pages entry that is no
  // dictionary is an error.
  std::set<std::uint32_t> path;
  core::Result<void> indexed = IndexNavigationPages(*this, *pages, 0, path);
  if (!indexed) return indexed;
  navigation_prepared = true;
  return MakeValueResult();
}

}  // namespace nxpdf::pdf
