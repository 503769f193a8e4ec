#include "docx/planning/font_passes/word_font_passes.h"

// Each pass lives with its own subject (painted faces, Word font faces,
// optical cells, editable coverage, style identities, run font verdicts);
// this header only gathers them for the pipeline.
