// Default appearances, stamp words and annotation comments, against values
// worked out by hand.
#include "pdf/annotation_text.h"

#include <gtest/gtest.h>

#include <string>

#include "image/cmyk.h"

namespace nxpdf::pdf {
namespace {

TEST(DefaultAppearanceTest, FontSizeAndColourOperators) {
  struct Case {
    const char* da;
    const char* font;
    double size;
    RgbTriple color;
  };
  const Case cases[] = {
      {"", "", 12, {0, 0, 0}},
      {"/Helv 0 Tf 0 g", "Helv", 0, {0, 0, 0}},
      {"/Helv 9 Tf 1 0 0 rg", "Helv", 9, {255, 0, 0}},
      {"/F1 5000 Tf", "F1", 4096, {0, 0, 0}},
      {"/F1 -3 Tf", "", 12, {0, 0, 0}},
      {"/My#20Font 7.5 Tf", "My Font", 7.5, {0, 0, 0}},
      {"(F) 10 Tf", "", 12, {0, 0, 0}},           // the font must be a name
      {"/F /G Tf", "", 12, {0, 0, 0}},            // and the size a number
      {"10 /F Tf", "", 12, {0, 0, 0}},            // in that order
      {"/F 10 Tf /G 11 Tf", "G", 11, {0, 0, 0}},  // the last one wins
      {"2 g", "", 12, {255, 255, 255}},           // clamped
      {"-0.5 g", "", 12, {0, 0, 0}},
      {".5 g", "", 12, {128, 128, 128}},          // 127.5 rounds up
      {"+1 g", "", 12, {255, 255, 255}},
      {"0.2 0.4 0.6 rg", "", 12, {51, 102, 153}},
      {"0 g 1 0 1 rg 0.5 g", "", 12, {128, 128, 128}},
      // Stroking colours are not the text colour.
      {"1 0 0 RG /F 10 Tf", "F", 10, {0, 0, 0}},
      {"0.5 G 1 0 0 1 K", "", 12, {0, 0, 0}},
      // One of the last three operands is not a number.
      {"/F 10 Tf 0.5 (x) rg", "F", 10, {0, 0, 0}},
      {"1 1 rg", "", 12, {0, 0, 0}},
      // Every operator empties the operand list, known or not.
      {"1 0 0 BT rg", "", 12, {0, 0, 0}},
      {"/F 12 ET Tf", "", 12, {0, 0, 0}},
      // Extra operands before the used ones do not matter, even beyond 16.
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 /F 9 Tf 0 0 1 rg", "F", 9, {0, 0, 255}},
      // A lexer error ends parsing with what was read before it.
      {"/F 8 Tf (unterminated 1 g", "F", 8, {0, 0, 0}},
      {"/F 8 Tf 1 g ) 0 g", "F", 8, {255, 255, 255}},
      {"/F 8 Tf <zz> 1 g", "F", 8, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const DefaultAppearance da = ParseDefaultAppearance(c.da);
    EXPECT_EQ(da.font_name, c.font) << c.da;
    EXPECT_EQ(da.font_size, c.size) << c.da;
    EXPECT_EQ(da.color, c.color) << c.da;
  }
}

TEST(DefaultAppearanceTest, CmykTextColourIsSubtractive) {
  // Worked by hand: red = 255 (1 - c)(1 - k) and so on, rounded half away
  // from zero after clamping every component to 0..1.
  struct Case {
    const char* da;
    RgbTriple color;
  };
  const Case cases[] = {
      {"0 0 0 1 k", {0, 0, 0}},
      {"0 1 1 0 k", {255, 0, 0}},
      {"0 0 0 0 k", {255, 255, 255}},
      {"-3 -3 -3 -3 k", {255, 255, 255}},
      {"0.5 0 0.25 0.5 k", {64, 128, 96}},   // 63.75, 127.5, 95.625
      {"2 0.2 0 0.2 k", {0, 163, 204}},       // 0, 163.2, 204
      {"0 0 0 0.5 k 0 0 (x) 0 k", {128, 128, 128}},  // the second k lacks numbers
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDefaultAppearance(c.da).color, c.color) << c.da;
}

TEST(DefaultAppearanceTest, TokenNumbers) {
  const auto token = [](std::int32_t kind, const char* text) {
    PdfToken t;
    t.kind = kind;
    t.text = text;
    return t;
  };
  EXPECT_EQ(ParseTokenNumber(token(kPdfTokenInteger, "-17")), -17.0);
  EXPECT_EQ(ParseTokenNumber(token(kPdfTokenReal, "-.25")), -0.25);
  EXPECT_EQ(ParseTokenNumber(token(kPdfTokenReal, "4.")), 4.0);
  EXPECT_EQ(ParseTokenNumber(token(kPdfTokenInteger, "+3")), 3.0);
  EXPECT_FALSE(ParseTokenNumber(token(kPdfTokenReal, "1..2")));
  EXPECT_FALSE(ParseTokenNumber(token(kPdfTokenReal, "")));
  EXPECT_FALSE(ParseTokenNumber(token(kPdfTokenInteger, std::string(400, '9').c_str())));  // overflows
  EXPECT_FALSE(ParseTokenNumber(token(kPdfTokenKeyword, "12")));
  EXPECT_FALSE(ParseTokenNumber(token(kPdfTokenName, "12")));
}

TEST(StampWordsTest, NamesBecomeUpperCaseWords) {
  struct Case {
    const char* name;
    const char* words;
  };
  const Case cases[] = {
      {"Draft", "DRAFT"},
      {"NotForPublicRelease", "NOT FOR PUBLIC RELEASE"},
      {"Top_Secret", "TOP SECRET"},
      {"v2Draft", "V2 DRAFT"},
      {"SBApproved", "SBAPPROVED"},
      {"__Not--Approved__", "NOT APPROVED"},
      {"Final-", "FINAL"},
      {"a.B", "A.B"},             // '.' clears the flag: no space before B
      {"caf\xC3\xA9Noir", "CAF\xC3\xA9NOIR"},  // bytes of UTF-8 are copied and clear the flag
      {"x y", "X Y"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatStampWords(c.name), c.words) << c.name;
}

TEST(StampWordsTest, DisplayTextDefaultsAndLengthLimit) {
  EXPECT_EQ(StampDisplayText("", 1024), "DRAFT");
  EXPECT_EQ(StampDisplayText("Approved", 1024), "APPROVED");
  EXPECT_EQ(StampDisplayText("Approved", 8), "APPROVED");
  EXPECT_EQ(StampDisplayText("Approved", 7), "");
  // A lower-case letter followed by a capital adds a space, so "AbAb" gives
  // "AB AB": 342 copies of "Ab" give 342·2 + 341 = 1,025 bytes, 341 copies
  // 1,022.
  std::string long_name;
  for (int i = 0; i < 342; ++i) long_name += "Ab";
  ASSERT_EQ(FormatStampWords(long_name).size(), 1025u);
  EXPECT_EQ(StampDisplayText(long_name, 1024), "");
  EXPECT_EQ(StampDisplayText(long_name.substr(0, 682), 1024).size(), 1022u);
  // A 2,000-byte name gives nothing either.
  EXPECT_EQ(StampDisplayText(std::string(2000, 'x'), 1024), "");
}

TEST(AnnotationCommentTest, PartsAndTruncation) {
  struct Case {
    const char* what;
    AnnotationCommentInput input;
    std::size_t max_length;
    const char* text;
    bool truncated;
  };
  const Case cases[] = {
      {"all parts",
       {"Movie", "  Poster\n one ", "Ann", "Clip", "Plays\ttwice", {{"Rotation: ", "90"}, {"Mode: ", ""}}},
       65536,
       "PDF Movie annotation (Poster one); Author: Ann; Subject: Clip; Contents: Plays twice; Rotation: 90",
       false},
      {"no subtype", {"", "", "", "", "", {}}, 65536, "PDF annotation", false},
      // Label 19 bytes; the author part needs 2 + 8 + 11 = 21 and the subject
      // part 2 + 9 + 2 = 13, neither fits in the 11 left of 30.
      {"cut at 30", {"Text", "", "Reviewer 12", "Hi", "", {}}, 30, "PDF Text annotation", true},
      // Of 35, 16 are left after the label: the author part is skipped but the
      // contents part (2 + 10 + 2 = 14) still fits.
      {"cut at 35", {"Text", "", "Reviewer 12", "", "ok", {}}, 35, "PDF Text annotation; Contents: ok", true},
      {"exact fit", {"Text", "", "", "", "ok", {}}, 33, "PDF Text annotation; Contents: ok", false},
      {"blank contents", {"Text", "", "", "", " \r\n \t", {}}, 65536, "PDF Text annotation", false},
      // The first part that fits takes no separator.
      {"label too long", {"Text", "", "", "", "ok", {}}, 12, "Contents: ok", true},
      {"nothing fits", {"Text", "", "", "", "", {}}, 0, "", true},
  };
  for (const Case& c : cases) {
    const AnnotationComment comment = DescribeAnnotationComment(c.input, c.max_length);
    EXPECT_EQ(comment.text, c.text) << c.what;
    EXPECT_EQ(comment.truncated, c.truncated) << c.what;
  }
}

TEST(AnnotationCommentTest, CollapseWhitespace) {
  EXPECT_EQ(CollapseWhitespace(""), "");
  EXPECT_EQ(CollapseWhitespace(" \t\n "), "");
  EXPECT_EQ(CollapseWhitespace("\x01" "a\x7F\x7F" "b  \r\n"), "a b");
  EXPECT_EQ(CollapseWhitespace(std::string("x\0y", 3)), "x y");
  EXPECT_EQ(CollapseWhitespace("\xC3\xA9t\xC3\xA9  \xE2\x80\x83!"), "\xC3\xA9t\xC3\xA9 \xE2\x80\x83!");
}

}  // namespace
}  // namespace nxpdf::pdf
