// The exported nxpdf_ functions: argument checks, the converter handle, its
// busy lock and results, and the boundary that no exception crosses.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/api_internal.h"
#include "core/converter.h"
#include "base/file_io.h"
#include "base/unicode.h"
#include "nxpdf.h"

using nxpdf::pdf_to_docx::Converter;
using nxpdf::pdf_to_docx::ConverterOptions;
using nxpdf::pdf_to_docx::ReportInputProgress;
using nxpdf::pdf_to_docx::ToApiStatus;

namespace {

// Lets C callers turn a PDF into a DOCX through an opaque converter handle, given either two paths
// or a pair of read and write callbacks. A convert call takes the handle's busy flag, gathers the
// whole input in memory, passes it to ConvertBuffer and then delivers the finished document.
// ConvertBuffer leaves either a report or an error text in the handle, and the getters read those
// under results_mutex, not under the busy flag. The setters take the busy flag too, so the
// settings stay fixed while a conversion runs. C++ exceptions are turned into status codes here,
// with a text in the handle where one can be stored.
constexpr std::uint64_t kMinMemoryLimit = 1048576;
constexpr std::uint64_t kMaxPkcs12Size = 16777216;
constexpr std::size_t kStreamReadChunk = 1048576;
constexpr std::size_t kStreamWriteChunk = 65536;
constexpr const char* kBusy = "Converter is already processing another document";
constexpr const char* kCancelledReading = "PDF conversion was cancelled while reading input";

// Fills the fields that both record versions share. The init functions zero the record and set its
// size and version first, so a v2 record keeps its credential fields at null and zero.
template <typename Record>
void InitCommon(Record& o) {
  o.first_page = 0;
  o.page_count = 0;
  o.memory_limit = nxpdf::pdf_to_docx::kDefaultMemoryLimit;
  o.reserved_setting = 200;
  o.threads = 1;
  o.password = nullptr;
  o.progress = nullptr;
  o.user_data = nullptr;
}

// The record's own rules, in the order they are tested; the credential
// rules only for the v2 record.
template <typename Record>
bool RecordValid(const Record& o) {
  constexpr bool v2 = std::is_same_v<Record, nxpdf_options_v2>;
  // A record larger than this build's is accepted, a smaller one is not, because its missing
  // fields would be read past its end. The version must match exactly, whatever the size.
  if (o.struct_size < sizeof(Record) || o.version != (v2 ? 2u : 1u) || o.memory_limit < kMinMemoryLimit ||
      o.reserved_setting < 72 || o.reserved_setting > 600 || o.threads == 0) {
    return false;
  }
  if constexpr (v2) {
    // Data and size must be given together or not at all: a pointer with size 0 is refused, and so
    // is a null pointer with size 10. The memory limit must also cover the credential: 2000000
    // bytes pass the kMaxPkcs12Size test but are refused under a memory limit of 1048576.
    return (o.pkcs12_data == nullptr) == (o.pkcs12_size == 0) && o.pkcs12_size <= kMaxPkcs12Size &&
           o.memory_limit >= o.pkcs12_size;
  }
  return true;
}

// Expects a record that RecordValid has accepted, since nothing is tested again here. The
// passwords must end in a NUL, as their length comes from strlen.
template <typename Record>
ConverterOptions ConvertCommonOptions(const Record& o) {
  ConverterOptions options;
  options.first_page = o.first_page;
  options.page_count = o.page_count;
  options.memory_limit = o.memory_limit;
  options.reserved_setting = o.reserved_setting;
  options.threads = o.threads;
  if (o.password != nullptr) options.password.Assign(o.password, std::strlen(o.password));
  if (o.progress != nullptr) {
    // The function and its argument are copied out of the record, so the closure never refers to
    // the record itself, which may be a local of CreateFromRecord. What user_data points to stays
    // the caller's and must live as long as progress can be reported.
    nxpdf_progress_fn progress = o.progress;
    void* user_data = o.user_data;
    options.progress = [progress, user_data](nxpdf::core::ProgressStage stage, std::uint32_t done,
                                             std::uint32_t total) {
      return progress(static_cast<int>(stage), done, total, user_data) != 0;
    };
  }
  // Decided at compile time: the v1 record has no such fields, so this block must not be
  // instantiated for it.
  if constexpr (std::is_same_v<Record, nxpdf_options_v2>) {
    if (o.pkcs12_data != nullptr && o.pkcs12_size != 0) {
      options.pkcs12.Assign(o.pkcs12_data, static_cast<std::size_t>(o.pkcs12_size));
      if (o.pkcs12_password != nullptr) {
        options.pkcs12_password.Assign(o.pkcs12_password, std::strlen(o.pkcs12_password));
      }
    }
  }
  return options;
}

// A null record means the defaults that `init` writes.
template <typename Record>
nxpdf_status CreateFromRecord(const Record* options, nxpdf_converter** out, void (*init)(Record*)) {
  // Tested before anything else because out is written next. From there on each refusal or failure
  // leaves the caller with a null handle instead of an old value.
  if (out == nullptr) return NXPDF_INVALID_ARGUMENT;
  *out = nullptr;
  // Left unset until init fills it. It lives to the end of the function, so options may point at
  // it while the converter is built.
  Record defaults;
  if (options == nullptr) {
    init(&defaults);
    options = &defaults;
  }
  if (!RecordValid(*options)) return NXPDF_INVALID_ARGUMENT;
  // Copying the options and allocating the handle may both throw. There is no handle yet to hold a
  // message, so the status alone tells of the failure.
  try {
    *out = new nxpdf_converter(ConvertCommonOptions(*options));
    return NXPDF_OK;
  } catch (...) {
    return NXPDF_INTERNAL_ERROR;
  }
}

// Copies min(size - 1, length) bytes and a NUL; returns the full length.
std::size_t CopyText(const std::string& text, char* buffer, std::size_t size) {
  // A null buffer or a size of 0 just asks for the length. With the text "abcdef" and a size of 4,
  // "abc" and a NUL are written and 6 is returned; a result not below size means the text was cut.
  if (buffer != nullptr && size != 0) {
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size();
}

// The busy lock: only ever tried, and failing also on the thread that holds
// it (a callback of the running conversion calling back into the handle).
class BusyGuard {
 public:
  // test_and_set returns the previous state, so false means that this guard has just taken the
  // flag.
  explicit BusyGuard(nxpdf_converter* handle) : handle_(handle), held_(!handle->busy.test_and_set()) {}
  ~BusyGuard() {
    // A guard that was refused must leave the flag alone, or it would release the conversion that
    // holds it.
    if (held_) handle_->busy.clear();
  }
  // A copy would clear the flag a second time, perhaps after another call had taken it.
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  bool held() const { return held_; }

 private:
  nxpdf_converter* handle_;
  bool held_;
};

// The last error of a failure caught at the boundary; storing it must not
// throw either.
void SetLastErrorQuietly(nxpdf_converter* handle, const char* message) noexcept {
  // Building and escaping the string can run out of memory. SetLastError does both before it
  // touches the handle, so in that case the earlier results stay as they were.
  try {
    nxpdf::pdf_to_docx::SetLastError(*handle, message);
  } catch (...) {
  }
}

// Must run under the busy flag, as RunConversion arranges. It stops at the first step that fails
// and returns that step's status.
nxpdf_status ConvertFileLocked(nxpdf_converter* handle, const char* input_path, const char* output_path) {
  Converter& converter = handle->converter;
  // Clears a request left from an earlier conversion, which would otherwise stop this one.
  converter.cancel_requested.store(false);
  // Refused before a byte is read: the output would replace the input, or a
  // device, FIFO or link with a file.
  if (auto target = nxpdf::core::CheckReplaceableOutput(output_path, input_path); !target.has_value()) {
    nxpdf::pdf_to_docx::SetLastError(*handle, target.message());
    return ToApiStatus(target.code());
  }
  auto input = nxpdf::core::ReadWholeFile(
      input_path, converter.options.memory_limit,
      [handle](std::uint64_t done, std::uint64_t total) { return ReportInputProgress(*handle, done, total); });
  if (!input.has_value()) {
    nxpdf::pdf_to_docx::SetLastError(*handle, input.message());
    return ToApiStatus(input.code());
  }
  std::vector<std::uint8_t> docx;
  const int status = nxpdf::pdf_to_docx::ConvertBuffer(*handle, std::move(input).value(), docx);
  // ConvertBuffer has already stored the error text, so the status is passed on as it is.
  if (status != NXPDF_OK) return status;
  auto written = nxpdf::core::WriteFileAtomically(output_path, docx);
  if (!written.has_value()) {
    // The conversion had stored its report and warnings as a success. This replaces them, so a
    // document that could not be written does not count as converted.
    nxpdf::pdf_to_docx::SetLastError(*handle, written.message());
    return ToApiStatus(written.code());
  }
  return NXPDF_OK;
}

// Must run under the busy flag, with a size that nxpdf_convert_stream has found to be nonzero and
// within the memory limit.
nxpdf_status ConvertStreamLocked(nxpdf_converter* handle, std::uint64_t size, nxpdf_read_fn read,
                                 void* read_user, nxpdf_write_fn write, void* write_user) {
  using nxpdf::pdf_to_docx::SetLastError;
  Converter& converter = handle->converter;
  converter.cancel_requested.store(false);
  // The whole input is allocated up front, which is why the size has to be checked against the
  // limit before this call.
  std::vector<std::uint8_t> input(static_cast<std::size_t>(size));
  // Progress starts at zero before the first read, so a caller can stop without its read callback
  // being called.
  if (!ReportInputProgress(*handle, 0, size)) {
    SetLastError(*handle, kCancelledReading);
    return NXPDF_CANCELLED;
  }
  // Reads in order, without gaps: an input of 2500000 bytes is asked for as 1048576, 1048576 and
  // 402848 bytes.
  for (std::uint64_t offset = 0; offset < size;) {
    const std::uint64_t chunk = std::min<std::uint64_t>(size - offset, kStreamReadChunk);
    // The input size is fixed in advance, so a short read is a failure and not the end of the
    // data. It is not retried for the rest.
    if (read(offset, input.data() + offset, chunk, read_user) != chunk) {
      SetLastError(*handle, "Input callback returned fewer bytes than requested");
      return NXPDF_IO_ERROR;
    }
    offset += chunk;
    if (!ReportInputProgress(*handle, offset, size)) {
      SetLastError(*handle, kCancelledReading);
      return NXPDF_CANCELLED;
    }
  }
  std::vector<std::uint8_t> docx;
  const int status = nxpdf::pdf_to_docx::ConvertBuffer(*handle, std::move(input), docx);
  if (status != NXPDF_OK) return status;
  // Writing starts after the conversion has fully succeeded, so a failed one never calls write. A
  // document of 150000 bytes goes out as 65536, 65536 and 18928 bytes.
  for (std::size_t offset = 0; offset < docx.size();) {
    const std::size_t chunk = std::min(docx.size() - offset, kStreamWriteChunk);
    // Looked at before each chunk, since no progress is reported during output. Chunks already
    // handed over are not taken back, so after a cancel the receiver may hold the start of a
    // document.
    if (converter.cancel_requested.load()) {
      SetLastError(*handle, "PDF conversion was cancelled while writing output");
      return NXPDF_CANCELLED;
    }
    // Any nonzero result accepts the whole chunk; it is not read as a count of bytes written.
    if (write(docx.data() + offset, chunk, write_user) == 0) {
      SetLastError(*handle, "Output callback rejected a DOCX data chunk");
      return NXPDF_IO_ERROR;
    }
    offset += chunk;
  }
  return NXPDF_OK;
}

// Runs a convert function's body under the busy lock; no exception leaves.
template <typename Body>
nxpdf_status RunConversion(nxpdf_converter* handle, Body body) {
  BusyGuard busy(handle);
  if (!busy.held()) {
    SetLastErrorQuietly(handle, kBusy);
    return NXPDF_INVALID_ARGUMENT;
  }
  // The guard is declared outside this block, so the flag is still held while the handlers store
  // their message, and no other conversion can start in between.
  try {
    return body();
  } catch (const std::exception& e) {
    SetLastErrorQuietly(handle, e.what());
  } catch (...) {
    SetLastErrorQuietly(handle, "Unknown exception at the SDK boundary");
  }
  return NXPDF_INTERNAL_ERROR;
}

// A renderer fingerprint goes with a path: 64 lower-case hexadecimal digits
// when the path is set, nothing when it is not.
bool FeedbackSettingValid(const char* path, const char* fingerprint) {
  // Null and the empty string count as the same thing, not set, for both arguments.
  const std::size_t path_length = path == nullptr ? 0 : std::strlen(path);
  const std::size_t length = fingerprint == nullptr ? 0 : std::strlen(fingerprint);
  if (path_length == 0) return length == 0;
  // Tested before the digits, so a set path with no fingerprint stops here and the null pointer is
  // never used below.
  if (length != 64) return false;
  return std::all_of(fingerprint, fingerprint + length,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Shared by the two path and fingerprint settings; store puts the pair in its fields. It is called
// once, after the checks, with the busy flag held.
template <typename Store>
nxpdf_status SetFeedbackSetting(nxpdf_converter* handle, const char* path, const char* fingerprint,
                                Store store) {
  if (handle == nullptr) return NXPDF_INVALID_ARGUMENT;
  BusyGuard busy(handle);
  // This refusal and the next are told by status alone. Storing a message would wipe the report
  // and warnings kept in the handle.
  if (!busy.held()) return NXPDF_INVALID_ARGUMENT;
  if (!FeedbackSettingValid(path, fingerprint)) return NXPDF_INVALID_ARGUMENT;
  try {
    // Both strings are built before store runs, so running out of memory here changes neither
    // field. A null argument is stored as an empty string, which clears the setting.
    store(std::string(path == nullptr ? "" : path), std::string(fingerprint == nullptr ? "" : fingerprint));
    return NXPDF_OK;
  } catch (const std::exception& e) {
    SetLastErrorQuietly(handle, e.what());
  } catch (...) {
  }
  return NXPDF_INTERNAL_ERROR;
}

}  // namespace

namespace nxpdf::pdf_to_docx {

// Makes the failure the handle's one result: the report, warnings and diagnostics of an earlier
// conversion are dropped with it, so a getter cannot pair them with the new error.
void SetLastError(nxpdf_converter& handle, std::string message) {
  // Names and tokens of the file reach messages as they were: escaped here,
  // at the interface that promises UTF-8, and before any terminal shows them.
  std::string text = core::EscapeMessageText(message);
  // Taken after the escaping, so that readers wait just for the exchange and an exception from the
  // escaping leaves the old results whole.
  std::lock_guard<std::mutex> lock(handle.results_mutex);
  handle.last_error = std::move(text);
  handle.report = ReportCounts{};
  handle.warnings.clear();
  handle.diagnostics.clear();
}

// The counterpart of SetLastError for a success. The fields change together under one lock, and
// the error text is emptied so that an old failure does not outlive it.
void StoreConversionResult(nxpdf_converter& handle, const ReportCounts& counts,
                           std::vector<std::string> warnings, std::string diagnostics) {
  for (std::string& warning : warnings) warning = core::EscapeMessageText(warning);
  std::lock_guard<std::mutex> lock(handle.results_mutex);
  handle.report = counts;
  handle.warnings = std::move(warnings);
  handle.diagnostics = std::move(diagnostics);
  handle.last_error.clear();
}

// The progress callback counts in 32 bits while sizes here have 64, so larger totals are scaled
// down. Returns false when ReportProgress yields an error, which the stream reader treats as a
// cancel.
bool ReportInputProgress(nxpdf_converter& handle, std::uint64_t done, std::uint64_t total) {
  std::uint32_t scaled_done;
  std::uint32_t scaled_total;
  // A total that fits is passed on unscaled, and a total of 0 stays in this branch, so the
  // division below never meets a zero.
  if (total <= 0xFFFFFFFFull) {
    scaled_done = static_cast<std::uint32_t>(std::min(done, total));
    scaled_total = static_cast<std::uint32_t>(total);
  } else {
    // The product is taken in floating point because it can exceed 64 bits. Halfway through
    // 8589934592 bytes, done is 4294967296 and the result 2147483647.5, cut to 2147483647 of
    // 4294967295. The cap keeps the cast within range.
    const double scaled = std::min(static_cast<double>(done) * 4294967295.0 / static_cast<double>(total),
                                   4294967295.0);
    scaled_done = static_cast<std::uint32_t>(scaled);
    scaled_total = 0xFFFFFFFFu;
  }
  return handle.converter.ReportProgress(core::ReadingInput, scaled_done, scaled_total).has_value();
}

// Takes over the input and leaves its outcome in the handle either way, so callers need not store
// a message of their own. The output is assigned on success alone.
int ConvertBuffer(nxpdf_converter& handle, std::vector<std::uint8_t> input, std::vector<std::uint8_t>& output) {
  core::Result<ConversionOutput> converted = handle.converter.ConvertPdfToDocx(std::move(input));
  if (!converted.has_value()) {
    SetLastError(handle, converted.message());
    return ToApiStatus(converted.code());
  }
  ConversionOutput& result = converted.value();
  ReportCounts counts;
  counts.pdf_pages = result.pdf_pages;
  counts.converted_pages = result.converted_pages;
  counts.warnings = result.warnings_count;
  counts.input_bytes = result.input_bytes;
  counts.docx_bytes = result.docx_bytes;
  // Moves the warnings and diagnostics out of the result, while the document stays in it for the
  // next step. The counts were copied before and do not depend on the moved lists.
  StoreConversionResult(handle, counts, std::move(result.warnings), std::move(result.diagnostics));
  output = std::move(result.docx);
  return NXPDF_OK;
}

}  // namespace nxpdf::pdf_to_docx

extern "C" {

NXPDF_API void nxpdf_options_init(nxpdf_options_v1* options) {
  if (options == nullptr) return;
  // Zeroes the record first, so fields that are not set below hold no leftover bytes. The caller
  // must provide room for a full record of this version, because its struct_size is written here
  // and not read.
  std::memset(options, 0, sizeof *options);
  options->struct_size = sizeof(nxpdf_options_v1);
  options->version = 1;
  InitCommon(*options);
}

NXPDF_API void nxpdf_options_v2_init(nxpdf_options_v2* options) {
  if (options == nullptr) return;
  // The zeroed credential pointer and size together mean no credential, a pair that RecordValid
  // accepts.
  std::memset(options, 0, sizeof *options);
  options->struct_size = sizeof(nxpdf_options_v2);
  options->version = 2;
  InitCommon(*options);
}

NXPDF_API nxpdf_status nxpdf_create(const nxpdf_options_v1* options, nxpdf_converter** out) {
  return CreateFromRecord(options, out, nxpdf_options_init);
}

NXPDF_API nxpdf_status nxpdf_create_v2(const nxpdf_options_v2* options, nxpdf_converter** out) {
  return CreateFromRecord(options, out, nxpdf_options_v2_init);
}

// Null is allowed, as delete ignores it. The busy flag is not consulted, so the caller must make
// sure that no other call is still using the handle.
NXPDF_API void nxpdf_destroy(nxpdf_converter* converter) { delete converter; }

// Takes no lock, so it can be called from another thread or from a callback while a conversion
// holds the busy flag. It sets a request and returns without waiting for the conversion to stop.
NXPDF_API void nxpdf_cancel(nxpdf_converter* converter) {
  if (converter != nullptr) converter->converter.cancel_requested.store(true);
}

NXPDF_API nxpdf_status nxpdf_convert_file(nxpdf_converter* converter, const char* input_path,
                                          const char* output_path) {
  // Bad arguments are refused before the busy flag is tried, and the stored results stay
  // untouched.
  if (converter == nullptr || input_path == nullptr || output_path == nullptr || *input_path == '\0' ||
      *output_path == '\0') {
    return NXPDF_INVALID_ARGUMENT;
  }
  // Capturing by reference is enough because RunConversion calls the body before it returns.
  return RunConversion(converter, [&] { return ConvertFileLocked(converter, input_path, output_path); });
}

NXPDF_API nxpdf_status nxpdf_convert_stream(nxpdf_converter* converter, uint64_t input_size, nxpdf_read_fn read,
                                            void* read_user, nxpdf_write_fn write, void* write_user) {
  if (converter == nullptr || read == nullptr || write == nullptr || input_size == 0) return NXPDF_INVALID_ARGUMENT;
  // Must come before the conversion starts, since ConvertStreamLocked allocates input_size bytes
  // at once. No message is stored for this status.
  if (input_size > converter->converter.options.memory_limit) return NXPDF_LIMIT_EXCEEDED;
  return RunConversion(converter, [&] {
    return ConvertStreamLocked(converter, input_size, read, read_user, write, write_user);
  });
}

// May be called during a conversion, as it waits for results_mutex and not for the busy flag.
// Asking for the length and then for the text takes the lock twice, so the text can change in
// between.
NXPDF_API size_t nxpdf_get_last_error(nxpdf_converter* converter, char* buffer, size_t size) {
  if (converter == nullptr) return 0;
  std::lock_guard<std::mutex> lock(converter->results_mutex);
  return CopyText(converter->last_error, buffer, size);
}

NXPDF_API size_t nxpdf_get_warning(nxpdf_converter* converter, uint32_t index, char* buffer, size_t size) {
  if (converter == nullptr) return 0;
  std::lock_guard<std::mutex> lock(converter->results_mutex);
  // An index past the end gives 0 and leaves the buffer unwritten, so a caller can count upwards
  // until nothing comes back.
  if (index >= converter->warnings.size()) return 0;
  return CopyText(converter->warnings[index], buffer, size);
}

NXPDF_API size_t nxpdf_get_diagnostics(nxpdf_converter* converter, char* buffer, size_t size) {
  if (converter == nullptr) return 0;
  std::lock_guard<std::mutex> lock(converter->results_mutex);
  return CopyText(converter->diagnostics, buffer, size);
}

NXPDF_API nxpdf_status nxpdf_get_report(nxpdf_converter* converter, nxpdf_report* report) {
  // The record is also an input: the caller sets struct_size and version before the call, and a
  // larger record is accepted.
  if (converter == nullptr || report == nullptr || report->struct_size < sizeof(nxpdf_report) ||
      report->version != 1) {
    return NXPDF_INVALID_ARGUMENT;
  }
  // The counts are copied under one lock, so they belong to the same conversion.
  std::lock_guard<std::mutex> lock(converter->results_mutex);
  report->pdf_pages = converter->report.pdf_pages;
  report->converted_pages = converter->report.converted_pages;
  report->warnings = converter->report.warnings;
  report->input_bytes = converter->report.input_bytes;
  report->docx_bytes = converter->report.docx_bytes;
  return NXPDF_OK;
}

NXPDF_API nxpdf_status nxpdf_set_diagnostics_enabled(nxpdf_converter* converter, uint32_t enabled) {
  if (converter == nullptr || enabled > 1) return NXPDF_INVALID_ARGUMENT;
  BusyGuard busy(converter);
  if (!busy.held()) return NXPDF_INVALID_ARGUMENT;
  try {
    // Written while the busy flag is held, so a conversion sees one value from start to end.
    converter->converter.diagnostics_enabled = static_cast<std::uint8_t>(enabled);
    // Taken inside the busy flag, the same order as when a conversion stores its results. Stored
    // diagnostics are dropped whether the setting goes on or off.
    std::lock_guard<std::mutex> lock(converter->results_mutex);
    converter->diagnostics.clear();
    return NXPDF_OK;
  } catch (...) {
    return NXPDF_INTERNAL_ERROR;
  }
}

NXPDF_API nxpdf_status nxpdf_set_font_resources(nxpdf_converter* converter, const char* font_folder,
                                                const char* font_pack_folder) {
  if (converter == nullptr) return NXPDF_INVALID_ARGUMENT;
  BusyGuard busy(converter);
  if (!busy.held()) {
    SetLastErrorQuietly(converter, "Cannot change font resources during conversion");
    return NXPDF_INVALID_ARGUMENT;
  }
  try {
    // A null folder is stored as an empty string, so passing null undoes an earlier choice.
    converter->converter.font_folder = font_folder == nullptr ? "" : font_folder;
    converter->converter.font_pack_folder = font_pack_folder == nullptr ? "" : font_pack_folder;
    return NXPDF_OK;
  } catch (const std::exception& e) {
    SetLastErrorQuietly(converter, e.what());
  } catch (...) {
    SetLastErrorQuietly(converter, "Unable to configure font resources");
  }
  return NXPDF_INTERNAL_ERROR;
}

NXPDF_API nxpdf_status nxpdf_set_text_flow_mode(nxpdf_converter* converter, int mode) {
  if (converter == nullptr) return NXPDF_INVALID_ARGUMENT;
  BusyGuard busy(converter);
  if (!busy.held()) {
    SetLastErrorQuietly(converter, "Cannot change text flow mode during conversion");
    return NXPDF_INVALID_ARGUMENT;
  }
  // Tested after the busy flag is taken, so a call made during a conversion is refused as busy
  // whatever its mode. An unknown mode leaves the current one in place.
  if (mode != 0 && mode != 1) {
    SetLastErrorQuietly(converter, "Unknown text flow mode");
    return NXPDF_INVALID_ARGUMENT;
  }
  converter->converter.text_flow_mode = static_cast<std::uint8_t>(mode);
  return NXPDF_OK;
}

NXPDF_API nxpdf_status nxpdf_set_word_layout_feedback(nxpdf_converter* converter, const char* feedback_path,
                                                      const char* renderer_fingerprint) {
  return SetFeedbackSetting(converter, feedback_path, renderer_fingerprint,
                            [converter](std::string path, std::string fingerprint) {
                              // Path and fingerprint are replaced as a pair, so a new path never
                              // stays with the fingerprint of the old one.
                              converter->converter.layout_feedback_path = std::move(path);
                              converter->converter.layout_feedback_renderer = std::move(fingerprint);
                            });
}

// Follows the same rules as the layout feedback setting but fills its own two fields, so setting
// one leaves the other unchanged.
NXPDF_API nxpdf_status nxpdf_set_word_width_profile(nxpdf_converter* converter, const char* profile_path,
                                                    const char* renderer_fingerprint) {
  return SetFeedbackSetting(converter, profile_path, renderer_fingerprint,
                            [converter](std::string path, std::string fingerprint) {
                              converter->converter.width_profile_path = std::move(path);
                              converter->converter.width_profile_renderer = std::move(fingerprint);
                            });
}

}  // extern "C"
