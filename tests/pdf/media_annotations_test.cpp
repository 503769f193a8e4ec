// File attachment and sound annotations read by page assembly: the
// embedded payloads that become page attachments, their names and
// comments, the budgets they share on a page and over the document, and
// the icons drawn when an annotation has no appearance.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/media_annotations.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

// Counts entries equal to the whole text; a warning that merely contains it is not counted.
// std::count returns a signed difference, so the cast keeps comparisons with literals such as 2u
// free of mixed signs.
std::size_t Count(const std::vector<std::string>& warnings, const std::string& text) {
  return static_cast<std::size_t>(std::count(warnings.begin(), warnings.end(), text));
}

// Pages of 200 x 200 points whose /Annots are `annots[i]` (objects 3
// onwards); `add` writes the other objects, numbered from 10.
struct MediaPages {
  // A placeholder that Read replaces once its file has opened. If opening fails, this blank
  // document is what the caller gets.
  Document document{{}, test::kTestStreamLimit};
  std::vector<PageInput> pages;
};

// Writes a PDF in memory, opens it under `limit` and assembles its pages. A failure is recorded
// but does not stop the caller, which gets an empty page list, so each test asserts the page count
// before it indexes `pages`.
MediaPages Read(const std::vector<std::string>& annots, const std::function<void(PdfWriter&)>& add,
                std::uint64_t limit = test::kTestStreamLimit) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page i is object 3 + i, so two pages give "3 0 R 4 0 R ". Seven pages use up objects 3 to 9;
  // an eighth would take number 10 and could collide with the objects written by `add`.
  for (std::size_t i = 0; i < annots.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(annots.size()) + " >>");
  for (std::size_t i = 0; i < annots.size(); ++i) {
    // The entry is pasted in as raw PDF syntax, so the caller's string must bring its own array
    // brackets.
    w.Object(static_cast<std::uint32_t>(3 + i),
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + annots[i] + " >>");
  }
  // Calling an empty std::function throws, so the check lets a caller pass none when its
  // annotations need no other objects.
  if (add) add(w);
  w.EndRevision();
  MediaPages out;
  core::Result<Document> opened = test::OpenTestDocument(w.Bytes(), limit);
  if (!opened) {
    // ADD_FAILURE is used because the ASSERT macros return without a value, which does not compile
    // in a function that returns MediaPages.
    ADD_FAILURE() << opened.message();
    return out;
  }
  // The document moves into its final place before the pages are read, so the warnings and the
  // byte count that reading records are in the object the tests inspect.
  out.document = std::move(opened.value());
  core::Result<std::vector<PageInput>> pages = out.document.ReadPages();
  if (!pages) {
    ADD_FAILURE() << pages.message();
    return out;
  }
  out.pages = std::move(pages.value());
  return out;
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// These texts are compared in full with the recorded warnings, so a change of wording in the
// reader has to be repeated here.
constexpr const char* kNoPayload =
    "PDF file attachment has no decodable embedded /EF stream; its icon and metadata were retained without a payload";
constexpr const char* kAttachmentMemory =
    "Ignoring PDF embedded file attachment streams beyond the document memory limit";
constexpr const char* kSoundMemory = "Ignoring PDF sound streams beyond the document attachment memory limit";

TEST(FileAttachmentAnnotations, FileSpecificationsNamesAndComments) {
  struct Case {
    std::string what;
    // Raw PDF syntax placed after /FS: a string is a simple file specification, a dictionary a
    // full one, and null is the same as leaving the entry out.
    std::string fs;        // the /FS value; object 20 is a stream "hello"
    std::string extra;     // more annotation entries
    std::string file_name;  // of the attachment; empty: none is made
    // Expected both as the attachment's description and as the icon's name, so it is checked even
    // when no attachment is made.
    std::string comment;
    std::vector<std::string> warnings;
  };
  const std::string stream_ef = "/EF << /F 20 0 R >>";
  // In the executable case the C++ literal leaves two backslashes in the PDF string, which PDF
  // reads as one: ..\tools\setup.exe. The attachment loses the folders and gains .bin, while the
  // comment shows the full name. Cases without /Name expect the PushPin icon.
  const std::vector<Case> cases = {
      {"a plain string names the file, nothing is embedded", "(report.pdf)", "", "",
       "PDF File attachment annotation (PushPin); File: report.pdf; Embedded: no", {kNoPayload}},
      {"an empty /UF gives way to /F", "<< /UF () /F (a.txt) " + stream_ef + " >>", "", "a.txt",
       "PDF File attachment annotation (PushPin); File: a.txt; Media type: text/plain; Embedded: yes", {}},
      {"/UF wins over /F", "<< /UF (u.txt) /F (f.txt) " + stream_ef + " >>", "", "u.txt",
       "PDF File attachment annotation (PushPin); File: u.txt; Media type: text/plain; Embedded: yes", {}},
      {"only the first /EF entry is used, even when it is not a stream",
       "<< /F (a.txt) /EF << /UF 21 0 R /F 20 0 R >> >>", "", "",
       "PDF File attachment annotation (PushPin); File: a.txt; Embedded: no", {kNoPayload}},
      {"no /FS: the generated name", "null", "", "",
       "PDF File attachment annotation (PushPin); File: attachment.bin; Embedded: no", {kNoPayload}},
      {"a description without contents is shown", "<< /F (a.txt) /Desc (Minutes) " + stream_ef + " >>",
       "/Name /Graph", "a.txt",
       "PDF File attachment annotation (Graph); File: a.txt; File description: Minutes; Media type: text/plain; "
       "Embedded: yes",
       {}},
      {"contents push the description out", "<< /F (a.txt) /Desc (Minutes) " + stream_ef + " >>",
       "/Contents (See me)", "a.txt",
       "PDF File attachment annotation (PushPin); Contents: See me; File: a.txt; Media type: text/plain; "
       "Embedded: yes",
       {}},
      {"an executable name is neutralised; the comment keeps the PDF's name",
       "<< /F (..\\\\tools\\\\setup.exe) " + stream_ef + " >>", "", "setup.exe.bin",
       "PDF File attachment annotation (PushPin); File: ..\\tools\\setup.exe; Media type: text/plain; Embedded: yes",
       {"Renaming a PDF attachment of an unsafe or unknown file type to setup.exe.bin"}},
      {"an undecodable stream", "<< /F (a.txt) /EF << /F 22 0 R >> >>", "", "",
       "PDF File attachment annotation (PushPin); File: a.txt; Embedded: no",
       {"Ignoring an invalid PDF embedded file attachment stream", kNoPayload}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MediaPages read = Read({"[<< /Subtype /FileAttachment /Rect [10 10 34 34] /FS " + c.fs + " " + c.extra + " >>]"},
                           [](PdfWriter& w) {
                             // A bare slash would start a new PDF name, so #2F escapes it; the
                             // decoded name is the text/plain seen in the comments.
                             w.Stream(20, "/Type /EmbeddedFile /Subtype /text#2Fplain", "hello");
                             // A dictionary with no stream behind it. The case that lists it first
                             // in /EF also has a good /F, and still expects no payload.
                             w.Object(21, "<< /Not /AStream >>");
                             // The filter is declared but the bytes do not inflate, so this case
                             // expects two warnings: the failed decoding first, then the missing
                             // payload.
                             w.Stream(22, "/Filter /FlateDecode", "not deflate data");
                           });
    // A failed ASSERT leaves the whole test, so the cases after it do not run; a failed EXPECT
    // lets the loop go on.
    ASSERT_EQ(read.pages.size(), 1u);
    const PageInput& page = read.pages[0];
    if (c.file_name.empty()) {
      EXPECT_TRUE(page.attachments.empty());
    } else {
      ASSERT_EQ(page.attachments.size(), 1u);
      EXPECT_EQ(page.attachments[0].file_name, c.file_name);
      EXPECT_EQ(Text(page.attachments[0].bytes), "hello");
      EXPECT_EQ(page.attachments[0].description, c.comment);
    }
    // Without an appearance the icon carries the comment.
    ASSERT_FALSE(page.shapes.empty());
    EXPECT_EQ(page.shapes[0].name, c.comment);
    // The full list is compared, so an additional warning or a different order fails the case as
    // well.
    EXPECT_EQ(read.document.warnings, c.warnings);
  }
}

TEST(FileAttachmentAnnotations, PaperclipIconPlacementAndAppearance) {
  // A 24 x 24 rectangle at (100, 100) on a 200-point page.
  MediaPages read = Read({"[<< /Subtype /FileAttachment /Rect [124 124 100 100] /Name /Paperclip /C [1 0 0] /FS (a.txt) >>"
                          " << /Subtype /FileAttachment /Rect [10 10 30 30] /AP << /N 30 0 R >>"
                          " /FS << /F (b.png) /EF << /F 20 0 R >> >> >>"
                          " << /Subtype /FileAttachment /Rect [100 100 100 120] /FS << /F (c.txt) /EF << /F 20 0 R >> >> >>]"},
                         [](PdfWriter& w) {
                           // The bytes are no real image, yet the attachment is expected. The
                           // third annotation uses the same stream, so its absence comes from its
                           // rectangle of zero width and not from its payload.
                           w.Stream(20, "", "png");
                           w.Stream(30, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
                         });
  ASSERT_EQ(read.pages.size(), 1u);
  const PageInput& page = read.pages[0];
  // One open line of 14 points, width 24 / 12, in /C.
  ASSERT_EQ(page.shapes.size(), 1u);
  const AnnotationShape& clip = page.shapes[0];
  EXPECT_EQ(clip.kind, 7);
  EXPECT_EQ(clip.line_width, 2.0);
  // The /C components run from 0 to 1 and are scaled to 255.
  EXPECT_EQ(clip.stroke_color, (RgbTriple{255, 0, 0}));
  EXPECT_FALSE(clip.fill_color.has_value());
  ASSERT_EQ(clip.subpaths.size(), 1u);
  ASSERT_EQ(clip.subpaths[0].size(), 14u);
  // (0.72, 0.8) and (0.64, 0.27) of the box, y turned down from 200.
  EXPECT_NEAR(clip.subpaths[0].front()[0], 117.28, 1e-9);
  // The first point is 100 + 0.72 * 24 = 117.28 across and 200 - (100 + 0.8 * 24) = 80.8 down.
  // /Rect lists its corners in reverse, so these values also show that the box is put in order
  // first. The tolerance absorbs binary rounding.
  EXPECT_NEAR(clip.subpaths[0].front()[1], 80.8, 1e-9);
  EXPECT_NEAR(clip.subpaths[0].back()[0], 115.36, 1e-9);
  // The last point, worked the same way: 200 - (100 + 0.27 * 24) = 93.52.
  EXPECT_NEAR(clip.subpaths[0].back()[1], 93.52, 1e-9);
  // The annotation with an appearance keeps its attachment and draws no
  // icon; the empty rectangle gives nothing at all.
  ASSERT_EQ(page.attachments.size(), 1u);
  // The paperclip annotation names its file with a plain string and so adds no attachment; the
  // only one comes from the second annotation.
  EXPECT_EQ(page.attachments[0].file_name, "b.png");
  EXPECT_EQ(page.attachments[0].x, 10.0);
  // The top edge measured downwards: the rectangle reaches up to 30, and 200 - 30 = 170.
  EXPECT_EQ(page.attachments[0].y, 170.0);
  EXPECT_EQ(page.attachments[0].width, 20.0);
  EXPECT_EQ(page.attachments[0].height, 20.0);
}

// Attachments and sounds share the page's budget and its one memory
// warning; the document's budget carries over to later pages.
TEST(FileAttachmentAnnotations, PageAndDocumentBudgetsShareOneMemoryWarningPerPage) {
  const std::string attachment = "<< /Subtype /FileAttachment /Rect [10 10 30 30] /FS << /F (a.txt) /EF << /F 20 0 R >> >> >>";
  const std::string sound = "<< /Subtype /Sound /Rect [40 10 60 30] /Sound 21 0 R >>";
  const std::string small = "<< /Subtype /FileAttachment /Rect [10 40 30 60] /FS << /F (s.txt) /EF << /F 22 0 R >> >> >>";
  // The limit is 1,000 bytes: 600 fit once on a page and once in the
  // document; the 300-byte file fits after them on the first page only.
  MediaPages read = Read({"[" + attachment + attachment + sound + small + "]", "[" + small + "]"},
                         [](PdfWriter& w) {
                           // On the first page 600 bytes are kept and 400 remain, so the second
                           // attachment and the sound are refused, though the attachment names the
                           // same stream again. The 300-byte file then fits and leaves 100, too
                           // little for the same file on the second page.
                           w.Stream(20, "", std::string(600, 'a'));
                           w.Stream(21, "/R 8000", std::string(600, 's'));
                           w.Stream(22, "", std::string(300, 'b'));
                         },
                         1000);
  ASSERT_EQ(read.pages.size(), 2u);
  ASSERT_EQ(read.pages[0].attachments.size(), 2u);
  EXPECT_EQ(read.pages[0].attachments[0].bytes.size(), 600u);
  // The small file comes second in the list: a refused payload leaves no gap and does not end the
  // search for later ones.
  EXPECT_EQ(read.pages[0].attachments[1].file_name, "s.txt");
  EXPECT_TRUE(read.pages[1].attachments.empty());
  // 600 + 300; refused payloads are not charged.
  EXPECT_EQ(read.document.retained_attachment_bytes, 900u);
  EXPECT_EQ(Count(read.document.warnings, kAttachmentMemory), 2u);  // once on each page
  // The sound is refused after an attachment has already used up the page's warning, so its own
  // text does not appear.
  EXPECT_EQ(Count(read.document.warnings, kSoundMemory), 0u);
}

// The WAV file is fully determined: RIFF header, a 16-byte PCM "fmt "
// chunk, the data chunk of the odd-length samples and one pad byte.
TEST(SoundAnnotations, WavFileNameAndDescription) {
  // The nulls yield nothing but still count as positions. A direct dictionary has no object
  // number, so its file is named by index plus one, 4 + 1 = 5; the referenced sound takes its
  // object number, 25.
  MediaPages read = Read({"[null null null null << /Subtype /Sound /Rect [10 10 34 34] /Sound 20 0 R >> 25 0 R]"},
                         [](PdfWriter& w) {
                           // The explicit length is needed because the first sample is a zero
                           // byte, at which a plain C string would end.
                           w.Stream(20, "/R 22050 /C 1 /B 8 /E /Raw", std::string("\x00\x80\xff", 3));
                           w.Object(25, "<< /Subtype /Sound /Rect [40 10 60 30] /Sound 20 0 R /Name /Mic >>");
                         });
  ASSERT_EQ(read.pages.size(), 1u);
  const PageInput& page = read.pages[0];
  ASSERT_EQ(page.attachments.size(), 2u);
  const PageAttachment& wav = page.attachments[0];
  EXPECT_EQ(wav.file_name, "pdf-sound-5.wav");  // a direct dictionary at index 4
  EXPECT_EQ(page.attachments[1].file_name, "pdf-sound-25.wav");  // by reference
  EXPECT_EQ(wav.media_type, "audio/wav");
  // Numbers are little-endian: 22050 is 0x5622, stored as 0x22, 0x56. The data chunk takes 8 bytes
  // of header, 3 samples and 1 pad byte, hence the 12 in the RIFF size of 40. Its own size field
  // says 3, since the pad is not counted there.
  const std::vector<std::uint8_t> expected = {
      'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E',   // 4 + 24 + 12
      'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,           // PCM, mono
      0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0,        // 22050 Hz, 22050 B/s, align 1, 8 bit
      'd', 'a', 't', 'a', 3, 0, 0, 0, 0x00, 0x80, 0xff, 0};  // unsigned samples kept, pad
  EXPECT_EQ(wav.bytes, expected);
  EXPECT_EQ(wav.description,
            "PDF Sound annotation (Speaker); Sampling rate: 22050 Hz; Channels: 1; Sample depth: 8 bit; Encoding: Raw; "
            "Embedded audio: yes");
  // Both sounds were embedded, but the notice is expected once.
  EXPECT_EQ(Count(read.document.warnings,
                  "PDF Sound annotation playback controls cannot be reproduced by Word; the audio was embedded as a "
                  "WAV OLE Package"),
            1u);
  // Speaker (3 shapes) and Mic (3 shapes); each icon's first shape is
  // filled with the icon colour itself.
  ASSERT_EQ(page.shapes.size(), 6u);
  EXPECT_EQ(page.shapes[0].fill_color, (RgbTriple{40, 92, 160}));
  // Shapes follow the order of the annotations, so index 3 is where the Mic icon begins.
  EXPECT_EQ(page.shapes[3].fill_color, (RgbTriple{40, 92, 160}));
  EXPECT_EQ(page.shapes[3].subpaths[0].size(), 8u);  // the Mic capsule
  // The line width follows the rectangle's width: 20 points for Mic (40 to 60) and 24 for Speaker
  // (10 to 34), each divided by 14.
  EXPECT_NEAR(page.shapes[3].line_width, 20.0 / 14.0, 1e-12);
  EXPECT_NEAR(page.shapes[0].line_width, 24.0 / 14.0, 1e-12);
}

// Two kinds of failure are told apart by their warning: entries that are read but cannot be
// converted to WAV, and a stream dictionary that is rejected outright. In both, the icon remains
// and reports no embedded audio.
TEST(SoundAnnotations, UnusableFormatsAndConversionFailures) {
  struct Case {
    std::string what;
    std::string sound_entries;
    // Shows the values in effect, with one channel, 8 bit and Raw for entries left out. A missing
    // rate is omitted, and the unusable channel count of 65536, one above the 16-bit maximum,
    // appears as 1.
    std::string description;  // of the icon
    // Only the start is compared, because the conversion warning goes on after its colon.
    std::string warning_prefix;
  };
  const std::vector<Case> cases = {
      {"a rate that is not whole", "/R 8000.5",
       "PDF Sound annotation (Speaker); Sampling rate: 8000.5 Hz; Channels: 1; Sample depth: 8 bit; Encoding: Raw; "
       "Embedded audio: no",
       "Ignoring an invalid PDF Sound annotation: "},
      {"mu-law at 16 bits", "/R 8000 /E /muLaw /B 16",
       "PDF Sound annotation (Speaker); Sampling rate: 8000 Hz; Channels: 1; Sample depth: 16 bit; Encoding: muLaw; "
       "Embedded audio: no",
       "Ignoring an invalid PDF Sound annotation: "},
      {"an unknown encoding is still shown", "/R 8000 /E /Opus",
       "PDF Sound annotation (Speaker); Sampling rate: 8000 Hz; Channels: 1; Sample depth: 8 bit; Encoding: Opus; "
       "Embedded audio: no",
       "Ignoring an invalid or unsupported PDF Sound annotation stream dictionary"},
      {"no rate", "/C 2",
       "PDF Sound annotation (Speaker); Channels: 2; Sample depth: 8 bit; Encoding: Raw; Embedded audio: no",
       "Ignoring an invalid or unsupported PDF Sound annotation stream dictionary"},
      {"a channel count beyond 16 bits", "/R 8000 /C 65536",
       "PDF Sound annotation (Speaker); Sampling rate: 8000 Hz; Channels: 1; Sample depth: 8 bit; Encoding: Raw; "
       "Embedded audio: no",
       "Ignoring an invalid or unsupported PDF Sound annotation stream dictionary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two sounds: the shared flag gives the warning once.
    MediaPages read = Read({"[<< /Subtype /Sound /Rect [10 10 34 34] /Sound 20 0 R >> "
                            "<< /Subtype /Sound /Rect [40 10 60 30] /Sound 20 0 R >>]"},
                           [&](PdfWriter& w) { w.Stream(20, c.sound_entries, "abcd"); });
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_TRUE(read.pages[0].attachments.empty());
    ASSERT_FALSE(read.pages[0].shapes.empty());
    EXPECT_EQ(read.pages[0].shapes[0].name, c.description);
    // One warning in total, so this also rules out any second message about the same sound.
    ASSERT_EQ(read.document.warnings.size(), 1u);
    EXPECT_TRUE(read.document.warnings[0].starts_with(c.warning_prefix)) << read.document.warnings[0];
  }
}

}  // namespace
}  // namespace nxpdf::pdf
