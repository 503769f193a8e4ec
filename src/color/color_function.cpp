/*
 * Evaluates a function record for one set of inputs and appends the results to the caller's
 * vector. EvaluateColorFunction is the gate: it checks the input count, clips the inputs to the
 * domain, hands over to the branch for the record's kind, then clamps the new values to the range.
 * Stitching re-enters the same gate for the child it picks, so a child gets its own clipping and
 * checks. SampleTintGrid goes through it once per grid point. Nothing is kept between calls; a
 * calculator's operand stack lives for one evaluation.
 */
#include "color/color_function.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "color/calculator.h"

namespace nxpdf::pdf {
namespace {

bool MultiplyChecked(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}

// Multilinear interpolation between the 2^m grid points around the input. Each input becomes a
// grid coordinate e, split into a lower neighbour and a fraction: with 4 samples and e = 2.25 the
// neighbours are 2 and 3, weighted 0.75 and 0.25. The caller has already checked the domain's
// length and that m is at most 8.
bool EvaluateSampled(const ColorFunction& f, std::span<const double> x, std::vector<double>& outputs) {
  const std::size_t m = x.size();
  const std::size_t n = f.output_count;
  if (f.sizes.size() != m || f.encode.size() != 2 * m || f.decode.size() != 2 * n) return false;
  std::vector<std::uint64_t> low(m), high(m), stride(m);
  std::vector<double> fraction(m);
  std::uint64_t step = 1;
  for (std::size_t j = 0; j < m; ++j) {
    const double d0 = f.domain[2 * j];
    const double d1 = f.domain[2 * j + 1];
    if (d0 >= d1 || f.sizes[j] == 0) return false;
    const double last = static_cast<double>(f.sizes[j] - 1);
    double e = (x[j] - d0) / (d1 - d0) * (f.encode[2 * j + 1] - f.encode[2 * j]) + f.encode[2 * j];
    if (!std::isfinite(e)) return false;
    e = std::clamp(e, 0.0, last);
    const double i0 = std::floor(e);
    low[j] = static_cast<std::uint64_t>(i0);
    // The last sample has no upper neighbour, so both ends share its index; the fraction is 0
    // there.
    high[j] = std::min<std::uint64_t>(low[j] + 1, f.sizes[j] - 1);
    fraction[j] = e - i0;
    stride[j] = step;
    // The step beyond the last input is not needed, so it is not computed and its overflow cannot
    // fail the call.
    if (j + 1 < m && !MultiplyChecked(step, f.sizes[j], step)) return false;
  }
  const std::uint64_t corners = std::uint64_t{1} << m;
  for (std::size_t k = 0; k < n; ++k) {
    double sum = 0.0;
    // Bit j of c picks the upper or lower neighbour of input j: with two inputs, c = 2 is lower in
    // the first and upper in the second.
    for (std::uint64_t c = 0; c < corners; ++c) {
      double weight = 1.0;
      std::uint64_t index = 0;
      for (std::size_t j = 0; j < m; ++j) {
        const bool upper = (c >> j) & 1;
        weight *= upper ? fraction[j] : 1.0 - fraction[j];
        std::uint64_t term = 0;
        if (!MultiplyChecked(upper ? high[j] : low[j], stride[j], term) || __builtin_add_overflow(index, term, &index)) {
          return false;
        }
      }
      // The n outputs of a grid point lie side by side, hence index * n + k. The comparison with
      // the sample count guards the read, as the table's length is not compared with the sizes
      // beforehand.
      std::uint64_t position = 0;
      if (!MultiplyChecked(index, n, position) || __builtin_add_overflow(position, k, &position) ||
          position >= f.samples.size()) {
        return false;
      }
      sum += weight * f.samples[position];
    }
    outputs.push_back(f.decode[2 * k] + sum * (f.decode[2 * k + 1] - f.decode[2 * k]));
  }
  return true;
}

bool EvaluateStitching(const ColorFunction& f, double x, std::vector<double>& outputs) {
  // An x equal to a bound belongs to the piece that starts there: with bounds {0.5}, 0.49 goes to
  // piece 0 and 0.5 to piece 1.
  const auto it = std::upper_bound(f.bounds.begin(), f.bounds.end(), x);
  const std::size_t i = static_cast<std::size_t>(it - f.bounds.begin());
  if (i >= f.functions.size() || f.stitch_encode.size() < 2 * (i + 1)) return false;
  const double lo = i == 0 ? f.domain_start : f.bounds[i - 1];
  const double hi = i == f.functions.size() - 1 ? f.domain_end : f.bounds[i];
  // An empty piece would make the scaling below divide by zero.
  if (lo >= hi) return false;
  const double t = (x - lo) / (hi - lo) * (f.stitch_encode[2 * i + 1] - f.stitch_encode[2 * i]) + f.stitch_encode[2 * i];
  const std::size_t before = outputs.size();
  if (!EvaluateColorFunctionAt(f.functions[i], t, outputs)) return false;
  return outputs.size() - before == f.output_count;
}

// Pushes the inputs as reals, first input deepest, and reads the outputs from the bottom of the
// stack up. The program must leave exactly output_count numbers; a surplus value, a boolean or a
// procedure fails the call.
bool EvaluateCalculator(const ColorFunction& f, std::span<const double> x, std::vector<double>& outputs) {
  CalculatorStack stack;
  stack.reserve(std::max<std::size_t>(x.size() + f.output_count, 16));
  for (const double v : x) {
    if (!PushCalculatorNumber(stack, v, false)) return false;
  }
  std::size_t operations = 0;
  if (!EvaluateCalculatorProgram(f.program, stack, operations, 0)) return false;
  if (stack.size() != f.output_count) return false;
  for (const CalculatorValue& v : stack) {
    if (v.tag == CalculatorValue::kInteger) {
      outputs.push_back(static_cast<double>(v.integer));
    } else if (v.tag == CalculatorValue::kReal) {
      outputs.push_back(v.real);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool EvaluateColorFunction(const ColorFunction& function, std::span<const double> inputs,
                           std::vector<double>& outputs) {
  const std::size_t m = function.input_count;
  if (function.output_count == 0 || inputs.size() != m || function.domain.size() != 2 * m) return false;
  double clipped_buffer[kMaxFunctionInputs];
  // Has to precede the loop, which writes m entries into the fixed buffer.
  if (m > kMaxFunctionInputs) return false;
  for (std::size_t j = 0; j < m; ++j) {
    if (!std::isfinite(inputs[j])) return false;
    clipped_buffer[j] = std::clamp(inputs[j], function.domain[2 * j], function.domain[2 * j + 1]);
  }
  const std::span<const double> x(clipped_buffer, m);
  const std::size_t first = outputs.size();
  bool ok = false;
  switch (function.kind) {
    case ColorFunction::kExponential: {
      if (function.c0.size() != function.output_count || function.c1.size() != function.output_count) return false;
      const double v = std::pow(x[0], function.exponent);
      for (std::size_t j = 0; j < function.output_count; ++j) {
        outputs.push_back(function.c0[j] + v * (function.c1[j] - function.c0[j]));
      }
      ok = true;
      break;
    }
    case ColorFunction::kStitching:
      ok = EvaluateStitching(function, x[0], outputs);
      break;
    case ColorFunction::kCalculator:
      ok = EvaluateCalculator(function, x, outputs);
      break;
    case ColorFunction::kSampled:
      ok = EvaluateSampled(function, x, outputs);
      break;
    default:
      return false;
  }
  if (!ok || outputs.size() - first != function.output_count) return false;
  for (std::size_t k = 0; k < function.output_count; ++k) {
    double& v = outputs[first + k];
    // Clamping comes before the finiteness test, so a finite range turns an infinite result into
    // one of its bounds, while NaN passes through the clamp and is refused.
    if (function.range && function.range->size() >= 2 * (k + 1)) {
      v = std::clamp(v, (*function.range)[2 * k], (*function.range)[2 * k + 1]);
    }
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Calculator grids stay within 256 points (16^2, 4^4, 2^8); the others reach 4096 (64^2, 16^3,
// 8^4, 4^6).
std::uint64_t TintGridSamples(std::size_t inputs, bool calculator) {
  static constexpr std::uint64_t kCalculator[8] = {256, 16, 6, 4, 3, 2, 2, 2};
  static constexpr std::uint64_t kOther[8] = {256, 64, 16, 8, 5, 4, 3, 2};
  if (inputs == 0 || inputs > 8) return 0;
  return calculator ? kCalculator[inputs - 1] : kOther[inputs - 1];
}

bool SampleTintGrid(const ColorFunction& function, std::uint64_t g, std::vector<double>& values) {
  const std::size_t m = function.input_count;
  // With g = 1 the division by g - 1 below would be by zero.
  if (m == 0 || m > kMaxFunctionInputs || g < 2) return false;
  std::uint64_t points = 1;
  for (std::size_t j = 0; j < m; ++j) points *= g;
  values.reserve(values.size() + points * function.output_count);
  double inputs[kMaxFunctionInputs];
  for (std::uint64_t p = 0; p < points; ++p) {
    // With m = 2 and g = 3, point 5 has the digits 2 and 1, giving the inputs 1.0 and 0.5.
    std::uint64_t rest = p;
    for (std::size_t j = 0; j < m; ++j) {
      inputs[j] = static_cast<double>(rest % g) / static_cast<double>(g - 1);
      rest /= g;
    }
    if (!EvaluateColorFunction(function, std::span<const double>(inputs, m), values)) return false;
  }
  return true;
}

bool EvaluateColorFunctionAt(const ColorFunction& function, double x, std::vector<double>& outputs) {
  return EvaluateColorFunction(function, std::span<const double>(&x, 1), outputs);
}

}  // namespace nxpdf::pdf
