#include "core/held_layout.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/converter.h"
#include "docx/compile/compile_word_document.h"
#include "docx/planning/natural/compiled_story_bytes.h"
#include "docx/planning/natural/story_layout.h"
#include "docx/fonts/external_fonts.h"
#include "docx/fonts/font_policy.h"
#include "docx/fonts/text_clip.h"
#include "layout/analysis/page_passes.h"
#include "pdf/document.h"
#include "pdf/interpreter/interpret_page.h"
#include "support/document_fixture.h"
#include "support/page_fixture.h"
#include "support/pdf_writer.h"

// Keeps the bytes the allocator has handed out and not yet taken back, as
// the allocator itself sizes each block, so that a test can weigh what
// freeing a record gives back against what was estimated for it. The
// replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::int64_t> g_live_bytes{0};

void* CountedAllocate(std::size_t size) noexcept {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) g_live_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
  return p;
}

void CountedFree(void* p) noexcept {
  if (p == nullptr) return;
  g_live_bytes -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = CountedAllocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = CountedAllocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

namespace nxpdf::pdf_to_docx {
namespace {

// A page of ruled cells with text, a dashed frame and a link, for the
// records the text pages lack.
std::vector<std::uint8_t> RuledPagePdf() {
  std::string content = "0.5 w [3 2] 0 d 20 20 360 560 re S [] 0 d\n";
  for (int row = 0; row <= 12; ++row) content += "40 " + std::to_string(60 + row * 40) + " m 360 " +
                                                   std::to_string(60 + row * 40) + " l S\n";
  for (int column = 0; column <= 4; ++column) content += std::to_string(40 + column * 80) + " 60 m " +
                                                         std::to_string(40 + column * 80) + " 540 l S\n";
  content += "BT /F1 9 Tf\n";
  for (int row = 0; row < 12; ++row) {
    for (int column = 0; column < 4; ++column) {
      content += "1 0 0 1 " + std::to_string(46 + column * 80) + " " + std::to_string(74 + row * 40) +
                 " Tm (cell " + std::to_string(row) + "," + std::to_string(column) + " text) Tj\n";
    }
  }
  content += "ET\n";
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] /Contents 5 0 R "
              "/Resources << /Font << /F1 4 0 R >> >> /Annots [6 0 R] >>");
  w.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  w.Stream(5, "", content, true);
  w.Object(6, "<< /Type /Annot /Subtype /Link /Rect [40 60 120 100] "
              "/A << /S /URI /URI (https://example.org/a/long/enough/address/for/a/block) >> >>");
  w.EndRevision();
  return w.Bytes();
}

// The estimate against what destroying each laid-out page gives back to the
// allocator: the page owns those blocks alone (its font programs stay with
// the document's font resources, and so outside both figures).
TEST(HeldLayoutEstimate, IsCloseToWhatFreeingTheLaidOutPageGivesBack) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> pdf;
    std::uint64_t at_least;  // the smallest page's freed bytes must pass it
    bool ends_only;  // held as without diagnostics: only the end glyphs kept
  };
  const Case cases[] = {
      {"text pages", test::MakeTextPagesPdf(3, 40), 400000, false},
      {"ruled page", RuledPagePdf(), 100000, false},
      {"text pages, end glyphs only", test::MakeTextPagesPdf(3, 40), 300000, true},
      {"ruled page, end glyphs only", RuledPagePdf(), 80000, true},
  };
  for (const Case& c : cases) {
    auto policy_holder = std::make_shared<docx::DocxFontPolicy>();
    auto document = pdf::OpenDocument(c.pdf, test::kTestStreamLimit, {}, {}, {}, policy_holder);
    ASSERT_TRUE(document.has_value()) << c.name;
    auto inputs = document->ReadPages();
    ASSERT_TRUE(inputs.has_value()) << c.name << ": " << inputs.message();
    const docx::ExternalFontCatalog no_fonts;
    for (std::size_t i = 0; i < inputs->size(); ++i) {
      auto interpreted = pdf::InterpretPage((*inputs)[i], *policy_holder);
      ASSERT_TRUE(interpreted.has_value()) << c.name << ": " << interpreted.message();
      auto page = std::make_unique<layout::Page>(std::move(interpreted).value());
      layout::AttachRunSourceText(*page, i);
      docx::ApplyExternalRunFonts(no_fonts, *page);
      docx::CheckTextClipOverflow(*page);
      *page = layout::RunLayoutPasses(std::move(*page));
      if (c.ends_only) KeepOnlyEndGlyphs(*page);
      const std::uint64_t estimate = EstimateHeldLayoutBytes(*page);
      const std::int64_t before = g_live_bytes.load();
      page.reset();
      const auto freed = static_cast<std::uint64_t>(before - g_live_bytes.load());
      EXPECT_GE(freed, c.at_least) << c.name << " page " << i + 1;
      // Within a tenth either way: close enough to hold a limit by, and far
      // closer than a count of runs times a fixed size would be.
      EXPECT_GE(estimate, freed * 9 / 10) << c.name << " page " << i + 1 << ": estimate " << estimate
                                         << ", freed " << freed;
      EXPECT_LE(estimate, freed * 11 / 10) << c.name << " page " << i + 1 << ": estimate " << estimate
                                         << ", freed " << freed;
    }
  }
}

// What the compiled body story reserved, block by block, against what
// destroying it gives back to the allocator: the story owns its blocks, its
// paragraph copies and the run copies its lines hold; the pages' records it
// points at stay with the pages.
TEST(CompiledStoryEstimate, IsCloseToWhatFreeingTheStoryGivesBack) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> pdf;
    std::uint64_t at_least;  // the story's freed bytes must pass it
  };
  const Case cases[] = {
      {"three text pages", test::MakeTextPagesPdf(3, 40), 300000},
      {"ruled page", RuledPagePdf(), 50000},
  };
  for (const Case& c : cases) {
    Converter converter;
    std::uint64_t reserved = 0;
    std::uint64_t freed = 0;
    converter.stages.compile_docx = [&](const docx::Document& document, const docx::CompileOptions& options) {
      {
        auto measured = docx::CompileWordDocument(document, options);
        if (measured.has_value() && measured->body != nullptr) {
          reserved = measured->body->held.bytes();
          const std::int64_t before = g_live_bytes.load();
          measured->body.reset();
          freed = static_cast<std::uint64_t>(before - g_live_bytes.load());
        }
      }
      // The package is written from a compilation of its own.
      return docx::CompileWordDocument(document, options);
    };
    auto out = converter.ConvertPdfToDocx(c.pdf);
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.message();
    EXPECT_GE(freed, c.at_least) << c.name;
    EXPECT_GE(reserved, freed * 9 / 10) << c.name << ": reserved " << reserved << ", freed " << freed;
    EXPECT_LE(reserved, freed * 11 / 10) << c.name << ": reserved " << reserved << ", freed " << freed;
  }
}

// A story block whose container reads its page's paragraph in place
// reserves none of it; the copy a change makes is reserved as the allocator
// sized it.
TEST(CompiledStoryEstimate, CountsAContainerParagraphOnlyOnceItIsCopied) {
  layout::Paragraph page_paragraph;
  for (int i = 0; i < 200; ++i) {
    page_paragraph.runs.emplace_back().text = "a run of text longer than a short string, number " + std::to_string(i);
  }
  docx::StoryBlock layout = docx::NaturalParagraphBlock{};
  auto& block = std::get<docx::NaturalParagraphBlock>(layout);
  block.pieces.resize(1);
  block.pieces[0].paragraph.Borrow(page_paragraph);
  const docx::CompiledStoryBlock compiled;
  const std::uint64_t borrowed = docx::EstimateCompiledBlockBytes(layout, compiled);

  const std::int64_t before = g_live_bytes.load();
  block.pieces[0].paragraph.Edit();
  const auto copied = static_cast<std::uint64_t>(g_live_bytes.load() - before);
  const std::uint64_t owned = docx::EstimateCompiledBlockBytes(layout, compiled);

  ASSERT_GT(copied, 200u * 64u);  // every run's record and its text
  EXPECT_LT(borrowed, copied / 10) << "borrowed " << borrowed << ", a copy " << copied;
  EXPECT_GE(owned - borrowed, copied * 9 / 10) << "counted " << owned - borrowed << ", copied " << copied;
  EXPECT_LE(owned - borrowed, copied * 11 / 10) << "counted " << owned - borrowed << ", copied " << copied;
}

}  // namespace
}  // namespace nxpdf::pdf_to_docx
