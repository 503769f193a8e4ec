// The PostScript calculator language of type 4 functions: a tokeniser that
// turns the program text into a token tree once, and an evaluator that runs
// the tree on an operand stack. Both are bounded (nesting, tokens,
// operations, stack) and report failure as a plain false or none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "color/color_function.h"

namespace nxpdf::pdf {

inline constexpr std::size_t kMaxCalculatorLevel = 255;
inline constexpr std::size_t kMaxCalculatorTokens = 65536;
inline constexpr std::size_t kMaxCalculatorOperations = 100000;
inline constexpr std::size_t kMaxCalculatorStack = 1024;

// One operand-stack entry: the payload inline, a procedure by reference into
// the function record (valid while the record lives).
struct CalculatorValue {
  enum Tag : std::uint8_t { kInteger = 0, kReal = 1, kBoolean = 2, kProcedure = 3 };
  union {
    std::int64_t integer;
    double real;
    bool boolean;
    const std::vector<ColorFunction::CalculatorToken>* procedure;
  };
  Tag tag = kInteger;
  CalculatorValue() : integer(0) {}
};

using CalculatorStack = std::vector<CalculatorValue>;

// True for exactly the 42 operator names (case-sensitive).
bool IsCalculatorOperator(std::string_view word);
// Skips white space (space, tab, LF, VT, FF, CR) and "%" comments.
void SkipCalculatorWhitespace(std::span<const std::uint8_t> program, std::size_t& position);
// False when the stack already holds 1024 values.
bool PushCalculatorValue(CalculatorStack& stack, const CalculatorValue& value);
// False for a non-finite x; an integer when keep_integer and x is a whole
// number in the 32-bit range, else a real.
bool PushCalculatorNumber(CalculatorStack& stack, double x, bool keep_integer);

// Parses the procedure that starts just behind an opening brace at
// `position`, up to and including its closing brace. `token_count` is shared
// by all levels of one parse; the outermost procedure is level 1.
std::optional<std::vector<ColorFunction::CalculatorToken>> ParseCalculatorProgram(
    std::span<const std::uint8_t> program, std::size_t& position, std::size_t& token_count, std::size_t level);

// The whole program text: optional space and comments, "{", the outermost
// procedure, optional space and comments, end of data.
std::optional<std::vector<ColorFunction::CalculatorToken>> ParseCalculatorText(std::span<const std::uint8_t> program);

// Runs tokens on the stack; `operation_count` is shared by all levels.
bool EvaluateCalculatorProgram(const std::vector<ColorFunction::CalculatorToken>& tokens, CalculatorStack& stack,
                               std::size_t& operation_count, std::size_t level);

}  // namespace nxpdf::pdf
