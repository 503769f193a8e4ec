/*
 * Runs short Type 1 CharStrings through the interpreter and compares the path, the leftover
 * operands or the error with hand-worked values. Programs are written as words, which Assemble
 * turns into bytes and Interpret runs with an optional subroutine table. A few cases pass bytes
 * straight to the interpreter, to cut an encoding short or to build a very long program. Results
 * stay in the outline the caller passes in, so each run gets a fresh one.
 */
#include "fonts/type1_charstring.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace nxpdf::fonts {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Subrs = std::vector<Bytes>;

// Assembles a CharString from text: decimal numbers and operator names.
Bytes Assemble(const std::string& text) {
  // op2, op15 and esc3 name the bytes 2, 15 and 12 3, which the interpreter must refuse as
  // unsupported operators.
  static const std::map<std::string, std::vector<std::uint8_t>> kOperators = {
      {"hstem", {1}},        {"vstem", {3}},          {"vmoveto", {4}},        {"rlineto", {5}},
      {"hlineto", {6}},      {"vlineto", {7}},        {"rrcurveto", {8}},      {"closepath", {9}},
      {"callsubr", {10}},    {"return", {11}},        {"hsbw", {13}},          {"endchar", {14}},
      {"rmoveto", {21}},     {"hmoveto", {22}},       {"vhcurveto", {30}},     {"hvcurveto", {31}},
      {"dotsection", {12, 0}}, {"vstem3", {12, 1}},   {"hstem3", {12, 2}},     {"seac", {12, 6}},
      {"sbw", {12, 7}},      {"div", {12, 12}},       {"callothersubr", {12, 16}}, {"pop", {12, 17}},
      {"setcurrentpoint", {12, 33}}, {"op2", {2}},    {"op15", {15}},          {"esc3", {12, 3}},
  };
  Bytes out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (auto it = kOperators.find(word); it != kOperators.end()) {
      out.insert(out.end(), it->second.begin(), it->second.end());
      continue;
    }
    // Words that are not in the table must be numbers: std::stoi throws on a misspelt operator, so
    // it cannot assemble into something else.
    const int v = std::stoi(word);
    // One byte holds v + 139, so 0 becomes 139 and 100 becomes 239.
    if (v >= -107 && v <= 107) {
      out.push_back(static_cast<std::uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
      // For 500, 500 - 108 = 392 gives 392 / 256 + 247 = 248 and then 392 % 256 = 136.
      out.push_back(static_cast<std::uint8_t>((v - 108) / 256 + 247));
      out.push_back(static_cast<std::uint8_t>((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
      // For -280, 280 - 108 = 172 gives 251 and then 172; the sign lives in the first byte alone.
      out.push_back(static_cast<std::uint8_t>((-v - 108) / 256 + 251));
      out.push_back(static_cast<std::uint8_t>((-v - 108) % 256));
    } else {
      // The rest take a 255 marker and four bytes, high byte first, in two's complement: -2000
      // becomes 255, FF FF F8 30.
      out.push_back(255);
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  }
  return out;
}

core::Result<void> Interpret(const std::string& text, Type1GlyphOutline& outline, const Subrs& subrs = {}) {
  return InterpretType1CharString(Assemble(text), subrs, outline, 0);
}

struct Element {
  std::int32_t kind;
  double x, y;  // target, or curve end point
};
std::vector<Element> Elements(const Type1GlyphOutline& outline) {
  std::vector<Element> out;
  for (const auto& e : outline.path) {
    // A curve ends at its third point, while moves and lines keep their target in x1 and y1.
    // Control points are dropped here, so a test that needs them must read outline.path.
    out.push_back(e.kind == kType1Curve ? Element{e.kind, e.x3, e.y3} : Element{e.kind, e.x1, e.y1});
  }
  return out;
}
// Exact comparison works because the expected coordinates are integers or binary fractions such as
// 12.5. The operator has to stay in Element's namespace, where the vector comparison finds it by
// argument-dependent lookup.
bool operator==(const Element& a, const Element& b) { return a.kind == b.kind && a.x == b.x && a.y == b.y; }

TEST(Type1CharStringTest, DrawsMovesLinesAndCurves) {
  Type1GlyphOutline outline;
  ASSERT_TRUE(Interpret("0 500 hsbw 100 0 rmoveto 0 100 rlineto endchar", outline).has_value());
  EXPECT_EQ(outline.advance_width, 500);
  EXPECT_TRUE(outline.width_set);
  EXPECT_TRUE(outline.ended);
  EXPECT_EQ(Elements(outline), (std::vector<Element>{{kType1Move, 100, 0}, {kType1Line, 100, 100}}));

  Type1GlyphOutline lines;
  // The surplus 7 is ignored, as rmoveto takes the last two operands. hlineto alternates
  // directions, so 10 20 30 goes right, up and right: (11, 2), (11, 22), (41, 22). closepath adds
  // no path element, which makes the first curve element 7.
  ASSERT_TRUE(Interpret("7 1 2 rmoveto 10 20 30 hlineto 1 1 2 2 rlineto 5 vlineto closepath 10 20 30 40 vhcurveto "
                  "1 2 3 4 hvcurveto 1 1 1 1 1 1 rrcurveto endchar",
                  lines)
                  .has_value());
  EXPECT_EQ(Elements(lines), (std::vector<Element>{{kType1Move, 1, 2},
                                                   {kType1Line, 11, 2},
                                                   {kType1Line, 11, 22},
                                                   {kType1Line, 41, 22},
                                                   {kType1Line, 42, 23},
                                                   {kType1Line, 44, 25},
                                                   {kType1Line, 44, 30},
                                                   {kType1Curve, 44 + 20 + 40, 30 + 10 + 30},
                                                   {kType1Curve, 104 + 1 + 2, 70 + 3 + 4},
                                                   {kType1Curve, 110, 80}}));
  // vhcurveto 10 20 30 40 from (44, 30): controls (44, 40) and (64, 70).
  EXPECT_EQ(lines.path[7].x1, 44);
  EXPECT_EQ(lines.path[7].y1, 40);
  EXPECT_EQ(lines.path[7].x2, 64);
  EXPECT_EQ(lines.path[7].y2, 70);
}

TEST(Type1CharStringTest, SbwSetsSideBearingAndDivDivides) {
  Type1GlyphOutline outline;
  // div replaces its two operands before sbw looks at the stack, so sbw sees 10, 20, 333.33 and 0.
  // The side bearing is the starting point, which is why a move by 0 0 lands on (10, 20); 10 / 4 =
  // 2.5 then leads to 12.5.
  ASSERT_TRUE(Interpret("10 20 1000 3 div 0 sbw 0 0 rmoveto 10 4 div 0 rlineto endchar", outline).has_value());
  EXPECT_NEAR(outline.advance_width, 333.333333, 1e-5);
  EXPECT_EQ(Elements(outline), (std::vector<Element>{{kType1Move, 10, 20}, {kType1Line, 12.5, 20}}));
}

TEST(Type1CharStringTest, SeacRecordsTheAccentAndEndsTheGlyph) {
  Type1GlyphOutline outline;
  // The first seac operand is taken off the second: with a side bearing of 0 the x offset is 260 -
  // 10 = 250. seac ends the glyph, so the rmoveto after it leaves no element.
  ASSERT_TRUE(Interpret("0 500 hsbw 10 260 5 65 194 seac 0 0 rmoveto", outline).has_value());
  EXPECT_TRUE(outline.accented);
  EXPECT_TRUE(outline.ended);
  EXPECT_EQ(outline.accent_offset_x, 250);
  EXPECT_EQ(outline.accent_offset_y, 5);
  EXPECT_EQ(outline.base_code, 65);
  EXPECT_EQ(outline.accent_code, 194);
  EXPECT_TRUE(outline.path.empty());
}

TEST(Type1CharStringTest, StandardFlexBecomesTwoCurves) {
  // Subroutine 1 starts a flex, 2 records the current point and 0 ends it with three arguments,
  // then pops two results for setcurrentpoint.
  const Subrs subrs = {Assemble("3 0 callothersubr pop pop setcurrentpoint return"),
                       Assemble("0 1 callothersubr return"), Assemble("0 2 callothersubr return")};
  // From (500, 300) the seven moves reach (400, 340), (480, 330), (440, 340), (400, 340), (360,
  // 340), (320, 330) and (300, 300). The first is a reference point and appears in no curve; the
  // other six are the control and end points of the two curves. Moves made during the flex add no
  // path elements.
  const std::string flex_points = "1 callsubr -100 40 rmoveto 2 callsubr 80 -10 rmoveto 2 callsubr "
                                  "-40 10 rmoveto 2 callsubr -40 0 rmoveto 2 callsubr -40 0 rmoveto 2 callsubr "
                                  "-40 -10 rmoveto 2 callsubr -20 -30 rmoveto 2 callsubr ";
  Type1GlyphOutline outline;
  ASSERT_TRUE(Interpret("0 600 hsbw 500 300 rmoveto " + flex_points + "50 300 300 0 callsubr endchar", outline, subrs)
                  .has_value());
  ASSERT_EQ(outline.path.size(), 3u);  // the move before flex and two curves
  EXPECT_EQ(outline.path[1].kind, kType1Curve);
  EXPECT_EQ(outline.path[1].x1, 480);
  EXPECT_EQ(outline.path[1].y3, 340);
  EXPECT_EQ(outline.path[2].x3, 300);
  EXPECT_EQ(outline.path[2].y3, 300);
  EXPECT_FALSE(outline.flex_active);

  // Six flex-point calls end badly; an eighth is refused.
  const std::string six = flex_points.substr(0, flex_points.rfind("-20 -30"));
  // Cutting at the last "-20 -30" drops that move together with its recording call, which leaves
  // six points.
  Type1GlyphOutline short_flex;
  EXPECT_EQ(Interpret("0 600 hsbw " + six + "50 300 300 0 callsubr", short_flex, subrs).message(),
            "Type 1 flex termination is malformed");
  Type1GlyphOutline long_flex;
  EXPECT_EQ(Interpret("0 600 hsbw " + flex_points + "2 callsubr", long_flex, subrs).message(),
            "Type 1 flex vector is malformed");
}

TEST(Type1CharStringTest, OtherSubrsHandResultsToPop) {
  const Subrs subrs = {{}, {}, {}, Assemble("5 5 rlineto return")};
  Type1GlyphOutline hint;
  // "3 1 3 callothersubr" reads as argument 3, one argument, procedure 3. The argument comes back
  // through pop and is the number callsubr runs, so the line drawn by subroutine 3 proves the
  // hand-over.
  ASSERT_TRUE(Interpret("0 0 rmoveto 3 1 3 callothersubr pop callsubr endchar", hint, subrs).has_value());
  EXPECT_EQ(Elements(hint), (std::vector<Element>{{kType1Move, 0, 0}, {kType1Line, 5, 5}}));

  struct Case {
    std::string program;
    std::vector<double> stack;
  };
  // Procedure 27 picks the first of four values if the third is not above the fourth: 1 and 2 give
  // 10, 3 and 2 give 20. Procedures 20 to 23 add, subtract, multiply and divide. Procedure 12
  // empties the stack even with no arguments. No row has an endchar, so the stack can be read
  // afterwards.
  const Case cases[] = {
      {"10 20 1 2 4 27 callothersubr pop", {10}},
      {"10 20 3 2 4 27 callothersubr pop", {20}},
      {"7 5 2 20 callothersubr pop", {12}},
      {"7 5 2 21 callothersubr pop", {2}},
      {"7 5 2 22 callothersubr pop", {35}},
      {"10 4 2 23 callothersubr pop", {2.5}},
      {"10 4 div", {2.5}},
      {"1 2 3 0 12 callothersubr", {}},
  };
  for (const Case& c : cases) {
    Type1GlyphOutline outline;
    ASSERT_TRUE(Interpret(c.program, outline).has_value()) << c.program;
    EXPECT_EQ(outline.operands, c.stack) << c.program;
  }
}

TEST(Type1CharStringTest, ReportsEveryFailure) {
  struct Case {
    std::string program;
    int code;
    std::string message;
  };
  // Entries 1 and 2 are empty and must be refused like numbers outside the table; entry 3 calls
  // itself to reach the nesting limit.
  const Subrs subrs = {Assemble("return"), {}, {}, Assemble("3 callsubr")};
  const Case cases[] = {
      {"rmoveto", core::MalformedPdf, "Type 1 moveto has too few operands"},
      {"hmoveto", core::MalformedPdf, "Type 1 moveto has too few operands"},
      {"callsubr", core::MalformedPdf, "Type 1 callsubr has too few operands"},
      {"1 hsbw", core::MalformedPdf, "Type 1 sidebearing/width has too few operands"},
      {"1 2 3 sbw", core::MalformedPdf, "Type 1 sidebearing/width has too few operands"},
      {"1 2 3 4 seac", core::MalformedPdf, "Type 1 seac has too few operands"},
      {"1 div", core::MalformedPdf, "Type 1 div has too few operands"},
      {"1 callothersubr", core::MalformedPdf, "Type 1 callothersubr has too few operands"},
      {"1 setcurrentpoint", core::MalformedPdf, "Type 1 setcurrentpoint has too few operands"},
      {"1 2 3 rlineto", core::MalformedPdf, "Type 1 rlineto operands are invalid"},
      {"hlineto", core::MalformedPdf, "Type 1 line operator has no operands"},
      {"1 2 3 4 5 rrcurveto", core::MalformedPdf, "Type 1 rrcurveto operands are invalid"},
      {"1 2 3 4 5 vhcurveto", core::MalformedPdf, "Type 1 alternating curve operands are invalid"},
      {"5 callsubr", core::MalformedPdf, "Type 1 callsubr references an invalid subroutine"},
      {"1 callsubr", core::MalformedPdf, "Type 1 callsubr references an invalid subroutine"},
      {"-1 callsubr", core::MalformedPdf, "Type 1 callsubr references an invalid subroutine"},
      {"3 callsubr", core::LimitExceeded, "Type 1 CharString subroutine nesting exceeds the limit"},
      {"10 0 div", core::MalformedPdf, "Type 1 div uses a zero divisor"},
      {"1 5 0 callothersubr", core::MalformedPdf, "Type 1 callothersubr argument count is invalid"},
      {"1 0 2 23 callothersubr", core::MalformedPdf, "Type 1 arithmetic othersubr divides by zero"},
      {"0 2 callothersubr", core::MalformedPdf, "Type 1 flex vector is malformed"},
      {"0 1 2 3 0 callothersubr", core::MalformedPdf, "Type 1 flex termination is malformed"},
      {"0 9 callothersubr", core::Unsupported, "Type 1 CharString uses an unsupported othersubr"},
      {"1 2 2 3 callothersubr", core::Unsupported, "Type 1 CharString uses an unsupported othersubr"},
      {"pop", core::MalformedPdf, "Type 1 pop has no othersubr result"},
      {"7 1 3 callothersubr pop pop", core::MalformedPdf, "Type 1 pop has no othersubr result"},
      {"op2", core::Unsupported, "Type 1 CharString uses an unsupported operator"},
      {"op15", core::Unsupported, "Type 1 CharString uses an unsupported operator"},
      {"esc3", core::Unsupported, "Type 1 CharString uses an unsupported operator"},
  };
  for (const Case& c : cases) {
    Type1GlyphOutline outline;
    auto result = Interpret(c.program, outline, subrs);
    EXPECT_EQ(result.code(), c.code) << c.program;
    EXPECT_EQ(result.message(), c.message) << c.program;
  }
  // Each row stops inside an encoding: F7 lacks its second byte, FF has three of four bytes and 0C
  // lacks the operator. Assemble writes complete encodings, so these are raw bytes.
  const struct {
    Bytes bytes;
    const char* message;
  } raw[] = {{{0xF7}, "Type 1 CharString number is truncated"},
             {{0xFF, 0, 0, 0}, "Type 1 CharString long number is truncated"},
             {{0x0C}, "Type 1 escaped CharString operator is truncated"}};
  for (const auto& r : raw) {
    Type1GlyphOutline outline;
    EXPECT_EQ(InterpretType1CharString(r.bytes, {}, outline, 0).message(), r.message);
  }
}

TEST(Type1CharStringTest, OperandAndStepLimits) {
  std::string numbers;
  for (int i = 0; i < 48; ++i) numbers += "1 ";
  Type1GlyphOutline fits;
  // 48 operands fit and the 49th fails; closepath accepts the full stack.
  EXPECT_TRUE(Interpret(numbers + "closepath", fits).has_value());
  Type1GlyphOutline over;
  auto result = Interpret(numbers + "1", over);
  EXPECT_EQ(result.code(), core::LimitExceeded);
  EXPECT_EQ(result.message(), "Type 1 CharString operand stack exceeds the limit");

  // A subroutine of 40,000 steps called 26 times passes a million steps.
  Bytes body;
  // closepath clears the stack each time; without it the zeros would hit the operand limit long
  // before the step limit.
  for (int i = 0; i < 20000; ++i) body.insert(body.end(), {0x8B, 0x09});  // 0 closepath
  body.push_back(11);
  Bytes glyph;
  for (int i = 0; i < 26; ++i) glyph.insert(glyph.end(), {0x8B, 0x0A});  // 0 callsubr
  Type1GlyphOutline busy;
  // Each call returns before the next begins, so nesting stays shallow, and the limit is reached
  // because steps add up across calls.
  auto steps = InterpretType1CharString(glyph, {body}, busy, 0);
  EXPECT_EQ(steps.code(), core::LimitExceeded);
  EXPECT_EQ(steps.message(), "Type 1 CharString operation count exceeds the limit");
}

TEST(Type1CharStringTest, SubroutineNumbersMayCarryRoundingNoise) {
  // 3.00000005 cannot be written as a Type 1 number; build it with div.
  const Subrs subrs = {{}, {}, {}, Assemble("1 1 rlineto return")};
  Type1GlyphOutline outline;
  // The quotient is 5e-8 away from 3 and is accepted as subroutine 3, while 2.5 below is no whole
  // number and fails.
  ASSERT_TRUE(Interpret("300000005 100000000 div callsubr", outline, subrs).has_value());
  EXPECT_EQ(outline.path.size(), 1u);
  Type1GlyphOutline half;
  EXPECT_EQ(Interpret("5 2 div callsubr", half, subrs).message(), "Type 1 callsubr references an invalid subroutine");
  Type1GlyphOutline unended;
  // A return outside a subroutine stops the program without an error: the rlineto is not run, and
  // ended stays false because no endchar was met.
  ASSERT_TRUE(Interpret("0 0 rmoveto return 1 1 rlineto", unended).has_value());
  EXPECT_FALSE(unended.ended);
  EXPECT_EQ(unended.path.size(), 1u);
}

}  // namespace
}  // namespace nxpdf::fonts
