#pragma once

// Fixtures of the PDF tools' tests: hand-written PDFs, a scratch folder,
// outside programs (qpdf, pdftoppm) run with an argv, and a renderer that
// plays a script of slices.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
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

}  // namespace nxpdf::tools::testing
