/*
 * Parses the command words, fills a queue with the PDFs, starts the service and polls it until the
 * run ends; the last snapshot then gives one result line per job. A failed check before the start
 * returns 1, with a message or the usage text on the error stream. The password moves from a raw
 * buffer through a UTF-8 string to a wide string, and each of these is wiped once the next step is
 * done with it. SignalGate turns Ctrl-C into a value the polling loop reads.
 */
#include "desk/convert_command.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string_view>
#include <vector>

#include "desk/conversion_queue.h"
#include "desk/conversion_service.h"
#include "desk/desk_text.h"

namespace nxdesk {

namespace fs = std::filesystem;

namespace {

// As long as the password edit of the window allows, with room for
// multi-byte characters.
constexpr std::size_t kMaxPasswordBytes = 1024;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: nxdesk-convert [--out DIR] [--password-stdin] PDF...\n"
      "Converts PDF files one after another into Word documents, beside each PDF or\n"
      "into DIR. An existing file is never replaced: the document then gets the\n"
      "first free name \"name (n).docx\".\n"
      "\n"
      "  --out DIR          write every Word document into DIR (created when missing)\n"
      "  --password-stdin   read the password of the PDFs from the first line of\n"
      "                     standard input; it is used for every file\n"
      "  --help             this text\n"
      "\n"
      "Progress goes to standard error, then one line per file to standard output:\n"
      "status, TAB, PDF path, TAB, the Word document or the reason it failed\n"
      "(control characters in paths and messages are printed as spaces).\n"
      "Ctrl-C cancels the run; documents already finished are kept. The exit status\n"
      "is 0 when every file was converted, else 1.\n",
      out);
}

// One line of text: every control character becomes one space.
std::string OneLine(wstring_view text) {
  wstring line;
  line.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x20 || c == 0x7F) {
      // A run of control characters, or one after a space, adds no further space: "a", TAB, LF,
      // "b" gives "a b". No TAB or line break survives, so a result line keeps its three fields.
      if (line.empty() || line.back() != u' ') line.push_back(u' ');
    } else {
      line.push_back(c);
    }
  }
  return WideToUtf8(line);
}

// Reads the first line of fd into a buffer that is wiped whatever happens;
// false when it is too long or unreadable.
bool ReadPasswordLine(int fd, std::string& password) {
  char buffer[kMaxPasswordBytes + 1];
  std::size_t length = 0;
  bool ok = true;
  while (true) {
    // The buffer has one byte more than the limit, for the line end. After 1024 password bytes the
    // next read may still bring the newline and pass; if it brings another character, length
    // reaches 1025 and the line is refused.
    if (length == sizeof buffer) {
      ok = false;
      break;
    }
    const ssize_t got = ::read(fd, buffer + length, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      break;
    }
    // At end of input nothing was stored in buffer[length], so got is tested first. A last line
    // without a newline still counts, and no input at all gives an empty password.
    if (got == 0 || buffer[length] == '\n') break;
    ++length;
  }
  if (ok && length > 0 && buffer[length - 1] == '\r') --length;
  if (ok) {
    password.reserve(length);
    password.assign(buffer, length);
  }
  explicit_bzero(buffer, sizeof buffer);
  return ok;
}

// Blocks Ctrl-C and termination while the run goes, so that they wait for
// the progress loop instead of ending the process with a document half
// written; the worker thread inherits the mask.
class SignalGate {
 public:
  SignalGate() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  SignalGate(const SignalGate&) = delete;
  SignalGate& operator=(const SignalGate&) = delete;
  ~SignalGate() {
    // A signal still pending would act as soon as it is unblocked.
    const timespec zero{0, 0};
    while (sigtimedwait(&set_, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  // Waits up to 100 ms; true when Ctrl-C or termination came.
  bool WaitForStop() const {
    const timespec tick{0, 100'000'000};
    // Takes the pending signal and returns its number; a timeout gives -1 and so false. This wait
    // also paces the polling loop, at about ten rounds a second.
    return sigtimedwait(&set_, nullptr, &tick) > 0;
  }

 private:
  sigset_t set_;
  sigset_t previous_;
};

}  // namespace

int RunConvertCommand(std::span<const std::string> args, int passwordFd, std::FILE* out, std::FILE* err) {
  std::vector<std::string> pdfs;
  std::string outDir;
  bool hasOutDir = false;
  bool passwordFromStdin = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      pdfs.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      PrintUsage(out);
      return 0;
    } else if (arg == "--password-stdin") {
      passwordFromStdin = true;
    } else if (arg == "--out" && i + 1 < args.size()) {
      outDir = args[++i];
      hasOutDir = true;
    } else if (arg.starts_with("--out=")) {
      // The prefix is 6 characters long, so "--out=docs" gives "docs". "--out=" gives an empty
      // folder, which is refused after the loop because hasOutDir is set.
      outDir = arg.substr(6);
      hasOutDir = true;
    } else {
      std::fprintf(err, "nxdesk-convert: unknown option or missing value: %s\n", arg.c_str());
      PrintUsage(err);
      return 1;
    }
  }
  if (pdfs.empty()) {
    PrintUsage(err);
    return 1;
  }

  ConversionQueue queue;
  if (hasOutDir) {
    std::error_code ec;
    const fs::path folder = outDir.empty() ? fs::path() : fs::absolute(outDir, ec);
    // The full path is checked, not just outDir, because a relative folder also brings in the
    // working directory and FromPath needs UTF-8 throughout.
    if (outDir.empty() || ec || !IsUtf8(folder.native())) {
      std::fprintf(err, "nxdesk-convert: the output folder is not a usable UTF-8 path\n");
      return 1;
    }
    queue.ChooseOutputFolder(FromPath(folder));
  }

  wstring password;
  if (passwordFromStdin) {
    std::string bytes;
    const bool read = ReadPasswordLine(passwordFd, bytes);
    const bool utf8 = read && IsUtf8(bytes);
    if (utf8) password = Utf8ToWide(bytes);
    WipeSecret(bytes);
    if (!utf8) {
      std::fprintf(err, "nxdesk-convert: the password line is unreadable, too long or not UTF-8\n");
      return 1;
    }
  }

  const AddOutcome added = queue.AddFiles(pdfs);
  // verdicts[i] belongs to pdfs[i]. A duplicate is only reported, while an invalid file also makes
  // the exit status 1, through added.invalid.
  for (std::size_t i = 0; i < added.verdicts.size(); ++i) {
    if (added.verdicts[i] == AddVerdict::Added) continue;
    const char* what = added.verdicts[i] == AddVerdict::Duplicate ? "跳过：重复文件" : "跳过：无效文件";
    std::fprintf(err, "%s\t%s\n", what, OneLine(Utf8ToWide(pdfs[i])).c_str());
  }
  // The jobs are built after the output names are planned. When no job results, PlanError tells a
  // failed plan from an empty list.
  queue.RefreshOutputPaths();
  const std::vector<ConversionJob> jobs = queue.BuildJobs();
  if (jobs.empty()) {
    WipeSecret(password);
    if (!queue.PlanError().empty()) std::fprintf(err, "%s\n", OneLine(queue.PlanError()).c_str());
    else std::fprintf(err, "nxdesk-convert: no PDF file to convert\n");
    return 1;
  }

  // Built before the service, so that the worker starts with both signals blocked, and destroyed
  // after it, so that they stay blocked until the service is gone.
  SignalGate signals;
  ConversionService service;
  try {
    const ConversionRequest request(queue.OutputFolder(), password);
    WipeSecret(password);
    service.Start(jobs, request);
  } catch (const std::exception& error) {
    WipeSecret(password);
    std::fprintf(err, "无法开始转换：%s\n", error.what());
    return 1;
  }
  queue.SetBusy(true);
  queue.MarkRunStarted();

  const bool live = ::isatty(::fileno(err)) == 1;
  int shownPercent = -1;
  bool cancelling = false;
  std::vector<ConversionJob> snapshot;
  while (true) {
    // A second Ctrl-C is taken but changes nothing. The loop goes on after Cancel until the
    // service reports its end.
    if (signals.WaitForStop() && !cancelling) {
      service.Cancel();
      cancelling = true;
      std::fprintf(err, "%s正在取消…\n", live ? "\n" : "");
    }
    // Asked before the snapshot is taken: once it says finished, the snapshot that follows is the
    // final one, and the result lines are printed from it.
    const bool finished = service.TryFinish();
    snapshot = service.Snapshot();
    const int percent = queue.ApplySnapshot(snapshot);
    if (percent != shownPercent) {
      shownPercent = percent;
      const std::string text = WideToUtf8(ConversionQueue::ProgressText(snapshot.size(), percent));
      std::fprintf(err, live ? "\r%s" : "%s\n", text.c_str());
      std::fflush(err);
    }
    if (finished) break;
  }
  if (live) std::fputc('\n', err);
  queue.SetBusy(false);

  bool allDone = added.invalid == 0;
  for (const ConversionJob& job : snapshot) {
    wstring detail;
    if (job.status == JobStatus::Done) {
      detail = job.outputPath;
    } else {
      allDone = false;
      // The job's own message comes first; without one, a cancelled job gets the cancel text and
      // any other job the internal-error text.
      detail = !job.resultMessage.empty()               ? job.resultMessage
               : job.status == JobStatus::Cancelled ? ConversionErrorText(NXPDF_CANCELLED)
                                                    : ConversionErrorText(NXPDF_INTERNAL_ERROR);
    }
    std::fprintf(out, "%s\t%s\t%s\n", OneLine(ConversionStatusText(job.status)).c_str(),
                 OneLine(job.sourcePath).c_str(), OneLine(detail).c_str());
  }
  std::fflush(out);
  return allDone ? 0 : 1;
}

}  // namespace nxdesk
