// Annotation rich text: a single forward scan over the XHTML with a stack of
// open elements, and a text builder that collapses white space, keeps the
// output under its byte limit and starts a span whenever the style changes.
#include "pdf/rich_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <span>

#include "base/unicode.h"

namespace nxpdf::pdf {
namespace {

// Counted after quotes and outer blanks are removed; a longer name is refused whole, not cut.
constexpr std::size_t kMaxFontFamilyBytes = 256;
constexpr std::size_t kMaxEntityNameBytes = 32;  // the ";" must come within 33 bytes of the "&"
// Values of RichTextStyle::white_space. A style that leaves the member unset is treated as
// collapsing.
constexpr std::int32_t kWhiteSpaceCollapse = 0;
constexpr std::int32_t kWhiteSpacePreserve = 1;
constexpr std::int32_t kWhiteSpacePreserveBreaks = 2;

bool IsCssSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The result is a view into the caller's buffer and is valid only as long as that buffer.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsCssSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsCssSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through intact and
// the locale has no effect.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Runs of blanks give no empty words, so blank input gives an empty list.
std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsCssSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsCssSpace(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Compares exactly, so the name must already be lower-cased. "br" is absent because it writes "\n"
// through LineBreak, while these elements write "\r" through BlockBreak.
bool IsBlockElement(std::string_view name) {
  static constexpr std::string_view kBlocks[] = {"body", "p",       "div",     "li", "tr", "blockquote", "pre",
                                                 "section", "article", "h1", "h2", "h3", "h4", "h5", "h6",
                                                 "center"};
  return std::ranges::find(kBlocks, name) != std::end(kBlocks);
}

// Tags of these elements are still tracked on the stack; it is the text between them that is
// dropped.
bool IsSkippedElement(std::string_view name) { return name == "script" || name == "style"; }

// Bold from weight 600, as CSS maps numeric weights to faces.
bool IsBoldWeight(double weight) { return weight >= 600.0; }

// The text builder of ParseRichText.
class TextBuilder {
 public:
  explicit TextBuilder(std::size_t limit) : limit_(limit) {}

  // Appends all of `bytes` (one character) in `style`, or nothing when they
  // would pass the limit.
  bool Append(std::string_view bytes, const RichTextStyle& style) {
    // The inner min keeps the subtraction from wrapping. With a limit of 5 and 4 bytes held, a
    // 2-byte character is refused, yet a later 1-byte character still fits.
    if (bytes.size() > limit_ - std::min(limit_, text_.size())) return false;
    // Equal styles extend the last span even across tags, so two adjacent b elements share one
    // span.
    if (spans_.empty() || !(spans_.back().style == style)) spans_.push_back({std::string(), style});
    spans_.back().text += bytes;
    text_ += bytes;
    return true;
  }

  // One character of content (its bytes) in the current style.
  void AppendContent(std::string_view character, const RichTextStyle& style) {
    const char c = character.front();
    const std::int32_t mode = style.white_space.value_or(kWhiteSpaceCollapse);
    const bool breaks_kept = mode == kWhiteSpacePreserve || mode == kWhiteSpacePreserveBreaks;
    if (breaks_kept && (c == '\r' || c == '\n')) {
      // A blank waiting before a kept break is dropped. Under pre-line, "a", two spaces, a line
      // feed, a space and "b" come out as "a\nb".
      pending_space_ = false;
      if (c == '\n' && after_carriage_return_) {  // CR LF is one break
        after_carriage_return_ = false;
        return;
      }
      if (mode == kWhiteSpacePreserveBreaks) TrimTrailingBlanks();
      Append("\n", style);
      // A kept CR is written as "\n" too; a "\r" in the output comes from BlockBreak alone. The
      // flag lets the LF of a CR LF pair be swallowed.
      after_carriage_return_ = c == '\r';
      return;
    }
    // CR and LF were handled above, so this branch sees the remaining control characters: a tab
    // stays, a form feed turns into a space and the others vanish.
    if (mode == kWhiteSpacePreserve && static_cast<unsigned char>(c) < 0x20) {
      if (c == '\t') {
        Append("\t", style);
      } else if (c == '\f') {
        Append(" ", style);
      } else {
        return;  // other control characters
      }
      after_carriage_return_ = false;
      return;
    }
    if (mode == kWhiteSpacePreserve && c == ' ') {
      Append(" ", style);
      after_carriage_return_ = false;
      return;
    }
    if (IsCssSpace(c)) {
      // A blank is only remembered here and gets written when a visible character follows. Blanks
      // at the start, after a break or at the very end therefore leave no trace, and a run of them
      // becomes one space.
      if (!text_.empty() && !EndsInBreak()) {
        pending_space_ = true;
        pending_style_ = style;
      }
      return;
    }
    if (static_cast<unsigned char>(c) < 0x20) return;
    AppendCharacter(character, style);
  }

  // A character that is not white space: a pending space goes first.
  void AppendCharacter(std::string_view character, const RichTextStyle& style) {
    FlushPendingSpace();
    Append(character, style);
    after_carriage_return_ = false;
  }

  // Unlike block breaks, line breaks do not merge and may come first: two br elements in a row
  // give "\n\n".
  void LineBreak(const RichTextStyle& style) {
    TrimTrailingBlanks();
    Append("\n", style);
    pending_space_ = false;
    after_carriage_return_ = false;
  }

  // Writes nothing at the start of the text or after another block break. Two p elements holding
  // "a" and "b" call this four times, yet the finished text is "a\rb".
  void BlockBreak(const RichTextStyle& style) {
    TrimTrailingBlanks();
    if (!text_.empty() && text_.back() != '\r') Append("\r", style);
    pending_space_ = false;
    after_carriage_return_ = false;
  }

  // Drops the block break left by the last closing tag, from the text and the spans alike, but
  // keeps a final "\n". The members are moved out, so the builder must not be used afterwards.
  RichText Finish() {
    while (!text_.empty() && text_.back() == '\r') {
      text_.pop_back();
      spans_.back().text.pop_back();
      if (spans_.back().text.empty()) spans_.pop_back();
    }
    return {std::move(text_), std::move(spans_)};
  }

 private:
  bool EndsInBreak() const { return !text_.empty() && (text_.back() == '\r' || text_.back() == '\n'); }

  void FlushPendingSpace() {
    // The space takes the style of the blank, not of the character after it: in "a " followed by a
    // bold "b", the space belongs to the plain span.
    if (pending_space_ && !EndsInBreak()) Append(" ", pending_style_);
    pending_space_ = false;
  }

  // Blanks written under white-space: pre stay; others at the end go.
  void TrimTrailingBlanks() {
    // Text and spans shrink together. When a span runs empty it is removed and the loop goes on
    // with the one before it, whose own style then decides whether its blanks may go.
    while (!spans_.empty() && !spans_.back().text.empty() && spans_.back().text.back() == ' ' &&
           spans_.back().style.white_space != kWhiteSpacePreserve) {
      spans_.back().text.pop_back();
      text_.pop_back();
      if (spans_.back().text.empty()) spans_.pop_back();
    }
  }

  std::size_t limit_;
  std::string text_;
  // Joined in order, the span texts equal text_, and no span is left empty. Code that edits one
  // must edit the other.
  std::vector<RichTextSpan> spans_;
  bool pending_space_ = false;
  RichTextStyle pending_style_;
  bool after_carriage_return_ = false;
};

// saved_style is the style around the element. Closing the element puts it back, which undoes
// whatever the element or its unclosed children changed.
struct OpenElement {
  std::string name;
  RichTextStyle saved_style;
  bool skipped_content = false;  // script or style
};

// Attributes of a tag by lower-cased name; values are not entity-decoded.
std::vector<std::pair<std::string, std::string_view>> ParseAttributes(std::string_view text) {
  std::vector<std::pair<std::string, std::string_view>> attributes;
  std::size_t i = 0;
  // Treating "/" as a separator keeps the slash of a self-closing tag from becoming an attribute
  // name. It also ends an unquoted value, so a value containing a slash needs quotes.
  const auto is_break = [](char c) { return IsCssSpace(c) || c == '/'; };
  while (i < text.size()) {
    while (i < text.size() && is_break(text[i])) ++i;
    const std::size_t name_start = i;
    while (i < text.size() && !is_break(text[i]) && text[i] != '=') ++i;
    if (i == name_start) {
      // Without this step the loop would stay on the same "=" forever.
      ++i;  // a stray "="
      continue;
    }
    std::string name = Lower(text.substr(name_start, i - name_start));
    // A second index looks ahead for "=" while i stays just behind the name. In "a b=1" the
    // lookahead after "a" finds "b", so "a" gets an empty value and the scan resumes at the blank.
    std::size_t j = i;
    while (j < text.size() && IsCssSpace(text[j])) ++j;
    std::string_view value;
    if (j < text.size() && text[j] == '=') {
      ++j;
      while (j < text.size() && IsCssSpace(text[j])) ++j;
      if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
        const std::size_t close = text.find(text[j], j + 1);
        // A missing closing quote makes the value run to the end of the tag.
        const std::size_t end = close == std::string_view::npos ? text.size() : close;
        value = text.substr(j + 1, end - j - 1);
        i = end == text.size() ? end : end + 1;
      } else {
        const std::size_t start = j;
        while (j < text.size() && !is_break(text[j])) ++j;
        value = text.substr(start, j - start);
        i = j;
      }
    }
    attributes.emplace_back(std::move(name), value);
  }
  return attributes;
}

std::optional<std::string_view> FindAttribute(const std::vector<std::pair<std::string, std::string_view>>& attributes,
                                              std::string_view name) {
  // When an attribute is repeated, its first occurrence wins.
  for (const auto& [key, value] : attributes) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Sources are applied from weakest to strongest: the element's name, then its presentational
// attributes, then the style attribute. A b element with style "font-weight: normal" is therefore
// not bold. The name must be lower-cased.
void ApplyElementStyle(std::string_view name, std::string_view attribute_text, RichTextStyle& style) {
  if (name == "b" || name == "strong") style.bold = true;
  if (name == "i" || name == "em") style.italic = true;
  if (name == "u" || name == "ins") style.underline = true;
  if (name == "s" || name == "strike" || name == "del") style.line_through = true;
  // vertical_align holds 0 for baseline, 1 for superscript and 2 for subscript.
  if (name == "sup") style.vertical_align = 1;
  if (name == "sub") style.vertical_align = 2;
  if (name == "center") style.text_align = 1;
  if (name == "pre") style.white_space = kWhiteSpacePreserve;

  const auto attributes = ParseAttributes(attribute_text);
  if (name == "font") {
    if (const auto face = FindAttribute(attributes, "face")) {
      if (auto family = ParseCssFontFamily(*face)) style.font_family = std::move(*family);
    }
    if (const auto color = FindAttribute(attributes, "color")) {
      if (const auto rgb = ParseCssColor(*color)) style.color = *rgb;
    }
    if (const auto size = FindAttribute(attributes, "size")) {
      if (const auto points = ParseCssFontSize(*size)) style.font_size = *points;
    }
  }
  if (IsBlockElement(name)) {
    if (const auto align = FindAttribute(attributes, "align")) {
      if (const auto value = ParseCssTextAlign(*align)) style.text_align = *value;
    }
  }
  if (const auto css = FindAttribute(attributes, "style")) ApplyCssDeclarations(*css, style);
}

// The CSS `font` shorthand. A unitless number is a weight, as in CSS: the
// first word with a size unit is the size and the rest of the value the
// family list, so "700 12pt Arial" is bold 12-point Arial.
void ApplyFontShorthand(std::string_view value, RichTextStyle& style) {
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && IsCssSpace(value[i])) ++i;
    const std::size_t start = i;
    while (i < value.size() && !IsCssSpace(value[i])) ++i;
    if (i == start) break;
    const std::string_view word = value.substr(start, i - start);
    const std::string keyword = Lower(word);
    if (keyword == "italic" || keyword == "oblique") {
      style.italic = true;
    } else if (keyword == "normal") {
      style.italic = false;
      style.bold = false;
    } else if (keyword == "bold" || keyword == "bolder") {
      style.bold = true;
    } else if (keyword == "lighter") {
      style.bold = false;
    } else if (const auto weight = ParseCssNumber(word)) {
      style.bold = IsBoldWeight(*weight);
    } else if (const auto size = ParseCssFontSize(word)) {
      style.font_size = *size;
      // What follows the size is taken as the family list and not searched for keywords, so "12pt
      // Bold Face" names the family "Bold Face".
      if (auto family = ParseCssFontFamily(value.substr(i))) style.font_family = std::move(*family);
      return;
    }
  }
}

// Four margins from one to four lengths, by the CSS rule; all or none.
void ApplyMarginShorthand(std::string_view value, RichTextStyle& style) {
  const auto words = SplitWords(value);
  if (words.empty() || words.size() > 4) return;
  std::array<double, 4> lengths{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto length = ParseCssLength(words[i], 0.0, 4096.0);
    // No margin has been stored yet, so one bad word such as "auto" leaves all four as they were.
    if (!length) return;
    lengths[i] = *length;
  }
  // Top, right, bottom, left.
  static constexpr std::array<std::array<std::size_t, 4>, 4> kPick = {
      {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}}};
  // The row is chosen by the number of words. "1pt 2pt 3pt" uses the third row, giving top 1,
  // right 2, bottom 3 and left 2.
  const auto& pick = kPick[words.size() - 1];
  style.margin_top = lengths[pick[0]];
  style.margin_right = lengths[pick[1]];
  style.margin_bottom = lengths[pick[2]];
  style.margin_left = lengths[pick[3]];
}

// Expects a lower-cased, trimmed property and a trimmed value. A value that does not parse leaves
// the member alone, so an earlier declaration or the inherited setting stays in force; unknown
// properties are ignored.
void ApplyCssDeclaration(std::string_view property, std::string_view value, RichTextStyle& style) {
  // For keyword comparisons only. The value itself keeps its case, which a font family name needs.
  const std::string keyword = Lower(value);
  const auto set_length = [&](std::optional<double>& member, double lower) {
    if (const auto length = ParseCssLength(value, lower, 4096.0)) member = *length;
  };
  if (property == "font-family") {
    if (auto family = ParseCssFontFamily(value)) style.font_family = std::move(*family);
  } else if (property == "font") {
    ApplyFontShorthand(value, style);
  } else if (property == "font-size") {
    if (const auto size = ParseCssFontSize(value)) style.font_size = *size;
  } else if (property == "color") {
    if (const auto color = ParseCssColor(value)) style.color = *color;
  } else if (property == "font-weight") {
    if (keyword == "bold" || keyword == "bolder") {
      style.bold = true;
    } else if (keyword == "normal" || keyword == "lighter") {
      style.bold = false;
    } else if (const auto weight = ParseCssNumber(value)) {
      style.bold = IsBoldWeight(*weight);
    }
  } else if (property == "font-style") {
    if (keyword == "italic" || keyword == "oblique") style.italic = true;
    if (keyword == "normal") style.italic = false;
  } else if (property == "text-decoration" || property == "text-decoration-line") {
    // "none" clears both lines, while other values only add: "underline" inside struck-through
    // text yields both.
    if (keyword == "none") {
      style.underline = false;
      style.line_through = false;
    } else {
      if (keyword.find("underline") != std::string::npos) style.underline = true;
      if (keyword.find("line-through") != std::string::npos) style.line_through = true;
    }
  } else if (property == "text-align") {
    if (const auto align = ParseCssTextAlign(value)) style.text_align = *align;
  } else if (property == "vertical-align") {
    if (keyword == "super") style.vertical_align = 1;
    if (keyword == "sub") style.vertical_align = 2;
    if (keyword == "baseline") style.vertical_align = 0;
  } else if (property == "white-space") {
    if (keyword == "pre" || keyword == "pre-wrap" || keyword == "break-spaces") style.white_space = kWhiteSpacePreserve;
    if (keyword == "pre-line") style.white_space = kWhiteSpacePreserveBreaks;
    if (keyword == "normal" || keyword == "nowrap") style.white_space = kWhiteSpaceCollapse;
  } else if (property == "margin") {
    ApplyMarginShorthand(value, style);
  } else if (property == "margin-top") {
    set_length(style.margin_top, 0.0);
  } else if (property == "margin-right") {
    set_length(style.margin_right, 0.0);
  } else if (property == "margin-bottom") {
    set_length(style.margin_bottom, 0.0);
  } else if (property == "margin-left") {
    set_length(style.margin_left, 0.0);
  } else if (property == "text-indent") {
    // The one length here that may be negative, which allows a hanging indent such as "-10pt".
    set_length(style.text_indent, -4096.0);
  } else if (property == "line-height") {
    if (const auto height = ParseCssLineHeight(value)) style.line_height = *height;
  }
}

// The bytes of the UTF-8 character that starts at `at`: a lead byte and the
// continuation bytes that follow it, so that the limit never splits one.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  // The position must lie inside the text. The result is at least 1, so callers make progress even
  // on malformed input: a stray continuation byte counts as one character, and in E2 82 41 the
  // sequence ends after two bytes because 41 does not continue it.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t expected = 1;
  if (lead >= 0xF0) {
    expected = 4;
  } else if (lead >= 0xE0) {
    expected = 3;
  } else if (lead >= 0xC0) {
    expected = 2;
  }
  std::size_t length = 1;
  while (length < expected && at + length < text.size() &&
         (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

// A number and its lower-cased unit: the longest prefix of digits, signs
// and points is the number, the rest the unit.
std::optional<std::pair<double, std::string>> SplitCssMeasure(std::string_view value) {
  value = Trim(value);
  // The exponent letter is not in the set, so "1e3" splits into 1 and the unit "e3", which the
  // callers reject. "12 PT" gives 12 and "pt".
  const std::size_t digits = std::min(value.find_first_not_of("0123456789+-."), value.size());
  const auto number = ParseCssNumber(value.substr(0, digits));
  if (!number) return std::nullopt;
  return std::pair<double, std::string>{*number, Lower(Trim(value.substr(digits)))};
}

}  // namespace

std::optional<double> ParseCssNumber(std::string_view value) {
  value = Trim(value);
  // from_chars reads the decimal forms only (no hexadecimal) and ignores the
  // locale; CSS also allows a leading plus sign.
  if (value.size() > 1 && value.front() == '+' && value[1] != '-' && value[1] != '+') value.remove_prefix(1);
  double number = 0.0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The whole text has to be consumed, so "12abc" fails. The finite test is needed because
  // from_chars also reads "inf" and "nan".
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) {
    return std::nullopt;
  }
  return number;
}

// Converts to points and accepts results from lower to upper, both included. The bounds apply
// after conversion, so "10px" is checked as 7.5.
std::optional<double> ParseCssLength(std::string_view value, double lower, double upper) {
  const auto measure = SplitCssMeasure(value);
  if (!measure) return std::nullopt;
  const auto& [number, unit] = *measure;
  double scale = 0.0;
  if (unit == "pt") {
    scale = 1.0;
  } else if (unit == "px") {
    // CSS has 96 pixels to the inch and there are 72 points, hence 72 / 96.
    scale = 0.75;
  } else if (unit == "pc") {
    scale = 12.0;
  } else if (unit == "in") {
    scale = 72.0;
  } else if (unit == "cm") {
    scale = 72.0 / 2.54;
  } else if (unit == "mm") {
    // Only zero may go without a unit; "0" is accepted and "5" is not.
    scale = 72.0 / 25.4;
  } else if (unit.empty() && std::abs(number) <= 1e-12) {
    scale = 1.0;
  } else {
    return std::nullopt;
  }
  const double points = number * scale;
  if (!std::isfinite(points) || points < lower || points > upper) return std::nullopt;
  return points;
}

// Differs from ParseCssLength in reading a bare number as points and in knowing just px and pt.
// "16px" becomes 12, and results outside 0.5 to 4096 points are refused.
std::optional<double> ParseCssFontSize(std::string_view value) {
  const auto measure = SplitCssMeasure(value);
  if (!measure) return std::nullopt;
  const auto& [number, unit] = *measure;
  double points = 0.0;
  if (unit == "px") {
    points = number * 0.75;
  } else if (unit == "pt" || unit.empty()) {
    points = number;
  } else {
    return std::nullopt;
  }
  if (!(points >= 0.5 && points <= 4096.0)) return std::nullopt;
  return points;
}

std::optional<RgbTriple> ParseCssColor(std::string_view value) {
  value = Trim(value);
  if (!value.empty() && value.front() == '#') {
    const std::string_view hex = value.substr(1);
    if (hex.size() != 3 && hex.size() != 6) return std::nullopt;
    std::array<int, 6> digits{};
    for (std::size_t i = 0; i < hex.size(); ++i) {
      digits[i] = HexValue(hex[i]);
      if (digits[i] < 0) return std::nullopt;
    }
    if (hex.size() == 3) {
      // Multiplying by 17 repeats a hex digit: "#f80" means "#ff8800", so 8 becomes 8 * 17 = 136.
      return RgbTriple{static_cast<std::uint8_t>(digits[0] * 17), static_cast<std::uint8_t>(digits[1] * 17),
                       static_cast<std::uint8_t>(digits[2] * 17)};
    }
    return RgbTriple{static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
                     static_cast<std::uint8_t>(digits[2] * 16 + digits[3]),
                     static_cast<std::uint8_t>(digits[4] * 16 + digits[5])};
  }
  const std::string name = Lower(value);
  static constexpr std::pair<std::string_view, RgbTriple> kNames[] = {
      {"black", {0, 0, 0}},         {"white", {255, 255, 255}}, {"red", {255, 0, 0}},
      {"green", {0, 128, 0}},       {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},
      {"cyan", {0, 255, 255}},      {"magenta", {255, 0, 255}}, {"gray", {128, 128, 128}},
      {"grey", {128, 128, 128}},
  };
  for (const auto& [known, rgb] : kNames) {
    if (name == known) return rgb;
  }
  if (!name.starts_with("rgb(") || !name.ends_with(")")) return std::nullopt;
  // The two tests above guarantee at least five characters, so the subtraction cannot wrap.
  const std::string_view inside = std::string_view(name).substr(4, name.size() - 5);
  RgbTriple rgb{};
  std::size_t start = 0;
  for (std::size_t component = 0; component < 3; ++component) {
    const std::size_t comma = inside.find(',', start);
    // A comma has to follow the first two components and must not follow the third: "1,2" fails at
    // the second and "1,2,3,4" at the third.
    if ((component < 2) != (comma != std::string_view::npos)) return std::nullopt;  // exactly three
    const std::string_view part =
        Trim(inside.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    double level = 0.0;
    if (!part.empty() && part.back() == '%') {
      const auto percent = ParseCssNumber(part.substr(0, part.size() - 1));
      if (!percent || *percent < 0.0 || *percent > 100.0) return std::nullopt;
      // 2.55 per percent, worked as 255/100 so that 50% is exactly 127.5.
      level = *percent * 255.0 / 100.0;
    } else {
      const auto number = ParseCssNumber(part);
      if (!number || *number < 0.0 || *number > 255.0) return std::nullopt;
      level = *number;
    }
    // lround takes halves away from zero, so 50% turns 127.5 into 128.
    rgb[component] = static_cast<std::uint8_t>(std::clamp(std::lround(level), 0L, 255L));
    start = comma + 1;
  }
  return rgb;
}

std::optional<std::string> ParseCssFontFamily(std::string_view value) {
  // Only the first family of the list is kept: "'Times New Roman', serif" gives Times New Roman
  // without its quotes.
  std::string_view family = Trim(value.substr(0, value.find(',')));
  // The size test keeps a lone quote character from counting as both the opening and the closing
  // one.
  if (family.size() >= 2 && (family.front() == '"' || family.front() == '\'') && family.back() == family.front()) {
    family = Trim(family.substr(1, family.size() - 2));
  }
  if (family.empty() || family.size() > kMaxFontFamilyBytes) return std::nullopt;
  return std::string(family);
}

// Returns 0 for left, 1 for center, 2 for right and 3 for justify; the center element stores the
// same 1 directly.
std::optional<std::int32_t> ParseCssTextAlign(std::string_view value) {
  const std::string keyword = Lower(Trim(value));
  if (keyword == "left" || keyword == "start") return 0;
  if (keyword == "center") return 1;
  if (keyword == "right" || keyword == "end") return 2;
  if (keyword == "justify") return 3;
  return std::nullopt;
}

// The first value tells how to read the second: 0 is normal, 1 an absolute height in points, 2 a
// multiple. "14pt" gives {1, 14}, while "150%" and "1.5" both give {2, 1.5}.
std::optional<std::pair<std::int32_t, double>> ParseCssLineHeight(std::string_view value) {
  value = Trim(value);
  if (Lower(value) == "normal") return std::pair<std::int32_t, double>{0, 0.0};
  if (!value.empty() && value.back() == '%') {
    const auto percent = ParseCssNumber(value.substr(0, value.size() - 1));
    if (percent && *percent > 0.0 && *percent <= 1000.0) return std::pair<std::int32_t, double>{2, *percent / 100.0};
    return std::nullopt;
  }
  // Lengths are tried first; a nonzero number without a unit fails there and falls through to the
  // multiple. "0" fails both, since a multiple must be above zero.
  if (const auto length = ParseCssLength(value, 0.5, 4096.0)) return std::pair<std::int32_t, double>{1, *length};
  const auto number = ParseCssNumber(value);
  if (number && *number > 0.0 && *number <= 10.0) return std::pair<std::int32_t, double>{2, *number};
  return std::nullopt;
}

// Takes the name without its "&" and ";". Names are matched case-sensitively, and "#65" and "#x41"
// both give 65.
std::optional<std::uint32_t> DecodeHtmlEntity(std::string_view name) {
  static constexpr std::pair<std::string_view, std::uint32_t> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
  };
  for (const auto& [known, scalar] : kNamed) {
    if (name == known) return scalar;
  }
  // Requiring two characters makes sure there is one after the "#" for the base test to look at.
  if (name.size() < 2 || name.front() != '#') return std::nullopt;
  std::string_view digits = name.substr(1);
  int base = 10;
  if (digits.front() == 'x' || digits.front() == 'X') {
    base = 16;
    digits.remove_prefix(1);
  }
  std::uint32_t scalar = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), scalar, base);
  // from_chars would take a sign; a character reference has digits only.
  if (digits.empty() || digits.front() == '-' || digits.front() == '+' || error != std::errc() ||
      end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  // Zero, surrogates and values beyond U+10FFFF are not characters that can be written as UTF-8
  // text here, so the caller leaves such a reference as it was typed.
  if (scalar == 0 || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return std::nullopt;
  return scalar;
}

// Declarations are applied from left to right, so a later valid one overrides an earlier one for
// the same property.
void ApplyCssDeclarations(std::string_view declarations, RichTextStyle& style) {
  std::size_t start = 0;
  while (start <= declarations.size()) {
    // At the last declaration this becomes the text's size and start moves one past it, which ends
    // the loop. Empty pieces, as after a final ";", have no colon and are skipped.
    const std::size_t semicolon = std::min(declarations.find(';', start), declarations.size());
    const std::string_view declaration = declarations.substr(start, semicolon - start);
    start = semicolon + 1;
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string property = Lower(Trim(declaration.substr(0, colon)));
    ApplyCssDeclaration(property, Trim(declaration.substr(colon + 1)), style);
  }
}

RichTextStyle ParseRichTextStyle(std::string_view declarations) {
  RichTextStyle style;
  ApplyCssDeclarations(declarations, style);
  return style;
}

// Has no failure result: malformed markup is skipped or kept as plain text. The limit counts bytes
// of output, and reaching it does not stop the scan.
RichText ParseRichText(std::string_view text, std::size_t limit, const RichTextStyle& base_style) {
  if (limit == 0) return {};
  TextBuilder builder(limit);
  RichTextStyle current = base_style;
  std::vector<OpenElement> open;
  // Equals the number of entries in open whose skipped_content is set. Text and breaks are written
  // only while it is zero.
  std::size_t skipped = 0;  // open script and style elements
  const std::size_t n = text.size();
  std::size_t i = 0;

  // Receives what stands between "<" and ">". It keeps open, current and skipped in step, and is
  // the only place that changes them.
  const auto handle_tag = [&](std::string_view tag) {
    std::size_t p = 0;
    while (p < tag.size() && IsCssSpace(tag[p])) ++p;
    const bool closing = p < tag.size() && tag[p] == '/';
    if (closing) ++p;
    while (p < tag.size() && IsCssSpace(tag[p])) ++p;
    const std::size_t name_start = p;
    while (p < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[p])) || tag[p] == '-' || tag[p] == '_' ||
                              tag[p] == ':')) {
      ++p;
    }
    const std::string name = Lower(tag.substr(name_start, p - name_start));
    // Declarations such as DOCTYPE end here, because "!" cannot begin a name.
    if (name.empty()) return;
    const std::string_view attributes = tag.substr(p);
    const std::string_view trimmed = Trim(tag);
    const bool self_closing = !trimmed.empty() && trimmed.back() == '/';

    if (closing) {
      // Searches from the innermost element outwards; a closing tag that matches nothing is
      // ignored.
      const auto found = std::find_if(open.rbegin(), open.rend(), [&](const OpenElement& e) { return e.name == name; });
      if (found == open.rend()) return;
      // Read before the count drops, so a block element closed while script or style content is
      // being skipped writes no break.
      const bool was_skipping = skipped > 0;
      const auto first = found.base() - 1;  // the matching entry
      // Closing an element also closes whatever is still open inside it. The count and the saved
      // style have to be taken before the entries are erased.
      skipped -= static_cast<std::size_t>(
          std::count_if(first, open.end(), [](const OpenElement& e) { return e.skipped_content; }));
      current = std::move(first->saved_style);
      open.erase(first, open.end());
      if (!was_skipping && IsBlockElement(name)) builder.BlockBreak(current);
      return;
    }
    const bool skip_element = IsSkippedElement(name);
    if (skipped == 0 && !skip_element) {
      if (name == "br") {
        // The break is written before the element's style takes effect, so it belongs to the
        // surrounding style.
        builder.LineBreak(current);
      } else if (IsBlockElement(name)) {
        builder.BlockBreak(current);
      }
    }
    // Begins as a full copy of the surrounding style, so nested elements inherit every member,
    // margins included.
    RichTextStyle style = current;
    ApplyElementStyle(name, attributes, style);
    if (self_closing) {
      // A self-closing element has no content, so its style is discarded and nothing is pushed.
      if (skipped == 0 && IsBlockElement(name)) builder.BlockBreak(current);
      return;
    }
    // A br written without a slash is pushed as well. It stays on the stack until an enclosing
    // element closes, and does no harm to the text that follows as it carries the same style
    // unless it has a style attribute.
    open.push_back({name, current, skip_element});
    current = std::move(style);
    if (skip_element) ++skipped;
  };

  const auto append_utf8 = [&](std::uint32_t scalar) {
    std::string bytes;
    core::AppendUtf8CodePoint(bytes, scalar);
    // A blank written as a reference, such as "&#32;", collapses like a typed one. Other scalars
    // go straight to the text, so "&nbsp;" is never collapsed.
    if (scalar == '\t' || scalar == '\n' || scalar == '\f' || scalar == '\r' || scalar == ' ') {
      builder.AppendContent(bytes, current);
    } else {
      builder.AppendCharacter(bytes, current);
    }
  };

  while (i < n) {
    const char c = text[i];
    if (c == '<') {
      const std::string_view rest = text.substr(i);
      // Comments, CDATA and processing instructions are tested before ordinary tags because their
      // content may hold ">" or quotes. An unclosed comment or instruction ends the scan and keeps
      // the text gathered so far.
      if (rest.starts_with("<!--")) {
        const std::size_t end = text.find("-->", i + 4);
        if (end == std::string_view::npos) break;
        i = end + 3;
        continue;
      }
      if (rest.starts_with("<![CDATA[")) {
        // Entities and tags stay literal inside CDATA, though white space still follows the
        // current mode. Without an end mark the section runs to the end of the input.
        const std::size_t end = std::min(text.find("]]>", i + 9), n);
        for (std::size_t j = i + 9; j < end;) {
          const std::size_t length = CharacterLength(text, j);
          if (skipped == 0) builder.AppendContent(text.substr(j, length), current);
          j += length;
        }
        i = end == n ? n : end + 3;
        continue;
      }
      if (rest.starts_with("<?")) {
        const std::size_t end = text.find("?>", i + 2);
        if (end == std::string_view::npos) break;
        i = end + 2;
        continue;
      }
      std::size_t close = i + 1;
      char quote = 0;
      for (; close < n; ++close) {
        // A ">" inside a quoted attribute value does not end the tag.
        if (quote != 0) {
          if (text[close] == quote) quote = 0;
        } else if (text[close] == '"' || text[close] == '\'') {
          quote = text[close];
        } else if (text[close] == '>') {
          break;
        }
      }
      if (close >= n) {
        // With no closing ">" the "<" is ordinary text, so "a < b" comes through unchanged.
        if (skipped == 0) builder.AppendContent("<", current);
        ++i;
        continue;
      }
      handle_tag(text.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    if (skipped > 0) {
      ++i;
      continue;
    }
    if (c == '&') {
      // The offset is relative to the byte after "&". For "&amp;" it is 3, and the advance of 3 +
      // 2 covers all five bytes. A reference that does not decode falls through, and its "&" is
      // written as a plain character.
      const std::size_t semicolon = text.substr(i + 1, kMaxEntityNameBytes + 1).find(';');
      if (semicolon != std::string_view::npos) {
        if (const auto scalar = DecodeHtmlEntity(text.substr(i + 1, semicolon))) {
          append_utf8(*scalar);
          i += semicolon + 2;
          continue;
        }
      }
    }
    const std::size_t length = CharacterLength(text, i);
    builder.AppendContent(text.substr(i, length), current);
    i += length;
  }
  return builder.Finish();
}

}  // namespace nxpdf::pdf
