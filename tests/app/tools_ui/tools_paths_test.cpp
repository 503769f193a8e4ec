/*
 * Checks how a typed name becomes a full output path, how later outputs of one export get their
 * names, and which files each tools mode takes. The path rules are tables of input, result and
 * refusal text, run through one shared checker with a base folder and a path style, so the Windows
 * and POSIX answers to similar input can be compared. The tests create no files and compare
 * strings and flags only.
 */
#include "tools_ui/tools_paths.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace pdf::tools_ui {
namespace {

// A row that should succeed leaves `message` blank, since it is read only when `expected` is
// empty.
struct PathCase {
  std::u16string text;
  std::u16string expected;  // empty: refused with `message`
  std::string message;
};

void CheckCases(const std::vector<PathCase>& cases, const std::u16string& base, PathStyle style) {
  for (const PathCase& c : cases) {
    SCOPED_TRACE(nxdesk::WideToUtf8(c.text));
    if (c.expected.empty()) {
      // Any returned path is a failure here, and the refusal text has to match exactly.
      try {
        ResolveNewPdfPath(c.text, base, style);
        ADD_FAILURE() << "accepted";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    } else {
      EXPECT_EQ(ResolveNewPdfPath(c.text, base, style), c.expected);
    }
  }
}

// The first row shows the whole route: trimming gives "a", the missing extension makes it "a.pdf",
// and the base folder completes it. A rooted "\top.pdf" takes just the drive of the base. A colon
// as second character reads as a drive without a full path, while a later colon is an invalid
// character, hence the two messages.
TEST(ResolveNewPdfPath, WindowsRules) {
  CheckCases({{u"  a \t", u"D:\\out\\a.pdf", ""},
              {u"\"D:\\x\\y.PDF\"", u"D:\\x\\y.PDF", ""},
              {u"b.txt", u"", "新文件必须使用 .pdf 扩展名。"},
              {u"D:b.pdf", u"", "请填写完整路径，或只填写文件名。"},
              {u"D:\\x\\con?.pdf", u"", "新文件路径包含无效字符。"},
              {u"D:\\x\\name.\\y.pdf", u"", "新文件路径包含无效字符。"},
              {u"D:\\x\\", u"", "请填写有效的新文件路径。"},
              {u".pdf", u"D:\\out\\.pdf.pdf", ""},
              {u"   ", u"", "请填写新文件路径。"},
              {u"\"\"", u"", "请填写新文件路径。"},
              {u"sub/../c", u"D:\\out\\c.pdf", ""},
              {u"\\top.pdf", u"D:\\top.pdf", ""},
              {u"E:/m/./n.pdf", u"E:\\m\\n.pdf", ""},
              {u"\\\\srv\\share\\r.pdf", u"\\\\srv\\share\\r.pdf", ""},
              {u"a:b.pdf", u"", "请填写完整路径，或只填写文件名。"},
              {u"x\\y:z.pdf", u"", "新文件路径包含无效字符。"}},
             u"D:\\out", PathStyle::Windows);
}

// "sub/../../c" climbs out of /out before the extension is added, which gives /c.pdf.
TEST(ResolveNewPdfPath, PosixForm) {
  // The same rules where "/" is the only separator and ":" is a legal
  // character of a name.
  CheckCases({{u"  a \t", u"/out/a.pdf", ""},
              {u"\"/x/y.PDF\"", u"/x/y.PDF", ""},
              {u"b.txt", u"", "新文件必须使用 .pdf 扩展名。"},
              {u"D:b.pdf", u"/out/D:b.pdf", ""},
              {u"/x/con?.pdf", u"", "新文件路径包含无效字符。"},
              {u"/x/name./y.pdf", u"", "新文件路径包含无效字符。"},
              {u"/x/", u"", "请填写有效的新文件路径。"},
              {u"..", u"", "请填写有效的新文件路径。"},
              {u".pdf", u"/out/.pdf.pdf", ""},
              {u" \r\n", u"", "请填写新文件路径。"},
              {u"sub/../../c", u"/c.pdf", ""},
              {u"a\\b.pdf", u"/out/a\\b.pdf", ""}},
             u"/out", PathStyle::Posix);
}

TEST(AssignNumberedOutputPaths, LaterOutputsGetNumbers) {
  std::vector<nxpdf::tools::ExportOutput> outputs(3);
  AssignNumberedOutputPaths(outputs, "/out/m.pdf");
  EXPECT_EQ(outputs[0].path, "/out/m.pdf");
  EXPECT_EQ(outputs[1].path, "/out/m_2.pdf");
  EXPECT_EQ(outputs[2].path, "/out/m_3.pdf");
  std::vector<nxpdf::tools::ExportOutput> none;
  AssignNumberedOutputPaths(none, "/out/m.pdf");
  EXPECT_TRUE(none.empty());
}

TEST(IsAcceptedToolsFile, ModesTakeTheirKinds) {
  struct Case {
    std::u16string path;
    bool merge, extract, remove, images;
  };
  // Merge takes PDFs and pictures, the page modes PDFs only, and the image mode pictures only,
  // whatever the letter case. In the last row the dot belongs to a folder, so the file has no
  // extension.
  for (const Case& c : std::vector<Case>{
           {u"/a/b.pdf", true, true, true, false},
           {u"/a/B.PDF", true, true, true, false},
           {u"/a/c.JPG", true, false, false, true},
           {u"/a/c.jpeg", true, false, false, true},
           {u"/a/c.Png", true, false, false, true},
           {u"/a/c.gif", false, false, false, false},
           // A leading dot starts no extension: neither a picture nor a PDF.
           {u"/a/.png", false, false, false, false},
           {u"/a/.pdf", false, false, false, false},
           {u"/a/...", false, false, false, false},
           {u"/a.png/readme", false, false, false, false},
       }) {
    SCOPED_TRACE(nxdesk::WideToUtf8(c.path));
    EXPECT_EQ(IsAcceptedToolsFile(Mode::Merge, c.path), c.merge);
    EXPECT_EQ(IsAcceptedToolsFile(Mode::Extract, c.path), c.extract);
    EXPECT_EQ(IsAcceptedToolsFile(Mode::DeletePages, c.path), c.remove);
    EXPECT_EQ(IsAcceptedToolsFile(Mode::ImagesToPdf, c.path), c.images);
  }
}

}  // namespace
}  // namespace pdf::tools_ui
