#include "layout/box_index.h"

#include <algorithm>
#include <cmath>

namespace nxpdf::layout {

namespace {

// Buckets are 32 pt a side, wider where the boxes' extent would need more
// than 256 of them: the index stays within 256 × 256 buckets whatever the
// page's size.
constexpr double kBucketSide = 32.0;
constexpr std::size_t kMaxBucketsPerSide = 256;
// A box that would go into more buckets is kept aside in a list every query
// reads, so one huge box costs one entry, not thousands.
constexpr std::size_t kMaxBucketsPerItem = 64;

}  // namespace

BoxIndex::BoxIndex(std::span<const std::optional<Box>> boxes) : items_(boxes.size()) {
  bool any = false;
  Box extent;
  for (const std::optional<Box>& box : boxes) {
    if (!box || !IsFiniteBox(*box)) continue;
    if (!any) {
      extent = *box;
      any = true;
    } else {
      extent.left = std::min(extent.left, box->left);
      extent.top = std::min(extent.top, box->top);
      extent.right = std::max(extent.right, box->right);
      extent.bottom = std::max(extent.bottom, box->bottom);
    }
  }
  origin_x_ = any ? extent.left : 0.0;
  origin_y_ = any ? extent.top : 0.0;
  const auto side = [](double length) {
    return std::max(kBucketSide, std::max(length, 0.0) / static_cast<double>(kMaxBucketsPerSide - 1));
  };
  const auto count = [](double length, double bucket) {
    const double buckets = std::floor(std::max(length, 0.0) / bucket) + 1.0;
    return static_cast<std::size_t>(std::clamp(buckets, 1.0, static_cast<double>(kMaxBucketsPerSide)));
  };
  side_x_ = any ? side(extent.right - extent.left) : kBucketSide;
  side_y_ = any ? side(extent.bottom - extent.top) : kBucketSide;
  columns_ = any ? count(extent.right - extent.left, side_x_) : 1;
  rows_ = any ? count(extent.bottom - extent.top, side_y_) : 1;
  buckets_.resize(columns_ * rows_);
  boxes_.resize(boxes.size());
  indexed_.resize(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!boxes[i]) continue;
    const Box& box = *boxes[i];
    boxes_[i] = box;
    indexed_[i] = true;
    if (!IsFiniteBox(box)) {
      unbounded_.push_back(i);
      continue;
    }
    const std::size_t c0 = Column(box.left), c1 = Column(box.right);
    const std::size_t r0 = Row(box.top), r1 = Row(box.bottom);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxBucketsPerItem) {
      wide_.push_back(i);
      continue;
    }
    for (std::size_t r = r0; r <= r1; ++r) {
      for (std::size_t c = c0; c <= c1; ++c) buckets_[r * columns_ + c].push_back(i);
    }
  }
}

std::size_t BoxIndex::Column(double x) const {
  const double bucket = std::floor((x - origin_x_) / side_x_);
  return static_cast<std::size_t>(std::clamp(bucket, 0.0, static_cast<double>(columns_ - 1)));
}

std::size_t BoxIndex::Row(double y) const {
  const double bucket = std::floor((y - origin_y_) / side_y_);
  return static_cast<std::size_t>(std::clamp(bucket, 0.0, static_cast<double>(rows_ - 1)));
}

std::vector<std::uint64_t> BoxIndex::Query(const Box& query) const {
  std::vector<std::uint64_t> found;
  Any(query, [&](std::uint64_t i) {
    found.push_back(i);
    return false;
  });
  // Each item is met once; only the order is left to set.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace nxpdf::layout
