/*
 * Turns compiled natural lines into stable plain text, with each line's record followed by its
 * indented run records. Members at their default value are left out, so two dumps differ only
 * where something set differs after rounding. The two local helpers shape numbers and text:
 * numbers lose trailing zeros, and text is escaped so that a record stays on one output line.
 */
#include "docx/planning/natural/natural_line_dump.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>

namespace nxpdf::docx {

namespace {

// Formats with three decimals, then trims: 12.500 gives "12.5", and 100.000 is cut to "100." and
// then to "100", because the point stops the removal of zeros. std::to_chars ignores the locale,
// so the point is always '.'.
std::string Number(double value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 3);
  std::string text(buffer.data(), result.ptr);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // A small negative such as -0.0004 rounds to "-0.000" and trims to "-0"; it must read the same
  // as zero.
  if (text == "-0") text = "0";
  return text;
}

// Quotes and backslashes escaped, control bytes as \xNN, the break
// opportunity U+200B as \u200b so that it shows in a dump.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed. Without the cast, UTF-8 bytes from 0x80 up would count as below
    // 0x20 and index kHex with a negative number.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (text.substr(i, 3) == "\xE2\x80\x8B") {
      out += "\\u200b";
      // The sequence has three bytes; the loop's own increment skips the third.
      i += 2;
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20) {
      constexpr std::string_view kHex = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out + "\"";
}

}  // namespace

std::string DumpNaturalTextRun(const NaturalTextRun& record) {
  std::string out = "run kind=" + std::to_string(static_cast<std::int32_t>(record.kind)) + " text=" + Quoted(record.text);
  if (record.kind == NaturalRunKind::kText) out += " match=" + std::to_string(static_cast<std::int32_t>(record.source_slice.match));
  if (record.tab_position != 0.0) out += " tab=" + Number(record.tab_position);
  if (record.spacing != 0.0) out += " spacing=" + Number(record.spacing);
  if (record.target_width != 0.0) out += " target=" + Number(record.target_width);
  if (record.width_run_id != 0) out += " width_run=" + std::to_string(record.width_run_id);
  if (!record.split_offsets.empty()) {
    out += " split=";
    for (std::size_t i = 0; i < record.split_offsets.size(); ++i)
      out.append(i == 0 ? "" : ",").append(std::to_string(record.split_offsets[i]));
  }
  // An optional that holds a value is written even when that value is zero.
  if (record.baseline_shift) out.append(" shift=").append(std::to_string(*record.baseline_shift));
  // The end is tested because a run's first piece legitimately starts at byte 0.
  if (record.piece_end != 0)
    out.append(" bytes=").append(std::to_string(record.piece_start)).append("..").append(std::to_string(record.piece_end));
  if (!record.scalar_advances.empty()) {
    out += " advances=";
    for (std::size_t i = 0; i < record.scalar_advances.size(); ++i)
      out.append(i == 0 ? "" : ",").append(Number(record.scalar_advances[i]));
  }
  if (record.joining) out += " joining";
  if (record.picture) out += " picture=" + std::to_string(record.picture_position);
  return out;
}

std::string DumpNaturalLines(std::span<const NaturalLine> lines) {
  std::string out;
  for (const NaturalLine& line : lines) {
    out += "line runs=" + std::to_string(line.first_run) + ".." + std::to_string(line.end_run) +
           " baseline=" + Number(line.baseline);
    if (line.break_count != 0) out += " breaks=" + std::to_string(line.break_count);
    if (line.line_height != 0.0) out += " height=" + Number(line.line_height);
    if (line.space_after != 0.0) out += " after=" + Number(line.space_after);
    if (line.source_positions) out += " source_positions";
    if (line.trailing_spacing) out += " trailing_spacing";
    out += '\n';
    for (const NaturalTextRun& record : line.runs) out += "  " + DumpNaturalTextRun(record) + '\n';
  }
  return out;
}

}  // namespace nxpdf::docx
