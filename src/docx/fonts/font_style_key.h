// The per-family-and-style key, as the Word font code names it.
#pragma once

#include "fonts/font_style_key.h"

namespace nxpdf::docx {

using fonts::CompareFontStyleKey;
using fonts::FontStyleKey;

}  // namespace nxpdf::docx
