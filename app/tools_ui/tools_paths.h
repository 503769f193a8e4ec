#pragma once

// The tools page's rules on file names: which files a tool takes, the
// new-file field turned into a checked output path, and the names of the
// outputs after the first.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/wide_string.h"
#include "tools/tools.h"

namespace pdf::tools_ui {

// The tool of the tools page.
enum class Mode : std::int32_t { Merge = 0, Extract = 1, DeletePages = 2, ImagesToPdf = 3 };

// Whether the mode takes the file, by the extension of its name: pictures
// (.jpg, .jpeg, .png) exactly when the tools engine opens the file as a
// picture, PDFs by ".pdf"; any case. A leading dot starts no extension.
bool IsAcceptedToolsFile(Mode mode, const nxdesk::wstring& path);

// Path text of the two systems: Windows (drive letters, "\" and "/",
// root names, reserved characters) and POSIX ("/" only), the form this
// build runs with.
enum class PathStyle { Windows, Posix };
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;

// The new-file field's text as an output path against base, or
// std::runtime_error with the user's message (UTF-8).
nxdesk::wstring ResolveNewPdfPath(const nxdesk::wstring& text, const nxdesk::wstring& base,
                                  PathStyle style = kNativePathStyle);

// The first output gets path itself, output i (from 0) the stem + "_" +
// (i + 1) + extension in the same folder.
void AssignNumberedOutputPaths(std::vector<nxpdf::tools::ExportOutput>& outputs, const std::filesystem::path& path);

// Wide text and file system paths (UTF-8 names). ToPath throws
// std::runtime_error("Invalid Unicode text") for a lone surrogate.
std::filesystem::path ToPath(const nxdesk::wstring& path);
nxdesk::wstring FromPath(const std::filesystem::path& path);
// The last element of a path as written ("a/b.pdf" gives "b.pdf").
nxdesk::wstring FileNameOf(const nxdesk::wstring& path);

}  // namespace pdf::tools_ui
