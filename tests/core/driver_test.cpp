// The conversion driver and the page worker pool, with the stages that are
// not built yet replaced by fakes that behave as each test needs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/converter.h"
#include "core/driver.h"
#include "fonts/sha256.h"
#include "support/fixture_directory.h"
#include "support/pdf_objects.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf_to_docx {
namespace {

using Call = std::tuple<int, std::uint32_t, std::uint32_t>;

// A PDF whose page i is 100 + i points wide, so that a fake interpreter can
// tell the pages apart.
std::vector<std::uint8_t> NumberedPdf(int pages) {
  test::PdfWriter w;
  // Objects 1 and 2 are the catalog and the page tree, so page i is object 3 + i. For two pages
  // /Kids reads "3 0 R 4 0 R " and the widths are 100 and 101.
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) {
    w.Object(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(100 + i) + " 792] >>");
  }
  w.EndRevision();
  return w.Bytes();
}

// Inverts the width rule of NumberedPdf: a page 103 points wide is index 3. The index counts from
// 0 within the whole PDF, not within the selection, and means something only for pages that
// NumberedPdf made.
int PageIndexOf(const pdf::PageInput& input) { return static_cast<int>(input.width) - 100; }

// A converter whose interpret, compile and write stages are fakes, while opening the PDF stays
// real. The fakes and the progress callback capture `this`, so a Fixture has to stay where it was
// built for as long as its converter runs.
struct Fixture {
  Converter converter;
  // Appended to without a lock, so the recording relies on progress being reported by one thread
  // at a time, however many workers run.
  std::vector<Call> calls;
  // Counts calls of the writer stage, not conversions: a conversion with layout feedback writes
  // twice.
  std::atomic<int> writes{0};
  docx::Document written;  // what the writer was given last

  Fixture() {
    // Records the call and agrees to go on. A test that sets its own progress function replaces
    // this one, and `calls` then stays empty.
    converter.options.progress = [this](core::ProgressStage stage, std::uint32_t done, std::uint32_t total) {
      calls.emplace_back(stage, done, total);
      return true;
    };
    // The page carries only its width. An odd index adds one warning that names the 0-based index,
    // so the driver's 1-based prefix can be told from it: index 1 ends up as "Page 2: odd page 1".
    converter.stages.interpret_page = [](const pdf::PageInput& input, pdf::FontResourcePolicy&) {
      layout::Page page;
      page.width = input.width;
      const int index = PageIndexOf(input);
      if (index % 2 == 1) page.warnings.push_back("odd page " + std::to_string(index));
      return core::MakeValueResult(std::move(page));
    };
    UsePackageOfSize(100);
  }
  // Installs the compile and write fakes together. It may be called again between conversions to
  // change the package size, since `size` is captured by value and each call replaces the earlier
  // writer.
  void UsePackageOfSize(std::size_t size) {
    converter.stages.compile_docx = [](const docx::Document&, const docx::CompileOptions&) {
      return core::MakeValueResult(docx::CompiledDocument{});
    };
    converter.stages.write_docx = [this, size](const docx::Document& d, docx::CompiledDocument,
                                               const docx::PackageRequest& request) {
      ++writes;
      // The writer can run twice in one conversion, so the pages of the previous call are dropped
      // first; otherwise a one-page document would show two pages after a feedback run.
      written.pages.clear();
      for (const auto& p : d.pages) {
        layout::Page copy;
        copy.width = p.width;
        written.pages.push_back(std::move(copy));
      }
      written.source_sha256 = d.source_sha256;
      written.width_profile = d.width_profile;
      written.layout_feedback = d.layout_feedback;
      docx::WrittenPackage package;
      // The digest is filled in only on request. Its text is the baseline that the matching
      // feedback records below name, so changing it here makes those records look out of date.
      if (request.document_digest) package.document_digest = "baseline-digest";
      package.bytes.assign(size, 'P');
      return core::MakeValueResult(std::move(package));
    };
  }
};

// Walks one converter through agreement, refusal and a later call. The steps share the cancel
// flag, so their order matters: once the callback has declined, no later call can succeed here.
TEST(ReportProgress, CancelFlagAndDecliningCallback) {
  Converter c;
  EXPECT_TRUE(c.ReportProgress(core::OpeningDocument, 0, 1).has_value());  // no function, no flag

  int calls = 0;
  bool answer = true;
  c.options.progress = [&](core::ProgressStage, std::uint32_t, std::uint32_t) {
    ++calls;
    return answer;
  };
  EXPECT_TRUE(c.ReportProgress(core::InterpretingPages, 1, 2).has_value());
  EXPECT_EQ(calls, 1);

  // Declining does more than fail this call: it also raises cancel_requested, which is how the
  // refusal reaches code that looks only at the flag.
  answer = false;
  auto declined = c.ReportProgress(core::InterpretingPages, 2, 2);
  ASSERT_FALSE(declined.has_value());
  EXPECT_EQ(declined.code(), core::Cancelled);
  EXPECT_EQ(declined.message(), "PDF conversion was cancelled by the progress callback");
  EXPECT_TRUE(c.cancel_requested.load());

  // The callback would agree again, but the flag is looked at first. That gives the message
  // without "by the progress callback" and leaves the count at 2.
  answer = true;
  auto later = c.ReportProgress(core::WritingDocx, 0, 1);
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.code(), core::Cancelled);
  EXPECT_EQ(later.message(), "PDF conversion was cancelled");
  EXPECT_EQ(calls, 2);  // not asked again
}

TEST(Driver, StagesInOrderAndPrefixedWarnings) {
  Fixture f;
  // first_page counts from 0, so first page 1 with a count of 3 selects indices 1, 2 and 3, whose
  // widths are 101, 102 and 103.
  f.converter.options.first_page = 1;
  f.converter.options.page_count = 3;
  // Four workers for three pages: the progress sequence below must still come out the same on each
  // run, which holds because `done` counts finished pages and does not name them.
  f.converter.options.threads = 4;
  const auto pdf = NumberedPdf(6);
  auto out = f.converter.ConvertPdfToDocx(pdf);
  ASSERT_TRUE(out.has_value()) << out.message();
  // Each tuple is stage, done, total. Interpreting counts the 3 selected pages, not the 6 in the
  // file. Stage 3 stops at 1 of 2: its completion is told by the single call for stage 4.
  const std::vector<Call> expected = {{1, 0, 1}, {1, 1, 1}, {2, 0, 3}, {2, 1, 3}, {2, 2, 3},
                                      {2, 3, 3}, {3, 0, 2}, {3, 1, 2}, {4, 1, 1}};
  EXPECT_EQ(f.calls, expected);
  // pdf_pages covers the whole file, while converted_pages covers only the selection.
  EXPECT_EQ(out->pdf_pages, 6u);
  EXPECT_EQ(out->converted_pages, 3u);
  EXPECT_EQ(out->input_bytes, pdf.size());
  EXPECT_EQ(out->docx_bytes, 100u);
  EXPECT_EQ(out->docx.size(), 100u);
  // Selected PDF pages 1..3 (0-based), in order; odd ones warn.
  ASSERT_EQ(f.written.pages.size(), 3u);
  EXPECT_EQ(f.written.pages[0].width, 101);
  EXPECT_EQ(f.written.pages[2].width, 103);
  // The prefix is the page's number in the PDF, not its place in the selection: index 1 is first
  // in the output, yet it is reported as page 2.
  EXPECT_EQ(out->warnings, (std::vector<std::string>{"Page 2: odd page 1", "Page 4: odd page 3"}));
  EXPECT_EQ(out->warnings_count, 2u);
  EXPECT_TRUE(f.written.source_sha256.empty());  // no digest without diagnostics or feedback
  EXPECT_TRUE(out->diagnostics.empty());
}

TEST(Driver, EngineStagesRunInOrderOrStopHonestly) {
  // The engine's own stages, the package writer included: every stage
  // reports its start and the conversion its end.
  Converter c;
  std::vector<Call> calls;
  c.options.progress = [&](core::ProgressStage stage, std::uint32_t done, std::uint32_t total) {
    calls.emplace_back(stage, done, total);
    return true;
  };
  // These pages have neither /Contents nor /Resources, so the test also shows that blank pages
  // convert and are counted.
  auto out = c.ConvertPdfToDocx(NumberedPdf(2));
  ASSERT_TRUE(out.has_value()) << out.message();
  EXPECT_EQ(out->converted_pages, 2u);
  // A ZIP package: the local file header signature "PK\3\4" comes first.
  ASSERT_GE(out->docx.size(), 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(out->docx.begin(), out->docx.begin() + 4),
            (std::vector<std::uint8_t>{'P', 'K', 3, 4}));
  // Writing reports compiling (0/2) and then writing the parts (1/2).
  const std::vector<Call> expected = {{1, 0, 1}, {1, 1, 1}, {2, 0, 2}, {2, 1, 2},
                                      {2, 2, 2}, {3, 0, 2}, {3, 1, 2}, {4, 1, 1}};
  EXPECT_EQ(calls, expected);
}

// The last argument of CollectConversionWarnings is the 0-based first selected page. With 4,
// element 0 becomes page 4 + 0 + 1 = 5 and element 2 becomes page 7. The middle page has no
// warnings and leaves no trace, and a page's own warnings keep their order.
TEST(Driver, DocumentWarningsComeFirstUnprefixed) {
  std::vector<layout::Page> pages(3);
  pages[2].warnings = {"late", "later"};
  pages[0].warnings = {"early"};
  EXPECT_EQ(CollectConversionWarnings({"doc"}, pages, 4),
            (std::vector<std::string>{"doc", "Page 5: early", "Page 7: late", "Page 7: later"}));
}

TEST(Driver, InputAndOutputLimits) {
  Fixture f;
  const auto pdf = NumberedPdf(2);
  // The limit is exactly the size of the PDF, so the cases can probe both sides of it: a size
  // equal to the limit passes and one byte more fails, for the input as well as for the package.
  f.converter.options.memory_limit = pdf.size();

  struct Case {
    std::size_t input_size;
    std::size_t package_size;
    std::optional<core::ErrorCode> code;  // none: success
    const char* message;
  };
  // All cases share one fixture, so the third also shows that a converter still works after two
  // refused inputs.
  const Case cases[] = {
      {0, 10, core::InvalidArgument, "Input PDF is empty"},
      {pdf.size() + 1, 10, core::LimitExceeded, "Input PDF exceeds the configured memory limit"},
      {pdf.size(), pdf.size(), std::nullopt, ""},
      {pdf.size(), pdf.size() + 1, core::LimitExceeded, "DOCX output exceeds the configured memory limit"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> input = pdf;
    // Cuts the PDF to nothing or pads it with spaces at the end. In the cases that must be opened
    // the size is unchanged, so the bytes are still the valid PDF.
    input.resize(c.input_size, ' ');
    f.UsePackageOfSize(c.package_size);
    f.calls.clear();
    auto out = f.converter.ConvertPdfToDocx(std::move(input));
    if (!c.code) {
      EXPECT_TRUE(out.has_value()) << out.message();
    } else {
      ASSERT_FALSE(out.has_value()) << c.message;
      EXPECT_EQ(out.code(), c.code);
      EXPECT_EQ(out.message(), c.message);
    }
    // The oversized package is left out here: its size is known only after the writer has run,
    // when progress has already been reported.
    if (c.input_size == 0 || c.input_size > pdf.size()) {
      EXPECT_TRUE(f.calls.empty());  // decided before any progress
    }
  }
}

TEST(Driver, PageSelection) {
  struct Case {
    std::uint32_t pages, first, count, selected;
  };
  // Fields are page count, first page, requested count, expected count. A request of 0 means
  // everything from the first page on, so 10 pages from index 3 give 7. A request of 8 from there
  // is cut to the same 7, while 2 is taken as asked.
  const Case cases[] = {{10, 0, 0, 10}, {10, 3, 0, 7}, {10, 3, 7, 7}, {10, 3, 8, 7}, {10, 3, 2, 2}, {1, 0, 5, 1}};
  for (const Case& c : cases) {
    const PageSelection s = SelectPages(c.pages, c.first, c.count);
    EXPECT_EQ(s.first, c.first);
    EXPECT_EQ(s.selected, c.selected) << c.pages << " " << c.first << " " << c.count;
  }

  Fixture f;
  // Three pages have indices 0 to 2, so 3 is the first value out of range. The conversion refuses
  // it with an error instead of producing an empty document.
  f.converter.options.first_page = 3;
  auto out = f.converter.ConvertPdfToDocx(NumberedPdf(3));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.code(), core::InvalidArgument);
  EXPECT_EQ(out.message(), "Requested first page is outside the PDF");
}

TEST(Driver, OutlineEntriesFollowTheSelection) {
  // The target fields start with recognisable values, so the checks can tell the three outcomes
  // apart: recomputed, cleared, or left as they were.
  auto entry = [](std::optional<std::uint64_t> page, std::string name) {
    pdf::OutlineEntry e;
    e.title = "t";
    e.sourcePage = page;
    e.wordPage = 99;
    e.wordX = 1.0;
    e.wordY = 2.0;
    e.bookmark = std::move(name);
    return e;
  };
  std::vector<pdf::OutlineEntry> entries = {entry(9, "nxpdf_page_12"), entry(9, "nxpdf_page_x"),
                                             entry(9, "chapter"),       entry(2, "nxpdf_page_3"),
                                             entry(std::nullopt, "free"), entry(20, "after")};
  // The selection starts at index 5 and holds 10 pages, thus 5 to 14. Source page 9 lies inside, 2
  // before it and 20 after it.
  RenumberOutlineEntries(entries, PageSelection{5, 10});
  ASSERT_EQ(entries.size(), 6u);
  // Source page 9 is the fifth selected page: wordPage is 0-based, 9 - 5 = 4, and the bookmark is
  // 1-based, 5. The old bookmark's ending does not matter, since "nxpdf_page_x" is renamed too; a
  // name without the prefix, such as "chapter", is kept.
  EXPECT_EQ(entries[0].bookmark, "nxpdf_page_5");
  EXPECT_EQ(entries[0].wordPage, 4u);
  EXPECT_EQ(entries[1].bookmark, "nxpdf_page_5");
  EXPECT_EQ(entries[2].bookmark, "chapter");
  EXPECT_EQ(entries[2].wordX, 1.0);
  for (int i : {3, 5}) {  // outside the selection: kept, without target
    EXPECT_EQ(entries[i].title, "t");
    EXPECT_FALSE(entries[i].wordPage.has_value());
    EXPECT_FALSE(entries[i].wordX.has_value());
    EXPECT_FALSE(entries[i].wordY.has_value());
    EXPECT_EQ(entries[i].bookmark, "");
  }
  EXPECT_EQ(entries[4].wordPage, 99u);  // no source page: untouched
  EXPECT_EQ(entries[4].bookmark, "free");
}

// The refusal comes after the writer has succeeded, so the write count is 1 and the caller still
// gets an error without a document.
TEST(Driver, DecliningAtTheLastStageDropsTheFinishedPackage) {
  Fixture f;
  f.converter.options.progress = [](core::ProgressStage stage, std::uint32_t, std::uint32_t) {
    return stage != core::Finished;
  };
  auto out = f.converter.ConvertPdfToDocx(NumberedPdf(1));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.code(), core::Cancelled);
  EXPECT_EQ(out.message(), "PDF conversion was cancelled by the progress callback");
  EXPECT_EQ(f.writes.load(), 1);
}

TEST(Driver, DiagnosticsDigestTheInput) {
  Fixture f;
  // Diagnostics are one of the reasons to hash the input; without them or feedback the digest
  // stays empty, as StagesInOrderAndPrefixedWarnings checks.
  f.converter.diagnostics_enabled = 1;
  const std::vector<std::uint8_t> pdf = NumberedPdf(1);
  auto out = f.converter.ConvertPdfToDocx(pdf);
  ASSERT_TRUE(out.has_value()) << out.message();

  // The digest is the one sha256sum gives for the same bytes.
  const std::filesystem::path in =
      std::filesystem::temp_directory_path() / ("nxpdf-digest-" + std::to_string(::getpid()) + ".pdf");
  const std::filesystem::path sum = in.string() + ".sum";
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before sha256sum opens it.
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  const bool summed = test::RunQuietly("(sha256sum '" + in.string() + "' > '" + sum.string() + "')");
  const std::vector<std::uint8_t> line = test::ReadFileBytes(sum);
  std::filesystem::remove(in);
  std::filesystem::remove(sum);
  // sha256sum prints 64 hex digits and then the file name, so a shorter line means that there is
  // no digest to compare. Both files are already removed, so skipping leaves nothing behind.
  if (!summed || line.size() < 64) GTEST_SKIP() << "sha256sum is not available";
  EXPECT_EQ(f.written.source_sha256, std::string(line.begin(), line.begin() + 64));
  EXPECT_TRUE(out->diagnostics.starts_with("{\"schema_version\":2,")) << out->diagnostics;
}

// Width profile and layout feedback identities.
// A feedback record with the identity fields a check compares.
docx::WordLayoutFeedback Feedback(std::string source, std::string renderer, std::string baseline,
                                  std::string width_profile, bool cell_controls = false,
                                  bool cell_line_boxes = false) {
  docx::WordLayoutFeedback record;
  record.source_identity = std::move(source);
  record.renderer_fingerprint = std::move(renderer);
  record.baseline_document_identity = std::move(baseline);
  record.width_profile_identity = std::move(width_profile);
  // One entry is enough to make the table non-empty, which is what the cases outside reflow mode
  // need in order to be refused.
  if (cell_controls) record.cell_paragraph_controls[{0, 1, 0}].bundle_root_operation = 1;
  if (cell_line_boxes) record.cell_line_box_responses[{0, 1, 0}] = 0.5;
  return record;
}

// All four identities fit a conversion without a width profile, so the record gets past the
// identity and baseline checks. It fails on its observation alone: the fake interpreter's pages
// hold no lines, so the key matches nothing.
docx::WordLayoutFeedback ObservingUnknownLine(const std::string& renderer) {
  docx::WordLayoutFeedback record = Feedback("$input", renderer, "baseline-digest", "-");
  record.baseline_observations[{0, 99, 0}] = 0.5;
  return record;
}

TEST(Driver, WordFeedbackMustMatchTheConversion) {
  const std::string renderer(64, 'a');
  const std::string other(64, 'b');
  // `profile` and `feedback` say which files the converter is given. `profile_renderer` is what
  // the loaded profile claims, while the converter expects `renderer` in each case. `reflow` is
  // passed on as the text flow mode.
  struct Case {
    const char* what;
    bool profile;
    std::string profile_renderer;
    bool feedback;
    docx::WordLayoutFeedback record;
    std::uint8_t reflow;
    const char* message;  // nullptr: success
  };
  // A source of "$input" is replaced by the PDF's digest when the record is loaded. "-" names no
  // width profile: it is accepted when none is loaded and refused once one is, and naming a
  // profile that is not loaded is refused as well.
  const std::vector<Case> cases = {
      {"profile of another renderer", true, other, false, {}, 0,
       "Word width profile renderer fingerprint does not match the selected target environment"},
      {"profile alone", true, renderer, false, {}, 0, nullptr},
      {"feedback without profile", false, "", true, Feedback("$input", renderer, "baseline-digest", "-"), 0, nullptr},
      {"feedback naming a profile that is not loaded", false, "", true,
       Feedback("$input", renderer, "baseline-digest", "profile-digest"), 0,
       "Word feedback source, renderer or width profile does not match"},
      {"feedback with profile", true, renderer, true, Feedback("$input", renderer, "baseline-digest", "profile-digest"), 0,
       nullptr},
      {"feedback naming no profile while one is loaded", true, renderer, true,
       Feedback("$input", renderer, "baseline-digest", "-"), 0, "Word feedback source, renderer or width profile does not match"},
      {"feedback of another PDF", false, "", true, Feedback("0000", renderer, "baseline-digest", "-"), 0,
       "Word feedback source, renderer or width profile does not match"},
      {"feedback of another renderer", false, "", true, Feedback("$input", other, "baseline-digest", "-"), 0,
       "Word feedback source, renderer or width profile does not match"},
      {"baseline changed", false, "", true, Feedback("$input", renderer, "old-digest", "-"), 0,
       "Word feedback baseline document plan has changed"},
      {"cell controls outside reflow", false, "", true, Feedback("$input", renderer, "baseline-digest", "-", true, false), 0,
       "Cell paragraph feedback requires complete owned growing native cells in reflow mode"},
      {"cell line boxes outside reflow", false, "", true, Feedback("$input", renderer, "baseline-digest", "-", false, true), 0,
       "Cell line box feedback requires certified growing native cells in reflow mode"},
      {"reflow naming a line the document lacks", false, "", true, ObservingUnknownLine(renderer), 1,
       "Reflow feedback must contain certified physical fallback lines or a separate certified cell line box domain"},
  };
  const auto pdf = NumberedPdf(1);
  for (const Case& c : cases) {
    // A new fixture for each case keeps paths, loaders and the write count of one case from
    // reaching the next.
    Fixture f;
    f.converter.text_flow_mode = c.reflow;
    // Captured by reference in the feedback loader and filled in before the conversion starts, so
    // it has to be declared outside the block that installs the loader.
    std::string input_digest;
    if (c.profile) {
      f.converter.width_profile_path = "profile.txt";
      f.converter.width_profile_renderer = renderer;
      f.converter.stages.load_width_profile = [&](std::string_view path, std::uint64_t) {
        EXPECT_EQ(path, "profile.txt");
        auto p = std::make_shared<docx::WordWidthProfile>();
        p->renderer_fingerprint = c.profile_renderer;
        p->profile_identity = "profile-digest";
        return core::MakeValueResult(std::shared_ptr<const docx::WordWidthProfile>(p));
      };
    }
    if (c.feedback) {
      f.converter.layout_feedback_path = "feedback.txt";
      f.converter.layout_feedback_renderer = renderer;
      f.converter.stages.load_layout_feedback = [&](std::string_view, std::uint64_t) {
        // The table is const and the source has to be filled in, so the loader works on a copy. A
        // record with the source "0000" goes through unchanged and therefore does not match.
        auto record = std::make_shared<docx::WordLayoutFeedback>(c.record);
        if (record->source_identity == "$input") record->source_identity = input_digest;
        return core::MakeValueResult(std::shared_ptr<const docx::WordLayoutFeedback>(record));
      };
      input_digest = fonts::Sha256Hex(pdf).value();
    }
    auto out = f.converter.ConvertPdfToDocx(pdf);
    if (c.message == nullptr) {
      EXPECT_TRUE(out.has_value()) << c.what << ": " << out.message();
      EXPECT_EQ(f.writes.load(), c.feedback ? 2 : 1) << c.what;  // baseline digest, then the package
      // `written` holds what the last write received, so in a feedback case these checks look at
      // the final package and not at the baseline pass.
      EXPECT_EQ(f.written.width_profile != nullptr, c.profile) << c.what;
      EXPECT_EQ(f.written.layout_feedback != nullptr, c.feedback) << c.what;
    } else {
      ASSERT_FALSE(out.has_value()) << c.what;
      EXPECT_EQ(out.code(), core::InvalidArgument) << c.what;
      EXPECT_EQ(out.message(), c.message) << c.what;
    }
  }
}

TEST(PagePool, FirstFailureInCompletionOrderWins) {
  Fixture f;
  // Two workers are needed: page 0 waits until page 1 has failed, and a lone worker would sit in
  // page 0 until the wait times out.
  f.converter.options.threads = 2;
  std::mutex m;
  std::condition_variable cv;
  bool first_processed = false;
  // Interpreting reports done == 1 once the first page result has been taken, failed or not. That
  // makes it the signal that page 1's failure is already recorded.
  f.converter.options.progress = [&](core::ProgressStage stage, std::uint32_t done, std::uint32_t) {
    if (stage == core::InterpretingPages && done == 1) {
      // The flag changes under the mutex that the waiter holds while testing it, so the
      // notification cannot fall between that test and the wait.
      std::lock_guard<std::mutex> lock(m);
      first_processed = true;
      cv.notify_all();
    }
    return true;
  };
  f.converter.stages.interpret_page = [&](const pdf::PageInput& input,
                                          pdf::FontResourcePolicy&) -> core::Result<layout::Page> {
    if (PageIndexOf(input) == 0) {
      // Finishes only after the other page's failure has been taken.
      std::unique_lock<std::mutex> lock(m);
      // The ten seconds only keep a broken pool from hanging the test; normally the notification
      // ends the wait.
      cv.wait_for(lock, std::chrono::seconds(10), [&] { return first_processed; });
      return core::MakeErrorResult(core::MalformedPdf, "first page broken");
    }
    return core::MakeErrorResult(core::Unsupported, "second page broken");
  };
  auto out = f.converter.ConvertPdfToDocx(NumberedPdf(2));
  ASSERT_FALSE(out.has_value());
  // Page 0 comes first in the document but fails second, so its MalformedPdf is dropped in favour
  // of the failure that was taken first. The message carries the 1-based page number.
  EXPECT_EQ(out.code(), core::Unsupported);
  EXPECT_EQ(out.message(), "Page 2: second page broken");
}

// All six pages fail, and the callback declines at the very first finished page. A failure and a
// cancellation are thus both at hand, and the caller must see the cancellation.
TEST(PagePool, ProgressDeclineOutranksAPageFailure) {
  Fixture f;
  f.converter.options.threads = 3;
  f.converter.options.progress = [](core::ProgressStage stage, std::uint32_t done, std::uint32_t) {
    return !(stage == core::InterpretingPages && done == 1);
  };
  f.converter.stages.interpret_page = [](const pdf::PageInput&,
                                         pdf::FontResourcePolicy&) -> core::Result<layout::Page> {
    return core::MakeErrorResult(core::MalformedPdf, "broken");
  };
  auto out = f.converter.ConvertPdfToDocx(NumberedPdf(6));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.code(), core::Cancelled);
  EXPECT_EQ(out.message(), "PDF conversion was cancelled by the progress callback");
}

TEST(PagePool, CancelFromAnotherThreadStopsThePool) {
  Fixture f;
  f.converter.options.threads = 1;
  std::atomic<int> interpreted{0};
  f.converter.stages.interpret_page = [&](const pdf::PageInput& input, pdf::FontResourcePolicy&) {
    // The post-increment returns 1 on the second page. Joining the helper thread ensures that the
    // flag is set before this page is handed back.
    if (interpreted++ == 1) std::thread([&] { f.converter.cancel_requested.store(true); }).join();
    layout::Page page;
    page.width = input.width;
    return core::MakeValueResult(std::move(page));
  };
  auto out = f.converter.ConvertPdfToDocx(NumberedPdf(10));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.code(), core::Cancelled);
  EXPECT_EQ(out.message(), "PDF conversion was cancelled");
  // Two pages run before the cancel can be noticed, and the bound leaves room for one more that
  // the worker may already have begun. Without the stop all 10 would run.
  EXPECT_LE(interpreted.load(), 3);
}

TEST(PagePool, PagesComeBackInSelectionOrderOnManyThreads) {
  // The counts cover a single worker, fewer workers than pages, and far more workers than the 40
  // pages.
  for (std::uint32_t threads : {1u, 8u, 1000u}) {
    Fixture f;
    f.converter.options.threads = threads;
    std::mutex m;
    std::set<std::thread::id> workers;
    // Page 0 sleeps 200 * 40 = 8000 microseconds and page 39 only 200, so with several workers
    // pages finish out of order and the pool has to put them back in place.
    f.converter.stages.interpret_page = [&](const pdf::PageInput& input, pdf::FontResourcePolicy&) {
      {
        // The lock covers only the insertion; holding it during the sleep would make the pages run
        // one after another.
        std::lock_guard<std::mutex> lock(m);
        workers.insert(std::this_thread::get_id());
      }
      // Later pages finish sooner.
      std::this_thread::sleep_for(std::chrono::microseconds(200 * (40 - PageIndexOf(input))));
      layout::Page page;
      page.width = input.width;
      return core::MakeValueResult(std::move(page));
    };
    auto out = f.converter.ConvertPdfToDocx(NumberedPdf(40));
    ASSERT_TRUE(out.has_value()) << out.message();
    ASSERT_EQ(f.written.pages.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(f.written.pages[i].width, 100 + i);
    // A pool needs no more workers than pages, so a request for 1000 threads may use at most 40.
    EXPECT_LE(workers.size(), std::min<std::size_t>(threads, 40));
    EXPECT_FALSE(workers.count(std::this_thread::get_id()));  // never on the driver's thread
    // Opening (2), pages (1 + 40), compiling and writing (2), finished (1).
    EXPECT_EQ(f.calls.size(), 2u + 1u + 40u + 2u + 1u);
  }
}

// `pages` pages drawing one content stream of `mebibytes` MiB: a line of
// text, then comments (cheap to interpret, large once decoded). Stored with
// Flate, the file stays small.
std::vector<std::uint8_t> SharedContentPdf(int pages, std::size_t mebibytes) {
  std::string content = "BT /F1 12 Tf 72 720 Td (shared content) Tj ET\n";
  // Each comment line is 1 + 62 + 1 = 64 bytes, so the loop passes the requested size by less than
  // 64 bytes.
  const std::string comment = "%" + std::string(62, 'x') + "\n";
  while (content.size() < (mebibytes << 20)) content += comment;
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Pages start at object 5, because 3 is the font and 4 the content stream that they all refer
  // to.
  for (int i = 0; i < pages; ++i) kids += std::to_string(5 + i) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  w.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  w.Stream(4, "", content, true);
  for (int i = 0; i < pages; ++i) {
    w.Object(5 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                    "/Contents 4 0 R >>");
  }
  w.EndRevision();
  return w.Bytes();
}

TEST(DriverMemory, ContentTheBudgetCannotHoldEndsTheConversionWithItsLimit) {
  // 3 MiB of content: a decoder may fill half of what is free, so it needs a
  // limit above 6 MiB; with 4 MiB the conversion as a whole cannot fit.
  const std::vector<std::uint8_t> pdf = SharedContentPdf(1, 3);
  struct Case {
    std::uint64_t limit_mib;
    bool fits;
  };
  for (const Case c : {Case{4, false}, Case{64, true}}) {
    SCOPED_TRACE(c.limit_mib);
    Converter converter;
    // Shifting by 20 turns MiB into bytes. The compressed file is far smaller than either limit,
    // so the input size check passes and the failure comes from decoding.
    converter.options.memory_limit = c.limit_mib << 20;
    auto out = converter.ConvertPdfToDocx(pdf);
    if (c.fits) {
      EXPECT_TRUE(out.has_value()) << out.message();
      continue;
    }
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.code(), core::LimitExceeded);
    // The conversion's failure, not one page's.
    EXPECT_EQ(out.message(), "PDF conversion exceeds the configured memory limit");
  }
}

TEST(DriverMemory, PagesSharingALargeStreamTakeTurnsWithinTheLimit) {
  // Eight pages draw one 3 MiB stream under a 12 MiB limit: two decoded
  // copies and their reservations do not fit at once, so the workers wait
  // for each other's pages instead of failing, and the package is the one a
  // single worker writes.
  const std::vector<std::uint8_t> pdf = SharedContentPdf(8, 3);
  // Index 0 holds the package of the single worker and index 1 that of four workers.
  std::vector<std::uint8_t> packages[2];
  for (const std::uint32_t threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    Converter converter;
    converter.options.memory_limit = std::uint64_t{12} << 20;
    converter.options.threads = threads;
    auto out = converter.ConvertPdfToDocx(pdf);
    ASSERT_TRUE(out.has_value()) << out.message();
    EXPECT_EQ(out->converted_pages, 8u);
    packages[threads == 1 ? 0 : 1] = std::move(out->docx);
  }
  // Compares the packages byte for byte, so nothing in them may depend on the thread count or on
  // the order in which pages finish.
  EXPECT_EQ(packages[0], packages[1]);
}

TEST(DriverCancel, ACancelDuringWritingEndsTheConversion) {
  // The engine's own writer, cancelled as it starts: it polls the flag
  // between package parts and answers with code 7.
  Converter converter;
  // Keeps a copy of the engine's writer before the stage is replaced; a wrapper that called the
  // stage itself would call itself without end.
  const auto write = converter.stages.write_docx;
  int writes = 0;
  converter.stages.write_docx = [&](const docx::Document& d, docx::CompiledDocument compiled,
                                    const docx::PackageRequest& request) {
    ++writes;
    // Set before the real writer is entered, so the flag is already up at its first poll. No
    // callback declined, hence the plain message below.
    converter.cancel_requested = true;
    return write(d, std::move(compiled), request);
  };
  auto out = converter.ConvertPdfToDocx(NumberedPdf(2));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(out.code(), core::Cancelled);
  EXPECT_EQ(out.message(), "PDF conversion was cancelled");
}

}  // namespace
}  // namespace nxpdf::pdf_to_docx
