/*
 * Turns Form XObjects into shared FormResource records and files them by name in a page's or
 * form's resources. ReadFormXObjectResources walks an XObject dictionary and hands each entry to
 * LoadFormResource, which checks depth, cycle and cache before it lets BuildFormResource do the
 * work. The builder reads the form's own resources one level deeper with the same path set, which
 * is how nested forms come under the same guards. Two pieces of state tie the calls together: the
 * caller's path of forms under construction and the document's form_cache of finished ones.
 */
#include "pdf/form_resources.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "pdf/reference_path.h"
#include "pdf/resource_numbers.h"
#include "pdf/resource_readers.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;

// Entries carry no key, so position alone tells them apart; the fourth and fifth hold the same
// text and still fill separate places. Each ends in a slash so that the form's name can follow
// directly.
constexpr std::array<std::string_view, 8> kFormWarningPrefixes{
    "Unable to read marked-content properties for PDF Form /",
    "Unable to read graphics states for PDF Form /",
    "Unable to read shadings for PDF Form /",
    "Unable to read resources for PDF Form /",
    "Unable to read resources for PDF Form /",
    "Unable to read nested PDF Forms for /",
    "Unable to read patterns for PDF Form /",
    "Unable to read Type3 fonts for PDF Form /",
};

// A failed lookup and a value that is not a boolean both come out as false, so a damaged flag
// cannot fail the form.
bool ResolvesToTrue(Document& document, const PdfDictionary& dictionary, std::string_view key) {
  core::Result<const Object*> value = document.ResolveReference(FindPdfDictionaryValue(dictionary, key), 0);
  std::optional<bool> flag = value ? AsPdfBoolean(*value) : std::nullopt;
  return flag.value_or(false);
}

}  // namespace

// Makes no depth or cycle check of its own, so it relies on LoadFormResource having done both. A
// bad stream, Subtype, content filter, Matrix or BBox fails the whole form, while trouble in OC,
// Group or Resources does not stop it.
core::Result<std::shared_ptr<FormResource>> BuildFormResource(Document& document, const Object& form,
                                                              std::string_view name, std::size_t depth,
                                                              std::set<std::uint32_t>& path) {
  core::Result<const Object*> resolved = document.ResolveReference(&form, 0);
  if (!resolved) return core::PropagateError<std::shared_ptr<FormResource>>(resolved);
  const Stream* stream = AsPdfStream(*resolved);
  if (stream == nullptr || !stream->dictionary) {
    return MakeErrorResult(core::MalformedPdf, "Form XObject does not resolve to a stream");
  }
  const PdfDictionary& dictionary = *stream->dictionary;
  core::Result<const Object*> subtype = document.ResolveReference(FindPdfDictionaryValue(dictionary, "Subtype"), 0);
  const std::string* subtype_name = subtype ? AsPdfName(*subtype) : nullptr;
  // A missing or unreadable Subtype is treated like an image: the Unsupported code makes
  // ReadFormXObjectResources drop the entry silently, where other codes give a warning.
  if (subtype_name == nullptr || *subtype_name != "Form") {
    return MakeErrorResult(core::Unsupported, "XObject is not a Form");
  }

  auto record = std::make_shared<FormResource>();
  if (const Object* oc = FindPdfDictionaryValue(dictionary, "OC")) {
    record->visible = IsOptionalContentVisible(document, *oc);
  }
  // A hidden form is never painted, so its stream is not decoded (and a
  // broken filter does not fail it).
  if (record->visible) {
    core::Result<std::vector<std::uint8_t>> content = document.DecodeStream(*stream);
    if (!content) return core::PropagateError<std::shared_ptr<FormResource>>(content);
    record->content = std::move(content.value());
  }

  // Two tests in a row: the first catches an unusable value, the second an absent one, which
  // leaves the matrix FormResource starts with.
  auto matrix = ReadNumberArrayEntry(document, dictionary, "Matrix", 6, false, "Form XObject has an invalid Matrix",
                                   "Form XObject Matrix contains an invalid number");
  if (!matrix) return core::PropagateError<std::shared_ptr<FormResource>>(matrix);
  if (*matrix) std::copy_n((*matrix)->begin(), 6, record->matrix.begin());

  auto bbox = ReadNumberArrayEntry(document, dictionary, "BBox", 4, false, "Form XObject has an invalid BBox",
                                 "Form XObject BBox contains an invalid number");
  if (!bbox) return core::PropagateError<std::shared_ptr<FormResource>>(bbox);
  if (*bbox) {
    const std::vector<double>& box = **bbox;
    // The two corners may come in either order, so they are sorted into minimum and maximum: [100
    // 50 0 0] becomes {0, 0, 100, 50}. The separate has_bbox flag tells a form without a box from
    // one whose box is all zeros.
    record->bbox = {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]),
                    std::max(box[1], box[3])};
    record->has_bbox = true;
  }

  // Matrix and BBox are checked before this return, so an invalid one fails even a hidden form.
  // Group and Resources are not read for it.
  if (!record->visible) return MakeValueResult(std::move(record));

  if (const Object* group = FindPdfDictionaryValue(dictionary, "Group")) {
    core::Result<const PdfDictionary*> group_dictionary = document.ExpectDictionary(group);
    if (group_dictionary) {
      core::Result<const Object*> kind =
          document.ResolveReference(FindPdfDictionaryValue(**group_dictionary, "S"), 0);
      const std::string* kind_name = kind ? AsPdfName(*kind) : nullptr;
      record->transparency_group = kind_name != nullptr && *kind_name == "Transparency";
      record->isolated = ResolvesToTrue(document, **group_dictionary, "I");
      record->knockout = ResolvesToTrue(document, **group_dictionary, "K");
    }
  }

  if (const Object* resources = FindPdfDictionaryValue(dictionary, "Resources")) {
    // The mere presence of Resources switches this off, even if reading them then fails; the form
    // does not fall back to its caller's resources.
    record->uses_caller_resources = false;
    std::set<ObjectReference> pattern_path;
    std::set<std::uint32_t> type3_path;
    // The form path is the caller's, so a nested form that names an outer one is caught, while the
    // pattern and Type 3 paths start empty for each form. The plan holds pointers to these locals
    // and must not outlive this block.
    ResourceReadPlan plan{kFormWarningPrefixes, name, depth + 1, &path, &pattern_path, &type3_path};
    ReadResourceKinds(document, *resources, record->resources, plan);
  }
  return MakeValueResult(std::move(record));
}

// The depth test comes first and so applies to cached forms too: depth 128 is still accepted, 129
// is refused.
core::Result<std::shared_ptr<FormResource>> LoadFormResource(Document& document, const Object& form,
                                                             std::string_view name, std::size_t depth,
                                                             std::set<std::uint32_t>& path) {
  if (depth > kMaxFormNesting) {
    return MakeErrorResult(core::LimitExceeded, "PDF Form XObject nesting exceeds the limit");
  }
  // Must stay in scope until the build has returned, because nested forms are checked against the
  // same path while it runs.
  ReferencePathEntry entry(path, form);
  if (entry.cycle()) return MakeErrorResult(core::MalformedPdf, "Cycle detected in PDF Form XObject resources");
  // A form object is built once per document: forms that share nested forms
  // (a common shape for repeated artwork) would otherwise be rebuilt once
  // per path through them, which grows exponentially with the nesting. A
  // form still on the current path is not finished, so cycles are still
  // caught above.
  const ObjectReference* reference = AsPdfReference(&form);
  if (reference != nullptr) {
    // The key is the object number alone, without the generation. Users of the form share one
    // record, so a change made through one holder shows in the others.
    auto cached = document.form_cache.find(reference->object_number);
    if (cached != document.form_cache.end()) return MakeValueResult(cached->second);
  }
  core::Result<std::shared_ptr<FormResource>> built = BuildFormResource(document, form, name, depth, path);
  // Only successes are stored, so a broken form is tried again at its next use. A form written in
  // place has no object number and is not cached.
  if (built && reference != nullptr) document.form_cache.emplace(reference->object_number, built.value());
  return built;
}

core::Result<void> ReadFormXObjectResources(Document& document, const Object& resources, ContentResources& out,
                                            std::size_t depth, std::set<std::uint32_t>& path) {
  if (depth > kMaxFormNesting) {
    return MakeErrorResult(core::LimitExceeded, "PDF Form XObject nesting exceeds the limit");
  }
  core::Result<const PdfDictionary*> dictionary = document.ExpectDictionary(&resources);
  if (!dictionary) return core::PropagateError<void>(dictionary);
  const Object* xobjects = FindPdfDictionaryValue(**dictionary, "XObject");
  if (xobjects == nullptr) return MakeValueResult();
  core::Result<const PdfDictionary*> entries = document.ExpectDictionary(xobjects);
  if (!entries) return core::PropagateError<void>(entries);
  for (const auto& [key, value] : **entries) {
    core::Result<std::shared_ptr<FormResource>> form = LoadFormResource(document, value, key, depth, path);
    if (form) {
      out.forms[key] = std::move(form.value());
    } else if (form.code() != core::Unsupported) {
      document.warnings.push_back("Skipping PDF Form XObject /" + key + ": " + form.message());
    }
  }
  return MakeValueResult();
}

}  // namespace nxpdf::pdf
