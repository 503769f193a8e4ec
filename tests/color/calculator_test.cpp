/*
 * Tests the small stack language of PDF calculator functions, from program text to the values left
 * on the stack. RunProgram chains the tokeniser and the evaluator and turns the outcome into a
 * short string, so most tests are tables of program and expected text. Separate tests probe the
 * limits on nesting, tokens, stack depth and executed operations. The type of each number matters
 * throughout, since some operators accept integers only.
 */
#include "color/calculator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace nxpdf::pdf {
namespace {

// A view, not a copy: the text must outlive every use of the span.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "i:3 r:2.5 b:true", "parse" when the program does not tokenise, "fail"
// when it does not run.
std::string RunProgram(std::string_view program) {
  const auto tokens = ParseCalculatorText(Bytes(program));
  // Kept apart from "fail" so that the tables show which stage refused a program.
  if (!tokens) return "parse";
  CalculatorStack stack;
  std::size_t operations = 0;
  if (!EvaluateCalculatorProgram(*tokens, stack, operations, 0)) return "fail";
  // Values are listed from the bottom of the stack to the top. A program that runs and leaves
  // nothing gives an empty string, which differs from both failure words.
  std::string out;
  for (const CalculatorValue& v : stack) {
    if (!out.empty()) out += ' ';
    char text[64];
    switch (v.tag) {
      case CalculatorValue::kInteger: std::snprintf(text, sizeof text, "i:%lld", static_cast<long long>(v.integer)); break;
      // Ten digits hide the last-bit error of results such as the sine of 30 degrees. A whole real
      // prints without a decimal point, so only the prefix tells r:3 from i:3.
      case CalculatorValue::kReal: std::snprintf(text, sizeof text, "r:%.10g", v.real); break;
      case CalculatorValue::kBoolean: std::snprintf(text, sizeof text, "b:%s", v.boolean ? "true" : "false"); break;
      // A procedure that no operator consumed is still on the stack.
      default: std::snprintf(text, sizeof text, "proc"); break;
    }
    out += text;
  }
  return out;
}

struct Case {
  const char* program;
  const char* expected;
};

// Every operator row, with the results worked out by hand from the
// operator rules (integer/real kinds included).
constexpr Case kOperatorCases[] = {
    {"{ -3 abs }", "i:3"}, {"{ -2.5 abs }", "r:2.5"}, {"{ -2147483648 abs }", "r:2147483648"},
    {"{ 1 2 add }", "i:3"}, {"{ 2147483647 1 add }", "r:2147483648"}, {"{ 1 2.5 add }", "r:3.5"},
    {"{ true false and }", "b:false"}, {"{ 12 10 and }", "i:8"}, {"{ true 1 and }", "fail"},
    {"{ 0 0 atan }", "fail"}, {"{ 0 1 atan }", "r:0"}, {"{ -1 0 atan }", "r:270"}, {"{ 1 1 atan }", "r:45"},
    {"{ 1 -1 bitshift }", "i:0"}, {"{ -1 -1 bitshift }", "i:2147483647"}, {"{ 1 31 bitshift }", "i:-2147483648"},
    {"{ 1 32 bitshift }", "i:0"}, {"{ 3 2 bitshift }", "i:12"}, {"{ 1.0 2 bitshift }", "fail"},
    {"{ 1.2 ceiling }", "r:2"}, {"{ 3 ceiling }", "r:3"},
    {"{ 1 2 3 4 5 copy }", "fail"}, {"{ 1 2 0 copy }", "i:1 i:2"}, {"{ 1 2 2 copy }", "i:1 i:2 i:1 i:2"},
    {"{ 60 cos }", "r:0.5"}, {"{ 180 cos }", "r:-1"},
    {"{ 3.7 cvi }", "i:3"}, {"{ -3.7 cvi }", "i:-3"}, {"{ 3e10 cvi }", "fail"},
    {"{ 3 cvr }", "r:3"},
    {"{ 1 0 div }", "fail"}, {"{ 3 2 div }", "r:1.5"}, {"{ 4 2 div }", "r:2"},
    {"{ 1 dup }", "i:1 i:1"}, {"{ dup }", "fail"},
    {"{ 1 1.0 eq }", "b:true"}, {"{ true true eq }", "b:true"}, {"{ true 1 eq }", "b:false"},
    {"{ 1 2 exch }", "i:2 i:1"}, {"{ 1 exch }", "fail"},
    {"{ 2 10 exp }", "r:1024"}, {"{ -8 0.5 exp }", "fail"}, {"{ 0 -1 exp }", "fail"},
    {"{ false }", "b:false"},
    {"{ 3 floor }", "r:3"}, {"{ -1.5 floor }", "r:-2"},
    {"{ 2 1 ge }", "b:true"}, {"{ 1 1 gt }", "b:false"}, {"{ 1 2 le }", "b:true"}, {"{ 2 1 lt }", "b:false"},
    {"{ true 1 lt }", "fail"},
    {"{ 5 2 idiv }", "i:2"}, {"{ -5 2 idiv }", "i:-2"}, {"{ 5.5 2 idiv }", "i:2"}, {"{ 1 0 idiv }", "fail"},
    {"{ true { 1 } if }", "i:1"}, {"{ 1 { 2 } if }", "fail"}, {"{ false { 1 } if }", ""}, {"{ true 3 if }", "fail"},
    {"{ true { 1 } 7 ifelse }", "i:1"}, {"{ false { 1 } 7 ifelse }", "fail"}, {"{ false { 1 } { 2 } ifelse }", "i:2"},
    {"{ 1 2 3 0 index }", "i:1 i:2 i:3 i:3"}, {"{ 1 2 3 2 index }", "i:1 i:2 i:3 i:1"}, {"{ 1 2 3 3 index }", "fail"},
    {"{ 1 ln }", "r:0"}, {"{ 0 ln }", "fail"},
    {"{ 100 log }", "r:2"}, {"{ -1 log }", "fail"},
    {"{ -5 3 mod }", "i:-2"}, {"{ 5.5 2 mod }", "fail"}, {"{ 5 0 mod }", "fail"},
    {"{ 3 4 mul }", "i:12"}, {"{ 0.5 4 mul }", "r:2"},
    {"{ 1 2 ne }", "b:true"},
    {"{ 5 neg }", "i:-5"}, {"{ -2147483648 neg }", "r:2147483648"}, {"{ 2.5 neg }", "r:-2.5"},
    {"{ true not }", "b:false"}, {"{ 0 not }", "i:-1"}, {"{ 1.5 not }", "fail"},
    {"{ false true or }", "b:true"}, {"{ 12 3 or }", "i:15"},
    {"{ 1 2 pop }", "i:1"}, {"{ pop }", "fail"},
    {"{ 1 2 3 3 1 roll }", "i:3 i:1 i:2"}, {"{ 1 2 3 3 -1 roll }", "i:2 i:3 i:1"}, {"{ 1 2 3 4 1 roll }", "fail"},
    {"{ 1 2 3 1 5 roll }", "i:1 i:2 i:3"}, {"{ 1 2 3 3 4 roll }", "i:3 i:1 i:2"},
    {"{ 2.5 round }", "r:3"}, {"{ -2.5 round }", "r:-3"},
    {"{ 30 sin }", "r:0.5"}, {"{ 90 sin }", "r:1"},
    {"{ 16 sqrt }", "r:4"}, {"{ -1 sqrt }", "fail"},
    {"{ 1 3 sub }", "i:-2"},
    {"{ true }", "b:true"},
    {"{ -3.7 truncate }", "r:-3"},
    {"{ true true xor }", "b:false"}, {"{ 12 10 xor }", "i:6"},
};

// Some rows fix less obvious rules. Integers are 32 bits wide, and a result that does not fit
// turns real instead of wrapping, as in 2147483647 1 add. A right shift fills with zeros, so -1
// shifted by -1 gives 2147483647. Roll reduces its amount by the count, so 4 places over 3 values
// act as 1. The ifelse operand that is not chosen is not checked: true { 1 } 7 ifelse gives 1, yet
// with false it fails.
TEST(CalculatorTest, OperatorTable) {
  for (const Case& c : kOperatorCases) EXPECT_EQ(RunProgram(c.program), c.expected) << c.program;
}

// Only plain decimal integers within 32 bits stay integers: +5, 0x10 and 2147483648 all become
// reals. Text that is not a finite number or a known lower-case operator is refused, as is
// anything but a comment after the closing brace. Braces separate tokens without spaces, so
// {1{2}{3}ifelse} parses and fails only when run, because 1 is not a boolean.
constexpr Case kTokenCases[] = {
    {"{ 1 2 add } junk", "parse"}, {"{ 1 2 add", "parse"}, {"% note\r\n{ 1 }", "i:1"},
    {"{ 1 } % trailing note", "i:1"}, {"{ +5 }", "r:5"}, {"{ 5. }", "r:5"}, {"{ .5 }", "r:0.5"},
    {"{ 1e3 }", "r:1000"}, {"{ 0x10 }", "r:16"}, {"{ 2147483648 }", "r:2147483648"},
    {"{ 0x }", "parse"}, {"{ 1e999 }", "parse"}, {"{ inf }", "parse"}, {"{ nan }", "parse"},
    {"{ Add }", "parse"}, {"{ exp2 }", "parse"}, {"1 2 add", "parse"}, {"{ 1 ] }", "parse"},
    {"{1{2}{3}ifelse}", "fail"}, {"{true{2}{3}ifelse}", "i:2"},
};

TEST(CalculatorTest, Tokenising) {
  for (const Case& c : kTokenCases) EXPECT_EQ(RunProgram(c.program), c.expected) << c.program;
}

TEST(CalculatorTest, OperatorNames) {
  EXPECT_TRUE(IsCalculatorOperator("xor"));
  // The boolean literals are looked up among the operator names too.
  EXPECT_TRUE(IsCalculatorOperator("true"));
  EXPECT_TRUE(IsCalculatorOperator("truncate"));
  EXPECT_FALSE(IsCalculatorOperator("Add"));
  EXPECT_FALSE(IsCalculatorOperator("exp2"));
  EXPECT_FALSE(IsCalculatorOperator(""));
}

TEST(CalculatorTest, NestingAndTokenLimits) {
  // The outermost procedure is level 1: 255 levels parse, 256 do not.
  EXPECT_NE(RunProgram(std::string(255, '{') + std::string(255, '}')), "parse");
  // Only parsing is at issue: an inner procedure is pushed as a value and not entered, so the
  // depth does not burden the evaluator.
  EXPECT_EQ(RunProgram(std::string(256, '{') + std::string(256, '}')), "parse");

  std::string body;
  // Each push is popped at once, so the stack never holds more than one value and only the token
  // count grows: 32768 × 2 = 65536. The enclosing braces are not counted.
  for (int i = 0; i < 32768; ++i) body += "1 pop ";
  EXPECT_EQ(RunProgram("{ " + body + "}"), "");           // 65536 tokens
  EXPECT_EQ(RunProgram("{ " + body + "1 }"), "parse");    // 65537
}

TEST(CalculatorTest, StackAndOperationLimits) {
  std::string pushes;
  for (int i = 0; i < 1024; ++i) pushes += "1 ";
  // The stack holds 1024 values. The next one must fail whether it comes from a literal or from an
  // operator such as dup.
  EXPECT_NE(RunProgram("{ " + pushes + "}"), "fail");
  EXPECT_EQ(RunProgram("{ " + pushes + "1 }"), "fail");
  EXPECT_EQ(RunProgram("{ " + pushes + "dup }"), "fail");

  // Tokens of a procedure run by `if` count again: three outer tokens plus
  // the body's 2 x pairs. Built as tokens: such a program is longer than the
  // tokeniser accepts.
  using Token = ColorFunction::CalculatorToken;
  // Builds { true { 1 pop ... } if } with the given number of pairs in the body. The total is 3 +
  // 2 × pairs, so 49998 pairs make 99999 and 49999 make 100001. The sum is always odd, which is
  // why the two checks lie two operations apart.
  auto run_with_pairs = [](int pairs) {
    Token one, pop, yes, body, run_if;
    one.kind = Token::kInteger;
    one.integer = 1;
    pop.kind = Token::kOperator;
    pop.op = "pop";
    yes.kind = Token::kBoolean;
    yes.boolean = true;
    // A procedure is one token that holds its body as a nested token list.
    body.kind = Token::kProcedure;
    for (int i = 0; i < pairs; ++i) {
      body.procedure.push_back(one);
      body.procedure.push_back(pop);
    }
    run_if.kind = Token::kOperator;
    run_if.op = "if";
    CalculatorStack stack;
    // The counter belongs to the caller and starts at zero, so each run is measured alone.
    std::size_t operations = 0;
    return EvaluateCalculatorProgram({yes, body, run_if}, stack, operations, 0);
  };
  EXPECT_TRUE(run_with_pairs(49998));   // 99999 operations
  EXPECT_FALSE(run_with_pairs(49999));  // 100001 operations
}

// With the flag set, a whole number stays an integer if it fits in 32 bits; 2147483648 is one too
// large and becomes real.
TEST(CalculatorTest, PushNumberKeepsIntegersOnlyWhenAsked) {
  CalculatorStack stack;
  ASSERT_TRUE(PushCalculatorNumber(stack, 3.0, true));
  ASSERT_TRUE(PushCalculatorNumber(stack, 3.0, false));
  ASSERT_TRUE(PushCalculatorNumber(stack, 2147483648.0, true));
  EXPECT_FALSE(PushCalculatorNumber(stack, std::numeric_limits<double>::infinity(), true));
  // The refused infinity was not pushed.
  ASSERT_EQ(stack.size(), 3u);
  EXPECT_EQ(stack[0].tag, CalculatorValue::kInteger);
  EXPECT_EQ(stack[1].tag, CalculatorValue::kReal);
  EXPECT_EQ(stack[2].tag, CalculatorValue::kReal);
}

}  // namespace
}  // namespace nxpdf::pdf
