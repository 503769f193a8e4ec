#include "pdf/marked_content.h"

#include <optional>
#include <string>
#include <utility>

#include "pdf/annotation_properties.h"
#include "pdf/document.h"
#include "pdf/resource_readers.h"
#include "syntax/text_string.h"

namespace nxpdf::pdf {

core::Result<void> ReadMarkedContentProperties(Document& document, const Object& resources, ContentResources& out) {
  core::Result<const PdfDictionary*> dictionary = document.ExpectDictionary(&resources);
  if (!dictionary) return core::PropagateError<void>(dictionary);
  const Object* properties = FindPdfDictionaryValue(**dictionary, "Properties");
  if (properties == nullptr) return core::MakeValueResult();
  core::Result<const PdfDictionary*> entries = document.ExpectDictionary(properties);
  if (!entries) return core::PropagateError<void>(entries);
  for (const auto& [key, value] : **entries) {
    if (out.marked_content.size() >= kMaxMarkedContentProperties) {
      return core::MakeErrorResult(core::LimitExceeded, "PDF marked-content property resources exceed the limit");
    }
    core::Result<const PdfDictionary*> list = document.ExpectDictionary(&value);
    if (!list) continue;
    const bool visible = IsOptionalContentVisible(document, value);
    std::optional<std::string> actual_text = ReadTextStringEntry(document, **list, "ActualText");
    std::optional<std::string> alt = ReadTextStringEntry(document, **list, "Alt");
    if (visible && !actual_text && !alt) continue;
    MarkedContentProperties record;
    record.actual_text = std::move(actual_text);
    record.alt = std::move(alt);
    record.visible = visible;
    out.marked_content[key] = std::move(record);
  }
  return core::MakeValueResult();
}

}  // namespace nxpdf::pdf
