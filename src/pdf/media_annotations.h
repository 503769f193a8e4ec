// The FileAttachment, Sound, Movie and Screen branches of the annotation
// loop: embedded files, WAV files made from sounds and media clips become
// page attachments (embedded objects in Word) over the annotation, with a
// comment that describes what Word cannot play, and an icon or frame when
// the annotation has no appearance of its own.
//
// Payloads are kept until the Word document is written, on every page at
// once, so each one counts against the page's budget and against the
// document's (both the decoded-stream limit).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "pdf/annotation_loop.h"
#include "pdf/media_actions.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

// Bytes a payload may still have: what is left of the page's budget and of
// the document's, whichever is less.
std::uint64_t RemainingAttachmentBudget(const Document& document, const AnnotationPageState& state);
// Counts an accepted payload on the page and in the document.
void CountAttachmentBytes(Document& document, AnnotationPageState& state, std::uint64_t bytes);
// Adds `text` unless the page's flag `flag` is set, then sets it.
void WarnMediaOnce(Document& document, AnnotationPageState& state, std::string_view flag, std::string_view text);
// Adds `text` unless `warned` is set, then sets it.
void WarnOnce(Document& document, bool& warned, std::string_view text);
// The memory warning that attachments, sounds and movies share per page.
void WarnAttachmentMemory(Document& document, AnnotationPageState& state, std::string_view text);

// The number in generated file names: the object number of the /Annots
// entry when it is a reference, else its 0-based index + 1.
std::string MediaAnnotationNumber(const Annotation& annotation);

// The first non-empty name of a file specification (UF, F, DOS, Mac,
// Unix); empty when it has none.
std::string ReadFileSpecName(Document& document, const PdfDictionary& file_specification);

// The frame and play triangle of a movie or screen without appearance:
// each part drawn only when the geometry budget grants its points.
// `default_color` applies without a usable /C; the triangle carries the
// comment only when `name_triangle` is set.
void DrawMediaFrame(Document& document, PageInput& input, AnnotationPageState& state, const Annotation& annotation,
                    const std::array<double, 4>& rect, RgbTriple default_color, const std::string& comment,
                    bool name_triangle);

// Appends a page attachment placed on `bounds` (x0, y0, x1, y1 in
// top-left page space).
void AppendMediaAttachment(PageInput& input, std::vector<std::uint8_t> bytes, std::string file_name,
                           std::string media_type, std::string description, const std::array<double, 4>& bounds);

// The bounds of the rectangle's corners in top-left page space; none when
// not finite or empty.
std::optional<std::array<double, 4>> MediaPlacement(const PageInput& input, const Annotation& annotation,
                                                    const std::array<double, 4>& rect);

void ReadFileAttachmentAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                                  const Annotation& annotation);
void ReadSoundAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                         const Annotation& annotation);
void ReadMovieAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                         const Annotation& annotation);
void ReadScreenAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                          const Annotation& annotation);

// A multimedia time of a movie's activation (Start, Duration).
struct MovieTime {
  std::int64_t time = 0;
  std::int64_t units_per_second = 0;
  bool has_units = false;

  friend bool operator==(const MovieTime&, const MovieTime&) = default;
};

// A non-negative integer, an 8-byte big-endian string, or [that, units > 0].
std::optional<MovieTime> ReadMovieTime(Document& document, const Object* value);
// "600 at 30 units/s" or "90 movie time units".
std::string FormatMovieTime(const MovieTime& time);

// The description pairs of one Screen annotation under one text budget.
struct ScreenDescription {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::uint64_t used = 0;
  bool truncated = false;
};

// Ignores an empty value; appends the pair when key and value fit in what
// is left of 65,536 bytes, else marks the description truncated.
void AddScreenDescriptionPair(ScreenDescription& description, std::string_view key, std::string_view value);

// The embedded file of a media clip's file specification within `budget`.
core::Result<ScreenEmbeddedMediaPayload> ReadScreenEmbeddedMedia(Document& document, const Object& file_specification,
                                                                 std::uint64_t budget);

}  // namespace nxpdf::pdf
