// The command-line driver, run as a user would run it.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/external_tool.h"
#include "support/pdf_writer.h"

namespace {

namespace fs = std::filesystem;

// The tool is built beside the tests: <build>/tools/nxpdf-convert.
fs::path Tool() { return fs::path(NXPDF_TEST_DATA_DIR).parent_path().parent_path() / "tools" / "nxpdf-convert"; }

// A status of -1 means that no exit code was obtained, so it cannot be mistaken for one of the
// tool's own codes.
struct ToolRun {
  int status = -1;
  std::string output;  // stdout and stderr
};

// The arguments are pasted into a shell command, so callers must quote paths and values with
// spaces. Standard error is merged into the output, so messages can be searched wherever they were
// printed, and input comes from /dev/null so that the tool cannot wait for a terminal.
ToolRun Execute(const std::string& arguments) {
  ToolRun run;
  const std::string command = Tool().string() + " " + arguments + " 2>&1 </dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  // The default status of -1 stays, which fails the callers' status checks.
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
  // The pipe has been read to its end by now, so the child cannot be stuck on a full pipe while
  // this waits for it. The result is a wait status, not an exit code, and has to be taken apart by
  // the macros below.
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// Gives each test an empty folder of its own for inputs and outputs, and skips the test if the
// tool was not built.
class NxpdfConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(Tool())) GTEST_SKIP() << "nxpdf-convert is not built";
    // The process id keeps test processes that run at the same time out of each other's folders.
    // Within one process the tests run in turn and can reuse the name, since TearDown removes the
    // folder.
    dir_ = fs::path(NXPDF_TEST_DATA_DIR) / ("cli_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when the folder was not set yet; the path is then
    // empty and there is nothing to remove.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(NxpdfConvertTest, UsageErrorsExitWithStatus1) {
  // The values 0 and 65 lie just outside what --threads accepts, and the last two options lack
  // their value. No input file is prepared: a file that cannot be read gives status 2 in the next
  // test, so status 1 shows that the command line was refused first.
  for (const char* arguments : {"", "--threads 0 in.pdf", "--threads 65 in.pdf", "--flow-mode sideways in.pdf",
                                "--memory-limit-mb x in.pdf", "--first-page 0 in.pdf", "--bogus in.pdf",
                                "a.pdf b.docx c", "--password", "--font-pack"}) {
    const ToolRun run = Execute(arguments);
    EXPECT_EQ(run.status, 1) << arguments << "\n" << run.output;
  }
  const ToolRun help = Execute("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--memory-limit-mb"), std::string::npos);
  EXPECT_NE(help.output.find("--font-pack DIR"), std::string::npos);
  EXPECT_NE(help.output.find("--font-folder DIR"), std::string::npos);
}

TEST_F(NxpdfConvertTest, ExitsWithTheEngineStatusAndItsMessage) {
  const ToolRun missing = Execute((dir_ / "missing.pdf").string());
  // The status tells the failures apart: 2 for a file that cannot be read, 3 below for one that is
  // readable but not a PDF.
  EXPECT_EQ(missing.status, 2) << missing.output;
  EXPECT_NE(missing.output.find("Unable to determine PDF file size"), std::string::npos) << missing.output;

  std::ofstream(dir_ / "junk.pdf") << "this is not a PDF at all";
  const ToolRun junk = Execute("--quiet " + (dir_ / "junk.pdf").string());
  EXPECT_EQ(junk.status, 3) << junk.output;

  // The sample converts, or the stage not built yet says so.
  fs::copy_file(fs::path(NXPDF_SOURCE_DIR) / "samples" / "sample.pdf", dir_ / "sample.pdf");
  // The password contains a space, hence the quotes. The same phrase is searched for in the output
  // at the end of this test.
  const ToolRun sample = Execute("--password 'not needed' --threads 2 " + (dir_ / "sample.pdf").string());
  // Both outcomes are accepted, but each has to be consistent: success needs the output file, and
  // status 5 needs its message and no output file.
  if (sample.status == 0) {
    EXPECT_TRUE(fs::exists(dir_ / "sample.docx")) << sample.output;  // default output beside the input
  } else {
    EXPECT_EQ(sample.status, 5) << sample.output;
    EXPECT_NE(sample.output.find("not built yet (status 5)"), std::string::npos) << sample.output;
    EXPECT_FALSE(fs::exists(dir_ / "sample.docx"));
  }
  EXPECT_EQ(sample.output.find("not needed"), std::string::npos);  // the password is never printed
}

// A one-page PDF whose text is set in Helvetica without a font program.
void WriteHelveticaPdf(const fs::path& path) {
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
              "/Contents 5 0 R >>");
  // The font has no descriptor and no embedded program, so the converter has to find a font for it
  // elsewhere. That is what the font-pack test relies on.
  w.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Stream(5, "", "BT /F1 12 Tf 72 700 Td (Hello external fonts) Tj ET");
  w.EndRevision();
  const std::vector<std::uint8_t> bytes = w.Bytes();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Drops the exit status, so a failing command shows up only as unexpected text in the caller's
// comparison.
std::string Capture(const std::string& command) {
  int status = 0;
  return nxpdf::test::RunCapturing(command, status);
}

TEST_F(NxpdfConvertTest, FontPackMovesUnembeddedRunsToItsFonts) {
  const fs::path sans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  if (!fs::exists(sans)) GTEST_SKIP() << "fonts-liberation2 is not installed";
  if (!nxpdf::test::HasTool("sha256sum") || !nxpdf::test::HasTool("/usr/bin/python3")) GTEST_SKIP() << "no sha256sum or python3";
  WriteHelveticaPdf(dir_ / "in.pdf");
  const fs::path pack = dir_ / "pack";
  fs::create_directories(pack / "fonts");
  fs::copy_file(sans, pack / "fonts" / "LiberationSans-Regular.ttf");
  std::ofstream(pack / "LICENSE") << "SIL Open Font License";
  // sha256sum prints 64 hex digits before the file name, so the first 64 characters are the
  // digest.
  auto sha256 = [](const fs::path& file) { return Capture("sha256sum '" + file.string() + "'").substr(0, 64); };
  const std::string font_digest = sha256(sans);
  // The manifest is a header line and one line for each font, with fields separated by tabs: font
  // path, its digest, licence path, its digest, source and version. Paths are relative to the pack
  // folder. The font's digest is taken from the installed file, whose bytes are the same as those
  // of the copy.
  std::ofstream(pack / "fonts.manifest") << "NXPDF-FONT-PACK\t1\nfont\tfonts/LiberationSans-Regular.ttf\t"
                                         << font_digest << "\tLICENSE\t" << sha256(pack / "LICENSE")
                                         << "\thttps://example.org/liberation\t2.1\n";

  const ToolRun run = Execute("--font-pack '" + pack.string() + "' '" + (dir_ / "in.pdf").string() + "' '" +
                              (dir_ / "out.docx").string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  // Helvetica is the Word family Arial; the pack's sans-serif font takes it.
  EXPECT_NE(run.output.find("External font 'Liberation Sans' embedded for 'Arial' (complete character coverage and "
                            "matching style)"),
            std::string::npos)
      << run.output;
  // The embedded family is named after the first 24 hex digits of the font's digest, so the name
  // follows from the font's bytes and not from its file name.
  const std::string family = "NXF" + font_digest.substr(0, 24);
  // A docx file is a zip archive, so the text of its main part has to be unpacked before it can be
  // searched.
  const std::string document =
      Capture("/usr/bin/python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read(\"word/document.xml\")"
              ".decode())' '" + (dir_ / "out.docx").string() + "'");
  EXPECT_NE(document.find("w:ascii=\"" + family + "\""), std::string::npos) << document;
  // Finding the new family is not enough: a single run still naming Arial would mean that only
  // part of the text was moved.
  EXPECT_EQ(document.find("w:ascii=\"Arial\""), std::string::npos);

  // The same font file changed after its manifest was written.
  std::ofstream(pack / "fonts" / "LiberationSans-Regular.ttf", std::ios::app) << "changed";
  // The bytes added above make the digest differ from the one in the manifest. The pack must then
  // be refused before any output is written.
  const ToolRun changed = Execute("--font-pack '" + pack.string() + "' '" + (dir_ / "in.pdf").string() + "' '" +
                                  (dir_ / "changed.docx").string() + "'");
  EXPECT_EQ(changed.status, 1) << changed.output;
  // The message holds the resolved path of the pack, so the expected text is built with canonical;
  // it would otherwise differ if the test folder were reached through a symbolic link.
  EXPECT_NE(changed.output.find("Font-pack font checksum mismatch: " +
                                (fs::canonical(pack) / "fonts" / "LiberationSans-Regular.ttf").string()),
            std::string::npos)
      << changed.output;
  EXPECT_FALSE(fs::exists(dir_ / "changed.docx"));
}


// --diagnostics writes the report; when the memory limit drops it, the tool
// says so and writes no file rather than one that is not JSON.
TEST_F(NxpdfConvertTest, DiagnosticsReportOrNoFile) {
  if (!nxpdf::test::HasTool("python3")) GTEST_SKIP() << "python3 is not available";
  WriteHelveticaPdf(dir_ / "small.pdf");
  const fs::path report = dir_ / "report.json";
  const ToolRun small = Execute("--diagnostics '" + report.string() + "' '" + (dir_ / "small.pdf").string() + "' '" +
                                (dir_ / "small.docx").string() + "'");
  ASSERT_EQ(small.status, 0) << small.output;
  // Strict UTF-8 decoding and a JSON parser check that the whole report is well formed. A parse
  // error would print something other than the page count of 1.
  EXPECT_EQ(Capture("python3 -c 'import json, sys; print(len(json.loads(open(sys.argv[1], \"rb\").read()"
                    ".decode(\"utf-8\"))[\"pages\"]))' '" + report.string() + "'"),
            "1\n");
  // The second run uses the same report path, so the old file has to go; otherwise the check that
  // no report was written would find this one.
  fs::remove(report);

  // About 12000 glyphs: a report of well over 1 MiB.
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
              "/Contents 5 0 R >>");
  w.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // The leading is 7 and the quote operator moves down a line before it shows its text. The 100
  // lines therefore run from 773 down to 780 - 700 = 80 and stay on the page, with 100 * 120 =
  // 12000 glyphs in total.
  std::string content = "BT /F1 6 Tf 20 780 Td 7 TL\n";
  for (int line = 0; line < 100; ++line) content += "(" + std::string(120, 'i') + ") '\n";
  w.Stream(5, "", content + "ET");
  w.EndRevision();
  const std::vector<std::uint8_t> bytes = w.Bytes();
  std::ofstream(dir_ / "large.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const ToolRun large = Execute("--memory-limit-mb 1 --diagnostics '" + report.string() + "' '" +
                                (dir_ / "large.pdf").string() + "' '" + (dir_ / "large.docx").string() + "'");
  // Dropping the report is only a warning: the run succeeds and the document is still written.
  ASSERT_EQ(large.status, 0) << large.output;
  EXPECT_NE(large.output.find("warning: Skipping the diagnostics report: it exceeds the memory limit"),
            std::string::npos)
      << large.output;
  EXPECT_FALSE(fs::exists(report));
  EXPECT_TRUE(fs::exists(dir_ / "large.docx"));
}

}  // namespace

namespace {

// Gives an empty string if the file cannot be opened, so comparing with known, non-empty content
// also proves that the file still exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Paths the program must not write: it refuses them with status 1 before
// converting, and leaves whatever they name as it was.
TEST_F(NxpdfConvertTest, RefusesOutputsThatWouldDestroyAFile) {
  WriteHelveticaPdf(dir_ / "in.pdf");
  const std::string pdf = ReadFile(dir_ / "in.pdf");
  // The default output swaps the input's extension for .docx, so an input that already has it
  // would be its own output.
  fs::copy_file(dir_ / "in.pdf", dir_ / "named.docx");
  std::ofstream(dir_ / "victim") << "precious";
  fs::create_symlink(dir_ / "victim", dir_ / "link.docx");
  // Opening a named pipe for writing can block until someone reads from it, so the tool has to
  // look at the file type before it opens the path.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const std::string in = "'" + (dir_ / "in.pdf").string() + "'";
  const auto at = [&](const char* name) { return "'" + (dir_ / name).string() + "'"; };

  struct Case {
    std::string arguments;
    std::string message;
  };
  // The cases cover the document and the report in turn: each aimed at the input, at a link and at
  // a pipe, and finally both at one path. The link leads to an ordinary file, so the check must
  // look at the link itself and not at its target.
  for (const Case& c : std::vector<Case>{
           {in + " " + in, "the output " + (dir_ / "in.pdf").string() + " is the input file"},
           {at("named.docx"), "is the input file"},  // the default output is the input's own name
           {in + " " + at("link.docx"), "exists and is not a regular file"},
           {in + " " + at("fifo"), "exists and is not a regular file"},
           {in + " /dev/null", "exists and is not a regular file"},
           {"--diagnostics " + in + " " + in + " " + at("out.docx"), "the diagnostics file"},
           {"--diagnostics " + at("fifo") + " " + in + " " + at("out.docx"), "exists and is not a regular file"},
           {"--diagnostics " + at("link.docx") + " " + in + " " + at("out.docx"), "exists and is not a regular file"},
           {"--diagnostics " + at("out.docx") + " " + in + " " + at("out.docx"), "are the same file"}}) {
    const ToolRun run = Execute("--quiet " + c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
  EXPECT_EQ(ReadFile(dir_ / "in.pdf"), pdf);
  EXPECT_EQ(ReadFile(dir_ / "named.docx"), pdf);
  EXPECT_EQ(ReadFile(dir_ / "victim"), "precious");
  // A tool that publishes by renaming a file over the target would replace the link, the pipe or
  // the device and leave the victim's content intact. The types are therefore checked as well as
  // the contents.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.docx"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // Several refused runs named this output, so its absence shows that none of them got as far as
  // writing a document.
  EXPECT_FALSE(fs::exists(dir_ / "out.docx"));
}

TEST_F(NxpdfConvertTest, OutputsKeepTheirPermissionsAndTheReportComesFirst) {
  WriteHelveticaPdf(dir_ / "in.pdf");
  const fs::perms owner_only = fs::perms::owner_read | fs::perms::owner_write;
  for (const char* name : {"out.docx", "report.json"}) {
    std::ofstream(dir_ / name) << "old";
    // Mode 0600 differs from what a new file commonly gets, so it is lost if the tool puts a new
    // file in place without copying the old one's mode.
    fs::permissions(dir_ / name, owner_only);
  }
  const ToolRun run = Execute("--quiet --diagnostics '" + (dir_ / "report.json").string() + "' '" +
                              (dir_ / "in.pdf").string() + "' '" + (dir_ / "out.docx").string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  // PK opens a zip archive and the brace a JSON object, so both files were really replaced and do
  // not just keep their mode along with the old text.
  EXPECT_EQ(ReadFile(dir_ / "out.docx").substr(0, 2), "PK");
  EXPECT_EQ(ReadFile(dir_ / "report.json").substr(0, 1), "{");
  EXPECT_EQ(fs::status(dir_ / "out.docx").permissions(), owner_only);
  EXPECT_EQ(fs::status(dir_ / "report.json").permissions(), owner_only);

  // A report that cannot be written (its folder is missing) fails the run
  // with the system's reason, and the package is not published: the old
  // output stays, and no temporary file is left.
  std::ofstream(dir_ / "kept.docx") << "old";
  // The report goes to a folder that does not exist, while the document's path is writable. Only
  // the order of the two writes can keep the old document in place.
  const ToolRun failed = Execute("--quiet --diagnostics '" + (dir_ / "missing" / "report.json").string() + "' '" +
                                 (dir_ / "in.pdf").string() + "' '" + (dir_ / "kept.docx").string() + "'");
  EXPECT_EQ(failed.status, 2) << failed.output;
  EXPECT_NE(failed.output.find("No such file or directory"), std::string::npos) << failed.output;
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir_)) entries.push_back(entry.path().filename().string());
  // A directory iterator has no fixed order, so the names are sorted before they are compared. The
  // exact list catches a leftover temporary file under any name, and shows that the absent folder
  // was not created.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"in.pdf", "kept.docx", "out.docx", "report.json"}));
  EXPECT_EQ(ReadFile(dir_ / "kept.docx"), "old");
}

// A program of the build tree looks for libraries only where its build put
// them: an empty entry in its search path would mean the current folder.
TEST_F(NxpdfConvertTest, LibrarySearchPathHasNoEmptyEntry) {
  if (!nxpdf::test::HasTool("readelf")) GTEST_SKIP() << "readelf is not available";
  int status = 0;
  const std::string dynamic = nxpdf::test::RunCapturing("readelf -d '" + Tool().string() + "'", status);
  ASSERT_EQ(status, 0) << dynamic;
  // readelf prints the search path in brackets after one of two tags. Neither search text is
  // contained in the other, so each tag is found on its own.
  for (const char* tag : {"runpath: [", "rpath: ["}) {
    const std::size_t start = dynamic.find(tag);
    // A program without this tag has no such search path, which is fine.
    if (start == std::string::npos) continue;
    const std::size_t open = start + std::strlen(tag);
    const std::string path = dynamic.substr(open, dynamic.find(']', open) - open);
    // An empty entry can be the whole path, a leading or trailing colon, or two colons in a row as
    // in /a::/b. The test for an empty path comes first because front and back must not be called
    // on an empty string.
    EXPECT_FALSE(path.empty() || path.front() == ':' || path.back() == ':' || path.find("::") != std::string::npos)
        << tag << path;
  }
}

}  // namespace
