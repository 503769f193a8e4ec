// Preloaded into nxpdf-convert by scripts/zlib-share.sh: adds up the time
// spent in zlib's deflate (the package entries) and compress2 (the PNG
// pictures), and prints the two sums on standard error when the process
// ends. It calls the real functions, so the
// conversion and its output are unchanged.
//
//   g++ -O2 -shared -fPIC tools/zlib-time-shim.cpp -o zlib-time-shim.so -ldl
#include <dlfcn.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace {

std::atomic<std::int64_t> g_deflate_ns{0}, g_compress_ns{0};
// compress2 deflates through the exported deflate, which lands here too; its
// time belongs to the PNG sum only.
thread_local bool t_inside_compress = false;

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Report {
  ~Report() {
    std::fprintf(stderr, "zlib-times: deflate %.6f compress2 %.6f\n", static_cast<double>(g_deflate_ns.load()) * 1e-9,
                 static_cast<double>(g_compress_ns.load()) * 1e-9);
  }
} g_report;

}  // namespace

extern "C" int deflate(z_streamp stream, int flush) {
  static const auto real = Real<int (*)(z_streamp, int)>("deflate");
  if (t_inside_compress) return real(stream, flush);
  const std::int64_t start = Now();
  const int status = real(stream, flush);
  g_deflate_ns += Now() - start;
  return status;
}

extern "C" int compress2(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len, int level) {
  static const auto real = Real<int (*)(Bytef*, uLongf*, const Bytef*, uLong, int)>("compress2");
  const std::int64_t start = Now();
  t_inside_compress = true;
  const int status = real(dest, dest_len, source, source_len, level);
  t_inside_compress = false;
  g_compress_ns += Now() - start;
  return status;
}
