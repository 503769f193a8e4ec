// The page worker pool on generated multi-page documents: how many workers
// run, how failures and cancellation end it, and that its pages are the
// same whatever the thread count and the same as reading and laying out
// every page one after the other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/converter.h"
#include "core/page_worker_pool.h"
#include "docx/compile/word_plan_passes.h"
#include "docx/fonts/external_fonts.h"
#include "docx/fonts/font_policy.h"
#include "docx/fonts/text_clip.h"
#include "layout/analysis/page_passes.h"
#include "pdf/interpreter/interpret_page.h"
#include "support/document_fixture.h"
#include "support/page_fixture.h"

namespace nxpdf::pdf_to_docx {
namespace {

// The 0-based page a generated page input stands for, read from the
// "Chapter N" heading of its content.
int GeneratedPageIndex(const pdf::PageInput& input) {
  for (const std::vector<std::uint8_t>& stream : input.content_streams) {
    const std::string text(stream.begin(), stream.end());
    const std::size_t at = text.find("(Chapter ");
    if (at != std::string::npos) return std::stoi(text.substr(at + 9)) - 1;
  }
  return -1;
}

layout::Page PageOfWidth(const pdf::PageInput& input) {
  layout::Page page;
  page.width = GeneratedPageIndex(input);
  return page;
}

// What a conversion handed to the writer, and the document warnings.
struct Captured {
  std::vector<std::string> pages;  // canonical dumps
  std::vector<std::string> warnings;
};

core::Result<Captured> Convert(std::vector<std::uint8_t> pdf, std::uint32_t threads,
                               ConversionStages stages = ConversionStages()) {
  Converter converter;
  converter.options.threads = threads;
  converter.stages = std::move(stages);
  Captured captured;
  converter.stages.compile_docx = [](const docx::Document&, const docx::CompileOptions&) {
    return core::MakeValueResult(docx::CompiledDocument{});
  };
  converter.stages.write_docx = [&](const docx::Document& d, docx::CompiledDocument, const docx::PackageRequest&) {
    for (const layout::Page& page : d.pages) captured.pages.push_back(test::DumpPageLayout(page));
    docx::WrittenPackage package;
    package.bytes.assign(1, 'P');
    return core::MakeValueResult(std::move(package));
  };
  auto out = converter.ConvertPdfToDocx(std::move(pdf));
  if (!out.has_value()) return core::PropagateError<Captured>(out);
  captured.warnings = out->warnings;
  return core::MakeValueResult(std::move(captured));
}

TEST(PagePool, StartsMinOfSelectedPagesAndClampedThreads) {
  struct Case {
    std::uint32_t threads;
    int pages;
    std::size_t workers;
  };
  const Case cases[] = {{8, 1, 1}, {1, 100, 1}, {1000, 100, 64}, {0, 5, 1}, {3, 10, 3}, {64, 64, 64}};
  for (const Case& c : cases) {
    EXPECT_EQ(PageWorkerCount(c.threads, static_cast<std::uint32_t>(c.pages)), c.workers);
    // The first `workers` pages wait for each other, so a pool with fewer
    // workers would time out here and one with more would show more threads.
    std::mutex m;
    std::condition_variable cv;
    std::size_t arrived = 0;
    std::set<std::thread::id> threads;
    ConversionStages stages;
    stages.interpret_page = [&](const pdf::PageInput& input, pdf::FontResourcePolicy&) {
      std::unique_lock<std::mutex> lock(m);
      threads.insert(std::this_thread::get_id());
      if (++arrived <= c.workers) {
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= c.workers; });
      }
      return core::MakeValueResult(PageOfWidth(input));
    };
    auto out = Convert(test::MakeTextPagesPdf(c.pages, 1), c.threads, std::move(stages));
    ASSERT_TRUE(out.has_value()) << out.message();
    EXPECT_EQ(out->pages.size(), static_cast<std::size_t>(c.pages));
    EXPECT_EQ(threads.size(), c.workers) << c.threads << " threads, " << c.pages << " pages";
  }
}

TEST(PagePool, ExceptionsInAPageBecomeInternalPageFailures) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    const char* message;
  };
  const Case cases[] = {
      {"standard exception", [] { throw std::runtime_error("layout pass broke"); }, "Page 3: layout pass broke"},
      {"anything else", [] { throw 42; }, "Page 3: Unknown exception while interpreting a PDF page"},
  };
  for (const Case& c : cases) {
    ConversionStages stages;
    stages.interpret_page = [&](const pdf::PageInput& input, pdf::FontResourcePolicy&) {
      if (GeneratedPageIndex(input) == 2) c.raise();
      return core::MakeValueResult(PageOfWidth(input));
    };
    auto out = Convert(test::MakeTextPagesPdf(5, 1), 1, std::move(stages));
    ASSERT_FALSE(out.has_value()) << c.what;
    EXPECT_EQ(out.code(), core::Internal) << c.what;
    EXPECT_EQ(out.message(), c.message) << c.what;
  }
}

TEST(PagePool, CancelStopsEveryWorkerBeforeThePoolReturns) {
  std::atomic<int> started{0};
  std::atomic<int> running{0};
  Converter converter;
  converter.options.threads = 8;
  converter.stages.compile_docx = [](const docx::Document&, const docx::CompileOptions&) {
    return core::MakeValueResult(docx::CompiledDocument{});
  };
  converter.stages.write_docx = [](const docx::Document&, docx::CompiledDocument, const docx::PackageRequest&) {
    docx::WrittenPackage package;
    package.bytes.assign(1, 'P');
    return core::MakeValueResult(std::move(package));
  };
  converter.stages.interpret_page = [&](const pdf::PageInput& input, pdf::FontResourcePolicy&) {
    ++running;
    if (++started == 10) std::thread([&] { converter.cancel_requested.store(true); }).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    --running;
    return core::MakeValueResult(PageOfWidth(input));
  };
  auto out = converter.ConvertPdfToDocx(test::MakeTextPagesPdf(60, 1));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.code(), core::Cancelled);
  EXPECT_EQ(out.message(), "PDF conversion was cancelled");
  // Joined: nothing runs any more, and nothing starts later.
  EXPECT_EQ(running.load(), 0);
  const int at_return = started.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(started.load(), at_return);
  EXPECT_LT(at_return, 60);
}

TEST(PagePool, AContentStreamThatCannotBeDecodedFailsItsPage) {
  // Page 2's content claims Flate but is not: reading every page up front
  // fails the document with the decoder's message; the pool, which decodes
  // a page when it takes it, fails with that message for page 2.
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  w.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
  w.Object(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  w.Stream(6, "", "0 0 10 10 re f", true);
  w.Stream(7, "/Filter /FlateDecode", "this is not deflate data");
  w.EndRevision();
  const std::vector<std::uint8_t> pdf = w.Bytes();

  auto document = test::OpenTestDocument(pdf);
  ASSERT_TRUE(document.has_value()) << document.message();
  auto up_front = document->ReadPages();
  ASSERT_FALSE(up_front.has_value());

  auto out = Convert(pdf, 2);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.code(), up_front.code());
  EXPECT_EQ(out.message(), "Page 2: " + up_front.message());
}

TEST(PagePool, DeferredPageContentIsWhatReadingUpFrontGives) {
  const std::vector<std::uint8_t> pdf = test::MakeTextPagesPdf(6, 8, true);
  auto now = test::OpenTestDocument(pdf);
  auto later = test::OpenTestDocument(pdf);
  ASSERT_TRUE(now.has_value() && later.has_value());
  auto full = now->ReadPages();
  auto frames = later->ReadPages(pdf::PageContentReading::kDeferred);
  ASSERT_TRUE(full.has_value()) << full.message();
  ASSERT_TRUE(frames.has_value()) << frames.message();
  ASSERT_EQ(frames->size(), 6u);
  // The same document warnings in the same order (page 2's null element).
  EXPECT_EQ(later->warnings, now->warnings);
  ASSERT_EQ(now->warnings.size(), 1u);
  for (std::size_t i = 0; i < frames->size(); ++i) {
    pdf::PageInput& frame = (*frames)[i];
    const pdf::PageInput& page = (*full)[i];
    EXPECT_TRUE(frame.content_streams.empty());  // nothing decoded until asked
    EXPECT_TRUE(frame.resources.fonts.empty());
    EXPECT_EQ(frame.width, page.width);
    EXPECT_EQ(frame.box, page.box);
    ASSERT_TRUE(later->LoadPageContent(i, frame).has_value());
    EXPECT_EQ(frame.content_streams, page.content_streams) << i;
    EXPECT_EQ(GeneratedPageIndex(frame), static_cast<int>(i));
    ASSERT_EQ(frame.resources.fonts.size(), page.resources.fonts.size());
    for (const auto& [name, font] : page.resources.fonts) EXPECT_TRUE(frame.resources.fonts.count(name)) << name;
  }
  EXPECT_FALSE(later->LoadPageContent(6, (*frames)[0]).has_value());
}

// Pages decoded one at a time are held to the memory limit one at a time:
// eight pages of 300000 bytes each fit a limit of 1000000, which all of
// them read up front would not; a page of 1200000 bytes does not fit.
TEST(PagePool, TheMemoryLimitHoldsForEachPageDecoded) {
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int n = 3; n <= 10; ++n) kids += std::to_string(n) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 8 >>");
  for (int n = 3; n <= 9; ++n) w.Object(n, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>");
  w.Object(10, "<< /Type /Page /Parent 2 0 R /Contents [11 0 R 11 0 R 11 0 R 11 0 R] >>");
  w.Stream(11, "", std::string(300000, ' '), true);
  w.EndRevision();
  auto document = test::OpenTestDocument(w.Bytes(), 1000000);
  ASSERT_TRUE(document.has_value());
  auto frames = document->ReadPages(pdf::PageContentReading::kDeferred);
  ASSERT_TRUE(frames.has_value()) << frames.message();
  for (std::size_t i = 0; i < 7; ++i) {
    pdf::PageInput input = std::move((*frames)[i]);
    ASSERT_TRUE(document->LoadPageContent(i, input).has_value()) << i;
    EXPECT_EQ(input.content_streams.size(), 1u);
  }
  auto last = document->LoadPageContent(7, (*frames)[7]);
  ASSERT_FALSE(last.has_value());
  EXPECT_EQ(last.code(), core::LimitExceeded);
  EXPECT_EQ(last.message(), "PDF page contents and resources exceed the configured memory limit");
}

TEST(PagePool, LayoutsDoNotDependOnTheThreadCount) {
  const std::vector<std::uint8_t> pdf = test::MakeTextPagesPdf(24, 12, true);
  auto one = Convert(pdf, 1);
  auto eight = Convert(pdf, 8);
  ASSERT_TRUE(one.has_value()) << one.message();
  ASSERT_TRUE(eight.has_value()) << eight.message();
  ASSERT_EQ(one->pages.size(), 24u);
  ASSERT_EQ(eight->pages.size(), 24u);
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(one->pages[i], eight->pages[i]) << "page " << i + 1;
  EXPECT_EQ(one->warnings, eight->warnings);

  // The same as reading every page up front, laying the pages out one after
  // the other on this thread and planning the Word document from them (the
  // positioned-content classifier reshapes the pages it plans).
  // The document reads its fonts through the same policy as the driver's.
  auto policy_holder = std::make_shared<docx::DocxFontPolicy>();
  docx::DocxFontPolicy& policy = *policy_holder;
  auto document = pdf::OpenDocument(pdf, test::kTestStreamLimit, {}, {}, {}, policy_holder);
  ASSERT_TRUE(document.has_value());
  auto inputs = document->ReadPages();
  ASSERT_TRUE(inputs.has_value()) << inputs.message();
  const docx::ExternalFontCatalog no_fonts;
  docx::Document word;
  for (std::size_t i = 0; i < inputs->size(); ++i) {
    auto interpreted = pdf::InterpretPage((*inputs)[i], policy);
    ASSERT_TRUE(interpreted.has_value()) << interpreted.message();
    layout::Page page = std::move(interpreted).value();
    layout::AttachRunSourceText(page, i);
    docx::ApplyExternalRunFonts(no_fonts, page);
    docx::CheckTextClipOverflow(page);
    word.pages.push_back(layout::RunLayoutPasses(std::move(page)));
  }
  word = docx::RunWordPlanPasses(std::move(word), false);
  ASSERT_EQ(word.pages.size(), one->pages.size());
  for (std::size_t i = 0; i < word.pages.size(); ++i) {
    EXPECT_EQ(test::DumpPageLayout(word.pages[i]), one->pages[i]) << "page " << i + 1;
  }
  // Pages that differ in the source differ in the layout.
  EXPECT_NE(one->pages[0], one->pages[1]);
}

}  // namespace
}  // namespace nxpdf::pdf_to_docx
