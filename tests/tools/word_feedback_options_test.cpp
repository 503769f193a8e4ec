// nxpdf-convert with a Word width profile and Word layout feedback: the
// options, the files' failures and the feedback gate, run as a user would.
// Identities come from sha256sum and unzip, not from the engine.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/external_tool.h"
#include "support/page_fixture.h"
#include "support/pdf_writer.h"

namespace {

namespace fs = std::filesystem;

// The path is derived from the data directory by going two levels up: data in /b/tests/data gives
// /b/tools/nxpdf-convert. Moving the data directory deeper or shallower makes the fixture skip its
// tests, because SetUp then finds no tool.
fs::path Tool() { return fs::path(NXPDF_TEST_DATA_DIR).parent_path().parent_path() / "tools" / "nxpdf-convert"; }

// A fingerprint is 64 lower-case hexadecimal digits. The first test relies on this form, expecting
// both 64 upper-case digits and 63 lower-case ones to be refused.
const std::string kRenderer(64, 'c');
const std::string kOtherRenderer(64, 'd');
// This stands wherever a line needs a well-formed 64-digit identity for a sample or a cell
// paragraph. No real font has to match it.
const std::string kFont = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct ToolRun {
  // The value -1 means that the tool did not exit by itself, for instance after a signal. It
  // equals none of the statuses the tests expect, so a crash cannot pass as an expected refusal.
  int status = -1;
  std::string output;
};

class WordFeedbackOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from SetUp at once, before dir_ is set, so the rest of the setup does not
    // run.
    if (!fs::exists(Tool())) GTEST_SKIP() << "nxpdf-convert is not built";
    if (!nxpdf::test::HasTool("unzip") || !nxpdf::test::HasTool("sha256sum")) GTEST_SKIP() << "needs unzip, sha256sum";
    // The process id keeps test processes that run at the same time out of each other's files.
    // Tests within one process reuse the name, which works because TearDown removes the folder
    // between them.
    dir_ = fs::path(NXPDF_TEST_DATA_DIR) / ("feedback_cli_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    Write("text.pdf", nxpdf::test::MakeTextPagesPdf(1, 6));
    // The two PDFs are built with different arguments, since the gate test needs a second source
    // whose digest differs from that of text.pdf.
    Write("other.pdf", nxpdf::test::MakeTextPagesPdf(2, 6));
  }
  void TearDown() override {
    // googletest calls TearDown after a skipped SetUp too, and dir_ is then still empty.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a later command reads the file. Binary mode keeps the bytes as given, which the digests and
    // the exact sizes depend on.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // The arguments go through a shell, which splits them at spaces, so one string can carry several
  // options and both file names. Standard error is joined to standard output so that messages are
  // found on either, and input from /dev/null gives end of file instead of a wait for the
  // terminal.
  ToolRun Convert(const std::string& arguments) const {
    ToolRun run;
    int raw = 0;
    run.output = nxpdf::test::RunCapturing(Tool().string() + " --quiet " + arguments + " 2>&1 </dev/null", raw);
    // The raw value is a wait status, not an exit code: on Linux, exit code 2 arrives as 512.
    // WEXITSTATUS may be used only once WIFEXITED holds.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
  }
  std::string Sha256(const std::string& name) const { return nxpdf::test::Sha256sumOfFile(Path(name)); }
  // sha256sum of the main document part as unzip reads it from the package.
  std::string DocumentDigest(const std::string& docx) const {
    int status = 0;
    const std::string out =
        nxpdf::test::RunCapturing("unzip -p '" + Path(docx) + "' word/document.xml | sha256sum", status);
    // sha256sum prints 64 digits followed by a file name, and just the digits are kept. Shorter
    // output gives an empty string, which is why callers that need a digest check for size 64.
    return out.size() >= 64 ? out.substr(0, 64) : std::string();
  }
  std::string DocumentXml(const std::string& docx) const {
    int status = 0;
    return nxpdf::test::RunCapturing("unzip -p '" + Path(docx) + "' word/document.xml", status);
  }

  // The identity that the gate compares, as five lines with a tab between name and value. A
  // profile of "-" says that the feedback was measured without a width profile. The text ends in a
  // newline, so callers append their measurement lines directly.
  std::string FeedbackHeader(int version, const std::string& source, const std::string& renderer,
                             const std::string& baseline, const std::string& profile = "-") const {
    return "NXPDF-WORD-LAYOUT-FEEDBACK\t" + std::to_string(version) + "\nsource\t" + source + "\nrenderer\t" +
           renderer + "\nbaseline_document\t" + baseline + "\nwidth_profile\t" + profile + "\n";
  }
  // A profile with a single sample, enough to be accepted. The renderer is a parameter so that a
  // well-formed profile can also be made for the wrong renderer. Feedback refers to a profile by
  // the SHA-256 of the whole file, so changing a byte here changes that identity.
  std::string Profile(const std::string& renderer) const {
    return "NXPDF-WORD-WIDTH-PROFILE\t1\nrenderer\t" + renderer + "\nsample\t" + kFont +
           "\t0\t0\t22\t100\t0\t65\t5\t-\t0\n";
  }

  // Stays empty until SetUp has passed its skip checks; TearDown reads that as nothing to remove.
  fs::path dir_;
};

TEST_F(WordFeedbackOptions, FilesNeedAValidRendererFingerprint) {
  // Only the feedback file is written; profile.txt does not exist in this test. The profile cases
  // still expect status 1 and a message about --renderer, where a missing file would give status
  // 2, so they also pin that the renderer is checked before the profile is opened.
  Write("feedback.txt", FeedbackHeader(2, std::string(64, '1'), kRenderer, std::string(64, '3')));
  const std::string input = Path("text.pdf") + " " + Path("out.docx");
  // The cases are, in order: each file without a renderer, a fingerprint in upper case, one a
  // digit short, and a renderer given with neither file, which is refused as well.
  for (const std::string& options :
       {"--width-profile " + Path("profile.txt"), "--layout-feedback " + Path("feedback.txt"),
        "--layout-feedback " + Path("feedback.txt") + " --renderer " + std::string(64, 'C'),
        "--width-profile " + Path("profile.txt") + " --renderer " + std::string(63, 'c'),
        "--renderer " + kRenderer}) {
    const ToolRun run = Convert(options + " " + input);
    EXPECT_EQ(run.status, 1) << options << "\n" << run.output;
    EXPECT_NE(run.output.find("--renderer"), std::string::npos) << options << "\n" << run.output;
    EXPECT_FALSE(fs::exists(dir_ / "out.docx")) << options;
  }
}

TEST_F(WordFeedbackOptions, BadFilesGiveTheirStatusAndNameTheFile) {
  const std::string source = Sha256("text.pdf");
  ASSERT_EQ(source.size(), 64u);
  Write("bad_profile.txt", "NXPDF-WORD-WIDTH-PROFILE\t3\n");
  Write("bad_feedback.txt", "NXPDF-WORD-LAYOUT-FEEDBACK\t2\nsource\t-\n");
  Write("other_renderer_profile.txt", Profile(kOtherRenderer));
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  // The tool therefore has to look at the file type before it opens the file, or this test would
  // hang.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  {
    // Both files are exactly one byte over their limit: 32 MiB is 33554432 bytes and 64 MiB is
    // 67108864. Each starts with valid content and is filled up with newlines, so size is the one
    // thing to object to. The end of the block closes the streams and flushes their last bytes.
    std::ofstream big(dir_ / "big_profile.txt", std::ios::binary);
    big << Profile(kRenderer);
    big << std::string(33554433 - Profile(kRenderer).size(), '\n');
    std::ofstream huge(dir_ / "big_feedback.txt", std::ios::binary);
    const std::string header = FeedbackHeader(2, source, kRenderer, std::string(64, '3'));
    huge << header << std::string(67108865 - header.size(), '\n');
  }
  // About 2.5 MiB of valid feedback: more than a 1 MiB memory limit allows.
  std::string lines = FeedbackHeader(2, source, kRenderer, std::string(64, '3'));
  // Each line takes 18 bytes plus the digits of i, so the file comes to about 2.3 million bytes.
  // That is over a limit of 1 MiB but under one of 3 MiB, and the case with 3 still expects a
  // refusal: the limit has to count more than the bytes of the file.
  for (int i = 0; i < 100000; ++i) lines += "line\t1\t" + std::to_string(i) + "\t0\t0.5\t0\t2\n";
  Write("large_feedback.txt", lines);

  struct Case {
    std::string options;
    int status;
    // Looked for as a part of the output. The messages that end in a colon and a space stop there
    // because the rest varies.
    std::string message;
  };
  const std::string renderer = " --renderer " + kRenderer;
  // The expected status tells the kinds of failure apart: 2 for a file that cannot be read as a
  // regular file, 1 for content that is malformed or belongs to another renderer, and 6 for a size
  // or memory limit. A new case should keep to this division.
  const std::vector<Case> cases = {
      {"--width-profile " + Path("missing.txt") + renderer, 2, "Unable to determine Word width profile file size: "},
      {"--width-profile " + Path("fifo") + renderer, 2, "Word width profile is not a regular file"},
      {"--width-profile " + Path("bad_profile.txt") + renderer, 1, "Unsupported Word width profile version"},
      {"--width-profile " + Path("big_profile.txt") + renderer, 6, "Word width profile exceeds 32 MiB"},
      {"--width-profile " + Path("other_renderer_profile.txt") + renderer, 1,
       "Word width profile renderer fingerprint does not match the selected target environment"},
      {"--layout-feedback " + Path("missing.txt") + renderer, 2, "Unable to determine Word layout feedback file size: "},
      {"--layout-feedback " + Path("fifo") + renderer, 2, "Word layout feedback is not a regular file"},
      {"--layout-feedback " + Path("bad_feedback.txt") + renderer, 1, "Incomplete Word layout feedback identity"},
      {"--layout-feedback " + Path("big_feedback.txt") + renderer, 6, "Word layout feedback exceeds 64 MiB"},
      {"--memory-limit-mb 1 --layout-feedback " + Path("large_feedback.txt") + renderer, 6,
       "Word layout feedback exceeds the configured memory limit"},
      {"--memory-limit-mb 3 --layout-feedback " + Path("large_feedback.txt") + renderer, 6,
       "Word layout feedback exceeds the configured memory limit"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Convert(c.options + " " + Path("text.pdf") + " " + Path("out.docx"));
    EXPECT_EQ(run.status, c.status) << c.options << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.options << "\n" << run.output;
    // The complaint has to be about the profile or the feedback, not about the PDF being
    // converted. The search is case-sensitive, so a path such as text.pdf in the output does no
    // harm.
    EXPECT_EQ(run.output.find("PDF"), std::string::npos) << c.options << "\n" << run.output;
  }
}

TEST_F(WordFeedbackOptions, GateRefusesFeedbackOfAnotherConversion) {
  const std::string source = Sha256("text.pdf");
  const std::string other_source = Sha256("other.pdf");
  // Feedback belongs to one document plan, so a conversion without feedback comes first and the
  // digest of its main part becomes the baseline named in the headers below.
  ASSERT_EQ(Convert(Path("text.pdf") + " " + Path("plain.docx")).status, 0);
  const std::string baseline = DocumentDigest("plain.docx");
  ASSERT_EQ(baseline.size(), 64u);
  Write("profile.txt", Profile(kRenderer));
  // The digest covers the file as written, so profile.txt must not be rewritten between here and
  // the cases that name it.
  const std::string profile = Sha256("profile.txt");
  // The plan made with the profile, which its feedback was measured on.
  ASSERT_EQ(Convert("--width-profile " + Path("profile.txt") + " --renderer " + kRenderer + " " + Path("text.pdf") +
                    " " + Path("profiled.docx"))
                .status,
            0);
  const std::string profiled_baseline = DocumentDigest("profiled.docx");
  const std::string line = "line\t1\t999999\t0\t0.5\t0\t2\n";

  const std::string kMismatch = "Word feedback source, renderer or width profile does not match";
  struct Case {
    const char* name;
    std::string feedback;
    std::string options;
    std::string message;  // empty: converts
  };
  // Most refusals differ from a matching header in one respect, so that each message has a single
  // cause. The second case shows how a profile has to agree twice: the header carries the
  // profile's digest, and its baseline is the document made with that profile. A wrong baseline
  // has its own message, apart from the one for source, renderer and profile.
  const std::vector<Case> cases = {
      {"everything matches", FeedbackHeader(2, source, kRenderer, baseline) + line, "", ""},
      {"measured with the profile in force", FeedbackHeader(2, source, kRenderer, profiled_baseline, profile) + line,
       "--width-profile " + Path("profile.txt"), ""},
      {"cell paragraphs outside reflow",
       FeedbackHeader(6, source, kRenderer, baseline) + "cell_paragraph\t1\t3\t0\t3\t0\t0\t0\t" + kFont + "\n", "",
       "Cell paragraph feedback requires complete owned growing native cells in reflow mode"},
      {"cell paragraphs in reflow on a page without tables",
       FeedbackHeader(6, source, kRenderer, baseline) + "cell_paragraph\t1\t3\t0\t3\t0\t0\t0\t" + kFont + "\n",
       "--flow-mode reflow", "Cell paragraph feedback requires complete owned growing native cells in reflow mode"},
      {"cell line boxes outside reflow", FeedbackHeader(4, source, kRenderer, baseline) + "cell_line_box\t1\t3\t0\t1\n",
       "", "Cell line box feedback requires certified growing native cells in reflow mode"},
      {"reflow naming a line that does not exist", FeedbackHeader(2, source, kRenderer, baseline) + line,
       "--flow-mode reflow",
       "Reflow feedback must contain certified physical fallback lines or a separate certified cell line box domain"},
      {"another PDF", FeedbackHeader(2, other_source, kRenderer, baseline) + line, "", kMismatch},
      {"another renderer", FeedbackHeader(2, source, kOtherRenderer, baseline) + line, "", kMismatch},
      {"measured without the profile now in force", FeedbackHeader(2, source, kRenderer, baseline) + line,
       "--width-profile " + Path("profile.txt"), kMismatch},
      {"measured with a profile not in force now", FeedbackHeader(2, source, kRenderer, baseline, profile) + line, "",
       kMismatch},
      {"measured with another profile", FeedbackHeader(2, source, kRenderer, baseline, std::string(64, '9')) + line,
       "--width-profile " + Path("profile.txt"), kMismatch},
      {"another baseline document", FeedbackHeader(2, source, kRenderer, std::string(64, '3')) + line, "",
       "Word feedback baseline document plan has changed"},
  };
  for (const Case& c : cases) {
    Write("feedback.txt", c.feedback);
    // A document left by an earlier case would make a refusal look like a conversion, and would
    // hide a conversion that wrote nothing. Removing a file that is not there, as in the first
    // round, is no error.
    fs::remove(dir_ / "out.docx");
    const ToolRun run = Convert(c.options + " --layout-feedback " + Path("feedback.txt") + " --renderer " + kRenderer +
                            " " + Path("text.pdf") + " " + Path("out.docx"));
    if (c.message.empty()) {
      EXPECT_EQ(run.status, 0) << c.name << "\n" << run.output;
      EXPECT_TRUE(fs::exists(dir_ / "out.docx")) << c.name;
    } else {
      EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
      EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << "\n" << run.output;
      EXPECT_FALSE(fs::exists(dir_ / "out.docx")) << c.name;
    }
  }
}

// Feedback matches a plan only through the digest of its main part, so
// that part must not depend on threads, diagnostics or the run.
TEST_F(WordFeedbackOptions, DocumentPartIsTheSameOverRunsThreadsAndDiagnostics) {
  // Path() resolves names inside dir_, so the sample is copied there to be used like text.pdf.
  fs::copy_file(fs::path(NXPDF_SOURCE_DIR) / "samples" / "sample.pdf", dir_ / "sample.pdf");
  for (const char* pdf : {"text.pdf", "sample.pdf"}) {
    for (const char* mode : {"keep", "reflow"}) {
      // Starts empty for each pair of PDF and mode, as keep and reflow are not expected to give
      // the same document. The first run fills it and the other four are compared with it.
      std::string first;
      int k = 0;
      // The last entry repeats the first, which catches differences between two runs with equal
      // options.
      for (const std::string& options : {std::string("--threads 1"), std::string("--threads 8"),
                                         "--threads 1 --diagnostics " + Path("report.json"),
                                         "--threads 8 --diagnostics " + Path("report.json"), std::string("--threads 1")}) {
        const std::string out = "run" + std::to_string(k++) + ".docx";
        const ToolRun run = Convert(options + " --flow-mode " + mode + " " + Path(pdf) + " " + Path(out));
        ASSERT_EQ(run.status, 0) << pdf << " " << options << "\n" << run.output;
        const std::string xml = DocumentXml(out);
        // An empty part must stop the test here: first.empty() marks the first run, so an empty
        // text would be taken for a reference not yet set.
        ASSERT_FALSE(xml.empty());
        if (first.empty()) {
          first = xml;
        } else {
          // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both
          // documents.
          EXPECT_TRUE(xml == first) << pdf << " " << mode << " " << options;
        }
      }
    }
  }
}

// The number rows of one list member of the diagnostics report, such as
// "native_feedback_line_keys":[[1,53,0],[1,119,0]].
std::vector<std::vector<double>> ReportRows(const std::string& report, const std::string& member) {
  // A member that is missing and one with an empty list both give no rows, so callers have to
  // check for that. The match is exact and expects a report without spaces between its marks.
  std::vector<std::vector<double>> rows;
  std::size_t at = report.find("\"" + member + "\":[");
  if (at == std::string::npos) return rows;
  // The 4 covers the two quotes, the colon and the opening bracket of the list. For the example
  // above, at then stands on the bracket of [1,53,0]; the row is read up to its closing bracket
  // and the comma is skipped. After [1,119,0] at stands on the list's own closing bracket, which
  // ends the loop.
  at += member.size() + 4;
  while (at < report.size() && report[at] == '[') {
    const std::size_t end = report.find(']', at);
    std::vector<double> row;
    std::istringstream numbers(report.substr(at + 1, end - at - 1));
    for (std::string field; std::getline(numbers, field, ',');) row.push_back(std::stod(field));
    rows.push_back(std::move(row));
    at = end + 1;
    if (at < report.size() && report[at] == ',') ++at;
  }
  return rows;
}

// Values come in document order, so two documents can be compared entry by entry.
std::vector<long> SpacesBefore(const std::string& xml) {
  std::vector<long> values;
  for (std::size_t at = xml.find("w:before=\""); at != std::string::npos; at = xml.find("w:before=\"", at + 1)) {
    // The searched text is 10 characters long, and stol stops at the closing quote: w:before="240"
    // gives 240.
    values.push_back(std::stol(xml.substr(at + 10)));
  }
  return values;
}

// The page's top margin in twips (the first w:pgMar's w:top), 0 without one.
long TopMargin(const std::string& xml) {
  const std::size_t margin = xml.find("<w:pgMar ");
  if (margin == std::string::npos) return 0;
  // The search starts at the margin element, so an earlier w:top attribute is not picked up.
  const std::size_t top = xml.find("w:top=\"", margin);
  return top == std::string::npos ? 0 : std::stol(xml.substr(top + 7));
}

// A page of a title and three paragraphs of prose, 11 pt Helvetica on a
// 13.2 pt pitch, 10 pt apart.
std::vector<std::uint8_t> ProsePdf() {
  // The page object has no size or resources of its own: it inherits MediaBox and Resources from
  // the Pages object, and with them the fonts F1 and F2.
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 612 792] /Resources 3 0 R >>");
  w.Object(3, "<< /Font << /F1 4 0 R /F2 5 0 R >> >>");
  w.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  std::string content = "BT /F2 16 Tf 72 720 Td (A title over three paragraphs) Tj ET\n";
  // The baselines of the first paragraph are 690, 676.8 and 663.6. The next one starts at 640.4,
  // which is 13.2 and 10 lower, and the third at 590.8.
  double y = 690.0;
  const char* words[] = {"Prose runs on across the page from margin to margin",
                         "and the next line follows on the same even pitch,",
                         "until the paragraph ends on a shorter line."};
  for (int paragraph = 0; paragraph < 3; ++paragraph) {
    for (const char* line : words) {
      // The words go into the PDF string as they are, so they must hold no unbalanced parenthesis
      // and no backslash.
      content += "BT /F1 11 Tf 72 " + std::to_string(y) + " Td (" + line + ") Tj ET\n";
      y -= 13.2;
    }
    y -= 10.0;
  }
  w.Object(10, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>");
  w.Stream(11, "", content, true);
  w.EndRevision();
  return w.Bytes();
}

// A hand-written feedback file says that Word put every native line of the
// report 1 pt below its source baseline. The second conversion moves each of
// them up by 1 pt: the first line stands 20 twips higher (its space before
// and the page's top margin above it lose 20 twips between them), and the
// lines after it keep their distances.
TEST_F(WordFeedbackOptions, LinesMeasuredOnePointLowMoveUpOnePoint) {
  Write("prose.pdf", ProsePdf());
  const std::string source = Sha256("prose.pdf");
  // This one conversion supplies both halves of the feedback: the report gives the keys of the
  // lines, and the document gives the baseline digest.
  ASSERT_EQ(Convert("--diagnostics " + Path("plain.json") + " " + Path("prose.pdf") + " " + Path("plain.docx")).status,
            0);
  std::ifstream plain_report(dir_ / "plain.json");
  const std::string report((std::istreambuf_iterator<char>(plain_report)), std::istreambuf_iterator<char>());
  const auto keys = ReportRows(report, "native_feedback_line_keys");
  // Without keys the feedback would hold no lines, and the checks below would prove nothing.
  ASSERT_FALSE(keys.empty());
  std::string feedback = FeedbackHeader(2, source, kRenderer, DocumentDigest("plain.docx"));
  for (const auto& key : keys) {
    ASSERT_EQ(key.size(), 3u);
    // The report's numbers were read as doubles, and to_string would write 53 as 53.000000; the
    // cast gives back the integer form. A key of 1, 53, 0 becomes a line with the values 1, 53, 0,
    // 1, 0, 2.
    feedback += "line\t" + std::to_string(static_cast<long>(key[0])) + "\t" +
                std::to_string(static_cast<long>(key[1])) + "\t" + std::to_string(static_cast<long>(key[2])) +
                "\t1\t0\t2\n";
  }
  Write("feedback.txt", feedback);
  const ToolRun run = Convert("--diagnostics " + Path("moved.json") + " --layout-feedback " + Path("feedback.txt") +
                              " --renderer " + kRenderer + " " + Path("prose.pdf") + " " + Path("moved.docx"));
  ASSERT_EQ(run.status, 0) << run.output;
  std::ifstream moved_report(dir_ / "moved.json");
  const std::string moved((std::istreambuf_iterator<char>(moved_report)), std::istreambuf_iterator<char>());
  // The comma closes the number, so an expected 1 does not match a reported 12. Every line offered
  // must be counted as applied.
  EXPECT_NE(moved.find("\"feedback_applied_lines\":" + std::to_string(keys.size()) + ","), std::string::npos);
  const std::string plain_xml = DocumentXml("plain.docx");
  const std::string moved_xml = DocumentXml("moved.docx");
  const std::vector<long> before = SpacesBefore(plain_xml);
  const std::vector<long> after = SpacesBefore(moved_xml);
  ASSERT_EQ(before.size(), after.size());
  // The checks below use the first entry and the rest separately, so there must be at least two.
  ASSERT_GT(before.size(), 1u);
  // A point is 20 twips. The sum is compared because the margin and the first space may share the
  // loss: from 1000 and 100, both 980 and 100 or 1000 and 80 would pass.
  EXPECT_EQ(TopMargin(moved_xml) + after.front(), TopMargin(plain_xml) + before.front() - 20)
      << testing::PrintToString(before) << testing::PrintToString(after);
  // All lines move by the same amount, so the spaces after the first must stay equal; a change
  // here would mean that a move was counted twice or lost.
  EXPECT_EQ(std::vector<long>(after.begin() + 1, after.end()), std::vector<long>(before.begin() + 1, before.end()));
}

}  // namespace
