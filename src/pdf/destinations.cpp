/*
 * Turns PDF destination objects into records: one form for pages of this document, one for targets
 * in another document. Both parsers check the view name against the same operand table and read
 * operands through the same helper, so they agree on which views exist and which operands may be
 * null. Named destinations go through the local parser before they enter the document's map.
 */
#include "pdf/destinations.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "syntax/text_string.h"
#include "pdf/document.h"

namespace nxpdf::pdf {
namespace {

// Reads operand `index` of a destination array. Returns false when the read
// fails; `value` stays empty for an allowed null.
bool ReadOperand(Document& document, const PdfArray& array, std::size_t index, bool null_allowed,
                 std::optional<double>& value) {
  // Cleared first, so a failed read never leaves an older value behind. For a permitted null the
  // result is true with an empty value, so callers must test both.
  value.reset();
  if (index >= array.size()) return false;
  core::Result<const Object*> resolved = document.ResolveReference(&array[index], 0);
  if (!resolved) return false;
  if (*resolved == nullptr || (*resolved)->IsNull()) return null_allowed;
  std::optional<double> number = AsPdfNumber(*resolved);
  // Infinities and NaN are refused, which lets the rectangle checks compare operands directly.
  if (!number || !std::isfinite(*number)) return false;
  value = number;
  return true;
}

// The operand count a view takes, or nullopt for an unknown view.
std::optional<std::size_t> ViewOperandCount(std::string_view view) {
  // No view takes more than four operands, which is what lets them fit
  // RemoteDestination::parameters.
  if (view == "Fit" || view == "FitB") return 0;
  if (view == "FitH" || view == "FitBH" || view == "FitV" || view == "FitBV") return 1;
  if (view == "XYZ") return 3;
  if (view == "FitR") return 4;
  return std::nullopt;
}

}  // namespace

// Unwraps at most one dictionary level. For example, [5 0 R /XYZ 72 null 0] gives page 5, left 72
// and an empty top.
std::optional<OutlineDestination> ParseLocalDestination(Document& document, const Object* destination) {
  core::Result<const Object*> resolved = document.ResolveReference(destination, 0);
  if (!resolved) return std::nullopt;
  const Object* target = *resolved;
  if (const PdfDictionary* dictionary = AsPdfDictionary(target)) {
    const Object* d = FindPdfDictionaryValue(*dictionary, "D");
    if (d == nullptr) return std::nullopt;
    core::Result<const Object*> inner = document.ResolveReference(d, 0);
    if (!inner) return std::nullopt;
    target = *inner;
  }
  const PdfArray* array = AsPdfArray(target);
  if (array == nullptr || array->size() < 2) return std::nullopt;
  // Element 0 is deliberately taken unresolved: the object number in the reference is the page's
  // identity, and following it would lose that number. A plain page number is rejected.
  const ObjectReference* page = AsPdfReference(&(*array)[0]);
  if (page == nullptr) return std::nullopt;
  core::Result<const Object*> view_value = document.ResolveReference(&(*array)[1], 0);
  const std::string* view = view_value ? AsPdfName(*view_value) : nullptr;
  if (view == nullptr) return std::nullopt;
  std::optional<std::size_t> operands = ViewOperandCount(*view);
  if (!operands) return std::nullopt;

  OutlineDestination result;
  result.page = page->object_number;
  result.view = *view;
  // Too few operands reject the destination; extra elements after the expected ones are ignored.
  if (array->size() < 2 + *operands) return std::nullopt;
  // The third XYZ operand must be a number or null for the destination to count, but its value is
  // not kept.
  std::optional<double> unused;
  if (*view == "XYZ") {
    if (!ReadOperand(document, *array, 2, true, result.left) || !ReadOperand(document, *array, 3, true, result.top) ||
        !ReadOperand(document, *array, 4, true, unused)) {
      return std::nullopt;
    }
  } else if (*view == "FitH" || *view == "FitBH") {
    if (!ReadOperand(document, *array, 2, true, result.top)) return std::nullopt;
  } else if (*view == "FitV" || *view == "FitBV") {
    if (!ReadOperand(document, *array, 2, true, result.left)) return std::nullopt;
  } else if (*view == "FitR") {
    // The operands come in the order left, bottom, right, top, and none may be null. Right and
    // bottom serve only to check that the rectangle has a positive width and height; [0 0 100 0]
    // is refused.
    std::optional<double> left, bottom, right, top;
    if (!ReadOperand(document, *array, 2, false, left) || !ReadOperand(document, *array, 3, false, bottom) ||
        !ReadOperand(document, *array, 4, false, right) || !ReadOperand(document, *array, 5, false, top)) {
      return std::nullopt;
    }
    if (!(*left < *right) || !(*bottom < *top)) return std::nullopt;
    result.left = left;
    result.top = top;
  }
  return result;
}

// The type of the resolved object decides the kind: a name or string gives kNamed, an array gives
// kPage. Unlike the local parser, this one does not unwrap a dictionary with D.
std::optional<RemoteDestination> ParseDestination(Document& document, const Object* destination) {
  core::Result<const Object*> resolved = document.ResolveReference(destination, 0);
  if (!resolved) return std::nullopt;
  const Object* target = *resolved;
  RemoteDestination result;
  if (const std::string* name = AsPdfName(target)) {
    if (name->empty() || name->size() > kMaxDestinationNameBytes) return std::nullopt;
    result.kind = RemoteDestination::kNamed;
    result.name = *name;
    return result;
  }
  if (const PdfBytes* bytes = AsPdfString(target)) {
    // The size is bounded before decoding to limit the work, and again afterwards because decoding
    // can change the length.
    if (bytes->size() > kMaxDestinationNameBytes) return std::nullopt;
    std::string text = pdf::DecodeTextString(*bytes);
    if (text.empty() || text.size() > kMaxDestinationNameBytes) return std::nullopt;
    result.kind = RemoteDestination::kNamed;
    result.name = std::move(text);
    return result;
  }
  const PdfArray* array = AsPdfArray(target);
  if (array == nullptr || array->size() < 2) return std::nullopt;
  core::Result<const Object*> page_value = document.ResolveReference(&(*array)[0], 0);
  std::optional<std::int64_t> page = page_value ? AsPdfInteger(*page_value) : std::nullopt;
  // The range check makes the later cast to 32 bits lossless; page 0 is valid.
  if (!page || *page < 0 || *page > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
    return std::nullopt;
  }
  core::Result<const Object*> view_value = document.ResolveReference(&(*array)[1], 0);
  const std::string* view = view_value ? AsPdfName(*view_value) : nullptr;
  if (view == nullptr) return std::nullopt;
  std::optional<std::size_t> operands = ViewOperandCount(*view);
  if (!operands) return std::nullopt;
  result.kind = RemoteDestination::kPage;
  result.page = static_cast<std::uint32_t>(*page);
  result.view = *view;
  // The count tells a null operand from an unused slot: XYZ with three nulls has a count of 3 and
  // three empty parameters, while Fit has a count of 0.
  result.parameter_count = *operands;
  const bool null_allowed = *view != "FitR";
  for (std::size_t i = 0; i < *operands; ++i) {
    if (!ReadOperand(document, *array, 2 + i, null_allowed, result.parameters[i])) return std::nullopt;
  }
  // Parameters 0 to 3 are left, bottom, right, top. The dereferences hold because nulls were
  // refused for FitR above.
  if (*view == "FitR" && (!(*result.parameters[2] > *result.parameters[0]) ||
                          !(*result.parameters[3] > *result.parameters[1]))) {
    return std::nullopt;
  }
  return result;
}

void AddNamedDestination(Document& document, std::string name, const Object* destination) {
  if (name.empty() || name.size() > kMaxDestinationNameBytes) return;
  // Checked before the name is looked up, so a full map refuses replacements too.
  if (document.named_destinations.size() >= kMaxNamedDestinations) return;
  std::optional<OutlineDestination> parsed = ParseLocalDestination(document, destination);
  // A destination that does not parse leaves an earlier entry of the same name in place.
  if (!parsed) return;
  document.named_destinations.insert_or_assign(std::move(name), std::move(*parsed));
}

}  // namespace nxpdf::pdf
