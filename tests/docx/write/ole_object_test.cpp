// The body element of an attached file: the VML icon rectangle at the
// attachment's place and its package object reference.
#include "docx/write/ole_object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "support/decimal_comma_locale.h"

namespace nxpdf::docx {
namespace {

// Leaves the file name and bytes at their defaults, because the expected XML draws only on the
// rectangle, the description and the numbers passed to Written.
layout::LayoutAttachment Placed(double left, double top, double width, double height, std::string description) {
  layout::LayoutAttachment attachment;
  attachment.left = left;
  attachment.top = top;
  attachment.width = width;
  attachment.height = height;
  attachment.description = std::move(description);
  return attachment;
}

// Each call starts a fresh stream, so the result holds one element and can be compared whole.
std::string Written(const layout::LayoutAttachment& attachment, std::uint32_t id, std::uint32_t z,
                    std::uint32_t relationship) {
  WordXmlStream stream;
  WriteOleObject(stream, attachment, id, z, relationship);
  return stream.str();
}

// The whole run, written out by hand from the element's layout.
TEST(WriteOleObject, WritesTheIconRectangleAndTheObjectReference) {
  // Original sizes are in twips, 20 to the point: 20 pt gives 400 and 30 pt gives 600. Id 7
  // appears in both the rectangle's id and ShapeID, which must match, and in ObjectID as
  // 1000000000 + 7. The ampersand and quotes of the description must be escaped inside alt.
  const std::string expected =
      "<w:r><w:object w:dxaOrig=\"400\" w:dyaOrig=\"600\">"
      "<v:rect id=\"_x0000_s7\" style=\"position:absolute;margin-left:72.000000pt;margin-top:100.000000pt;"
      "width:20.000000pt;height:30.000000pt;z-index:251658240;mso-wrap-style:none;"
      "mso-position-horizontal-relative:page;mso-position-vertical-relative:page\" filled=\"f\" stroked=\"f\" "
      "o:ole=\"\" alt=\"Budget &amp; &quot;plan&quot;\"/>"
      "<o:OLEObject Type=\"Embed\" ProgID=\"Package\" ShapeID=\"_x0000_s7\" DrawAspect=\"Icon\" "
      "ObjectID=\"_1000000007\" r:id=\"rId9\"/></w:object></w:r>";
  EXPECT_EQ(Written(Placed(72, 100, 20, 30, "Budget & \"plan\""), 7, 251658240, 9), expected);
}

struct PlacementCase {
  const char* what;
  layout::LayoutAttachment attachment;
  std::uint32_t id;
  // Matched as a substring anywhere in the element, so it has to include the attribute names
  // around the value under test.
  std::string expected_piece;
};

TEST(WriteOleObject, PlacementEdges) {
  // A zero width or height is raised to 1 pt, hence 20 twips, while a zero or negative position is
  // written as it is.
  const PlacementCase cases[] = {
      {"zero size", Placed(0, 0, 0, 0, ""), 1,
       "w:dxaOrig=\"20\" w:dyaOrig=\"20\"><v:rect id=\"_x0000_s1\" style=\"position:absolute;margin-left:0.000000pt;"
       "margin-top:0.000000pt;width:1.000000pt;height:1.000000pt;"},
      {"negative left", Placed(-3.5, 10, 24, 24, ""), 2, "margin-left:-3.500000pt;margin-top:10.000000pt;"},
      // 10.123456789 pt is 128567.9 EMU; the whole EMU 128568 is 10.1234645... pt.
      {"whole-EMU precision", Placed(10.123456789, 0, 24, 24, ""), 3, "margin-left:10.123465pt;"},
      // 1.5 pt is 30 twips; 1.024 pt is 20.48, rounded to 20.
      {"twips round", Placed(0, 0, 1.5, 1.024, ""), 4, "w:dxaOrig=\"30\" w:dyaOrig=\"20\""},
      {"empty description", Placed(1, 1, 24, 24, ""), 5, "o:ole=\"\" alt=\"\"/>"},
      // (4294967295 + 1000000000) mod 2^32 = 999999999.
      {"object id wraps", Placed(1, 1, 24, 24, ""), 4294967295u,
       "ShapeID=\"_x0000_s4294967295\" DrawAspect=\"Icon\" ObjectID=\"_999999999\""},
  };
  for (const PlacementCase& c : cases) {
    // The stacking order 3 and relationship 12 are arbitrary here: no expected piece includes
    // them.
    const std::string xml = Written(c.attachment, c.id, 3, 12);
    EXPECT_NE(xml.find(c.expected_piece), std::string::npos) << c.what << ": " << xml;
  }
}

TEST(WriteOleObject, IgnoresADecimalCommaLocale) {
  const layout::LayoutAttachment attachment = Placed(72.25, 1234.5, 20, 30, "x");
  // Taken before the locale object exists, as the baseline for the comparison below.
  const std::string before = Written(attachment, 7, 1, 2);
  test::DecimalCommaLocale locale;
  if (locale.name().empty()) GTEST_SKIP() << locale.why_missing();
  char probe[32];
  // Shows that the comma is really in force for C formatting; otherwise the comparison could pass
  // without testing anything.
  std::snprintf(probe, sizeof probe, "%f", 72.25);
  ASSERT_STREQ(probe, "72,250000") << "under " << locale.name();
  const std::string under = Written(attachment, 7, 1, 2);
  EXPECT_EQ(under, before);
  // Equality alone would also hold if both strings were wrong alike. Both offsets are whole EMU
  // (72.25 x 12700 = 917575), so no rounding blurs the digits, and 1234.5 would reveal a thousands
  // separator.
  EXPECT_NE(under.find("margin-left:72.250000pt;margin-top:1234.500000pt;"), std::string::npos) << under;
}

}  // namespace
}  // namespace nxpdf::docx
