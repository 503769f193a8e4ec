// Descriptions of the Rendition actions of a PDF Screen annotation (ISO
// 32000-1, clauses 12.6.4.13 and 13.2): Word cannot play the media, so the
// Screen branch of the annotation loop keeps a text description of each
// action, the media clips it names (with their bytes when embedded) and
// flags that choose its warnings.
//
// How the Screen branch uses it, once per action of /A and /AA:
//   MediaActionLimits limits;               // text 65536, depth 32, count 256
//   limits.mediaByteBudget = L - std::min(L, attachment_bytes_used);
//   limits.ownAnnotation = annotation_reference;  // when /Annots holds a reference
//   MediaActionCallbacks callbacks{document.Resolver(),
//       [&](const Object& file_specification, std::uint64_t budget) {
//         return ReadEmbeddedFile(document, file_specification, budget);
//       }};
//   MediaActionDescription d = DescribeMediaActions(action, limits, callbacks);
//   if (d.isRendition) { d.fields -> description pairs, d.mediaClips -> attachments,
//                        d.invalid / d.limitReached / d.hasJavaScript -> warnings }
//
// Nothing is executed or fetched: JavaScript is reported as present, and a
// clip that names an outside file only says so. The walk is bounded in
// depth, objects visited, fields, text size and embedded bytes, survives
// reference cycles and never fails.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "pdf/embedded_files.h"
#include "syntax/filters.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

// The embedded media of one clip: bytes, file name, media type and
// description, as the embedded-file reader returns them.
using ScreenEmbeddedMediaPayload = EmbeddedFile;

// The defaults are what the Screen branch passes, apart from the media
// budget, which is whatever remains of the page's attachment budget.
struct MediaActionLimits {
  std::uint64_t mediaByteBudget = 0;  // embedded bytes that may still be read
  std::uint64_t textLimit = 65536;    // largest label, value or text in bytes
  std::uint64_t maxDepth = 32;        // deepest rendition or clip level described
  std::uint64_t maxCount = 256;       // renditions and clips entered, fields, /Alt pairs
  std::optional<ObjectReference> ownAnnotation;  // the Screen annotation, when indirect
};

using ScreenEmbeddedMediaReader =
    std::function<core::Result<ScreenEmbeddedMediaPayload>(const Object& file_specification, std::uint64_t budget)>;

struct MediaActionCallbacks {
  ObjectResolver resolver;
  // Must fail with code 6 when the embedded file does not fit the budget.
  ScreenEmbeddedMediaReader readEmbeddedMedia;
};

// One description line: the label ends with ": ", the value is never empty.
struct MediaTextField {
  std::string label;
  std::string value;
};

// One media clip data object. Moves only, like its payload.
struct MediaClipDataInfo {
  std::optional<ScreenEmbeddedMediaPayload> embeddedMedia;
  std::optional<Object> formXObject;  // the raw /D entry of a Form XObject clip
  std::string fileName;
  std::string contentType;
  std::string description;
  std::string name;
  std::string alternateText;
  bool hasEmbeddedFileEntry = false;    // the file specification has /EF
  bool referencesExternalFile = false;  // names a file that is not embedded
};

struct MediaActionDescription {
  bool isRendition = false;   // /S /Rendition; nothing else is described otherwise
  bool invalid = false;       // something present was unusable
  bool limitReached = false;  // something was cut off by a limit
  bool hasJavaScript = false; // /JS present (never run)
  bool hasSelector = false;   // a selector rendition was met
  bool hasClipSection = false;
  std::optional<std::int64_t> operation;  // the valid /OP, 0 to 4
  std::vector<MediaClipDataInfo> mediaClips;  // in the order met
  std::vector<MediaTextField> fields;         // in the order produced
};

MediaActionDescription DescribeMediaActions(const Object& action, const MediaActionLimits& limits,
                                            const MediaActionCallbacks& callbacks);

// A non-negative number as the shortest "%f" text: six decimals at most, a
// point as separator whatever the locale, no trailing zeros ("2.5", "3",
// "0" for 0.0000001).
std::string FormatSeconds(double value);

}  // namespace nxpdf::pdf
