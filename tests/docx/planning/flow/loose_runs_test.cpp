/*
 * Checks how text runs that belong to no paragraph are turned into paragraphs with a role, and how
 * that step is undone. PageWithLooseRuns builds a page with one body paragraph as the template and
 * the runs under test; Convert runs the conversion and hands back what was added after the
 * template. Conversion is all or nothing: it either succeeds and fills a backup, or returns false
 * with the document as it was. RestoreLooseRuns takes that same backup to bring the old pages
 * back. Whole-document dumps before and after show that nothing else moved.
 */
#include "docx/planning/flow/loose_runs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pipeline_fixture.h"

namespace nxpdf::docx {
namespace {

using test::DumpDocument;
using test::ParagraphOf;
using test::TextAt;

// One page whose body template is a 10 pt paragraph in the column 72..472,
// plus the loose runs `runs` and whatever `change` adds.
Document PageWithLooseRuns(std::vector<layout::TextRun> runs, const std::function<void(layout::Page&)>& change = {}) {
  Document document;
  auto& page = document.pages.emplace_back();
  page.paragraphs.push_back(ParagraphOf({TextAt("The body text of the page.", 72, 100, 400, 10, 1)}));
  page.text_runs = std::move(runs);
  // Runs last, so `change` sees the template and the loose runs in place and may alter either.
  if (change) change(page);
  return document;
}

struct Converted {
  bool ok = false;
  std::vector<layout::Paragraph> created;  // the paragraphs after the template
};

// Takes the document by value, so the caller's copy is untouched, and drops the backup. Page 0
// must keep its template at index 0, as `begin() + 1` skips it; after a refusal `created` is
// empty.
Converted Convert(Document document) {
  LooseRunBackup backup;
  Converted result;
  result.ok = ConvertLooseRunsToParagraphs(document, backup);
  auto& paragraphs = document.pages[0].paragraphs;
  result.created.assign(paragraphs.begin() + 1, paragraphs.end());
  return result;
}

layout::TextRun Bold(layout::TextRun run) {
  run.bold = true;
  return run;
}

TEST(LooseRuns, RolesFromPlacementAndTypeSize) {
  // The picture spans 72 to 472 and 300 to 400. Its middle is at 272, which is also the middle of
  // the caption, 212 + 120 / 2.
  const auto with_picture = [](layout::Page& page) {
    auto& picture = page.images.emplace_back();
    picture.left = 72;
    picture.top = 300;
    picture.width = 400;
    picture.height = 100;
  };
  const auto with_table = [](layout::Page& page) {
    auto& table = page.tables.emplace_back();
    table.left = 72;
    table.top = 300;
    table.width = 400;
    table.height = 100;
  };
  // `role` and `alignment` are compared only for cases that convert; the refused ones carry
  // placeholders.
  struct Case {
    const char* name;
    layout::TextRun run;
    std::function<void(layout::Page&)> change;
    bool ok;
    std::string role;
    std::int32_t alignment;
  };
  const std::vector<Case> cases = {
      // 6 pt under the picture, centred on it, 9 pt over 10 pt body text.
      {"figure caption", TextAt("Figure 3: Results", 212, 406, 120, 9), with_picture, true, "Caption", 0},
      // Ends 10 pt above the table (290 + 10 = 300).
      {"table caption above its table", TextAt("Table 1", 72, 278, 60, 10), with_table, true, "TableCaption", 0},
      {"table caption text under the table", TextAt("Table 1", 72, 410, 60, 10), with_table, false, "", 0},
      {"20 pt line is a first-level heading", TextAt("Results and findings", 72, 200, 250, 20), {}, true, "H1", 0},
      {"bold 14 pt line is a second-level heading", Bold(TextAt("Results and findings", 72, 200, 180, 14)), {}, true,
       "H2", 0},
      {"regular 14 pt line is no heading and no sentence", TextAt("Results and findings", 72, 200, 180, 14), {},
       false, "", 0},
      {"a heading centred in the column", TextAt("Results", 222, 200, 100, 20), {}, true, "H1", 1},
      {"a centred line that is no heading", [] {
         // The run fills the column and ends a sentence, so its own alignment of 1 is what sets it
         // apart from a plain closed line. The heading above it has no alignment set and gets 1
         // from its position: 222 + 50 = 272, the middle of 72..472.
         auto run = TextAt("A sentence set in the middle.", 72, 200, 400, 10);
         run.alignment = 1;
         return run;
       }(), {}, false, "", 0},
      {"a plain closed line", TextAt("Another sentence.", 72, 200, 150, 10), {}, true, "P", 0},
  };
  for (const auto& c : cases) {
    const Converted result = Convert(PageWithLooseRuns({c.run}, c.change));
    EXPECT_EQ(result.ok, c.ok) << c.name;
    // A refusal creates no paragraph to inspect, and a wrong `ok` has already been reported.
    if (!c.ok || !result.ok) continue;
    ASSERT_EQ(result.created.size(), 1u) << c.name;
    EXPECT_EQ(result.created[0].role, c.role) << c.name;
    EXPECT_EQ(result.created[0].runs[0].alignment, c.alignment) << c.name;
  }
}

// Runs on one line stay one paragraph while the gap is at most
// max(3 x 8, 24) = 24 pt.
TEST(LooseRuns, LineSegmentsSplitBeyondTheGap) {
  // The left run ends at 72 + 100 = 172, so `gap` is the clear space between the two runs: 23
  // stays within the limit and 25 goes beyond it.
  for (const auto& [gap, paragraphs] : std::vector<std::pair<double, std::size_t>>{{23, 1}, {25, 2}}) {
    const Converted result = Convert(PageWithLooseRuns(
        {TextAt("Left part.", 72, 200, 100, 8, 5), TextAt("Right part.", 172 + gap, 200, 100, 8, 6)}));
    ASSERT_TRUE(result.ok) << gap;
    ASSERT_EQ(result.created.size(), paragraphs) << gap;
    // The first paragraph takes paint order 5 from the left run, whether or not the run painted at
    // 6 joins it.
    EXPECT_EQ(result.created[0].paint_order, 5u);
    if (paragraphs == 1) {
      // The joined box covers both runs and the space between: 100 + 23 + 100 = 223.
      EXPECT_EQ(result.created[0].width, 200 + gap);
      EXPECT_EQ(result.created[0].runs.size(), 2u);
    }
  }
}

// Two first-level heading lines of one style join while the gap is at most
// max(0.75 x 18, 4) = 13.5 pt.
TEST(LooseRuns, WrappedHeadingLinesMerge) {
  for (const auto& [gap, paragraphs] : std::vector<std::pair<double, std::size_t>>{{5, 1}, {14, 2}}) {
    // A line is 1.2 times its type size high, so the first ends at 200 + 21.6 = 221.6 and a gap of
    // 5 puts the second at 226.6.
    const double second_top = 200 + 18 * 1.2 + gap;
    const Converted result = Convert(PageWithLooseRuns(
        {TextAt("Annual results of", 72, 200, 200, 18, 5), TextAt("the first year", 72, second_top, 160, 18, 6)}));
    ASSERT_TRUE(result.ok) << gap;
    ASSERT_EQ(result.created.size(), paragraphs) << gap;
    EXPECT_EQ(result.created[0].role, "H1");
    if (paragraphs == 1) {
      EXPECT_EQ(result.created[0].runs.size(), 2u);
      EXPECT_EQ(result.created[0].top, 200.0);
      // Measured from the top of the first line to the bottom of the second: 226.6 + 21.6 - 200 =
      // 48.2.
      EXPECT_DOUBLE_EQ(result.created[0].height, second_top + 18 * 1.2 - 200);
    }
  }
}

TEST(LooseRuns, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
  };
  const std::vector<Case> cases = {
      {"a tagged paragraph beside loose runs", [](Document& d) { d.pages[0].paragraphs[0].structure_order = 3; }},
      {"a shape on the page", [](Document& d) { d.pages[0].shapes.emplace_back(); }},
      {"no body template",
       [](Document& d) {
         // This is the page's sole paragraph, so once it is a heading no body text is left to
         // serve as template.
         d.pages[0].paragraphs[0].role = "H1";
       }},
      {"a run with a structure path", [](Document& d) { d.pages[0].text_runs[0].semantic_path.emplace_back(); }},
      {"a rotated run", [](Document& d) { d.pages[0].text_runs[0].rotation = 0.6; }},
  };
  for (const auto& c : cases) {
    // This same run converts to a "P" in the roles test, so a refusal here comes from the change
    // applied next.
    Document document = PageWithLooseRuns({TextAt("Another sentence.", 72, 200, 150, 10)});
    c.change(document);
    // Taken after the change, so the comparison covers just what the conversion itself does.
    const std::string before = DumpDocument(document);
    LooseRunBackup backup;
    EXPECT_FALSE(ConvertLooseRunsToParagraphs(document, backup)) << c.name;
    EXPECT_EQ(DumpDocument(document), before) << c.name;
  }
}

TEST(LooseRuns, RestoreGivesBackTheOldPages) {
  Document document = PageWithLooseRuns({TextAt("Another sentence.", 72, 200, 150, 10, 4)});
  // A page without loose runs, to show that the backup still counts its paragraphs.
  document.pages.emplace_back().paragraphs.push_back(ParagraphOf({TextAt("Second page.", 72, 100, 100)}));
  const std::string before = DumpDocument(document);
  LooseRunBackup backup;
  ASSERT_TRUE(ConvertLooseRunsToParagraphs(document, backup));
  EXPECT_EQ(document.pages[0].paragraphs.size(), 2u);
  EXPECT_TRUE(document.pages[0].text_runs.empty());
  // These are the counts from before the conversion: page 0 now has two paragraphs, but the backup
  // says one, which tells the restore where the added ones begin.
  EXPECT_EQ(backup.paragraph_counts, (std::vector<std::uint64_t>{1, 1}));
  RestoreLooseRuns(document, backup);
  EXPECT_EQ(DumpDocument(document), before);
  // Restoring uses the backup up; it cannot be applied a second time.
  EXPECT_TRUE(backup.paragraph_counts.empty());
}

// With nothing to convert the call still succeeds and still fills the backup, one count and one
// empty run list for the page, so a caller can restore without a special case.
TEST(LooseRuns, NoLooseRunsConvertTrivially) {
  Document document = PageWithLooseRuns({});
  const std::string before = DumpDocument(document);
  LooseRunBackup backup;
  EXPECT_TRUE(ConvertLooseRunsToParagraphs(document, backup));
  EXPECT_EQ(DumpDocument(document), before);
  EXPECT_EQ(backup.paragraph_counts, (std::vector<std::uint64_t>{1}));
  ASSERT_EQ(backup.runs.size(), 1u);
  EXPECT_TRUE(backup.runs[0].empty());
}

// The result is 1 for a figure word, 2 for a table word and 0 for neither. Leading spaces are
// skipped, a plural is not the keyword, and the bare word "Figure" with nothing after it does not
// count. "Fig.2" is accepted while "fig 2" is not.
TEST(LooseRuns, CaptionKeywords) {
  struct Case {
    const char* text;
    int keyword;
  };
  // Some literals are split after a hex escape because an escape takes in each hex digit that
  // follows it: "\xBE1" would be read as one escape, not as a byte and the digit 1.
  for (const Case c : {Case{"Figure 3: Results", 1}, Case{"  FIGURE3", 1}, Case{"Figures 3", 0}, Case{"Fig.2", 1},
                       Case{"fig 2", 0}, Case{"Table 1", 2}, Case{"table:", 2}, Case{"Tables", 0},
                       Case{"\xE5\x9B\xBE" "1 flow", 1}, Case{"\xE8\xA1\xA8", 0}, Case{"\xE8\xA1\xA8" "2", 2},
                       Case{"Figure", 0}}) {
    EXPECT_EQ(DetectCaptionKeyword(c.text), c.keyword) << c.text;
  }
}

}  // namespace
}  // namespace nxpdf::docx
