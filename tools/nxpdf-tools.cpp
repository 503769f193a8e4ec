// A command-line harness over the PDF tools engine: merge PDFs and
// pictures, extract or delete pages, join pictures, render one page.
//
//   nxpdf-tools [--password P | --password-stdin] [--allow-encrypted]
//               [--allow-unsigned] VERB ...
//     merge OUT IN...          every page of each PDF or picture, in order
//     extract IN PAGES OUT     the pages listed, in the order listed
//     delete IN PAGES OUT      the pages not listed
//     images OUT PICTURE...    one page per JPG or PNG picture
//     render IN PAGE OUT.png [MAX_WIDTH MAX_HEIGHT]
//     thumbnails IN...         times a 224 × 280 render of every page, with
//                              forms (a measurement, not a tool)
//   PAGES counts from 1: "2,4-6".
//
// Prints each published path. Exit status: 0 done, 2 usage, 10 + the code
// of an engine error (16 also when Ctrl-C cancelled the work), 19 when the
// export stopped with an error message.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image/encoded_image.h"
#include "tools/export.h"
#include "tools/page_model.h"
#include "tools/tools.h"

namespace {

using namespace nxpdf::tools;

constexpr int kUsage = 2;
// Equal to the 10 + 6 that main returns for an Error with code 6, so the two outcomes share one
// exit status.
constexpr int kCancelledReport = 16;
// Also the status of thumbnails when not one page could be timed.
constexpr int kReportError = 19;

// A signal handler gets no context argument, so it reaches the running work's cancellation flag
// through this global. Null until Run sets it.
std::atomic<bool>* interrupt_flag = nullptr;

extern "C" void OnInterrupt(int) {
  // A lock-free atomic store is safe in a signal handler.
  if (interrupt_flag) interrupt_flag->store(true);
}

// Returns the usage status so that a caller can print and leave in one statement, as in return
// Usage("...").
int Usage(const char* why = nullptr) {
  if (why) std::cerr << "nxpdf-tools: " << why << "\n";
  std::cerr << "usage: nxpdf-tools [--password P | --password-stdin] [--allow-encrypted] [--allow-unsigned] VERB ...\n"
               "  merge OUT IN...\n  extract IN PAGES OUT\n  delete IN PAGES OUT\n  images OUT PICTURE...\n"
               "  render IN PAGE OUT.png [MAX_WIDTH MAX_HEIGHT]\n  thumbnails IN...\n"
               "PAGES counts from 1, as in 2,4-6\n";
  return kUsage;
}

// Accepts plain decimal digits for 1 to 4294967295; an empty text, a sign, a space or zero gives
// nullopt.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  // Ten digits make at most 9999999999, which a 64-bit value holds, so the sum below cannot
  // overflow before the range check.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value == 0 || value > 0xffffffffu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// "2,4-6" into page indices from 0: 1, 3, 4, 5.
std::optional<std::vector<std::uint32_t>> ParsePages(std::string_view text) {
  std::vector<std::uint32_t> pages;
  while (true) {
    // Each turn takes the item before the next comma. A doubled or trailing comma leaves an empty
    // item, which ParseNumber rejects, so "2," fails as a whole.
    auto comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    auto dash = item.find('-');
    auto first = ParseNumber(item.substr(0, dash));
    // A lone number is a range of one page. The split is at the first dash, so "3-", "-3" and
    // "1-2-3" each leave a half that is not a number.
    auto last = dash == std::string_view::npos ? first : ParseNumber(item.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    // The difference is one less than the pages the item adds, so a list may reach exactly
    // 1000000: "1-1000000" gives 0 + 999999 and passes. Checked before the loop, so a huge range
    // allocates nothing.
    if (pages.size() + (*last - *first) >= 1000000) return std::nullopt;
    // The counter is 64-bit because the last page may be 4294967295; a 32-bit one would wrap to 0
    // and the loop would not end. Repeated pages are kept as listed.
    for (std::uint64_t p = *first; p <= *last; ++p) pages.push_back(static_cast<std::uint32_t>(p - 1));
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return pages;
}

// Paths already published and warnings are printed first, whatever the outcome. Cancellation is
// tested before the error message, so it decides the status when both are set.
int ReportResult(const ExportReport& report) {
  for (const auto& path : report.outputs) std::cout << path.string() << "\n";
  for (const auto& warning : report.warnings) std::cerr << "nxpdf-tools: warning: " << warning << "\n";
  if (report.cancelled) {
    std::cerr << "nxpdf-tools: cancelled\n";
    return kCancelledReport;
  }
  if (!report.error_message.empty()) {
    std::cerr << "nxpdf-tools: " << report.error_message << "\n";
    return kReportError;
  }
  return 0;
}

// Writes a rendered page as a PNG under a name that must not exist yet.
void WritePng(const Bitmap& bitmap, const std::string& path) {
  std::vector<std::uint8_t> rgba(bitmap.pixels.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    // The bitmap holds blue, green, red, alpha and the encoder is given red first, so bytes 0 and
    // 2 of each pixel change places.
    rgba[i] = bitmap.pixels[i + 2];
    rgba[i + 1] = bitmap.pixels[i + 1];
    rgba[i + 2] = bitmap.pixels[i];
    rgba[i + 3] = bitmap.pixels[i + 3];
  }
  auto png = nxpdf::pdf::EncodePng(bitmap.width, bitmap.height, 4, rgba, std::uint64_t{1} << 32);
  if (!png) throw Error(5, "Cannot encode the PNG picture");
  // O_EXCL makes creation and the test for an existing name one step, so a file already there is
  // not overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw Error(4, "Cannot write " + path + ": " + std::strerror(errno));
  const std::uint8_t* data = png->data();
  std::size_t left = png->size();
  while (left > 0) {
    // One call may write less than asked, hence the loop. An interrupted call is repeated; a
    // return of 0 counts as failure, since it would otherwise loop without progress.
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(path.c_str());
      throw Error(4, "Cannot write " + path);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) throw Error(4, "Cannot write " + path);
  std::cout << path << "\n";
}

int Run(int argc, char** argv) {
  std::string password;
  bool allow_encrypted = false, allow_unsigned = false;
  int i = 1;
  // Options end at the first argument without a leading "--"; anything after the verb belongs to
  // the verb. "--password" as the last argument has no value and is reported as unknown.
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    std::string_view option = argv[i];
    if (option == "--password" && i + 1 < argc) {
      password = argv[++i];
    } else if (option == "--password-stdin") {
      // Kept off the command line, where other users could read it.
      std::getline(std::cin, password);
    } else if (option == "--allow-encrypted") {
      allow_encrypted = true;
    } else if (option == "--allow-unsigned") {
      allow_unsigned = true;
    } else {
      return Usage("unknown option");
    }
  }
  if (i >= argc) return Usage();
  std::string verb = argv[i++];
  std::vector<std::string> args(argv + i, argv + argc);

  Cancellation cancel = MakeCancellation();
  // Set before the handler is installed, so the first Ctrl-C it catches already finds the flag.
  interrupt_flag = cancel.get();
  std::signal(SIGINT, OnInterrupt);
  Tools tools;
  // A file named twice is opened once: its pages then repeat within the
  // output, sharing their contents instead of copying them again.
  std::map<std::filesystem::path, SessionInfo> opened;
  auto open = [&](const std::string& path) {
    std::error_code ec;
    // Different spellings such as "a.pdf" and "./a.pdf" get one key. If the path cannot be
    // resolved, the text as given is the key.
    std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
    if (ec) key = path;
    if (auto found = opened.find(key); found != opened.end()) return found->second;
    // The same password is tried for every file. An open that throws stores nothing in the map.
    SessionInfo info = tools.Open(path, password, cancel).get();
    opened.emplace(key, info);
    return info;
  };

  ExportPlan plan;
  plan.allow_encrypted = allow_encrypted;
  plan.allow_unsigned = allow_unsigned;
  if (verb == "merge" || verb == "images") {
    if (args.size() < 2) return Usage();
    ExportOutput output{args[0], {}};
    for (std::size_t k = 1; k < args.size(); ++k) {
      if (verb == "images" && !backend::IsImagePath(args[k])) return Usage("images takes JPG and PNG pictures");
      SessionInfo info = open(args[k]);
      // A fresh order for each input; its references are appended to the one output, which keeps
      // the inputs in command-line order.
      PageOrder order;
      order.AppendSource(info.session, info.page_count);
      for (const PageRef& ref : order.ToPageRefs()) output.pages.push_back(ref);
    }
    plan.outputs.push_back(std::move(output));
  } else if (verb == "extract" || verb == "delete") {
    if (args.size() != 3) return Usage();
    auto pages = ParsePages(args[1]);
    if (!pages) return Usage("pages are numbers from 1 such as 2,4-6");
    SessionInfo info = open(args[0]);
    if (verb == "extract") {
      plan.outputs.push_back(MakeExportOutput(info.session, *pages, args[2]));
    } else {
      PageSelection selection(info.page_count);
      for (std::uint32_t page : *pages) {
        if (page >= info.page_count) return Usage("a page to delete is not in the document");
        // A refused removal is passed over while two or more pages are kept, and is an error below
        // that.
        if (!selection.RemovePage(page) && selection.kept().size() < 2) return Usage("at least one page must stay");
      }
      plan.outputs.push_back(MakeExportOutput(info.session, selection.kept(), args[2]));
    }
  } else if (verb == "render") {
    if (args.size() != 3 && args.size() != 5) return Usage();
    auto page = ParseNumber(args[1]);
    RenderOptions options{1024, 1024, 0, true};
    if (args.size() == 5) {
      auto w = ParseNumber(args[3]), h = ParseNumber(args[4]);
      // The upper limit also keeps both values within the signed 32-bit fields they are cast to.
      if (!w || !h || *w > 8192 || *h > 8192) return Usage("the box is 1..8192 pixels each way");
      options.max_width = static_cast<std::int32_t>(*w);
      options.max_height = static_cast<std::int32_t>(*h);
    }
    if (!page) return Usage("pages count from 1");
    SessionInfo info = open(args[0]);
    auto bitmap = tools.Render(info.session, *page - 1, options, cancel).get();
    WritePng(*bitmap, args[2]);
    return 0;
  } else if (verb == "thumbnails") {
    if (args.empty()) return Usage();
    std::vector<double> times;
    std::string slowest;
    for (const std::string& path : args) {
      SessionInfo info;
      try {
        info = open(path);
      } catch (const Error& e) {
        std::cerr << "nxpdf-tools: " << path << ": " << e.what() << "\n";
        continue;
      }
      for (std::uint32_t page = 0; page < info.page_count; ++page) {
        // Opening the file is outside the measurement; the wait for the finished render is inside
        // it. A page that fails adds no time.
        auto start = std::chrono::steady_clock::now();
        try {
          tools.Render(info.session, page, {224, 280, 0, true}, cancel).get();
        } catch (const Error& e) {
          std::cerr << "nxpdf-tools: " << path << " page " << page + 1 << ": " << e.what() << "\n";
          continue;
        }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Compared before the new time is stored, so the maximum is that of the earlier pages; the
        // empty test keeps max_element from being dereferenced on the first one.
        if (times.empty() || ms > *std::max_element(times.begin(), times.end()))
          slowest = path + " page " + std::to_string(page + 1);
        times.push_back(ms);
      }
      tools.Close(info.session).get();
    }
    // The percentile index below subtracts 1 from the size, which needs at least one time.
    if (times.empty()) return kReportError;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    // Rounds the position down without interpolating: with 10 times, 0.5 gives 4.5 and index 4,
    // and 0.9 gives 8.1 and index 8.
    auto at = [&](double q) { return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))]; };
    std::printf("%zu pages: median %.1f ms, 90th percentile %.1f ms, slowest %.1f ms (%s)\n", sorted.size(), at(0.5),
                at(0.9), sorted.back(), slowest.c_str());
    return 0;
  } else {
    return Usage("unknown verb");
  }
  // Reached by merge, images, extract and delete, which just fill the plan; render and thumbnails
  // have returned by now.
  ExportReport report = tools.Export(std::move(plan), cancel, {}).get();
  return ReportResult(report);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const Error& e) {
    std::cerr << "nxpdf-tools: " << e.what() << "\n";
    // For example, WritePng's code 4 for a file it cannot write becomes exit status 14.
    return 10 + e.code();
  } catch (const std::exception& e) {
    std::cerr << "nxpdf-tools: " << e.what() << "\n";
    return 1;
  }
}
