// The small text services of annotation reading: the default-appearance
// string (DA) of form fields and annotations, the words shown on a rubber
// stamp, and the one-line comment that describes an annotation in the Word
// output. Pure functions that never fail: malformed input degrades to the
// defaults.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/lexer.h"

namespace nxpdf::pdf {

using RgbTriple = std::array<std::uint8_t, 3>;

struct DefaultAppearance {
  std::string font_name;  // the Tf font resource name, without its slash
  double font_size = 12.0;
  RgbTriple color{0, 0, 0};
};

struct AnnotationCommentInput {
  std::string subtype;  // the annotation kind as it is to be named ("Movie")
  std::string name;     // icon or item name, shown in brackets
  std::string author;
  std::string subject;
  std::string contents;
  // Each label carries its own separator ("Rotation: ").
  std::vector<std::pair<std::string, std::string>> items;
};

struct AnnotationComment {
  std::string text;
  bool truncated = false;
};

DefaultAppearance ParseDefaultAppearance(std::string_view text);
// The stamp's display words, or empty when they are longer than max_length.
std::string StampDisplayText(std::string_view name, std::size_t max_length);
AnnotationComment DescribeAnnotationComment(const AnnotationCommentInput& input, std::size_t max_length);

// Runs of control bytes and blanks become one space; none at either end.
std::string CollapseWhitespace(std::string_view value);
// Appends "; " + prefix + collapsed value when it fits in max_length, else
// sets truncated and leaves the part out.
void AppendCommentPart(AnnotationComment& comment, std::string_view prefix, std::string_view value,
                       std::size_t max_length);
// "NotForPublicRelease" → "NOT FOR PUBLIC RELEASE".
std::string FormatStampWords(std::string_view name);
// An integer or real token as a finite number.
std::optional<double> ParseTokenNumber(const PdfToken& token);

}  // namespace nxpdf::pdf
