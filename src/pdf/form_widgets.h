// Form fields without a usable appearance: what the field shows is rebuilt
// from the field dictionary and its ancestors. Text, choice, push-button and
// signature fields become text boxes; check boxes and radio buttons become a
// frame and, when on, a check mark or dot. (Widgets with an appearance are
// painted from it by the annotation loop.)
#pragma once

#include <cstdint>
#include <string_view>

#include "pdf/annotation_loop.h"

namespace nxpdf::pdf {

// The characters of a text other than line breaks: bytes that are neither
// CR, LF nor UTF-8 continuation bytes. A password shows one bullet each.
std::uint64_t CountMaskedCharacters(std::string_view text);

// A point of a check mark given relative to the widget's bounds (x, y,
// width, height in top-left page space), turned by `rotation` degrees about
// the centre of the bounds.
PagePoint MapCheckMarkPoint(double a, double b, double rotation, double x, double y, double width, double height);

}  // namespace nxpdf::pdf
