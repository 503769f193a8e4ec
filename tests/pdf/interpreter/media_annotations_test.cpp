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
#include "pdf/font_policy.h"
#include "pdf/interpreter/interpret_page.h"
#include "pdf/media_annotations.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

// Counting exact matches lets a test check that a message was given once, or not at all, without
// fixing the rest of the list.
std::size_t Count(const std::vector<std::string>& warnings, const std::string& text) {
  return static_cast<std::size_t>(std::count(warnings.begin(), warnings.end(), text));
}

// Pages of 200 x 200 points whose /Annots are `annots[i]` (objects 3
// onwards); `add` writes the other objects, numbered from 10.
struct MediaPages {
  // Kept next to the pages because the warnings and the count of retained attachment bytes are
  // read from the document after the pages have been built.
  Document document{{}, test::kTestStreamLimit};
  std::vector<PageInput> pages;
};

// Builds a small PDF in memory, opens it and reads its pages. Page i is object 3 + i, so two
// entries give pages 3 and 4; more than seven would run into the numbers from 10 that belong to
// add. On failure the returned page list is empty, which is why callers assert its size before
// indexing.
MediaPages Read(const std::vector<std::string>& annots, const std::function<void(PdfWriter&)>& add,
                std::uint64_t limit = test::kTestStreamLimit) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < annots.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(annots.size()) + " >>");
  for (std::size_t i = 0; i < annots.size(); ++i) {
    w.Object(static_cast<std::uint32_t>(3 + i),
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + annots[i] + " >>");
  }
  // An empty function is allowed for tests that need no further objects. The call comes before
  // EndRevision so that its objects belong to the same revision as the pages.
  if (add) add(w);
  w.EndRevision();
  MediaPages out;
  core::Result<Document> opened = test::OpenTestDocument(w.Bytes(), limit);
  // The fatal ASSERT macros need a function returning void, so a failure is recorded here and an
  // empty result returned instead.
  if (!opened) {
    ADD_FAILURE() << opened.message();
    return out;
  }
  // The document is moved into the result before its pages are read. Warnings and byte counts
  // added by ReadPages therefore end up in the document the test receives.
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

// The messages below are compared in full, so a change of wording in the reader has to be repeated
// here.
constexpr const char* kNoPayload =
    "PDF file attachment has no decodable embedded /EF stream; its icon and metadata were retained without a payload";
constexpr const char* kAttachmentMemory =
    "Ignoring PDF embedded file attachment streams beyond the document memory limit";
// Differs from the attachment message so that a test can tell which kind of annotation raised the
// page's memory warning.
constexpr const char* kSoundMemory = "Ignoring PDF sound streams beyond the document attachment memory limit";

// Each case reads one annotation and checks three results together: the attachment, the text
// carried by the icon, and the complete list of warnings. A case that yields no attachment must
// still yield its icon and its text.
TEST(FileAttachmentAnnotations, FileSpecificationsNamesAndComments) {
  struct Case {
    std::string what;
    std::string fs;        // the /FS value; object 20 is a stream "hello"
    std::string extra;     // more annotation entries
    std::string file_name;  // of the attachment; empty: none is made
    std::string comment;
    std::vector<std::string> warnings;
  };
  const std::string stream_ef = "/EF << /F 20 0 R >>";
  // In the executable case the backslashes are escaped twice, once for C++ and once for the PDF
  // string, so the name read is ..\tools\setup.exe. The attachment loses the folders and gains
  // .bin, giving setup.exe.bin, while the comment still shows the name as the PDF has it.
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
    // The extra entries follow /FS in the same dictionary, so a case can add /Name or /Contents
    // without repeating the rest.
    MediaPages read = Read({"[<< /Subtype /FileAttachment /Rect [10 10 34 34] /FS " + c.fs + " " + c.extra + " >>]"},
                           [](PdfWriter& w) {
                             // In a PDF name #2F stands for a slash, so this subtype reads as
                             // text/plain, the media type expected in the comments.
                             w.Stream(20, "/Type /EmbeddedFile /Subtype /text#2Fplain", "hello");
                             // A plain dictionary where a stream is expected. The /EF that names
                             // it first also has a good stream under /F, and that one must not be
                             // used as a substitute.
                             w.Object(21, "<< /Not /AStream >>");
                             // The filter promises deflate data and the bytes are not, so decoding
                             // fails. That case expects two warnings: one for the broken stream
                             // and one for the payload that is missing as a result.
                             w.Stream(22, "/Filter /FlateDecode", "not deflate data");
                           });
    ASSERT_EQ(read.pages.size(), 1u);
    const PageInput& page = read.pages[0];
    // An empty name in the case means that no attachment may exist at all, not that one exists
    // without a name.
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
    // Comparing the whole list also catches an additional warning or a changed order.
    EXPECT_EQ(read.document.warnings, c.warnings);
  }
}

// Three annotations on one page, each checking something else. The first gives its rectangle with
// the corners swapped and has only a file name, so it yields an icon and no attachment. The second
// brings its own appearance. The third has zero width and is dropped together with its attachment,
// although its stream could be read.
TEST(FileAttachmentAnnotations, PaperclipIconPlacementAndAppearance) {
  // A 24 x 24 rectangle at (100, 100) on a 200-point page.
  MediaPages read = Read({"[<< /Subtype /FileAttachment /Rect [124 124 100 100] /Name /Paperclip /C [1 0 0] /FS (a.txt) >>"
                          " << /Subtype /FileAttachment /Rect [10 10 30 30] /AP << /N 30 0 R >>"
                          " /FS << /F (b.png) /EF << /F 20 0 R >> >> >>"
                          " << /Subtype /FileAttachment /Rect [100 100 100 120] /FS << /F (c.txt) /EF << /F 20 0 R >> >> >>]"},
                         [](PdfWriter& w) {
                           w.Stream(20, "", "png");
                           w.Stream(30, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
                         });
  ASSERT_EQ(read.pages.size(), 1u);
  const PageInput& page = read.pages[0];
  // One open line of 14 points, width 24 / 12, in /C.
  ASSERT_EQ(page.shapes.size(), 1u);
  const AnnotationShape& clip = page.shapes[0];
  EXPECT_EQ(clip.kind, AnnotationShapeKind::kPolyLine);
  EXPECT_EQ(clip.line_width, 2.0);
  EXPECT_EQ(clip.stroke_color, (RgbTriple{255, 0, 0}));
  // The clip is an open line, so /C may only colour the stroke.
  EXPECT_FALSE(clip.fill_color.has_value());
  ASSERT_EQ(clip.subpaths.size(), 1u);
  ASSERT_EQ(clip.subpaths[0].size(), 14u);
  // (0.72, 0.8) and (0.64, 0.27) of the box, y turned down from 200.
  EXPECT_NEAR(clip.subpaths[0].front()[0], 117.28, 1e-9);
  // In PDF space the point lies at 100 + 0.8 * 24 = 119.2, and turning y down gives 200 - 119.2 =
  // 80.8. The last point works the same way: 200 - (100 + 0.27 * 24) = 93.52.
  EXPECT_NEAR(clip.subpaths[0].front()[1], 80.8, 1e-9);
  EXPECT_NEAR(clip.subpaths[0].back()[0], 115.36, 1e-9);
  EXPECT_NEAR(clip.subpaths[0].back()[1], 93.52, 1e-9);
  // The annotation with an appearance keeps its attachment and draws no
  // icon; the empty rectangle gives nothing at all.
  ASSERT_EQ(page.attachments.size(), 1u);
  EXPECT_EQ(page.attachments[0].file_name, "b.png");
  EXPECT_EQ(page.attachments[0].x, 10.0);
  // Attachments are placed by their upper edge: the rectangle ends at y 30, and 200 - 30 = 170.
  EXPECT_EQ(page.attachments[0].y, 170.0);
  EXPECT_EQ(page.attachments[0].width, 20.0);
  EXPECT_EQ(page.attachments[0].height, 20.0);
}

// Attachments and sounds share the page's budget and its one memory
// warning; the document's budget carries over to later pages.
TEST(FileAttachmentAnnotations, PageAndDocumentBudgetsShareOneMemoryWarningPerPage) {
  // Each payload size is chosen against the limit of 1,000 bytes: two large ones never fit
  // together, a large and the small one do, and nothing but the budget stands in the way of any of
  // them.
  const std::string attachment = "<< /Subtype /FileAttachment /Rect [10 10 30 30] /FS << /F (a.txt) /EF << /F 20 0 R >> >> >>";
  const std::string sound = "<< /Subtype /Sound /Rect [40 10 60 30] /Sound 21 0 R >>";
  const std::string small = "<< /Subtype /FileAttachment /Rect [10 40 30 60] /FS << /F (s.txt) /EF << /F 22 0 R >> >> >>";
  // The limit is 1,000 bytes: 600 fit once on a page and once in the
  // document; the 300-byte file fits after them on the first page only.
  MediaPages read = Read({"[" + attachment + attachment + sound + small + "]", "[" + small + "]"},
                         [](PdfWriter& w) {
                           w.Stream(20, "", std::string(600, 'a'));
                           // The rate makes this a usable sound, so running out of memory is the
                           // only thing that can keep it from being attached.
                           w.Stream(21, "/R 8000", std::string(600, 's'));
                           w.Stream(22, "", std::string(300, 'b'));
                         },
                         1000);
  ASSERT_EQ(read.pages.size(), 2u);
  // On the first page the running total goes to 600; the second 600 and the sound would each bring
  // it to at least 1,200 and are refused; the small file then makes 900. A refused payload does
  // not end the page, so a smaller one after it still gets its turn.
  ASSERT_EQ(read.pages[0].attachments.size(), 2u);
  EXPECT_EQ(read.pages[0].attachments[0].bytes.size(), 600u);
  EXPECT_EQ(read.pages[0].attachments[1].file_name, "s.txt");
  // The second page starts from the document's 900 bytes. Another 300 would make 1,200, so the
  // same small file that fitted before is refused now.
  EXPECT_TRUE(read.pages[1].attachments.empty());
  // Only payloads that were kept are counted, 600 + 300. Charging the refused ones as well would
  // use up the budget for nothing.
  EXPECT_EQ(read.document.retained_attachment_bytes, 900u);
  EXPECT_EQ(Count(read.document.warnings, kAttachmentMemory), 2u);  // once on each page
  // The sound was refused as well, but the attachment before it had already used the page's single
  // memory warning.
  EXPECT_EQ(Count(read.document.warnings, kSoundMemory), 0u);
}

// The WAV file is fully determined: RIFF header, a 16-byte PCM "fmt "
// chunk, the data chunk of the odd-length samples and one pad byte.
TEST(SoundAnnotations, WavFileNameAndDescription) {
  // The null entries push the direct dictionary to index 4, so the number in its file name can be
  // told apart from a plain count of the sounds found, which would give 1.
  MediaPages read = Read({"[null null null null << /Subtype /Sound /Rect [10 10 34 34] /Sound 20 0 R >> 25 0 R]"},
                         [](PdfWriter& w) {
                           // The length is passed explicitly because the samples begin with a zero
                           // byte, at which a C string would end. Three samples make the data odd
                           // in length and force the pad byte.
                           w.Stream(20, "/R 22050 /C 1 /B 8 /E /Raw", std::string("\x00\x80\xff", 3));
                           // Points to the same sound stream as the direct annotation. Sharing a
                           // stream does not merge the two: each annotation gets an attachment of
                           // its own.
                           w.Object(25, "<< /Subtype /Sound /Rect [40 10 60 30] /Sound 20 0 R /Name /Mic >>");
                         });
  ASSERT_EQ(read.pages.size(), 1u);
  const PageInput& page = read.pages[0];
  ASSERT_EQ(page.attachments.size(), 2u);
  const PageAttachment& wav = page.attachments[0];
  // Direct dictionaries are numbered by their position counted from one, so index 4 becomes 5,
  // while referenced ones use their object number. The two schemes keep names stable without a
  // shared counter.
  EXPECT_EQ(wav.file_name, "pdf-sound-5.wav");  // a direct dictionary at index 4
  EXPECT_EQ(page.attachments[1].file_name, "pdf-sound-25.wav");  // by reference
  EXPECT_EQ(wav.media_type, "audio/wav");
  // Multi-byte fields are little-endian: 22050 is 0x5622 and is stored as 0x22, 0x56. The data
  // chunk states 3 bytes, its real length, whereas the RIFF size of 40 includes the pad byte. The
  // file is 48 bytes long, as that size leaves out the first 8.
  const std::vector<std::uint8_t> expected = {
      'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E',   // 4 + 24 + 12
      'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,           // PCM, mono
      0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0,        // 22050 Hz, 22050 B/s, align 1, 8 bit
      'd', 'a', 't', 'a', 3, 0, 0, 0, 0x00, 0x80, 0xff, 0};  // unsigned samples kept, pad
  EXPECT_EQ(wav.bytes, expected);
  EXPECT_EQ(wav.description,
            "PDF Sound annotation (Speaker); Sampling rate: 22050 Hz; Channels: 1; Sample depth: 8 bit; Encoding: Raw; "
            "Embedded audio: yes");
  // Two sounds were embedded on the page, yet the note about playback is given once.
  EXPECT_EQ(Count(read.document.warnings,
                  "PDF Sound annotation playback controls cannot be reproduced by Word; the audio was embedded as a "
                  "WAV OLE Package"),
            1u);
  // Speaker (3 shapes) and Mic (3 shapes); each icon's first shape is
  // filled with the icon colour itself.
  ASSERT_EQ(page.shapes.size(), 6u);
  // Neither annotation sets /C, so this is the colour an icon gets by default.
  EXPECT_EQ(page.shapes[0].fill_color, (RgbTriple{40, 92, 160}));
  EXPECT_EQ(page.shapes[3].fill_color, (RgbTriple{40, 92, 160}));
  EXPECT_EQ(page.shapes[3].subpaths[0].size(), 8u);  // the Mic capsule
  // The stroke scales with the icon: the second rectangle is 20 points wide and the first 24, each
  // divided by 14. A fixed width would pass for only one of the two.
  EXPECT_NEAR(page.shapes[3].line_width, 20.0 / 14.0, 1e-12);
  EXPECT_NEAR(page.shapes[0].line_width, 24.0 / 14.0, 1e-12);
}

// Failures fall into two groups. Either the stream dictionary gives no usable format, which has
// one fixed message, or the format was read and the conversion to WAV then failed, where a reason
// follows the colon. The icon and its description must survive both.
TEST(SoundAnnotations, UnusableFormatsAndConversionFailures) {
  struct Case {
    std::string what;
    std::string sound_entries;
    std::string description;  // of the icon
    std::string warning_prefix;
  };
  // Entries that are left out appear with their defaults: one channel, 8 bits, Raw. The channel
  // count of 65536 is rejected and also shown as 1, while the rate of 8000.5 is shown as written
  // although it cannot be converted. A missing rate has no default and is left out of the text.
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
    // Neither of the two sounds may leave a partial or empty WAV behind.
    EXPECT_TRUE(read.pages[0].attachments.empty());
    ASSERT_FALSE(read.pages[0].shapes.empty());
    EXPECT_EQ(read.pages[0].shapes[0].name, c.description);
    ASSERT_EQ(read.document.warnings.size(), 1u);
    // Only the beginning is compared, since for conversion failures the rest of the message
    // depends on the reason.
    EXPECT_TRUE(read.document.warnings[0].starts_with(c.warning_prefix)) << read.document.warnings[0];
  }
}


// Expected last in every movie case below, whether or not the movie itself could be read.
constexpr const char* kMoviePlayback =
    "PDF Movie annotation playback and activation controls cannot be reproduced by Word; embedded media is retained "
    "as an OLE Package when available";
// Takes the place of the external-file message: the case with a rotation of 45 names an external
// film and still expects only this one.
constexpr const char* kMovieDictionary =
    "PDF Movie annotation has an invalid or unsupported movie dictionary; its available appearance and metadata were "
    "retained";
constexpr const char* kMovieExternal =
    "PDF Movie annotation references an external media file; Word received its appearance and metadata without "
    "fetching the file";
// Comes before the external-file message, and one annotation gives it once however many of its
// activation entries are unusable.
constexpr const char* kMovieActivation = "Ignoring invalid PDF Movie activation parameters";

// A movie time may be a non-negative integer, a string of exactly 8 bytes, or an array of one of
// these and a units-per-second value above zero. Everything else has to come back empty instead of
// being rounded or cut to fit.
TEST(MovieAnnotations, MovieTimesReadAndWritten) {
  // An empty document will do, because the values are passed in directly and none of them is a
  // reference.
  Document document({}, test::kTestStreamLimit);
  // Builds the string from a byte list, so zero bytes inside it are kept and the length is exactly
  // what the case lists.
  auto string8 = [](std::initializer_list<std::uint8_t> bytes) { return Object::MakeString(PdfBytes(bytes)); };
  const struct {
    const char* what;
    Object value;
    // The flag in the third field records whether units were given, and it decides the text form:
    // {90, 0, false} prints as movie time units, {300, 600, true} as 300 at 600 units/s. The bytes
    // 0x01 0x02 at the end of a string read as 1 * 256 + 2 = 258.
    std::optional<MovieTime> time;
    const char* text;
  } cases[] = {
      {"an integer", Object::MakeInteger(90), MovieTime{90, 0, false}, "90 movie time units"},
      {"zero", Object::MakeInteger(0), MovieTime{0, 0, false}, "0 movie time units"},
      {"a negative integer", Object::MakeInteger(-1), std::nullopt, nullptr},
      {"a real", Object::MakeReal(2.5), std::nullopt, nullptr},
      {"8 bytes, big-endian", string8({0, 0, 0, 0, 0, 0, 0x01, 0x02}), MovieTime{258, 0, false},
       "258 movie time units"},
      {"8 bytes with the sign bit", string8({0x80, 0, 0, 0, 0, 0, 0, 0}), std::nullopt, nullptr},
      {"7 bytes", string8({0, 0, 0, 0, 0, 0, 1}), std::nullopt, nullptr},
      {"time and units", Object::MakeArray({Object::MakeInteger(300), Object::MakeInteger(600)}),
       MovieTime{300, 600, true}, "300 at 600 units/s"},
      {"8-byte time and units", Object::MakeArray({string8({0, 0, 0, 0, 0, 0, 0, 7}), Object::MakeInteger(30)}),
       MovieTime{7, 30, true}, "7 at 30 units/s"},
      {"zero units", Object::MakeArray({Object::MakeInteger(300), Object::MakeInteger(0)}), std::nullopt, nullptr},
      {"one entry", Object::MakeArray({Object::MakeInteger(300)}), std::nullopt, nullptr},
      {"three entries",
       Object::MakeArray({Object::MakeInteger(1), Object::MakeInteger(2), Object::MakeInteger(3)}), std::nullopt,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<MovieTime> time = ReadMovieTime(document, &c.value);
    EXPECT_EQ(time, c.time);
    // Rejected values have no text to compare. The guard also keeps the empty optional from being
    // dereferenced.
    if (time && c.text != nullptr) {
      EXPECT_EQ(FormatMovieTime(*time), c.text);
    }
  }
}

// Each case writes one movie annotation and compares the complete comment, so the order of its
// parts is fixed as well as their content. Parts without a value, such as the file name when there
// is none, are left out, while rotation, poster and activation are stated each time.
TEST(MovieAnnotations, MovieDictionariesAndActivations) {
  struct Case {
    std::string what;
    std::string entries;  // of the annotation; object 20 is an embedded movie stream
    std::string comment;
    std::vector<std::string> warnings;  // before the playback message
    std::string attachment;              // file name, empty for none
  };
  // Ends with a space so that a case can append further annotation entries directly.
  const std::string film = "/Movie << /F (film.mp4) >> ";
  // A rotation of -90 is brought into the range from 0 and shown as 270, while 45 is no quarter
  // turn and falls back to 0. In the case with unusable activation entries, the volume of 1.5, the
  // scale with a zero and the unknown mode are dropped one by one; the valid rate of 2 beside them
  // stays. The embedded movie without a name is the first entry on its page, hence
  // pdf-movie-1.bin.
  const std::vector<Case> cases = {
      {"an external file", film, "PDF Movie annotation; File: film.mp4; Embedded: no; Rotation: 0 degrees; Poster: none; Activation: default",
       {kMovieExternal}, ""},
      {"activation disabled", film + "/A false",
       "PDF Movie annotation; File: film.mp4; Embedded: no; Rotation: 0 degrees; Poster: none; Activation: disabled",
       {kMovieExternal}, ""},
      {"activation of another type", film + "/A 5",
       "PDF Movie annotation; File: film.mp4; Embedded: no; Rotation: 0 degrees; Poster: none; Activation: default",
       {kMovieActivation, kMovieExternal}, ""},
      {"custom activation",
       film + "/A << /Start [300 600] /Duration 90 /Volume -1 /ShowControls true /Mode /Repeat /FWScale [2 1] "
              "/FWPosition [0.5 1] >>",
       "PDF Movie annotation; File: film.mp4; Embedded: no; Rotation: 0 degrees; Poster: none; Activation: custom; "
       "Start: 300 at 600 units/s; Duration: 90 movie time units; Volume: -1; Show controls: yes; Mode: Repeat; "
       "Floating window scale: 2/1; Floating window position: 0.5, 1",
       {kMovieExternal}, ""},
      {"unusable activation entries are left out", film + "/A << /Rate 2 /Volume 1.5 /FWScale [1 0] /Mode /Loop >>",
       "PDF Movie annotation; File: film.mp4; Embedded: no; Rotation: 0 degrees; Poster: none; Activation: custom; "
       "Rate: 2",
       {kMovieActivation, kMovieExternal}, ""},
      {"a negative rotation and an aspect", "/Movie << /F (film.mp4) /Rotate -90 /Aspect [640 480] >> /T (Trip)",
       "PDF Movie annotation; Title: Trip; File: film.mp4; Embedded: no; Aspect: 640 x 480 px; Rotation: 270 degrees; "
       "Poster: none; Activation: default",
       {kMovieExternal}, ""},
      {"a rotation off the quarter turns", "/Movie << /F (film.mp4) /Rotate 45 /Poster true >>",
       "PDF Movie annotation; File: film.mp4; Embedded: no; Rotation: 0 degrees; Poster: from media file; "
       "Activation: default",
       {kMovieDictionary}, ""},
      {"no movie dictionary", "",
       "PDF Movie annotation; Embedded: no; Rotation: 0 degrees; Poster: none; Activation: default",
       {kMovieDictionary}, ""},
      {"an embedded movie", "/Movie << /F << /F (clip.mp4) /Desc (Holiday) /EF << /F 20 0 R >> >> >>",
       "PDF Movie annotation; File: clip.mp4; File description: Holiday; Media type: video/mp4; Embedded: yes; "
       "Rotation: 0 degrees; Poster: none; Activation: default",
       {}, "clip.mp4"},
      {"an embedded movie without a name", "/Movie << /F << /EF << /F 20 0 R >> >> >>",
       "PDF Movie annotation; Media type: video/mp4; Embedded: yes; Rotation: 0 degrees; Poster: none; "
       "Activation: default",
       {}, "pdf-movie-1.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MediaPages read = Read({"[<< /Subtype /Movie /Rect [10 10 50 40] " + c.entries + " >>]"},
                           [](PdfWriter& w) { w.Stream(20, "/Type /EmbeddedFile /Subtype /video#2Fmp4", "movie"); });
    ASSERT_EQ(read.pages.size(), 1u);
    const PageInput& page = read.pages[0];
    // Without appearance or poster: a frame and a play triangle.
    ASSERT_EQ(page.shapes.size(), 2u);
    // The frame carries the whole comment, so the movie's details stay on the page even when there
    // is no attachment to hold them.
    EXPECT_EQ(page.shapes[0].name, c.comment);
    EXPECT_EQ(page.shapes[0].subpaths[0].size(), 4u);
    EXPECT_FALSE(page.shapes[0].fill_color.has_value());
    EXPECT_EQ(page.shapes[1].fill_color, (RgbTriple{40, 92, 160}));
    // The triangle stays unnamed; otherwise the same comment would appear twice for one
    // annotation.
    EXPECT_EQ(page.shapes[1].name, "");
    std::vector<std::string> warnings = c.warnings;
    // Appended here and not listed in each case because it is expected every time and in last
    // place.
    warnings.push_back(kMoviePlayback);
    EXPECT_EQ(read.document.warnings, warnings);
    if (c.attachment.empty()) {
      EXPECT_TRUE(page.attachments.empty());
    } else {
      ASSERT_EQ(page.attachments.size(), 1u);
      EXPECT_EQ(page.attachments[0].file_name, c.attachment);
      EXPECT_EQ(Text(page.attachments[0].bytes), "movie");
      EXPECT_EQ(page.attachments[0].media_type, "video/mp4");
    }
  }
}

// A poster is painted (and counted as an appearance) only when the
// annotation has no appearance of its own; either way no frame is drawn.
TEST(MovieAnnotations, PosterOnlyWithoutAppearance) {
  // Both movies refer to the same poster image. That makes the number of images on the page show
  // which of them painted it.
  MediaPages read = Read({"[<< /Subtype /Movie /Rect [10 10 50 40] /Movie << /F (a.mp4) /Poster 20 0 R /Rotate 90 >> >>"
                          " << /Subtype /Movie /Rect [60 10 90 40] /AP << /N 21 0 R >>"
                          " /Movie << /F (b.mp4) /Poster 20 0 R >> >>]"},
                         [](PdfWriter& w) {
                           // A single grey pixel is enough: one byte at 8 bits per component.
                           w.Stream(20, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8", std::string("\x80", 1));
                           w.Stream(21, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
                         });
  ASSERT_EQ(read.pages.size(), 1u);
  const PageInput& page = read.pages[0];
  // The frame and triangle are only a fallback, and a poster or an appearance counts as something
  // already painted.
  EXPECT_TRUE(page.shapes.empty());
  // The first annotation's poster is an image visual, the second's
  // appearance a form visual.
  ASSERT_EQ(page.resources.images.size(), 1u);
  // The resource name is chosen by the reader, so it is taken from the map and put into the
  // expected stream below.
  const auto poster = page.resources.images.begin();
  EXPECT_EQ(poster->second.name,
            "PDF Movie annotation; File: a.mp4; Embedded: no; Rotation: 90 degrees; Poster: embedded image; "
            "Activation: default");
  // The second movie contributes its appearance form and nothing more; its poster would have shown
  // up as another use of an image.
  EXPECT_EQ(page.resources.forms.size(), 1u);
  // Rotation 90: [0 -H W 0 x0 y1] with W 40, H 30.
  const std::string snippet = "q 0 -30 40 0 10 40 cm /" + poster->first + " Do Q";
  // The rectangle [10 10 50 40] gives x0 10 and y1 40. Through this matrix the image's lower left
  // corner (0, 0) lands at (10, 40) and its upper right corner (1, 1) at (50, 10), so it fills the
  // rectangle turned clockwise. The stream has to match exactly, but may stand anywhere among the
  // page's streams.
  EXPECT_TRUE(std::any_of(page.content_streams.begin(), page.content_streams.end(),
                          [&](const std::vector<std::uint8_t>& s) { return Text(s) == snippet; }))
      << snippet;
}

// Expected in every case below except the one whose /AA has the wrong type, even where the only
// action is a URI.
constexpr const char* kScreenPlayback =
    "PDF Screen actions and Rendition playback cannot be reproduced by Word; static appearances and embedded media "
    "are retained when available";
// Expected before the playback message, and in addition to any message about the script.
constexpr const char* kScreenInvalid =
    "PDF Screen annotation has invalid or unsupported Rendition data; its available appearance, media, and metadata "
    "were retained";

// Objects of the Screen fixtures: 40 plays two embedded clips (41 and 42,
// the second without a name) on annotation 30; 43 plays a clip stored
// twice under one name; 44 plays two Form XObject clips; 45 has a script.
void ScreenObjects(PdfWriter& w) {
  // Serves only as the target that the actions name in /AN. The annotation being tested is the
  // direct dictionary each case puts on the page.
  w.Object(30, "<< /Subtype /Screen /Rect [10 10 50 40] >>");
  w.Stream(20, "/Type /EmbeddedFile /Subtype /video#2Fmp4", "first");
  // Has no subtype, and the clip that uses it has no file name either, so the attachment needs a
  // generated name ending in .bin.
  w.Stream(21, "/Type /EmbeddedFile", "second");
  w.Object(41, "<< /S /MCD /N (One) /D << /Type /Filespec /UF (one.mp4) /EF << /F 20 0 R >> >> >>");
  w.Object(42, "<< /S /MCD /N (Two) /D << /Type /Filespec /EF << /F 21 0 R >> >> >>");
  // A selector rendition listing two media renditions. Both clips are collected, not just the
  // first one that could be played.
  w.Object(40, "<< /S /Rendition /OP 0 /AN 30 0 R /R << /S /SR /R [<< /S /MR /C 41 0 R >> << /S /MR /C 42 0 R >>] >> >>");
  w.Object(43, "<< /S /Rendition /OP 0 /AN 30 0 R /R << /S /SR /R [<< /S /MR /C 41 0 R >> << /S /MR /C 41 0 R >>] >> >>");
  w.Stream(50, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
  // Here /D is a form stream and not a file specification, so the clip is something to paint and
  // there is no file to attach.
  w.Object(44, "<< /S /Rendition /OP 0 /AN 30 0 R /R << /S /SR /R [<< /S /MR /C << /S /MCD /D 50 0 R >> >> "
               "<< /S /MR /C << /S /MCD /D 50 0 R >> >>] >> >>");
  // Holds a script and no rendition, so that it yields a warning but no clip.
  w.Object(45, "<< /S /Rendition /JS (app.alert(1)) >>");
  // Used as an annotation's own appearance. It is separate from the form clip in object 50, so the
  // two are different resources.
  w.Stream(51, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f");
}

// Counts how often a phrase occurs, because a comment that describes an action twice would still
// pass a simple search.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ScreenAnnotations, ActionsClipsFormsAndNames) {
  // The comment travels on the attachments and the frame; with neither
  // (a painted form or an appearance) the warnings show what was read.
  struct Case {
    std::string what;
    std::string annotation;  // the 7th /Annots entry, a direct dictionary
    std::vector<std::string> files;
    std::size_t shapes;   // frame and triangle, or none
    std::size_t visuals;  // forms painted over the page
    std::vector<std::string> in_comment;
    std::vector<std::string> warnings;
  };
  // /P refers to object 3, the first page that Read writes. One case replaces this with a direct
  // page dictionary and expects the warning about invalid data.
  const std::string screen = "/Subtype /Screen /Rect [10 10 50 40] /P 3 0 R ";
  // The first case reaches action 40 through both /A and /AA, so reading it twice would give four
  // attachments and a repeated description. The 7 in the generated name is the annotation's
  // position on the page, counted from one. For the two form cases the single form means different
  // things: the first painted clip when there is no appearance, and the appearance itself when
  // there is one.
  const std::vector<Case> cases = {
      {"/AA repeats /A: described once; the second clip is named after the annotation",
       "<< " + screen + "/A 40 0 R /AA << /PO 40 0 R >> >>", {"one.mp4", "pdf-screen-media-7-1.bin"}, 2, 0,
       {"Action trigger: activation", "Media clip: One", "Media file: one.mp4", "Media clip: Two"},
       {kScreenPlayback}},
      {"one clip stored twice under one name: one attachment", "<< " + screen + "/A 43 0 R >>", {"one.mp4"}, 2, 0,
       {"Action trigger: activation"}, {kScreenPlayback}},
      {"a URI action only", "<< " + screen + "/A << /S /URI /URI (https://example.com/) >> >>", {}, 2, 0,
       {"Rendition action: none"}, {kScreenPlayback}},
      {"two form clips without appearance: one painted, no frame", "<< " + screen + "/AA << /PO 44 0 R >> >>", {},
       0, 1, {},
       {"PDF Screen Form XObject media cannot remain interactive in Word; a static rendering was retained when "
        "possible",
        kScreenPlayback}},
      {"a form clip with an appearance: nothing painted, no frame",
       "<< " + screen + "/A 44 0 R /AP << /N 51 0 R >> >>", {}, 0, 1, {},
       {"PDF Screen Form XObject media cannot remain interactive in Word; a static rendering was retained when "
        "possible",
        kScreenPlayback}},
      {"JavaScript is reported, never run", "<< " + screen + "/A 45 0 R >>", {}, 2, 0, {"Action trigger: activation"},
       {"PDF Screen Rendition JavaScript was not executed; its safe media fallback was retained when available",
        kScreenPlayback}},
      {"a page given as a direct dictionary", "<< /Subtype /Screen /Rect [10 10 50 40] /P << /Type /Page >> /A 45 0 R >>",
       {}, 2, 0, {},
       {"PDF Screen Rendition JavaScript was not executed; its safe media fallback was retained when available",
        kScreenInvalid, kScreenPlayback}},
      {"/AA of another type", "<< " + screen + "/AA 5 >>", {}, 2, 0, {"Rendition action: none"},
       {"Ignoring invalid PDF Screen annotation actions"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Six null entries put the annotation at index 6, the seventh place.
    MediaPages read = Read({"[null null null null null null " + c.annotation + "]"}, ScreenObjects);
    ASSERT_EQ(read.pages.size(), 1u);
    const PageInput& page = read.pages[0];
    std::vector<std::string> files;
    for (const PageAttachment& a : page.attachments) files.push_back(a.file_name);
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(page.shapes.size(), c.shapes);
    EXPECT_EQ(page.resources.forms.size(), c.visuals);
    // The text is taken from the first attachment or, failing that, from the frame. Cases that
    // have neither list no phrases, so the empty string is never searched.
    const std::string comment = page.attachments.empty()
                                    ? (page.shapes.empty() ? std::string() : page.shapes[0].name)
                                    : page.attachments[0].description;
    for (const std::string& part : c.in_comment) {
      // Exactly one occurrence is required: none means the detail was lost, two that an action was
      // described again.
      EXPECT_EQ(Occurrences(comment, part), 1u) << part << " in " << comment;
    }
    EXPECT_EQ(read.document.warnings, c.warnings);
  }
}


// InterpretPage requires a font policy, but the page in the test below uses no fonts. Names are
// therefore passed through unchanged and preparing a font succeeds without doing anything.
class PlainFontPolicy : public FontResourcePolicy {
 public:
  std::string MapFontFamily(std::string_view pdf_font_name, std::string_view) const override {
    return std::string(pdf_font_name);
  }
  core::Result<void> PrepareFont(FontResource&) override { return core::MakeValueResult(); }
};

// One page with every media kind and a GoToE link, through page reading
// and the interpreter: the file and the WAV reach the layout, the movie
// and the screen leave their warnings.
TEST(MediaAnnotationsOnAPage, FileAndSoundReachTheLayout) {
  // All five annotations are written as references, so names generated for them come from object
  // numbers and not from positions.
  MediaPages read = Read(
      {"[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R]"}, [](PdfWriter& w) {
        w.Object(10, "<< /Subtype /FileAttachment /Rect [10 150 30 170] /FS << /F (report.pdf) /EF << /F 20 0 R >> >> >>");
        w.Object(11, "<< /Subtype /Sound /Rect [40 150 60 170] /Sound 21 0 R >>");
        w.Object(12, "<< /Subtype /Movie /Rect [70 150 110 180] /Movie << /F (film.mp4) >> >>");
        w.Object(13, "<< /Subtype /Screen /Rect [120 150 160 180] /P 3 0 R /A << /S /Rendition /JS (play()) >> >>");
        // The link leads into an embedded file that this document does not contain. Reading the
        // page must carry on and leave a warning.
        w.Object(14, "<< /Subtype /Link /Rect [10 10 100 30] /A << /S /GoToE /D [0 /Fit] /T << /R /C /N (none.pdf) >> >> >>");
        // The payload only looks like a PDF. It is carried through as plain bytes and compared as
        // such, never opened.
        w.Stream(20, "/Type /EmbeddedFile /Subtype /application#2Fpdf", "%PDF-1.4 report");
        // Four bytes are two 16-bit samples, which PDF stores with the high byte first.
        w.Stream(21, "/R 8000 /B 16 /E /Signed", std::string("\x01\x02\x03\x04", 4));
      });
  ASSERT_EQ(read.pages.size(), 1u);
  PlainFontPolicy policy;
  // Only the page goes into the interpreter, not the document, so the attachments must already be
  // complete in the PageInput.
  core::Result<layout::Page> page = InterpretPage(read.pages[0], policy);
  ASSERT_TRUE(page) << page.message();
  ASSERT_EQ(page->attachments.size(), 2u);
  EXPECT_EQ(page->attachments[0].file_name, "report.pdf");
  EXPECT_EQ(Text(page->attachments[0].file_bytes), "%PDF-1.4 report");
  EXPECT_EQ(page->attachments[0].media_type, "application/pdf");
  // Measured from the top of the page: 200 - 170 = 30.
  EXPECT_EQ(page->attachments[0].top, 30.0);
  EXPECT_EQ(page->attachments[1].file_name, "pdf-sound-11.wav");
  // 16-bit samples turned little-endian after the 44-byte header.
  ASSERT_EQ(page->attachments[1].file_bytes.size(), 48u);
  // WAV wants the low byte first, so 01 02 becomes 02 01. Of the 48 bytes the first 44 are the
  // header, which leaves the 4 sample bytes; an even length needs no pad.
  EXPECT_EQ(std::vector<std::uint8_t>(page->attachments[1].file_bytes.begin() + 44, page->attachments[1].file_bytes.end()),
            (std::vector<std::uint8_t>{0x02, 0x01, 0x04, 0x03}));
  // These warnings were gathered while the page was read. They are counted one at a time, so their
  // order on this mixed page is left open.
  const std::vector<std::string>& w = read.document.warnings;
  EXPECT_EQ(Count(w, "PDF Sound annotation playback controls cannot be reproduced by Word; the audio was embedded as a "
                     "WAV OLE Package"),
            1u);
  EXPECT_EQ(Count(w, kMovieExternal), 1u);
  EXPECT_EQ(Count(w, kMoviePlayback), 1u);
  EXPECT_EQ(Count(w, "PDF Screen Rendition JavaScript was not executed; its safe media fallback was retained when "
                     "available"),
            1u);
  EXPECT_EQ(Count(w, kScreenPlayback), 1u);
  // The reason after the colon is not fixed here; it is enough that the failed link was reported.
  EXPECT_TRUE(std::any_of(w.begin(), w.end(), [](const std::string& text) {
    return text.starts_with("Skipping an invalid or unsupported PDF GoToE action: ");
  }));
}

}  // namespace
}  // namespace nxpdf::pdf
