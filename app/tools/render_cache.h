#pragma once

// Rendered pages kept for showing again: up to 128 MiB of pixels, the
// least recently shown dropped first.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace nxpdf::tools {

struct RenderOptions {
  std::int32_t max_width = 0;   // the box the bitmap must fit, 1..8192
  std::int32_t max_height = 0;
  std::int32_t rotation = 0;    // clockwise quarter turns, 0..3
  bool draw_forms = false;      // annotations and form fields
};

// Blue, green, red, alpha per pixel, rows from the top; never changed
// once returned.
struct Bitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;  // 4 × width
  std::vector<std::uint8_t> pixels;
};

struct RenderKey {
  std::uint64_t session = 0;
  std::uint32_t page = 0;
  std::int32_t max_width = 0, max_height = 0, rotation = 0;
  bool draw_forms = false;
  bool operator==(const RenderKey&) const = default;
};

struct RenderKeyHash {
  std::size_t operator()(const RenderKey& k) const noexcept {
    std::size_t h = std::hash<std::uint64_t>{}(k.session);
    for (std::uint64_t v : {std::uint64_t{k.page}, std::uint64_t(std::uint32_t(k.max_width)),
                            std::uint64_t(std::uint32_t(k.max_height)), std::uint64_t(std::uint32_t(k.rotation)),
                            std::uint64_t{k.draw_forms}})
      h = h * 1000003u ^ std::hash<std::uint64_t>{}(v);
    return h;
  }
};

class RenderCache {
 public:
  static constexpr std::uint64_t kLimitBytes = 134217728;

  std::shared_ptr<const Bitmap> Find(const RenderKey& key);  // moves a hit to the front
  void Insert(const RenderKey& key, std::shared_ptr<const Bitmap> bitmap);
  void RemoveSession(std::uint64_t session);
  std::uint64_t total_bytes() const { return total_bytes_; }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    RenderKey key;
    std::shared_ptr<const Bitmap> bitmap;
  };
  std::uint64_t total_bytes_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<RenderKey, std::list<Entry>::iterator, RenderKeyHash> index_;
};

}  // namespace nxpdf::tools
