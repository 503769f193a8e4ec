/*
 * Checks that path text is accepted only as well-formed UTF-8 without a NUL byte, and that a
 * secret buffer changes hands by move without its bytes being copied. One table drives both the
 * validity query and the path conversion, so the two must agree on every row.
 */
#include "base/platform.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "base/secret.h"

namespace nxpdf::core {
namespace {

TEST(Platform, Utf8PathsAreValidatedBeforeUse) {
  const std::pair<std::string, bool> cases[] = {
      {"plain/ascii.pdf", true},
      {"caf\xC3\xA9.pdf", true},                 // U+00E9
      {"\xE4\xB8\xAD\xE6\x96\x87.pdf", true},   // CJK
      {"\xF0\x9F\x98\x80.pdf", true},           // U+1F600
      {"\xF4\x8F\xBF\xBF", true},               // U+10FFFF
      {"", true},
      {"\xC3", false},                          // truncated
      {"\xC3(", false},                         // bad continuation
      {"\xC0\xAF", false},                      // over-long '/'
      {"\xE0\x80\xAF", false},                  // over-long
      {"\xED\xA0\x80", false},                  // surrogate
      {"\xF4\x90\x80\x80", false},              // above U+10FFFF
      {"\xFF", false},
      {std::string("a\0b", 3), false},          // NUL would cut the path short
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(platform::IsValidUtf8(text), valid) << text;
    if (valid) {
      EXPECT_EQ(platform::ToNativePath(text), text);
    } else {
      // Conversion does its own check and throws, so a caller that skipped IsValidUtf8 still gets
      // no path.
      EXPECT_THROW(platform::ToNativePath(text), std::invalid_argument);
    }
  }
}

TEST(SecretBytes, OneCopyThatMovesAndIsReplaced) {
  SecretBytes a("first", 5);
  EXPECT_EQ(a.view(), "first");
  const std::uint8_t* buffer = a.bytes().data();
  SecretBytes b(std::move(a));
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(b.bytes().data(), buffer);  // handed over, not copied
  b.Assign("second!", 7);
  EXPECT_EQ(b.view(), "second!");
  b.Assign(nullptr, 0);
  EXPECT_TRUE(b.empty());
  SecretBytes c("x", 1);
  // The source is already empty here, so the move must also drop the "x" that c held.
  c = std::move(b);
  EXPECT_TRUE(c.empty());
  // Wiping an empty object is allowed and leaves it empty.
  c.Wipe();
  EXPECT_EQ(c.size(), 0u);
}

}  // namespace
}  // namespace nxpdf::core
