// A stand-in for the conversion engine with the same exported functions,
// loaded by the tests through the dynamic linker as the real engine is.
//
// Each input file is its own script, one command a line (other lines, such
// as a "%PDF-" header, are ignored):
//   progress STAGE DONE TOTAL   report progress; a 0 answer ends with status 7
//   wait-cancel                 log "waiting INPUT", then wait until cancelled
//   fail STATUS [TEXT]          end with STATUS and TEXT as the last error
//   warning [TEXT]              add a warning (empty when TEXT is missing)
//   pages N                     the report's page counts
// Without "fail" the conversion succeeds: the output is replaced whole by a
// small package naming the input.
//
// The environment scripts the rest:
//   NXDESK_FAKE_LOG     file that gets one line per call
//   NXDESK_FAKE_CREATE  status nxpdf_create returns (default 0)
//   NXDESK_FAKE_FLOW    status nxpdf_set_text_flow_mode returns (default 0)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nxpdf.h"

struct nxpdf_converter {
  std::string password;
  bool hasPassword = false;
  nxpdf_progress_fn progress = nullptr;
  void* user = nullptr;
  std::atomic<bool> cancelled{false};
  std::string lastError;
  std::vector<std::string> warnings;
  nxpdf_report report{};
};

namespace {

void Log(const std::string& line) {
  const char* path = std::getenv("NXDESK_FAKE_LOG");
  if (path == nullptr || *path == '\0') return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
  ::close(fd);
}

nxpdf_status EnvStatus(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? NXPDF_OK : static_cast<nxpdf_status>(std::atoi(value));
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

size_t CopyText(const std::string& text, char* buffer, size_t size) {
  if (buffer != nullptr && size != 0) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size();
}

bool IsEmptyFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return in && in.peek() == std::ifstream::traits_type::eof();
}

nxpdf_status Convert(nxpdf_converter* c, const char* input, const char* output) {
  std::ifstream script(input);
  if (!script) {
    c->lastError = "Cannot open input";
    return NXPDF_IO_ERROR;
  }
  std::string line;
  while (std::getline(script, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "progress") {
      int stage = 0;
      uint32_t done = 0, total = 0;
      words >> stage >> done >> total;
      if (c->progress != nullptr && c->progress(stage, done, total, c->user) == 0) {
        c->lastError = "Conversion cancelled";
        return NXPDF_CANCELLED;
      }
    } else if (command == "wait-cancel") {
      Log(std::string("waiting ") + input);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!c->cancelled.load()) {
        if (std::chrono::steady_clock::now() > deadline) {
          c->lastError = "never cancelled";
          return NXPDF_INTERNAL_ERROR;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      c->lastError = "Conversion cancelled";
      return NXPDF_CANCELLED;
    } else if (command == "fail") {
      nxpdf_status status = NXPDF_INTERNAL_ERROR;
      words >> status;
      std::string text;
      std::getline(words >> std::ws, text);
      c->lastError = text;
      return status;
    } else if (command == "warning") {
      std::string text;
      std::getline(words >> std::ws, text);
      c->warnings.push_back(text);
    } else if (command == "pages") {
      words >> c->report.pdf_pages;
      c->report.converted_pages = c->report.pdf_pages;
    }
  }
  if (c->cancelled.load()) return NXPDF_CANCELLED;
  // The engine writes beside the target and replaces it whole.
  const std::string part = std::string(output) + ".fake-part";
  {
    std::ofstream out(part, std::ios::binary);
    out << "PK fake package of " << input << "\n";
    if (!out) return NXPDF_IO_ERROR;
  }
  if (std::rename(part.c_str(), output) != 0) {
    std::remove(part.c_str());
    return NXPDF_IO_ERROR;
  }
  c->report.warnings = static_cast<uint32_t>(c->warnings.size());
  return NXPDF_OK;
}

}  // namespace

extern "C" {

NXPDF_API void nxpdf_options_init(nxpdf_options_v1* options) {
  if (options == nullptr) return;
  std::memset(options, 0, sizeof *options);
  options->struct_size = sizeof *options;
  options->version = 1;
  options->memory_limit = 512ull << 20;
  options->reserved_setting = 200;
  options->threads = 1;
}

NXPDF_API nxpdf_status nxpdf_create(const nxpdf_options_v1* options, nxpdf_converter** out) {
  if (out == nullptr) return NXPDF_INVALID_ARGUMENT;
  *out = nullptr;
  if (options == nullptr || options->struct_size < 56 || options->version != 1) {
    Log("create bad-options");
    return NXPDF_INVALID_ARGUMENT;
  }
  const std::string password = options->password == nullptr ? "" : options->password;
  Log("create password=" + (options->password == nullptr ? std::string("null") : Hex(password)));
  if (const nxpdf_status forced = EnvStatus("NXDESK_FAKE_CREATE"); forced != NXPDF_OK) return forced;
  auto* c = new nxpdf_converter;
  c->password = password;
  c->hasPassword = options->password != nullptr;
  c->progress = options->progress;
  c->user = options->user_data;
  *out = c;
  return NXPDF_OK;
}

NXPDF_API void nxpdf_destroy(nxpdf_converter* converter) {
  if (converter == nullptr) return;
  Log("destroy");
  delete converter;
}

NXPDF_API void nxpdf_cancel(nxpdf_converter* converter) {
  if (converter != nullptr) converter->cancelled.store(true);
}

NXPDF_API nxpdf_status nxpdf_set_text_flow_mode(nxpdf_converter* converter, int mode) {
  if (converter == nullptr) return NXPDF_INVALID_ARGUMENT;
  Log("flow " + std::to_string(mode));
  const nxpdf_status forced = EnvStatus("NXDESK_FAKE_FLOW");
  if (forced != NXPDF_OK) converter->lastError = "Cannot set the text flow mode";
  return forced;
}

NXPDF_API nxpdf_status nxpdf_convert_file(nxpdf_converter* converter, const char* input_path,
                                          const char* output_path) {
  if (converter == nullptr || input_path == nullptr || output_path == nullptr) return NXPDF_INVALID_ARGUMENT;
  Log(std::string("convert ") + input_path + (IsEmptyFile(output_path) ? " into-empty-file" : " into-other"));
  converter->lastError.clear();
  converter->warnings.clear();
  converter->report = nxpdf_report{};
  return Convert(converter, input_path, output_path);
}

NXPDF_API size_t nxpdf_get_last_error(nxpdf_converter* converter, char* buffer, size_t size) {
  return converter == nullptr ? 0 : CopyText(converter->lastError, buffer, size);
}

NXPDF_API size_t nxpdf_get_warning(nxpdf_converter* converter, uint32_t index, char* buffer, size_t size) {
  if (converter == nullptr || index >= converter->warnings.size()) return 0;
  return CopyText(converter->warnings[index], buffer, size);
}

NXPDF_API nxpdf_status nxpdf_get_report(nxpdf_converter* converter, nxpdf_report* report) {
  if (converter == nullptr || report == nullptr || report->struct_size < 40 || report->version != 1) {
    return NXPDF_INVALID_ARGUMENT;
  }
  nxpdf_report copy = converter->report;
  copy.struct_size = report->struct_size;
  copy.version = 1;
  *report = copy;
  return NXPDF_OK;
}

}  // extern "C"
