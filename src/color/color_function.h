// PDF functions (sampled, exponential, stitching, PostScript calculator)
// as self-contained records: the reader in src/pdf decodes samples and
// tokenises programs once, and evaluation here only reads the record, so a
// tint transform or a shading function can be run thousands of times and by
// several threads at once without touching the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nxpdf::pdf {

// Bounds shared by the reader and the evaluator.
inline constexpr std::size_t kMaxFunctionDepth = 32;
inline constexpr std::size_t kMaxFunctionCount = 4096;
inline constexpr std::size_t kMaxFunctionInputs = 8;
inline constexpr std::size_t kMaxStitchedFunctions = 1024;

struct ColorFunction {
  // One token of a calculator program; a procedure holds its body.
  struct CalculatorToken {
    enum Kind : std::int32_t { kInteger = 0, kReal = 1, kBoolean = 2, kOperator = 3, kProcedure = 4 };
    std::int32_t kind = kInteger;
    std::int64_t integer = 0;  // always within the 32-bit range
    double real = 0.0;         // always finite
    bool boolean = false;
    std::string op;            // one of the 42 operator names
    std::vector<CalculatorToken> procedure;
  };

  enum Kind : std::int32_t { kSampled = 0, kExponential = 1, kStitching = 2, kCalculator = 3 };

  std::int32_t kind = kSampled;
  double domain_start = 0.0;
  double domain_end = 0.0;
  std::uint64_t input_count = 0;
  std::vector<double> domain;  // 2 per input
  std::uint64_t output_count = 0;
  std::vector<double> c0;
  std::vector<double> c1;
  std::optional<std::vector<double>> range;  // 2 per output
  double exponent = 1.0;
  std::vector<std::uint32_t> sizes;
  std::vector<double> encode;
  std::vector<double> decode;
  // Already divided by 2^BitsPerSample - 1; output index fastest, then the
  // first input, then the second...
  std::vector<double> samples;
  std::vector<ColorFunction> functions;
  std::vector<double> bounds;
  std::vector<double> stitch_encode;
  std::vector<CalculatorToken> program;
};

// Appends exactly output_count values on success (output 0 first). After
// false the vector may hold a partial result that callers must not use.
bool EvaluateColorFunction(const ColorFunction& function, std::span<const double> inputs,
                           std::vector<double>& outputs);
// The same with one input.
bool EvaluateColorFunctionAt(const ColorFunction& function, double x, std::vector<double>& outputs);

// Samples per colourant when a tint transform of `inputs` colourants (1..8)
// is baked into a grid: fewer for calculator programs, which cost more per
// evaluation. No grid exceeds 4096 points. 0 for an input count outside 1..8.
std::uint64_t TintGridSamples(std::size_t inputs, bool calculator);

// Evaluates the function at every point of a g^inputs grid (input j of
// point p is the j-th base-g digit of p over g - 1, the first input
// fastest) and appends output_count values per point. False when any
// evaluation fails; the values are then not to be used.
bool SampleTintGrid(const ColorFunction& function, std::uint64_t samples_per_input, std::vector<double>& values);

}  // namespace nxpdf::pdf
