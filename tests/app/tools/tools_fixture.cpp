/*
 * Builds PDFs and PNGs in memory, runs outside programs for their output, and puts a scripted
 * renderer in the backend's place. MakePagesPdf composes object bodies and hands them to MakePdf,
 * which numbers them and works out the byte offsets. HaveProgram and QpdfPageCount go through
 * RunProgram and judge by its exit code. The fake renderer's parts share one mutex-guarded state:
 * the scope creates it and installs a factory, Start appends an entry to it, and each rendering
 * updates its own entry.
 */
#include "tools_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <png.h>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace nxpdf::tools::testing {

ScratchDir::ScratchDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("nxpdf-tools-test-" + std::to_string(::getpid()) + "-" +
                                                    std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports failure instead of throwing, which in a destructor would
  // end the test process.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string MakePdf(const std::vector<std::string>& objects, const std::string& trailer_extra, std::uint64_t base) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::uint64_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the body is appended, so it points at the "N 0 obj" line. The header is 15
    // bytes: object 1 lands at 15 with base 0, at 115 with base 100.
    offsets.push_back(base + out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::uint64_t xref = base + out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::uint64_t offset : offsets) {
    char line[32];
    // A cross-reference entry is exactly 20 bytes, because readers find entry N by multiplication;
    // the space before the newline counts.
    std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer_extra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string MakePagesPdf(int count, double width, double height, const std::string& page_extra) {
  // 1 catalog, 2 pages, 3 font, then a page and its content per page.
  std::vector<std::string> objects;
  std::string kids;
  // Page i is object 4 + 2i and its content 5 + 2i, so two pages give "4 0 R 6 0 R ". The pushes
  // below must keep this order.
  for (int i = 0; i < count; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  char size[64];
  std::snprintf(size, sizeof size, "%g %g", width, height);
  for (int i = 0; i < count; ++i) {
    // The square's x stays within 10..159: page index 11 puts it at 153, index 12 wraps to 16.
    std::string content = "BT /F1 24 Tf 20 " + std::to_string(static_cast<int>(height) - 40) + " Td (Page " +
                          std::to_string(i + 1) + ") Tj ET 0.8 0.1 0.1 rg " + std::to_string(10 + (i * 13) % 150) +
                          " 40 30 30 re f";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::string(size) +
                      "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * i) + " 0 R " +
                      page_extra + " >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return MakePdf(objects);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ProgramResult RunProgram(const std::vector<std::string>& argv) {
  ProgramResult result;
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy dup2 makes as its standard
  // output stays open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return result;
  }
  // The pipe is drained before waiting, since a child with more output than the pipe holds would
  // block and never exit. End of file arrives only because the parent closed its own write end.
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal reports -1, the same as one that never started.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool HaveProgram(const std::string& name) {
  return RunProgram({"sh", "-c", "command -v " + name + " >/dev/null"}).exit_code == 0;
}

int QpdfPageCount(const std::filesystem::path& pdf) {
  ProgramResult r = RunProgram({"qpdf", "--show-npages", pdf.string()});
  // qpdf exits with 3 when it succeeded with warnings, so the count is still printed.
  if (r.exit_code != 0 && r.exit_code != 3) return -1;
  return std::stoi(r.output);
}

std::string PngRgba(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // A null buffer makes libpng only compute the size; the second call writes. Row stride 0 means
  // packed rows, so rgba must hold w * h * 4 bytes.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) throw std::runtime_error("cannot write PNG");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) throw std::runtime_error("cannot write PNG");
  out.resize(size);
  return out;
}

namespace {

// Keeps an index, not a pointer, because a later Start may reallocate the list of entries. Shared
// ownership lets it outlive its renderer.
class FakeRendering final : public backend::PageRendering {
 public:
  FakeRendering(std::shared_ptr<FakeRenderer::Shared> shared, std::size_t index, backend::RenderRequest request)
      : shared_(std::move(shared)), index_(index), request_(request) {}
  backend::RenderStatus Continue(backend::RenderPause& pause) override {
    int slice;
    std::function<void(int)> hook;
    backend::RenderStatus status;
    {
      std::lock_guard lock(shared_->mutex);
      slice = ++shared_->starts[index_].continues;
      // Copied under the lock and called after it is released, so the hook may itself lock the
      // shared state.
      hook = shared_->on_slice;
      const auto& script = shared_->script;
      // With a script of two statuses, slice 1 takes the first, slices 2 and up the second. The
      // script must not be empty.
      status = script[std::min<std::size_t>(static_cast<std::size_t>(slice - 1), script.size() - 1)];
    }
    if (hook) hook(slice);
    // Drawing: the first pixel goes black.
    request_.pixels[0] = request_.pixels[1] = request_.pixels[2] = 0;
    // The answer is only counted; the status was already chosen from the script.
    if (pause.ShouldPause()) {
      std::lock_guard lock(shared_->mutex);
      ++shared_->starts[index_].pauses_asked_true;
    }
    return status;
  }

 private:
  std::shared_ptr<FakeRenderer::Shared> shared_;
  std::size_t index_;
  backend::RenderRequest request_;
};

}  // namespace

std::unique_ptr<backend::PageRendering> FakeRenderer::Start(const backend::RenderRequest& request) {
  std::lock_guard lock(shared_->mutex);
  // A refused start leaves no entry behind.
  if (shared_->fail_start) return nullptr;
  shared_->starts.push_back({request, 0});
  return std::make_unique<FakeRendering>(shared_, shared_->starts.size() - 1, request);
}

FakeRendererScope::FakeRendererScope() : shared_(std::make_shared<FakeRenderer::Shared>()) {
  // The factory captures this scope by address, so documents must be opened while it lives. The
  // previous factory is kept for the destructor, so nested scopes must end in reverse order.
  previous_ = backend::SetRendererFactory(
      [this, shared = shared_](const backend::RenderSource&, std::span<const std::uint8_t> password)
          -> std::unique_ptr<backend::Renderer> {
        passwords_seen.emplace_back(password.begin(), password.end());
        if (on_open) on_open();
        return std::make_unique<FakeRenderer>(shared);
      });
}

FakeRendererScope::~FakeRendererScope() { backend::SetRendererFactory(previous_); }

}  // namespace nxpdf::tools::testing
