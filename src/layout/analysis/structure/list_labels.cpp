/*
 * Reads the text of a list label into a kind, a number and a marker style. ParseListLabel is told
 * the numbering by name and gives one answer, while DetectListLabel has only the text and returns
 * every reading it finds, leaving the choice to its caller. Both split the text into prefix, core
 * and suffix and hand the core to the number parsers; a label of kind kNone, or an empty result,
 * means no reading. FusedLabelLength applies the detection to the head of a longer text to find
 * where a label ends. Nothing is kept between calls.
 */
#include "layout/analysis/structure/list_labels.h"

#include <array>

namespace nxpdf::layout {

namespace {

constexpr std::int32_t kLargestLabelNumber = 1000000;
// Without this cap "MMMM" would pass the round trip in ParseRomanNumber, since FormatRomanNumber
// writes 4000 the same way.
constexpr std::int32_t kLargestRomanNumber = 3999;
// Counted in bytes, so a label of multi-byte characters reaches it with fewer characters.
constexpr std::size_t kLongestLiteralLabel = 64;

// A label equal to one of these becomes a U+2022 bullet when its text is matched, so "-" and "*"
// do not keep their own shape.
constexpr std::array<std::string_view, 12> kBullets = {
    "\u2022", "\u25E6", "\u25AA", "\u2023", "\u2043", "\u25CB",
    "\u25CF", "\u25A0", "\u25A1", "-",      "\u2013", "*"};

// Unlike the bullets above, these are kept as the marker text.
constexpr std::array<std::string_view, 8> kSymbols = {
    "\u2192", "\u2713", "\u2714", "\u25C6", "\u25C7", "\u25B8", "\u25BA", "\u2756"};

// Plain range tests instead of the <cctype> functions: they ignore the locale, and the bytes of a
// multi-byte UTF-8 character match none of them, whether char is signed or not.
bool IsLabelSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsLetter(char c) { return IsUpper(c) || IsLower(c); }
bool IsSuffixChar(char c) { return c == '.' || c == ')' || c == ':' || c == ']'; }
bool IsTrailingChar(char c) { return IsSuffixChar(c) || c == ' ' || c == '\t'; }

// Leading zeros are allowed; anything beyond 32 bits or outside
// 1..1,000,000 is no label number.
std::optional<std::int32_t> ParseDecimalNumber(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot wrap however long the input is. "007"
    // gives 7; "0" fails the range test below.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  if (value < 1 || value > static_cast<std::uint64_t>(kLargestLabelNumber)) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::int32_t RomanDigitValue(char c) {
  switch (c) {
    case 'I': return 1;
    case 'V': return 5;
    case 'X': return 10;
    case 'L': return 50;
    case 'C': return 100;
    case 'D': return 500;
    case 'M': return 1000;
    default: return 0;
  }
}

ListLabel NumberedLabel(ListKind kind, std::int32_t number, ListMarkerStyle style) {
  ListLabel label;
  label.kind = kind;
  label.number = number;
  label.marker_style = std::move(style);
  return label;
}

// The letter numbering a ListNumbering name asks for, parsed from `letters`.
std::optional<ListLabel> ParseLetterCore(std::string_view letters, std::string_view numbering,
                                         const ListMarkerStyle& style) {
  // An empty or unknown numbering name leaves this unset, so letters are not read as a number
  // unless the name asks for it.
  std::optional<std::int32_t> number;
  ListKind kind = ListKind::kNone;
  if (numbering == "UpperAlpha") {
    kind = ListKind::kUpperLetter;
    number = ParseLetterNumber(letters, LetterCase::kUpper);
  } else if (numbering == "LowerAlpha") {
    kind = ListKind::kLowerLetter;
    number = ParseLetterNumber(letters, LetterCase::kLower);
  } else if (numbering == "UpperRoman") {
    kind = ListKind::kUpperRoman;
    number = ParseRomanNumber(letters, LetterCase::kUpper);
  } else if (numbering == "LowerRoman") {
    kind = ListKind::kLowerRoman;
    number = ParseRomanNumber(letters, LetterCase::kLower);
  }
  if (!number) return std::nullopt;
  return NumberedLabel(kind, *number, style);
}

}  // namespace

std::string_view TrimLabelText(std::string_view text) {
  while (!text.empty() && IsLabelSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsLabelSpace(text.back())) text.remove_suffix(1);
  return text;
}

// "(12)." splits into "(", "12" and ")."; "3)" has an empty prefix. "(12." is refused because the
// suffix must begin with the bracket that closes the prefix.
ListLabelParts SplitListLabel(std::string_view text, LabelCoreMode mode) {
  ListLabelParts parts;
  std::size_t position = 0;
  if (!text.empty() && (text[0] == '(' || text[0] == '[')) position = 1;
  const std::size_t core_start = position;
  while (position < text.size() &&
         (mode == LabelCoreMode::kDigits ? IsDigit(text[position]) : IsLetter(text[position]))) {
    ++position;
  }
  // A core without a suffix is no label here, so a bare "12" or a plain word is not found.
  if (position == core_start || position == text.size()) return parts;
  const std::string_view suffix = text.substr(position);
  for (char c : suffix) {
    if (!IsSuffixChar(c)) return parts;
  }
  if (core_start == 1) {
    const char closing = text[0] == '(' ? ')' : ']';
    if (suffix[0] != closing) return parts;
  }
  parts.prefix = text.substr(0, core_start);
  parts.core = text.substr(core_start, position - core_start);
  parts.suffix = suffix;
  parts.found = true;
  return parts;
}

bool MatchBulletLabel(std::string_view text) {
  for (std::string_view bullet : kBullets) {
    if (text == bullet) return true;
  }
  return false;
}

std::optional<std::string_view> MatchSymbolLabel(std::string_view text) {
  for (std::string_view symbol : kSymbols) {
    if (text == symbol) return symbol;
  }
  return std::nullopt;
}

// Counts as spreadsheet columns do, with no zero digit: "Z" is 26, "AA" is 1 * 26 + 1 = 27 and
// "AB" is 28. The limit is tested inside the loop, which also keeps the value from overflowing.
std::optional<std::int32_t> ParseLetterNumber(std::string_view text, LetterCase letter_case) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    const bool matches = letter_case == LetterCase::kUpper ? IsUpper(c) : IsLower(c);
    if (!matches) return std::nullopt;
    const char base = letter_case == LetterCase::kUpper ? 'A' : 'a';
    value = value * 26 + (c - base + 1);
    if (value > kLargestLabelNumber) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParseRomanNumber(std::string_view text, LetterCase letter_case) {
  std::string upper(text);
  if (letter_case == LetterCase::kLower) {
    for (char& c : upper) {
      if (!IsLower(c)) return std::nullopt;
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  std::int32_t sum = 0;
  std::size_t i = 0;
  while (i < upper.size()) {
    const std::int32_t value = RomanDigitValue(upper[i]);
    // Also rejects lower-case letters when upper case was asked for, as only the lower-case path
    // checks and converts its input.
    if (value == 0) return std::nullopt;
    const std::int32_t next = i + 1 < upper.size() ? RomanDigitValue(upper[i + 1]) : 0;
    if (next > value) {
      sum += next - value;
      i += 2;
    } else {
      sum += value;
      i += 1;
    }
    if (sum > kLargestRomanNumber) return std::nullopt;
  }
  if (sum == 0) return std::nullopt;
  // The loop accepts malformed numerals, so the sum is written back and compared. "IIX" adds up to
  // 1 + 9 = 10, but 10 is written "X", so it is refused.
  if (FormatRomanNumber(sum) != upper) return std::nullopt;
  return sum;
}

// Takes the largest value that still fits, which needs the table in descending order with the
// subtractive pairs as entries of their own: 1994 becomes M, CM, XC, IV. Zero and negative numbers
// give an empty string.
std::string FormatRomanNumber(std::int32_t number) {
  static constexpr std::array<std::pair<std::int32_t, std::string_view>, 13> kNumerals = {{
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}}};
  std::string text;
  for (const auto& [value, numeral] : kNumerals) {
    while (number >= value) {
      text += numeral;
      number -= value;
    }
  }
  return text;
}

ListLabel MakeBulletLabel(std::string_view marker_text) {
  ListLabel label;
  label.kind = ListKind::kBullet;
  label.number = 1;
  label.marker_style.marker_text = std::string(marker_text);
  return label;
}

ListMarkerStyle MarkerStyleFromParts(const ListLabelParts& parts) {
  ListMarkerStyle style;
  style.prefix = std::string(parts.prefix);
  style.suffix = std::string(parts.suffix);
  return style;
}

// The looser fallback after SplitListLabel: it takes no opening bracket but allows blanks among
// the closing characters, so "3 ." reads as 3. The style stays empty, so the closing characters
// are not recorded.
ListLabel ParsePlainListLabel(std::string_view text, std::string_view numbering) {
  const auto trailing_only = [](std::string_view rest) {
    if (rest.empty()) return false;
    for (char c : rest) {
      if (!IsTrailingChar(c)) return false;
    }
    return true;
  };
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  if (digits > 0) {
    if ((numbering.empty() || numbering == "Decimal") && trailing_only(text.substr(digits))) {
      if (auto number = ParseDecimalNumber(text.substr(0, digits))) {
        return NumberedLabel(ListKind::kDecimal, *number, ListMarkerStyle{});
      }
    }
    // Text that begins with a digit is not tried as letters.
    return ListLabel{};
  }
  std::size_t letters = 0;
  while (letters < text.size() && IsLetter(text[letters])) ++letters;
  if (letters > 0 && trailing_only(text.substr(letters))) {
    if (auto label = ParseLetterCore(text.substr(0, letters), numbering, ListMarkerStyle{})) {
      return *label;
    }
  }
  return ListLabel{};
}

ListLabel ParseListLabel(std::string_view text, std::string_view numbering) {
  text = TrimLabelText(text);
  // For these names the numbering decides the marker and the text only has to be non-empty: "3."
  // under "Circle" becomes a U+25CB bullet.
  const bool bullet_names = numbering == "Disc" || numbering == "Circle" || numbering == "Square";
  if (bullet_names) {
    if (text.empty()) return ListLabel{};
    if (numbering == "Disc") return MakeBulletLabel("\u2022");
    if (numbering == "Circle") return MakeBulletLabel("\u25CB");
    return MakeBulletLabel("\u25A0");
  }
  const bool literal_allowed = numbering.empty() || numbering == "None";
  if (literal_allowed) {
    if (MatchBulletLabel(text)) return MakeBulletLabel("\u2022");
    if (auto symbol = MatchSymbolLabel(text)) return MakeBulletLabel(*symbol);
  }
  if (numbering.empty() || numbering == "Decimal") {
    const ListLabelParts parts = SplitListLabel(text, LabelCoreMode::kDigits);
    if (parts.found) {
      if (auto number = ParseDecimalNumber(parts.core)) {
        return NumberedLabel(ListKind::kDecimal, *number, MarkerStyleFromParts(parts));
      }
    }
  }
  const ListLabelParts letters = SplitListLabel(text, LabelCoreMode::kLetters);
  if (letters.found) {
    if (auto label = ParseLetterCore(letters.core, numbering, MarkerStyleFromParts(letters))) {
      return *label;
    }
  }
  ListLabel plain = ParsePlainListLabel(text, numbering);
  if (plain.kind != ListKind::kNone) return plain;
  // Last resort: the text itself becomes the marker. Under "None" the label "3." ends here as a
  // bullet reading "3.", because no number parser accepts that name.
  if (literal_allowed && !text.empty() && text.size() <= kLongestLiteralLabel) {
    bool printable = true;
    for (char c : text) {
      // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed
      // and would count as control characters.
      const auto byte = static_cast<unsigned char>(c);
      if (c == '%' || byte < 0x20) printable = false;
    }
    if (printable) return MakeBulletLabel(text);
  }
  return ListLabel{};
}

std::vector<ListLabel> DetectListLabel(std::string_view text) {
  text = TrimLabelText(text);
  std::vector<ListLabel> readings;
  if (MatchBulletLabel(text)) {
    readings.push_back(MakeBulletLabel("\u2022"));
    return readings;
  }
  if (auto symbol = MatchSymbolLabel(text)) {
    readings.push_back(MakeBulletLabel(*symbol));
    return readings;
  }
  // Naming "Decimal" switches off the literal fallback, so text that is no number comes back as
  // kNone and not as a bullet.
  ListLabel decimal = ParseListLabel(text, "Decimal");
  if (decimal.kind != ListKind::kNone) {
    readings.push_back(std::move(decimal));
    return readings;
  }
  const ListLabelParts parts = SplitListLabel(text, LabelCoreMode::kLetters);
  if (!parts.found) return readings;
  bool all_upper = true;
  bool all_lower = true;
  for (char c : parts.core) {
    all_upper = all_upper && IsUpper(c);
    all_lower = all_lower && IsLower(c);
  }
  std::array<std::string_view, 2> names{};
  if (all_upper) {
    names = {"UpperAlpha", "UpperRoman"};
  } else if (all_lower) {
    names = {"LowerAlpha", "LowerRoman"};
  } else {
    return readings;
  }
  // The alphabetic reading comes first, the Roman one second. "iv)" gives 9 * 26 + 22 = 256 and 4;
  // "b." gives only 2, as B is no Roman numeral.
  for (std::string_view name : names) {
    ListLabel label = ParseListLabel(text, name);
    if (label.kind != ListKind::kNone) readings.push_back(std::move(label));
  }
  return readings;
}

std::size_t FusedLabelLength(std::string_view text) {
  const std::size_t space = text.find_first_of(" \t");
  // A label set off by a blank must end in a closing character or be a bullet, so "3 apples" is
  // left whole. "1. Text" returns 2, without the blank.
  if (space != std::string_view::npos && space > 0) {
    const std::string_view head = text.substr(0, space);
    const std::string_view rest = TrimLabelText(text.substr(space));
    const char last = head.back();
    if (!rest.empty() && (last == '.' || last == ')' || last == ':' || last == ']' || MatchBulletLabel(head)) &&
        !DetectListLabel(head).empty()) {
      return space;
    }
  }
  // Digits closed by '.' or ')' right before a letter.
  std::size_t digits = 0;
  while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // "12.Text" returns 3. "3.5" is not cut because a digit follows the point, and five or more
  // digits do not match, as the scan stops after four.
  if (digits > 0 && digits + 1 < text.size() && (text[digits] == '.' || text[digits] == ')')) {
    const auto next = static_cast<unsigned char>(text[digits + 1]);
    if ((next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next >= 0x80) return digits + 1;
  }
  // A bullet (one code point) right before the text.
  if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x80) {
    // Steps over the UTF-8 continuation bytes to the end of the first character. A bullet such as
    // U+2022 takes three bytes, so "•Item" returns 3. ASCII bullets do not get here, so "-5" stays
    // text.
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    if (length < text.size() && MatchBulletLabel(text.substr(0, length)) &&
        !TrimLabelText(text.substr(length)).empty()) {
      return length;
    }
  }
  return 0;
}

// Copies only the appearance; prefix, suffix and marker text stay as they were parsed.
void TakeLabelLook(ListMarkerStyle& style, const TextRun& run) {
  style.font_family = run.font_family;
  style.font_size = run.font_size;
  style.color = run.fill_color;
  style.bold = run.bold;
}

void TakeLabelLook(ListMarkerStyle& style, const ListMarkerStyle& look) {
  style.font_family = look.font_family;
  style.font_size = look.font_size;
  style.color = look.color;
  style.bold = look.bold;
}

// Numbers are not compared, so "1." and "2." match while "1." and "2)" do not. Bullets also need
// the same font family, which MakeBulletLabel does not set, so TakeLabelLook has to run before the
// comparison for the font to count.
bool IsSameListLabelStyle(const ListLabel& a, const ListLabel& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == ListKind::kBullet) {
    return a.marker_style.marker_text == b.marker_style.marker_text &&
           a.marker_style.font_family == b.marker_style.font_family;
  }
  return a.marker_style.prefix == b.marker_style.prefix &&
         a.marker_style.suffix == b.marker_style.suffix;
}

}  // namespace nxpdf::layout
