#pragma once

// The application's text type: UTF-16 code units, as the window toolkit,
// the registry and the dialogs hold them. Text crosses to the engine, to
// JSON and to file names as UTF-8 through the two converters below.

#include <string>
#include <string_view>

namespace nxdesk {

using wchar = char16_t;
using wstring = std::u16string;
using wstring_view = std::u16string_view;

// Never fails: a byte sequence that is not UTF-8 becomes U+FFFD per bad
// sequence, the way the system converter treats it.
wstring Utf8ToWide(std::string_view text);

// Throws std::runtime_error("Invalid Unicode text") for a lone surrogate.
std::string WideToUtf8(wstring_view text);

// For text that must get out whatever it holds (diagnostics, logs): a lone
// surrogate becomes U+FFFD instead of an error.
std::string WideToUtf8Replacing(wstring_view text);

}  // namespace nxdesk
