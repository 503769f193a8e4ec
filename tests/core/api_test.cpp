// The exported functions, called as a program would call them; the handle's
// internals are reached only to replace the stages not built yet.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/api_internal.h"
#include "nxpdf.h"
#include "support/pdf_writer.h"

namespace {

namespace fs = std::filesystem;

// The first call, with no buffer, returns the length without the terminator; the second needs room
// for one byte more. That extra byte lands on the string's own terminator, so text.size() stays
// the message length. With no message the result is an empty string.
std::string LastError(nxpdf_converter* h) {
  std::string text(nxpdf_get_last_error(h, nullptr, 0), '\0');
  nxpdf_get_last_error(h, text.data(), text.size() + 1);
  return text;
}

// The caller must fill in struct_size and version before the call, since the getter refuses a
// record that lacks them. If the call fails, the test is marked as failed and the other fields
// stay zero.
nxpdf_report Report(nxpdf_converter* h) {
  nxpdf_report r{};
  r.struct_size = sizeof r;
  r.version = 1;
  EXPECT_EQ(nxpdf_get_report(h, &r), NXPDF_OK);
  return r;
}

// Owns one converter for the length of a test, so it is destroyed even when an ASSERT leaves the
// test early. Null options stand for the defaults.
struct Handle {
  explicit Handle(const nxpdf_options_v1* options = nullptr) { EXPECT_EQ(nxpdf_create(options, &h), NXPDF_OK); }
  ~Handle() { nxpdf_destroy(h); }
  // Starts as null so that the destructor has a defined value to pass on if creation fails.
  nxpdf_converter* h = nullptr;
};

// A stream source over a byte vector, with hooks for the tests.
struct Source {
  // Its size is also the input size that ConvertStream announces, so resizing it changes what the
  // converter is told to expect.
  std::vector<std::uint8_t> bytes;
  std::function<std::uint64_t(std::uint64_t asked)> answer;  // bytes to report
  std::function<void()> on_read;
};

// The hook runs before the copy, so a test can cancel while the read is still in progress. A range
// past the end copies nothing. The count returned is the one asked for unless answer replaces it,
// which lets a test deliver the right bytes with a wrong count.
std::uint64_t ReadFrom(std::uint64_t offset, void* destination, std::uint64_t length, void* user) {
  auto* source = static_cast<Source*>(user);
  if (source->on_read) source->on_read();
  if (offset + length <= source->bytes.size()) std::memcpy(destination, source->bytes.data() + offset, length);
  return source->answer ? source->answer(length) : length;
}

struct Sink {
  std::vector<std::uint8_t> bytes;
  int chunks = 0;
  // Index of the chunk to refuse, counted from 0. The default of -1 never matches, so everything
  // is accepted.
  int reject_at = -1;
  std::function<void()> on_write;
};

int WriteTo(const void* data, std::uint64_t length, void* user) {
  auto* sink = static_cast<Sink*>(user);
  if (sink->on_write) sink->on_write();
  // The chunk is counted before the decision, so a refused one is included in chunks but its bytes
  // are not stored. With reject_at = 1 the first chunk is kept and the second returns 0, which the
  // converter takes as a rejection.
  if (sink->chunks++ == sink->reject_at) return 0;
  const auto* p = static_cast<const std::uint8_t*>(data);
  sink->bytes.insert(sink->bytes.end(), p, p + length);
  return 1;
}

nxpdf_status ConvertStream(nxpdf_converter* h, Source& source, Sink& sink) {
  return nxpdf_convert_stream(h, source.bytes.size(), ReadFrom, &source, WriteTo, &sink);
}

// A package writer that succeeds, so that a conversion runs to its end.
void UseFakeWriter(nxpdf_converter* h, std::size_t size) {
  // Both stages are replaced because the package writer takes the compiled document as input; the
  // empty one returned here is enough, as the fake writer ignores it.
  h->converter.stages.compile_docx = [](const nxpdf::docx::Document&, const nxpdf::docx::CompileOptions&) {
    return nxpdf::core::MakeValueResult(nxpdf::docx::CompiledDocument{});
  };
  // The size is captured by value because the stage runs long after this function has returned.
  h->converter.stages.write_docx = [size](const nxpdf::docx::Document&, nxpdf::docx::CompiledDocument,
                                         const nxpdf::docx::PackageRequest&) {
    nxpdf::docx::WrittenPackage package;
    package.bytes.resize(size);
    // A known pattern, so that a test can check a byte by its position: byte 37 is 259 mod 256 =
    // 3.
    for (std::size_t i = 0; i < size; ++i) package.bytes[i] = static_cast<std::uint8_t>(i * 7);
    return nxpdf::core::MakeValueResult(std::move(package));
  };
}

TEST(ApiOptions, InitWritesTheDefaults) {
  nxpdf_options_v1 v1;
  // Filling the record with 0xAB first makes any field that the init function leaves unset show up
  // as a wrong value, which zeroed memory would hide.
  std::memset(&v1, 0xAB, sizeof v1);
  nxpdf_options_init(&v1);
  // The record sizes are part of the binary interface: a program passes the size it was compiled
  // with, so neither 56 nor 80 can change without breaking existing callers. The memory limit of
  // 536870912 is 512 MiB.
  EXPECT_EQ(v1.struct_size, 56u);
  EXPECT_EQ(v1.version, 1u);
  EXPECT_EQ(v1.memory_limit, 536870912u);
  EXPECT_EQ(v1.reserved_setting, 200u);
  EXPECT_EQ(v1.threads, 1u);
  EXPECT_EQ(v1.first_page, 0u);
  EXPECT_EQ(v1.page_count, 0u);
  EXPECT_EQ(v1.password, nullptr);
  EXPECT_EQ(v1.progress, nullptr);
  EXPECT_EQ(v1.user_data, nullptr);

  nxpdf_options_v2 v2;
  std::memset(&v2, 0xAB, sizeof v2);
  nxpdf_options_v2_init(&v2);
  EXPECT_EQ(v2.struct_size, 80u);
  EXPECT_EQ(v2.version, 2u);
  EXPECT_EQ(v2.memory_limit, 536870912u);
  EXPECT_EQ(v2.reserved_setting, 200u);
  EXPECT_EQ(v2.threads, 1u);
  EXPECT_EQ(v2.pkcs12_data, nullptr);
  EXPECT_EQ(v2.pkcs12_size, 0u);
  EXPECT_EQ(v2.pkcs12_password, nullptr);
  nxpdf_options_init(nullptr);  // ignored
  nxpdf_options_v2_init(nullptr);
}

TEST(ApiOptions, ValidationTable) {
  // One byte more than 16 MiB, to reach both sides of the credential limit. It is static so that
  // the lambdas in the table can use it without a capture.
  static std::vector<std::uint8_t> credential(16777217, 0x30);
  struct Case {
    const char* what;
    bool v2;
    // Edits a record that already holds the defaults, so each row states only what differs from a
    // valid call.
    std::function<void(nxpdf_options_v2&)> change;
    nxpdf_status expected;
  };
  // Limits come in pairs, one value on each side: 1048575 and 1048576 for memory, 71 and 72, 600
  // and 601 for the reserved setting. A v1 record larger than 56 bytes passes while its version
  // stays 1. The credential must fit both 16 MiB and the memory limit, each inclusive, so 1048577
  // bytes fail under a limit of 1048576. Its pointer and size must be given together or not at
  // all.
  const std::vector<Case> cases = {
      {"v1 defaults", false, [](auto&) {}, NXPDF_OK},
      {"v2 defaults", true, [](auto&) {}, NXPDF_OK},
      {"v1 struct_size 55", false, [](auto& o) { o.struct_size = 55; }, NXPDF_INVALID_ARGUMENT},
      {"v1 larger record", false, [](auto& o) { o.struct_size = 64; }, NXPDF_OK},
      {"v1 version 2", false, [](auto& o) { o.version = 2; }, NXPDF_INVALID_ARGUMENT},
      {"v2 record to the v1 call", false, [](auto& o) { o.struct_size = 80; o.version = 2; }, NXPDF_INVALID_ARGUMENT},
      {"v1 record to the v2 call", true, [](auto& o) { o.struct_size = 56; o.version = 1; }, NXPDF_INVALID_ARGUMENT},
      {"v2 version 1", true, [](auto& o) { o.version = 1; }, NXPDF_INVALID_ARGUMENT},
      {"memory 1048575", false, [](auto& o) { o.memory_limit = 1048575; }, NXPDF_INVALID_ARGUMENT},
      {"memory 1048576", false, [](auto& o) { o.memory_limit = 1048576; }, NXPDF_OK},
      {"v2 memory 1048575", true, [](auto& o) { o.memory_limit = 1048575; }, NXPDF_INVALID_ARGUMENT},
      {"reserved 71", false, [](auto& o) { o.reserved_setting = 71; }, NXPDF_INVALID_ARGUMENT},
      {"reserved 72", false, [](auto& o) { o.reserved_setting = 72; }, NXPDF_OK},
      {"reserved 600", true, [](auto& o) { o.reserved_setting = 600; }, NXPDF_OK},
      {"reserved 601", true, [](auto& o) { o.reserved_setting = 601; }, NXPDF_INVALID_ARGUMENT},
      {"threads 0", false, [](auto& o) { o.threads = 0; }, NXPDF_INVALID_ARGUMENT},
      {"threads 1000", false, [](auto& o) { o.threads = 1000; }, NXPDF_OK},
      {"pkcs12 16 MiB", true, [](auto& o) { o.pkcs12_data = credential.data(); o.pkcs12_size = 16777216; }, NXPDF_OK},
      {"pkcs12 16 MiB + 1", true, [](auto& o) { o.pkcs12_data = credential.data(); o.pkcs12_size = 16777217; },
       NXPDF_INVALID_ARGUMENT},
      {"pkcs12 above memory limit", true,
       [](auto& o) { o.memory_limit = 1048576; o.pkcs12_data = credential.data(); o.pkcs12_size = 1048577; },
       NXPDF_INVALID_ARGUMENT},
      {"pkcs12 equal to memory limit", true,
       [](auto& o) { o.memory_limit = 1048576; o.pkcs12_data = credential.data(); o.pkcs12_size = 1048576; },
       NXPDF_OK},
      {"pkcs12 pointer, size 0", true, [](auto& o) { o.pkcs12_data = credential.data(); }, NXPDF_INVALID_ARGUMENT},
      {"pkcs12 size, no pointer", true, [](auto& o) { o.pkcs12_size = 5; }, NXPDF_INVALID_ARGUMENT},
      {"password without credential", true, [](auto& o) { o.pkcs12_password = "pw"; o.password = "x"; }, NXPDF_OK},
  };
  for (const Case& c : cases) {
    nxpdf_options_v2 o;
    nxpdf_options_v2_init(&o);
    // The v1 size and version go in before the row's change, so that a row can still override
    // them, as the one with struct_size 55 does.
    if (!c.v2) {
      o.struct_size = 56;
      o.version = 1;
    }
    c.change(o);
    // A refused call has to leave null here: the check below expects it, and nxpdf_destroy would
    // otherwise be handed the address of an options record.
    nxpdf_converter* h = reinterpret_cast<nxpdf_converter*>(&o);  // must be overwritten
    nxpdf_status status;
    if (c.v2) {
      status = nxpdf_create_v2(&o, &h);
    } else {
      nxpdf_options_v1 v1;
      // The v2 record begins with the fields of v1 in the same layout, so copying the leading
      // bytes gives the v1 record that the row describes.
      std::memcpy(&v1, &o, sizeof v1);
      status = nxpdf_create(&v1, &h);
    }
    EXPECT_EQ(status, c.expected) << c.what;
    EXPECT_EQ(h != nullptr, c.expected == NXPDF_OK) << c.what;
    nxpdf_destroy(h);
  }
  // There is nowhere to put a handle, so the call is refused. Null options with a valid
  // destination mean the defaults, as the last call shows.
  EXPECT_EQ(nxpdf_create(nullptr, nullptr), NXPDF_INVALID_ARGUMENT);
  EXPECT_EQ(nxpdf_create_v2(nullptr, nullptr), NXPDF_INVALID_ARGUMENT);
  nxpdf_converter* h = nullptr;
  ASSERT_EQ(nxpdf_create_v2(nullptr, &h), NXPDF_OK);
  nxpdf_destroy(h);
}

TEST(ApiOptions, CredentialIsCopiedOnceAndPasswordOnlyWithIt) {
  const char password[] = "pdf-pass";
  const std::uint8_t credential[] = {0x30, 0x82, 0x01};
  nxpdf_options_v2 o;
  nxpdf_options_v2_init(&o);
  o.password = password;
  // Given without any credential bytes, so creation must succeed and drop it, while the PDF
  // password is kept.
  o.pkcs12_password = "cert-pass";
  nxpdf_converter* h = nullptr;
  ASSERT_EQ(nxpdf_create_v2(&o, &h), NXPDF_OK);
  EXPECT_EQ(h->converter.options.password.view(), "pdf-pass");
  EXPECT_TRUE(h->converter.options.pkcs12.empty());
  EXPECT_TRUE(h->converter.options.pkcs12_password.empty());  // not kept without a credential
  nxpdf_destroy(h);

  // The same options now carry a credential, and the certificate password set earlier becomes
  // relevant and is kept.
  o.pkcs12_data = credential;
  o.pkcs12_size = sizeof credential;
  ASSERT_EQ(nxpdf_create_v2(&o, &h), NXPDF_OK);
  ASSERT_EQ(h->converter.options.pkcs12.size(), 3u);
  EXPECT_EQ(h->converter.options.pkcs12.bytes()[1], 0x82);
  // A different address shows that the handle holds its own copy, so the caller may release or
  // overwrite its buffer after creation.
  EXPECT_NE(static_cast<const void*>(h->converter.options.pkcs12.bytes().data()), credential);
  EXPECT_EQ(h->converter.options.pkcs12_password.view(), "cert-pass");
  nxpdf_destroy(h);
}

TEST(ApiStatus, InternalCodesMapToStatuses) {
  namespace core = nxpdf::core;
  // The status numbers are the published ones of nxpdf.h; a code outside the
  // enum (a corrupted value) is an internal error, never success.
  const std::pair<core::ErrorCode, int> table[] = {
      {core::InvalidArgument, NXPDF_INVALID_ARGUMENT},
      {core::Io, NXPDF_IO_ERROR},
      {core::MalformedPdf, NXPDF_MALFORMED_PDF},
      {core::IncorrectPassword, NXPDF_INCORRECT_PASSWORD},
      {core::DecryptionFailed, NXPDF_DECRYPTION_FAILED},
      {core::Unsupported, NXPDF_UNSUPPORTED},
      {core::LimitExceeded, NXPDF_LIMIT_EXCEEDED},
      {core::Cancelled, NXPDF_CANCELLED},
      {core::Internal, NXPDF_INTERNAL_ERROR},
      {static_cast<core::ErrorCode>(9), NXPDF_INTERNAL_ERROR},
      {static_cast<core::ErrorCode>(-1), NXPDF_INTERNAL_ERROR},
  };
  // Printing the number identifies a failing row even for 9 and -1, which have no name in the
  // enum.
  for (const auto& [code, status] : table) EXPECT_EQ(nxpdf::pdf_to_docx::ToApiStatus(code), status) << int{code};
}

// Totals that fit in 32 bits are passed on unchanged, and done is capped at the total. A larger
// total is reported as 4294967295 with done scaled to match: 2^32 of 2^33 is half, 2147483647.5,
// cut to 2147483647.
TEST(ApiProgress, InputProgressIsScaledTo32Bits) {
  struct Case {
    std::uint64_t done, total;
    std::uint32_t reported_done, reported_total;
  };
  const Case cases[] = {
      {0, 100, 0, 100},
      {150, 100, 100, 100},  // never beyond the total
      {4294967295ull, 4294967295ull, 4294967295u, 4294967295u},
      {0, 8589934592ull, 0, 4294967295u},
      {4294967296ull, 8589934592ull, 2147483647u, 4294967295u},  // truncated toward zero
      {8589934592ull, 8589934592ull, 4294967295u, 4294967295u},
  };
  Handle c;
  std::vector<std::tuple<int, std::uint32_t, std::uint32_t>> seen;
  // The callback is set directly on the converter's options, past the C signature, so the scaled
  // values are seen just as the engine reports them. Returning true asks it to continue.
  c.h->converter.options.progress = [&](nxpdf::core::ProgressStage stage, std::uint32_t done, std::uint32_t total) {
    seen.emplace_back(stage, done, total);
    return true;
  };
  for (const Case& k : cases) {
    seen.clear();
    EXPECT_TRUE(nxpdf::pdf_to_docx::ReportInputProgress(*c.h, k.done, k.total));
    // One report must cause exactly one callback; the assertion also guards the access to seen[0].
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_tuple(0, k.reported_done, k.reported_total)) << k.done << "/" << k.total;
  }
  nxpdf_cancel(c.h);
  // The callback still returns true, so the false result can come only from the cancel request on
  // the handle.
  EXPECT_FALSE(nxpdf::pdf_to_docx::ReportInputProgress(*c.h, 1, 2));
}

TEST(ApiGetters, BufferProtocolAndReport) {
  Handle c;
  EXPECT_EQ(nxpdf_get_last_error(c.h, nullptr, 0), 0u);
  EXPECT_EQ(nxpdf_get_last_error(nullptr, nullptr, 0), 0u);
  EXPECT_EQ(nxpdf_get_warning(nullptr, 0, nullptr, 0), 0u);
  EXPECT_EQ(nxpdf_get_diagnostics(nullptr, nullptr, 0), 0u);

  // A failing conversion supplies a known message to read back. Only its beginning is compared,
  // because what follows the colon describes the system's error.
  ASSERT_EQ(nxpdf_convert_file(c.h, "/nonexistent/in.pdf", "/nonexistent/out.docx"), NXPDF_IO_ERROR);
  const std::string message = LastError(c.h);
  ASSERT_TRUE(message.starts_with("Unable to determine PDF file size: ")) << message;
  const std::size_t length = message.size();

  // A one-byte buffer has room for the terminator alone. The return value is still the full
  // length, which is how a caller learns how much to allocate.
  char one = 'x';
  EXPECT_EQ(nxpdf_get_last_error(c.h, &one, 1), length);
  EXPECT_EQ(one, '\0');
  // Six bytes hold five characters and the terminator, so the text is cut to "Unabl" and is still
  // a valid C string.
  char small[6];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(nxpdf_get_last_error(c.h, small, sizeof small), length);
  EXPECT_STREQ(small, "Unabl");
  EXPECT_EQ(nxpdf_get_last_error(c.h, small, 0), length);  // size 0 writes nothing

  // There is no warning with index 0, so the call returns 0 and leaves the buffer as it was,
  // without even writing a terminator.
  char untouched[4] = {'a', 'b', 'c', '\0'};
  EXPECT_EQ(nxpdf_get_warning(c.h, 0, untouched, sizeof untouched), 0u);
  EXPECT_STREQ(untouched, "abc");

  nxpdf_report r{};
  // The odd starting values show what the getter touches: reserved keeps its content, while
  // pdf_pages goes from 77 to 0 because the conversion failed. Size 39 and version 2 are then
  // refused one at a time.
  r.struct_size = 40;
  r.version = 1;
  r.reserved = 0xDEADBEEF;
  r.pdf_pages = 77;
  ASSERT_EQ(nxpdf_get_report(c.h, &r), NXPDF_OK);
  EXPECT_EQ(r.reserved, 0xDEADBEEFu);
  EXPECT_EQ(r.pdf_pages, 0u);
  r.struct_size = 39;
  EXPECT_EQ(nxpdf_get_report(c.h, &r), NXPDF_INVALID_ARGUMENT);
  r.struct_size = 40;
  r.version = 2;
  EXPECT_EQ(nxpdf_get_report(c.h, &r), NXPDF_INVALID_ARGUMENT);
  EXPECT_EQ(nxpdf_get_report(c.h, nullptr), NXPDF_INVALID_ARGUMENT);
  EXPECT_EQ(nxpdf_get_report(nullptr, &r), NXPDF_INVALID_ARGUMENT);
}

TEST(ApiSetters, RulesTable) {
  // These strings must outlive the table, which keeps only the pointers from c_str().
  const std::string lower(64, 'a');
  const std::string upper(64, 'A');
  const std::string digits = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  // Dropping the first digit leaves 63 characters, one too few, all of them valid digits.
  const std::string short_digits = digits.substr(1);
  struct Case {
    const char* path;
    const char* fingerprint;
    nxpdf_status expected;
  };
  // A path needs a fingerprint of exactly 64 lowercase hexadecimal digits, and a fingerprint needs
  // a path. Both empty or both null is the one other accepted form, used to clear the setting.
  const Case cases[] = {
      {"profile.txt", digits.c_str(), NXPDF_OK},       {"profile.txt", lower.c_str(), NXPDF_OK},
      {"profile.txt", upper.c_str(), NXPDF_INVALID_ARGUMENT}, {"profile.txt", "", NXPDF_INVALID_ARGUMENT},
      {"profile.txt", nullptr, NXPDF_INVALID_ARGUMENT}, {"profile.txt", short_digits.c_str(), NXPDF_INVALID_ARGUMENT},
      {"", lower.c_str(), NXPDF_INVALID_ARGUMENT},      {nullptr, lower.c_str(), NXPDF_INVALID_ARGUMENT},
      {"", "", NXPDF_OK},                              {nullptr, nullptr, NXPDF_OK},
  };
  Handle c;
  for (const Case& k : cases) {
    EXPECT_EQ(nxpdf_set_word_width_profile(c.h, k.path, k.fingerprint), k.expected) << (k.path ? k.path : "null");
    EXPECT_EQ(nxpdf_set_word_layout_feedback(c.h, k.path, k.fingerprint), k.expected);
  }
  EXPECT_EQ(LastError(c.h), "");  // these rejections carry no message

  // A value is stored first, so that the empty strings that follow have something to clear.
  ASSERT_EQ(nxpdf_set_word_width_profile(c.h, "p.txt", lower.c_str()), NXPDF_OK);
  EXPECT_EQ(c.h->converter.width_profile_path, "p.txt");
  ASSERT_EQ(nxpdf_set_word_width_profile(c.h, "", ""), NXPDF_OK);  // clears
  EXPECT_EQ(c.h->converter.width_profile_path, "");
  EXPECT_EQ(c.h->converter.width_profile_renderer, "");

  // Unlike the refused fingerprints, an unknown mode does leave a message. A mode of 1 is then
  // accepted and stored.
  EXPECT_EQ(nxpdf_set_text_flow_mode(c.h, 2), NXPDF_INVALID_ARGUMENT);
  EXPECT_EQ(LastError(c.h), "Unknown text flow mode");
  EXPECT_EQ(nxpdf_set_text_flow_mode(c.h, 1), NXPDF_OK);
  EXPECT_EQ(c.h->converter.text_flow_mode, 1);
  EXPECT_EQ(nxpdf_set_diagnostics_enabled(c.h, 2), NXPDF_INVALID_ARGUMENT);
  EXPECT_EQ(nxpdf_set_diagnostics_enabled(c.h, 1), NXPDF_OK);
  EXPECT_EQ(c.h->converter.diagnostics_enabled, 1);
  // A null folder is accepted and stored as an empty string.
  EXPECT_EQ(nxpdf_set_font_resources(c.h, "/fonts", nullptr), NXPDF_OK);
  EXPECT_EQ(c.h->converter.font_folder, "/fonts");
  EXPECT_EQ(c.h->converter.font_pack_folder, "");

  // A null handle is refused by each setter, and cancel and destroy accept it without effect. The
  // cast gives the loop variable its pointer type.
  for (auto* null_handle : {static_cast<nxpdf_converter*>(nullptr)}) {
    EXPECT_EQ(nxpdf_set_text_flow_mode(null_handle, 0), NXPDF_INVALID_ARGUMENT);
    EXPECT_EQ(nxpdf_set_diagnostics_enabled(null_handle, 0), NXPDF_INVALID_ARGUMENT);
    EXPECT_EQ(nxpdf_set_font_resources(null_handle, "", ""), NXPDF_INVALID_ARGUMENT);
    EXPECT_EQ(nxpdf_set_word_width_profile(null_handle, "", ""), NXPDF_INVALID_ARGUMENT);
    EXPECT_EQ(nxpdf_set_word_layout_feedback(null_handle, "", ""), NXPDF_INVALID_ARGUMENT);
    nxpdf_cancel(null_handle);
    nxpdf_destroy(null_handle);
  }
}

// Calls back into the handle from its own progress callback, on the thread
// that holds the busy lock.
struct Reentry {
  // Filled in after creation, because the options that carry the address of this record are needed
  // to create the handle.
  nxpdf_converter* h = nullptr;
  // One entry per attempted call: its status and the message that the handle held straight
  // afterwards.
  std::vector<std::pair<nxpdf_status, std::string>> seen;
};

int ReenterAndDecline(int, std::uint32_t, std::uint32_t, void* user) {
  auto* r = static_cast<Reentry*>(user);
  const std::string fingerprint(64, 'a');
  // The call to be recorded is evaluated as the argument, so it has finished before LastError
  // reads the message it left.
  auto record = [&](nxpdf_status s) { r->seen.emplace_back(s, LastError(r->h)); };
  record(nxpdf_convert_file(r->h, "in.pdf", "out.docx"));
  Source source;
  source.bytes = {1, 2, 3};
  Sink sink;
  record(ConvertStream(r->h, source, sink));
  // Mode 2 is invalid in itself, yet the expected message is the one about a running conversion,
  // so the busy check has to come before the check of the value.
  record(nxpdf_set_text_flow_mode(r->h, 2));
  record(nxpdf_set_font_resources(r->h, "a", "b"));
  record(nxpdf_set_diagnostics_enabled(r->h, 1));
  record(nxpdf_set_word_width_profile(r->h, "p", fingerprint.c_str()));
  record(nxpdf_set_word_layout_feedback(r->h, "f", fingerprint.c_str()));
  // Declines to continue, which ends the outer conversion as cancelled once the attempts have been
  // recorded.
  return 0;
}

TEST(ApiBusyLock, CallbacksCannotReenterTheirOwnConversion) {
  Reentry reentry;
  nxpdf_options_v1 o;
  nxpdf_options_init(&o);
  o.progress = ReenterAndDecline;
  o.user_data = &reentry;
  Handle c(&o);
  reentry.h = c.h;
  Source source;
  // A hundred spaces are no PDF, but the callback declines while the input is still being read, so
  // the result is Cancelled and not MalformedPdf.
  source.bytes.assign(100, ' ');
  Sink sink;
  EXPECT_EQ(ConvertStream(c.h, source, sink), NXPDF_CANCELLED);
  EXPECT_EQ(LastError(c.h), "PDF conversion was cancelled while reading input");

  // In the order of the calls in ReenterAndDecline. A refusal that sets no message shows the text
  // left by the call before it, so reordering those calls changes this list.
  const std::vector<std::pair<nxpdf_status, std::string>> expected = {
      {NXPDF_INVALID_ARGUMENT, "Converter is already processing another document"},
      {NXPDF_INVALID_ARGUMENT, "Converter is already processing another document"},
      {NXPDF_INVALID_ARGUMENT, "Cannot change text flow mode during conversion"},
      {NXPDF_INVALID_ARGUMENT, "Cannot change font resources during conversion"},
      {NXPDF_INVALID_ARGUMENT, "Cannot change font resources during conversion"},  // no message of its own
      {NXPDF_INVALID_ARGUMENT, "Cannot change font resources during conversion"},
      {NXPDF_INVALID_ARGUMENT, "Cannot change font resources during conversion"},
  };
  // Seven entries also mean that the progress callback ran just once: the conversion stopped at
  // the first refusal to continue.
  EXPECT_EQ(reentry.seen, expected);
  // The refused setters must not have stored anything, even though their arguments were valid.
  EXPECT_EQ(c.h->converter.diagnostics_enabled, 0);
  EXPECT_EQ(c.h->converter.width_profile_path, "");
  // Released on the way out.
  EXPECT_EQ(nxpdf_set_text_flow_mode(c.h, 1), NXPDF_OK);
}

TEST(ApiStream, InputChecksAndCallbackFailures) {
  nxpdf_options_v1 o;
  nxpdf_options_init(&o);
  o.memory_limit = 1048576;
  Handle c(&o);
  Source source;
  // One byte over the 1 MiB limit set above.
  source.bytes.assign(1048577, ' ');
  Sink sink;
  // Leaves a known message on the handle. The calls that follow are refused without a message of
  // their own, which shows as this one staying in place.
  EXPECT_EQ(nxpdf_convert_file(c.h, "/nonexistent/x.pdf", "y.docx"), NXPDF_IO_ERROR);
  const std::string previous = LastError(c.h);
  EXPECT_EQ(ConvertStream(c.h, source, sink), NXPDF_LIMIT_EXCEEDED);
  EXPECT_EQ(LastError(c.h), previous);  // no message for this one
  EXPECT_EQ(nxpdf_convert_stream(c.h, 0, ReadFrom, &source, WriteTo, &sink), NXPDF_INVALID_ARGUMENT);
  EXPECT_EQ(nxpdf_convert_stream(c.h, 5, nullptr, &source, WriteTo, &sink), NXPDF_INVALID_ARGUMENT);
  EXPECT_EQ(nxpdf_convert_stream(c.h, 5, ReadFrom, &source, nullptr, &sink), NXPDF_INVALID_ARGUMENT);
  EXPECT_EQ(nxpdf_convert_stream(nullptr, 5, ReadFrom, &source, WriteTo, &sink), NXPDF_INVALID_ARGUMENT);
  EXPECT_EQ(nxpdf_convert_file(c.h, "", "y.docx"), NXPDF_INVALID_ARGUMENT);
  EXPECT_EQ(nxpdf_convert_file(c.h, "x.pdf", nullptr), NXPDF_INVALID_ARGUMENT);
  EXPECT_EQ(LastError(c.h), previous);

  // Exactly the limit is read and handed on (and then fails as a PDF).
  source.bytes.resize(1048576);
  // The malformed status shows that the size check let the input through, so the limit itself is
  // still allowed.
  EXPECT_EQ(ConvertStream(c.h, source, sink), NXPDF_MALFORMED_PDF);

  // As an unsigned value -1 becomes 2^64 - 1, and adding it wraps round to asked - 1. A count that
  // is too high is refused just like one that is too low, and with the same message.
  for (std::uint64_t delta : {-1, 1}) {
    source.answer = [delta](std::uint64_t asked) { return asked + delta; };
    EXPECT_EQ(ConvertStream(c.h, source, sink), NXPDF_IO_ERROR);
    EXPECT_EQ(LastError(c.h), "Input callback returned fewer bytes than requested");
  }
  // Back to truthful counts; otherwise the wrong count would end the next conversion before its
  // cancellation is noticed.
  source.answer = nullptr;

  // Cancelling from the read callback stops the read at the next report.
  int reads = 0;
  source.on_read = [&] {
    ++reads;
    nxpdf_cancel(c.h);
  };
  EXPECT_EQ(ConvertStream(c.h, source, sink), NXPDF_CANCELLED);
  EXPECT_EQ(LastError(c.h), "PDF conversion was cancelled while reading input");
  // The first read still delivers its bytes, and the request is noticed before a second one is
  // made.
  EXPECT_EQ(reads, 1);
  // A cancel on an idle handle does not outlive the next conversion's start.
  source.on_read = nullptr;
  nxpdf_cancel(c.h);
  // Failing as a PDF and not as cancelled shows that the conversion start reset the earlier
  // request.
  EXPECT_EQ(ConvertStream(c.h, source, sink), NXPDF_MALFORMED_PDF);
}

TEST(ApiStream, OutputIsWrittenInChunksUntilRejectedOrCancelled) {
  Handle c;
  UseFakeWriter(c.h, 150000);
  Source source;
  // The stages before the two replaced ones run for real, so the input has to be a PDF that
  // parses, here with two pages.
  source.bytes = nxpdf::test::MakeSimplePdf(2);

  Sink sink;
  ASSERT_EQ(ConvertStream(c.h, source, sink), NXPDF_OK) << LastError(c.h);
  EXPECT_EQ(sink.chunks, 3);  // 65536 + 65536 + 18928
  ASSERT_EQ(sink.bytes.size(), 150000u);
  // The last byte of the last, shorter chunk: 149999 * 7 = 1049993, which is 137 modulo 256.
  EXPECT_EQ(sink.bytes[149999], static_cast<std::uint8_t>(149999 * 7));
  nxpdf_report r = Report(c.h);
  EXPECT_EQ(r.pdf_pages, 2u);
  EXPECT_EQ(r.converted_pages, 2u);
  EXPECT_EQ(r.input_bytes, source.bytes.size());
  EXPECT_EQ(r.docx_bytes, 150000u);
  EXPECT_EQ(LastError(c.h), "");

  Sink rejecting;
  // Refuses the second chunk. The first 65536 bytes have been handed over by then and stay in the
  // sink, so a caller cannot take what it received as a finished document.
  rejecting.reject_at = 1;
  EXPECT_EQ(ConvertStream(c.h, source, rejecting), NXPDF_IO_ERROR);
  EXPECT_EQ(LastError(c.h), "Output callback rejected a DOCX data chunk");
  // The package was built in full before its output was refused, yet the report no longer counts
  // it: a failed conversion shows no results.
  EXPECT_EQ(Report(c.h).docx_bytes, 0u);
  EXPECT_EQ(nxpdf_get_warning(c.h, 0, nullptr, 0), 0u);

  Sink cancelling;
  // The callback itself accepts the chunk, so the status is Cancelled and not an I/O error, and no
  // second chunk is sent.
  cancelling.on_write = [&] { nxpdf_cancel(c.h); };
  EXPECT_EQ(ConvertStream(c.h, source, cancelling), NXPDF_CANCELLED);
  EXPECT_EQ(LastError(c.h), "PDF conversion was cancelled while writing output");
  EXPECT_EQ(cancelling.chunks, 1);
}

// Gives each test its own directory holding a three-page PDF, and removes it afterwards.
class ApiFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time in separate processes
    // out of each other's files.
    dir_ = fs::path(NXPDF_TEST_DATA_DIR) / ("api_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name, before the directory is
    // created anew.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const auto pdf = nxpdf::test::MakeSimplePdf(3);
    std::FILE* f = std::fopen(In().c_str(), "wb");
    // A fatal failure in SetUp keeps the test body from running without its input file.
    ASSERT_NE(f, nullptr);
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Returns a temporary string, so a pointer from In().c_str() is valid only to the end of the
  // full expression that uses it.
  std::string In() const { return (dir_ / "in.pdf").string(); }
  fs::path dir_;
};

TEST_F(ApiFileTest, ConvertsAFileAndReportsStandInStagesHonestly) {
  Handle c;
  const std::string out = (dir_ / "out.docx").string();
  // The engine's own package writer writes a ZIP package.
  ASSERT_EQ(nxpdf_convert_file(c.h, In().c_str(), out.c_str()), NXPDF_OK) << LastError(c.h);
  {
    // The inner block closes the stream before the file is removed.
    std::ifstream written(out, std::ios::binary);
    char signature[4] = {};
    written.read(signature, 4);
    // A ZIP archive with entries starts with these four bytes. The length is given explicitly so
    // that exactly four are compared.
    EXPECT_EQ(std::string(signature, 4), std::string("PK\3\4", 4));
  }
  // Removed so that the size checked after the next conversion cannot come from this file.
  fs::remove(out);

  UseFakeWriter(c.h, 1000);
  // Replaces the interpretation of a page with a single fixed warning, so the three pages must
  // produce three warnings.
  c.h->converter.stages.interpret_page = [](const nxpdf::pdf::PageInput&, nxpdf::pdf::FontResourcePolicy&) {
    nxpdf::layout::Page page;
    page.warnings.push_back("checked");
    return nxpdf::core::MakeValueResult(std::move(page));
  };
  ASSERT_EQ(nxpdf_convert_file(c.h, In().c_str(), out.c_str()), NXPDF_OK) << LastError(c.h);
  EXPECT_EQ(fs::file_size(out), 1000u);
  const nxpdf_report r = Report(c.h);
  EXPECT_EQ(r.pdf_pages, 3u);
  EXPECT_EQ(r.docx_bytes, 1000u);
  ASSERT_EQ(r.warnings, 3u);
  char buffer[200];
  // The index counts from 0 and the page number in the text from 1, so index 2 is page 3. The
  // prefix is added by the engine, as the stage supplied only "checked". The length returned, 15,
  // leaves out the terminator.
  EXPECT_EQ(nxpdf_get_warning(c.h, 2, buffer, sizeof buffer), std::strlen("Page 3: checked"));
  EXPECT_STREQ(buffer, "Page 3: checked");

  // A failed write after a successful conversion leaves no results behind.
  const std::string unreachable = (dir_ / "missing" / "out.docx").string();
  EXPECT_EQ(nxpdf_convert_file(c.h, In().c_str(), unreachable.c_str()), NXPDF_IO_ERROR);
  EXPECT_EQ(LastError(c.h), "Unable to create temporary DOCX output: No such file or directory");
  EXPECT_EQ(Report(c.h).pdf_pages, 0u);
  EXPECT_EQ(Report(c.h).warnings, 0u);
  EXPECT_EQ(nxpdf_get_warning(c.h, 0, nullptr, 0), 0u);
}

// Bytes of the file reach warnings and errors as they were read; what
// crosses the interface is printable ASCII, each other byte escaped, so no
// terminal obeys it and every reader gets valid UTF-8.
TEST_F(ApiFileTest, FileBytesInMessagesCrossTheInterfaceEscaped) {
  Handle c;
  UseFakeWriter(c.h, 100);
  c.h->converter.stages.interpret_page = [](const nxpdf::pdf::PageInput&, nxpdf::pdf::FontResourcePolicy&) {
    nxpdf::layout::Page page;
    // Holds an escape character and a bell, which terminals act on. Byte 0xC3 opens a two-byte
    // UTF-8 sequence that the bracket does not continue, and 0xFF never occurs in UTF-8.
    page.warnings.push_back("Skipping font /\x1b]0;title\x07\xC3(\xFF");
    return nxpdf::core::MakeValueResult(std::move(page));
  };
  const std::string out = (dir_ / "out.docx").string();
  ASSERT_EQ(nxpdf_convert_file(c.h, In().c_str(), out.c_str()), NXPDF_OK) << LastError(c.h);
  // The length has to be that of the escaped text, where one byte such as 0x1B takes four
  // characters; a length counted before escaping would cut the warning short.
  std::string warning(nxpdf_get_warning(c.h, 0, nullptr, 0), '\0');
  nxpdf_get_warning(c.h, 0, warning.data(), warning.size() + 1);
  EXPECT_EQ(warning, "Page 1: Skipping font /\\x1B]0;title\\x07\\xC3(\\xFF");

  // The same rule for the error path: a stage that fails with raw bytes in its message, including
  // a three-byte UTF-8 sequence that breaks off after two.
  c.h->converter.stages.interpret_page = [](const nxpdf::pdf::PageInput&, nxpdf::pdf::FontResourcePolicy&) {
    return nxpdf::core::Result<nxpdf::layout::Page>(
        nxpdf::core::MakeErrorResult(nxpdf::core::MalformedPdf, "token '\x1b[2J\xE2\x80'"));
  };
  EXPECT_EQ(nxpdf_convert_file(c.h, In().c_str(), out.c_str()), NXPDF_MALFORMED_PDF);
  const std::string error = LastError(c.h);
  // Searched for and not compared as a whole, so that any context added around the stage's text
  // does not matter here.
  EXPECT_NE(error.find("token '\\x1B[2J\\xE2\\x80'"), std::string::npos) << error;
  // Holds whether char is signed or not: a byte above 0x7F is either negative or greater than
  // 0x7E, and fails in both cases.
  for (const char ch : warning + error) EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << static_cast<int>(ch);
}

TEST_F(ApiFileTest, ExceptionsBecomeStatus8AndSecretsStayOutOfMessages) {
  nxpdf_options_v1 o;
  nxpdf_options_init(&o);
  o.password = "hunter2-secret";
  Handle c(&o);
  // Byte 0xFF makes the path invalid UTF-8. The file need not exist, since the expected message is
  // about the path and not about opening it.
  const std::string bad_input = (dir_ / "bad\xFF.pdf").string();
  EXPECT_EQ(nxpdf_convert_file(c.h, bad_input.c_str(), "out.docx"), NXPDF_INTERNAL_ERROR);
  EXPECT_EQ(LastError(c.h), "Path is not valid UTF-8");

  // Throws an int, which is not derived from std::exception, so only a catch-all handler can stop
  // it from crossing the C interface. The return type is written out because a body that only
  // throws would be deduced as void.
  c.h->converter.stages.interpret_page = [](const nxpdf::pdf::PageInput&, nxpdf::pdf::FontResourcePolicy&)
      -> nxpdf::core::Result<nxpdf::layout::Page> { throw 42; };
  EXPECT_EQ(nxpdf_convert_file(c.h, In().c_str(), (dir_ / "o.docx").string().c_str()), NXPDF_INTERNAL_ERROR);
  EXPECT_EQ(LastError(c.h), "Page 1: Unknown exception while interpreting a PDF page");
  // The password was given to the handle at creation, so this would catch a message that includes
  // the options it ran with.
  EXPECT_EQ(LastError(c.h).find("hunter2"), std::string::npos);
}

}  // namespace
