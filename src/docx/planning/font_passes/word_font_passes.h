// Whole-document passes that prepare the fonts Word will use: editable
// coverage, painted faces, the Word face map, style identities and optical
// cells. The embedded-font audit of the runs (run_font_verdicts.h) and the
// passes that ask natural text planning take its answers from the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "docx/fonts/painted_faces.h"
#include "docx/model/document.h"
#include "docx/planning/font_passes/optical_cells.h"
#include "docx/planning/font_passes/word_font_faces.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Yields the program of an installed font family in a style (null when the
// family is not installed in that form).
using InstalledFontLoader = std::function<layout::SharedProgram(std::string_view family, bool bold, bool italic)>;

// Every pass takes the document by value and returns it; none fails.
// An empty loader means the installed fonts of the system are used.
Document PrepareEditableFontCoverage(Document document, const InstalledFontLoader& installed_font_loader);
Document PrepareWordStyleIdentities(Document document);

}  // namespace nxpdf::docx
