/*
 * Checks where a line of text may wrap and which containers count as plain ASCII code. The
 * wrapping tests run tables of code point pairs through a general rule and a narrower one for
 * ideographs, and each row's name gives the case it stands for. The code tests build containers
 * from runs that qualify as code, then change one property at a time, so a changed answer points
 * at that property. The detector's answer has two levels: no value means "not such a block", while
 * a contained `false` is a positive answer.
 */
#include "docx/planning/natural/line_breaks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"

namespace nxpdf::docx {
namespace {

// Whether a line may end between `prev` and `next`.
struct PairCase {
  const char* name;
  // Both sides are Unicode scalar values, not bytes; the CJK table also passes 0 to mean that
  // there is no character on that side.
  std::uint32_t prev;
  std::uint32_t next;
  bool allowed;
};

// Several rows match two rules at once and fix which one wins. U+4E00 allows a break after a
// letter, yet before the full stop U+3002 the break is refused, because the ban on starting a line
// with closing punctuation is the stronger rule.
TEST(AllowsLineBreakBetween, PairTable) {
  const PairCase cases[] = {
      {"letter, space: the chance lies after the space", 'a', ' ', false},
      {"space, letter", ' ', 'a', true},
      {"hyphen, letter", '-', 'a', true},
      {"U+2010 hyphen, letter", 0x2010, 'a', true},
      {"non-breaking hyphen, letter", 0x2011, 'a', false},
      {"no-break space, letter", 0x00A0, 'a', false},
      {"ideographic space, letter", 0x3000, 'a', true},
      {"two letters", 'a', 'b', false},
      {"ideograph, ideographic full stop: closing wins", 0x4E00, 0x3002, false},
      {"corner bracket, ideograph: opening wins", 0x300C, 0x4E00, false},
      {"two ideographs", 0x4E00, 0x4E01, true},
      {"letter, ideograph", 'a', 0x4E00, true},
      {"letter, U+FF1A: in no class", 'a', 0xFF1A, false},
      {"letter, U+3010: inside the ideograph range", 'a', 0x3010, true},
      {"letter, U+2026 ellipsis", 'a', 0x2026, false},
      {"space, closing parenthesis", ' ', ')', false},
      {"opening parenthesis, space", '(', ' ', false},
      {"ideograph, no-break space", 0x4E00, 0x00A0, false},
      {"extension B ideograph, letter", 0x20000, 'a', true},
      {"after the last extension block", 0x323B0, 'a', false},
  };
  for (const PairCase& c : cases) {
    // The expectation shows only the two booleans, so the trace is what names the failing row. The
    // loop goes on after a failure and reports every bad row in one run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AllowsLineBreakBetween(c.prev, c.next), c.allowed);
  }
}

// An ideograph on one side is necessary but not sufficient: spaces, TAB, the non-breaking hyphen
// and fullwidth punctuation on the wrong side still refuse the break. The hyphen passes here
// because an ideograph follows it.
TEST(AllowsCjkLineBreakBetween, OnlyJunctionsWithAnIdeograph) {
  const PairCase cases[] = {
      {"ideograph, space", 0x4E00, ' ', false},
      {"two letters", 'a', 'b', false},
      {"hyphen, ideograph", '-', 0x4E00, true},
      {"two ideographs", 0x4E00, 0x4E01, true},
      {"no scalar", 0, 0x4E00, false},
      {"ideograph, TAB", 0x4E00, '\t', false},
      {"ideograph, non-breaking hyphen", 0x4E00, 0x2011, false},
      {"fullwidth opening parenthesis, ideograph", 0xFF08, 0x4E00, false},
      {"ideograph, fullwidth comma", 0x4E00, 0xFF0C, false},
      {"letter, ideograph", 'a', 0x4E00, true},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AllowsCjkLineBreakBetween(c.prev, c.next), c.allowed);
  }
}

// Starts from a run that meets the conditions for code by itself: a monospace family and a "Code"
// structure tag. The tests below spoil copies of it, so a default changed here affects all of
// them.
layout::TextRun CodeRun(std::string text) {
  layout::TextRun run;
  run.text = std::move(text);
  run.font_family = "Courier New";
  layout::StructureTag tag;
  tag.structure_type = "Code";
  run.semantic_path.push_back(tag);
  return run;
}

// Each inner list becomes one paragraph. The default role "P" does not say code, which leaves the
// run tags as the only evidence unless a test passes another role.
std::vector<StoryParagraph> Container(std::vector<std::vector<layout::TextRun>> paragraphs, const char* role = "P") {
  std::vector<StoryParagraph> container;
  for (auto& runs : paragraphs) {
    StoryParagraph entry;
    entry.paragraph.Edit().role = role;
    entry.paragraph.Edit().runs = std::move(runs);
    container.push_back(std::move(entry));
  }
  return container;
}

TEST(DetectAsciiCodeBlock, PlainAsciiCodeInMonospace) {
  // Tagged runs in a "P" paragraph are code all the same.
  const auto code = Container({{CodeRun("int main() {")}, {CodeRun("  return 0;"), CodeRun(" }")}});
  // Compared with an explicit optional because a plain truth test would pass for any contained
  // value and would not tell `false` from `true`.
  EXPECT_EQ(DetectAsciiCodeBlock(code, true), std::optional<bool>(false));
  // The same container gives no answer once the second argument is false, so the content alone is
  // not enough.
  EXPECT_EQ(DetectAsciiCodeBlock(code, false), std::nullopt);

  layout::TextRun untagged = CodeRun("x = 1");
  // With the tag gone, only the paragraph role can mark the text as code; the two checks that
  // follow differ in nothing but that role.
  untagged.semantic_path.clear();
  EXPECT_EQ(DetectAsciiCodeBlock(Container({{untagged}}, "Code"), true), std::optional<bool>(false))
      << "the paragraph role says code";
  EXPECT_EQ(DetectAsciiCodeBlock(Container({{untagged}}), true), std::nullopt) << "neither tag nor role";

  layout::TextRun by_source = CodeRun("x = 1");
  // Arial alone would disqualify the run, as the first row of the table below shows. The source
  // font name is what still makes it monospace.
  by_source.font_family = "Arial";
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->font_name = "Courier";
  by_source.source_geometry = geometry;
  EXPECT_EQ(DetectAsciiCodeBlock(Container({{by_source}}), true), std::optional<bool>(false))
      << "monospace by the source font";

  struct Case {
    const char* name;
    layout::TextRun run;
  };
  // Each run here breaks one condition and is placed in a second paragraph after a good one, so a
  // single unsuitable run rejects the whole container.
  std::vector<Case> ordinary;
  ordinary.push_back({"a proportional run", [] {
                        layout::TextRun r = CodeRun("x = 1");
                        r.font_family = "Arial";
                        return r;
                      }()});
  ordinary.push_back({"a TAB", CodeRun("\tx = 1")});
  ordinary.push_back({"a non-ASCII byte", CodeRun("x = \xC3\xA9")});
  ordinary.push_back({"an empty run", CodeRun("")});
  ordinary.push_back({"a rotated run", [] {
                        layout::TextRun r = CodeRun("x = 1");
                        // A small angle is enough: the run need not be visibly turned to be
                        // refused.
                        r.rotation = 0.02;
                        return r;
                      }()});
  ordinary.push_back({"a text effect", [] {
                        layout::TextRun r = CodeRun("x = 1");
                        docx::EditWordState(r).effect_flags[2] = true;
                        return r;
                      }()});
  ordinary.push_back({"inexact source glyphs", [] {
                        layout::TextRun r = CodeRun("x = 1");
                        auto g = std::make_shared<layout::TextRun::SourceGeometry>();
                        // Source geometry as such does not disqualify a run, since `by_source`
                        // above carries it and passes.
                        g->actual_text = true;
                        r.source_geometry = g;
                        return r;
                      }()});
  for (const Case& c : ordinary) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectAsciiCodeBlock(Container({{CodeRun("ok();")}, {c.run}}), true), std::nullopt);
  }
  // Every run here is tagged and monospace, so the refusal comes from the lack of any character
  // other than a space.
  EXPECT_EQ(DetectAsciiCodeBlock(Container({{CodeRun("   ")}, {CodeRun(" ")}}), true), std::nullopt)
      << "only spaces";
  EXPECT_EQ(DetectAsciiCodeBlock({}, true), std::nullopt);
  EXPECT_EQ(DetectAsciiCodeBlock(Container({{}}), true), std::nullopt) << "a paragraph without runs";
}

}  // namespace
}  // namespace nxpdf::docx
