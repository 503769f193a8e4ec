#include "layout/analysis/tables/box_index.h"

#include <algorithm>
#include <cmath>

#include "layout/analysis/stable_sort.h"

namespace nxpdf::layout {

namespace {

constexpr double kBucketSide = 32.0;
constexpr std::size_t kMaxBucketsPerSide = 256;
constexpr std::size_t kMaxBucketsPerItem = 64;

bool IsFinite(const Box& box) {
  return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) && std::isfinite(box.bottom);
}

}  // namespace

BoxIndex::BoxIndex(std::span<const std::optional<Box>> boxes) : items_(boxes.size()) {
  // The buckets cover the finite boxes' extent, at most 256 a side.
  bool any = false;
  Box extent;
  for (const std::optional<Box>& box : boxes) {
    if (!box || !IsFinite(*box)) continue;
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
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::max(length, 0.0) / kBucketSide) + 1, 1,
                                   kMaxBucketsPerSide);
  };
  columns_ = any ? side(extent.right - extent.left) : 1;
  rows_ = any ? side(extent.bottom - extent.top) : 1;
  buckets_.resize(columns_ * rows_);
  boxes_.resize(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!boxes[i]) continue;
    const Box& box = *boxes[i];
    boxes_[i] = box;
    if (!IsFinite(box)) {
      everywhere_.push_back(i);
      continue;
    }
    const std::size_t c0 = Column(box.left), c1 = Column(box.right);
    const std::size_t r0 = Row(box.top), r1 = Row(box.bottom);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxBucketsPerItem) {
      everywhere_.push_back(i);
      continue;
    }
    for (std::size_t r = r0; r <= r1; ++r) {
      for (std::size_t c = c0; c <= c1; ++c) buckets_[r * columns_ + c].push_back(i);
    }
  }
}

std::size_t BoxIndex::Column(double x) const {
  const double bucket = std::floor((x - origin_x_) / kBucketSide);
  return static_cast<std::size_t>(std::clamp(bucket, 0.0, static_cast<double>(columns_ - 1)));
}

std::size_t BoxIndex::Row(double y) const {
  const double bucket = std::floor((y - origin_y_) / kBucketSide);
  return static_cast<std::size_t>(std::clamp(bucket, 0.0, static_cast<double>(rows_ - 1)));
}

std::vector<std::uint64_t> BoxIndex::Query(const Box& query) const {
  std::vector<std::uint64_t> found = everywhere_;
  if (!IsFinite(query)) {
    // A query without a finite box cannot be narrowed down.
    found.clear();
    for (std::size_t i = 0; i < items_; ++i) found.push_back(i);
    return found;
  }
  const std::size_t c0 = Column(query.left), c1 = Column(query.right);
  const std::size_t r0 = Row(query.top), r1 = Row(query.bottom);
  for (std::size_t r = r0; r <= r1; ++r) {
    for (std::size_t c = c0; c <= c1; ++c) {
      for (std::uint64_t i : buckets_[r * columns_ + c]) {
        const Box& box = boxes_[i];
        if (box.left <= query.right && box.right >= query.left && box.top <= query.bottom &&
            box.bottom >= query.top) {
          found.push_back(i);
        }
      }
    }
  }
  StableSort(found, [](std::uint64_t a, std::uint64_t b) { return a < b; });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace nxpdf::layout
