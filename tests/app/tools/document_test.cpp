/*
 * Opens small PDFs, built in place by MakePdf or encrypted by the qpdf program, through
 * backend::Document and checks the facts, page geometry and errors it reports. The DocumentTest
 * fixture writes a three-page plain file into a scratch folder before each test, and Encrypt
 * derives its files from that one. OpenDocument turns a thrown Error into plain data, so a table
 * of cases can compare code and message in one loop. The EngineErrors test needs neither the
 * fixture nor the qpdf program and calls the error mapping directly.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include "tools/backend.h"
#include "tools_fixture.h"

namespace nxpdf::tools {
namespace {

using testing::MakePdf;
using testing::MakePagesPdf;
using testing::RunProgram;
using testing::ScratchDir;
using testing::WriteFile;

// Outcome of one attempt to open. Either document is set and code stays -1, or document is null
// and code and message come from the caught Error.
struct Opened {
  std::unique_ptr<backend::Document> document;
  int code = -1;
  std::string message;
};

// The password is taken by value because Document overwrites the string it is given; the caller's
// copy stays intact. Exceptions other than Error are not caught here and fail the test.
Opened OpenDocument(const std::filesystem::path& path, std::string password = "") {
  Opened result;
  try {
    result.document = std::make_unique<backend::Document>(path, password, 1, MakeCancellation());
  } catch (const Error& e) {
    result.code = e.code();
    result.message = e.what();
  }
  return result;
}

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test sees an empty plain_.
    if (!testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    plain_ = dir_ / "plain.pdf";
    WriteFile(plain_, MakePagesPdf(3));
  }
  // The options start with the user password, the owner password and the key length, followed by
  // permission flags. The "--" closes that group, after which qpdf expects the input and then the
  // output path.
  std::filesystem::path Encrypt(const std::string& name, std::vector<std::string> options) {
    // The weak-crypto switch is there for the RC4 case, which qpdf may otherwise refuse to write.
    std::vector<std::string> argv{"qpdf", "--allow-weak-crypto", "--encrypt"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    argv.push_back(plain_.string());
    argv.push_back((dir_ / name).string());
    EXPECT_EQ(RunProgram(argv).exit_code, 0);
    return dir_ / name;
  }
  ScratchDir dir_;
  std::filesystem::path plain_;
};

TEST_F(DocumentTest, FactsOfPlainAndEncryptedFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> encrypt;  // empty: the plain file
    const char* password;
    bool encrypted;
    // Either permission bit is enough: 0x8 (modify) or 0x400 (assemble). It is false just for the
    // rows where both are cleared.
    bool can_assemble;
  } cases[] = {
      {"plain.pdf", {}, "", false, true},
      {"user.pdf", {"u", "o", "256"}, "u", true, true},
      {"owner-password.pdf", {"u", "o", "256"}, "o", true, true},
      {"no-user-password.pdf", {"", "o", "256"}, "", true, true},
      {"modify-none.pdf", {"", "o", "256", "--assemble=n", "--modify=none"}, "", true, false},
      {"assembly-only.pdf", {"", "o", "256", "--modify=assembly"}, "", true, true},  // 0x400 alone
      {"no-assemble.pdf", {"", "o", "256", "--assemble=n"}, "", true, true},         // 0x8 alone
      {"rc4.pdf", {"u", "o", "128", "--use-aes=n", "--modify=none"}, "u", true, false},
  };
  for (const Case& c : cases) {
    auto path = c.encrypt.empty() ? plain_ : Encrypt(c.name, c.encrypt);
    Opened opened = OpenDocument(path, c.password);
    // ASSERT rather than EXPECT, since the lines below dereference the document.
    ASSERT_TRUE(opened.document) << c.name << ": " << opened.message;
    const SessionInfo& info = opened.document->Info();
    EXPECT_EQ(info.page_count, 3u) << c.name;
    EXPECT_EQ(info.encrypted, c.encrypted) << c.name;
    EXPECT_EQ(info.can_assemble, c.can_assemble) << c.name;
    EXPECT_FALSE(info.is_signed) << c.name;
    EXPECT_FALSE(info.has_form) << c.name;
    EXPECT_EQ(info.path, path);
  }
}

TEST_F(DocumentTest, FailuresCarryTheEngineNumbers) {
  auto encrypted = Encrypt("user.pdf", {"u", "o", "256"});
  WriteFile(dir_ / "empty.pdf", "");
  WriteFile(dir_ / "garbage.pdf", "this is no PDF at all\n");
  // The encryption dictionary is object 4 and names a security handler other than Standard, so the
  // file is well formed but no password could open it.
  WriteFile(dir_ / "unsupported.pdf",
            MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                     "<< /Filter /FooSecurity /V 1 /R 2 /O (0123456789abcdef0123456789abcdef) "
                     "/U (0123456789abcdef0123456789abcdef) /P -4 >>"},
                    "/Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]"));
  WriteFile(dir_ / "no-pages.pdf", MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
  ASSERT_EQ(::mkfifo((dir_ / "fifo.pdf").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ / "folder.pdf");
  struct Case {
    std::filesystem::path path;
    const char* password;
    // Code 2 stands for a password that does not fit, 3 for unsupported encryption, 1 for unusable
    // content and 4 for a path that cannot be opened as a file.
    int code;
    const char* message;
  } cases[] = {
      {encrypted, "", 2, "Cannot load PDF (PDF engine 4)"},
      {encrypted, "wrong", 2, "Cannot load PDF (PDF engine 4)"},
      {dir_ / "unsupported.pdf", "", 3, "Cannot load PDF (PDF engine 5)"},
      {dir_ / "garbage.pdf", "", 1, "Cannot load PDF (PDF engine 3)"},
      {dir_ / "empty.pdf", "", 1, "PDF file is empty or unreadable"},
      {dir_ / "no-pages.pdf", "", 1, "PDF has no pages"},
      {dir_ / "missing.pdf", "", 4, "Cannot open PDF file"},
      {dir_ / "fifo.pdf", "", 4, "Cannot open PDF file"},  // must not wait for a writer
      {dir_ / "folder.pdf", "", 4, "Cannot open PDF file"},
  };
  for (const Case& c : cases) {
    Opened opened = OpenDocument(c.path, c.password);
    EXPECT_FALSE(opened.document) << c.path;
    EXPECT_EQ(opened.code, c.code) << c.path;
    EXPECT_EQ(opened.message, c.message) << c.path;
  }
}

TEST(EngineErrors, QpdfFailuresMapOntoTheEngineNumbers) {
  auto qpdf_error = [](qpdf_error_code_e code) { return QPDFExc(code, "f.pdf", "", 0, "detail"); };
  struct Case {
    // A callable instead of a stored exception, so that each one is thrown with its own type.
    // QPDFExc and QPDFSystemError both derive from std::runtime_error; a mapping that tested the
    // base class first would give 1 and engine 3 for the system errors instead of 4 and engine 2.
    std::function<void()> raise;
    int code;
    const char* message;
  } cases[] = {
      {[&] { throw qpdf_error(qpdf_e_password); }, 2, "Cannot load PDF (PDF engine 4)"},
      {[&] { throw qpdf_error(qpdf_e_unsupported); }, 3, "Cannot load PDF (PDF engine 5)"},
      {[&] { throw qpdf_error(qpdf_e_system); }, 4, "Cannot load PDF (PDF engine 2)"},
      {[] { throw QPDFSystemError("read", EIO); }, 4, "Cannot load PDF (PDF engine 2)"},
      {[&] { throw qpdf_error(qpdf_e_damaged_pdf); }, 1, "Cannot load PDF (PDF engine 3)"},
      {[&] { throw qpdf_error(qpdf_e_pages); }, 1, "Cannot load PDF (PDF engine 3)"},
      {[&] { throw qpdf_error(qpdf_e_internal); }, 1, "Cannot load PDF (PDF engine 1)"},
      {[] { throw std::logic_error("bug"); }, 1, "Cannot load PDF (PDF engine 1)"},
      {[] { throw std::runtime_error("odd"); }, 1, "Cannot load PDF (PDF engine 3)"},
      {[] { throw Error(6, "Task cancelled"); }, 6, "Task cancelled"},  // ours pass through
  };
  for (const Case& c : cases) {
    try {
      // ThrowEngineError gets no exception as an argument, so it has to be called while one is
      // being handled. The inner handler provides that, and the outer one receives the Error it
      // throws.
      try {
        c.raise();
      } catch (...) {
        backend::ThrowEngineError("Cannot load PDF");
      }
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), c.code) << c.message;
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(DocumentTest, FormsSignaturesAndWidgets) {
  // Objects are numbered by their place in the list, from 1: 3 and 4 are the pages, 5 an unsigned
  // signature field, 6 a link on the first page, 7 a widget and 8 a text field.
  auto form_pdf = [](const std::string& form, const std::string& last_page_extra) {
    return MakePdf({"<< /Type /Catalog /Pages 2 0 R " + form + " >>",
                    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [6 0 R] >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] " + last_page_extra + " >>",
                    "<< /FT /Sig /T (sig) /Kids [7 0 R] >>",
                    "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>",
                    "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent 5 0 R >>",
                    "<< /FT /Tx /T (name) /Rect [0 0 10 10] >>"});
  };
  struct Case {
    const char* name;
    std::string bytes;
    // A form counts when there is an AcroForm and a widget on some page, or XFA data. The link on
    // page one must not pass for a widget, and the widget on the last page is found only if the
    // search goes past the first.
    bool has_form;
    bool is_signed;
  } cases[] = {
      {"no-form", form_pdf("", ""), false, false},
      {"acroform-no-widget", form_pdf("/AcroForm << /Fields [8 0 R] >>", ""), false, false},
      {"acroform-widget-last-page", form_pdf("/AcroForm << /Fields [8 0 R] >>", "/Annots [7 0 R]"), true, false},
      {"xfa", form_pdf("/AcroForm << /Fields [] /XFA (<xdp/>) >>", ""), true, false},
      {"unsigned-signature-field", form_pdf("/AcroForm << /Fields [5 0 R] >>", ""), false, false},
      {"signed", form_pdf("/AcroForm << /Fields [9 0 R] >>", ""), false, true},
  };
  for (Case& c : cases) {
    // Replaces the bytes the table built for this row, which is why the loop variable is not
    // const. The value /V sits on the child and /FT on its parent, so the check must follow the
    // field tree.
    if (std::string(c.name) == "signed") {
      // A signature field with a value, its type inherited from a parent.
      c.bytes = MakePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                         "<< /FT /Sig /T (top) /Kids [5 0 R] >>", "<< /T (child) /Parent 4 0 R /V 6 0 R >>",
                         "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> >>"});
    }
    WriteFile(dir_ / (std::string(c.name) + ".pdf"), c.bytes);
    Opened opened = OpenDocument(dir_ / (std::string(c.name) + ".pdf"));
    ASSERT_TRUE(opened.document) << c.name << ": " << opened.message;
    EXPECT_EQ(opened.document->Info().has_form, c.has_form) << c.name;
    EXPECT_EQ(opened.document->Info().is_signed, c.is_signed) << c.name;
  }
}

// A file of `size` bytes, sparse but for a header and a one-page PDF at its end (its
// offsets count from the start of the file, so readers find it there).
void WriteSparsePdf(const std::filesystem::path& path, std::uint64_t size) {
  std::string pdf;
  std::uint64_t base = 0;
  // The offsets' digits change the length once; the third round is stable.
  for (int round = 0; round < 3; ++round) {
    pdf = MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
                  "", base);
    // Keeps the PDF's last byte at the file's last byte. Round one counts offsets from 0; round
    // two uses ten-digit offsets, which lengthen the text and move base; round three has the same
    // length as round two, so its offsets match where it is written.
    base = size - pdf.size();
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ASSERT_EQ(::pwrite(fd, "%PDF-1.7\n", 9, 0), 9);  // readers look for the header at the start
  ASSERT_EQ(::pwrite(fd, pdf.data(), pdf.size(), static_cast<off_t>(size - pdf.size())),
            static_cast<ssize_t>(pdf.size()));
  ::close(fd);
}

TEST_F(DocumentTest, FourGibibyteLimit) {
  // 4294967295 is 2^32 - 1, the largest size accepted; one byte more must give code 5.
  WriteSparsePdf(dir_ / "largest.pdf", 4294967295ull);
  WriteSparsePdf(dir_ / "too-large.pdf", 4294967296ull);
  Opened largest = OpenDocument(dir_ / "largest.pdf");
  ASSERT_TRUE(largest.document) << largest.message;
  EXPECT_EQ(largest.document->Info().page_count, 1u);
  Opened too_large = OpenDocument(dir_ / "too-large.pdf");
  EXPECT_EQ(too_large.code, 5);
  EXPECT_EQ(too_large.message, "This file access backend supports PDFs smaller than 4 GiB");
}

TEST_F(DocumentTest, PageBoxesAndRotation) {
  WriteFile(dir_ / "boxes.pdf",
            MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Rotate 90 /MediaBox [0 0 600 800] >>",
                     "<< /Type /Page /Parent 2 0 R /CropBox [10 20 110 220] >>",
                     "<< /Type /Page /Parent 2 0 R /Rotate -90 /MediaBox [100 100 0 0] /CropBox [50 50 300 300] >>",
                     "<< /Type /Page /Parent 2 0 R /Rotate 180 /MediaBox [0 0 (bad) 1] >>"}));
  Opened opened = OpenDocument(dir_ / "boxes.pdf");
  ASSERT_TRUE(opened.document) << opened.message;
  struct Case {
    std::uint32_t page;
    double box[4];
    // In clockwise quarter turns: the inherited 90 gives 1, -90 gives 3 and 180 gives 2.
    int rotate;
    // Size after rotation. Page 0 has a crop box 100 wide and 200 high, which a quarter turn makes
    // 200 by 100. On page 1 the crop box is cut to the media box, 50 to 100 each way, leaving 50
    // by 50.
    double width, height;
  } cases[] = {
      {0, {10, 20, 110, 220}, 1, 200, 100},
      {1, {50, 50, 100, 100}, 3, 50, 50},  // crop box within a reversed media box
      {2, {0, 0, 612, 792}, 2, 612, 792},  // an unreadable media box: Letter
  };
  for (const Case& c : cases) {
    backend::PageHandle page = opened.document->LoadPage(c.page);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(page.box[i], c.box[i]) << c.page;
    EXPECT_EQ(page.page_rotate, c.rotate) << c.page;
    EXPECT_DOUBLE_EQ(page.Width(), c.width) << c.page;
    EXPECT_DOUBLE_EQ(page.Height(), c.height) << c.page;
  }
  try {
    // Indexes start at 0, so 3 is the first one past the three pages.
    opened.document->LoadPage(3);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), 0);
    EXPECT_STREQ(e.what(), "Page index is outside the document");
  }
}

TEST_F(DocumentTest, PasswordIsWipedAfterOpeningAndHandedToThePainterFirst) {
  auto encrypted = Encrypt("user.pdf", {"secret", "o", "256"});
  // Set up before any document is opened, so that it records the password each painter receives.
  testing::FakeRendererScope fake;
  for (const char* given : {"secret", "wrong!"}) {
    std::string password = given;
    try {
      backend::Document document(encrypted, password, 1, MakeCancellation());
    } catch (const Error&) {
    }
    // The wipe keeps the length, and both passwords have six characters, hence six zero bytes. It
    // must happen on the failing open as well.
    EXPECT_EQ(password, std::string(6, '\0')) << given;
  }
  ASSERT_EQ(fake.passwords_seen.size(), 1u) << "only the opened document gets a painter";
  // The real text here shows that the painter got the password before the wipe.
  EXPECT_EQ(fake.passwords_seen[0], "secret");
}

}  // namespace
}  // namespace nxpdf::tools
