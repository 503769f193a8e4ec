// The compiled story is counted in the conversion's budget while it is held,
// block by block as it is compiled: a conversion whose pages fit but whose
// story does not ends with the memory status, on one worker and on several.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/memory_budget.h"
#include "core/converter.h"
#include "docx/compile/compile_word_document.h"
#include "support/page_fixture.h"

namespace nxpdf::pdf_to_docx {
namespace {

struct Counted {
  std::uint64_t pages = 0;     // lasting before compiling: the held pages
  std::uint64_t compiled = 0;  // what compiling added to it
  bool compile_reached = false;
};

core::Result<ConversionOutput> Convert(const std::vector<std::uint8_t>& pdf, std::uint64_t limit,
                                       std::uint32_t threads, Counted& counted) {
  Converter converter;
  converter.options.threads = threads;
  if (limit != 0) converter.options.memory_limit = limit;
  converter.stages.compile_docx = [&counted](const docx::Document& document, const docx::CompileOptions& options) {
    const core::MemoryBudget* budget = core::CurrentConversionGuard()->budget();
    counted.compile_reached = true;
    counted.pages = budget->lasting();
    auto compiled = docx::CompileWordDocument(document, options);
    counted.compiled = budget->lasting() - counted.pages;
    return compiled;
  };
  return converter.ConvertPdfToDocx(pdf);
}

TEST(CompiledStoryBudget, IsCountedWhileHeldAndEndsAConversionThatCannotHoldIt) {
  const std::vector<std::uint8_t> pdf = test::MakeTextPagesPdf(150, 45);
  Counted whole;
  ASSERT_TRUE(Convert(pdf, 0, 1, whole).has_value());
  // Every text line of 150 pages is a story line with its run records: the
  // story weighs about as much as the pages it was compiled from.
  EXPECT_GT(whole.compiled, whole.pages / 2);

  // The budget is the limit and a fixed 32 MiB: a limit that holds the
  // pages and half of the story lets the pages through and stops the story.
  const std::uint64_t allowance = std::uint64_t{32} << 20;
  ASSERT_GT(whole.pages + whole.compiled / 2, allowance + (std::uint64_t{4} << 20))
      << whole.pages << " bytes of pages, " << whole.compiled << " of story";
  const std::uint64_t limit = whole.pages + whole.compiled / 2 - allowance;
  for (const std::uint32_t threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    Counted cut;
    auto out = Convert(pdf, limit, threads, cut);
    EXPECT_TRUE(cut.compile_reached);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.code(), core::LimitExceeded);
    EXPECT_EQ(out.message(), core::kConversionMemoryLimitMessage);
    // The same limit with room for the whole story converts.
    Counted room;
    EXPECT_TRUE(Convert(pdf, whole.pages + whole.compiled + (std::uint64_t{64} << 20) - allowance, threads, room)
                    .has_value());
    // The same story on any number of workers, but for the room a joined
    // plan's lists grew to (a list that doubled its capacity once more).
    EXPECT_NEAR(static_cast<double>(room.compiled), static_cast<double>(whole.compiled),
                static_cast<double>(whole.compiled) / 20.0);
  }
}

}  // namespace
}  // namespace nxpdf::pdf_to_docx
