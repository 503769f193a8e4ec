#include "docx/write/word_xml_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "support/decimal_comma_locale.h"

namespace nxpdf::docx {
namespace {

static_assert(!std::is_copy_constructible_v<WordXmlStream>);

// Only text, characters and integers reach the XML; anything that a stream
// would print by a rule of its own (a float, a byte-sized integer, a flag,
// an unscoped enumeration) must not compile.
template <typename T>
constexpr bool kWritable = requires(WordXmlStream& stream, T value) { stream << value; };
enum UnscopedKind { kUnscopedFirst };
static_assert(kWritable<const char*> && kWritable<std::string> && kWritable<char> && kWritable<std::int64_t> &&
              kWritable<std::uint32_t> && kWritable<std::size_t> && kWritable<short>);
static_assert(!kWritable<double> && !kWritable<float> && !kWritable<bool> && !kWritable<std::uint8_t> &&
              !kWritable<signed char> && !kWritable<UnscopedKind>);

TEST(WordXmlStream, StartsEmptyWithoutContext) {
  WordXmlStream stream;
  EXPECT_EQ(stream.str(), "");
  EXPECT_EQ(stream.plan, nullptr);
  EXPECT_EQ(stream.font_audit, nullptr);
  EXPECT_FALSE(stream.flowing);
}

void WriteNumbers(WordXmlStream& stream) {
  stream << "<wp:posOffset>" << std::int64_t{-914400} << "</wp:posOffset>"
         << "<wp:anchor relativeHeight=\"" << std::uint32_t{4294967295u} << "\"/>"
         << std::int64_t{1234567} << ' ' << std::numeric_limits<std::int64_t>::min() << ' '
         << std::numeric_limits<std::uint64_t>::max();
}

constexpr const char* kExpected =
    "<wp:posOffset>-914400</wp:posOffset><wp:anchor relativeHeight=\"4294967295\"/>1234567 "
    "-9223372036854775808 18446744073709551615";

TEST(WordXmlStream, WritesPlainDecimalIntegers) {
  WordXmlStream stream;
  WriteNumbers(stream);
  EXPECT_EQ(stream.str(), kExpected);
}

// A host that installed a grouping locale before the stream was made must
// not see "1.234.567" in the package.
TEST(WordXmlStream, IgnoresTheGlobalLocale) {
  test::DecimalCommaLocale locale;
  if (locale.name().empty()) GTEST_SKIP() << locale.why_missing();
  std::ostringstream probe;
  probe << std::int64_t{1234567};
  ASSERT_EQ(probe.str(), "1.234.567") << "under " << locale.name();
  WordXmlStream stream;
  WriteNumbers(stream);
  EXPECT_EQ(stream.str(), kExpected);
}

// Text from the PDF goes in escaped, between markup written as it is.
TEST(WordXmlStream, WritesXmlTextEscaped) {
  WordXmlStream stream;
  stream << "<w:t>" << XmlText{"R&D <\"x\"> \xFF\x07"} << "</w:t>" << XmlText{""} << XmlText{std::string("'")};
  EXPECT_EQ(stream.str(), "<w:t>R&amp;D &lt;&quot;x&quot;&gt; \xEF\xBF\xBD</w:t>&apos;");
}

// Reserving keeps what was written and the stream writes on after it, both
// within the reserved room and past it; room of megabytes is also put on
// huge pages, which must not change the text.
TEST(WordXmlStream, ReserveKeepsTheTextAndWritesOnAfterIt) {
  for (const std::size_t room :
       {std::size_t{0}, std::size_t{4}, std::size_t{40}, std::size_t{100000}, std::size_t{9} << 20}) {
    SCOPED_TRACE(room);
    WordXmlStream stream;
    stream << "<w:p>" << 12;
    stream.Reserve(room);
    stream << "<w:r>" << std::int64_t{-3} << "</w:r>";
    stream.Reserve(room / 2);
    stream << std::string(50, 'x') << "</w:p>";
    const std::string expected = "<w:p>12<w:r>-3</w:r>" + std::string(50, 'x') + "</w:p>";
    EXPECT_EQ(stream.str(), expected);
    const std::string taken = std::move(stream).str();
    EXPECT_EQ(taken, expected);
    EXPECT_GE(taken.capacity(), room);
  }
  WordXmlStream fresh;
  fresh.Reserve(1000);
  EXPECT_EQ(fresh.str(), "");
  WriteNumbers(fresh);
  EXPECT_EQ(fresh.str(), kExpected);
}

// Megabytes written into room on huge pages come back byte for byte, across
// the 2 MiB boundaries and past the reserved room.
TEST(WordXmlStream, LargeTextFillsHugePageRoomIntact) {
  WordXmlStream stream;
  stream.Reserve(std::size_t{5} << 20);
  std::string expected;
  for (std::int64_t i = 0; i < 400000; ++i) {
    stream << "<a:pt x=\"" << i << "\"/>";
    expected += "<a:pt x=\"" + std::to_string(i) + "\"/>";
  }
  ASSERT_GT(expected.size(), std::size_t{5} << 20);
  EXPECT_TRUE(stream.str() == expected);
}

// Keeps what it is handed, chunk by chunk.
struct CollectingSink final : WordXmlSink {
  void Take(std::string& text) override {
    chunks.push_back(text);
    text.clear();
  }
  std::vector<std::string> chunks;
};

// A stream that hands its text on holds at most a chunk and what one write
// adds; all of it, in order, reaches the sink by Flush.
TEST(WordXmlStream, HandsItsTextToTheSinkInChunks) {
  CollectingSink sink;
  WordXmlStream stream;
  stream << "<w:p>";
  stream.StreamTo(sink, 64);
  std::string expected = "<w:p>";
  for (std::int64_t i = 0; i < 500; ++i) {
    stream << "<w:t>" << XmlText{"a&b"} << i << '|';
    expected += "<w:t>a&amp;b" + std::to_string(i) + "|";
    EXPECT_LT(stream.str().size(), std::size_t{64});
  }
  stream.Flush();
  EXPECT_TRUE(stream.str().empty());
  std::string joined;
  ASSERT_GT(sink.chunks.size(), 2u);
  for (std::size_t i = 0; i < sink.chunks.size(); ++i) {
    const std::string& chunk = sink.chunks[i];
    // Every chunk but the one Flush handed is full.
    if (i + 1 < sink.chunks.size()) {
      EXPECT_GE(chunk.size(), std::size_t{64});
    }
    EXPECT_LT(chunk.size(), std::size_t{64} + 13);  // the longest single write is 12 bytes
    joined += chunk;
  }
  EXPECT_EQ(joined + stream.str(), expected);
  stream.Flush();  // nothing left: nothing handed
  EXPECT_EQ(std::accumulate(sink.chunks.begin(), sink.chunks.end(), std::string()), expected);
}

}  // namespace
}  // namespace nxpdf::docx
