/*
 * Turns a rendition action into a flat description: text fields, clip records and flags for what
 * was limited, invalid or present. Control runs from the action to its rendition, through selector
 * alternatives to media renditions, and from there through clip sections to clip data and its
 * file. Objects are resolved through the caller's callback, and problems are gathered as flags in
 * one shared result, so a bad part seldom stops the rest. Depth, visit count, text size and
 * embedded bytes are bounded, with the visit count and byte total shared by the whole walk. The
 * callbacks and limits must be set before the walk starts, otherwise it ends at once as invalid.
 */
#include "pdf/media_actions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "pdf/media_describer.h"
#include "syntax/text_string.h"

namespace nxpdf::pdf {
namespace {

constexpr std::array<const char*, 5> kOperationNames = {"play and replace", "stop", "pause", "resume",
                                                         "play or resume"};
constexpr std::uint64_t kMaxAsciiTextBytes = 1024;
constexpr std::uint64_t kMaxLanguageBytes = 256;

// Callers hand over the result of a resolve directly, so a null object is a normal input here and
// compares as false.
bool IsName(const Object* object, std::string_view name) {
  const std::string* held = AsPdfName(object);
  return held != nullptr && *held == name;
}

// The decoded text of a string of at most `limit` bytes both as stored and
// decoded; nothing otherwise.
std::optional<std::string> DecodeBoundedText(const PdfBytes& bytes, std::uint64_t limit) {
  if (bytes.size() > limit) return std::nullopt;
  std::string text = DecodeTextString(bytes);
  // Checked again because the decoded form can be longer than the stored bytes.
  if (text.size() > limit) return std::nullopt;
  return text;
}

}  // namespace

std::string FormatSeconds(double value) {
  // "%f" of the largest double has 309 integer digits; to_chars ignores the
  // locale, which the C library's printf would follow.
  std::array<char, 400> buffer{};
  // Adding 0.0 turns negative zero into plain zero, so no "-0" comes from it. The longest finite
  // result takes a sign, 309 digits, a point and 6 decimals, 317 characters, which fits the
  // buffer.
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value + 0.0, std::chars_format::fixed, 6);
  if (error != std::errc()) return "0";
  std::string text(buffer.data(), end);
  while (!text.empty() && text.back() == '0') text.pop_back();
  // The point ends the zero stripping above, so zeros of the integer part survive: 10 gives
  // "10.000000", then "10.", then "10", while 2.5 gives "2.5".
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text.empty() ? "0" : text;
}

// Each call builds its own describer, so the counts and the byte budget apply to one action and do
// not carry over to the next.
MediaActionDescription DescribeMediaActions(const Object& action, const MediaActionLimits& limits,
                                            const MediaActionCallbacks& callbacks) {
  MediaActionDescriber describer(limits, callbacks);
  describer.DescribeRenditionAction(action);
  return describer.TakeResult();
}

// Returns null on failure and has then already set a flag: limitReached when the resolver reports
// its limit, invalid for other errors and for a successful result that holds null. Callers need
// not flag a failed resolve again.
const Object* MediaActionDescriber::ResolveMediaObject(const Object& object) {
  core::Result<const Object*> resolved = callbacks_->resolver(object);
  if (!resolved || *resolved == nullptr) {
    if (!resolved && resolved.code() == core::LimitExceeded) {
      result_.limitReached = true;
    } else {
      result_.invalid = true;
    }
    return nullptr;
  }
  return *resolved;
}

// Null has two meanings here: an absent key sets no flag, whereas an entry that fails to resolve
// does. Callers that must tell them apart look the key up themselves first.
const Object* MediaActionDescriber::ResolveMediaEntry(const PdfDictionary& dictionary, std::string_view key) {
  const Object* entry = FindPdfDictionaryValue(dictionary, key);
  return entry == nullptr ? nullptr : ResolveMediaObject(*entry);
}

// For objects that have to be dictionaries. A wrong type and a failed resolve both set invalid, so
// a resolver limit leaves limitReached and invalid set together.
const PdfDictionary* MediaActionDescriber::ResolveMediaDictionary(const Object& object) {
  const PdfDictionary* dictionary = AsPdfDictionary(ResolveMediaObject(object));
  if (dictionary == nullptr) result_.invalid = true;
  return dictionary;
}

// Empty values are dropped without a flag, which lets callers pass the result of a read without
// testing it. A field that is too long is left out whole rather than cut, and limitReached records
// the loss.
void MediaActionDescriber::AddMediaTextField(std::string label, std::string value) {
  if (value.empty()) return;
  if (label.size() > limits_->textLimit || value.size() > limits_->textLimit ||
      result_.fields.size() >= limits_->maxCount) {
    result_.limitReached = true;
    return;
  }
  result_.fields.push_back(MediaTextField{std::move(label), std::move(value)});
}

// An absent Type passes unless it is required. A mismatch is only returned, so the caller has to
// set the invalid flag.
bool MediaActionDescriber::CheckMediaType(const PdfDictionary& dictionary, std::string_view expected, bool required) {
  const Object* type = FindPdfDictionaryValue(dictionary, "Type");
  if (type == nullptr) return !required;
  return IsName(ResolveMediaObject(*type), expected);
}

// Lenient reader for descriptive text: a missing, wrongly typed or overlong string gives an empty
// result without a flag of its own. Only a failed resolve is flagged.
std::string MediaActionDescriber::ReadMediaText(const PdfDictionary& dictionary, std::string_view key) {
  const PdfBytes* bytes = AsPdfString(ResolveMediaEntry(dictionary, key));
  if (bytes == nullptr) return {};
  return DecodeBoundedText(*bytes, limits_->textLimit).value_or(std::string());
}

// Strict counterpart of ReadMediaText: absence is fine, but an entry that is present must be a
// non-empty string of printable ASCII within the smaller of the two limits, otherwise the result
// is marked invalid.
std::string MediaActionDescriber::ReadMediaAsciiText(const PdfDictionary& dictionary, std::string_view key) {
  const Object* entry = FindPdfDictionaryValue(dictionary, key);
  if (entry == nullptr) return {};
  const PdfBytes* bytes = AsPdfString(ResolveMediaObject(*entry));
  const bool usable = bytes != nullptr && !bytes->empty() &&
                      bytes->size() <= std::min(limits_->textLimit, kMaxAsciiTextBytes) &&
                      std::all_of(bytes->begin(), bytes->end(), [](std::uint8_t b) { return b >= 0x20 && b <= 0x7E; });
  if (!usable) {
    result_.invalid = true;
    return {};
  }
  return std::string(bytes->begin(), bytes->end());
}

// Picks one text from an array of language and text pairs. For (en)(Hello)()(Default) the first
// pair is kept as a fallback, then the empty language returns "Default". Without such a pair the
// first non-empty text is used, whatever its language.
std::string MediaActionDescriber::ReadMediaAlternateText(const PdfDictionary& dictionary) {
  const Object* entry = FindPdfDictionaryValue(dictionary, "Alt");
  if (entry == nullptr) return {};
  const PdfArray* pairs = AsPdfArray(ResolveMediaObject(*entry));
  // The loop reads entries i and i + 1, so an odd length must be refused before it starts.
  if (pairs == nullptr || pairs->empty() || pairs->size() % 2 != 0 || pairs->size() / 2 > limits_->maxCount) {
    result_.invalid = true;
    return {};
  }
  std::optional<std::string> first_text;
  for (std::size_t i = 0; i < pairs->size(); i += 2) {
    const PdfBytes* language = AsPdfString(ResolveMediaObject((*pairs)[i]));
    const PdfBytes* text = AsPdfString(ResolveMediaObject((*pairs)[i + 1]));
    std::optional<std::string> decoded;
    if (language != nullptr && text != nullptr && DecodeBoundedText(*language, kMaxLanguageBytes)) {
      decoded = DecodeBoundedText(*text, limits_->textLimit);
    }
    if (!decoded) {
      // A bad pair marks the result but does not hide usable pairs after it.
      result_.invalid = true;
      continue;
    }
    // A pair without a language is the default text and wins at once.
    if (language->empty()) return std::move(*decoded);
    if (!first_text && !decoded->empty()) first_text = std::move(*decoded);
  }
  return first_text.value_or(std::string());
}

// Keeps the reference on the current path while the guard lives. Meeting it again below itself is
// a cycle and is refused, but siblings may share an object because the destructor removes it.
// Direct objects have no reference and are not tracked.
MediaActionDescriber::VisitGuard::VisitGuard(MediaActionDescriber& describer, const Object& object)
    : describer_(describer) {
  const ObjectReference* reference = AsPdfReference(&object);
  if (reference == nullptr) return;
  if (!describer_.path_.insert(*reference).second) {
    entered_ = false;
    return;
  }
  // Set only after a successful insert. A refused guard leaves it empty, so its destructor cannot
  // erase the entry that belongs to the outer visit.
  reference_ = *reference;
}

MediaActionDescriber::VisitGuard::~VisitGuard() {
  if (reference_) describer_.path_.erase(*reference_);
}

// Entry point of the walk. An action of another type returns with isRendition not set and is not
// marked invalid for its type.
void MediaActionDescriber::DescribeRenditionAction(const Object& action) {
  if (!callbacks_->resolver || !callbacks_->readEmbeddedMedia || limits_->textLimit == 0 ||
      limits_->maxDepth == 0 || limits_->maxCount == 0) {
    result_.invalid = true;
    return;
  }
  const PdfDictionary* dictionary = ResolveMediaDictionary(action);
  if (dictionary == nullptr) return;
  if (!IsName(ResolveMediaEntry(*dictionary, "S"), "Rendition")) return;
  result_.isRendition = true;

  if (const Object* script = FindPdfDictionaryValue(*dictionary, "JS")) {
    // Reported, never run.
    result_.hasJavaScript = true;
    const Object* resolved = ResolveMediaObject(*script);
    if (AsPdfString(resolved) == nullptr && AsPdfStream(resolved) == nullptr) result_.invalid = true;
  }
  const std::optional<std::int64_t> operation = AsPdfInteger(ResolveMediaEntry(*dictionary, "OP"));
  // This range also protects the index into kOperationNames. A value outside it counts as no
  // operation, which is invalid unless a script is present.
  if (operation && *operation >= 0 && *operation <= 4) {
    result_.operation = *operation;
    AddMediaTextField("Operation: ", kOperationNames[static_cast<std::size_t>(*operation)]);
  }
  if (result_.hasJavaScript) {
    AddMediaTextField("JavaScript action: ", "present but not executed");
  } else if (!result_.operation) {
    result_.invalid = true;
  }

  if (result_.operation) {
    // An operation acts on the annotation /AN names, which must be this
    // Screen annotation.
    const Object* annotation = FindPdfDictionaryValue(*dictionary, "AN");
    // Tested on the unresolved entry, since identity is compared by reference: an annotation
    // written directly into the action cannot qualify. Without an ownAnnotation limit, any
    // reference to a Screen annotation will do.
    const ObjectReference* reference = AsPdfReference(annotation);
    bool usable = reference != nullptr && (!limits_->ownAnnotation || *limits_->ownAnnotation == *reference);
    if (usable) {
      const PdfDictionary* target = AsPdfDictionary(ResolveMediaObject(*annotation));
      usable = target != nullptr && IsName(ResolveMediaEntry(*target, "Subtype"), "Screen");
    }
    if (!usable) result_.invalid = true;
  }

  if (const Object* rendition = FindPdfDictionaryValue(*dictionary, "R")) {
    DescribeRendition(*rendition, 0);
  } else if (result_.operation == 0 || result_.operation == 4) {
    result_.invalid = true;  // play operations need a rendition
  }
}

// Common entry for rendition and clip nodes, applying the limits before anything is resolved.
// Depth starts at 0 and a node at exactly maxDepth is still visited. The visit count is not
// lowered on leaving, so it bounds the total work even when shared objects are reached by many
// routes.
template <typename Describe>
void MediaActionDescriber::VisitMediaNode(const Object& object, std::uint64_t depth, Describe describe) {
  if (depth > limits_->maxDepth || visitCount_ >= limits_->maxCount) {
    result_.limitReached = true;
    return;
  }
  ++visitCount_;
  // Must stay a named local: it has to outlive the describe call below, or nested visits would not
  // see this object on the path.
  const VisitGuard guard = EnterMediaObject(object);
  if (!guard.entered()) {
    result_.invalid = true;
    return;
  }
  if (const PdfDictionary* dictionary = ResolveMediaDictionary(object)) describe(*dictionary);
}

// Handles both kinds of rendition. A selector does not choose here: its alternatives are all
// described in order, as far as the limits allow.
void MediaActionDescriber::DescribeRendition(const Object& object, std::uint64_t depth) {
  VisitMediaNode(object, depth, [&](const PdfDictionary& rendition) {
    if (!CheckMediaType(rendition, "Rendition")) result_.invalid = true;
    AddMediaTextField("Rendition: ", ReadMediaText(rendition, "N"));
    const Object* subtype = ResolveMediaEntry(rendition, "S");
    if (IsName(subtype, "MR")) {
      DescribeMediaRendition(rendition, depth);
    } else if (IsName(subtype, "SR")) {
      result_.hasSelector = true;
      const PdfArray* alternatives = AsPdfArray(ResolveMediaEntry(rendition, "R"));
      if (alternatives == nullptr) {
        result_.invalid = true;
        return;
      }
      // Visits still available, with this selector already counted. With maxCount 10 and 4 visits
      // used, 8 alternatives set limitReached and only the first 6 are tried. Nested nodes draw on
      // the same count, so later ones may still be turned away in VisitMediaNode.
      const std::uint64_t allowance = limits_->maxCount - std::min(visitCount_, limits_->maxCount);
      if (alternatives->size() > allowance) result_.limitReached = true;
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(alternatives->size(), allowance));
      for (std::size_t i = 0; i < count; ++i) DescribeRendition((*alternatives)[i], depth + 1);
    } else {
      result_.invalid = true;
    }
  });
}

// A clip or play parameters must be present, and either alone is enough. Screen parameters are
// optional and do not make up for the lack of both.
void MediaActionDescriber::DescribeMediaRendition(const PdfDictionary& rendition, std::uint64_t depth) {
  const Object* clip = FindPdfDictionaryValue(rendition, "C");
  const Object* play = FindPdfDictionaryValue(rendition, "P");
  if (clip != nullptr) DescribeMediaClip(*clip, depth + 1);
  if (play != nullptr) {
    if (const PdfDictionary* params = ResolveMediaDictionary(*play)) {
      if (!CheckMediaType(*params, "MediaPlayParams")) result_.invalid = true;
      DescribePlayCriteria(*params, "MH", "Must honor ");
      DescribePlayCriteria(*params, "BE", "Best effort ");
    }
  }
  if (clip == nullptr && play == nullptr) result_.invalid = true;
  if (const Object* screen = FindPdfDictionaryValue(rendition, "SP")) {
    if (const PdfDictionary* params = ResolveMediaDictionary(*screen)) {
      if (!CheckMediaType(*params, "MediaScreenParams")) result_.invalid = true;
      DescribeScreenCriteria(*params, "MH", "Must honor ");
      DescribeScreenCriteria(*params, "BE", "Best effort ");
    }
  }
}

// A section describes its own names and span, then follows D to another clip, so sections can nest
// until clip data ends the chain. Depth and cycle checks apply to each step.
void MediaActionDescriber::DescribeMediaClip(const Object& object, std::uint64_t depth) {
  VisitMediaNode(object, depth, [&](const PdfDictionary& clip) {
    if (!CheckMediaType(clip, "MediaClip")) result_.invalid = true;
    const Object* subtype = ResolveMediaEntry(clip, "S");
    if (IsName(subtype, "MCS")) {
      result_.hasClipSection = true;
      AddMediaTextField("Media clip section: ", ReadMediaText(clip, "N"));
      AddMediaTextField("Alternate text: ", ReadMediaAlternateText(clip));
      DescribeClipSectionSpan(clip);
      if (const Object* data = FindPdfDictionaryValue(clip, "D")) {
        DescribeMediaClip(*data, depth + 1);
      } else {
        result_.invalid = true;
      }
    } else if (IsName(subtype, "MCD")) {
      // The unresolved object goes along with its dictionary because its reference is what
      // identifies shared clip data.
      DescribeClipData(object, clip);
    } else {
      result_.invalid = true;
    }
  });
}

void MediaActionDescriber::DescribeClipData(const Object& object, const PdfDictionary& clip) {
  // One clip data object shared by several renditions is recorded once.
  if (const ObjectReference* reference = AsPdfReference(&object)) {
    // Returning before any reading also keeps the permission field from being added twice. Clip
    // data written directly has no reference and is recorded each time.
    if (!seenClipData_.insert(*reference).second) return;
  }
  MediaClipDataInfo info;
  info.name = ReadMediaText(clip, "N");
  info.alternateText = ReadMediaAlternateText(clip);
  info.contentType = ReadMediaAsciiText(clip, "CT");
  DescribeMediaPermissions(clip);

  const Object* entry = FindPdfDictionaryValue(clip, "D");
  const Object* data = entry == nullptr ? nullptr : ResolveMediaObject(*entry);
  if (data == nullptr) {
    result_.invalid = true;
  } else if (const Stream* stream = AsPdfStream(data)) {
    const PdfDictionary empty;
    const PdfDictionary& stream_dictionary = stream->dictionary ? *stream->dictionary : empty;
    const bool form = IsName(ResolveMediaEntry(stream_dictionary, "Type"), "XObject") &&
                      IsName(ResolveMediaEntry(stream_dictionary, "Subtype"), "Form");
    // Stores the entry as it stands in the clip, so a reference stays a reference instead of being
    // replaced by the stream.
    if (form) info.formXObject = *entry;
    // Other streams, and a form that claims a media type, cannot be shown.
    if (!form || !info.contentType.empty()) result_.invalid = true;
  } else if (const PdfBytes* file_name = AsPdfString(data)) {
    if (file_name->size() <= limits_->textLimit) info.fileName = DecodeTextString(*file_name);
    info.referencesExternalFile = !info.fileName.empty();
    // A bare file name is recorded for the reader of the description, yet the clip still counts as
    // invalid.
    result_.invalid = true;
  } else if (const PdfDictionary* file_specification = AsPdfDictionary(data)) {
    ReadClipFileSpecification(*entry, *file_specification, info);
  } else {
    result_.invalid = true;
  }
  // Reached for invalid data too, so the record keeps whatever name, text and type could be read.
  result_.mediaClips.push_back(std::move(info));
}

void MediaActionDescriber::DescribeMediaPermissions(const PdfDictionary& clip) {
  const Object* entry = FindPdfDictionaryValue(clip, "P");
  if (entry == nullptr) return;
  const PdfDictionary* permissions = ResolveMediaDictionary(*entry);
  if (permissions == nullptr) return;
  if (!CheckMediaType(*permissions, "MediaPermissions")) result_.invalid = true;
  AddMediaTextField("Temporary-file permission: ", ReadMediaAsciiText(*permissions, "TF"));
}

// Fills the record from a file specification. Without EF the file is external if it has a name;
// with EF the bytes are fetched through the callback. When that fails, the names read so far and
// hasEmbeddedFileEntry remain in the record.
void MediaActionDescriber::ReadClipFileSpecification(const Object& entry, const PdfDictionary& file_specification,
                                                     MediaClipDataInfo& info) {
  if (!CheckMediaType(file_specification, "Filespec", true)) result_.invalid = true;
  // Order is priority: the first key that yields non-empty text wins, so an unreadable UF falls
  // through to F.
  for (const char* key : {"UF", "F", "DOS", "Mac", "Unix"}) {
    info.fileName = ReadMediaText(file_specification, key);
    if (!info.fileName.empty()) break;
  }
  info.description = ReadMediaText(file_specification, "Desc");
  if (FindPdfDictionaryValue(file_specification, "EF") == nullptr) {
    info.referencesExternalFile = !info.fileName.empty();
    return;
  }
  info.hasEmbeddedFileEntry = true;
  // The inner minimum keeps the unsigned subtraction from wrapping. With a budget of 1000 bytes
  // and 700 used, this clip may take 300.
  const std::uint64_t budget = limits_->mediaByteBudget - std::min(usedMediaBytes_, limits_->mediaByteBudget);
  core::Result<ScreenEmbeddedMediaPayload> payload = callbacks_->readEmbeddedMedia(entry, budget);
  if (!payload) {
    if (payload.code() == core::LimitExceeded) {
      result_.limitReached = true;
    } else {
      result_.invalid = true;
    }
    return;
  }
  // The callback was told the budget, but its answer is measured again before it is kept. A
  // payload over budget is dropped and does not count as used.
  if (payload->bytes.size() > budget) {
    result_.limitReached = true;
    return;
  }
  usedMediaBytes_ += payload->bytes.size();
  // What the clip and file specification say takes precedence, and the payload only fills gaps.
  // The merged values are then written back, so the record and its payload agree; this has to
  // happen before the payload is moved away.
  if (info.fileName.empty()) info.fileName = payload->file_name;
  if (info.contentType.empty()) info.contentType = payload->media_type;
  if (info.description.empty()) info.description = payload->description;
  payload->file_name = info.fileName;
  payload->media_type = info.contentType;
  payload->description = info.description;
  info.embeddedMedia = std::move(payload).value();
}

}  // namespace nxpdf::pdf
