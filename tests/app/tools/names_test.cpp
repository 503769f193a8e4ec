/*
 * Checks by table how the tools read and build file names: which paths count as pictures, how a
 * number is put into an output name, and which names count as PDF. The first two tests run each
 * path twice, as a native path under Linux rules and as UTF-16 text under Windows rules, because
 * the two differ on backslashes and colons.
 */
#include <gtest/gtest.h>

#include "tools/backend.h"
#include "tools/export.h"

namespace nxpdf::tools {
namespace {

// The row x.png\y fails under both rules for different reasons: Linux sees one name with the
// extension .png\y, Windows a file y without an extension.
TEST(ToolsNames, PicturesByExtension) {
  struct Case {
    const char* path;
    bool posix;
    bool windows;
  } cases[] = {
      {"a.jpg", true, true},
      {"dir/B.JPG", true, true},
      {"c.Png", true, true},
      {"d.jpeg", true, true},
      {"e.jpg.pdf", false, false},
      {".png", false, false},  // a leading dot starts no extension
      {"dir/.jpg", false, false},
      {"f.", false, false},
      {"..", false, false},
      {"g.gif", false, false},
      {"h.png:stream", false, true},  // an alternate stream on Windows; a name on Linux
      {"C:x.png", true, true},
      {"dir\\i.jpg", true, true},  // one name on Linux, with its extension
      {"x.png\\y", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backend::IsImagePath(c.path), c.posix) << c.path;
    std::u16string wide;
    // Copying char by char gives correct UTF-16 only while the paths in the table stay ASCII.
    for (const char* p = c.path; *p; ++p) wide.push_back(static_cast<char16_t>(*p));
    EXPECT_EQ(backend::IsImagePathWindowsText(wide), c.windows) << c.path;
  }
}

TEST(ToolsNames, NumberedOutputs) {
  struct Case {
    const char* path;
    unsigned attempt;
    const char* posix;
    const char* windows;
  } cases[] = {
      {"report.pdf", 0, "report.pdf", "report.pdf"},
      {"report.pdf", 1, "report(1).pdf", "report(1).pdf"},
      {"/out/report.pdf", 2, "/out/report(2).pdf", "/out/report(2).pdf"},
      {"noext", 3, "noext(3)", "noext(3)"},
      {"a.b.pdf", 1, "a.b(1).pdf", "a.b(1).pdf"},
      {".pdf", 1, ".pdf(1)", ".pdf(1)"},
      {"C:\\x\\r.PDF", 1, "C:\\x\\r(1).PDF", "C:\\x\\r(1).PDF"},
      {"d/r.pdf:s", 1, "d/r(1).pdf:s", "d/r(1).pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeNumberedOutputPath(c.path, c.attempt).string(), c.posix) << c.path;
    std::u16string wide, want;
    for (const char* p = c.path; *p; ++p) wide.push_back(static_cast<char16_t>(*p));
    for (const char* p = c.windows; *p; ++p) want.push_back(static_cast<char16_t>(*p));
    EXPECT_TRUE(MakeNumberedOutputPathWindowsText(wide, c.attempt) == want) << c.path;
  }
}

TEST(ToolsNames, PdfExtension) {
  EXPECT_TRUE(HasPdfExtension("x.pdf"));
  EXPECT_TRUE(HasPdfExtension("dir/X.PDF"));
  EXPECT_FALSE(HasPdfExtension("x.pdf.txt"));
  EXPECT_FALSE(HasPdfExtension("x"));
  EXPECT_FALSE(HasPdfExtension(".pdf"));
  // The trailing slash leaves an empty last component, so there is no extension to match.
  EXPECT_FALSE(HasPdfExtension("x.pdf/"));
}

}  // namespace
}  // namespace nxpdf::tools
