// GoToE targets: paths through embedded PDFs, the package a link keeps for
// a target inside an embedded document, and the name it is kept under.
#include "pdf/goto_embedded.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/digest.h"
#include "pdf/crypto.h"
#include "support/document_fixture.h"
#include "support/pdf_objects.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

std::string Text(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// A one-page PDF; `catalog_extra` and `page_extra` are raw entries.
std::string SmallPdf(const std::string& catalog_extra = "", const std::string& page_extra = "",
                     const std::vector<std::pair<std::uint32_t, std::string>>& objects = {},
                     const std::string& trailer_extra = "") {
  // Objects 1 to 3 are always the catalog, the page tree and the single page, so entries in
  // `objects` need other numbers. Destinations elsewhere in these tests can therefore name the
  // page as 3 0 R, and page index 0 is the only valid one in a document built here.
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page_extra + " >>");
  for (const auto& [number, body] : objects) {
    // The seven characters of the prefix are cut off and the rest becomes the stream data, so a
    // whole PDF can be nested inside another. The subtype's #2F is the PDF name escape for a
    // slash, which makes it application/pdf.
    if (body.starts_with("stream:")) {
      w.Stream(number, "/Type /EmbeddedFile /Subtype /application#2Fpdf", body.substr(7));
    } else {
      w.Object(number, body);
    }
  }
  // Trailer entries are needed by the locked file alone, since /Encrypt and /ID live there and not
  // in the catalog.
  test::SectionOptions section;
  section.trailer_extra = trailer_extra;
  w.EndRevision(section);
  return w.Text();
}

// The document at the end of the deepest paths: one plain page.
const std::string kLeafPdf = SmallPdf();

// The first-level embedded document: it embeds the leaf by name ("b.pdf")
// and through a file attachment annotation named "att" on its only page,
// and names its page "Chapter". The leaf's name is a Windows path to an
// executable name.
const std::string kMiddlePdf = SmallPdf(
    "/Names << /EmbeddedFiles << /Names [(b.pdf) 20 0 R] >> >> /Dests << /Chapter [3 0 R /Fit] >>",
    "/Annots [30 0 R]",
    {{20, "<< /Type /Filespec /UF (..\\\\evil\\\\b.exe) /EF << /F 21 0 R >> >>"},
     {21, "stream:" + kLeafPdf},
     {30, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /NM (att) /FS 20 0 R >>"}});

// Standard security, revision 2, with the user password "pw": the file
// cannot be opened without it.
std::string LockedPdf() {
  const std::vector<std::uint8_t> padding = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                             0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                             0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
  // Brings a password to exactly 32 bytes by appending the start of the padding: "pw" keeps its 2
  // bytes and takes the first 30 of the padding. A password longer than 32 bytes would make the
  // count negative, so callers must stay within that length.
  auto pad = [&](const std::string& password) {
    std::vector<std::uint8_t> padded(password.begin(), password.end());
    padded.insert(padded.end(), padding.begin(), padding.begin() + (32 - static_cast<long>(password.size())));
    return padded;
  };
  const std::vector<std::uint8_t> id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::vector<std::uint8_t> owner_digest = ComputeDigest(DigestMd5, pad("owner")).value();
  // The owner entry is the padded user password enciphered with the first 5 bytes of the owner
  // digest. Five bytes are the 40-bit key length that goes with /V 1.
  const std::vector<std::uint8_t> o = Rc4Transform(std::span(owner_digest).first(5), pad("pw"));
  // The permissions enter the key as four bytes, lowest first, and must be the same value as the
  // /P written into the dictionary below. Changing only one of the two would make the correct
  // password fail.
  const std::vector<std::uint8_t> p = {0xFC, 0xFF, 0xFF, 0xFF};  // -4
  const std::vector<std::uint8_t> user = pad("pw");
  // The order is part of the algorithm: padded user password, owner entry, permissions, then the
  // first /ID string. A reader hashes the same sequence, so a swapped part gives another key.
  const std::span<const std::uint8_t> parts[] = {user, o, p, id};
  const std::vector<std::uint8_t> key = DigestOfParts(DigestMd5, parts).value();
  // In revision 2 the user entry is the bare padding enciphered with the file key. A reader
  // derives a key from the password it is given and compares the result with this entry, which is
  // how an attempt without "pw" is told apart from a correct one.
  const std::vector<std::uint8_t> u = Rc4Transform(std::span(key).first(5), padding);
  // Apart from the encryption dictionary, the objects hold no strings or streams, so nothing else
  // has to be enciphered for the file to be consistent.
  return SmallPdf("", "", {{9, "<< /Filter /Standard /V 1 /R 2 /O " + test::PdfHexString(o) + " /U " +
                                   test::PdfHexString(u) + " /P -4 >>"}},
                  "/Encrypt 9 0 R /ID [" + test::PdfHexString(id) + " " + test::PdfHexString(id) + "]");
}

// A filespec (number n) and its stream (n + 1) for the root's name tree.
std::vector<std::pair<std::uint32_t, std::string>> EmbeddedEntry(std::uint32_t n, const std::string& name,
                                                                 const std::string& extra, const std::string& bytes) {
  // Each entry uses two consecutive object numbers, so callers advance by two. The name is placed
  // in a PDF literal string as it is, so it must not contain backslashes or unbalanced
  // parentheses.
  return {{n, "<< /Type /Filespec /F (" + name + ") " + extra + " /EF << /F " + std::to_string(n + 1) + " 0 R >> >>"},
          {n + 1, "stream:" + bytes}};
}

// The root document: its page 3 is named "Intro"; it embeds the middle
// document as "a.pdf", a text file, files whose header starts at byte 1,019
// and 1,020, a file that has a header but is no document, and the locked
// file. Objects 50 and up are the target dictionaries of the tests.
struct RootFixture {
  // Both members can be read from outside, because the page assembly test builds its own root
  // around the same embedded files instead of calling Open.
  std::vector<std::pair<std::uint32_t, std::string>> objects;
  std::string names;

  // Adds the objects and the matching name-tree pair together, so that a name in the tree always
  // has its filespec. For "a.pdf" and 20 the text gains "(a.pdf) 20 0 R " and the final space
  // separates it from the next pair.
  void Embed(std::uint32_t n, const std::string& name, const std::string& extra, const std::string& bytes) {
    for (auto& entry : EmbeddedEntry(n, name, extra, bytes)) objects.push_back(std::move(entry));
    names += "(" + name + ") " + std::to_string(n) + " 0 R ";
  }

  // The entries occupy objects 20 to 31. That leaves 50 and up for target dictionaries and 60 to
  // 64 for the link annotations of the page assembly test.
  RootFixture() {
    Embed(20, "a.pdf", "/Desc (Annex)", kMiddlePdf);
    Embed(22, "junk.txt", "", "plain text, not a document");
    // The header is five bytes long. Starting at 1,019 it ends at offset 1,023, the last byte of a
    // 1,024-byte window; starting at 1,020, as in the next entry, its dash falls outside.
    Embed(24, "early.pdf", "", std::string(1019, ' ') + "%PDF-");
    Embed(26, "late.pdf", "", std::string(1020, ' ') + "%PDF-");
    Embed(28, "shell.pdf", "", "%PDF-1.7\nthis is no document");
    Embed(30, "locked.pdf", "", LockedPdf());
  }

  // Works on a copy of the objects, so one fixture can open many roots, each with its own target
  // dictionaries, without one case leaking into the next.
  Document Open(const std::vector<std::pair<std::uint32_t, std::string>>& targets) {
    std::vector<std::pair<std::uint32_t, std::string>> all = objects;
    all.insert(all.end(), targets.begin(), targets.end());
    const std::string text = SmallPdf("/Names << /EmbeddedFiles << /Names [" + names +
                                          "] >> >> /Dests << /Intro [3 0 R /XYZ 10 20 0] >>",
                                      "", all);
    core::Result<Document> opened = test::OpenTestDocument(test::ToBytes(text));
    // An ASSERT macro returns without a value and cannot be used in a function that returns a
    // Document. The failure is recorded here instead, and the placeholder below lets the function
    // finish.
    EXPECT_TRUE(opened) << opened.message();
    Document document = opened ? std::move(opened.value()) : Document({}, 1);
    EXPECT_TRUE(document.PrepareNavigationIndex());
    return document;
  }
};

// Opens the root with the given target dictionaries and follows object 50.
core::Result<EmbeddedGoToTarget> Resolve(RootFixture& fixture,
                                         const std::vector<std::pair<std::uint32_t, std::string>>& targets,
                                         const std::string& destination, std::uint64_t budget = 64ull << 20) {
  // The root is opened anew on each call and destroyed on return, while callers go on reading the
  // result, so whatever the result holds must not depend on this document. The target is passed as
  // a reference to object 50, not as a parsed dictionary, which lets a /T entry lead back to the
  // same object and be recognised as a cycle. The default budget is 64 MiB.
  Document root = fixture.Open(targets);
  const Object parsed = test::ParsePdfObject(destination);
  return ResolveGoToETarget(root, parsed, test::TestReference(50), budget);
}

// The message is compared in full, except for IncorrectPassword, where it stays empty and the loop
// checks a fixed prefix.
struct FailureCase {
  const char* name;
  std::string target;  // object 50
  std::string destination;
  core::ErrorCode code;
  std::string message;
};

// Each case breaks one rule, and its message shows which check stopped it. Cases with page or
// annotation selectors first step into a.pdf, because that document has a page with one
// annotation; indexes count from 0, so /P 1 and /A 1 are already out of range there. The root page
// has no /Annots, which the case without annotations relies on.
TEST(ResolveGoToETarget, RefusesUnusablePaths) {
  const FailureCase cases[] = {
      {"a parent step from the root", "<< /R /P >>", "[0 /Fit]", core::MalformedPdf,
       "PDF GoToE target attempts to move above the root document"},
      {"no relationship", "<< /N (a.pdf) >>", "[0 /Fit]", core::MalformedPdf,
       "PDF GoToE target has no relationship"},
      {"a relationship given as a string", "<< /R (C) /N (a.pdf) >>", "[0 /Fit]", core::MalformedPdf,
       "PDF GoToE target has an invalid relationship"},
      {"another relationship", "<< /R /X >>", "[0 /Fit]", core::MalformedPdf,
       "PDF GoToE target relationship is neither child nor parent"},
      {"a target that is not a dictionary", "[/R /C]", "[0 /Fit]", core::MalformedPdf,
       "PDF GoToE has an invalid target dictionary"},
      {"a nested target that refers back to itself", "<< /R /C /N (a.pdf) /T 50 0 R >>", "[0 /Fit]",
       core::MalformedPdf, "Cycle detected in PDF GoToE target dictionaries"},
      {"a name together with an annotation selector", "<< /R /C /N (a.pdf) /A 0 >>", "[0 /Fit]",
       core::MalformedPdf, "PDF GoToE child target mixes name-tree and annotation selectors"},
      {"a page selector without an annotation selector", "<< /R /C /P 0 >>", "[0 /Fit]", core::MalformedPdf,
       "PDF GoToE child annotation target requires P and A selectors"},
      {"a name the document does not embed", "<< /R /C /N (none.pdf) >>", "[0 /Fit]", core::MalformedPdf,
       "PDF GoToE names a missing embedded file"},
      {"a name given as a name object", "<< /R /C /N /a.pdf >>", "[0 /Fit]", core::MalformedPdf,
       "PDF GoToE child target has an invalid embedded-file name"},
      {"an embedded file without a PDF header", "<< /R /C /N (junk.txt) >>", "[0 /Fit]", core::MalformedPdf,
       "PDF GoToE embedded target does not contain a PDF document"},
      {"a header starting at byte 1,020", "<< /R /C /N (late.pdf) >>", "[0 /Fit]", core::MalformedPdf,
       "PDF GoToE embedded target does not contain a PDF document"},
      {"an encrypted intermediate document", "<< /R /C /N (locked.pdf) /T << /R /C /N (b.pdf) >> >>",
       "[0 /Fit]", core::IncorrectPassword, ""},
      {"a page selector out of range", "<< /R /C /N (a.pdf) /T << /R /C /P 1 /A 0 >> >>", "[0 /Fit]",
       core::MalformedPdf, "PDF GoToE page selector is out of range"},
      {"a named page the document lacks", "<< /R /C /N (a.pdf) /T << /R /C /P (Appendix) /A 0 >> >>",
       "[0 /Fit]", core::MalformedPdf, "PDF GoToE names a missing target page"},
      {"a page selector of another kind", "<< /R /C /N (a.pdf) /T << /R /C /P /First /A 0 >> >>", "[0 /Fit]",
       core::MalformedPdf, "PDF GoToE page selector is not an integer or string"},
      {"an annotation selector out of range", "<< /R /C /N (a.pdf) /T << /R /C /P 0 /A 1 >> >>", "[0 /Fit]",
       core::MalformedPdf, "PDF GoToE annotation selector is out of range"},
      {"an annotation name the page lacks", "<< /R /C /N (a.pdf) /T << /R /C /P 0 /A (other) >> >>",
       "[0 /Fit]", core::MalformedPdf, "PDF GoToE names a missing file-attachment annotation"},
      {"a page without annotations", "<< /R /C /P 0 /A 0 >>", "[0 /Fit]", core::MalformedPdf,
       "PDF GoToE target page has no usable annotation array"},
      {"a root page index out of range", "<< /R /C /N (a.pdf) /T << /R /P >> >>", "[1 /Fit]",
       core::MalformedPdf, "PDF GoToE root-document page index is out of range"},
      {"a root destination name that is missing", "<< /R /C /N (a.pdf) /T << /R /P >> >>", "(Missing)",
       core::MalformedPdf, "PDF GoToE names a missing root-document destination"},
      {"an unusable root destination", "<< /R /C /N (a.pdf) /T << /R /P >> >>", "[0 /Zoom]",
       core::MalformedPdf, "PDF GoToE has an invalid destination in the root document"},
      {"an unusable embedded-document destination", "<< /R /C /N (a.pdf) >>", "42", core::MalformedPdf,
       "PDF GoToE has an invalid embedded-document destination"},
  };
  // The locked file is a real encrypted document: its password opens it.
  const std::string password = "pw";
  // Shows that the IncorrectPassword case below fails for lack of a password and not because the
  // handmade encryption entries are malformed. ASSERT stops the test here, since that case would
  // otherwise prove nothing.
  ASSERT_TRUE(OpenDocument(test::ToBytes(LockedPdf()), test::kTestStreamLimit, test::ToBytes(password), {}, {},
                           nullptr));
  RootFixture fixture;
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case becomes object 50 of a fresh root, so the table can use the same number
    // throughout, and the self-referring case can name 50 0 R in its own /T.
    core::Result<EmbeddedGoToTarget> result = Resolve(fixture, {{50, c.target}}, c.destination);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.code(), c.code);
    // Only the prefix is fixed here; the text after it describes why the intermediate document
    // could not be opened.
    if (c.code == core::IncorrectPassword) {
      EXPECT_TRUE(result.message().starts_with("Unable to open an intermediate PDF GoToE target: "))
          << result.message();
    } else {
      EXPECT_EQ(result.message(), c.message);
    }
  }
}

TEST(ResolveGoToETarget, EndsInTheRootDocumentWithADestination) {
  // An empty left or top means that the view does not give that coordinate. /FitR lists left,
  // bottom, right and top, so 1 2 3 4 yields left 1 and top 4, while /FitBH carries only a top and
  // /FitV only a left.
  struct Case {
    const char* name;
    std::string target;
    std::string destination;
    std::string view;
    std::optional<double> left;
    std::optional<double> top;
  };
  // The embedded "shell.pdf" has a header but is no document: reading the
  // path through it works only because a document the path leaves again
  // at once is never opened.
  const Case cases[] = {
      {"down into a child and back up", "<< /R /C /N (shell.pdf) /T << /R /P >> >>", "[0 /Fit]", "Fit", {}, {}},
      {"a view with a position", "<< /R /C /N (a.pdf) /T << /R /P >> >>", "[0 /XYZ 10 20 0]", "XYZ", 10.0, 20.0},
      {"a horizontal fit", "<< /R /C /N (a.pdf) /T << /R /P >> >>", "[0 /FitBH 30]", "FitBH", {}, 30.0},
      {"a vertical fit", "<< /R /C /N (a.pdf) /T << /R /P >> >>", "[0 /FitV 40]", "FitV", 40.0, {}},
      {"a rectangle: its left and top", "<< /R /C /N (a.pdf) /T << /R /P >> >>", "[0 /FitR 1 2 3 4]", "FitR", 1.0,
       4.0},
      {"an explicit destination of the root", "<< /R /C /N (a.pdf) /T << /R /P >> >>", "[3 0 R /FitH 50]", "FitH",
       {}, 50.0},
      {"a named destination of the root", "<< /R /C /N (a.pdf) /T << /R /P >> >>", "(Intro)", "XYZ", 10.0, 20.0},
  };
  RootFixture fixture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::Result<EmbeddedGoToTarget> result = Resolve(fixture, {{50, c.target}}, c.destination);
    ASSERT_TRUE(result) << result.message();
    // A path that ends in the root yields a destination and no file; a path that ends in an
    // embedded document yields the reverse. A caller can tell the two outcomes apart by which
    // member is set.
    EXPECT_FALSE(result->embedded_file);
    ASSERT_TRUE(result->destination);
    // This is the object number of the page, not its index: index 0 in the destination is
    // translated to object 3, and the explicit 3 0 R arrives at the same value.
    EXPECT_EQ(result->destination->page, 3u);
    EXPECT_EQ(result->destination->view, c.view);
    EXPECT_EQ(result->destination->left, c.left);
    EXPECT_EQ(result->destination->top, c.top);
  }
}

TEST(ResolveGoToETarget, EndsInAnEmbeddedDocumentWithThatDocument) {
  // The description joins the filespec's /Desc, if it has one, to a fixed text and the destination
  // with a semicolon. Page indexes become page numbers, so [2 /XYZ 0 0 0] reads "page 3".
  struct Case {
    const char* name;
    std::string target;
    std::string destination;
    std::string bytes;
    std::string file_name;
    std::string description;
  };
  // The destination of an embedded target is described but not looked up: a.pdf has a single page
  // and no name Intro, yet [2 /XYZ 0 0 0] and (Intro) both succeed. Likewise early.pdf is accepted
  // on its header alone, although nothing else in it is a document.
  const Case cases[] = {
      {"a child by name, a named destination", "<< /R /C /N (a.pdf) >>", "(Intro)", kMiddlePdf, "a.pdf",
       "Annex; PDF GoToE embedded target, named destination Intro"},
      {"a child by name, a page destination", "<< /R /C /N (a.pdf) >>", "[2 /XYZ 0 0 0]", kMiddlePdf, "a.pdf",
       "Annex; PDF GoToE embedded target, page 3"},
      {"a header starting at byte 1,019", "<< /R /C /N (early.pdf) >>", "[0 /Fit]",
       std::string(1019, ' ') + "%PDF-", "early.pdf", "PDF GoToE embedded target, page 1"},
      {"a grandchild by name", "<< /R /C /N (a.pdf) /T << /R /C /N (b.pdf) >> >>", "[0 /Fit]", kLeafPdf,
       "b.exe.pdf", "PDF GoToE embedded target, page 1"},
      {"a grandchild through an annotation chosen by index", "<< /R /C /N (a.pdf) /T << /R /C /P 0 /A 0 >> >>",
       "[0 /Fit]", kLeafPdf, "b.exe.pdf", "PDF GoToE embedded target, page 1"},
      {"a grandchild through a named page and annotation",
       "<< /R /C /N (a.pdf) /T << /R /C /P (Chapter) /A (att) >> >>", "(Top)", kLeafPdf, "b.exe.pdf",
       "PDF GoToE embedded target, named destination Top"},
      // The child is opened for the step below it; its bytes come back out
      // of the opened document.
      {"down two levels and up one", "<< /R /C /N (a.pdf) /T << /R /C /N (b.pdf) /T << /R /P >> >> >>",
       "(Chapter)", kMiddlePdf, "a.pdf", "Annex; PDF GoToE embedded target, named destination Chapter"},
  };
  RootFixture fixture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::Result<EmbeddedGoToTarget> result = Resolve(fixture, {{50, c.target}}, c.destination);
    ASSERT_TRUE(result) << result.message();
    EXPECT_FALSE(result->destination);
    ASSERT_TRUE(result->embedded_file);
    // The package must hold the embedded file byte for byte, including the spaces before a late
    // header.
    EXPECT_EQ(Text(result->embedded_file->bytes), c.bytes);
    // The name comes from the filespec, not from the key in the name tree. The leaf is found as
    // b.pdf, but its /UF is a path ending in b.exe; the folders are dropped and .pdf is appended,
    // which gives b.exe.pdf.
    EXPECT_EQ(result->embedded_file->file_name, c.file_name);
    EXPECT_EQ(result->embedded_file->media_type, "application/pdf");
    EXPECT_EQ(result->embedded_file->description, c.description);
  }
}

TEST(ResolveGoToETarget, BudgetAndDepthLimits) {
  RootFixture fixture;
  const std::vector<std::pair<std::uint32_t, std::string>> two_levels = {
      {50, "<< /R /C /N (a.pdf) /T << /R /C /N (b.pdf) >> >>"}};
  // One byte less than the first file needs, so the walk fails on its first step and the leaf is
  // never reached.
  core::Result<EmbeddedGoToTarget> result = Resolve(fixture, two_levels, "[0 /Fit]", kMiddlePdf.size() - 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.code(), core::LimitExceeded);
  EXPECT_EQ(result.message(),
            "Unable to read a PDF GoToE embedded target: PDF embedded target exceeds the remaining memory limit");
  // The budget is shared by every file read on the path: room for the
  // middle document but not for the leaf below it.
  result = Resolve(fixture, two_levels, "[0 /Fit]", kMiddlePdf.size() + kLeafPdf.size() - 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.code(), core::LimitExceeded);
  EXPECT_TRUE(result.message().starts_with("Unable to read a PDF GoToE embedded target: ")) << result.message();
  // A budget equal to the sum of both files is enough, so the limit is inclusive; with one byte
  // less the call above failed.
  result = Resolve(fixture, two_levels, "[0 /Fit]", kMiddlePdf.size() + kLeafPdf.size());
  EXPECT_TRUE(result) << result.message();

  // Target dictionaries 50, 51, ... alternate between a child step into
  // the middle document and a parent step back; each refers to the next.
  auto chain = [](int dictionaries) {
    // Even positions step down and odd ones step up, so the path never goes above the root or
    // deeper than one level, and only the number of dictionaries grows. For three dictionaries, 50
    // is a child step with /T 51 0 R, 51 a parent step with /T 52 0 R, and 52 a child step without
    // /T.
    std::vector<std::pair<std::uint32_t, std::string>> targets;
    for (int i = 0; i < dictionaries; ++i) {
      std::string body = i % 2 == 0 ? "<< /R /C /N (a.pdf)" : "<< /R /P";
      if (i + 1 < dictionaries) body += " /T " + std::to_string(51 + i) + " 0 R";
      targets.emplace_back(50 + i, body + " >>");
    }
    return targets;
  };
  result = Resolve(fixture, chain(65), "[0 /Fit]");  // 64 nested /T entries
  ASSERT_TRUE(result) << result.message();
  // With 65 dictionaries the last one has index 64, an even position, so the path ends inside
  // a.pdf and a file is expected instead of a destination.
  EXPECT_TRUE(result->embedded_file);
  // One more dictionary makes 65 nested /T entries and passes the limit. All the references
  // differ, so the error is about depth and not about a cycle.
  result = Resolve(fixture, chain(66), "[0 /Fit]");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.code(), core::LimitExceeded);
  EXPECT_EQ(result.message(), "PDF GoToE target chain exceeds the traversal depth limit");
}

// The complete marker including its dash has to lie within the window: "%PDF" alone is refused,
// and bytes after the marker make no difference.
TEST(ContainsPdfHeader, LooksAtTheFirst1024Bytes) {
  const struct {
    std::string bytes;
    bool found;
  } cases[] = {
      {"%PDF-1.7", true},           {"%PDF", false},
      {"", false},                  {std::string(1019, 'x') + "%PDF-", true},
      {std::string(1020, 'x') + "%PDF-", false},
      {std::string(1019, 'x') + "%PDF-1.4 and more", true},
  };
  for (const auto& c : cases) {
    // The length is printed instead of the bytes because most of the longer inputs are filler, and
    // their length is what distinguishes them.
    EXPECT_EQ(ContainsPdfHeader(test::ToBytes(c.bytes)), c.found) << c.bytes.size();
  }
}

TEST(GoToEPackageName, KeepsTheLastComponentWithoutControlsAndEndsInPdf) {
  // Backslash, slash and colon all end a component, so "a.pdf:stream" keeps "stream" and becomes
  // stream.pdf. Control characters must go before the ending is tested, or the name with a
  // trailing newline would gain a second .pdf. The ending is matched without regard to case and is
  // appended, never substituted, as invoice.exe.pdf shows. When nothing remains, the result is
  // embedded.pdf. The control-character literal is split in two because a "b" straight after \x01
  // would be read as another hex digit.
  const struct {
    std::string name;
    std::string kept;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"REPORT.PDF", "REPORT.PDF"},
      {"report", "report.pdf"},
      {"invoice.exe", "invoice.exe.pdf"},
      {"..\\..\\Windows\\x.pdf", "x.pdf"},
      {"dir/sub/y.pdf", "y.pdf"},
      {"C:evil.hta", "evil.hta.pdf"},
      {"a.pdf:stream", "stream.pdf"},
      {std::string("a\x01") + "b\x7f\t.pdf\n", "ab.pdf"},
      {"x\xC2\x85y.pdf", "xy.pdf"},                  // U+0085, a C1 control
      {"r\xC3\xA9sum\xC3\xA9.pdf", "r\xC3\xA9sum\xC3\xA9.pdf"},  // é stays
      {"", "embedded.pdf"},
      {"folder/", "embedded.pdf"},
      {"\x1b\x07", "embedded.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(GoToEPackageName(c.name), c.kept) << c.name;
}

// A page whose links use GoToE actions, read by page assembly.
TEST(GoToELinks, PageAssemblyKeepsEmbeddedTargetsAsPackagesAndRootTargetsAsLinks) {
  // Only the embedded files are borrowed. The root built below has no /Dests, so the name Intro in
  // link 60 exists nowhere and is merely carried into the description.
  RootFixture fixture;
  std::vector<std::pair<std::uint32_t, std::string>> objects = fixture.objects;
  // Five links cover the outcomes: 60 ends in an embedded file, 61 returns to the root, 62 fails
  // and has a URI after it, 63 fails with nothing to fall back on, and 64 has its URI before a
  // broken GoToE. Object 63 leaves neither a link nor a package.
  objects.insert(objects.end(), {
      {60, "<< /Type /Annot /Subtype /Link /Rect [100 700 200 720] "
           "/A << /S /GoToE /D (Intro) /T << /R /C /N (a.pdf) >> >> >>"},
      {61, "<< /Type /Annot /Subtype /Link /Rect [100 600 200 620] "
           "/A << /S /GoToE /D [0 /Fit] /T << /R /C /N (a.pdf) /T << /R /P >> >> >> >>"},
      {62, "<< /Type /Annot /Subtype /Link /Rect [100 500 200 520] "
           "/A << /S /GoToE /D [0 /Fit] /T << /R /P >> /Next << /S /URI /URI (https://example.com/) >> >> >>"},
      {63, "<< /Type /Annot /Subtype /Link /Rect [100 400 200 420] "
           "/A << /S /GoToE /D [0 /Fit] /T << /R /X >> >> >>"},
      {64, "<< /Type /Annot /Subtype /Link /Rect [100 300 200 320] /A << /S /URI /URI (https://example.com/first) "
           "/Next << /S /GoToE /D [0 /Fit] /T << /R /X >> >> >> >>"},
  });
  // The /Annots order differs from the object numbers, and it is the order that page.links
  // follows: 64, 61, then 62.
  const std::string text = SmallPdf("/Names << /EmbeddedFiles << /Names [" + fixture.names + "] >> >>",
                                    "/Annots [60 0 R 64 0 R 61 0 R 62 0 R 63 0 R]", objects);
  core::Result<Document> document = test::OpenTestDocument(test::ToBytes(text));
  ASSERT_TRUE(document) << document.message();
  core::Result<std::vector<PageInput>> pages = document->ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  const PageInput& page = pages->front();

  ASSERT_EQ(page.attachments.size(), 1u);
  const PageAttachment& package = page.attachments.front();
  EXPECT_EQ(Text(package.bytes), kMiddlePdf);
  EXPECT_EQ(package.file_name, "a.pdf");
  EXPECT_EQ(package.description, "Annex; PDF GoToE embedded target, named destination Intro");
  // /Rect in top-left page space of a 792-point-high page.
  EXPECT_EQ(package.x, 100.0);
  // The upper edge of the rectangle is at 720, so y is 792 - 720 = 72; the height is 720 - 700 =
  // 20.
  EXPECT_EQ(package.y, 72.0);
  EXPECT_EQ(package.width, 100.0);
  EXPECT_EQ(package.height, 20.0);

  // A GoToE after a link's first target is counted, not resolved: its
  // defect is never reported. The path back to the root becomes an
  // internal link; the failing GoToE of a sequence gives way to the URI
  // after it.
  ASSERT_EQ(page.links.size(), 3u);
  EXPECT_EQ(page.links[0].uri, "https://example.com/first");
  // Identifies the link as object 64, whose upper edge is at 320: 792 - 320 = 472. The other two
  // give 792 - 620 = 172 and 792 - 520 = 272.
  EXPECT_EQ(page.links[0].y, 472.0);
  // Here the page is an index counted from 0, unlike the destination of a resolved target, which
  // holds the page's object number.
  EXPECT_EQ(page.links[1].target_page, std::optional<std::uint64_t>(0));
  EXPECT_EQ(page.links[1].y, 172.0);
  EXPECT_EQ(page.links[2].uri, "https://example.com/");
  EXPECT_EQ(page.links[2].y, 272.0);
  // The whole list is compared, so an additional, missing or reordered warning fails the test. The
  // first three come from links 60, 64 and 62, in /Annots order.
  EXPECT_EQ(document->warnings,
            (std::vector<std::string>{
                "PDF GoToE target document was retained as an embedded Word package; Word cannot open it at the "
                "original PDF destination view",
                "PDF action sequence contains multiple hyperlink targets; Word can preserve only the first target",
                "Skipping an invalid or unsupported PDF GoToE action: PDF GoToE target attempts to move above the "
                "root document",
                "PDF action sequence contains actions that cannot be represented by a Word hyperlink",
            }));
}

}  // namespace
}  // namespace nxpdf::pdf
