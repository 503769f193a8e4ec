// Names of the files that pages carry into Word as embedded objects. Word
// opens such an object through the shell, which picks the program by the
// name's extension, and the names come from the PDF: they are cut to their
// last path component, lose their control characters, and keep their
// extension only when it is a document, image, audio or video type.
#pragma once

#include <string>
#include <string_view>

namespace nxpdf::pdf {

class Document;

// The last component of `name` (after any "/", "\" or ":") without control
// characters (C0, DEL and C1); invalid UTF-8 is dropped with them.
std::string StripAttachmentPath(std::string_view name);

// True when the extension after the last "." of `name` is on the allow list
// (compared without regard to ASCII case).
bool HasAllowedAttachmentExtension(std::string_view name);

struct CleanAttachmentName {
  std::string name;
  bool renamed = false;  // ".bin" was appended
};

// StripAttachmentPath of `name`; `fallback` when that is empty; ".bin"
// appended when the extension is not allowed. The fallback is ours and is
// not checked.
CleanAttachmentName CleanAttachmentFileName(std::string_view name, std::string_view fallback);

// CleanAttachmentFileName with the renaming warning added to the document.
std::string SafeAttachmentFileName(Document& document, std::string_view name, std::string_view fallback);

}  // namespace nxpdf::pdf
