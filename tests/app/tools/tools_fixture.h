#pragma once

// Fixtures of the PDF tools' tests: hand-written PDFs, a scratch folder,
// outside programs (qpdf, pdftoppm) run with an argv, a renderer that
// plays a script of slices, and what a real renderer is given: bytes in
// memory, a pause query and a page of pixels.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "tools/backend.h"

namespace nxpdf::tools::testing {

// A folder of its own under the system's temporary folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A PDF from object bodies: objects[i] is object i + 1, the catalog is 1.
// `base` bytes of something else may stand before it in the file; the
// offsets then count from the file's start.
std::string MakePdf(const std::vector<std::string>& objects, const std::string& trailer_extra = "",
                    std::uint64_t base = 0);
// A PDF of `count` pages, each `width` × `height` points, page i showing
// the text "Page i+1" and a filled square at a place of its own.
std::string MakePagesPdf(int count, double width = 200, double height = 300, const std::string& page_extra = "");
// A PNG of straight RGBA samples, rows from the top, written by libpng.
std::string PngRgba(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

struct ProgramResult {
  int exit_code = -1;
  std::string output;  // standard output
};
// Runs a program found on PATH with the arguments; exit -1 when it cannot run.
ProgramResult RunProgram(const std::vector<std::string>& argv);
bool HaveProgram(const std::string& name);
// qpdf --show-npages; -1 when qpdf fails.
int QpdfPageCount(const std::filesystem::path& pdf);

// One page render as the fake renderer saw it.
struct FakeStart {
  backend::RenderRequest request;
  int continues = 0;
  int pauses_asked_true = 0;  // the pause query said stop
};

// Each render plays `script`: one status per Continue call (the last one
// repeats). Before each slice it calls `on_slice` (with the slice number
// from 1), which may set a cancel flag; each slice paints pixel (0, 0)
// black and asks the pause query once, counting its "stop" answers.
class FakeRenderer final : public backend::Renderer {
 public:
  struct Shared {
    std::mutex mutex;
    std::vector<backend::RenderStatus> script{backend::RenderStatus::kDone};
    std::function<void(int slice)> on_slice;
    std::vector<FakeStart> starts;
    bool fail_start = false;
  };
  explicit FakeRenderer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::unique_ptr<backend::PageRendering> Start(const backend::RenderRequest& request) override;

 private:
  std::shared_ptr<Shared> shared_;
};

// Installs fake renderers for every document opened while it lives.
class FakeRendererScope {
 public:
  FakeRendererScope();
  ~FakeRendererScope();
  FakeRenderer::Shared& shared() { return *shared_; }
  // Called inside document opening, after the file was read.
  std::function<void()> on_open;
  std::vector<std::string> passwords_seen;

 private:
  std::shared_ptr<FakeRenderer::Shared> shared_;
  backend::RendererFactory previous_;
};

// A render source over bytes in memory; it counts the reads asked of it and
// calls on_read after each one it served.
class MemorySource final : public backend::RenderSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  explicit MemorySource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes.begin(), bytes.end()) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    ++reads;
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    if (on_read) on_read();
    return true;
  }
  mutable int reads = 0;
  std::function<void()> on_read;

 private:
  std::string bytes_;
};

// A pause query that always gives one answer and counts how often it was asked.
class AnswerPause final : public backend::RenderPause {
 public:
  explicit AnswerPause(bool answer) : answer_(answer) {}
  bool ShouldPause() override {
    ++asked;
    return answer_;
  }
  int asked = 0;

 private:
  bool answer_;
};

// White BGRA pixels of width × height for a page box of box_w × box_h
// points at the origin (an empty box leaves the request's default).
struct RenderTarget {
  std::vector<std::uint8_t> pixels;
  backend::RenderRequest request;
  RenderTarget(std::uint32_t width, std::uint32_t height, const std::atomic<bool>* cancel, double box_w = 0,
               double box_h = 0)
      : pixels(std::size_t{width} * height * 4, 255) {
    request.width = width;
    request.height = height;
    request.stride = width * 4;
    request.pixels = pixels.data();
    request.cancel_flag = cancel;
    request.box[2] = box_w;
    request.box[3] = box_h;
  }
  int Blue(std::uint32_t x, std::uint32_t y) const { return pixels[(std::size_t{y} * request.width + x) * 4]; }
};

}  // namespace nxpdf::tools::testing
