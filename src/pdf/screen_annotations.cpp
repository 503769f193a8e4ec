// The Screen branch of the annotation loop: the Rendition actions of /A
// and /AA described as the comment, their embedded media clips kept as page
// attachments, a Form XObject clip painted once as a static picture.
#include <algorithm>
#include <cmath>
#include <set>

#include "pdf/annotation_geometry.h"
#include "pdf/annotation_properties.h"
#include "pdf/annotation_text.h"
#include "pdf/attachment_names.h"
#include "pdf/document.h"
#include "pdf/embedded_files.h"
#include "pdf/form_resources.h"
#include "pdf/media_annotations.h"

namespace nxpdf::pdf {
namespace {

constexpr RgbTriple kFrameColor{24, 112, 104};
// Applies to the entries of /AA alone. /A is added ahead of them and isn't counted, so one
// annotation can bring up to 33 actions.
constexpr std::size_t kMaxScreenActions = 32;
// Counts the distinct clips kept for one annotation. Duplicates are dropped before this limit is
// checked and don't use up a place.
constexpr std::size_t kMaxScreenPayloads = 64;
// Bytes of labels and values together, summed over the pairs of one annotation.
constexpr std::uint64_t kScreenDescriptionLimit = 65536;

constexpr const char* kInvalidRendition =
    "PDF Screen annotation has invalid or unsupported Rendition data; its available appearance, media, and metadata "
    "were retained";
constexpr const char* kResourceLimit = "Ignoring PDF Screen rendition data beyond the document resource limits";

// /P must be a reference to a page dictionary.
bool PointsToPage(Document& document, const PdfDictionary& annotation) {
  const Object* p = FindPdfDictionaryValue(annotation, "P");
  // The raw entry is tested before it is resolved, so a page dictionary written directly into /P
  // doesn't count.
  if (AsPdfReference(p) == nullptr) return false;
  const PdfDictionary* page = AsPdfDictionary(ResolveAnnotationObject(document, p));
  if (page == nullptr) return false;
  const std::string* type = AsPdfName(ResolveAnnotationObject(document, FindPdfDictionaryValue(*page, "Type")));
  return type != nullptr && *type == "Page";
}

}  // namespace

// A pair goes in whole or not at all, and a refused one sets `truncated` for good. With 65530
// bytes used, a pair of 10 bytes is refused because 6 are left, yet a later pair of 6 bytes still
// fits.
void AddScreenDescriptionPair(ScreenDescription& description, std::string_view key, std::string_view value) {
  // Callers pass optional fields unchecked and rely on this: an empty value leaves neither a bare
  // label nor a truncation mark.
  if (value.empty()) return;
  const std::uint64_t size = key.size() + value.size();
  // Comparing with the room left avoids an overflowing sum, and the min keeps the unsigned
  // subtraction from wrapping should `used` ever exceed the limit.
  if (size > kScreenDescriptionLimit - std::min(kScreenDescriptionLimit, description.used)) {
    description.truncated = true;
    return;
  }
  description.pairs.emplace_back(key, value);
  description.used += size;
}

core::Result<ScreenEmbeddedMediaPayload> ReadScreenEmbeddedMedia(Document& document, const Object& file_specification,
                                                                 std::uint64_t budget) {
  core::Result<EmbeddedFile> file = ReadEmbeddedFile(document, file_specification, budget);
  if (!file) return file;
  // A file specification without a name of its own leaves the name empty, so
  // that the clip is named after the annotation.
  const PdfDictionary* dictionary = AsPdfDictionary(ResolveAnnotationObject(document, &file_specification));
  if (dictionary != nullptr && ReadFileSpecName(document, *dictionary).empty()) file->file_name.clear();
  return file;
}

// Works in a fixed order: collect the actions, describe them while keeping clips and painting a
// form, build the comment text, then attach the clips and draw a frame if nothing else was
// painted. The attachments come last because each carries the finished comment text. Without a
// rectangle nothing happens at all.
void ReadScreenAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                          const Annotation& annotation) {
  const PdfDictionary& dictionary = *annotation.dictionary;
  std::optional<std::array<double, 4>> rect = ReadAnnotationRect(document, annotation);
  if (!rect) return;
  const std::string number = MediaAnnotationNumber(annotation);

  // Trigger label and action, /A first. The pointers lead into the annotation's own dictionaries,
  // which must stay unchanged until the loop below is done.
  std::vector<std::pair<std::string, const Object*>> actions;
  if (const Object* a = FindPdfDictionaryValue(dictionary, "A")) actions.emplace_back("activation", a);
  if (const Object* aa = FindPdfDictionaryValue(dictionary, "AA")) {
    if (const PdfDictionary* additional = AsPdfDictionary(ResolveAnnotationObject(document, aa))) {
      if (additional->size() > kMaxScreenActions) {
        WarnMediaOnce(document, state, "screen-limit",
                      "Ignoring PDF Screen annotation actions beyond the per-annotation limit");
      }
      std::size_t taken = 0;
      for (const auto& [key, value] : *additional) {
        // The count is compared before it is raised, so entries 0 to 31 in the dictionary's order
        // are taken and the next one ends the loop.
        if (taken++ == kMaxScreenActions) break;
        actions.emplace_back("/AA/" + key, &value);
      }
    } else {
      WarnMediaOnce(document, state, "screen-invalid", "Ignoring invalid PDF Screen annotation actions");
    }
  }

  ScreenDescription description;
  const std::string subject = ReadAnnotationText(document, annotation, "Subj");
  const std::string contents = ReadAnnotationText(document, annotation, "Contents");
  AddScreenDescriptionPair(description, "Title: ", ReadAnnotationText(document, annotation, "T"));

  bool media_seen = false, form_drawn = false;
  std::string media_description;
  // Holds references only. An action shared by /A and /AA is described once, under "activation",
  // while actions written directly are described each time they occur.
  std::set<ObjectReference> visited;
  std::vector<ScreenEmbeddedMediaPayload> kept;
  const MediaActionCallbacks callbacks{
      document.Resolver(), [&document](const Object& file_specification, std::uint64_t budget) {
        return ReadScreenEmbeddedMedia(document, file_specification, budget);
      }};
  for (const auto& [trigger, action] : actions) {
    if (const ObjectReference* reference = AsPdfReference(action); reference != nullptr) {
      if (!visited.insert(*reference).second) continue;
    }
    MediaActionLimits limits;
    // Asked for again on each round, because clips kept from earlier actions have been counted in
    // the meantime.
    limits.mediaByteBudget = RemainingAttachmentBudget(document, state);
    if (const ObjectReference* own = AsPdfReference(annotation.entry)) limits.ownAnnotation = *own;
    MediaActionDescription result = DescribeMediaActions(*action, limits, callbacks);
    // Other kinds of action leave no trigger line and don't set `media_seen`, so an annotation
    // with nothing else is described as having no Rendition action.
    if (!result.isRendition) continue;
    media_seen = true;
    AddScreenDescriptionPair(description, "Action trigger: ", trigger);
    for (const MediaTextField& field : result.fields) AddScreenDescriptionPair(description, field.label, field.value);
    if (result.hasSelector) AddScreenDescriptionPair(description, "Selector rendition: ", "present");
    if (result.hasClipSection) AddScreenDescriptionPair(description, "Media clip section: ", "present");
    if (result.hasJavaScript) {
      WarnMediaOnce(document, state, "screen-javascript",
                    "PDF Screen Rendition JavaScript was not executed; its safe media fallback was retained when "
                    "available");
    }
    if (result.invalid) WarnMediaOnce(document, state, "screen-invalid", kInvalidRendition);
    if (result.limitReached) WarnMediaOnce(document, state, "screen-limit", kResourceLimit);

    for (MediaClipDataInfo& clip : result.mediaClips) {
      // The first description that isn't empty wins, across all clips of all actions. It is used
      // further down only when the annotation has no Contents.
      if (media_description.empty()) media_description = clip.description;
      AddScreenDescriptionPair(description, "Media clip: ", clip.name);
      AddScreenDescriptionPair(description, "Media file: ", clip.fileName);
      AddScreenDescriptionPair(description, "Media type: ", clip.contentType);
      AddScreenDescriptionPair(description, "Alternate text: ", clip.alternateText);
      AddScreenDescriptionPair(description, "Embedded: ", clip.embeddedMedia ? "yes" : "no");
      if (clip.referencesExternalFile) {
        WarnMediaOnce(document, state, "screen-external",
                      "PDF Screen rendition references external media; Word received its appearance and metadata "
                      "without fetching the file");
      }
      if (clip.formXObject) {
        AddScreenDescriptionPair(description, "Media source: ", "Form XObject");
        WarnMediaOnce(document, state, "screen-form",
                      "PDF Screen Form XObject media cannot remain interactive in Word; a static rendering was "
                      "retained when possible");
        // At most one form is painted, and only where the annotation has no drawn appearance. If
        // loading or fitting fails, `form_drawn` stays false, so the form of a later clip gets its
        // chance and the frame at the end remains as the last resort.
        if (!annotation.appearance_drawn && !form_drawn) {
          std::set<std::uint32_t> path;
          core::Result<std::shared_ptr<FormResource>> form =
              LoadFormResource(document, *clip.formXObject, "screen media form " + number, 0, path);
          if (form && *form != nullptr) {
            if (std::optional<AnnotationVisual> visual = FitFormToAnnotation(document, input, state, annotation, *form)) {
              state.visuals.push_back(std::move(*visual));
              form_drawn = true;
            }
          }
        }
      }
      if (clip.embeddedMedia) {
        ScreenEmbeddedMediaPayload& payload = *clip.embeddedMedia;
        // Name and bytes must both match. The same bytes under two names are kept as two
        // attachments; names are compared first, which spares most byte comparisons.
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const ScreenEmbeddedMediaPayload& k) {
          return k.file_name == payload.file_name && k.bytes == payload.bytes;
        });
        if (duplicate) continue;
        if (kept.size() < kMaxScreenPayloads) {
          // Has to come before the move, which may leave `payload.bytes` empty and the count too
          // low.
          CountAttachmentBytes(document, state, payload.bytes.size());
          kept.push_back(std::move(payload));
        } else {
          WarnMediaOnce(document, state, "screen-limit", kResourceLimit);
        }
      }
    }
  }

  if (media_seen) {
    // /P matters only once a Rendition action was found; the warning shares its key with the other
    // invalid data, so the two are reported as one kind.
    if (!PointsToPage(document, dictionary)) WarnMediaOnce(document, state, "screen-invalid", kInvalidRendition);
  } else {
    AddScreenDescriptionPair(description, "Rendition action: ", "none");
  }
  if (contents.empty()) AddScreenDescriptionPair(description, "Media description: ", media_description);

  AnnotationCommentInput comment_input;
  comment_input.subtype = "Screen";
  comment_input.subject = subject;
  comment_input.contents = contents;
  comment_input.items = std::move(description.pairs);
  AnnotationComment comment = DescribeAnnotationComment(comment_input, kAnnotationTextLimit);
  // Text can be lost at two points: when a pair is refused above, or when the finished comment
  // reaches its own limit. Moving the pairs out has left the `truncated` flag of the description
  // intact.
  if (description.truncated || comment.truncated) {
    document.warnings.push_back("Truncating PDF annotation semantic metadata at the text limit");
  }

  std::optional<std::array<double, 4>> bounds = MediaPlacement(input, annotation, *rect);
  // Without a placement the kept clips are not attached and no frame is drawn, but warnings and a
  // form painted above stay in effect.
  if (!bounds) return;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // The index keeps nameless clips of one annotation apart: for number "12" they become
    // pdf-screen-media-12-0.bin, pdf-screen-media-12-1.bin and so on.
    const std::string generated = "pdf-screen-media-" + number + "-" + std::to_string(i) + ".bin";
    AppendMediaAttachment(input, std::move(kept[i].bytes), SafeAttachmentFileName(document, kept[i].file_name, generated),
                          std::move(kept[i].media_type), comment.text, *bounds);
  }
  // Depends on there being actions of any kind, not on Rendition actions, and the flag in the
  // document limits it to one warning per document.
  if (!actions.empty()) {
    WarnOnce(document, document.screen_playback_warned,
             "PDF Screen actions and Rendition playback cannot be reproduced by Word; static appearances and embedded "
             "media are retained when available");
  }
  if (!annotation.appearance_drawn && !form_drawn) {
    DrawMediaFrame(document, input, state, annotation, *rect, kFrameColor, comment.text, true);
  }
}

}  // namespace nxpdf::pdf
