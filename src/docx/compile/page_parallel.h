// Work that is the same for every page and reads no other page, spread
// over threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace nxpdf::docx {

// Calls work(i) once for every i in [0, count), on up to `threads` threads
// (the calling thread among them; each runs under the calling thread's
// conversion guard). Returns once every call has returned; when calls
// throw, rethrows what the lowest i threw. Pages are taken in order, one at
// a time, so a slow page does not hold back the others.
void ForEachPageInParallel(std::size_t count, std::uint32_t threads, const std::function<void(std::size_t)>& work);

}  // namespace nxpdf::docx
