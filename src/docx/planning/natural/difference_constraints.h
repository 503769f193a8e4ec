// Small whole-number corrections close to preferred values under pairwise
// order constraints: line positions measured in an earlier Word rendering
// are pulled back towards the source while every line keeps its place
// relative to its neighbours.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace nxpdf::docx {

// -80 <= lower <= 0 <= upper <= 80 and lower <= preferred <= upper.
struct BoundedVariable {
  std::int32_t preferred = 0;
  std::int32_t lower = 0;
  std::int32_t upper = 0;
};

// value[second] - value[first] >= minimum, with -1000000 <= minimum <= 0, so
// all zeros always satisfy every constraint.
struct DifferenceConstraint {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::int32_t minimum = 0;
};

struct BoundedDifferenceSolution {
  std::vector<std::int32_t> values;
  std::uint64_t iterations = 0;
  bool feasible = false;
  bool converged = false;
};

// One step of the search: the variables that move together by `direction`
// and the change of the squared distance to the preferred values.
struct UnitMove {
  std::vector<std::uint64_t> variables;  // ascending
  std::int64_t change = 0;
  std::int32_t direction = 1;
};

inline constexpr std::size_t kMaxBoundedVariables = 1000000;
inline constexpr std::size_t kMaxDifferenceConstraints = 4000000;
inline constexpr std::uint64_t kMaxSolverSteps = 512;

// Invalid input gives the empty solution (no values, neither feasible nor
// converged). A search still improving after `max_steps` steps stops
// feasible but unconverged.
BoundedDifferenceSolution SolveBoundedDifferenceConstraints(std::span<const BoundedVariable> variables,
                                                            std::span<const DifferenceConstraint> constraints,
                                                            std::uint64_t max_steps = kMaxSolverSteps);

// The best joint unit move in `direction` (+1 or -1) that keeps every range
// and constraint: a minimum cut of the move's gains against its costs.
UnitMove FindBestUnitMove(std::span<const BoundedVariable> variables, std::span<const DifferenceConstraint> constraints,
                          std::span<const std::int32_t> values, std::int32_t direction);

}  // namespace nxpdf::docx
