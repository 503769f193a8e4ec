/*
 * Parses the text of a calculator function into a tree of tokens and runs it on a stack of tagged
 * values. ParseCalculatorText checks the outer braces, and ParseCalculatorProgram calls itself for
 * each nested procedure. EvaluateCalculatorProgram then gives the tree to an Evaluator, which
 * pushes literals and lets operators pop operands and push results. Limits on nesting, tokens,
 * operations and stack depth bound the work, and an invalid step ends it with an empty or false
 * result. Procedure values on the stack point into the tree, so the tree must stay alive and
 * unchanged while they are used.
 */
#include "color/calculator.h"

#include "base/platform.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace nxpdf::pdf {
namespace {

using Token = ColorFunction::CalculatorToken;

constexpr double kPi = 3.141592653589793;
// Held as 64-bit so that wider values can be compared before they are narrowed. Both limits are
// exact as doubles, so the range checks on doubles are exact too.
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();

bool IsCalculatorSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Braces and % end a word without a space before them, so "add}" reads as add and a closing brace.
bool EndsWord(std::uint8_t c) { return IsCalculatorSpace(c) || c == '%' || c == '{' || c == '}'; }

// strtod in the C locale: a host that set a comma-decimal locale must not
// change how a function program reads.
std::optional<double> ParseReal(const std::string& word) { return core::platform::ParseCLocaleDouble(word); }

// Accepts an optional minus and decimal digits only. Whatever is refused here is offered to
// ParseReal next, so 3000000000, which is too large for 32 bits, can still be read as a real.
std::optional<std::int64_t> ParseInteger(const std::string& word) {
  std::size_t start = word[0] == '-' ? 1 : 0;
  if (start == word.size()) return std::nullopt;
  for (std::size_t i = start; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || ptr != word.data() + word.size()) return std::nullopt;
  if (value < kMin32 || value > kMax32) return std::nullopt;
  return value;
}

// This maker and the two below set the tag and the one field that belongs to it; readers must
// check the tag before they use a field.
CalculatorValue IntegerValue(std::int64_t v) {
  CalculatorValue value;
  value.tag = CalculatorValue::kInteger;
  value.integer = v;
  return value;
}

CalculatorValue RealValue(double v) {
  CalculatorValue value;
  value.tag = CalculatorValue::kReal;
  value.real = v;
  return value;
}

CalculatorValue BooleanValue(bool v) {
  CalculatorValue value;
  value.tag = CalculatorValue::kBoolean;
  value.boolean = v;
  return value;
}

bool IsNumber(const CalculatorValue& v) {
  return v.tag == CalculatorValue::kInteger || v.tag == CalculatorValue::kReal;
}

// Call only after IsNumber or PopNumber has accepted the value, since any tag other than kInteger
// is read as a real.
double NumberOf(const CalculatorValue& v) {
  return v.tag == CalculatorValue::kInteger ? static_cast<double>(v.integer) : v.real;
}

bool Pop(CalculatorStack& stack, CalculatorValue& out) {
  if (stack.empty()) return false;
  out = stack.back();
  stack.pop_back();
  return true;
}

// A value of the wrong type is already off the stack when this returns false. Callers give up the
// whole run then, so nothing is put back.
bool PopNumber(CalculatorStack& stack, CalculatorValue& out) { return Pop(stack, out) && IsNumber(out); }

bool PopInteger(CalculatorStack& stack, std::int64_t& out) {
  CalculatorValue v;
  if (!Pop(stack, v) || v.tag != CalculatorValue::kInteger) return false;
  out = v.integer;
  return true;
}

// Runs token lists against a stack and an operation counter that belong to the caller. Run and
// Operate call each other: if and ifelse start a nested Run one level deeper, on the same stack
// and the same counter, so procedures cannot get a fresh budget.
class Evaluator {
 public:
  Evaluator(CalculatorStack& stack, std::size_t& operations) : stack_(stack), operations_(operations) {}

  // Stops at the first failing token and leaves the stack as it was at that point; after false its
  // contents are no result.
  bool Run(const std::vector<Token>& tokens, std::size_t level) {
    if (level > kMaxCalculatorLevel) return false;
    for (const Token& token : tokens) {
      if (++operations_ > kMaxCalculatorOperations) return false;
      switch (token.kind) {
        case Token::kInteger:
          if (!PushCalculatorValue(stack_, IntegerValue(token.integer))) return false;
          break;
        case Token::kReal:
          if (!PushCalculatorValue(stack_, RealValue(token.real))) return false;
          break;
        case Token::kBoolean:
          if (!PushCalculatorValue(stack_, BooleanValue(token.boolean))) return false;
          break;
        case Token::kProcedure: {
          CalculatorValue value;
          value.tag = CalculatorValue::kProcedure;
          // Meeting a procedure does not run it. Only the address of its body is pushed, and the
          // body runs when if or ifelse pops it.
          value.procedure = &token.procedure;
          if (!PushCalculatorValue(stack_, value)) return false;
          break;
        }
        case Token::kOperator:
          if (!Operate(token.op, level)) return false;
          break;
        default:
          return false;
      }
    }
    return true;
  }

 private:
  // The operand is popped before the name is compared, and an unknown name fails at the end. Only
  // abs and neg can keep an integer: neg of -2147483648 does not fit in 32 bits and so becomes a
  // real.
  bool Unary(const std::string& op) {
    CalculatorValue a;
    if (!PopNumber(stack_, a)) return false;
    const double x = NumberOf(a);
    const bool integer = a.tag == CalculatorValue::kInteger;
    if (op == "abs") return PushCalculatorNumber(stack_, std::fabs(x), integer);
    if (op == "neg") return PushCalculatorNumber(stack_, -x, integer);
    if (op == "ceiling") return PushCalculatorNumber(stack_, std::ceil(x), false);
    if (op == "floor") return PushCalculatorNumber(stack_, std::floor(x), false);
    if (op == "round") return PushCalculatorNumber(stack_, std::round(x), false);
    if (op == "truncate") return PushCalculatorNumber(stack_, std::trunc(x), false);
    // The domain check comes first, so a negative operand fails the program; ln and log do the
    // same for zero and below.
    if (op == "sqrt") return x >= 0.0 && PushCalculatorNumber(stack_, std::sqrt(x), false);
    // Angles are in degrees, so 90 sin gives 1.
    if (op == "sin") return PushCalculatorNumber(stack_, std::sin(x * kPi / 180.0), false);
    if (op == "cos") return PushCalculatorNumber(stack_, std::cos(x * kPi / 180.0), false);
    if (op == "ln") return x > 0.0 && PushCalculatorNumber(stack_, std::log(x), false);
    if (op == "log") return x > 0.0 && PushCalculatorNumber(stack_, std::log10(x), false);
    if (op == "cvr") return std::isfinite(x) && PushCalculatorValue(stack_, RealValue(x));
    if (op == "cvi") {
      if (!std::isfinite(x)) return false;
      const double t = std::trunc(x);
      // Converting a double outside the target's range is undefined, hence the test before the
      // cast. The fraction is cut towards zero: -3.7 becomes -3.
      if (t < static_cast<double>(kMin32) || t > static_cast<double>(kMax32)) return false;
      return PushCalculatorValue(stack_, IntegerValue(static_cast<std::int64_t>(t)));
    }
    return false;
  }

  bool Binary(const std::string& op) {
    CalculatorValue b, a;
    // The right operand lies on top and is popped first: 7 2 sub has a = 7 and b = 2 and pushes 5.
    if (!PopNumber(stack_, b) || !PopNumber(stack_, a)) return false;
    const double x = NumberOf(a);
    const double y = NumberOf(b);
    const bool integers = a.tag == CalculatorValue::kInteger && b.tag == CalculatorValue::kInteger;
    // Two integers give an integer only while the result fits: 2147483647 1 add pushes the real
    // 2147483648.
    if (op == "add") return PushCalculatorNumber(stack_, x + y, integers);
    if (op == "sub") return PushCalculatorNumber(stack_, x - y, integers);
    if (op == "mul") return PushCalculatorNumber(stack_, x * y, integers);
    if (op == "div") return y != 0.0 && PushCalculatorNumber(stack_, x / y, false);
    // A negative base with a fractional exponent gives NaN, which PushCalculatorNumber refuses.
    if (op == "exp") return PushCalculatorNumber(stack_, std::pow(x, y), false);
    if (op == "idiv") {
      if (y == 0.0) return false;
      const double q = std::trunc(x / y);
      // -2147483648 divided by -1 is one above the largest 32-bit integer and fails here.
      if (!std::isfinite(q) || q < static_cast<double>(kMin32) || q > static_cast<double>(kMax32)) return false;
      return PushCalculatorValue(stack_, IntegerValue(static_cast<std::int64_t>(q)));
    }
    if (op == "mod") {
      if (!integers || b.integer == 0) return false;
      // The remainder takes the sign of the dividend: -5 3 mod gives -2.
      return PushCalculatorValue(stack_, IntegerValue(a.integer % b.integer));
    }
    if (op == "atan") {
      if (x == 0.0 && y == 0.0) return false;
      // x is the numerator and y the denominator. atan2 gives negative angles for a negative x,
      // and these are moved up by a full turn: -100 0 atan is -90, then 270.
      double angle = std::atan2(x, y) * 180.0 / kPi;
      if (angle < 0.0) angle += 360.0;
      return PushCalculatorNumber(stack_, angle, false);
    }
    if (op == "ge") return PushCalculatorValue(stack_, BooleanValue(x >= y));
    if (op == "gt") return PushCalculatorValue(stack_, BooleanValue(x > y));
    if (op == "le") return PushCalculatorValue(stack_, BooleanValue(x <= y));
    if (op == "lt") return PushCalculatorValue(stack_, BooleanValue(x < y));
    return false;
  }

  // Handles and, or and xor; any name but the first two is treated as xor, so Operate must pass
  // only these three. Two booleans or two integers are accepted, a mix fails.
  bool Logic(const std::string& op) {
    CalculatorValue b, a;
    if (!Pop(stack_, b) || !Pop(stack_, a)) return false;
    if (a.tag == CalculatorValue::kBoolean && b.tag == CalculatorValue::kBoolean) {
      const bool r = op == "and" ? (a.boolean && b.boolean) : op == "or" ? (a.boolean || b.boolean) : (a.boolean != b.boolean);
      return PushCalculatorValue(stack_, BooleanValue(r));
    }
    if (a.tag == CalculatorValue::kInteger && b.tag == CalculatorValue::kInteger) {
      const auto x = static_cast<std::uint32_t>(a.integer);
      const auto y = static_cast<std::uint32_t>(b.integer);
      const std::uint32_t r = op == "and" ? (x & y) : op == "or" ? (x | y) : (x ^ y);
      // The way back through int32 restores the sign: -1 xor 255 is 0xFFFFFF00, pushed as -256.
      return PushCalculatorValue(stack_, IntegerValue(static_cast<std::int32_t>(r)));
    }
    return false;
  }

  // Values of different kinds are unequal, not an error, so true 1 eq pushes false. An integer and
  // a real compare by value. Procedures compare by address: a duplicate equals its source, but two
  // bodies with the same text do not.
  bool Equality(bool equal_wanted) {
    CalculatorValue b, a;
    if (!Pop(stack_, b) || !Pop(stack_, a)) return false;
    bool equal = false;
    if (IsNumber(a) && IsNumber(b)) {
      equal = NumberOf(a) == NumberOf(b);
    } else if (a.tag == CalculatorValue::kBoolean && b.tag == CalculatorValue::kBoolean) {
      equal = a.boolean == b.boolean;
    } else if (a.tag == CalculatorValue::kProcedure && b.tag == CalculatorValue::kProcedure) {
      equal = a.procedure == b.procedure;
    }
    return PushCalculatorValue(stack_, BooleanValue(equal == equal_wanted));
  }

  bool Operate(const std::string& op, std::size_t level) {
    if (op == "dup") {
      if (stack_.empty()) return false;
      const CalculatorValue top = stack_.back();
      return PushCalculatorValue(stack_, top);
    }
    if (op == "exch") {
      if (stack_.size() < 2) return false;
      std::swap(stack_[stack_.size() - 1], stack_[stack_.size() - 2]);
      return true;
    }
    if (op == "pop") {
      CalculatorValue v;
      return Pop(stack_, v);
    }
    if (op == "copy") {
      std::int64_t n = 0;
      if (!PopInteger(stack_, n)) return false;
      // The depth is checked for all n values at once, because the loop below pushes without
      // PushCalculatorValue.
      if (n < 0 || static_cast<std::uint64_t>(n) > stack_.size() ||
          stack_.size() + static_cast<std::uint64_t>(n) > kMaxCalculatorStack) {
        return false;
      }
      // A fixed index, as the end moves while values are added: with 5 values and n = 2, places 3
      // and 4 are copied.
      const std::size_t first = stack_.size() - static_cast<std::size_t>(n);
      for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) stack_.push_back(stack_[first + i]);
      return true;
    }
    if (op == "index") {
      std::int64_t n = 0;
      if (!PopInteger(stack_, n)) return false;
      if (n < 0 || static_cast<std::uint64_t>(n) >= stack_.size()) return false;
      // 0 means the top: 10 20 30 1 index reads place 3 - 1 - 1 = 1 and pushes 20.
      const CalculatorValue v = stack_[stack_.size() - 1 - static_cast<std::size_t>(n)];
      return PushCalculatorValue(stack_, v);
    }
    if (op == "roll") {
      std::int64_t j = 0, n = 0;
      if (!PopInteger(stack_, j) || !PopInteger(stack_, n)) return false;
      if (n < 0 || static_cast<std::uint64_t>(n) > stack_.size()) return false;
      // Fewer than two values cannot change order, and n = 0 must not reach the modulo below.
      if (n < 2) return true;
      j %= n;
      // A negative j turns into the equal positive turn: 1 2 3 with n = 3 and j = -1 gets j = 2
      // and ends as 2 3 1.
      if (j < 0) j += n;
      const auto first = stack_.end() - n;
      // The top j values move below the other n - j.
      std::rotate(first, stack_.end() - j, stack_.end());
      return true;
    }
    if (op == "if" || op == "ifelse") {
      // Operands come off in reverse order, the condition last. All are gone before a body runs,
      // so it sees only what lay beneath them.
      CalculatorValue p2, p1, b;
      if (op == "if") {
        if (!Pop(stack_, p1) || !Pop(stack_, b)) return false;
        if (b.tag != CalculatorValue::kBoolean || p1.tag != CalculatorValue::kProcedure) return false;
        return !b.boolean || Run(*p1.procedure, level + 1);
      }
      if (!Pop(stack_, p2) || !Pop(stack_, p1) || !Pop(stack_, b)) return false;
      if (b.tag != CalculatorValue::kBoolean || p1.tag != CalculatorValue::kProcedure) return false;
      if (b.boolean) return Run(*p1.procedure, level + 1);
      if (p2.tag != CalculatorValue::kProcedure) return false;
      return Run(*p2.procedure, level + 1);
    }
    if (op == "not") {
      CalculatorValue a;
      if (!Pop(stack_, a)) return false;
      if (a.tag == CalculatorValue::kBoolean) return PushCalculatorValue(stack_, BooleanValue(!a.boolean));
      if (a.tag == CalculatorValue::kInteger) {
        return PushCalculatorValue(stack_, IntegerValue(static_cast<std::int32_t>(~static_cast<std::uint32_t>(a.integer))));
      }
      return false;
    }
    if (op == "and" || op == "or" || op == "xor") return Logic(op);
    if (op == "bitshift") {
      std::int64_t s = 0, a = 0;
      if (!PopInteger(stack_, s) || !PopInteger(stack_, a)) return false;
      const auto bits = static_cast<std::uint32_t>(a);
      std::uint32_t r = 0;
      // Shifting a 32-bit value by 32 or more is undefined, so such counts leave r at 0. A
      // negative count shifts right and fills with zeros: -1 -28 bitshift gives 15.
      if (s >= 0 && s <= 31) r = bits << s;
      else if (s < 0 && s >= -31) r = bits >> (-s);
      return PushCalculatorValue(stack_, IntegerValue(static_cast<std::int32_t>(r)));
    }
    if (op == "eq") return Equality(true);
    if (op == "ne") return Equality(false);
    if (op == "add" || op == "sub" || op == "mul" || op == "div" || op == "exp" || op == "idiv" || op == "mod" ||
        op == "atan" || op == "ge" || op == "gt" || op == "le" || op == "lt") {
      return Binary(op);
    }
    // The remaining names go to Unary, which refuses those it does not know.
    return Unary(op);
  }

  CalculatorStack& stack_;
  std::size_t& operations_;
};

}  // namespace

bool IsCalculatorOperator(std::string_view word) {
  // A new operator needs an entry here, or the parser rejects it, and a branch in the evaluator.
  // Keep the count exact, as spare places would be empty strings that match an empty word.
  static constexpr std::array<std::string_view, 42> kOperators = {
      "abs",  "add",   "and", "atan",   "bitshift", "ceiling", "copy",  "cos", "cvi",  "cvr",      "div",
      "dup",  "eq",    "exch", "exp",   "false",    "floor",   "ge",    "gt",  "idiv", "if",       "ifelse",
      "index", "le",   "ln",  "log",    "lt",       "mod",     "mul",   "ne",  "neg",  "not",      "or",
      "pop",  "roll",  "round", "sin",  "sqrt",     "sub",     "truncate", "true", "xor"};
  return std::find(kOperators.begin(), kOperators.end(), word) != kOperators.end();
}

void SkipCalculatorWhitespace(std::span<const std::uint8_t> program, std::size_t& position) {
  while (position < program.size()) {
    const std::uint8_t c = program[position];
    if (IsCalculatorSpace(c)) {
      ++position;
    } else if (c == '%') {
      while (position < program.size() && program[position] != '\r' && program[position] != '\n') ++position;
    } else {
      return;
    }
  }
}

// Apart from copy, which checks for itself, pushes go through here, so the depth limit holds.
bool PushCalculatorValue(CalculatorStack& stack, const CalculatorValue& value) {
  if (stack.size() >= kMaxCalculatorStack) return false;
  stack.push_back(value);
  return true;
}

// Refuses infinities and NaN, so overflow in arithmetic ends the program. keep_integer is a wish:
// 3 4 mul stays the integer 12, while 65536 65536 mul is too large and becomes a real.
bool PushCalculatorNumber(CalculatorStack& stack, double x, bool keep_integer) {
  if (!std::isfinite(x)) return false;
  if (keep_integer && std::trunc(x) == x && x >= static_cast<double>(kMin32) && x <= static_cast<double>(kMax32)) {
    return PushCalculatorValue(stack, IntegerValue(static_cast<std::int64_t>(x)));
  }
  return PushCalculatorValue(stack, RealValue(x));
}

// Expects position just behind an opening brace and leaves it just behind the matching closing
// one. The position and the token count are shared with nested calls. Text that ends before the
// brace closes is an error.
std::optional<std::vector<Token>> ParseCalculatorProgram(std::span<const std::uint8_t> program,
                                                         std::size_t& position, std::size_t& token_count,
                                                         std::size_t level) {
  if (level > kMaxCalculatorLevel) return std::nullopt;
  std::vector<Token> tokens;
  while (true) {
    SkipCalculatorWhitespace(program, position);
    if (position >= program.size()) return std::nullopt;
    if (program[position] == '}') {
      ++position;
      return tokens;
    }
    // A procedure counts as one token plus those of its body, so { 1 { 2 add } if } counts 5.
    if (++token_count > kMaxCalculatorTokens) return std::nullopt;
    Token token;
    if (program[position] == '{') {
      ++position;
      auto body = ParseCalculatorProgram(program, position, token_count, level + 1);
      if (!body) return std::nullopt;
      token.kind = Token::kProcedure;
      token.procedure = std::move(*body);
      tokens.push_back(std::move(token));
      continue;
    }
    const std::size_t start = position;
    while (position < program.size() && !EndsWord(program[position])) ++position;
    if (position == start) return std::nullopt;
    std::string word(program.begin() + static_cast<std::ptrdiff_t>(start),
                     program.begin() + static_cast<std::ptrdiff_t>(position));
    // The order of the tests matters: integers are tried before reals so that 2 stays an integer,
    // and true and false become values here although they are also in the operator list.
    if (word == "true" || word == "false") {
      token.kind = Token::kBoolean;
      token.boolean = word == "true";
    } else if (const auto integer = ParseInteger(word)) {
      token.kind = Token::kInteger;
      token.integer = *integer;
    } else if (const auto real = ParseReal(word)) {
      token.kind = Token::kReal;
      token.real = *real;
    } else if (IsCalculatorOperator(word)) {
      token.kind = Token::kOperator;
      token.op = std::move(word);
    } else {
      return std::nullopt;
    }
    tokens.push_back(std::move(token));
  }
}

std::optional<std::vector<Token>> ParseCalculatorText(std::span<const std::uint8_t> program) {
  std::size_t position = 0;
  SkipCalculatorWhitespace(program, position);
  if (position >= program.size() || program[position] != '{') return std::nullopt;
  ++position;
  std::size_t token_count = 0;
  auto tokens = ParseCalculatorProgram(program, position, token_count, 1);
  if (!tokens) return std::nullopt;
  SkipCalculatorWhitespace(program, position);
  // Only spaces and comments may follow the closing brace; { 1 } 2 is refused.
  if (position != program.size()) return std::nullopt;
  return tokens;
}

// The caller puts the inputs on the stack and finds the results there. operation_count is raised,
// not reset, so it must be set before the first call.
bool EvaluateCalculatorProgram(const std::vector<Token>& tokens, CalculatorStack& stack,
                               std::size_t& operation_count, std::size_t level) {
  return Evaluator(stack, operation_count).Run(tokens, level);
}

}  // namespace nxpdf::pdf
