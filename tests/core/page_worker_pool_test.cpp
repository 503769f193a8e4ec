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

#include "base/memory_budget.h"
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

// Pages of 200 x 300 whose content streams are `contents` (object numbers
// after the pages, in order); a body "!" is Flate-labelled data that is not
// deflate, "uuuuu" ASCII85 data whose group lies above 2^32 - 1, anything
// else a plain stream.
std::vector<std::uint8_t> PagesWithContents(const std::vector<std::string>& contents) {
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) +
                  " /MediaBox [0 0 200 300] >>");
  const int first_stream = 3 + static_cast<int>(contents.size());
  for (std::size_t i = 0; i < contents.size(); ++i) {
    w.Object(3 + static_cast<int>(i), "<< /Type /Page /Parent 2 0 R /Contents " +
                                          std::to_string(first_stream + static_cast<int>(i)) + " 0 R >>");
  }
  for (std::size_t i = 0; i < contents.size(); ++i) {
    if (contents[i] == "!") {
      w.Stream(first_stream + static_cast<int>(i), "/Filter /FlateDecode", "this is not deflate data");
    } else if (contents[i] == "uuuuu") {
      w.Stream(first_stream + static_cast<int>(i), "/Filter /ASCII85Decode", "uuuuu~>");
    } else {
      w.Stream(first_stream + static_cast<int>(i), "", contents[i], true);
    }
  }
  w.EndRevision();
  return w.Bytes();
}

TEST(PagePool, APageWhoseContentCannotBeDecodedIsLeftEmptyWithAWarning) {
  // Page 2's content claims Flate but is not: reading every page up front
  // fails with the decoder's message; the pool keeps the page count, leaves
  // page 2 empty at its own size and says why, and converts the rest.
  const std::vector<std::uint8_t> pdf = PagesWithContents({"0 0 10 10 re f", "!", "0 0 10 10 re f"});
  auto document = test::OpenTestDocument(pdf);
  ASSERT_TRUE(document.has_value()) << document.message();
  auto up_front = document->ReadPages();
  ASSERT_FALSE(up_front.has_value());
  ASSERT_EQ(up_front.code(), core::MalformedPdf);

  for (const std::uint32_t threads : {1u, 2u}) {
    auto out = Convert(pdf, threads);
    ASSERT_TRUE(out.has_value()) << out.message();
    ASSERT_EQ(out->pages.size(), 3u);
    EXPECT_EQ(out->pages[1].substr(0, out->pages[1].find('\n')), "page 200 300 0 1 0");
    EXPECT_EQ(out->pages[1].find("shape"), std::string::npos) << out->pages[1];
    EXPECT_NE(out->pages[0].find("shape"), std::string::npos) << out->pages[0];
    EXPECT_NE(out->pages[2].find("shape"), std::string::npos) << out->pages[2];
    EXPECT_EQ(out->warnings,
              (std::vector<std::string>{"Page 2: Page content is damaged and was left empty: " + up_front.message()}));
  }
}

TEST(PagePool, OnlyAFileWithNoReadablePageFailsAsDamaged) {
  struct Case {
    const char* what;
    std::vector<std::string> contents;
    bool converts;
  };
  const Case cases[] = {
      {"every page damaged", {"!", "!"}, false},
      {"one readable page of three", {"!", "!", "0 0 10 10 re f"}, true},
      {"one page, damaged", {"!"}, false},
  };
  for (const Case& c : cases) {
    auto out = Convert(PagesWithContents(c.contents), 2);
    ASSERT_EQ(out.has_value(), c.converts) << c.what;
    if (c.converts) {
      EXPECT_EQ(out->pages.size(), c.contents.size()) << c.what;
    } else {
      EXPECT_EQ(out.code(), core::MalformedPdf) << c.what;
      EXPECT_TRUE(out.message().starts_with("Page 1: ")) << c.what << ": " << out.message();
    }
  }
}

TEST(PagePool, AnAscii85GroupAbove32BitsIsDamagedContentNotAWantOfMemory) {
  // The decoder's refusal of such a group once read as a full budget: the
  // conversion ended as out of memory. It is damaged data, so the page is
  // left empty with the reason and the others convert, on any thread count.
  for (const std::uint32_t threads : {1u, 8u}) {
    auto out = Convert(PagesWithContents({"0 0 10 10 re f", "uuuuu", "0 0 10 10 re f"}), threads);
    ASSERT_TRUE(out.has_value()) << threads << " threads: " << out.message();
    EXPECT_EQ(out->pages.size(), 3u);
    ASSERT_EQ(out->warnings.size(), 1u) << threads << " threads";
    EXPECT_NE(out->warnings[0].find("Invalid ASCII85Decode group above 32 bits"), std::string::npos)
        << out->warnings[0];
    EXPECT_NE(out->warnings[0].find("Page 2"), std::string::npos) << out->warnings[0];
  }
}

TEST(PagePool, MemoryAndOtherFailuresOfAPageStillEndTheConversion) {
  // Only damaged data is skipped: running out of memory, an unsupported
  // feature or an internal failure on page 2 fails the whole document.
  for (const core::ErrorCode code : {core::LimitExceeded, core::Unsupported, core::Internal}) {
    ConversionStages stages;
    stages.interpret_page = [&](const pdf::PageInput& input, pdf::FontResourcePolicy&) -> core::Result<layout::Page> {
      if (GeneratedPageIndex(input) == 1) return core::MakeErrorResult(code, "page two");
      return core::MakeValueResult(PageOfWidth(input));
    };
    auto out = Convert(test::MakeTextPagesPdf(3, 1), 1, std::move(stages));
    ASSERT_FALSE(out.has_value()) << code;
    EXPECT_EQ(out.code(), code);
    EXPECT_EQ(out.message(), "Page 2: page two");
  }
}

TEST(PagePool, AContentStreamSharedByPagesIsDecodedOnceAndReleasedAfterTheLast) {
  // Pages 1..4 draw stream 10, page 5 its own stream 11; page 2 is loaded
  // twice (a worker that retries with more memory).
  std::string shared_text;
  for (int i = 0; i < 3000; ++i) shared_text += std::to_string(i % 97) + " 0 m 10 10 l S\n";
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 /MediaBox [0 0 200 200] >>");
  for (int page = 3; page <= 6; ++page) w.Object(page, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>");
  w.Object(7, "<< /Type /Page /Parent 2 0 R /Contents [10 0 R 11 0 R] >>");
  w.Stream(10, "", shared_text, true);
  w.Stream(11, "", "0 0 5 5 re f", true);
  w.EndRevision();

  auto document = test::OpenTestDocument(w.Bytes());
  ASSERT_TRUE(document.has_value()) << document.message();
  core::MemoryBudget budget(64ull << 20);
  document->memory_budget = &budget;
  auto frames = document->ReadPages(pdf::PageContentReading::kDeferred);
  ASSERT_TRUE(frames.has_value()) << frames.message();
  ASSERT_EQ(frames->size(), 5u);

  const std::vector<std::uint8_t> expected(shared_text.begin(), shared_text.end());
  struct Step {
    std::size_t page;
    std::uint64_t decodes_after;
    bool held_after;  // the shared copy still reserved
  };
  const Step steps[] = {{0, 1, true}, {1, 1, true}, {1, 1, true}, {2, 1, true}, {3, 1, true}, {4, 2, false}};
  for (const Step& step : steps) {
    pdf::PageInput& input = (*frames)[step.page];
    ASSERT_TRUE(document->LoadPageContent(step.page, input)) << step.page;
    ASSERT_FALSE(input.content_streams.empty());
    EXPECT_EQ(input.content_streams[0], expected) << "page " << step.page + 1;
    EXPECT_EQ(document->content_stream_decodes(), step.decodes_after) << "page " << step.page + 1;
    if (step.held_after) {
      EXPECT_GE(budget.reserved(), expected.size()) << "page " << step.page + 1;
    } else {
      EXPECT_EQ(budget.reserved(), 0u) << "page " << step.page + 1;
    }
  }
  // Loading a page again after the last one took its copy decodes anew.
  pdf::PageInput& again = (*frames)[0];
  ASSERT_TRUE(document->LoadPageContent(0, again));
  EXPECT_EQ(again.content_streams[0], expected);
  EXPECT_EQ(document->content_stream_decodes(), 3u);
  EXPECT_EQ(budget.reserved(), 0u);
}

// Eight 300 x 300 pages drawing one Flate content stream.
std::vector<std::uint8_t> EightPagesSharingOneStream(const std::string& content) {
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < 8; ++i) kids += std::to_string(3 + i) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 8 /MediaBox [0 0 300 300] >>");
  for (int i = 0; i < 8; ++i) w.Object(3 + i, "<< /Type /Page /Parent 2 0 R /Contents 20 0 R >>");
  w.Stream(20, "", content, true);
  w.EndRevision();
  return w.Bytes();
}

TEST(PagePool, ASharedContentStreamGivesEveryPageTheSameLayoutOnAnyThreadCount) {
  const std::vector<std::uint8_t> pdf =
      EightPagesSharingOneStream("1 0 0 rg 10 10 100 50 re f 0 0 1 rg 150 150 40 40 re f");
  auto one = Convert(pdf, 1);
  auto eight = Convert(pdf, 8);
  ASSERT_TRUE(one.has_value()) << one.message();
  ASSERT_TRUE(eight.has_value()) << eight.message();
  ASSERT_EQ(one->pages.size(), 8u);
  EXPECT_EQ(eight->pages, one->pages);
  for (const std::string& page : one->pages) EXPECT_NE(page.find("shape"), std::string::npos) << page;
}

TEST(PagePool, PagesWhoseObjectsHoldJunkTokensStillConvert) {
  // The Pages node's Kids lost its "[" (a NUL stands there) and the page
  // lost its /Type; junk bytes inside the MediaBox lex as keywords. A box
  // that kept its "]" keeps its numbers; one that lost it swallows the
  // entries after it, and the page falls back to the default size, empty,
  // as other readers show it.
  struct Case {
    const char* what;
    std::string media_box;
    const char* first_line;
    bool drawn;
  };
  const Case cases[] = {
      {"closed box", "[0 0 2\xc4junk 200 300]", "page 200 300 0", true},
      {"unclosed box", "[0 0L209.7638 297.6378;", "page 612 792 0", false},
  };
  for (const Case& c : cases) {
    test::PdfWriter w;
    w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.Object(2, std::string("<< /Type /Pages /Kids ") + '\0' + "3 0 R] /Count 1 >>");
    w.Object(3, "<< /T\xedlpe /Page /Parent 2 0 R /MediaBox " + c.media_box + "\n/Contents 4 0 R >>");
    w.Stream(4, "", "0 0 10 10 re f", true);
    w.EndRevision();
    auto out = Convert(w.Bytes(), 1);
    ASSERT_TRUE(out.has_value()) << c.what << ": " << out.message();
    ASSERT_EQ(out->pages.size(), 1u) << c.what;
    EXPECT_TRUE(out->pages[0].starts_with(c.first_line)) << c.what << ": " << out->pages[0];
    EXPECT_EQ(out->pages[0].find("shape") != std::string::npos, c.drawn) << c.what << ": " << out->pages[0];
  }
}

TEST(PagePool, PagesSharingALargeStreamTakeTurnsAndEndWithTheirOutcome) {
  // A content stream of comments (cheap to read) drawn by 8 pages at a
  // 16 MiB limit on 8 workers; a page may decode half of its share. 6 MiB
  // fits, though the shares of 8 workers are three times what the budget
  // holds: the pages that wait give their share back to the page that
  // decodes the stream. 12 MiB never
  // fits: the conversion ends out of memory rather than the waiting pages
  // and the decoding one handing the budget round for ever.
  struct Case {
    std::size_t stream_mib;
    bool converts;
  };
  for (const Case& c : {Case{6, true}, Case{12, false}}) {
    const std::string line = "%" + std::string(78, 'x') + "\n";
    std::string content = "0 0 10 10 re f\n";
    while (content.size() < (c.stream_mib << 20)) content += line;

    Converter converter;
    converter.options.threads = 8;
    converter.options.memory_limit = 16u << 20;
    std::size_t pages = 0;
    converter.stages.compile_docx = [](const docx::Document&, const docx::CompileOptions&) {
      return core::MakeValueResult(docx::CompiledDocument{});
    };
    converter.stages.write_docx = [&](const docx::Document& d, docx::CompiledDocument, const docx::PackageRequest&) {
      pages = d.pages.size();
      docx::WrittenPackage package;
      package.bytes.assign(1, 'P');
      return core::MakeValueResult(std::move(package));
    };
    auto out = converter.ConvertPdfToDocx(EightPagesSharingOneStream(content));
    ASSERT_EQ(out.has_value(), c.converts) << c.stream_mib << " MiB: " << (out ? "" : out.message());
    if (c.converts) {
      EXPECT_EQ(pages, 8u);
    } else {
      EXPECT_EQ(out.code(), core::LimitExceeded);
      EXPECT_EQ(out.message(), core::kConversionMemoryLimitMessage);
    }
  }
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

// A page whose one shape is a polyline of `points` points: its layout holds
// points x sizeof(PathElement) bytes (56) in one vector.
layout::Page PageHoldingAPath(std::size_t points) {
  layout::Page page;
  layout::Shape shape;
  shape.strokes = true;
  shape.path.reserve(points);
  for (std::size_t i = 0; i < points; ++i) {
    layout::PathElement element;
    element.kind = i == 0 ? layout::kMoveTo : layout::kLineTo;
    element.x1 = 100.0 + static_cast<double>(i % 200);
    element.y1 = 100.0 + static_cast<double>((i * 7) % 300);
    shape.path.push_back(element);
  }
  layout::ComputeShapeBox(shape);
  shape.paint_order = page.TakePaintOrder();
  page.shapes.push_back(std::move(shape));
  return page;
}

TEST(PagePool, HeldPagesAreCountedUntilTheConversionEndsAndEndItWhenTheyCannotFit) {
  // Ten pages of 100,000 path points each hold 10 x 100,000 x 56 =
  // 56,000,000 bytes of paths. Under a 64 MiB limit (96 MiB with the
  // allowance) they are counted while the writer reads them; under 8 MiB
  // (40 MiB) the pages cannot all be held and the conversion is out of
  // memory, on one worker and on eight.
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  constexpr std::uint64_t kPathBytes = 56000000;
  struct Case {
    std::uint64_t limit_mib;
    std::uint32_t threads;
    bool fits;
  };
  const Case cases[] = {{64, 1, true}, {64, 8, true}, {8, 1, false}, {8, 8, false}};
  for (const Case& c : cases) {
    Converter converter;
    converter.options.threads = c.threads;
    converter.options.memory_limit = c.limit_mib * kMiB;
    converter.stages.interpret_page = [](const pdf::PageInput&, pdf::FontResourcePolicy&) {
      return core::MakeValueResult(PageHoldingAPath(100000));
    };
    std::optional<std::uint64_t> held_while_writing;
    converter.stages.compile_docx = [](const docx::Document&, const docx::CompileOptions&) {
      return core::MakeValueResult(docx::CompiledDocument{});
    };
    converter.stages.write_docx = [&](const docx::Document&, docx::CompiledDocument, const docx::PackageRequest&) {
      held_while_writing = core::CurrentConversionGuard()->budget()->lasting();
      docx::WrittenPackage package;
      package.bytes.assign(1, 'P');
      return core::MakeValueResult(std::move(package));
    };
    auto out = converter.ConvertPdfToDocx(test::MakeTextPagesPdf(10, 1));
    const std::string label = std::to_string(c.limit_mib) + " MiB, " + std::to_string(c.threads) + " threads";
    if (c.fits) {
      ASSERT_TRUE(out.has_value()) << label << ": " << out.message();
      ASSERT_TRUE(held_while_writing.has_value()) << label;
      EXPECT_GE(*held_while_writing, kPathBytes) << label;
      EXPECT_LE(*held_while_writing, kPathBytes + kPathBytes / 20) << label;
    } else {
      ASSERT_FALSE(out.has_value()) << label;
      EXPECT_EQ(out.code(), core::LimitExceeded) << label;
      EXPECT_EQ(out.message(), "PDF conversion exceeds the configured memory limit") << label;
      EXPECT_FALSE(held_while_writing.has_value()) << label;
    }
  }
}

TEST(PagePool, TheHeldPagesOfALongArticleFitTheDefaultLimitAndAreGivenBack) {
  // 300 pages of 30 lines: counted while held, well inside the default
  // 512 MiB, and nothing is left reserved once the pool's holder is gone.
  const std::vector<std::uint8_t> pdf = test::MakeTextPagesPdf(300, 30);
  auto policy_holder = std::make_shared<docx::DocxFontPolicy>();
  auto document = pdf::OpenDocument(pdf, test::kTestStreamLimit, {}, {}, {}, policy_holder);
  ASSERT_TRUE(document.has_value());
  auto inputs = document->ReadPages(pdf::PageContentReading::kDeferred);
  ASSERT_TRUE(inputs.has_value()) << inputs.message();
  Converter converter;
  converter.options.threads = 4;
  core::MemoryBudget budget(converter.options.memory_limit);
  document->memory_budget = &budget;
  const core::ConversionGuard guard(&converter.cancel_requested, &budget);
  const core::ConversionScope scope(&guard);
  const docx::ExternalFontCatalog no_fonts;
  const PageContentLoader load = [&](std::size_t index, pdf::PageInput& input) {
    return document->LoadPageContent(index, input);
  };
  std::uint64_t held = 0;
  {
    core::MemoryReservation held_layouts;
    auto pages = RunPageWorkerPool(converter, *inputs, 300, *policy_holder, no_fonts, load, &held_layouts);
    ASSERT_TRUE(pages.has_value()) << pages.message();
    ASSERT_EQ(pages->size(), 300u);
    held = held_layouts.bytes();
    EXPECT_EQ(budget.lasting(), held);
    EXPECT_EQ(budget.reserved(), held);  // every page's content was given back
  }
  // 30 lines of text a page hold some kilobytes per line, not megabytes.
  EXPECT_GE(held, std::uint64_t{300} * 30 * 1000);
  EXPECT_LE(held, converter.options.memory_limit / 2);
  EXPECT_EQ(budget.reserved(), 0u);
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
