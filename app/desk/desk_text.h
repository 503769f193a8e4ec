#pragma once

// Small text helpers of the conversion page and its worker: paths held as
// UTF-16 (the window's text type) and handed to the file system as UTF-8,
// the case rule of output names, and wiping of secrets.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/wide_string.h"

namespace nxdesk {

// UTF-16 path to a file-system path (UTF-8 bytes); throws
// std::runtime_error("Invalid Unicode text") for a lone surrogate.
std::filesystem::path ToPath(wstring_view path);
// File-system path to UTF-16; the bytes must be UTF-8 (see IsUtf8).
wstring FromPath(const std::filesystem::path& path);

// Whether the bytes are well-formed UTF-8: names that are not cannot be
// shown, typed or handed on as text, so the page refuses them.
bool IsUtf8(std::string_view bytes);
// The bytes as UTF-16 when they are well-formed UTF-8, decoded once for
// both the check and the use; nullopt otherwise.
std::optional<wstring> DecodeUtf8(std::string_view bytes);

// The letter case rule of output names: two names are the same when their
// UTF-16 code units agree after simple upper-casing, the rule of the file
// systems the names were first meant for.
wstring FoldCase(wstring_view text);

// The names of one folder's entries and of names planned into it, compared
// by FoldCase, so that report.docx is taken when Report.DOCX exists.
class TakenNames {
 public:
  // Reads the folder's entries once; a folder that cannot be read (it does
  // not exist yet) has none.
  static TakenNames Read(const std::filesystem::path& folder);

  bool Contains(wstring_view name) const;
  void Add(wstring_view name);

 private:
  std::set<wstring> folded_;
};

// Overwrites every character a string can hold, then empties it: a moved-
// from or shortened string keeps old characters in its buffer.
void WipeSecret(std::string& text) noexcept;
void WipeSecret(wstring& text) noexcept;

// Decimal text of an unsigned number, for the UI's texts.
wstring DecimalText(std::uint64_t value);

}  // namespace nxdesk
