#include "docx/plan/paragraph_lines.h"

namespace nxpdf::docx {}  // namespace nxpdf::docx
