// The play parameters, screen parameters and clip-section offsets of a
// media rendition as description fields. Each parameter dictionary has a
// must-honour (MH) and a best-effort (BE) part, described under the label
// prefixes "Must honor " and "Best effort ".
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "pdf/media_describer.h"

namespace nxpdf::pdf {
namespace {

// Indexed by the integer in /F of the play criteria, so the order is the mapping: 0 is "meet", 3
// is "scroll" and 5 is "player default". Moving or inserting a name changes what existing
// documents are described as.
constexpr std::array<const char*, 6> kFitNames = {"meet", "slice", "fill", "scroll", "hidden", "player default"};
// Indexed the same way by /W of the screen criteria, from 0 for "floating" to 3 for "annotation
// rectangle".
constexpr std::array<const char*, 4> kWindowNames = {"floating", "full screen", "hidden", "annotation rectangle"};

std::string Label(std::string_view prefix, std::string_view name) { return std::string(prefix).append(name); }

// An integer from 0 to `names.size() - 1`, as its name.
template <std::size_t N>
const char* NameOf(const std::array<const char*, N>& names, const Object* value) {
  const std::optional<std::int64_t> index = AsPdfInteger(value);
  // Both bounds are tested on the signed value before the cast, since a negative index would
  // become a huge size_t. With the six fit names 5 is the last index accepted; 6 or -1 gives null,
  // which the callers turn into invalid.
  if (!index || *index < 0 || *index >= static_cast<std::int64_t>(N)) return nullptr;
  return names[static_cast<std::size_t>(*index)];
}

// Accepts 0 to `most`, both ends included. The finiteness test is needed as well as the
// comparisons: an infinite value is not above the default bound, and NaN makes both comparisons
// false. Opacity passes 1.0, so 1 is accepted and 1.5 is not.
std::optional<double> NonNegativeNumber(const Object* value, double most = INFINITY) {
  const std::optional<double> number = AsPdfNumber(value);
  if (!number || !std::isfinite(*number) || *number < 0 || *number > most) return std::nullopt;
  return number;
}

}  // namespace

// An absent key adds nothing and raises no flag, because the entry is optional. A present value
// that is not a boolean sets invalid and its field is left out, but the caller goes on with the
// next entry.
void MediaActionDescriber::DescribeBooleanEntry(const PdfDictionary& dictionary, std::string_view key,
                                                std::string label) {
  const Object* entry = FindPdfDictionaryValue(dictionary, key);
  if (entry == nullptr) return;
  const std::optional<bool> value = AsPdfBoolean(ResolveMediaObject(*entry));
  if (!value) {
    result_.invalid = true;
    return;
  }
  AddMediaTextField(std::move(label), *value ? "yes" : "no");
}

// Zero is accepted and a negative number sets invalid. There is no upper bound, so a volume of 150
// is described as "150%". The suffix follows the digits directly; a unit that needs a space must
// bring it along.
void MediaActionDescriber::DescribeIntegerEntry(const PdfDictionary& dictionary, std::string_view key,
                                                std::string label, std::string_view suffix) {
  const Object* entry = FindPdfDictionaryValue(dictionary, key);
  if (entry == nullptr) return;
  const std::optional<std::int64_t> value = AsPdfInteger(ResolveMediaObject(*entry));
  if (!value || *value < 0) {
    result_.invalid = true;
    return;
  }
  AddMediaTextField(std::move(label), std::to_string(*value).append(suffix));
}

// Each entry of the criteria is judged on its own: a bad one sets invalid and the later ones are
// still described. `prefix` is what keeps the fields of the two parts apart, as both run through
// this code with the same names.
void MediaActionDescriber::DescribePlayCriteria(const PdfDictionary& playParams, std::string_view key,
                                                std::string_view prefix) {
  const Object* entry = FindPdfDictionaryValue(playParams, key);
  if (entry == nullptr) return;
  const PdfDictionary* criteria = ResolveMediaDictionary(*entry);
  if (criteria == nullptr) return;
  DescribeIntegerEntry(*criteria, "V", Label(prefix, "volume: "), "%");
  DescribeBooleanEntry(*criteria, "C", Label(prefix, "show controls: "));
  DescribeBooleanEntry(*criteria, "A", Label(prefix, "auto play: "));
  if (const Object* repeat = FindPdfDictionaryValue(*criteria, "RC")) {
    // Read as a number and not as an integer, so a count of 1.5 is kept. FormatSeconds serves
    // purely as a number formatter here; no unit is added.
    if (const std::optional<double> count = NonNegativeNumber(ResolveMediaObject(*repeat))) {
      AddMediaTextField(Label(prefix, "repeat count: "), FormatSeconds(*count));
    } else {
      result_.invalid = true;
    }
  }
  if (const Object* fit = FindPdfDictionaryValue(*criteria, "F")) {
    if (const char* name = NameOf(kFitNames, ResolveMediaObject(*fit))) {
      AddMediaTextField(Label(prefix, "fit: "), name);
    } else {
      result_.invalid = true;
    }
  }
  if (const Object* duration = FindPdfDictionaryValue(*criteria, "D")) DescribeMediaDuration(*duration, prefix);
}

// A wrong kind or value gives none without setting invalid here; the callers turn none into an
// empty text and that into the flag. A /T dictionary with /S /S and /V 90 gives 90, and with /V -1
// gives none.
std::optional<double> MediaActionDescriber::ReadTimespan(const PdfDictionary& owner) {
  const PdfDictionary* timespan = AsPdfDictionary(ResolveMediaEntry(owner, "T"));
  if (timespan == nullptr) return std::nullopt;
  const std::string* kind = AsPdfName(ResolveMediaEntry(*timespan, "S"));
  if (kind == nullptr || *kind != "S") return std::nullopt;
  return NonNegativeNumber(ResolveMediaEntry(*timespan, "V"));
}

void MediaActionDescriber::DescribeMediaDuration(const Object& durationObject, std::string_view prefix) {
  const PdfDictionary* duration = AsPdfDictionary(ResolveMediaObject(durationObject));
  const std::string* kind = duration == nullptr ? nullptr : AsPdfName(ResolveMediaEntry(*duration, "S"));
  // Stays empty for each failure: no dictionary, a missing or unknown /S, or an unusable timespan.
  // The one test after the chain therefore covers them all.
  std::string text;
  if (kind != nullptr && *kind == "I") {
    text = "intrinsic";
  } else if (kind != nullptr && *kind == "F") {
    text = "infinite";
  } else if (kind != nullptr && *kind == "T") {
    if (const std::optional<double> seconds = ReadTimespan(*duration)) text = FormatSeconds(*seconds) + " seconds";
  }
  if (text.empty()) {
    result_.invalid = true;
    return;
  }
  AddMediaTextField(Label(prefix, "duration: "), std::move(text));
}

// Follows the same rules as DescribePlayCriteria: an absent part is silent, and an unusable window
// or opacity sets invalid without hiding the other.
void MediaActionDescriber::DescribeScreenCriteria(const PdfDictionary& screenParams, std::string_view key,
                                                  std::string_view prefix) {
  const Object* entry = FindPdfDictionaryValue(screenParams, key);
  if (entry == nullptr) return;
  const PdfDictionary* criteria = ResolveMediaDictionary(*entry);
  if (criteria == nullptr) return;
  if (const Object* window = FindPdfDictionaryValue(*criteria, "W")) {
    if (const char* name = NameOf(kWindowNames, ResolveMediaObject(*window))) {
      AddMediaTextField(Label(prefix, "play window: "), name);
    } else {
      result_.invalid = true;
    }
  }
  if (const Object* opacity = FindPdfDictionaryValue(*criteria, "O")) {
    if (const std::optional<double> value = NonNegativeNumber(ResolveMediaObject(*opacity), 1.0)) {
      AddMediaTextField(Label(prefix, "window opacity: "), FormatSeconds(*value));
    } else {
      result_.invalid = true;
    }
  }
}

// The two parts are independent, as are start and end within each: `continue` skips a missing or
// unusable one and the rest is still described. A section with both parts and both offsets gives
// four fields, the must-honour pair first.
void MediaActionDescriber::DescribeClipSectionSpan(const PdfDictionary& clipSection) {
  for (const auto& [key, prefix] : {std::pair{"MH", "Must honor "}, std::pair{"BE", "Best effort "}}) {
    const Object* entry = FindPdfDictionaryValue(clipSection, key);
    if (entry == nullptr) continue;
    const PdfDictionary* span = ResolveMediaDictionary(*entry);
    if (span == nullptr) continue;
    for (const auto& [offset_key, name] : {std::pair{"B", "clip start: "}, std::pair{"E", "clip end: "}}) {
      const Object* offset = FindPdfDictionaryValue(*span, offset_key);
      if (offset == nullptr) continue;
      std::string text = FormatMediaOffset(*offset);
      if (text.empty()) {
        result_.invalid = true;
      } else {
        AddMediaTextField(Label(prefix, name), std::move(text));
      }
    }
  }
}

// Returns an empty string for anything unusable and leaves it to DescribeClipSectionSpan to set
// invalid. /S selects the form: F for a frame number, M for a marker name, T for a timespan.
std::string MediaActionDescriber::FormatMediaOffset(const Object& offsetObject) {
  const PdfDictionary* offset = AsPdfDictionary(ResolveMediaObject(offsetObject));
  const std::string* kind = offset == nullptr ? nullptr : AsPdfName(ResolveMediaEntry(*offset, "S"));
  if (kind == nullptr) return {};
  if (*kind == "F") {
    const std::optional<std::int64_t> frame = AsPdfInteger(ResolveMediaEntry(*offset, "F"));
    // Frame 0 is a valid offset, so the test is for negative numbers and not for a zero value.
    return frame && *frame >= 0 ? "frame " + std::to_string(*frame) : std::string();
  }
  if (*kind == "M") return ReadMediaText(*offset, "M");
  if (*kind == "T") {
    const std::optional<double> seconds = ReadTimespan(*offset);
    return seconds ? FormatSeconds(*seconds) + " seconds" : std::string();
  }
  return {};
}

}  // namespace nxpdf::pdf
