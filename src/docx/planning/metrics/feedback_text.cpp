/*
 * Strict parsers turn one text field into a value or into nothing, so a caller never gets a
 * half-read number. The field splitter hands out views into the caller's line, which must outlive
 * them. The file loader passes success through untouched and rewords failures by matching the
 * reader's message text.
 */
#include "docx/planning/metrics/feedback_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/file_io.h"

namespace nxpdf::docx::feedback_text {

std::size_t SplitFields(std::string_view line, std::span<std::string_view> fields) {
  std::size_t count = 0;
  std::size_t begin = 0;
  while (begin < line.size() && count < fields.size()) {
    std::size_t end = line.find('\t', begin);
    if (end == std::string_view::npos) end = line.size();
    fields[count++] = line.substr(begin, end - begin);
    begin = end + 1;
  }
  // Anything left over means more fields than the caller can take.
  if (begin < line.size()) return fields.size() + 1;
  return count;
}

bool IsLowerHex64(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::int64_t> ReadInteger(std::string_view text, std::int64_t minimum, std::int64_t maximum,
                                        bool signed_allowed) {
  // The sign test also refuses "-0", which would parse as 0 and pass a minimum of 0.
  if (text.empty() || (!signed_allowed && text.front() == '-')) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12x" parses as 12 but stops short of the end, and a number too big for 64 bits sets `error`
  // rather than wrapping.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < minimum || value > maximum) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> ReadUnsigned(std::string_view text, std::uint64_t maximum) {
  if (text.empty() || text.front() == '-') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > maximum) return std::nullopt;
  return value;
}

std::optional<double> ReadDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  // from_chars ignores the C locale, so a decimal comma locale reads the
  // same numbers; chars_format::general refuses the hexadecimal form.
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The general format still accepts "inf" and "nan", hence the finite test.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

core::Result<std::vector<std::uint8_t>> ReadFeedbackFile(std::string_view path, std::string_view what,
                                                         std::uint64_t format_limit, std::string_view too_large,
                                                         std::uint64_t memory_budget) {
  const std::uint64_t limit = std::min(format_limit, memory_budget);
  auto read = core::ReadWholeFile(path, limit);
  if (read.has_value()) return read;
  const std::string name(what);
  const std::string message = read.message();
  std::string renamed;
  if (read.code() == core::LimitExceeded) {
    // The smaller limit decides the message: a format limit of 10 with a budget of 4 blames
    // memory, and a tie blames the format.
    renamed = limit == format_limit ? std::string(too_large) : name + " exceeds the configured memory limit";
  } else if (message == "Input PDF is not a regular file") {
    renamed = name + " is not a regular file";
  } else if (constexpr std::string_view size_prefix = "Unable to determine PDF file size: ";
             message.starts_with(size_prefix)) {
    // The text after the prefix is kept, so the reader's own detail survives.
    renamed = "Unable to determine " + name + " file size: " + message.substr(size_prefix.size());
  } else if (message == "Unable to open input PDF") {
    renamed = "Unable to open " + name;
  } else if (message == "Unable to read the complete input PDF") {
    renamed = "Unable to read the complete " + name;
  } else {
    renamed = name + ": " + message;
  }
  return core::MakeErrorResult(read.code(), std::move(renamed));
}

}  // namespace nxpdf::docx::feedback_text
