// What the width profile and layout feedback readers share: the line and
// field rules of their TAB-separated text, strict numbers that read the same
// under every locale, and the file loader that names the file it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace nxpdf::docx::feedback_text {

// Lines split at LF, one CR before the LF (or at the very end) dropped; a
// final LF does not open another line.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    if (begin_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', begin_);
    const std::size_t next = end == std::string_view::npos ? text_.size() : end + 1;
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(begin_, end - begin_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    begin_ = next;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t begin_ = 0;
};

// Fields at every TAB; a TAB at the very end gives no empty last field and
// an empty line has none. At most `max_fields + 1` are stored, so a caller
// can tell "too many" without storing a hostile line's thousands of fields.
std::size_t SplitFields(std::string_view line, std::span<std::string_view> fields);

bool IsLowerHex64(std::string_view text);
// Decimal digits only, one leading minus sign when `signed_allowed`, and the
// whole field consumed; values outside [minimum, maximum] are refused.
std::optional<std::int64_t> ReadInteger(std::string_view text, std::int64_t minimum, std::int64_t maximum,
                                        bool signed_allowed);
std::optional<std::uint64_t> ReadUnsigned(std::string_view text, std::uint64_t maximum);
// Plain or exponent form, no hexadecimal form, finite; no sign other than a
// leading minus.
std::optional<double> ReadDecimal(std::string_view text);

// Reads a whole file of `what` ("Word width profile") under the smaller of
// its format limit and the memory the conversion has left. The reader's
// codes are kept; its messages, written for the input PDF, are replaced by
// ones that name this file.
core::Result<std::vector<std::uint8_t>> ReadFeedbackFile(std::string_view path, std::string_view what,
                                                         std::uint64_t format_limit, std::string_view too_large,
                                                         std::uint64_t memory_budget);

// A rough, upward count of the heap bytes an ordered container's node holds.
constexpr std::uint64_t kNodeOverheadBytes = 48;
inline std::uint64_t HeapStringBytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

}  // namespace nxpdf::docx::feedback_text
