/*
 * Runs a Type 1 charstring as a stack machine: numbers are pushed onto the outline's operands, and
 * operators consume them, move the current point and append absolute path elements. All state,
 * including the stack, flex progress, results waiting for pop and the step count, lives in the one
 * Type1GlyphOutline passed by reference, so a subroutine carries on exactly where its caller
 * stood. An error stops the run and leaves the outline partly filled. A seac accent is not drawn
 * here; only its offsets and character codes are stored.
 */
#include "fonts/type1_charstring.h"

#include <cmath>
#include <string>

namespace nxpdf::fonts {
namespace {

using core::MakeErrorResult;
using core::MalformedPdf;

core::Result<void> Fail(core::ErrorCode code, const char* message) { return MakeErrorResult(code, message); }

// The stack must not be empty, since back() on an empty vector is undefined. Callers run
// RequireType1Operands first.
double Pop(Type1GlyphOutline& outline) {
  const double value = outline.operands.back();
  outline.operands.pop_back();
  return value;
}

// The value n operands below the top (0 is the top).
double Top(const Type1GlyphOutline& outline, std::size_t n) {
  return outline.operands[outline.operands.size() - 1 - n];
}

// Operands are doubles because div can leave fractions, so whole numbers are recovered by
// rounding: 2.5 gives 3 and -2.5 gives -3.
double RoundHalfAway(double value) { return std::round(value); }

// While a flex is being collected, a move only shifts the current point, which CallOtherSubr then
// samples. Recording a move element there would break the contour in two. The deltas arrive by
// value, so clearing the stack last cannot disturb them.
void MoveBy(Type1GlyphOutline& outline, double dx, double dy) {
  outline.x += dx;
  outline.y += dy;
  if (!outline.flex_active) AddMoveTo(outline, outline.x, outline.y);
  outline.operands.clear();
}

// Each delta pair is relative to the point before it, not to the start. From (10, 10) the deltas
// (1, 0), (2, 3), (0, 4) give (11, 10), (13, 13) and (13, 17), and the last becomes the current
// point.
void CurveBy(Type1GlyphOutline& outline, double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
  const double x1 = outline.x + dx1, y1 = outline.y + dy1;
  const double x2 = x1 + dx2, y2 = y1 + dy2;
  const double x3 = x2 + dx3, y3 = y2 + dy3;
  AddCurveTo(outline, x1, y1, x2, y2, x3, y3);
  outline.x = x3;
  outline.y = y3;
}

// From the bottom the stack holds the arguments, their count and the othersubr number. For 4 1 3
// callothersubr, number is 3, count is 1 and args is {4}, so the next pop yields 4.
core::Result<void> CallOtherSubr(Type1GlyphOutline& outline) {
  if (auto ok = RequireType1Operands(outline, 2, "callothersubr"); !ok) return ok;
  const double number = RoundHalfAway(Pop(outline));
  const double count = RoundHalfAway(Pop(outline));
  // The negated comparison also catches NaN. The range must be settled before the cast below,
  // because converting an out-of-range double to an integer is undefined.
  if (!(count >= 0) || count > static_cast<double>(outline.operands.size())) {
    return Fail(MalformedPdf, "Type 1 callothersubr argument count is invalid");
  }
  const std::size_t n = static_cast<std::size_t>(count);
  // The copy keeps push order, so args[0] is the deepest argument. Operands below the arguments
  // stay on the stack.
  std::vector<double> args(outline.operands.end() - static_cast<std::ptrdiff_t>(n), outline.operands.end());
  outline.operands.resize(outline.operands.size() - n);
  // Results left over from an earlier call must not reach a pop that follows this one.
  outline.othersubr_results.clear();
  const auto unsupported = [] { return Fail(core::Unsupported, "Type 1 CharString uses an unsupported othersubr"); };
  if (number == 0) {
    if (n != 3) return unsupported();
    // Seven vector calls store six points, so this check is what makes p[0] to p[5] valid. The
    // three arguments are required but not read.
    if (!outline.flex_active || outline.flex_calls != 7 || outline.flex_points.size() != 6) {
      return Fail(MalformedPdf, "Type 1 flex termination is malformed");
    }
    const auto& p = outline.flex_points;
    AddCurveTo(outline, p[0].first, p[0].second, p[1].first, p[1].second, p[2].first, p[2].second);
    AddCurveTo(outline, p[3].first, p[3].second, p[4].first, p[4].second, p[5].first, p[5].second);
    outline.flex_active = 0;
    // Handing back the current point means that the usual two pops and setcurrentpoint find
    // nothing to change and add no move.
    outline.othersubr_results = {outline.x, outline.y};
  } else if (number == 1) {
    if (n != 0) return unsupported();
    outline.flex_active = 1;
    outline.flex_calls = 0;
    outline.flex_points.clear();
  } else if (number == 2) {
    if (n != 0) return unsupported();
    if (!outline.flex_active || outline.flex_calls > 6) return Fail(MalformedPdf, "Type 1 flex vector is malformed");
    // The first of the seven vectors is the flex reference point, which is not on either curve, so
    // it is counted but not stored. Calls two to seven store the six curve points.
    if (outline.flex_calls > 0) outline.flex_points.emplace_back(outline.x, outline.y);
    ++outline.flex_calls;
  } else if (number == 3) {
    if (n != 1) return unsupported();
    // Hint replacement gets its own argument back, so a following pop and callsubr run the
    // subroutine that the font named.
    outline.othersubr_results = {args[0]};
  } else if (number == 12 || number == 13) {
    outline.operands.clear();
  } else if (number >= 20 && number <= 23) {
    if (n != 2) return unsupported();
    double value = 0;
    // For arguments 7 and 2 the four numbers 20 to 23 give 9, 5, 14 and 3.5.
    if (number == 20) value = args[0] + args[1];
    if (number == 21) value = args[0] - args[1];
    if (number == 22) value = args[0] * args[1];
    if (number == 23) {
      if (std::fabs(args[1]) < 1e-20) return Fail(MalformedPdf, "Type 1 arithmetic othersubr divides by zero");
      value = args[0] / args[1];
    }
    outline.othersubr_results = {value};
  } else if (number == 27) {
    if (n != 4) return unsupported();
    // Picks the first value when the third argument is at most the fourth: 10 20 1 2 gives 10, and
    // 10 20 2 1 gives 20.
    outline.othersubr_results = {args[2] <= args[3] ? args[0] : args[1]};
  } else {
    return unsupported();
  }
  return core::MakeValueResult();
}

}  // namespace

void AddMoveTo(Type1GlyphOutline& outline, double x, double y) { outline.path.push_back({kType1Move, x, y}); }
void AddLineTo(Type1GlyphOutline& outline, double x, double y) { outline.path.push_back({kType1Line, x, y}); }
void AddCurveTo(Type1GlyphOutline& outline, double x1, double y1, double x2, double y2, double x3, double y3) {
  outline.path.push_back({kType1Curve, x1, y1, x2, y2, x3, y3});
}

// Only checks for a minimum and pops nothing; extra operands are accepted.
core::Result<void> RequireType1Operands(const Type1GlyphOutline& outline, std::size_t count, std::string_view label) {
  if (outline.operands.size() >= count) return core::MakeValueResult();
  return MakeErrorResult(MalformedPdf, "Type 1 " + std::string(label) + " has too few operands");
}

// Expects position inside the data and a first byte of at least 32, which the interpreter has
// tested. A single byte covers -107 to 107: 139 is 0 and 239 is 100. On a truncated number
// position does not move.
core::Result<std::int32_t> ReadType1CharStringNumber(std::span<const std::uint8_t> charstring, std::size_t& position) {
  const int v = charstring[position];
  if (v <= 246) {
    ++position;
    return core::MakeValueResult(static_cast<std::int32_t>(v - 139));
  }
  if (v <= 254) {
    if (charstring.size() - position < 2) return MakeErrorResult(MalformedPdf, "Type 1 CharString number is truncated");
    const int w = charstring[position + 1];
    position += 2;
    // The two-byte forms continue where the single byte stops: 247 0 is 108, 250 255 is 1131, 251
    // 0 is -108 and 254 255 is -1131.
    return core::MakeValueResult(static_cast<std::int32_t>(v <= 250 ? (v - 247) * 256 + w + 108
                                                                    : -(v - 251) * 256 - w - 108));
  }
  if (charstring.size() - position < 5) {
    return MakeErrorResult(MalformedPdf, "Type 1 CharString long number is truncated");
  }
  // Byte 255 introduces a big-endian 32-bit two's complement value, so FF FF FF FE becomes -2.
  const std::uint32_t raw = (static_cast<std::uint32_t>(charstring[position + 1]) << 24) |
                            (static_cast<std::uint32_t>(charstring[position + 2]) << 16) |
                            (static_cast<std::uint32_t>(charstring[position + 3]) << 8) | charstring[position + 4];
  position += 5;
  return core::MakeValueResult(static_cast<std::int32_t>(raw));
}

core::Result<void> InterpretType1CharString(std::span<const std::uint8_t> charstring,
                                            const std::vector<std::vector<std::uint8_t>>& subroutines,
                                            Type1GlyphOutline& outline, std::uint32_t depth) {
  // Depth 32 still runs and 33 fails, which stops a subroutine that calls itself.
  if (depth > kMaxType1SubroutineDepth) {
    return Fail(core::LimitExceeded, "Type 1 CharString subroutine nesting exceeds the limit");
  }
  std::size_t position = 0;
  auto& stack = outline.operands;
  while (position < charstring.size() && !outline.ended) {
    // The counter sits in the outline, so nested calls share one budget. The depth limit alone
    // would not bound subroutines that each call others many times.
    if (++outline.operation_count > kMaxType1CharStringSteps) {
      return Fail(core::LimitExceeded, "Type 1 CharString operation count exceeds the limit");
    }
    const std::uint8_t byte = charstring[position];
    if (byte >= 32) {
      auto number = ReadType1CharStringNumber(charstring, position);
      if (!number) return core::PropagateError<void>(number);
      if (stack.size() >= kMaxType1Operands) {
        return Fail(core::LimitExceeded, "Type 1 CharString operand stack exceeds the limit");
      }
      stack.push_back(*number);
      continue;
    }
    ++position;
    std::uint32_t op = byte;
    if (byte == 12) {
      if (position >= charstring.size()) return Fail(MalformedPdf, "Type 1 escaped CharString operator is truncated");
      // Escaped operators are mapped to 1200 plus their second byte, so 12 16 becomes 1216 and
      // cannot collide with the one-byte codes below 32.
      op = 1200 + charstring[position++];
    }
    switch (op) {
      // Hint operators and closepath (9) only clear the stack, so the path holds no explicit close
      // element.
      case 1: case 3: case 9: case 1200: case 1201: case 1202:
        stack.clear();
        break;
      case 4:
        if (auto ok = RequireType1Operands(outline, 1, "moveto"); !ok) return ok;
        MoveBy(outline, 0, Top(outline, 0));
        break;
      case 21:
        if (auto ok = RequireType1Operands(outline, 2, "moveto"); !ok) return ok;
        MoveBy(outline, Top(outline, 1), Top(outline, 0));
        break;
      case 22:
        if (auto ok = RequireType1Operands(outline, 1, "moveto"); !ok) return ok;
        MoveBy(outline, Top(outline, 0), 0);
        break;
      case 5:
        if (stack.empty() || stack.size() % 2 != 0) return Fail(MalformedPdf, "Type 1 rlineto operands are invalid");
        for (std::size_t i = 0; i < stack.size(); i += 2) {
          outline.x += stack[i];
          outline.y += stack[i + 1];
          AddLineTo(outline, outline.x, outline.y);
        }
        stack.clear();
        break;
      case 6: case 7: {
        if (stack.empty()) return Fail(MalformedPdf, "Type 1 line operator has no operands");
        // The direction alternates with each operand. For operator 6, the operands 10 5 draw 10
        // across and then 5 up; operator 7 starts vertically.
        bool horizontal = op == 6;
        for (const double value : stack) {
          (horizontal ? outline.x : outline.y) += value;
          AddLineTo(outline, outline.x, outline.y);
          horizontal = !horizontal;
        }
        stack.clear();
        break;
      }
      case 8:
        if (stack.empty() || stack.size() % 6 != 0) return Fail(MalformedPdf, "Type 1 rrcurveto operands are invalid");
        for (std::size_t i = 0; i < stack.size(); i += 6) {
          CurveBy(outline, stack[i], stack[i + 1], stack[i + 2], stack[i + 3], stack[i + 4], stack[i + 5]);
        }
        stack.clear();
        break;
      case 30: case 31:
        if (stack.size() != 4) return Fail(MalformedPdf, "Type 1 alternating curve operands are invalid");
        // The omitted deltas are zero: operator 30 leaves vertically and arrives horizontally, and
        // operator 31 does the reverse.
        if (op == 30) {
          CurveBy(outline, 0, stack[0], stack[1], stack[2], stack[3], 0);
        } else {
          CurveBy(outline, stack[0], 0, stack[1], stack[2], 0, stack[3]);
        }
        stack.clear();
        break;
      case 10: {
        if (auto ok = RequireType1Operands(outline, 1, "callsubr"); !ok) return ok;
        const double value = Pop(outline);
        const double index = RoundHalfAway(value);
        // The index must be whole to within 1e-7, as it may come from a division. An empty
        // subroutine is refused too, which covers slots that the font declared but never filled.
        if (!std::isfinite(value) || std::fabs(value - index) > 1e-7 || index < 0 ||
            index >= static_cast<double>(subroutines.size()) || subroutines[static_cast<std::size_t>(index)].empty()) {
          return Fail(MalformedPdf, "Type 1 callsubr references an invalid subroutine");
        }
        // The callee works on the same stack, so operands left below the index serve as its
        // arguments and what it leaves remains for the caller.
        if (auto ok = InterpretType1CharString(subroutines[static_cast<std::size_t>(index)], subroutines, outline,
                                               depth + 1);
            !ok) {
          return ok;
        }
        break;
      }
      case 11:
        // Ends this level only; the caller resumes after its callsubr with the stack untouched.
        return core::MakeValueResult();
      case 13:
        if (auto ok = RequireType1Operands(outline, 2, "sidebearing/width"); !ok) return ok;
        // Sets the starting point without a path element; the first moveto is relative to it.
        outline.x = outline.side_bearing_x = Top(outline, 1);
        outline.y = 0;
        outline.advance_width = Top(outline, 0);
        outline.width_set = 1;
        stack.clear();
        break;
      case 1207:
        if (auto ok = RequireType1Operands(outline, 4, "sidebearing/width"); !ok) return ok;
        outline.x = outline.side_bearing_x = Top(outline, 3);
        outline.y = Top(outline, 2);
        outline.advance_width = Top(outline, 1);
        outline.width_set = 1;
        stack.clear();
        break;
      case 14:
        stack.clear();
        // The loop condition tests this flag at every nesting level, so endchar inside a
        // subroutine ends the whole glyph.
        outline.ended = 1;
        break;
      case 1206:
        if (auto ok = RequireType1Operands(outline, 5, "seac"); !ok) return ok;
        outline.accent_offset_x = Top(outline, 3) - Top(outline, 4);
        outline.accent_offset_y = Top(outline, 2);
        outline.base_code = Top(outline, 1);
        outline.accent_code = Top(outline, 0);
        outline.accented = 1;
        stack.clear();
        outline.ended = 1;
        break;
      case 1212: {
        if (auto ok = RequireType1Operands(outline, 2, "div"); !ok) return ok;
        const double divisor = Pop(outline);
        if (std::fabs(divisor) < 1e-20) return Fail(MalformedPdf, "Type 1 div uses a zero divisor");
        // The quotient replaces the dividend in place: 300 2 div leaves 150.
        stack.back() /= divisor;
        break;
      }
      case 1216:
        if (auto ok = CallOtherSubr(outline); !ok) return ok;
        break;
      case 1217:
        if (outline.othersubr_results.empty()) return Fail(MalformedPdf, "Type 1 pop has no othersubr result");
        // Results come out front first, so after a flex x is pushed before y, the order that
        // setcurrentpoint reads.
        stack.push_back(outline.othersubr_results.front());
        outline.othersubr_results.erase(outline.othersubr_results.begin());
        break;
      case 1233: {
        if (auto ok = RequireType1Operands(outline, 2, "setcurrentpoint"); !ok) return ok;
        const double x = Top(outline, 1), y = Top(outline, 0);
        // A move is added only if the point really changes; otherwise the contour after a flex
        // would be split.
        if (std::fabs(x - outline.x) > 1e-9 || std::fabs(y - outline.y) > 1e-9) {
          outline.x = x;
          outline.y = y;
          AddMoveTo(outline, x, y);
        }
        stack.clear();
        break;
      }
      default:
        return Fail(core::Unsupported, "Type 1 CharString uses an unsupported operator");
    }
  }
  return core::MakeValueResult();
}

}  // namespace nxpdf::fonts
