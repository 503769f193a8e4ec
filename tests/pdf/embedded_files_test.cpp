// File specifications and embedded files: which name a file specification
// gives, which embedded-file stream is taken, and the size limits with
// their exact messages.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pdf/embedded_files.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

// Taken from the library, so the boundary rows follow the limit if it changes. The rows with
// 30,000 bullets also need it to be at least 30,000 and below 90,000, because the raw bytes must
// pass and the decoded text must not.
constexpr std::size_t kLimit = kMaxFileSpecificationBytes;

// A literal string of `count` bytes "a".
std::string Literal(std::size_t count) { return "(" + std::string(count, 'a') + ")"; }
// A hex string of `count` bytes 0x80, each the bullet U+2022 in
// PDFDocEncoding and so three bytes of UTF-8.
std::string Bullets(std::size_t count) {
  // Two hex digits make one byte, so 30,000 bullets take 60,000 digits in the file but count as
  // 30,000 bytes against the limit.
  std::string out = "<";
  for (std::size_t i = 0; i < count; ++i) out += "80";
  return out + ">";
}

// Object 20 is the file specification; 30 holds "hello" with the given
// dictionary entries (flate-compressed), 31 is a dictionary, not a stream.
Document FileSpecificationDocument(const std::string& file_specification, const std::string& stream_entries = "") {
  // The page tree stays empty because the tests reach object 20 by reference and need no page.
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  w.Object(20, file_specification);
  w.Stream(30, "/Type /EmbeddedFile " + stream_entries, "hello", true);
  w.Object(31, "<< /Type /EmbeddedFile >>");
  return test::EndAndOpen(w);
}

// Checks a failure's code and message; true when the result is the
// expected success, to be checked further by the caller.
template <typename T>
bool ExpectOutcome(const core::Result<T>& result, std::optional<core::ErrorCode> code, const std::string& message) {
  if (code) {
    // EXPECT is used here because ASSERT works only in functions that return void. The test below
    // it keeps code() and message() from being read when the call succeeded against expectation.
    EXPECT_FALSE(result);
    if (!result) {
      EXPECT_EQ(result.code(), *code);
      EXPECT_EQ(result.message(), message);
    }
    // False is no verdict on the test: after an expected failure it tells the caller that there is
    // no value to look at.
    return false;
  }
  EXPECT_TRUE(result) << result.message();
  return static_cast<bool>(result);
}

TEST(FileSpecifications, NamesFileSystemsAndLimits) {
  struct Case {
    std::string file_specification;
    std::string path;  // expected on success
    std::int32_t file_system = 0;
    std::optional<core::ErrorCode> code = std::nullopt;
    std::string message = "";
  };
  const std::string too_long = "PDF file specification exceeds the URI limit";
  // /UF goes before /F, and /DOS and /Mac each go before /Unix. An empty string or a value of the
  // wrong type is passed over, so "/F 7" leads to /Unix. An oversized /F is an error at once,
  // although a good /Unix follows it. With /FS /URL the platform names do not count, so /DOS alone
  // leaves no usable name. Rows that expect a failure carry an empty path and file system 0, which
  // are not compared.
  const std::vector<Case> cases = {
      {"(doc.pdf)", "doc.pdf", FileSpecification::kPlatformIndependent},
      {"()", "", 0, core::MalformedPdf, "PDF file specification is empty or oversized"},
      {"<< /FS /URL /F (https://example.org/a.pdf) >>", "https://example.org/a.pdf", FileSpecification::kUrl},
      {"<< /FS /URL /UF (https://example.org/u) /F (https://example.org/f) >>", "https://example.org/u",
       FileSpecification::kUrl},
      {"<< /UF () /F (a.pdf) >>", "a.pdf", FileSpecification::kPlatformIndependent},
      // /UF in UTF-16BE wins over /F: e-acute ".pdf".
      {"<< /F (f.pdf) /UF <FEFF00E9002E007000640066> >>", "\xC3\xA9.pdf", FileSpecification::kPlatformIndependent},
      {"<< /DOS (A.PDF) /Unix (a.pdf) >>", "A.PDF", FileSpecification::kDos},
      {"<< /Mac (m.pdf) /Unix (u.pdf) >>", "m.pdf", FileSpecification::kMac},
      {"<< /F 7 /Unix (u.pdf) >>", "u.pdf", FileSpecification::kUnix},
      {"<< /FS /URL /DOS (a.pdf) >>", "", 0, core::MalformedPdf, "PDF file specification has no usable file name"},
      {"<< /F () >>", "", 0, core::MalformedPdf, "PDF file specification has no usable file name"},
      {"42", "", 0, core::MalformedPdf, "PDF file specification is not a string or dictionary"},
      {"[(a.pdf)]", "", 0, core::MalformedPdf, "PDF file specification is not a string or dictionary"},
      {Literal(kLimit), std::string(kLimit, 'a'), FileSpecification::kPlatformIndependent},
      {Literal(kLimit + 1), "", 0, core::LimitExceeded, too_long},
      {"<< /F " + Literal(kLimit + 1) + " /Unix (u.pdf) >>", "", 0, core::LimitExceeded, too_long},
      {"<< /F " + Literal(kLimit) + " >>", std::string(kLimit, 'a'), FileSpecification::kPlatformIndependent},
      // 30,000 bytes that decode to 90,000 bytes of UTF-8.
      {Bullets(30000), "", 0, core::LimitExceeded, "PDF file specification is empty or oversized"},
      {"<< /UF " + Bullets(30000) + " /F (a.pdf) >>", "", 0, core::LimitExceeded,
       "Decoded PDF file specification exceeds the URI limit"},
  };
  for (const Case& c : cases) {
    // Some rows hold a string longer than the limit, so the trace is cut to 80 characters. substr
    // accepts shorter strings unchanged.
    SCOPED_TRACE(c.file_specification.substr(0, 80));
    Document document = FileSpecificationDocument(c.file_specification);
    core::Result<FileSpecification> result = ReadFileSpecification(document, test::TestReference(20));
    if (ExpectOutcome(result, c.code, c.message)) {
      EXPECT_EQ(result->path, c.path);
      EXPECT_EQ(result->file_system, c.file_system);
    }
  }
}

TEST(EmbeddedFiles, StreamNamesMediaTypesAndBudget) {
  struct Case {
    std::string file_specification;
    std::string stream_entries = "";
    std::uint64_t budget = 1000;
    std::optional<core::ErrorCode> code = std::nullopt;
    std::string message = "";  // on failure
    std::string file_name = "";
    std::string media_type = "";
    std::string description = "";
  };
  // Without a name in the specification, the media type picks one: exactly application/pdf gives
  // "embedded.pdf", and the application/pdfx row shows that a matching prefix is not enough. "#2F"
  // is the escape for a slash inside a PDF name. A Subtype that is a string and not a name is
  // ignored, which leaves the media type empty. A budget of 0 has its own message, different from
  // that of a budget which is merely too small. Fields left out of a row are empty and are still
  // compared on success.
  const std::vector<Case> cases = {
      {"<< /F (a.txt) /UF (b.txt) /Desc (notes) /EF << /F 30 0 R >> >>", "/Subtype /text#2Fplain", 1000,
       std::nullopt, "", "b.txt", "text/plain", "notes"},
      {"<< /Unix (u.bin) /EF << /Unix 30 0 R >> >>", "", 1000, std::nullopt, "", "u.bin", "", ""},
      {"<< /EF << /F 30 0 R >> >>", "/Subtype /application#2Fpdf", 1000, std::nullopt, "", "embedded.pdf",
       "application/pdf"},
      {"<< /EF << /F 30 0 R >> >>", "/Subtype /application#2Fpdfx", 1000, std::nullopt, "", "attachment.bin",
       "application/pdfx"},
      {"<< /EF << /F 30 0 R >> >>", "", 1000, std::nullopt, "", "attachment.bin", ""},
      {"<< /EF << /F 30 0 R >> >>", "/Subtype (text/plain)", 1000, std::nullopt, "", "attachment.bin", ""},
      // The budget counts decoded bytes: "hello" is 5.
      {"<< /F (a) /EF << /F 30 0 R >> >>", "", 5, std::nullopt, "", "a"},
      {"<< /F (a) /EF << /F 30 0 R >> >>", "", 4, core::LimitExceeded,
       "PDF embedded target exceeds the remaining memory limit"},
      {"<< /F (a) /EF << /F 30 0 R >> >>", "", 0, core::LimitExceeded,
       "PDF embedded file exceeds the remaining memory limit"},
      {"(a.txt)", "", 1000, core::MalformedPdf, "PDF embedded target has an invalid file specification"},
      {"<< /F (a.txt) >>", "", 1000, core::MalformedPdf, "PDF embedded target has no usable EF dictionary"},
      {"<< /F (a.txt) /EF [30 0 R] >>", "", 1000, core::MalformedPdf,
       "PDF embedded target has no usable EF dictionary"},
      {"<< /F (a.txt) /EF << /RF 30 0 R >> >>", "", 1000, core::MalformedPdf,
       "PDF embedded target has no embedded-file stream"},
      // /UF is chosen before it is looked at, though /F is a good stream.
      {"<< /F (a.txt) /EF << /F 30 0 R /UF 31 0 R >> >>", "", 1000, core::MalformedPdf,
       "PDF embedded target stream is invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_specification + " " + c.stream_entries + " budget " + std::to_string(c.budget));
    Document document = FileSpecificationDocument(c.file_specification, c.stream_entries);
    // Object 20 is passed as a reference, so the reader has to resolve it before it can look at
    // the specification.
    core::Result<EmbeddedFile> result = ReadEmbeddedFile(document, test::TestReference(20), c.budget);
    if (ExpectOutcome(result, c.code, c.message)) {
      // Object 30 is the one usable stream in the file, so a success must give its decoded bytes
      // whichever /EF key led to it.
      EXPECT_EQ(std::string(result->bytes.begin(), result->bytes.end()), "hello");
      EXPECT_EQ(result->file_name, c.file_name);
      EXPECT_EQ(result->media_type, c.media_type);
      EXPECT_EQ(result->description, c.description);
    }
  }
}

}  // namespace
}  // namespace nxpdf::pdf
