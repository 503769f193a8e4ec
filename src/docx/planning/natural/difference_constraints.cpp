/*
 * Finds whole numbers with the least squared distance to their preferred values while pairwise
 * differences stay at or above their minimums. The solver accepts the preferred values if they
 * already fit; otherwise it starts from all zeros and repeatedly shifts a set of variables by one,
 * up or down, whichever lowers the distance more. Each set comes from a minimum cut in a
 * FlowNetwork, which must be used in the order AddEdge, Build, MaxFlow, Reachable.
 */
#include "docx/planning/natural/difference_constraints.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace nxpdf::docx {

namespace {

// Every range has to contain zero because the search starts there: [-5, 20] with 12 preferred
// passes, [3, 10] does not.
bool IsValidVariable(const BoundedVariable& v) {
  return v.lower >= -80 && v.lower <= 0 && v.upper >= 0 && v.upper <= 80 && v.lower <= v.preferred &&
         v.preferred <= v.upper;
}

// Indexes without a bounds check, so the solver validates the constraint ends first. Widening to
// 64 bits keeps the subtraction from overflowing. Values 2 and -1 with a minimum of -3 just pass.
bool Satisfies(std::span<const DifferenceConstraint> constraints, std::span<const std::int32_t> values) {
  return std::all_of(constraints.begin(), constraints.end(), [&](const DifferenceConstraint& c) {
    return static_cast<std::int64_t>(values[c.second]) - values[c.first] >= c.minimum;
  });
}

// A flow network in compressed rows: the edges of node u are
// [start[u], start[u + 1]), each with the index of its reverse edge so an
// augmentation updates both in constant time.
class FlowNetwork {
 public:
  explicit FlowNetwork(std::size_t nodes) : nodes_(nodes) {}

  // Edges only collect here; the rows that the searches read exist after Build.
  void AddEdge(std::size_t from, std::size_t to, std::int64_t capacity) {
    pending_.push_back({from, to, capacity});
  }

  // Counts each edge in the rows of both its ends, one place ahead, then sums the counts into row
  // starts. With three nodes and edges 0-1 and 0-2, the counts {0, 2, 1, 1} become {0, 2, 3, 4}.
  void Build() {
    start_.assign(nodes_ + 1, 0);
    for (const auto& e : pending_) {
      ++start_[e.from + 1];
      ++start_[e.to + 1];
    }
    for (std::size_t u = 0; u < nodes_; ++u) start_[u + 1] += start_[u];
    // The next free slot of each row, kept apart so that start_ stays intact while the rows fill.
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    to_.resize(2 * pending_.size());
    capacity_.resize(2 * pending_.size());
    reverse_.resize(2 * pending_.size());
    for (const auto& e : pending_) {
      const std::size_t forward = fill[e.from]++;
      const std::size_t backward = fill[e.to]++;
      to_[forward] = e.to;
      capacity_[forward] = e.capacity;
      reverse_[forward] = backward;
      to_[backward] = e.from;
      // The reverse edge starts empty and gains capacity as flow is pushed, which lets a later
      // path take that flow back.
      capacity_[backward] = 0;
      reverse_[backward] = forward;
    }
    pending_.clear();
    pending_.shrink_to_fit();
  }

  // Dinic's algorithm: level graphs by breadth-first search, blocking flows
  // by an iterative depth-first search with a per-node edge cursor (chains
  // of constraints can be as long as the variable list, too deep to recurse).
  void MaxFlow(std::size_t source, std::size_t sink) {
    level_.assign(nodes_, -1);
    cursor_.resize(nodes_);
    std::vector<std::size_t> path;
    while (BuildLevels(source, sink)) {
      // New levels can open edges that the last phase passed over, so each phase scans every row
      // from its beginning.
      std::copy(start_.begin(), start_.end() - 1, cursor_.begin());
      std::size_t u = source;
      path.clear();
      while (true) {
        if (u == sink) {
          std::int64_t bottleneck = std::numeric_limits<std::int64_t>::max();
          for (const std::size_t e : path) bottleneck = std::min(bottleneck, capacity_[e]);
          // Position of the first edge the push fills. The path is kept up to there and the search
          // resumes from that point, not from the source. Capacities 5, 3, 4 push 3, fill the
          // second edge and resume after the first, which has 2 left.
          std::size_t cut = path.size();
          for (std::size_t k = 0; k < path.size(); ++k) {
            capacity_[path[k]] -= bottleneck;
            capacity_[reverse_[path[k]]] += bottleneck;
            if (capacity_[path[k]] == 0 && cut == path.size()) cut = k;
          }
          path.resize(cut);
          u = path.empty() ? source : to_[path.back()];
          continue;
        }
        bool advanced = false;
        for (; cursor_[u] < start_[u + 1]; ++cursor_[u]) {
          const std::size_t e = cursor_[u];
          if (capacity_[e] > 0 && level_[to_[e]] == level_[u] + 1) {
            path.push_back(e);
            u = to_[e];
            advanced = true;
            break;
          }
        }
        if (advanced) continue;
        // The source has no usable edge left, so this phase is finished and new levels are needed.
        if (u == source) break;
        level_[u] = -1;  // a dead end for the rest of this phase
        const std::size_t e = path.back();
        path.pop_back();
        // The target of the reverse edge is the node this edge leaves. Stepping back there and
        // advancing its cursor keeps the dead edge from being tried again in this phase.
        u = to_[reverse_[e]];
        ++cursor_[u];
      }
    }
  }

  // Nodes reachable from the source over edges with capacity left: the
  // smallest source side of a minimum cut.
  std::vector<bool> Reachable(std::size_t source) const {
    // Meaningful only after MaxFlow, when the sink can no longer be reached and the marked nodes
    // form one side of the cut.
    std::vector<bool> seen(nodes_, false);
    std::vector<std::size_t> queue{source};
    seen[source] = true;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::size_t u = queue[head];
      for (std::size_t e = start_[u]; e < start_[u + 1]; ++e) {
        if (capacity_[e] > 0 && !seen[to_[e]]) {
          seen[to_[e]] = true;
          queue.push_back(to_[e]);
        }
      }
    }
    return seen;
  }

 private:
  struct PendingEdge {
    std::size_t from;
    std::size_t to;
    std::int64_t capacity;
  };

  // Numbers nodes by their edge distance from the source over edges with capacity left. An
  // unreached sink keeps -1, and the false result ends MaxFlow.
  bool BuildLevels(std::size_t source, std::size_t sink) {
    std::fill(level_.begin(), level_.end(), -1);
    std::vector<std::size_t> queue{source};
    level_[source] = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::size_t u = queue[head];
      for (std::size_t e = start_[u]; e < start_[u + 1]; ++e) {
        if (capacity_[e] > 0 && level_[to_[e]] < 0) {
          level_[to_[e]] = level_[u] + 1;
          queue.push_back(to_[e]);
        }
      }
    }
    return level_[sink] >= 0;
  }

  std::size_t nodes_;
  std::vector<PendingEdge> pending_;
  std::vector<std::size_t> start_;
  std::vector<std::size_t> to_;
  std::vector<std::int64_t> capacity_;
  std::vector<std::size_t> reverse_;
  std::vector<std::int64_t> level_;
  std::vector<std::size_t> cursor_;
};

}  // namespace

// Variables that gain by moving hang from the source, the others lead to the sink at their cost.
// Those still reachable after the flow are the ones to move. The result is empty with a change of
// 0 when no move helps.
UnitMove FindBestUnitMove(std::span<const BoundedVariable> variables, std::span<const DifferenceConstraint> constraints,
                          std::span<const std::int32_t> values, std::int32_t direction) {
  UnitMove move;
  move.direction = direction;
  const std::size_t n = variables.size();
  // Moving a variable by `direction` changes its squared distance by
  // 2 a (value - preferred) + 1, an odd number.
  std::vector<std::int64_t> delta(n);
  std::int64_t gain = 0;
  for (std::size_t v = 0; v < n; ++v) {
    // With value 0, preferred 3 and direction +1 this gives -5, the squared distance falling from
    // 9 to 4.
    delta[v] = 2 * static_cast<std::int64_t>(direction) * (static_cast<std::int64_t>(values[v]) - variables[v].preferred) + 1;
    if (delta[v] < 0) gain -= delta[v];
  }
  if (gain == 0) return move;
  // Cutting all the source edges costs exactly the gain, so a minimum cut never includes an edge
  // of this capacity.
  const std::int64_t forbidden = gain + 1;  // more than any cut could save
  const std::size_t source = n;
  const std::size_t sink = n + 1;
  FlowNetwork network(n + 2);
  for (std::size_t v = 0; v < n; ++v) {
    if (delta[v] < 0) {
      network.AddEdge(source, v, -delta[v]);
    } else {
      network.AddEdge(v, sink, delta[v]);
    }
    const std::int64_t next = static_cast<std::int64_t>(values[v]) + direction;
    // A variable at the end of its range is tied to the sink and so cannot be picked: at 20 with
    // an upper limit of 20, an upward move is barred.
    if (next < variables[v].lower || next > variables[v].upper) network.AddEdge(v, sink, forbidden);
  }
  // A tight constraint makes one end follow the other; constraints with
  // slack survive any unit move.
  for (const DifferenceConstraint& c : constraints) {
    // The difference of a variable with itself is 0, which meets every permitted minimum.
    if (c.first == c.second) continue;
    if (static_cast<std::int64_t>(values[c.second]) - values[c.first] != c.minimum) continue;
    // Moving up, the first end would shrink the difference, so it drags the second along. Moving
    // down, the second end would shrink it and drags the first.
    if (direction > 0) {
      network.AddEdge(c.first, c.second, forbidden);
    } else {
      network.AddEdge(c.second, c.first, forbidden);
    }
  }
  network.Build();
  network.MaxFlow(source, sink);
  const std::vector<bool> reachable = network.Reachable(source);
  // Stops at n, which leaves out the source and sink and lists the variables in ascending order.
  for (std::size_t v = 0; v < n; ++v) {
    if (!reachable[v]) continue;
    move.variables.push_back(v);
    move.change += delta[v];
  }
  return move;
}

BoundedDifferenceSolution SolveBoundedDifferenceConstraints(std::span<const BoundedVariable> variables,
                                                            std::span<const DifferenceConstraint> constraints,
                                                            std::uint64_t max_steps) {
  BoundedDifferenceSolution solution;
  if (variables.size() > kMaxBoundedVariables || constraints.size() > kMaxDifferenceConstraints) return solution;
  if (!std::all_of(variables.begin(), variables.end(), IsValidVariable)) return solution;
  // The ends are checked before anything indexes by them. The ban on positive minimums is what
  // makes the all-zero start valid.
  for (const DifferenceConstraint& c : constraints) {
    if (c.first >= variables.size() || c.second >= variables.size() || c.minimum < -1000000 || c.minimum > 0)
      return solution;
  }
  solution.feasible = true;
  std::vector<std::int32_t> values(variables.size());
  for (std::size_t v = 0; v < variables.size(); ++v) values[v] = variables[v].preferred;
  if (Satisfies(constraints, values)) {
    solution.values = std::move(values);
    solution.iterations = 1;
    solution.converged = true;
    return solution;
  }
  // Zero lies in every range and meets every minimum, so the search begins at a valid point and
  // each move keeps it valid.
  std::fill(values.begin(), values.end(), 0);
  // A step shifts a variable by at most one, so reaching 12 from zero takes at least 12 steps.
  for (std::uint64_t step = 0; step < max_steps; ++step) {
    ++solution.iterations;
    UnitMove up = FindBestUnitMove(variables, constraints, values, +1);
    UnitMove down = FindBestUnitMove(variables, constraints, values, -1);
    const UnitMove& chosen = up.change < down.change ? up : down;  // ties go down
    // The squared distance is convex and the constraints are plain differences and ranges, so when
    // no joint unit move improves in either direction, no other values are better.
    if (chosen.change >= 0) {
      solution.converged = true;
      break;
    }
    for (const std::uint64_t v : chosen.variables) values[v] += chosen.direction;
  }
  // The values are returned even when this check fails, so callers must read feasible before using
  // them.
  bool inside = true;
  for (std::size_t v = 0; v < variables.size(); ++v)
    inside = inside && values[v] >= variables[v].lower && values[v] <= variables[v].upper;
  if (!inside || !Satisfies(constraints, values)) {
    solution.feasible = false;
    solution.converged = false;
  }
  solution.values = std::move(values);
  return solution;
}

}  // namespace nxpdf::docx
