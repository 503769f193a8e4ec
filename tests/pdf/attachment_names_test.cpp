// Names of embedded files that pages carry into Word: the shell opens them
// by extension, so a name from the PDF keeps only its last component and
// a document, image, audio or video extension.
#include <gtest/gtest.h>

#include <string>

#include "pdf/attachment_names.h"

namespace nxpdf::pdf {
namespace {

TEST(AttachmentNames, LastComponentAllowListAndFallback) {
  const struct {
    std::string name;
    std::string kept;
    bool renamed;
  } cases[] = {
      {"report.pdf", "report.pdf", false},
      {"Photo.JPEG", "Photo.JPEG", false},
      {"song.mp3", "song.mp3", false},
      {"clip.mov", "clip.mov", false},
      {"invoice.exe", "invoice.exe.bin", true},
      {"run.js", "run.js.bin", true},
      {"page.hta", "page.hta.bin", true},
      {"macro.docm", "macro.docm.bin", true},
      {"drawing.svg", "drawing.svg.bin", true},
      {"README", "README.bin", true},
      {"trailing.pdf.", "trailing.pdf..bin", true},  // Windows drops the dot: not a PDF to us
      {"..\\..\\Windows\\evil.bat", "evil.bat.bin", true},
      {"dir/sub/notes.txt", "notes.txt", false},
      {"C:movie.avi", "movie.avi", false},
      {"a.pdf:evil.cmd", "evil.cmd.bin", true},  // an NTFS stream name
      {std::string("a\x01") + "b\x7f\t.wav\n", "ab.wav", false},
      {"x\xC2\x85y.png", "xy.png", false},  // U+0085, a C1 control
      {"r\xC3\xA9sum\xC3\xA9.docx", "r\xC3\xA9sum\xC3\xA9.docx", false},
      {"already.bin", "already.bin", false},
      {"", "fallback.bin", false},
      {"folder/", "fallback.bin", false},
      {"\x1b\x07", "fallback.bin", false},
  };
  for (const auto& c : cases) {
    const CleanAttachmentName clean = CleanAttachmentFileName(c.name, "fallback.bin");
    EXPECT_EQ(clean.name, c.kept) << c.name;
    EXPECT_EQ(clean.renamed, c.renamed) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::pdf
