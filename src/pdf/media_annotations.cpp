/*
 * Turns the file attachments and sounds of a PDF page into page attachments with a text comment,
 * and supplies the budget, warning and drawing helpers of the media branches. ReadMediaAnnotation
 * picks a reader by subtype. The attachment and sound readers need a rectangle, collect
 * description pairs, decode the payload within the remaining budget, and count its bytes before
 * anything else asks what is left. Only then do they place the result and, when the annotation has
 * no drawn appearance, add an icon. The counters and warning flags live in the page state and the
 * document, so earlier annotations affect later ones.
 */
#include "pdf/media_annotations.h"

#include <algorithm>
#include <cmath>

#include "pdf/annotation_geometry.h"
#include "pdf/annotation_properties.h"
#include "pdf/attachment_names.h"
#include "pdf/dictionary_values.h"
#include "pdf/document.h"
#include "pdf/sound_wav.h"
#include "syntax/filters.h"

namespace nxpdf::pdf {
namespace {

// Used by the attachment and sound icons when the annotation has no usable /C; DrawMediaFrame
// passes its caller's default instead.
constexpr RgbTriple kIconColor{40, 92, 160};
// A longer /Subtype is dropped whole rather than cut, so the attachment then has no media type.
constexpr std::size_t kMaxMediaTypeBytes = 1024;
// The order is the preference: it decides both which name of a file specification is shown and
// which /EF entry supplies the bytes.
constexpr const char* kFileSpecKeys[] = {"UF", "F", "DOS", "Mac", "Unix"};

// Invalid and over budget are kept apart because the callers report them through different
// warnings: a keyed one per kind, and the memory warning that the page shares.
enum class PayloadStatus { kDecoded, kInvalid, kOverBudget };

// Decodes a payload stream no further than the bytes it may keep. A limit
// failure below the full limit cannot tell a stream over the limit from one
// over what is left: both count as over the budget.
PayloadStatus DecodePayload(Document& document, const Stream& stream, std::uint64_t budget,
                            std::vector<std::uint8_t>& out) {
  // The decoder gets the smaller of the two limits, so a small remaining budget stops a large
  // stream early instead of after a full decode.
  core::Result<std::vector<std::uint8_t>> decoded =
      DecodeStreamData(stream, std::min(budget, document.decoded_stream_limit()), document.Resolver());
  if (!decoded) {
    // With a full limit of 100 bytes and 40 left, a 50-byte stream fails the limit of 40 and
    // counts as over budget. With all 100 left, a 150-byte stream fails the full limit itself and
    // counts as invalid.
    const bool over = decoded.code() == core::LimitExceeded && budget < document.decoded_stream_limit();
    return over ? PayloadStatus::kOverBudget : PayloadStatus::kInvalid;
  }
  // Checked on the result as well, so kDecoded guarantees that `out` holds at most `budget` bytes.
  // On the other two results `out` is left untouched.
  if (decoded->size() > budget) return PayloadStatus::kOverBudget;
  out = std::move(decoded.value());
  return PayloadStatus::kDecoded;
}

// Resolves colour and opacity once, so that all shapes of an icon share them. The comment is taken
// by value: callers that are done with theirs can move it in.
AnnotationIcon MakeIcon(Document& document, PageInput& input, AnnotationPageState& state,
                        const Annotation& annotation, const std::array<double, 4>& rect, std::string comment,
                        RgbTriple default_color = kIconColor) {
  return AnnotationIcon{
      document,
      input,
      state,
      annotation,
      rect,
      ReadAnnotationColor(document, FindPdfDictionaryValue(*annotation.dictionary, "C")).value_or(default_color),
      ReadAnnotationOpacity(document, *annotation.dictionary),
      std::move(comment)};
}

// Converts fractions of the icon area, 0 to 1 on both axes, to page points in the order given, so
// an outline keeps its drawing order.
std::vector<PagePoint> IconPoints(const AnnotationIcon& icon, std::initializer_list<PagePoint> fractions) {
  std::vector<PagePoint> points;
  points.reserve(fractions.size());
  for (const PagePoint& f : fractions) points.push_back(icon.MapIconPoint(f[0], f[1]));
  return points;
}

// Any name other than Paperclip, Graph or Tag gets the push pin, which is also the caller's
// default. In each branch only the first shape passes true as the last argument; a detail shape
// added later should pass false like the existing ones.
void DrawAttachmentIcon(AnnotationIcon& icon, std::string_view name) {
  if (name == "Paperclip") {
    icon.AddIconShape(AnnotationShapeKind::kPolyLine,
                      IconPoints(icon, {{0.72, 0.8}, {0.34, 0.8}, {0.22, 0.68}, {0.22, 0.25}, {0.34, 0.13},
                                        {0.68, 0.13}, {0.8, 0.25}, {0.8, 0.62}, {0.68, 0.72}, {0.46, 0.72},
                                        {0.38, 0.64}, {0.38, 0.34}, {0.46, 0.27}, {0.64, 0.27}}),
                      true);
  } else if (name == "Graph") {
    icon.AddIconShape(AnnotationShapeKind::kSquare,
                      IconPoints(icon, {{0.12, 0.12}, {0.88, 0.12}, {0.88, 0.88}, {0.12, 0.88}}), true);
    icon.AddIconShape(AnnotationShapeKind::kPolyLine,
                      IconPoints(icon, {{0.23, 0.3}, {0.42, 0.55}, {0.58, 0.42}, {0.78, 0.75}}), false);
  } else if (name == "Tag") {
    icon.AddIconShape(AnnotationShapeKind::kPolygon,
                      IconPoints(icon, {{0.14, 0.42}, {0.5, 0.12}, {0.88, 0.5}, {0.5, 0.88}, {0.14, 0.58}}), true);
    // The circle is given by its four extreme points, not by centre and radius: 0.34 to 0.46
    // across and 0.37 to 0.49 along the other axis make a centre of (0.4, 0.43) and a radius of
    // 0.06.
    icon.AddIconShape(AnnotationShapeKind::kCircle,
                      IconPoints(icon, {{0.34, 0.43}, {0.4, 0.37}, {0.46, 0.43}, {0.4, 0.49}}), false);
  } else {
    icon.AddIconShape(
        AnnotationShapeKind::kPolygon,
        IconPoints(icon, {{0.28, 0.22}, {0.72, 0.22}, {0.62, 0.48}, {0.6, 0.72}, {0.4, 0.72}, {0.38, 0.48}}), true);
    icon.AddIconShape(AnnotationShapeKind::kPolyLine, IconPoints(icon, {{0.5, 0.72}, {0.5, 0.9}}), false);
  }
}

// Any name other than Mic gets the loudspeaker. As with the attachment icons, only the first
// shape, the body, passes true for the two flags; the open lines pass false.
void DrawSoundIcon(AnnotationIcon& icon, std::string_view name) {
  if (name == "Mic") {
    icon.AddSoundIconShape(AnnotationShapeKind::kPolygon,
                           IconPoints(icon, {{0.38, 0.72}, {0.44, 0.82}, {0.56, 0.82}, {0.62, 0.72}, {0.62, 0.42},
                                             {0.56, 0.32}, {0.44, 0.32}, {0.38, 0.42}}),
                           true, true);
    icon.AddSoundIconShape(AnnotationShapeKind::kPolyLine,
                           IconPoints(icon, {{0.25, 0.54}, {0.25, 0.38}, {0.35, 0.22}, {0.5, 0.17}, {0.65, 0.22},
                                             {0.75, 0.38}, {0.75, 0.54}}),
                           false, false);
    icon.AddSoundIconShape(AnnotationShapeKind::kPolyLine,
                           IconPoints(icon, {{0.5, 0.17}, {0.5, 0.08}, {0.34, 0.08}, {0.66, 0.08}}), false, false);
  } else {
    icon.AddSoundIconShape(
        AnnotationShapeKind::kPolygon,
        IconPoints(icon, {{0.12, 0.38}, {0.34, 0.38}, {0.58, 0.18}, {0.58, 0.82}, {0.34, 0.62}, {0.12, 0.62}}), true,
        true);
    icon.AddSoundIconShape(AnnotationShapeKind::kPolyLine,
                           IconPoints(icon, {{0.66, 0.34}, {0.76, 0.42}, {0.79, 0.5}, {0.76, 0.58}, {0.66, 0.66}}),
                           false, false);
    icon.AddSoundIconShape(AnnotationShapeKind::kPolyLine,
                           IconPoints(icon, {{0.73, 0.23}, {0.86, 0.34}, {0.91, 0.5}, {0.86, 0.66}, {0.73, 0.77}}),
                           false, false);
  }
}

}  // namespace

// Passes all four corners in order around the rectangle, so the bounds are taken after mapping to
// the page rather than from two opposite corners. Callers give up on the annotation when there is
// no result.
std::optional<std::array<double, 4>> MediaPlacement(const PageInput& input, const Annotation& annotation,
                                                    const std::array<double, 4>& r) {
  return MapQuadBounds(input, annotation,
                       {PagePoint{r[0], r[1]}, PagePoint{r[2], r[1]}, PagePoint{r[2], r[3]}, PagePoint{r[0], r[3]}});
}

// Bounds are corners but the attachment stores a size: {10, 20, 110, 70} becomes x 10, y 20, width
// 100, height 50. No budget is checked or charged here; the caller must have done both.
void AppendMediaAttachment(PageInput& input, std::vector<std::uint8_t> bytes, std::string file_name,
                      std::string media_type, std::string description, const std::array<double, 4>& bounds) {
  PageAttachment attachment;
  attachment.bytes = std::move(bytes);
  attachment.file_name = std::move(file_name);
  attachment.media_type = std::move(media_type);
  attachment.description = std::move(description);
  attachment.x = bounds[0];
  attachment.y = bounds[1];
  attachment.width = bounds[2] - bounds[0];
  attachment.height = bounds[3] - bounds[1];
  input.attachments.push_back(std::move(attachment));
}

// A key whose text is empty does not end the search: with an empty UF and an F of "a.txt" the
// result is "a.txt".
std::string ReadFileSpecName(Document& document, const PdfDictionary& file_specification) {
  for (const char* key : kFileSpecKeys) {
    std::string name = ReadFileSpecText(document, file_specification, key);
    if (!name.empty()) return name;
  }
  return {};
}

// Frame and triangle reserve their points separately, 4 and 3, so one can be refused while the
// other is still drawn. The reserved number has to match the points pushed.
void DrawMediaFrame(Document& document, PageInput& input, AnnotationPageState& state, const Annotation& annotation,
                    const std::array<double, 4>& rect, RgbTriple default_color, const std::string& comment,
                    bool name_triangle) {
  const PdfDictionary& dictionary = *annotation.dictionary;
  const AnnotationIcon icon = MakeIcon(document, input, state, annotation, rect, comment, default_color);
  if (ReserveAnnotationGeometry(document, state.geometry, 4)) {
    AnnotationShape frame;
    frame.kind = AnnotationShapeKind::kPolygon;
    frame.subpaths.push_back(IconPoints(icon, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    frame.stroke_color = icon.color;
    frame.opacity = icon.opacity;
    // A border width below 1 is raised to 1, so an annotation with a zero-width border still gets
    // a frame line; a width of 3 stays 3.
    frame.line_width = std::max(ReadBorderWidth(document, dictionary), 1.0);
    frame.dash_array = ReadBorderDashArray(document, dictionary);
    frame.name = comment;
    input.shapes.push_back(std::move(frame));
  }
  if (ReserveAnnotationGeometry(document, state.geometry, 3)) {
    AnnotationShape play;
    play.kind = AnnotationShapeKind::kPolygon;
    play.subpaths.push_back(IconPoints(icon, {{0.36, 0.25}, {0.36, 0.75}, {0.72, 0.5}}));
    play.stroke_color = icon.color;
    play.fill_color = icon.color;
    play.opacity = icon.opacity;
    play.line_width = 1.0;
    if (name_triangle) play.name = comment;
    input.shapes.push_back(std::move(play));
  }
}

// The inner minimum keeps the unsigned subtraction from wrapping once a counter has passed the
// limit. With a limit of 100, 30 bytes on the page and 80 in the document, 70 and 20 are left, so
// the result is 20; at 120 in the document it is 0.
std::uint64_t RemainingAttachmentBudget(const Document& document, const AnnotationPageState& state) {
  const std::uint64_t limit = document.decoded_stream_limit();
  return std::min(limit - std::min(limit, state.retained_bytes),
                  limit - std::min(limit, document.retained_attachment_bytes));
}

// Both counters must grow together, since RemainingAttachmentBudget takes the lesser remainder of
// the two.
void CountAttachmentBytes(Document& document, AnnotationPageState& state, std::uint64_t bytes) {
  state.retained_bytes += bytes;
  document.retained_attachment_bytes += bytes;
}

// The key decides, not the text: the sound reader uses one key for several messages, so a page
// reports only the first of them.
void WarnMediaOnce(Document& document, AnnotationPageState& state, std::string_view flag, std::string_view text) {
  // The page's keyed warning set; media keys carry their own prefix.
  if (state.links.warned_groups.insert("media:" + std::string(flag)).second) {
    document.warnings.emplace_back(text);
  }
}

// The caller's choice of flag sets the scope: a flag in the page state gives one warning per page,
// one in the document gives one for the whole file.
void WarnOnce(Document& document, bool& warned, std::string_view text) {
  if (!warned) document.warnings.emplace_back(text);
  warned = true;
}

// Because one flag serves all kinds of media, an attachment over the limit also silences the later
// memory warning for a sound on the same page, although the wording differs.
void WarnAttachmentMemory(Document& document, AnnotationPageState& state, std::string_view text) {
  WarnOnce(document, state.retained_warned, text);
}

// A reference to object 12 gives "12"; an annotation written directly as the first entry has index
// 0 and gives "1".
std::string MediaAnnotationNumber(const Annotation& annotation) {
  if (const ObjectReference* reference = AsPdfReference(annotation.entry)) {
    return std::to_string(reference->object_number);
  }
  return std::to_string(annotation.index + 1);
}

// Subtypes other than these four fall through without any effect, so the caller may pass any
// annotation. The readers dereference its dictionary unchecked, so that must be set.
void ReadMediaAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                         const Annotation& annotation) {
  if (annotation.subtype == "FileAttachment") {
    ReadFileAttachmentAnnotation(document, input, state, annotation);
  } else if (annotation.subtype == "Sound") {
    ReadSoundAnnotation(document, input, state, annotation);
  } else if (annotation.subtype == "Movie") {
    ReadMovieAnnotation(document, input, state, annotation);
  } else if (annotation.subtype == "Screen") {
    ReadScreenAnnotation(document, input, state, annotation);
  }
}

void ReadFileAttachmentAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                                  const Annotation& annotation) {
  const PdfDictionary& dictionary = *annotation.dictionary;
  std::optional<std::array<double, 4>> rect = ReadAnnotationRect(document, annotation);
  if (!rect) return;

  std::string file_name, description, media_type;
  std::vector<std::uint8_t> payload;
  bool embedded = false;
  const Object* fs = ResolveDictionaryValue(document, dictionary, "FS");
  // A plain string only names a file and cannot carry bytes, so `embedded` stays false on this
  // path.
  if (AsPdfString(fs) != nullptr) {
    file_name = ReadTextValue(document, fs).value_or(std::string());
  } else if (const PdfDictionary* file_specification = AsPdfDictionary(fs)) {
    file_name = ReadFileSpecName(document, *file_specification);
    description = ReadFileSpecText(document, *file_specification, "Desc");
    if (const PdfDictionary* ef = AsPdfDictionary(ResolveDictionaryValue(document, *file_specification, "EF"))) {
      const Object* chosen = nullptr;
      for (const char* key : kFileSpecKeys) {
        // The first key present wins, whatever it resolves to; the search does not go on to a
        // later key if that entry is not a stream.
        if ((chosen = FindPdfDictionaryValue(*ef, key)) != nullptr) break;
      }
      if (const Stream* stream = AsPdfStream(ResolveAnnotationObject(document, chosen))) {
        const std::string* subtype = AsPdfName(ResolveDictionaryValue(document, *stream->dictionary, "Subtype"));
        if (subtype != nullptr && subtype->size() <= kMaxMediaTypeBytes) media_type = *subtype;
        switch (DecodePayload(document, *stream, RemainingAttachmentBudget(document, state), payload)) {
          case PayloadStatus::kInvalid:
            WarnMediaOnce(document, state, "attachment-invalid",
                          "Ignoring an invalid PDF embedded file attachment stream");
            break;
          case PayloadStatus::kOverBudget:
            WarnAttachmentMemory(document, state,
                                 "Ignoring PDF embedded file attachment streams beyond the document memory limit");
            break;
          case PayloadStatus::kDecoded:
            // Charged as soon as the bytes are accepted, so the next payload on this page or
            // another sees the reduced budget.
            CountAttachmentBytes(document, state, payload.size());
            embedded = true;
            break;
        }
      }
    }
  }
  if (file_name.empty()) file_name = "attachment.bin";

  const std::string icon_name = ReadAnnotationName(document, annotation, "Name", "PushPin");
  std::vector<std::pair<std::string, std::string>> pairs{{"File: ", file_name}};
  // The description from the file specification is listed only when the annotation has no
  // /Contents text of its own.
  if (!description.empty() && ReadAnnotationText(document, annotation, "Contents").empty()) {
    pairs.emplace_back("File description: ", description);
  }
  if (!media_type.empty()) pairs.emplace_back("Media type: ", media_type);
  pairs.emplace_back("Embedded: ", embedded ? "yes" : "no");
  std::string comment = BuildAnnotationComment(document, annotation, "File attachment", icon_name, pairs);

  std::optional<std::array<double, 4>> bounds = MediaPlacement(input, annotation, *rect);
  if (!bounds) return;
  if (embedded) {
    // The comment is copied here because the icon below still needs it, while the payload and
    // media type are moved as their last use. The raw name goes through SafeAttachmentFileName
    // only for the attachment; the comment shows it as read.
    AppendMediaAttachment(input, std::move(payload), SafeAttachmentFileName(document, file_name, "attachment.bin"),
                     std::move(media_type), comment, *bounds);
  } else {
    // Also reached after a stream was rejected as invalid or over budget, so this can follow the
    // more specific warning.
    WarnMediaOnce(document, state, "attachment-no-payload",
                  "PDF file attachment has no decodable embedded /EF stream; its icon and metadata were retained "
                  "without a payload");
  }
  // An appearance already drawn replaces only the icon; the attachment above is kept either way.
  if (annotation.appearance_drawn) return;
  AnnotationIcon icon = MakeIcon(document, input, state, annotation, *rect, std::move(comment));
  DrawAttachmentIcon(icon, icon_name);
}

void ReadSoundAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                         const Annotation& annotation) {
  const PdfDictionary& dictionary = *annotation.dictionary;
  std::optional<std::array<double, 4>> rect = ReadAnnotationRect(document, annotation);
  if (!rect) return;

  SoundFormat format;
  std::string encoding_name = "Raw";
  bool usable = true;
  const Stream* stream = AsPdfStream(ResolveDictionaryValue(document, dictionary, "Sound"));
  if (stream != nullptr) {
    const PdfDictionary& sound = *stream->dictionary;
    std::optional<double> rate = AsPdfNumber(ResolveDictionaryValue(document, sound, "R"));
    // A rate that is missing or not finite rules out conversion. Zero or a negative rate passes
    // here but is left out of the description pairs.
    if (rate && std::isfinite(*rate)) {
      format.samplingRate = *rate;
    } else {
      usable = false;
    }
    // An absent key keeps the default of the format. A present one must be an integer that fits 16
    // bits: 2 is stored, while -1 or 70000 leaves the default in place and marks the sound
    // unusable.
    auto read_count = [&](std::string_view key, std::uint16_t& out) {
      if (FindPdfDictionaryValue(sound, key) == nullptr) return;
      std::optional<std::int64_t> value = AsPdfInteger(ResolveDictionaryValue(document, sound, key));
      if (value && *value >= 0 && *value <= 65535) {
        out = static_cast<std::uint16_t>(*value);
      } else {
        usable = false;
      }
    };
    read_count("C", format.channels);
    read_count("B", format.bitsPerSample);
    if (FindPdfDictionaryValue(sound, "E") != nullptr) {
      if (const std::string* name = AsPdfName(ResolveDictionaryValue(document, sound, "E"))) {
        // Stored before it is checked, so the comment names an unsupported encoding even though
        // the sound is not converted.
        encoding_name = *name;
        if (*name == "Raw") {
          format.encoding = kSoundRaw;
        } else if (*name == "Signed") {
          format.encoding = kSoundSigned;
        } else if (*name == "muLaw") {
          format.encoding = kSoundMuLaw;
        } else if (*name == "ALaw") {
          format.encoding = kSoundALaw;
        } else {
          usable = false;
        }
      } else {
        usable = false;
      }
    }
  }

  const std::string icon_name = ReadAnnotationName(document, annotation, "Name", "Speaker");
  std::vector<std::pair<std::string, std::string>> pairs;
  if (format.samplingRate > 0) pairs.emplace_back("Sampling rate: ", FormatNumber(format.samplingRate) + " Hz");
  pairs.emplace_back("Channels: ", std::to_string(format.channels));
  pairs.emplace_back("Sample depth: ", std::to_string(format.bitsPerSample) + " bit");
  pairs.emplace_back("Encoding: ", encoding_name);

  std::optional<std::vector<std::uint8_t>> wav;
  if (stream != nullptr && usable) {
    // One budget bounds both the decoded samples and the finished WAV. Nothing is charged between
    // the two steps, and only the WAV size is counted, since the samples are dropped here.
    const std::uint64_t budget = RemainingAttachmentBudget(document, state);
    std::vector<std::uint8_t> samples;
    switch (DecodePayload(document, *stream, budget, samples)) {
      case PayloadStatus::kInvalid:
        WarnMediaOnce(document, state, "sound", "Ignoring an invalid or undecodable PDF Sound annotation stream");
        break;
      case PayloadStatus::kOverBudget:
        WarnAttachmentMemory(document, state, "Ignoring PDF sound streams beyond the document attachment memory limit");
        break;
      case PayloadStatus::kDecoded: {
        core::Result<std::vector<std::uint8_t>> converted = ConvertSoundToWav(samples, format, budget);
        if (converted) {
          CountAttachmentBytes(document, state, converted->size());
          wav = std::move(converted.value());
        } else if (converted.code() == core::LimitExceeded) {
          WarnAttachmentMemory(document, state,
                               "Ignoring PDF sound streams beyond the document attachment memory limit");
        } else {
          WarnMediaOnce(document, state, "sound", "Ignoring an invalid PDF Sound annotation: " + converted.message());
        }
        break;
      }
    }
  } else {
    WarnMediaOnce(document, state, "sound",
                  "Ignoring an invalid or unsupported PDF Sound annotation stream dictionary");
  }
  // Added after the conversion because only then is it known whether there is audio, and before
  // the comment is built from the pairs.
  pairs.emplace_back("Embedded audio: ", wav ? "yes" : "no");
  std::string comment = BuildAnnotationComment(document, annotation, "Sound", icon_name, pairs);

  std::optional<std::array<double, 4>> bounds = MediaPlacement(input, annotation, *rect);
  if (!bounds) return;
  if (wav) {
    AppendMediaAttachment(input, std::move(*wav), "pdf-sound-" + MediaAnnotationNumber(annotation) + ".wav", "audio/wav",
                     comment, *bounds);
    // This flag belongs to the document, so the playback notice appears once however many pages
    // have sounds.
    WarnOnce(document, document.sound_playback_warned,
             "PDF Sound annotation playback controls cannot be reproduced by Word; the audio was embedded as a WAV OLE "
             "Package");
  }
  if (annotation.appearance_drawn) return;
  AnnotationIcon icon = MakeIcon(document, input, state, annotation, *rect, std::move(comment));
  DrawSoundIcon(icon, icon_name);
}


}  // namespace nxpdf::pdf
