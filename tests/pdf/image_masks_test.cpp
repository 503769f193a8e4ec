// Explicit /Mask streams (raw, CCITT or JBIG2 coded) read as alpha planes.
#include "pdf/image_masks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/resource_fixture.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Plain;
using test::StreamObject;

// Copies by iterator range, so zero bytes and bytes above 0x7F reach the stream data unchanged and
// the length stays that of the vector.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Group 4, 8 × 2: both rows white 2, black 3, white 3 (see the hand coding
// in the bilevel image tests).
const Bytes kG4{0x2F, 0x78};
// Group 3 one-dimensional, the same picture: (0111 10 1000) twice.
const Bytes kG3{0x7A, 0x1E, 0x80};
// Raw mask rows 00111000: bits 1 where the fax above has black runs.
const Bytes kRaw{0x38, 0x38};
// One row of the picture, by column: 0x38 is 00111000, so columns 2 to 4 are set. Both rows are
// alike, so one array serves the whole plane.
constexpr bool kOne[8] = {false, false, true, true, true, false, false, false};

// The plane expected when bit-1 pixels (the runs above) get `one` and the
// others `zero`.
Bytes Plane(std::uint8_t zero, std::uint8_t one) {
  Bytes out;
  // 16 is 8 columns by 2 rows, and i % 8 is the column. Plane(255, 0) gives 255 255 0 0 0 255 255
  // 255 twice, one byte per pixel with no row padding.
  for (int i = 0; i < 16; ++i) out.push_back(kOne[i % 8] ? one : zero);
  return out;
}

// One accepted mask: its dictionary entries and coded data, and the alpha plane that must come out
// of them.
struct MaskCase {
  const char* name;
  std::string entries;  // of the mask stream, object 4
  Bytes data;
  // Always 16 bytes in row order, whatever the length of the coded data.
  Bytes expected;
};

// Alpha is 255 x (1 - decoded value). Under Decode [0.2 0.6] a 0 bit gives 255 x 0.8 = 204 and a 1
// bit gives 255 x 0.4 = 102. The fax runs come out of the filter as 0 bits, so by default they are
// the visible pixels, Plane(0, 255). Either BlackIs1 true or Decode [1 0] swaps that to Plane(255,
// 0), the result of the raw rows.
TEST(ExplicitMaskTest, DecodesEveryCodingToTheSamePlane) {
  // A 0 bit shows the image (255) and a 1 bit hides it, unless Decode is
  // [1 0]. A CCITT black run is the filter output 0 (BlackIs1 false).
  const MaskCase cases[] = {
      {"raw", "/Width 8 /Height 2 /ImageMask true", kRaw, Plane(255, 0)},
      {"raw with BitsPerComponent", "/Width 8 /Height 2 /ImageMask true /BitsPerComponent 1", kRaw, Plane(255, 0)},
      {"raw, extra bytes ignored", "/Width 8 /Height 2 /ImageMask true", {0x38, 0x38, 0xFF}, Plane(255, 0)},
      {"raw, Decode [1 0]", "/Width 8 /Height 2 /ImageMask true /Decode [1 0]", kRaw, Plane(0, 255)},
      {"raw, Decode [0.2 0.6]", "/Width 8 /Height 2 /ImageMask true /Decode [0.2 0.6]", kRaw, Plane(204, 102)},
      {"raw, invalid Decode uses the default", "/Width 8 /Height 2 /ImageMask true /Decode [0 1 0]", kRaw,
       Plane(255, 0)},
      {"raw behind ASCIIHex",
       "/Width 8 /Height 2 /ImageMask true /Filter /AHx",
       {'3', '8', '3', '8', '>'},
       Plane(255, 0)},
      {"CCITT group 4", "/Width 8 /Height 2 /ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", kG4,
       Plane(0, 255)},
      {"CCF", "/Width 8 /Height 2 /ImageMask true /Filter /CCF /DecodeParms << /K -1 >>", kG4, Plane(0, 255)},
      {"CCITT BlackIs1", "/Width 8 /Height 2 /ImageMask true /Filter /CCF /DecodeParms << /K -1 /BlackIs1 true >>", kG4,
       Plane(255, 0)},
      {"CCITT Decode [1 0]", "/Width 8 /Height 2 /ImageMask true /Filter /CCF /DecodeParms << /K -1 >> /Decode [1 0]",
       kG4, Plane(255, 0)},
      {"CCITT group 3 without parameters", "/Width 8 /Height 2 /ImageMask true /Filter /CCITTFaxDecode", kG3,
       Plane(0, 255)},
      // A DecodeParms array shorter than the filters gives the codec no
      // parameters: K 0 reads the Group 3 data.
      {"short DecodeParms array",
       "/Width 8 /Height 2 /ImageMask true /Filter [/AHx /CCF] /DecodeParms [<< /K -1 >>]",
       {'7', 'A', '1', 'E', '8', '0', '>'},
       Plane(0, 255)},
      // One filter with its parameters in a one-element array.
      {"DecodeParms array for one filter",
       "/Width 8 /Height 2 /ImageMask true /Filter [/CCF] /DecodeParms [<< /K -1 >>]", kG4, Plane(0, 255)},
      {"parameters at the codec's index",
       "/Width 8 /Height 2 /ImageMask true /Filter [/AHx /CCF] /DecodeParms [null << /K -1 >>]",
       {'2', 'F', '7', '8', '>'},
       Plane(0, 255)},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens its own document, so nothing read for one mask can affect the next.
    Document document = test::OpenResourceFixture({StreamObject(4, c.entries, Text(c.data))});
    // 8 and 2 are the base image's size, which the mask's Width and Height have to match.
    auto plane = ReadExplicitMaskAlpha(document, test::Ref(4), 8, 2);
    // This has to come before the plane is dereferenced. A failure leaves the whole test, so the
    // cases after it do not run.
    ASSERT_TRUE(plane) << plane.message();
    EXPECT_EQ(*plane, c.expected);
  }
}

// One refused mask, with the error code and text that ReadExplicitMaskAlpha must return for it.
struct RefusalCase {
  const char* name;
  // Whole objects rather than entries and data, because one case makes object 4 a plain dictionary
  // with no stream.
  std::vector<test::FixtureObject> objects;  // the mask is object 4
  std::uint64_t limit;
  core::ErrorCode code;
  // Empty means that only the start of the message is checked, not that the message is empty.
  std::string message;
};

// The codes separate two kinds of refusal. A size or depth that does not fit is Unsupported, and
// that includes a missing Height and the reals 8.0 and 1.0, which do not count as the integers 8
// and 1. Broken structure or data is MalformedPdf. Only the case with a limit of 15 expects
// LimitExceeded.
TEST(ExplicitMaskTest, RefusesWithTheNamedErrors) {
  constexpr std::uint64_t kLimit = test::kTestStreamLimit;
  // These entries are accepted on their own with two bytes of raw data, so a case built on them is
  // refused for what it appends, its data or its limit. The trailing space separates the appended
  // entries.
  const std::string mask = "/Width 8 /Height 2 /ImageMask true ";
  const RefusalCase cases[] = {
      {"not a stream",
       {Plain(4, "<< /Width 8 >>")},
       kLimit,
       core::MalformedPdf,
       "explicit Mask is not an image stream"},
      {"width differs",
       {StreamObject(4, "/Width 9 /Height 2 /ImageMask true", Text(kRaw))},
       kLimit,
       core::Unsupported,
       "explicit Mask dimensions do not match the base image"},
      {"width 0",
       {StreamObject(4, "/Width 0 /Height 2 /ImageMask true", Text(kRaw))},
       kLimit,
       core::Unsupported,
       "explicit Mask dimensions do not match the base image"},
      {"real width",
       {StreamObject(4, "/Width 8.0 /Height 2 /ImageMask true", Text(kRaw))},
       kLimit,
       core::Unsupported,
       "explicit Mask dimensions do not match the base image"},
      {"height missing",
       {StreamObject(4, "/Width 8 /ImageMask true", Text(kRaw))},
       kLimit,
       core::Unsupported,
       "explicit Mask dimensions do not match the base image"},
      {"not an image mask",
       {StreamObject(4, "/Width 8 /Height 2 /BitsPerComponent 1", Text(kRaw))},
       kLimit,
       core::Unsupported,
       "explicit Mask must be a one-bit image mask"},
      {"real BitsPerComponent",
       {StreamObject(4, mask + "/BitsPerComponent 1.0", Text(kRaw))},
       kLimit,
       core::Unsupported,
       "explicit Mask must be a one-bit image mask"},
      // 16 pixels against a limit of 15.
      {"over the limit",
       {StreamObject(4, mask, Text(kRaw))},
       15,
       core::LimitExceeded,
       "explicit Mask exceeds the configured limit"},
      // A reference to an object the file lacks is null, which names no
      // filter.
      {"filter referring to a missing object",
       {StreamObject(4, mask + "/Filter 9 0 R", Text(kRaw))},
       kLimit,
       core::MalformedPdf,
       "explicit Mask Filter entry is invalid"},
      {"filter array element",
       {StreamObject(4, mask + "/Filter [/AHx 5]", Text(kRaw))},
       kLimit,
       core::MalformedPdf,
       "explicit Mask Filter array is invalid"},
      {"filter entry",
       {StreamObject(4, mask + "/Filter 5", Text(kRaw))},
       kLimit,
       core::MalformedPdf,
       "explicit Mask Filter entry is invalid"},
      {"raw data one byte short",
       {StreamObject(4, mask, "\x38")},
       kLimit,
       core::MalformedPdf,
       "explicit Mask sample data is truncated"},
      {"prefix filter fails",
       {StreamObject(4, mask + "/Filter [/FlateDecode /CCF]", "not zlib")},
       kLimit,
       core::MalformedPdf,
       ""},
      {"CCITT data damaged",
       {StreamObject(4, mask + "/Filter /CCF /DecodeParms << /K -1 >>", std::string(1, '\0'))},
       kLimit,
       core::MalformedPdf,
       "CCITT stencil: CCITT samples: JBIG2 MMR stream has an invalid mode code"},
      {"JBIG2Globals not a stream",
       {StreamObject(4, mask + "/Filter /JBIG2Decode /JBIG2Globals 5", std::string(1, '\0'))},
       kLimit,
       core::MalformedPdf,
       "explicit Mask has invalid JBIG2Globals"},
      {"JBIG2Globals in the parameters",
       {StreamObject(4, mask + "/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals [] >>", std::string(1, '\0'))},
       kLimit,
       core::MalformedPdf,
       "explicit Mask has invalid JBIG2Globals"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = test::OpenResourceFixture(c.objects, c.limit);
    auto plane = ReadExplicitMaskAlpha(document, test::Ref(4), 8, 2);
    // An unexpected success stops here, before the error's code and message are read.
    ASSERT_FALSE(plane);
    EXPECT_EQ(plane.code(), c.code);
    if (c.message.empty()) {
      // rfind with position 0 can match only at the very start, so this is a "starts with" test.
      // The text after the prefix, which tells how the filter failed, is left open and printed if
      // the check fails.
      EXPECT_EQ(plane.message().rfind("explicit Mask prefix filter failed: ", 0), 0u) << plane.message();
    } else {
      EXPECT_EQ(plane.message(), c.message);
    }
  }
}

// The plane takes 8 x 2 = 16 bytes, so a limit of 16 passes where 15 is refused above. The stream
// itself holds two bytes, which shows that the limit counts pixels and not coded data.
TEST(ExplicitMaskTest, TheLimitIsInclusive) {
  Document document =
      test::OpenResourceFixture({StreamObject(4, "/Width 8 /Height 2 /ImageMask true", Text(kRaw))}, 16);
  auto plane = ReadExplicitMaskAlpha(document, test::Ref(4), 8, 2);
  ASSERT_TRUE(plane) << plane.message();
  EXPECT_EQ(*plane, Plane(255, 0));
}

// A key is two integers, each 0 or 1, with the first not above the second. [1 0] is in range but
// reversed and has a warning of its own; a wrong count, type or value gets the "invalid" one. Both
// leave the image without a key.
TEST(OneBitColorKeyTest, ReadsOnlyOrderedBitPairs) {
  struct {
    const char* name;
    std::string mask;  // the /Mask entry, empty for none
    std::optional<std::pair<std::uint8_t, std::uint8_t>> key;
    // Empty means that the document must give no warning at all.
    std::string warning;
  } const cases[] = {
      {"absent", "", std::nullopt, ""},
      {"both values", "/Mask [0 1]", std::pair<std::uint8_t, std::uint8_t>{0, 1}, ""},
      {"one value", "/Mask [1 1]", std::pair<std::uint8_t, std::uint8_t>{1, 1}, ""},
      {"through a reference", "/Mask 5 0 R", std::pair<std::uint8_t, std::uint8_t>{0, 0}, ""},
      {"inverted", "/Mask [1 0]", std::nullopt, "Im has an inverted one-bit color-key Mask; it was emitted opaque"},
      {"out of range", "/Mask [0 2]", std::nullopt, "Im has an invalid one-bit color-key Mask; it was emitted opaque"},
      {"real", "/Mask [0 1.0]", std::nullopt, "Im has an invalid one-bit color-key Mask; it was emitted opaque"},
      {"three values", "/Mask [0 1 1]", std::nullopt,
       "Im has an invalid one-bit color-key Mask; it was emitted opaque"},
      {"a name", "/Mask /None", std::nullopt, "Im has an invalid one-bit color-key Mask; it was emitted opaque"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Object 5 is present in every case, but only "/Mask 5 0 R" uses it. An empty mask leaves
    // object 4 as an empty dictionary, the case of an absent key.
    Document document = test::OpenResourceFixture({Plain(4, "<< " + c.mask + " >>"), Plain(5, "[0 0]")});
    const Object reference = test::Ref(4);
    auto image = document.ResolveReference(&reference, 0);
    ASSERT_TRUE(image);
    const PdfDictionary* dictionary = AsPdfDictionary(image.value());
    // The dictionary is dereferenced on the next line, so a null pointer has to end the test here.
    ASSERT_NE(dictionary, nullptr);
    // The optionals are compared whole: nullopt equals only nullopt, so a refused key cannot pass
    // as {0, 0}. The name "Im" is what the expected warnings begin with.
    EXPECT_EQ(ReadOneBitColorKey(document, *dictionary, "Im"), c.key);
    // The complete list is compared, so a repeated or additional warning fails as well as a
    // missing one.
    EXPECT_EQ(document.warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
  }
}

}  // namespace
}  // namespace nxpdf::pdf
