/*
 * Reads the Pattern dictionary of a resource dictionary into tiling and shading records.
 * ReadPatternResources sorts the entries by PatternType: tiling patterns go through
 * ReadTilingPatternGuarded, which wraps the builder in a cycle check, and shading patterns go to
 * ReadShadingPattern. The set of tiling references being read is passed down into a cell's own
 * resources, where patterns may nest again, and a depth count bounds that nesting. A pattern that
 * cannot be read becomes a warning and its neighbours are still read.
 */
#include "pdf/pattern_resources.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "pdf/graphics_state_resources.h"
#include "pdf/resource_numbers.h"
#include "pdf/resource_readers.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;

constexpr std::array<std::string_view, 8> kPatternWarningPrefixes{
    "Unable to read marked-content properties for PDF Pattern /",
    "Unable to read graphics states for PDF Pattern /",
    "Unable to read shadings for PDF Pattern /",
    "Unable to read fonts for PDF Pattern /",
    "Unable to read images for PDF Pattern /",
    "Unable to read Forms for PDF Pattern /",
    "Unable to read nested patterns for PDF Pattern /",
    "Unable to read Type3 fonts for PDF Pattern /",
};

// The name under which a shading pattern's shading is read.
constexpr const char* kPatternShadingName = "nxpdf_pattern_shading";

// Missing, unresolvable and non-integer values all come back as nullopt. An empty optional differs
// from every number, so a test such as `!= 1` in the callers rejects these cases together with
// wrong values.
std::optional<std::int64_t> ResolveInteger(Document& document, const PdfDictionary& dictionary,
                                           std::string_view key) {
  core::Result<const Object*> value = document.ResolveReference(FindPdfDictionaryValue(dictionary, key), 0);
  return value ? AsPdfInteger(*value) : std::nullopt;
}

// Zero would place all cells on one spot. A negative step is accepted, so -10 passes.
bool IsNonZeroStep(const std::optional<double>& step) { return step && *step != 0.0; }

}  // namespace

// Does no cycle check for `pattern` itself; ReadTilingPatternGuarded enters it in `path` before
// calling. The set is handed on here so that patterns nested in the cell are checked against those
// still open.
core::Result<std::shared_ptr<TilingPatternResource>> BuildTilingPatternResource(Document& document,
                                                                                const Object& pattern,
                                                                                std::string_view name,
                                                                                std::size_t depth,
                                                                                std::set<ObjectReference>& path) {
  using Built = std::shared_ptr<TilingPatternResource>;
  core::Result<const Object*> resolved = document.ResolveReference(&pattern, 0);
  if (!resolved) return core::PropagateError<Built>(resolved);
  const Stream* stream = AsPdfStream(*resolved);
  if (stream == nullptr || !stream->dictionary) {
    return MakeErrorResult(core::MalformedPdf, "Pattern resource does not resolve to a stream");
  }
  const PdfDictionary& dictionary = *stream->dictionary;
  if (ResolveInteger(document, dictionary, "PatternType") != 1) {
    return MakeErrorResult(core::Unsupported, "Pattern resource is not a Tiling pattern");
  }
  const std::optional<std::int64_t> paint_type = ResolveInteger(document, dictionary, "PaintType");
  const std::optional<std::int64_t> tiling_type = ResolveInteger(document, dictionary, "TilingType");
  // PaintType has to be 1 or 2 and TilingType 1 to 3, and a missing value fails as well.
  // TilingType is checked but not kept in the record; PaintType survives as `colored`.
  if ((paint_type != 1 && paint_type != 2) || !tiling_type || *tiling_type < 1 || *tiling_type > 3) {
    return MakeErrorResult(core::MalformedPdf, "Tiling pattern has invalid PaintType or TilingType");
  }
  const std::optional<double> x_step = ReadFiniteNumber(document, dictionary, "XStep");
  const std::optional<double> y_step = ReadFiniteNumber(document, dictionary, "YStep");
  const char* invalid_geometry = "Tiling pattern has invalid BBox or step values";
  // BBox has to be known present here: an absent entry is no error to ReadNumberArrayEntry, as the
  // optional Matrix below shows, and the box is dereferenced without a further test.
  if (!IsNonZeroStep(x_step) || !IsNonZeroStep(y_step) || FindPdfDictionaryValue(dictionary, "BBox") == nullptr) {
    return MakeErrorResult(core::MalformedPdf, invalid_geometry);
  }
  auto record = std::make_shared<TilingPatternResource>();
  record->x_step = *x_step;
  record->y_step = *y_step;
  record->colored = paint_type == 1;

  auto bbox = ReadNumberArrayEntry(document, dictionary, "BBox", 4, true, invalid_geometry,
                                   "Tiling pattern BBox contains an invalid number");
  if (!bbox) return core::PropagateError<Built>(bbox);
  const std::vector<double>& box = **bbox;
  // Unlike a form's box, a cell box is not normalised: a reversed one has
  // no sensible tiling.
  if (!(box[0] < box[2]) || !(box[1] < box[3])) {
    return MakeErrorResult(core::MalformedPdf, "Tiling pattern has an empty or reversed BBox");
  }
  std::copy_n(box.begin(), 4, record->bbox.begin());

  auto matrix = ReadNumberArrayEntry(document, dictionary, "Matrix", 6, true, "Tiling pattern has an invalid Matrix",
                                     "Tiling pattern Matrix contains an invalid number");
  if (!matrix) return core::PropagateError<Built>(matrix);
  // Without a Matrix entry the record keeps its default matrix.
  if (*matrix) std::copy_n((*matrix)->begin(), 6, record->matrix.begin());

  core::Result<std::vector<std::uint8_t>> content = document.DecodeStream(*stream);
  if (!content) return core::PropagateError<Built>(content);
  record->content = std::move(content.value());

  if (const Object* resources = FindPdfDictionaryValue(dictionary, "Resources")) {
    // The presence of the entry decides, even if its dictionary turns out empty. The form and
    // Type3 paths start afresh for this cell, while `path` continues from the enclosing patterns,
    // so a cell that names an outer pattern is noticed.
    record->uses_caller_resources = false;
    std::set<std::uint32_t> form_path;
    std::set<std::uint32_t> type3_path;
    ResourceReadPlan plan{kPatternWarningPrefixes, name, depth + 1, &form_path, &path, &type3_path};
    ReadResourceKinds(document, *resources, record->resources, plan);
  }
  return MakeValueResult(std::move(record));
}

core::Result<std::shared_ptr<TilingPatternResource>> Document::ReadTilingPatternGuarded(
    const Object& entry, std::string_view name, std::size_t depth, std::set<ObjectReference>& visited) {
  const ObjectReference* reference = AsPdfReference(&entry);
  // Suppose pattern 7 0 R lists 7 0 R among its own resources. The outer call has inserted it, so
  // the inner insert reports false and that entry fails instead of recursing without end. The
  // inner call returns before the erase, leaving the outer call's mark in place.
  if (reference != nullptr && !visited.insert(*reference).second) {
    return MakeErrorResult(core::MalformedPdf, "Cycle detected in PDF tiling-pattern resources");
  }
  core::Result<std::shared_ptr<TilingPatternResource>> built =
      BuildTilingPatternResource(*this, entry, name, depth, visited);
  // Removed after success and failure alike: `visited` is the set of open patterns, not of
  // finished ones, so the same pattern may be used again elsewhere.
  if (reference != nullptr) visited.erase(*reference);
  return built;
}

core::Result<std::shared_ptr<ShadingPatternResource>> Document::ReadShadingPattern(const Object& entry,
                                                                                   std::string_view name,
                                                                                   const Object& resources,
                                                                                   std::size_t depth) {
  using Built = std::shared_ptr<ShadingPatternResource>;
  core::Result<const Object*> resolved = ResolveReference(&entry, 0);
  if (!resolved) return core::PropagateError<Built>(resolved);
  const PdfDictionary* dictionary = AsPdfDictionary(*resolved);
  if (dictionary == nullptr) return MakeErrorResult(core::MalformedPdf, "Shading Pattern is not a dictionary");
  // Tested apart from the value because ResolveInteger cannot tell a missing entry from a wrong
  // one: missing is malformed, other than 2 is unsupported.
  if (FindPdfDictionaryValue(*dictionary, "PatternType") == nullptr) {
    return MakeErrorResult(core::MalformedPdf, "Shading Pattern has no PatternType");
  }
  if (ResolveInteger(*this, *dictionary, "PatternType") != 2) {
    return MakeErrorResult(core::Unsupported, "Pattern resource is not a Shading pattern");
  }
  const Object* shading = FindPdfDictionaryValue(*dictionary, "Shading");
  if (shading == nullptr) return MakeErrorResult(core::MalformedPdf, "Shading Pattern has no Shading entry");
  core::Result<const PdfDictionary*> enclosing = ExpectDictionary(&resources);
  if (!enclosing) return core::PropagateError<Built>(enclosing);

  // The shading is read as the only entry of a copy of the enclosing
  // resources, so that it can name its colour space through their
  // ColorSpace dictionary.
  PdfDictionary scratch = **enclosing;
  // The assignment below replaces the whole Shading dictionary in the copy, so the page's other
  // shadings are not read again for this pattern, and the document's own resources stay unchanged.
  PdfDictionary single;
  single.emplace(kPatternShadingName, *shading);
  scratch["Shading"] = Object::MakeDictionary(std::move(single));
  ContentResources read;
  core::Result<void> shadings = ReadShadingResources(Object::MakeDictionary(std::move(scratch)), read);
  if (!shadings) return core::PropagateError<Built>(shadings);
  auto found = read.shadings.find(kPatternShadingName);
  // Reading can succeed and still yield no entry, so success alone does not prove that there is a
  // shading to move out.
  if (found == read.shadings.end()) {
    return MakeErrorResult(core::Unsupported, "Shading Pattern contains an unsupported Shading dictionary");
  }
  auto record = std::make_shared<ShadingPatternResource>();
  record->shading = std::move(found->second);

  auto matrix = ReadNumberArrayEntry(*this, *dictionary, "Matrix", 6, true, "Shading Pattern has an invalid Matrix",
                                     "Shading Pattern Matrix contains an invalid number");
  if (!matrix) return core::PropagateError<Built>(matrix);
  if (*matrix) std::copy_n((*matrix)->begin(), 6, record->matrix.begin());
  const std::array<double, 6>& m = record->matrix;
  // The matrix must be invertible. [2 0 0 3 5 5] gives 2*3 - 0*0 = 6 and passes; [1 2 2 4 0 0]
  // gives 4 - 4 = 0 and fails. Huge entries can overflow to infinity or NaN, which isfinite
  // catches.
  const double determinant = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12) {
    return MakeErrorResult(core::MalformedPdf, "Shading Pattern Matrix is singular");
  }

  std::set<std::uint32_t> form_path;
  core::Result<std::optional<GraphicsStateResource>> state =
      ReadPatternGraphicsState(*this, **resolved, name, depth + 1, form_path);
  // A graphics state that fails to read drops the whole pattern, whereas an absent one leaves the
  // record's default in place.
  if (!state) return core::PropagateError<Built>(state);
  if (*state) record->graphics_state = std::move(**state);
  return MakeValueResult(std::move(record));
}

core::Result<void> Document::ReadPatternResources(const Object& resources, ContentResources& out, std::size_t depth,
                                                  std::set<ObjectReference>& visited) {
  // Depth 128 is still read; 129 is refused.
  if (depth > kMaxPatternNesting) {
    return MakeErrorResult(core::LimitExceeded, "PDF Pattern resource nesting exceeds the limit");
  }
  core::Result<const PdfDictionary*> dictionary = ExpectDictionary(&resources);
  if (!dictionary) return core::PropagateError<void>(dictionary);
  const Object* patterns = FindPdfDictionaryValue(**dictionary, "Pattern");
  if (patterns == nullptr) return MakeValueResult();
  core::Result<const PdfDictionary*> entries = ExpectDictionary(patterns);
  if (!entries) return core::PropagateError<void>(entries);

  for (const auto& [name, value] : **entries) {
    // Turns the failure of one entry into a warning that names it. The function itself fails just
    // for excess depth or for a resource or Pattern value that is no dictionary.
    auto skip = [&](const std::string& message) {
      warnings.push_back("Skipping PDF Pattern /" + name + ": " + message);
    };
    core::Result<const Object*> resolved = ResolveReference(&value, 0);
    if (!resolved) {
      skip(resolved.message());
      continue;
    }
    const PdfDictionary* pattern = AsPdfDictionary(*resolved);
    // Tiling patterns are streams and shading patterns plain dictionaries, so PatternType is
    // looked up in whichever of the two the entry resolves to.
    if (const Stream* stream = AsPdfStream(*resolved); stream != nullptr && stream->dictionary) {
      pattern = stream->dictionary.get();
    }
    const Object* type_value = pattern != nullptr ? FindPdfDictionaryValue(*pattern, "PatternType") : nullptr;
    if (type_value == nullptr) {
      skip("Pattern has no PatternType");
      continue;
    }
    core::Result<const Object*> type = ResolveReference(type_value, 0);
    if (!type) {
      skip(type.message());
      continue;
    }
    const std::optional<std::int64_t> kind = AsPdfInteger(*type);
    if (!kind) {
      skip("PatternType is not an integer");
    } else if (*kind == 1) {
      // Passes `value` as written, not the resolved object, because the cycle guard needs the
      // reference to recognise the pattern.
      core::Result<std::shared_ptr<TilingPatternResource>> tiling =
          ReadTilingPatternGuarded(value, name, depth, visited);
      if (tiling) {
        out.tiling_patterns[name] = std::move(tiling.value());
      } else {
        skip(tiling.message());
      }
    } else if (*kind == 2) {
      core::Result<std::shared_ptr<ShadingPatternResource>> shading = ReadShadingPattern(value, name, resources, depth);
      if (shading) {
        out.shading_patterns[name] = std::move(shading.value());
      } else {
        skip(shading.message());
      }
    } else {
      skip("unsupported PatternType " + std::to_string(*kind));
    }
  }
  return MakeValueResult();
}

}  // namespace nxpdf::pdf
