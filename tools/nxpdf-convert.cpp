// nxpdf-convert: converts one PDF to a Word document through the engine's
// public interface only.
//
//   nxpdf-convert [options] input.pdf [output.docx]
//
// The exit status is the engine's status value (0 on success).
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nxpdf.h"

namespace {

constexpr int kUsageStatus = NXPDF_INVALID_ARGUMENT;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: nxpdf-convert [options] input.pdf [output.docx]\n"
      "Converts a PDF to a Word document. Without output.docx the document is\n"
      "written beside the input, with the extension .docx.\n"
      "\n"
      "options:\n"
      "  --password TEXT        password of an encrypted PDF\n"
      "  --first-page N         first page to convert, counted from 1 (default 1)\n"
      "  --page-count N         number of pages to convert (default: to the end)\n"
      "  --threads N            page workers, 1 to 64 (default 1)\n"
      "  --memory-limit-mb N    memory limit in MiB, at least 1 (default 512)\n"
      "  --flow-mode MODE       keep (the source layout, default) or reflow\n"
      "  --diagnostics FILE     write the JSON diagnostics report to FILE\n"
      "  --font-folder DIR      loose .ttf and .otf fonts that may stand in for fonts\n"
      "                         the PDF does not embed\n"
      "  --font-pack DIR        a font pack: a folder with a fonts.manifest\n"
      "  --width-profile FILE   widths a Word renderer measured, to fit run widths to\n"
      "  --layout-feedback FILE where a Word renderer put the lines of an earlier output\n"
      "                         of this same PDF, to move them back to their source\n"
      "  --renderer HEX         fingerprint of that Word renderer (64 lower-case\n"
      "                         hexadecimal digits); needed with either file\n"
      "  --quiet                no progress bar and no warnings\n"
      "  --stage-times          print the seconds spent interpreting pages and the seconds\n"
      "                         after it (planning, compiling, writing), split into the\n"
      "                         document passes and the writing, and the writing into\n"
      "                         compiling and packaging (XML, ZIP), on standard error\n"
      "  --help                 this text\n"
      "\n"
      "The exit status is the engine's status: 0 success, 1 invalid argument,\n"
      "2 input/output, 3 malformed PDF, 4 incorrect password, 5 unsupported,\n"
      "6 limit exceeded, 7 cancelled, 8 internal error, 9 decryption failed.\n",
      out);
}

// The handle that Ctrl-C cancels. nxpdf_cancel is one atomic store, which a
// signal handler may make.
std::atomic<nxpdf_converter*> g_interruptible{nullptr};

void OnInterrupt(int) {
  if (nxpdf_converter* c = g_interruptible.load()) nxpdf_cancel(c);
  // A second SIGINT or SIGTERM ends the program at once, whatever the
  // engine is waiting on.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
}

const char* StageName(int stage) {
  switch (stage) {
    case NXPDF_STAGE_READING_INPUT: return "Reading input";
    case NXPDF_STAGE_OPENING_DOCUMENT: return "Opening document";
    case NXPDF_STAGE_INTERPRETING_PAGES: return "Interpreting pages";
    case NXPDF_STAGE_WRITING_DOCX: return "Writing DOCX";
    case NXPDF_STAGE_FINISHED: return "Finished";
    default: return "Working";
  }
}

struct ProgressBar {
  bool shown = false;
  bool visible = false;  // draw the bar
  // Stage clocks: interpretation starts with its first report and ends with
  // its last page; everything after it ends with the finished report, and
  // the writing reports split it into the document passes, compiling and
  // writing (XML, ZIP).
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> interpret_start, interpret_end, writing_start, compiled, finished;
  std::uint32_t pages = 0;
};

void TimeStages(ProgressBar& bar, int stage, std::uint32_t done, std::uint32_t total) {
  const auto now = ProgressBar::Clock::now();
  if (stage == NXPDF_STAGE_INTERPRETING_PAGES) {
    if (!bar.interpret_start) bar.interpret_start = now;
    if (done == total) {
      bar.interpret_end = now;
      bar.pages = total;
    }
  } else if (stage == NXPDF_STAGE_WRITING_DOCX) {
    if (!bar.writing_start) bar.writing_start = now;
    if (done == 1 && total == 2) bar.compiled = now;
  } else if (stage == NXPDF_STAGE_FINISHED) {
    bar.finished = now;
  }
}

int ShowProgress(int stage, std::uint32_t done, std::uint32_t total, void* user) {
  auto* bar = static_cast<ProgressBar*>(user);
  TimeStages(*bar, stage, done, total);
  if (!bar->visible) return 1;
  const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / total;
  const int width = 30;
  const int filled = static_cast<int>(fraction * width);
  std::fprintf(stderr, "\r%-18s [%.*s%*s] %u/%u %3d%%\033[K", StageName(stage), filled,
               "##############################", width - filled, "", done, total,
               static_cast<int>(fraction * 100.0));
  std::fflush(stderr);
  bar->shown = true;
  return 1;
}

bool ParseNumber(const char* text, std::uint64_t max, std::uint64_t* value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *value = v;
  return true;
}

std::string DefaultOutputPath(const std::string& input) {
  const std::size_t slash = input.find_last_of('/');
  const std::size_t dot = input.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
    return input.substr(0, dot) + ".docx";
  }
  return input + ".docx";
}

std::string Fetch(std::size_t (*getter)(nxpdf_converter*, char*, std::size_t), nxpdf_converter* c) {
  std::string text(getter(c, nullptr, 0), '\0');
  if (!text.empty()) getter(c, text.data(), text.size() + 1);
  return text;
}

// Overwrites a secret in place, in a way the compiler keeps.
void Wipe(char* text) {
  if (text == nullptr) return;
  volatile char* p = text;
  while (*p != '\0') *p++ = '\0';
}


// A path the program would write: absent, or a regular file other than the
// input. A rename over a device, FIFO or link would put a file in its place;
// over the input it would destroy the PDF. Sets `mode` to the permission
// bits of an existing target. Prints why and returns false when refused.
bool CheckWritablePath(const char* what, const std::string& path, const std::string& input, mode_t* mode) {
  struct stat target {};
  *mode = 0;
  if (::lstat(path.c_str(), &target) != 0) {
    if (errno == ENOENT) return true;
    std::fprintf(stderr, "nxpdf-convert: cannot inspect the %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    return false;
  }
  if (!S_ISREG(target.st_mode)) {
    std::fprintf(stderr, "nxpdf-convert: the %s %s exists and is not a regular file\n", what, path.c_str());
    return false;
  }
  struct stat source {};
  if (::stat(input.c_str(), &source) == 0 && source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
    std::fprintf(stderr, "nxpdf-convert: the %s %s is the input file\n", what, path.c_str());
    return false;
  }
  *mode = target.st_mode & 07777;
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A new empty file beside `target`, made here and nowhere else (never
// through a link, never over a file), with the permission bits of the file
// it will replace (`mode`, or the default under the umask when 0). Its name,
// or empty with errno set.
std::string CreateTemporaryBeside(const std::string& target, mode_t mode) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return {};
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".nxpdf-%016llx.part", static_cast<unsigned long long>(random));
    const std::string name = target + suffix;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    const bool ok = (mode == 0 || ::fchmod(fd, mode) == 0);
    const int error = errno;
    ::close(fd);
    if (!ok) {
      ::unlink(name.c_str());
      errno = error;
      return {};
    }
    return name;
  }
  errno = EEXIST;
  return {};
}

void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
}

// Writes the report the way the engine writes the package: a temporary file
// beside the target, synced, then renamed over it. Nothing is ever opened
// at the target itself, so a FIFO cannot block and a link is not followed.
bool WriteReport(const std::string& path, std::string_view text, mode_t mode) {
  const std::string temporary = CreateTemporaryBeside(path, mode);
  if (temporary.empty()) {
    std::fprintf(stderr, "nxpdf-convert: cannot create a temporary file for %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      ok = false;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  ok = ok && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    std::fprintf(stderr, "nxpdf-convert: cannot write %s: %s\n", path.c_str(), std::strerror(error));
    return false;
  }
  SyncFolderOf(path);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  nxpdf_options_v1 options;
  nxpdf_options_init(&options);
  char* password = nullptr;
  std::string flow_mode = "keep";
  std::string diagnostics_path;
  std::string font_folder;
  std::string font_pack;
  std::string width_profile;
  std::string layout_feedback;
  std::string renderer;
  bool quiet = false;
  bool stage_times = false;
  std::vector<std::string> paths;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "nxpdf-convert: %s needs a value\n", arg.c_str());
        std::exit(kUsageStatus);
      }
      return argv[++i];
    };
    auto number = [&](std::uint64_t min, std::uint64_t max) {
      const char* text = value();
      std::uint64_t v = 0;
      if (!ParseNumber(text, max, &v) || v < min) {
        std::fprintf(stderr, "nxpdf-convert: invalid value for %s: %s\n", arg.c_str(), text);
        std::exit(kUsageStatus);
      }
      return v;
    };
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    } else if (arg == "--password") {
      password = value();
    } else if (arg == "--first-page") {
      options.first_page = static_cast<std::uint32_t>(number(1, 4294967296ull) - 1);
    } else if (arg == "--page-count") {
      options.page_count = static_cast<std::uint32_t>(number(1, 4294967295ull));
    } else if (arg == "--threads") {
      options.threads = static_cast<std::uint32_t>(number(1, 64));
    } else if (arg == "--memory-limit-mb") {
      options.memory_limit = number(1, UINT64_MAX / 1048576) * 1048576;
    } else if (arg == "--flow-mode") {
      flow_mode = value();
      if (flow_mode != "keep" && flow_mode != "reflow") {
        std::fprintf(stderr, "nxpdf-convert: --flow-mode is keep or reflow\n");
        return kUsageStatus;
      }
    } else if (arg == "--diagnostics") {
      diagnostics_path = value();
    } else if (arg == "--font-folder") {
      font_folder = value();
    } else if (arg == "--font-pack") {
      font_pack = value();
    } else if (arg == "--width-profile") {
      width_profile = value();
    } else if (arg == "--layout-feedback") {
      layout_feedback = value();
    } else if (arg == "--renderer") {
      renderer = value();
    } else if (arg == "--quiet" || arg == "-q") {
      quiet = true;
    } else if (arg == "--stage-times") {
      stage_times = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "nxpdf-convert: unknown option %s\n", arg.c_str());
      PrintUsage(stderr);
      return kUsageStatus;
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty() || paths.size() > 2) {
    PrintUsage(stderr);
    return kUsageStatus;
  }
  // The engine takes a file only with the fingerprint of the renderer that
  // measured it; say which option is wrong rather than a bare status.
  if (!width_profile.empty() || !layout_feedback.empty() || !renderer.empty()) {
    const bool hex = renderer.size() == 64 && renderer.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (width_profile.empty() && layout_feedback.empty()) {
      std::fprintf(stderr, "nxpdf-convert: --renderer needs --width-profile or --layout-feedback\n");
      return kUsageStatus;
    }
    if (!hex) {
      std::fprintf(stderr,
                   "nxpdf-convert: --width-profile and --layout-feedback need --renderer with 64 lower-case "
                   "hexadecimal digits\n");
      return kUsageStatus;
    }
  }
  const std::string input = paths[0];
  const std::string output = paths.size() == 2 ? paths[1] : DefaultOutputPath(input);
  mode_t output_mode = 0;
  mode_t diagnostics_mode = 0;
  if (!CheckWritablePath("output", output, input, &output_mode) ||
      (!diagnostics_path.empty() && !CheckWritablePath("diagnostics file", diagnostics_path, input, &diagnostics_mode))) {
    return kUsageStatus;
  }
  if (!diagnostics_path.empty() && SameFile(diagnostics_path, output)) {
    std::fprintf(stderr, "nxpdf-convert: the diagnostics file and the output are the same file\n");
    return kUsageStatus;
  }

  ProgressBar bar;
  bar.visible = !quiet && isatty(STDERR_FILENO);
  if (bar.visible || stage_times) {
    options.progress = ShowProgress;
    options.user_data = &bar;
  }
  options.password = password;

  nxpdf_converter* converter = nullptr;
  nxpdf_status status = nxpdf_create(&options, &converter);
  // The engine keeps its own copy; the one in our arguments (visible to
  // other users in the process list while it lives) goes now.
  Wipe(password);
  options.password = nullptr;
  if (status != NXPDF_OK) {
    std::fprintf(stderr, "nxpdf-convert: invalid options (status %d)\n", status);
    return status;
  }
  if (status == NXPDF_OK && flow_mode == "reflow") status = nxpdf_set_text_flow_mode(converter, 1);
  if (status == NXPDF_OK && !diagnostics_path.empty()) status = nxpdf_set_diagnostics_enabled(converter, 1);
  if (status == NXPDF_OK && !width_profile.empty()) {
    status = nxpdf_set_word_width_profile(converter, width_profile.c_str(), renderer.c_str());
  }
  if (status == NXPDF_OK && !layout_feedback.empty()) {
    status = nxpdf_set_word_layout_feedback(converter, layout_feedback.c_str(), renderer.c_str());
  }
  if (status == NXPDF_OK && (!font_folder.empty() || !font_pack.empty())) {
    status = nxpdf_set_font_resources(converter, font_folder.c_str(), font_pack.c_str());
  }

  std::string staged;
  if (status == NXPDF_OK) {
    g_interruptible.store(converter);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // With a report the package goes to a file of our own beside the
    // output first, and is published only after the report is on the disk:
    // a report that cannot be written leaves the output as it was.
    if (!diagnostics_path.empty()) {
      staged = CreateTemporaryBeside(output, output_mode);
      if (staged.empty()) {
        std::fprintf(stderr, "nxpdf-convert: cannot create a temporary file for %s: %s\n", output.c_str(),
                     std::strerror(errno));
        status = NXPDF_IO_ERROR;
      }
    }
    if (status == NXPDF_OK) {
      status = nxpdf_convert_file(converter, input.c_str(), staged.empty() ? output.c_str() : staged.c_str());
    }
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    g_interruptible.store(nullptr);
  }
  if (bar.shown) std::fputc('\n', stderr);

  if (!quiet) {
    for (std::uint32_t i = 0;; ++i) {
      const std::size_t length = nxpdf_get_warning(converter, i, nullptr, 0);
      if (length == 0) break;
      std::string warning(length, '\0');
      nxpdf_get_warning(converter, i, warning.data(), length + 1);
      std::fprintf(stderr, "warning: %s\n", warning.c_str());
    }
  }
  if (status != NXPDF_OK) {
    const std::string error = Fetch(nxpdf_get_last_error, converter);
    std::fprintf(stderr, "nxpdf-convert: %s (status %d)\n",
                 error.empty() ? "conversion failed" : error.c_str(), status);
  } else {
    // An empty report was dropped for the memory limit (a warning says so):
    // no file is better than one that is not JSON.
    const std::string diagnostics =
        diagnostics_path.empty() ? std::string() : Fetch(nxpdf_get_diagnostics, converter);
    if (!diagnostics.empty() && !WriteReport(diagnostics_path, diagnostics, diagnostics_mode)) {
      status = NXPDF_IO_ERROR;
    }
    if (status == NXPDF_OK && !staged.empty()) {
      if (::rename(staged.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "nxpdf-convert: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
        status = NXPDF_IO_ERROR;
      } else {
        SyncFolderOf(output);
        staged.clear();
      }
    }
    nxpdf_report report{};
    report.struct_size = sizeof report;
    report.version = 1;
    if (!quiet && status == NXPDF_OK && nxpdf_get_report(converter, &report) == NXPDF_OK) {
      std::fprintf(stderr, "%s: %u of %u pages, %u warnings, %llu bytes\n", output.c_str(), report.converted_pages,
                   report.pdf_pages, report.warnings, static_cast<unsigned long long>(report.docx_bytes));
    }
  }
  if (!staged.empty()) ::unlink(staged.c_str());
  if (stage_times && status == NXPDF_OK && bar.interpret_start && bar.interpret_end && bar.writing_start &&
      bar.finished) {
    const auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    // The split comes last so that readers of the first fields keep working.
    // write = compile + package (the parts' XML and the ZIP).
    const auto compiled = bar.compiled.value_or(*bar.writing_start);
    std::fprintf(stderr,
                 "stage-times: pages %u interpret %.6f after %.6f passes %.6f write %.6f compile %.6f package %.6f\n",
                 bar.pages, seconds(*bar.interpret_start, *bar.interpret_end),
                 seconds(*bar.interpret_end, *bar.finished), seconds(*bar.interpret_end, *bar.writing_start),
                 seconds(*bar.writing_start, *bar.finished), seconds(*bar.writing_start, compiled),
                 seconds(compiled, *bar.finished));
  }
  nxpdf_destroy(converter);
  return status;
}
