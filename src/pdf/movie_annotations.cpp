// The Movie branch of the annotation loop: the embedded movie file as a
// page attachment, the poster painted where the annotation sits, and the
// rest of the movie and activation dictionaries as the comment.
#include <algorithm>
#include <cmath>

#include "image/encoded_image.h"
#include "pdf/annotation_geometry.h"
#include "pdf/annotation_properties.h"
#include "pdf/annotation_text.h"
#include "pdf/attachment_names.h"
#include "pdf/dictionary_values.h"
#include "pdf/document.h"
#include "pdf/embedded_files.h"
#include "pdf/media_annotations.h"

namespace nxpdf::pdf {
namespace {

constexpr RgbTriple kFrameColor{40, 92, 160};

// Takes a non-negative integer or an eight-byte string holding a 64-bit number, high byte first. A
// string ending in 01 2C after six zero bytes gives 300. Other lengths and types give none.
std::optional<std::int64_t> ReadMovieTimeValue(const Object* value) {
  if (std::optional<std::int64_t> integer = AsPdfInteger(value)) {
    if (*integer >= 0) return integer;
    return std::nullopt;
  }
  const PdfBytes* bytes = AsPdfString(value);
  if (bytes == nullptr || bytes->size() != 8) return std::nullopt;
  std::uint64_t bits = 0;
  for (std::uint8_t byte : *bytes) bits = (bits << 8) | byte;
  if (bits > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;  // negative as a signed number
  return static_cast<std::int64_t>(bits);
}

// The activation dictionary's pairs; false when a present entry is unusable.
bool ReadActivationPairs(Document& document, const PdfDictionary& activation,
                         std::vector<std::pair<std::string, std::string>>& pairs) {
  // Cleared by a bad entry without leaving the function, so the usable entries still reach the
  // comment while the caller warns once.
  bool usable = true;
  auto present = [&](std::string_view key) { return FindPdfDictionaryValue(activation, key) != nullptr; };
  for (std::string_view key : {"Start", "Duration"}) {
    if (!present(key)) continue;
    if (std::optional<MovieTime> time = ReadMovieTime(document, FindPdfDictionaryValue(activation, key))) {
      pairs.emplace_back(std::string(key) + ": ", FormatMovieTime(*time));
    } else {
      usable = false;
    }
  }
  for (std::string_view key : {"Rate", "Volume"}) {
    if (!present(key)) continue;
    std::optional<double> number = AsPdfNumber(ResolveDictionaryValue(document, activation, key));
    // Rate may be any finite number, negative ones included; the range from -1 to 1 applies to
    // Volume alone.
    if (number && std::isfinite(*number) && (key == "Rate" || (*number >= -1.0 && *number <= 1.0))) {
      pairs.emplace_back(std::string(key) + ": ", FormatNumber(*number));
    } else {
      usable = false;
    }
  }
  for (const auto& [key, label] : {std::pair{"ShowControls", "Show controls: "}, std::pair{"Synchronous", "Synchronous: "}}) {
    if (!present(key)) continue;
    if (std::optional<bool> flag = AsPdfBoolean(ResolveDictionaryValue(document, activation, key))) {
      pairs.emplace_back(label, *flag ? "yes" : "no");
    } else {
      usable = false;
    }
  }
  if (present("Mode")) {
    const std::string* mode = AsPdfName(ResolveDictionaryValue(document, activation, "Mode"));
    if (mode != nullptr && (*mode == "Once" || *mode == "Open" || *mode == "Repeat" || *mode == "Palindrome")) {
      pairs.emplace_back("Mode: ", *mode);
    } else {
      usable = false;
    }
  }
  if (present("FWScale")) {
    const PdfArray* scale = AsPdfArray(ResolveDictionaryValue(document, activation, "FWScale"));
    std::optional<std::int64_t> n, d;
    if (scale != nullptr && scale->size() == 2) {
      n = AsPdfInteger(ResolveAnnotationObject(document, &(*scale)[0]));
      d = AsPdfInteger(ResolveAnnotationObject(document, &(*scale)[1]));
    }
    // Both parts must be integers of at least 1, so a scale of [3 2] is written as "3/2" and
    // neither a zero denominator nor a negative part is shown.
    if (n && d && *n >= 1 && *d >= 1) {
      pairs.emplace_back("Floating window scale: ", std::to_string(*n) + "/" + std::to_string(*d));
    } else {
      usable = false;
    }
  }
  if (present("FWPosition")) {
    std::optional<std::vector<double>> position = ReadNumberArray(document, activation, "FWPosition");
    // Both coordinates are fractions from 0 to 1, ends included; one value outside drops the whole
    // position.
    if (position && position->size() == 2 &&
        std::all_of(position->begin(), position->end(), [](double v) { return v >= 0.0 && v <= 1.0; })) {
      pairs.emplace_back("Floating window position: ",
                         FormatNumber((*position)[0]) + ", " + FormatNumber((*position)[1]));
    } else {
      usable = false;
    }
  }
  return usable;
}

// The poster's placement matrix: the image's unit square onto the
// rectangle, turned by the movie's rotation.
Matrix PosterMatrix(const std::array<double, 4>& r, std::int32_t rotation) {
  // The switch relies on a rotation already reduced to 0, 90, 180 or 270. For the rectangle 10 20
  // 110 70, w is 100 and h is 50; at 90 the image's origin goes to (10, 70) and its lower right
  // corner to (10, 20), a clockwise quarter turn that still fills the rectangle.
  const double w = r[2] - r[0], h = r[3] - r[1];
  switch (rotation) {
    case 90: return {0, -h, w, 0, r[0], r[3]};
    case 180: return {-w, 0, 0, -h, r[2], r[3]};
    case 270: return {0, h, -w, 0, r[2], r[1]};
    default: return {w, 0, 0, h, r[0], r[1]};
  }
}

}  // namespace

// Accepts a bare time value or an array of a value and its units per second. The array form needs
// positive units; in the bare form `has_units` is false and the stored 0 is not a rate.
std::optional<MovieTime> ReadMovieTime(Document& document, const Object* value) {
  const Object* resolved = ResolveAnnotationObject(document, value);
  if (const PdfArray* array = AsPdfArray(resolved)) {
    if (array->size() != 2) return std::nullopt;
    std::optional<std::int64_t> time = ReadMovieTimeValue(ResolveAnnotationObject(document, &(*array)[0]));
    std::optional<std::int64_t> units = AsPdfInteger(ResolveAnnotationObject(document, &(*array)[1]));
    if (!time || !units || *units <= 0) return std::nullopt;
    return MovieTime{*time, *units, true};
  }
  std::optional<std::int64_t> time = ReadMovieTimeValue(resolved);
  if (!time) return std::nullopt;
  return MovieTime{*time, 0, false};
}

std::string FormatMovieTime(const MovieTime& time) {
  if (time.has_units) return std::to_string(time.time) + " at " + std::to_string(time.units_per_second) + " units/s";
  return std::to_string(time.time) + " movie time units";
}

// Gathers what the dictionaries offer, then warns, builds the comment, and finally adds the
// poster, the attachment or a frame. Most defects are only noted along the way, so a broken movie
// dictionary still leaves a described annotation. The comment has to be built before the visuals,
// because the poster, the attachment and the frame all carry its text.
void ReadMovieAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                         const Annotation& annotation) {
  const PdfDictionary& dictionary = *annotation.dictionary;
  std::optional<std::array<double, 4>> rect = ReadAnnotationRect(document, annotation);
  // Without a rectangle there is nowhere to put anything, so the annotation is left out before a
  // warning or a byte count is recorded.
  if (!rect) return;

  std::string file_name, description, media_type;
  std::vector<std::uint8_t> payload;
  // `has_embedded_entry` says that the specification has an /EF, `embedded` that its bytes were
  // actually read. They differ when reading failed or the memory budget ran out, and the warnings
  // and the "Embedded" field depend on that.
  bool has_file = false, has_embedded_entry = false, embedded = false, invalid = false;
  std::optional<std::pair<double, double>> aspect;
  std::int32_t rotation = 0;
  std::string poster_text = "none";
  std::optional<ImageResource> poster;
  Matrix poster_matrix{};

  const PdfDictionary* movie = AsPdfDictionary(ResolveDictionaryValue(document, dictionary, "Movie"));
  if (movie == nullptr) {
    invalid = true;
  } else {
    const Object* f_entry = FindPdfDictionaryValue(*movie, "F");
    const Object* f = ResolveAnnotationObject(document, f_entry);
    // A plain string can name a file but not embed one, so this branch leaves `embedded` false. An
    // empty name counts as no file.
    if (AsPdfString(f) != nullptr) {
      std::optional<std::string> name = ReadTextValue(document, f);
      if (name) {
        file_name = std::move(*name);
        has_file = !file_name.empty();
      } else {
        invalid = true;
      }
    } else if (const PdfDictionary* file_specification = AsPdfDictionary(f)) {
      // The embedded file's own name is this same name, or a generic one
      // when the file specification has none: the movie's number names it then.
      file_name = ReadFileSpecName(document, *file_specification);
      description = ReadFileSpecText(document, *file_specification, "Desc");
      has_embedded_entry = FindPdfDictionaryValue(*file_specification, "EF") != nullptr;
      // An embedded file without a name is still a file; its attachment name is then made from the
      // annotation number.
      has_file = !file_name.empty() || has_embedded_entry;
      if (has_embedded_entry) {
        // The remaining budget is passed in so that the read itself can refuse a file that is too
        // large. Only a successful read is charged to it, and before the bytes are moved away.
        core::Result<EmbeddedFile> file =
            ReadEmbeddedFile(document, *f_entry, RemainingAttachmentBudget(document, state));
        if (file) {
          CountAttachmentBytes(document, state, file->bytes.size());
          payload = std::move(file->bytes);
          media_type = std::move(file->media_type);
          // The description in the file specification wins; the one from the embedded file just
          // fills a gap.
          if (description.empty()) description = std::move(file->description);
          embedded = true;
        } else if (file.code() == core::LimitExceeded) {
          WarnAttachmentMemory(document, state, "Ignoring PDF movie streams beyond the document attachment memory limit");
        } else {
          invalid = true;
        }
      }
    } else {
      invalid = true;
    }

    if (FindPdfDictionaryValue(*movie, "Aspect") != nullptr) {
      std::optional<std::vector<double>> a = ReadNumberArray(document, *movie, "Aspect");
      // Both sides must be above zero; otherwise the field is dropped and the dictionary marked
      // invalid.
      if (a && a->size() == 2 && (*a)[0] > 0 && (*a)[1] > 0) {
        aspect = std::pair{(*a)[0], (*a)[1]};
      } else {
        invalid = true;
      }
    }
    if (FindPdfDictionaryValue(*movie, "Rotate") != nullptr) {
      std::optional<std::int64_t> turn = AsPdfInteger(ResolveDictionaryValue(document, *movie, "Rotate"));
      if (turn && *turn % 90 == 0) {
        // Reduces any multiple of 90 to 0, 90, 180 or 270. The added 360 handles negative
        // remainders: -90 gives (-90 + 360) % 360 = 270, and 450 gives 90.
        rotation = static_cast<std::int32_t>(((*turn % 360) + 360) % 360);
      } else {
        invalid = true;
      }
    }

    if (const Object* poster_entry = FindPdfDictionaryValue(*movie, "Poster")) {
      const Object* resolved = ResolveAnnotationObject(document, poster_entry);
      // A boolean says whether the poster should come from the movie itself. No frame is extracted
      // here, so it affects only the comment text.
      if (std::optional<bool> from_file = AsPdfBoolean(resolved)) {
        poster_text = *from_file ? "from media file" : "none";
      } else if (AsPdfStream(resolved) != nullptr) {
        poster_text = "embedded image";
        // A drawn appearance already shows the annotation, so the poster is neither decoded nor
        // charged; the comment still mentions it.
        if (!annotation.appearance_drawn) {
          // Wraps the poster in a resource dictionary of its own, so that the ordinary image
          // reader can decode it like any page image. The original entry is used, not the resolved
          // one, which keeps an indirect reference intact.
          const Object resources = Object::MakeDictionary(
              PdfDictionary{{"XObject", Object::MakeDictionary(PdfDictionary{{"MoviePoster", *poster_entry}})}});
          ContentResources read;
          (void)document.ReadImageResources(resources, read);
          // The return value is ignored on purpose: whether the image arrived under its key
          // decides success.
          auto image = read.images.find("MoviePoster");
          if (image == read.images.end()) {
            WarnMediaOnce(document, state, "movie-poster", "Ignoring an invalid or undecodable PDF Movie poster image");
          } else {
            const std::uint64_t limit = document.decoded_stream_limit();
            const std::uint64_t size = PictureHeldBytes(image->second.image);
            // Posters share the per-page budget with appearance streams. The inner minimum keeps
            // the unsigned subtraction from wrapping when the budget is already exceeded: with a
            // limit of 100 and 120 used, 0 remains and not a huge number.
            if (size > limit - std::min(limit, state.appearance_bytes_used)) {
              WarnOnce(document, state.appearance_warned,
                       "Ignoring annotation appearance streams beyond the per-page limit");
            } else {
              state.appearance_bytes_used += size;
              poster = std::move(image->second);
              poster_matrix = PosterMatrix(*rect, rotation);
              // An annotation that must not turn with the page has its poster rotated about the
              // anchor. If no turned matrix comes back, the plain placement stays in use.
              if (annotation.no_rotate_anchor) {
                const Point anchor{(*annotation.no_rotate_anchor)[0], (*annotation.no_rotate_anchor)[1]};
                if (std::optional<Matrix> turned = RotateMatrixAboutPivot(poster_matrix, anchor, input.rotation)) {
                  poster_matrix = *turned;
                }
              }
            }
          }
        }
      } else {
        WarnMediaOnce(document, state, "movie-poster", "Ignoring an invalid PDF Movie poster entry");
      }
    }
  }

  // Used when /A is absent. The text becomes "disabled" for false and "custom" for a dictionary,
  // whose pairs follow it in the comment; any other type keeps "default" but warns.
  std::string activation = "default";
  std::vector<std::pair<std::string, std::string>> activation_pairs;
  if (const Object* a = FindPdfDictionaryValue(dictionary, "A")) {
    const Object* resolved = ResolveAnnotationObject(document, a);
    bool usable = true;
    if (std::optional<bool> on = AsPdfBoolean(resolved)) {
      activation = *on ? "default" : "disabled";
    } else if (const PdfDictionary* parameters = AsPdfDictionary(resolved)) {
      activation = "custom";
      usable = ReadActivationPairs(document, *parameters, activation_pairs);
    } else {
      usable = false;
    }
    if (!usable) WarnMediaOnce(document, state, "movie-activation", "Ignoring invalid PDF Movie activation parameters");
  }

  // An unusable dictionary takes precedence over the external-file warning. A file whose /EF
  // exists but exceeded the budget gets neither, since it was reported above and is not external.
  if (!has_file || invalid) {
    WarnMediaOnce(document, state, "movie-dictionary",
                  "PDF Movie annotation has an invalid or unsupported movie dictionary; its available appearance and "
                  "metadata were retained");
  } else if (!embedded && !has_embedded_entry) {
    WarnMediaOnce(document, state, "movie-external",
                  "PDF Movie annotation references an external media file; Word received its appearance and "
                  "metadata without fetching the file");
  }

  AnnotationCommentInput comment_input;
  comment_input.subtype = "Movie";
  comment_input.subject = ReadAnnotationText(document, annotation, "Subj");
  comment_input.contents = ReadAnnotationText(document, annotation, "Contents");
  auto& pairs = comment_input.items;
  if (std::string title = ReadAnnotationText(document, annotation, "T"); !title.empty()) {
    pairs.emplace_back("Title: ", std::move(title));
  }
  // The name is copied, not moved, because the attachment below still needs it. The order of these
  // calls is the order of the lines in the comment.
  if (!file_name.empty()) pairs.emplace_back("File: ", file_name);
  // The file description stands in for missing annotation contents, so it is left out when there
  // are any.
  if (comment_input.contents.empty() && !description.empty()) pairs.emplace_back("File description: ", description);
  if (!media_type.empty()) pairs.emplace_back("Media type: ", media_type);
  pairs.emplace_back("Embedded: ", embedded ? "yes" : "no");
  if (aspect) pairs.emplace_back("Aspect: ", FormatNumber(aspect->first) + " x " + FormatNumber(aspect->second) + " px");
  pairs.emplace_back("Rotation: ", std::to_string(rotation) + " degrees");
  pairs.emplace_back("Poster: ", poster_text);
  pairs.emplace_back("Activation: ", activation);
  for (auto& pair : activation_pairs) pairs.push_back(std::move(pair));
  AnnotationComment comment = DescribeAnnotationComment(comment_input, kAnnotationTextLimit);
  if (comment.truncated) document.warnings.push_back("Truncating PDF annotation semantic metadata at the text limit");

  std::optional<std::array<double, 4>> bounds = MediaPlacement(input, annotation, *rect);
  // Without a placement on the page the poster, attachment and frame are all skipped, although
  // warnings given so far remain.
  if (!bounds) return;
  // Recorded before the poster is moved into the visual. The optional still counts as filled after
  // such a move, but a separate flag keeps the last test independent of that.
  const bool has_poster = poster.has_value();
  if (poster) {
    poster->name = comment.text;
    AnnotationVisual visual;
    visual.image = std::move(*poster);
    visual.matrix = poster_matrix;
    state.visuals.push_back(std::move(visual));
  }
  if (embedded) {
    // The payload and media type are moved away here, so they must not be read afterwards. For an
    // annotation without a file name, the fallback has the form "pdf-movie-", the annotation
    // number and ".bin".
    AppendMediaAttachment(input, std::move(payload),
                          SafeAttachmentFileName(document, file_name,
                                                 "pdf-movie-" + MediaAnnotationNumber(annotation) + ".bin"),
                          std::move(media_type), comment.text, *bounds);
  }
  WarnOnce(document, document.movie_playback_warned,
           "PDF Movie annotation playback and activation controls cannot be reproduced by Word; embedded media is "
           "retained as an OLE Package when available");
  // The frame is the last resort: it is drawn when neither an appearance nor a poster marks the
  // place. This holds even for an embedded movie, whose attachment is added separately.
  if (!annotation.appearance_drawn && !has_poster) {
    DrawMediaFrame(document, input, state, annotation, *rect, kFrameColor, comment.text, false);
  }
}

}  // namespace nxpdf::pdf
