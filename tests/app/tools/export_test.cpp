/*
 * Runs page exports against real files: sources are registered in a Tools::State, an ExportPlan
 * names outputs and pages, and the test then looks at the thrown error, the returned report and
 * the files on disk. Plans refer to documents by session id, so a source has to be added before a
 * plan that uses it can succeed. Results are read back with qpdf instead of the exporter's own
 * code. The tests that call SaveExportOutput directly build their documents in memory, so that
 * they can upset the write or the page count at a chosen moment.
 */
#include "tools/export.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "tools_fixture.h"

namespace nxpdf::tools {
namespace {

using testing::MakePdf;
using testing::MakePagesPdf;
using testing::ProgramResult;
using testing::QpdfPageCount;
using testing::RunProgram;
using testing::ScratchDir;
using testing::WriteFile;

class ExportTest : public ::testing::Test {
 protected:
  // A skip raised here also keeps the test body from running. Outputs get a subfolder of their own
  // so that OutFiles does not list the source documents, which lie directly in dir_.
  void SetUp() override {
    if (!testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    out_ = dir_ / "out";
    std::filesystem::create_directories(out_);
  }
  // The document is opened by path, so the bytes must be on disk before AddFile runs.
  std::uint64_t AddSession(const std::string& name, const std::string& bytes, std::string password = "") {
    WriteFile(dir_ / name, bytes);
    return AddFile(dir_ / name, password);
  }
  // Opens an existing file and files it under the next free id, which is what a plan's page
  // references carry. The constructor receives the password as a modifiable string; whatever it
  // does to it touches only this by-value copy.
  std::uint64_t AddFile(const std::filesystem::path& path, std::string password = "") {
    std::uint64_t id = next_id_++;
    state_.sessions[id] = std::make_shared<backend::Document>(path, password, id, MakeCancellation());
    return id;
  }
  std::vector<std::string> OutFiles() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(out_)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before tests compare them
    // with literal lists. The order is by byte: "out(1).pdf" comes before "out.pdf" because '(' is
    // lower than '.'.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Declared first and therefore destroyed last: the sessions in state_ are released before the
  // folder that holds their files.
  ScratchDir dir_;
  std::filesystem::path out_;
  Tools::State state_;
  // Ids count up from 100, and no test opens enough documents to reach 999 or 12345, which stand
  // for closed sessions below.
  std::uint64_t next_id_ = 100;
};

struct Failure {
  // Stays -1 when no Error was thrown. Zero cannot play that part, because several refusals carry
  // code 0.
  int code = -1;
  std::string message;
};

// Catches only what RunExport throws. The returned report is dropped, so a failure delivered
// through the report would show up here as code -1 with an empty message.
Failure CheckPlan(Tools::State& state, const ExportPlan& plan) {
  Failure f;
  try {
    RunExport(state, plan, MakeCancellation(), {});
  } catch (const Error& e) {
    f.code = e.code();
    f.message = e.what();
  }
  return f;
}

// Each refused plan has to leave the output folder empty, and the consents have to lift exactly
// the refusals they are meant for.
TEST_F(ExportTest, PlanCheckRefusesBeforeWritingAnything) {
  std::uint64_t plain = AddSession("plain.pdf", MakePagesPdf(2));
  // The user password is empty, so the file opens without one, while --modify=none withdraws the
  // right to assemble pages. Consent cannot lift that refusal.
  ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "", "o", "256", "--modify=none", "--", (dir_ / "plain.pdf").string(),
                        (dir_ / "locked.pdf").string()})
                .exit_code,
            0);
  // Encrypted in the same way but with no permission withdrawn, so only the missing consent can
  // stop its export.
  ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "", "o", "256", "--", (dir_ / "plain.pdf").string(),
                        (dir_ / "encrypted.pdf").string()})
                .exit_code,
            0);
  std::uint64_t locked = AddFile(dir_ / "locked.pdf");
  std::uint64_t encrypted = AddFile(dir_ / "encrypted.pdf");
  // The form's one field is a signature with a value. That makes the document signed without
  // counting as an interactive form, so allow_unsigned is enough to let it through.
  std::uint64_t signed_doc = AddSession(
      "signed.pdf", MakePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                             "<< /FT /Sig /T (s) /V << /Type /Sig /Contents <00> >> >>"}));
  // A text field makes this an interactive form, which is refused even when both consents are
  // given.
  std::uint64_t form = AddSession(
      "form.pdf", MakePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>",
                           "<< /FT /Tx /T (t) /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R >>"}));
  auto one = [&](std::uint64_t session, std::uint32_t page = 0, std::string name = "x.pdf") {
    ExportPlan plan;
    plan.outputs.push_back(MakeExportOutput(session, {page}, out_ / name));
    return plan;
  };
  // Takes the plan by value and returns the changed copy, so it can wrap a call to one() inside
  // the case table.
  auto consent = [](ExportPlan plan, bool encrypted, bool unsigned_ok) {
    plan.allow_encrypted = encrypted;
    plan.allow_unsigned = unsigned_ok;
    return plan;
  };
  ExportPlan many;
  // Session 999 is not open. Exactly 10,000 outputs must therefore fail with the closed session
  // message, which shows that the count was accepted; one more output must fail on the count
  // itself.
  many.outputs.assign(10000, MakeExportOutput(999, {0}, out_ / "x.pdf"));
  ExportPlan too_many = many;
  too_many.outputs.push_back(too_many.outputs[0]);
  ExportPlan million;
  // One million references to page 0 sit exactly on the page limit. The last is then pointed at
  // page 7 of a two-page file, so the plan is refused for its index and the huge file is never
  // written.
  million.outputs.push_back(MakeExportOutput(plain, std::vector<std::uint32_t>(1000000, 0), out_ / "x.pdf"));
  million.outputs[0].pages.back().page = 7;
  ExportPlan million_one = million;
  // The bad index 7 is still in this copy, yet the expected message is about the number of pages:
  // the count is judged before that index is.
  million_one.outputs[0].pages.push_back({plain, 0});
  ExportPlan no_pages;
  no_pages.outputs.push_back({out_ / "x.pdf", {}});

  struct Case {
    const char* name;
    ExportPlan plan;
    int code;
    const char* message;
  } cases[] = {
      {"no outputs", ExportPlan{}, 0, "Invalid number of output PDFs"},
      {"10,001 outputs", too_many, 0, "Invalid number of output PDFs"},
      {"10,000 outputs pass the count", many, 7, "PDF document session is closed"},
      {"text file", one(plain, 0, "x.pdf.txt"), 0, "Each output must have a PDF path and at least one page"},
      {"no extension", one(plain, 0, "x"), 0, "Each output must have a PDF path and at least one page"},
      {"no pages", no_pages, 0, "Each output must have a PDF path and at least one page"},
      {"1,000,000 pages pass the count", million, 0, "Invalid source page index"},
      {"1,000,001 pages", million_one, 5, "Too many output pages"},
      {"page beyond the end", one(plain, 2), 0, "Invalid source page index"},
      {"closed session", one(12345), 7, "PDF document session is closed"},
      {"no assembly", consent(one(locked), true, true), 8, "PDF permissions do not allow page assembly"},
      {"encrypted without consent", one(encrypted), 8,
       "Encrypted sources require explicit consent to export without a password"},
      {"signed without consent", consent(one(signed_doc), true, false), 8,
       "Signed sources require explicit consent to create an unsigned output"},
      {"form with every consent", consent(one(form), true, true), 8,
       "Interactive form PDFs can be previewed, but page export is not supported in this version"},
  };
  for (const Case& c : cases) {
    Failure f = CheckPlan(state_, c.plan);
    EXPECT_EQ(f.code, c.code) << c.name;
    EXPECT_EQ(f.message, c.message) << c.name;
  }
  // Checked once after all the refusals, so a leftover from any one of them, temporary files
  // included, fails here.
  EXPECT_TRUE(OutFiles().empty());

  // The consents let the same sources through.
  ExportReport report = RunExport(state_, consent(one(encrypted, 1, "e.PDF"), true, false), MakeCancellation(), {});
  // Page 1 is the last valid index of the two-page source, and the upper-case extension shows that
  // the PDF suffix is matched without regard to case.
  EXPECT_TRUE(report.error_message.empty()) << report.error_message;
  // One warning comes with page export in general and one with the encrypted source. The signed
  // export further down gets a single warning.
  ASSERT_EQ(report.warnings.size(), 2u);
  EXPECT_EQ(report.warnings[0],
            "Page export does not merge document bookmarks, attachments or structure tags; cross-page links require "
            "separate verification.");
  EXPECT_EQ(report.warnings[1], "Encrypted input is exported without password protection.");
  ASSERT_EQ(report.outputs.size(), 1u);
  EXPECT_EQ(report.outputs[0], out_ / "e.PDF");
  ProgramResult shown = RunProgram({"qpdf", "--show-encryption", (out_ / "e.PDF").string()});
  EXPECT_NE(shown.output.find("File is not encrypted"), std::string::npos) << shown.output;
  // allow_encrypted is off here, which does no harm because this source is not encrypted.
  report = RunExport(state_, consent(one(signed_doc, 0, "s.pdf"), false, true), MakeCancellation(), {});
  EXPECT_EQ(report.outputs.size(), 1u) << report.error_message;
  EXPECT_EQ(report.warnings.size(), 1u);
}

// Covers a name that is already taken, two outputs wanting the same name, and an output aimed at
// its own source.
TEST_F(ExportTest, NeverReplacesAndNumbersTheNames) {
  std::uint64_t source = AddSession("three.pdf", MakePagesPdf(3));
  WriteFile(out_ / "out.pdf", "keep me");
  ExportPlan plan;
  // Both outputs ask for out.pdf, which exists. The first becomes out(1).pdf, and the second has
  // to see that new file and move on to out(2).pdf. Their page counts, 2 and 1, tell them apart
  // afterwards.
  plan.outputs.push_back(MakeExportOutput(source, {2, 0}, out_ / "out.pdf"));
  plan.outputs.push_back(MakeExportOutput(source, {1}, out_ / "out.pdf"));
  ::mode_t old = ::umask(027);
  // The umask belongs to the whole process, so it is put back before any assertion can return
  // early. With 027 the group loses write and others lose everything: 0666 becomes 0640.
  ExportReport report = RunExport(state_, plan, MakeCancellation(), {});
  ::umask(old);
  ASSERT_TRUE(report.error_message.empty()) << report.error_message;
  ASSERT_EQ(report.outputs.size(), 2u);
  EXPECT_EQ(report.outputs[0], out_ / "out(1).pdf");
  EXPECT_EQ(report.outputs[1], out_ / "out(2).pdf");
  EXPECT_EQ(testing::ReadFile(out_ / "out.pdf"), "keep me");
  EXPECT_EQ(QpdfPageCount(out_ / "out(1).pdf"), 2);
  EXPECT_EQ(QpdfPageCount(out_ / "out(2).pdf"), 1);
  struct stat st {};
  ASSERT_EQ(::stat((out_ / "out(1).pdf").c_str(), &st), 0);
  // A temporary file published with a private 0600 mode would fail here.
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "0666 less the umask";
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"out(1).pdf", "out(2).pdf", "out.pdf"})) << "no temporary file left";
  // A source document is not overwritten either.
  ExportPlan onto_source;
  onto_source.outputs.push_back(MakeExportOutput(source, {0}, dir_ / "three.pdf"));
  report = RunExport(state_, onto_source, MakeCancellation(), {});
  ASSERT_EQ(report.outputs.size(), 1u);
  EXPECT_EQ(report.outputs[0], dir_ / "three(1).pdf");
  // Still three pages, so the one-page output did not replace the source.
  EXPECT_EQ(QpdfPageCount(dir_ / "three.pdf"), 3);
}

// A page used several times must give a file that qpdf accepts, with shared contents but separate
// annotations.
TEST_F(ExportTest, RepeatedPagesMakeAValidFile) {
  std::uint64_t a = AddSession("a.pdf", MakePagesPdf(2, 200, 300, "/Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>]"));
  std::uint64_t b = AddSession("b.pdf", MakePagesPdf(1, 300, 200));
  ExportPlan plan;
  // Page 0 of the first document stands at positions 0, 1 and 4, so it repeats both next to itself
  // and again after a page of the other document.
  plan.outputs.push_back({out_ / "m.pdf", {{a, 0}, {a, 0}, {b, 0}, {a, 1}, {a, 0}, {b, 0}}});
  ExportReport report = RunExport(state_, plan, MakeCancellation(), {});
  ASSERT_TRUE(report.error_message.empty()) << report.error_message;
  // qpdf --check exits with 0 only when it found neither errors nor warnings.
  EXPECT_EQ(RunProgram({"qpdf", "--check", (out_ / "m.pdf").string()}).exit_code, 0);
  EXPECT_EQ(QpdfPageCount(out_ / "m.pdf"), 6);
  QPDF check;
  check.processFile((out_ / "m.pdf").c_str());
  auto pages = check.getAllPages();
  ASSERT_EQ(pages.size(), 6u);
  EXPECT_EQ(pages[0].getKey("/Contents").getObjGen(), pages[1].getKey("/Contents").getObjGen()) << "contents shared";
  // A direct object reports the id 0 0, so two direct annotations would compare equal and fail.
  // The check thus also requires at least one of them to be an object of its own.
  EXPECT_NE(pages[0].getKey("/Annots").getArrayItem(0).getObjGen(),
            pages[1].getKey("/Annots").getArrayItem(0).getObjGen())
      << "each page has its own annotation";
  // Position 2 comes from the second document, whose page is 300 wide against 200 in the first, so
  // the order of the plan was kept.
  EXPECT_EQ(pages[2].getKey("/MediaBox").getArrayItem(2).getNumericValue(), 300);
}

TEST_F(ExportTest, ProgressAndBatches) {
  std::uint64_t a = AddSession("a.pdf", MakePagesPdf(3));
  std::uint64_t b = AddSession("b.pdf", MakePagesPdf(2));
  ExportPlan plan;
  plan.outputs.push_back(MakeExportOutput(a, {0, 1, 2}, out_ / "one.pdf"));
  plan.outputs.push_back(MakeExportOutput(b, {0, 1}, out_ / "two.pdf"));
  std::vector<std::tuple<int, unsigned, unsigned>> seen;
  RunExport(state_, plan, MakeCancellation(),
            [&](ExportStage stage, unsigned done, unsigned total) { seen.emplace_back(static_cast<int>(stage), done, total); });
  // Each output passes through four stages, and the done count runs on across outputs: 3 of 5
  // pages with the first, 5 of 5 with the second. Both are small enough for a single import step.
  std::vector<std::tuple<int, unsigned, unsigned>> want{{0, 3, 5}, {1, 3, 5}, {2, 3, 5}, {3, 3, 5},
                                                        {0, 5, 5}, {1, 5, 5}, {2, 5, 5}, {3, 5, 5}};
  EXPECT_EQ(seen, want);

  // Each pair is a start and a length. A batch ends where the session changes, and the later page
  // of session 1 is not pulled forward to join the first two, since that would change the page
  // order.
  std::vector<PageRef> mixed{{1, 0}, {1, 1}, {2, 0}, {1, 2}};
  EXPECT_EQ(PlanImportBatches(mixed), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {2, 1}, {3, 1}}));
  // A run from one session is cut at 64 pages: 64 + 64 + 2 = 130.
  std::vector<PageRef> run(130, PageRef{1, 0});
  EXPECT_EQ(PlanImportBatches(run), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 64}, {64, 64}, {128, 2}}));

  std::uint64_t big = AddSession("big.pdf", MakePagesPdf(130));
  std::vector<std::uint32_t> all(130);
  for (std::uint32_t i = 0; i < 130; ++i) all[i] = i;
  ExportPlan long_plan;
  long_plan.outputs.push_back(MakeExportOutput(big, all, out_ / "big.pdf"));
  std::vector<unsigned> imported;
  RunExport(state_, long_plan, MakeCancellation(), [&](ExportStage stage, unsigned done, unsigned) {
    if (stage == ExportStage::ImportingPages) imported.push_back(done);
  });
  // The same split seen through a real export, with running totals in place of lengths.
  EXPECT_EQ(imported, (std::vector<unsigned>{64, 128, 130}));
  EXPECT_EQ(QpdfPageCount(out_ / "big.pdf"), 130);
}

// Once a plan has passed its check, cancelling and output failures do not throw; they come back in
// the report with whatever was already published.
TEST_F(ExportTest, CancelAndFailuresComeBackInTheReport) {
  std::uint64_t a = AddSession("a.pdf", MakePagesPdf(2));
  ExportPlan plan;
  plan.outputs.push_back(MakeExportOutput(a, {0}, out_ / "first.pdf"));
  plan.outputs.push_back(MakeExportOutput(a, {1}, out_ / "second.pdf"));
  Cancellation cancel = MakeCancellation();
  ExportReport report = RunExport(state_, plan, cancel, [&](ExportStage stage, unsigned, unsigned) {
    // Raised as soon as the first file is in place, so that file stays and the second must never
    // appear.
    if (stage == ExportStage::OutputPublished) cancel->store(true);
  });
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.error_message.empty());
  EXPECT_EQ(report.outputs, (std::vector<std::filesystem::path>{out_ / "first.pdf"}));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"first.pdf"}));

  // A folder that cannot be made: the message, and nothing published.
  WriteFile(dir_ / "file", "x");
  ExportPlan blocked;
  // "file" is a regular file, so no folder can be created beneath it. The run gets a new flag
  // because the one used above is still set.
  blocked.outputs.push_back(MakeExportOutput(a, {0}, dir_ / "file" / "sub" / "x.pdf"));
  report = RunExport(state_, blocked, MakeCancellation(), {});
  EXPECT_FALSE(report.cancelled);
  EXPECT_EQ(report.error_message, "Cannot create output directory");
  EXPECT_TRUE(report.outputs.empty());
}

// Stream data that sets the cancel flag while the writer asks for it, as a
// user pressing cancel in the middle of a save.
class CancellingProvider final : public QPDFObjectHandle::StreamDataProvider {
 public:
  // The flag is shared with the test and with the save, so setting it through this copy is seen by
  // both.
  explicit CancellingProvider(Cancellation cancel) : cancel_(std::move(cancel)) {}
  void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
    // The data goes out in two halves of 100,000 bytes with the flag set in between, so the write
    // has already begun when cancelling takes effect.
    std::string data(200000, 'x');
    pipeline->write(reinterpret_cast<const unsigned char*>(data.data()), data.size() / 2);
    cancel_->store(true);
    pipeline->write(reinterpret_cast<const unsigned char*>(data.data()), data.size() / 2);
    // qpdf requires a provider to finish its pipeline, even though the save is being cancelled.
    pipeline->finish();
  }

 private:
  Cancellation cancel_;
};

TEST_F(ExportTest, CancelDuringTheWriteLeavesNoFile) {
  Cancellation cancel = MakeCancellation();
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle page = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] /Resources << >> >>"));
  QPDFObjectHandle contents = pdf.newStream();
  // The provider runs only when the stream is written, so the flag is still clear when the save
  // starts. Null for filter and parameters declares the data unfiltered.
  contents.replaceStreamData(std::make_shared<CancellingProvider>(cancel), QPDFObjectHandle::newNull(),
                             QPDFObjectHandle::newNull());
  page.replaceKey("/Contents", contents);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
  bool ticked = false;
  try {
    // The expected count of 1 matches the document, which leaves cancelling as the only reason to
    // fail.
    SaveExportOutput(pdf, {out_ / "c.pdf", {{1, 0}}}, 1, cancel, [&] { ticked = true; });
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), 6);
    EXPECT_STREQ(e.what(), "Task cancelled");
  }
  // The callback belongs to a completed save, which a cancelled write never reaches.
  EXPECT_FALSE(ticked);
  EXPECT_TRUE(OutFiles().empty()) << "the temporary file is removed";
}

// A one-page document of qpdf's own making, saved through SaveExportOutput.
void OnePage(QPDF& pdf) {
  pdf.emptyPDF();
  QPDFObjectHandle page =
      pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] /Resources << >> >>"));
  // false appends the page at the end instead of placing it first.
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
}

// Fails a save at two later points, the page count check and the move to the final name, and lets
// a third one succeed.
TEST_F(ExportTest, SavedFileIsCheckedAndPublishFailuresNamed) {
  struct Case {
    const char* name;
    std::string file_name;
    // The document has one page in each case, so a 2 here forces the mismatch.
    std::uint32_t expected_pages;
    int code;
    std::string message;
  } cases[] = {
      {"page count differs", "count.pdf", 2, 1, "Saved PDF page count does not match the plan"},
      // The temporary name fits in the folder, the wanted one does not.
      {"name too long", std::string(300, 'n') + ".pdf", 1, 4,
       "Cannot publish PDF output (Windows " + std::to_string(ENAMETOOLONG) + ")"},
      {"published", "fine.pdf", 1, -1, ""},
  };
  for (const Case& c : cases) {
    // Each case saves a freshly built document, so nothing carries over from an earlier failure.
    QPDF pdf;
    OnePage(pdf);
    int code = -1;
    std::string message;
    bool ticked = false;
    try {
      std::filesystem::path published =
          SaveExportOutput(pdf, {out_ / c.file_name, {{1, 0}}}, c.expected_pages, MakeCancellation(),
                           [&] { ticked = true; });
      EXPECT_EQ(published, out_ / c.file_name);
    } catch (const Error& e) {
      code = e.code();
      message = e.what();
    }
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_TRUE(ticked) << c.name << ": saved and flushed before the check";
  }
  // count.pdf was written in full before it was refused, so its absence shows that checking
  // happens before the wanted name is taken.
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"fine.pdf"})) << "failures leave no temporary file";
}

// The number goes before the extension and counts up from 1 until a name is free.
TEST(ExportNames, FreeOutputPath) {
  ScratchDir dir;
  EXPECT_EQ(FindFreeOutputPath(dir / "r.pdf"), dir / "r.pdf");
  // Even an empty file occupies its name.
  WriteFile(dir / "r.pdf", "");
  std::filesystem::create_directory(dir / "r(1).pdf");
  EXPECT_EQ(FindFreeOutputPath(dir / "r.pdf"), dir / "r(2).pdf") << "a folder takes a name too";
  EXPECT_EQ(FindFreeOutputPath(dir / "missing" / "r.pdf"), dir / "missing" / "r.pdf");
  EXPECT_EQ(FindFreeOutputPath("relative.pdf"), std::filesystem::path("relative.pdf"));
  // The folder "a" is not created here: the path is simplified as text and then placed under the
  // current directory.
  auto [absolute, error] = ResolveOutputPath("a/../b.pdf");
  EXPECT_EQ(error, 0);
  EXPECT_EQ(absolute, std::filesystem::current_path() / "b.pdf");
}

}  // namespace
}  // namespace nxpdf::tools
