#pragma once

// The one exception type of the PDF tools and the caller's cancel flag.

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace nxpdf::tools {

// Codes the window turns into its own texts: 0 invalid request, 1 the PDF
// or the PDF engine failed, 2 password, 3 security handler, 4 file, 5
// resource limit, 6 cancelled, 7 session closed, 8 not permitted, 10
// picture unusable.
class Error : public std::runtime_error {
 public:
  Error(std::int32_t code, const std::string& message) : std::runtime_error(message), code_(code) {}
  std::int32_t code() const noexcept { return code_; }

 private:
  std::int32_t code_;
};

// Set to true by the caller to cancel; the engine only reads it.
using Cancellation = std::shared_ptr<std::atomic<bool>>;

inline Cancellation MakeCancellation() { return std::make_shared<std::atomic<bool>>(false); }

inline bool IsCancelled(const Cancellation& cancel) {
  return cancel && cancel->load(std::memory_order_relaxed);
}

// Throws Error 6 "Task cancelled" when the flag is set.
inline void ThrowIfCancelled(const Cancellation& cancel) {
  if (IsCancelled(cancel)) throw Error(6, "Task cancelled");
}

}  // namespace nxpdf::tools
