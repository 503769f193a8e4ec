#pragma once

// Small pieces of OpenSSL that several parts of this library need.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nxdesk::net {

// 64 lower-case hexadecimal digits, high digit first.
std::string Sha256Hex(std::string_view data);
std::string HexLower(const unsigned char* bytes, std::size_t size);

// count bytes from the system's random source, or nullopt when it fails.
std::optional<std::string> RandomBytes(std::size_t count);

// A fresh random (version 4) GUID in its braced registry form,
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; empty when no
// random bytes can be had.
std::string NewGuidText();

}  // namespace nxdesk::net
