// Default appearances, stamp words and annotation comments.
#include "pdf/annotation_text.h"

#include <algorithm>
#include <deque>
#include <span>

#include "base/platform.h"
#include "color/srgb.h"  // UnitToByte

namespace nxpdf::pdf {
namespace {

// A DA string is a handful of operators; anything longer before an operator
// is garbage that must not grow without bound.
constexpr std::size_t kMaxDaOperands = 16;
constexpr double kMaxDaFontSize = 4096.0;

// Covers the control bytes, space and DEL. Bytes from 0x80 up are not matched, so multi-byte
// characters stay whole.
bool IsCommentSpace(unsigned char byte) { return byte < 0x21 || byte == 0x7F; }
bool IsAsciiUpper(unsigned char byte) { return byte >= 'A' && byte <= 'Z'; }
bool IsAsciiLowerOrDigit(unsigned char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'); }

// The last `count` operands as numbers, oldest first; none unless all are.
template <std::size_t N>
std::optional<std::array<double, N>> LastNumbers(const std::deque<PdfToken>& operands) {
  // Surplus operands are allowed and the trailing ones count: with five operands and N = 3,
  // indexes 2, 3 and 4 are read.
  if (operands.size() < N) return std::nullopt;
  std::array<double, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    const auto value = ParseTokenNumber(operands[operands.size() - N + i]);
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return values;
}

// Bad operands leave `out` as it was, so an earlier good setting survives. Otherwise the later
// operator wins: "0 g 1 0 0 rg" ends up red.
void ApplyDaOperator(const std::string& op, const std::deque<PdfToken>& operands, DefaultAppearance& out) {
  if (op == "Tf") {
    if (operands.size() < 2) return;
    const PdfToken& name = operands[operands.size() - 2];
    const auto size = ParseTokenNumber(operands.back());
    // Font and size are taken together or not at all, so a negative size also discards the name. A
    // size of 5000 is accepted but lowered to 4096.
    if (name.kind != kPdfTokenName || !size || *size < 0.0) return;
    out.font_name = name.text;
    out.font_size = std::min(*size, kMaxDaFontSize);
  } else if (op == "g") {
    if (const auto v = LastNumbers<1>(operands)) {
      const std::uint8_t gray = UnitToByte((*v)[0]);
      out.color = {gray, gray, gray};
    }
  } else if (op == "rg") {
    if (const auto v = LastNumbers<3>(operands)) {
      out.color = {UnitToByte((*v)[0]), UnitToByte((*v)[1]), UnitToByte((*v)[2])};
    }
  } else if (op == "k") {
    // A field's own text colour is stated exactly: the naive subtractive
    // conversion, so 0 0 0 1 k is black and 0 1 1 0 k pure red.
    if (const auto v = LastNumbers<4>(operands)) {
      // Each value is clamped before the subtraction so that no factor turns negative. For 0.5 0 0
      // 0.5 k, black is 0.5 and red is 0.5 * 0.5 = 0.25.
      const auto unit = [](double value) { return std::clamp(value, 0.0, 1.0); };
      const double black = 1.0 - unit((*v)[3]);
      out.color = {UnitToByte((1.0 - unit((*v)[0])) * black), UnitToByte((1.0 - unit((*v)[1])) * black),
                   UnitToByte((1.0 - unit((*v)[2])) * black)};
    }
  }
}

}  // namespace

std::optional<double> ParseTokenNumber(const PdfToken& token) {
  if (token.kind != kPdfTokenInteger && token.kind != kPdfTokenReal) return std::nullopt;
  // The lexer keeps a number token's text as written: a sign, digits and at
  // most one point, all of which strtod reads the same way.
  return core::platform::ParseCLocaleDouble(token.text);
}

DefaultAppearance ParseDefaultAppearance(std::string_view text) {
  DefaultAppearance out;
  auto lexer =
      CreatePdfLexer(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  std::deque<PdfToken> operands;
  for (;;) {
    auto token = NextPdfToken(lexer);
    // A lexer error keeps what was read before it.
    if (!token || token->kind == kPdfTokenEnd) break;
    if (token->kind != kPdfTokenKeyword) {
      // The oldest operand goes first, because the operators read only from the end and need four
      // at most.
      if (operands.size() == kMaxDaOperands) operands.pop_front();
      operands.push_back(std::move(*token));
      continue;
    }
    ApplyDaOperator(token->text, operands, out);
    // Operands are cleared after unknown operators too, so their leftovers cannot be taken for
    // those of the next one.
    operands.clear();
  }
  return out;
}

// Splits a name at hyphens, underscores and the step from a lower-case letter or digit to a
// capital, and puts ASCII letters in upper case: "NotForPublicRelease" gives "NOT FOR PUBLIC
// RELEASE". A run of capitals is not split, so "SBApproved" gives "SBAPPROVED".
std::string FormatStampWords(std::string_view name) {
  std::string out;
  bool after_lower_or_digit = false;
  const auto add_space = [&out] {
    // Prevents a leading space and double spaces when separators follow one another, as in
    // "_Top__Secret".
    if (!out.empty() && out.back() != ' ') out.push_back(' ');
  };
  for (const char ch : name) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == '-' || byte == '_') {
      add_space();
      after_lower_or_digit = false;
    } else if (IsAsciiUpper(byte)) {
      if (after_lower_or_digit) add_space();
      out.push_back(ch);
      after_lower_or_digit = false;
    } else if (byte >= 0x80) {
      out.push_back(ch);
      after_lower_or_digit = false;
    } else {
      // Records the byte as it was in the name, since its upper-case copy in `out` no longer shows
      // where a word ended.
      after_lower_or_digit = IsAsciiLowerOrDigit(byte);
      out.push_back(byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : ch);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string StampDisplayText(std::string_view name, std::size_t max_length) {
  std::string words = FormatStampWords(name.empty() ? std::string_view("Draft") : name);
  // The limit counts bytes after the spaces have been added. Text that is too long gives an empty
  // string, not a cut one.
  if (words.size() > max_length) return {};
  return words;
}

std::string CollapseWhitespace(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  bool pending_space = false;
  for (const char ch : value) {
    if (IsCommentSpace(static_cast<unsigned char>(ch))) {
      // A space is only noted here and written before the next visible byte. Leading and trailing
      // whitespace therefore vanish, and "a \n b" becomes "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.push_back(ch);
  }
  return out;
}

void AppendCommentPart(AnnotationComment& comment, std::string_view prefix, std::string_view value,
                       std::size_t max_length) {
  const std::string collapsed = CollapseWhitespace(value);
  if (collapsed.empty()) return;
  const std::size_t separator = comment.text.empty() ? 0 : 2;
  // The part is measured whole, separator included, so it is never cut in the middle: "; Author:
  // Ann" needs 2 + 8 + 3 = 13 bytes.
  const std::size_t needed = separator + prefix.size() + collapsed.size();
  const std::size_t room = max_length - std::min(max_length, comment.text.size());
  if (needed > room) {
    // Later, shorter parts may still fit.
    comment.truncated = true;
    return;
  }
  if (separator != 0) comment.text += "; ";
  comment.text += prefix;
  comment.text += collapsed;
}

// The order of the calls is the order of the text and gives earlier parts first claim on the
// space. Item labels serve as prefixes unchanged, so the caller must include any colon and space.
AnnotationComment DescribeAnnotationComment(const AnnotationCommentInput& input, std::size_t max_length) {
  std::string label = input.subtype.empty() ? std::string("PDF annotation") : "PDF " + input.subtype + " annotation";
  if (!input.name.empty()) label += " (" + CollapseWhitespace(input.name) + ")";
  AnnotationComment comment;
  AppendCommentPart(comment, "", label, max_length);
  AppendCommentPart(comment, "Author: ", input.author, max_length);
  AppendCommentPart(comment, "Subject: ", input.subject, max_length);
  AppendCommentPart(comment, "Contents: ", input.contents, max_length);
  for (const auto& [item_label, value] : input.items) AppendCommentPart(comment, item_label, value, max_length);
  return comment;
}

}  // namespace nxpdf::pdf
