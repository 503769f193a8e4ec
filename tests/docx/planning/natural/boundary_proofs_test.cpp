/*
 * Checks the proofs that a paragraph, or a page's body, carries on from the one before it. They
 * build up from finding a bullet marker, through comparing two list paragraphs and measuring the
 * space around a page break, to walking a whole document with one flow plan per page. The tables
 * for paragraph continuation and measured boundaries start from a case that is accepted and alter
 * one property at a time, so a refusal can be put down to that property. A refused page keeps
 * enabled false, and its fallback_reason stays empty where there was no boundary to judge.
 */
#include "docx/planning/natural/boundary_proofs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx/positioned/positioned_page_builders.h"

namespace nxpdf::docx {
namespace {

layout::TextRun BulletRun(std::string text) { return test::positioned::PlainRun(90.0, 100.0, 200.0, 10.0, std::move(text)); }

// The run tops are set before ParagraphOf takes the runs, so that whatever it works out from them
// uses the final position. Pitch and indent are then fixed by hand, so two items differ only where
// a case changes them.
layout::Paragraph Item(std::vector<layout::TextRun> runs, double top = 100.0) {
  for (auto& run : runs) run.top = top;
  layout::Paragraph p = test::positioned::ParagraphOf(std::move(runs));
  p.line_height = 12.0;
  p.list_indent = 18.0;
  return p;
}

TEST(FindBulletMarker, MarkerNeedsTextAfterIt) {
  struct Case {
    const char* name;
    std::vector<std::string> runs;
    std::string marker;
  };
  // A bullet counts only at the start of the text and only if something other than spaces, tabs or
  // line breaks follows, be it in the same run or a later one. An empty string means that no
  // marker was found.
  const Case cases[] = {
      {"bullet and text in one run", {"• item"}, "•"},
      {"bullet alone, text in the next run", {"•", "  ", "item"}, "•"},
      {"white circle", {"◦ item"}, "◦"},
      {"only blanks after the bullet", {"•", "  ", "\t", "\r\n"}, ""},
      {"a hyphen is no bullet", {"- item"}, ""},
      {"bullet later in the run", {"item •"}, ""},
      {"no runs", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::Paragraph p;
    for (const auto& text : c.runs) p.runs.push_back(BulletRun(text));
    EXPECT_EQ(FindBulletMarker(p), c.marker);
  }
}

TEST(IsParagraphContinuation, SameListAndStyleContinue) {
  const layout::Paragraph a = Item({BulletRun("• first item")});
  struct Case {
    const char* name;
    void (*change)(layout::Paragraph&);
    bool continues;
  };
  // The rows bracket the tolerances: font size accepts 0.1 pt and refuses 0.2, the left edge
  // accepts 0.4 and refuses 0.6, and the pitch accepts 0.25 and refuses 0.3. The paragraph's left
  // edge and that of its first run are checked apart, so moving either one is enough to break the
  // chain. Marker, weight, family, colour, stroke, role and list kind must agree outright.
  const Case cases[] = {
      {"the same item style", [](layout::Paragraph&) {}, true},
      {"size 0.1 pt larger", [](layout::Paragraph& b) { b.runs[0].font_size += 0.1; }, true},
      {"size 0.2 pt larger", [](layout::Paragraph& b) { b.runs[0].font_size += 0.2; }, false},
      {"x 0.4 pt right", [](layout::Paragraph& b) { b.left += 0.4; }, true},
      {"x 0.6 pt right", [](layout::Paragraph& b) { b.left += 0.6; }, false},
      {"first run 0.6 pt right", [](layout::Paragraph& b) { b.runs[0].left += 0.6; }, false},
      {"indent 0.6 pt more", [](layout::Paragraph& b) { b.list_indent += 0.6; }, false},
      {"pitch 0.25 pt more", [](layout::Paragraph& b) { b.line_height = 12.25; }, true},
      {"pitch 0.3 pt more", [](layout::Paragraph& b) { b.line_height = 12.3; }, false},
      {"another bullet", [](layout::Paragraph& b) { b.runs[0].text = "◦ next"; }, false},
      {"no bullet", [](layout::Paragraph& b) { b.runs[0].text = "next"; }, false},
      {"bold", [](layout::Paragraph& b) { b.runs[0].bold = true; }, false},
      {"another family", [](layout::Paragraph& b) { b.runs[0].font_family = "Courier New"; }, false},
      {"another colour", [](layout::Paragraph& b) { b.runs[0].fill_color = {255, 0, 0}; }, false},
      {"stroked", [](layout::Paragraph& b) { b.runs[0].has_stroke = true; }, false},
      {"another role", [](layout::Paragraph& b) { b.role = "LI"; }, false},
      {"an inline picture", [](layout::Paragraph& b) { b.inline_objects.emplace_back(); }, false},
      {"numbered, the other not", [](layout::Paragraph& b) { b.list_kind = layout::ListKind::kBullet; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh for every case so that changes do not add up. Its top, 112, is one 12 pt pitch
    // below the first item's 100.
    layout::Paragraph b = Item({BulletRun("• second item")}, 112.0);
    c.change(b);
    EXPECT_EQ(IsParagraphContinuation(a, b), c.continues);
  }
}

TEST(IsParagraphContinuation, NumberedItemsShareMarkerLevelAndPrefix) {
  // The run holds no bullet character, so the items can only be matched by their list fields.
  auto numbered = [](std::int32_t marker, std::uint64_t level, std::string prefix) {
    layout::Paragraph p = Item({BulletRun("text")});
    p.list_kind = layout::ListKind::kBullet;
    p.list_number = marker;
    p.list_level = level;
    p.marker_style.prefix = std::move(prefix);
    return p;
  };
  EXPECT_TRUE(IsParagraphContinuation(numbered(1, 0, "("), numbered(1, 0, "(")));
  EXPECT_FALSE(IsParagraphContinuation(numbered(1, 0, "("), numbered(1, 1, "(")));
  EXPECT_FALSE(IsParagraphContinuation(numbered(1, 0, "("), numbered(1, 0, "")));
  // The two sides are equal here, yet equality is not enough: a marker of 0 gives nothing to
  // continue.
  EXPECT_FALSE(IsParagraphContinuation(numbered(0, 0, ""), numbered(0, 0, "")));  // no marker recognised
  layout::Paragraph literal = numbered(1, 0, "");
  literal.list_kind = layout::ListKind::kLiteralLabels;
  // Compared with itself, so every field agrees; the literal label kind alone rules the
  // continuation out.
  EXPECT_FALSE(IsParagraphContinuation(literal, literal));
}

// Letter pages whose bottom margin is 72 pt and whose body starts at 72 pt;
// the previous page's last block ends `tail` above the bottom margin, this
// page's first block is targeted 8 pt below its body top with 159 twips
// before it.
struct Boundary {
  // The defaults describe a boundary that can be proved, and a case overrides just the field it is
  // about. Tail, pitch and lead are in points, last_before is in twips.
  double tail = 20.0;
  double pitch = 14.0;
  std::int64_t last_before = 40;
  bool calibrated = true;
  double lead = 8.0;
};

PageContinuation Measure(const Boundary& b) {
  layout::Page page;  // 612 x 792
  PageNaturalFlow previous_flow, flow;
  previous_flow.bottom_margin = 72.0;
  flow.top_margin = 72.0;
  FlowPlacement last, first;
  for (FlowPlacement* p : {&last, &first}) {
    p->valid = true;
    // Both placements get the same flags, so the uncalibrated case takes the calibration away on
    // both sides of the break at once.
    p->plan.target_wrap_estimate = true;
    p->plan.first_baseline_calibrated = b.calibrated;
  }
  // With the default tail this is 792 - 72 - 20 = 700. A negative tail puts the block past the
  // margin: -0.02 gives 720.02 against a limit of 720.
  last.realized_bottom = 792.0 - 72.0 - b.tail;
  last.before_twips = b.last_before;
  first.target_top = 72.0 + b.lead;
  first.before_twips = 159;
  PageContinuation proof;
  ProveMeasuredBoundary(proof, page, previous_flow, last, flow, first, b.pitch);
  return proof;
}

TEST(ProveMeasuredBoundary, TailAndLeadWithinLinePitches) {
  struct Case {
    const char* name;
    Boundary boundary;
    bool proved;
  };
  // With a 14 pt pitch the tail may reach 2 x 14 = 28 pt, end included, while the lead and the
  // last block's space before may take one pitch. In twips that is 14 x 20 = 280, so 280 passes
  // and 281 does not. A block may run 0.02 pt over the margin, which absorbs rounding, but not
  // 0.03. A pitch of 0 leaves nothing to measure by and is refused.
  const Case cases[] = {
      {"20 pt tail, 14 pt pitch", {}, true},
      {"30 pt tail is more than two pitches", {.tail = 30.0}, false},
      {"28 pt tail is two pitches", {.tail = 28.0}, true},
      {"tail 0.02 pt past the margin", {.tail = -0.02}, true},
      {"tail 0.03 pt past the margin", {.tail = -0.03}, false},
      {"lead of more than a pitch", {.lead = 14.5}, false},
      {"the last block's space before is more than a pitch", {.last_before = 281}, false},
      {"a pitch's worth of space before", {.last_before = 280}, true},
      {"first baseline not calibrated", {.calibrated = false}, false},
      {"no pitch", {.pitch = 0.0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageContinuation proof = Measure(c.boundary);
    EXPECT_EQ(proof.enabled, c.proved);
    EXPECT_EQ(proof.keep_first_with_next, c.proved);
    EXPECT_EQ(proof.fallback_reason, c.proved ? "" : "unmeasured_boundary");
  }
  const PageContinuation proof = Measure({});
  // The first block takes over the 40 twips of the block before the break, not its own 159, so
  // that it is spaced like the paragraph it follows.
  EXPECT_EQ(proof.first_before_twips, 40);
  EXPECT_NEAR(proof.source_tail, 20.0, 1e-9);
  EXPECT_NEAR(proof.section_top, 80.0, 1e-9);  // 72 + (159 + 1) / 20
}

// Two pages of `items` bullet paragraphs each, every one a native block.
Document ListPages(std::vector<std::size_t> items) {
  Document document;
  for (const std::size_t count : items) {
    layout::Page page;
    PageFlowPlan plan;
    plan.enabled = true;
    plan.reflowing = true;
    plan.flow.top_margin = 72.0;
    plan.flow.bottom_margin = 72.0;
    for (std::size_t i = 0; i < count; ++i) {
      // Tops advance by 12 pt, the pitch that Item sets, so the list is evenly spaced from the 72
      // pt margin down.
      page.paragraphs.push_back(Item({BulletRun("• item")}, 72.0 + 12.0 * static_cast<double>(i)));
      NativeBlock block;
      // The block's index points into page.paragraphs, and the paragraph gets an empty reason at
      // the same position. The three lists must grow together, as must the pages and their plans
      // below.
      block.index = i;
      plan.nativeBlocks.push_back(block);
      plan.paragraphReasons.emplace_back();
    }
    document.pages.push_back(page);
    document.page_flow_plans.push_back(plan);
  }
  return document;
}

TEST(ProveParagraphBoundaries, RefusalsCarryTheirReason) {
  {
    // There is one proof per page, and the first page has no page before it: it is not enabled,
    // but this is no refusal, so the reason stays empty.
    const auto proofs = ProveParagraphBoundaries(ListPages({3}));
    ASSERT_EQ(proofs.size(), 1u);
    EXPECT_FALSE(proofs[0].enabled);
    EXPECT_EQ(proofs[0].fallback_reason, "");
  }
  struct Case {
    const char* name;
    std::vector<std::size_t> items;
    void (*change)(Document&);
    std::string reason;
  };
  // The page changes all strike the second page, whose body must hold more than a single native
  // block, no picture and nothing in another column. A document-wide flow order is a different
  // matter: no boundary is examined at all, so the second page ends without a reason instead of
  // with a refusal.
  const Case cases[] = {
      {"one native block on the next page", {3, 1}, [](Document&) {}, "unproved_page_body"},
      {"a picture on the next page", {3, 3}, [](Document& d) { d.pages[1].images.emplace_back(); },
       "unproved_page_body"},
      {"a native block in column 1", {3, 3}, [](Document& d) { d.page_flow_plans[1].nativeBlocks[0].column = 1; },
       "unproved_page_body"},
      {"no plan for the next page", {3, 3}, [](Document& d) { d.page_flow_plans.pop_back(); },
       "unproved_page_body"},
      {"a document-wide story proves nothing", {3, 3},
       [](Document& d) { d.document_flow.flow_order.emplace_back(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = ListPages(c.items);
    c.change(document);
    const auto proofs = ProveParagraphBoundaries(document);
    ASSERT_EQ(proofs.size(), 2u);
    // Whatever is changed on the second page, the first page's proof must stay as it was.
    EXPECT_FALSE(proofs[0].enabled);
    EXPECT_EQ(proofs[0].fallback_reason, "");
    EXPECT_FALSE(proofs[1].enabled);
    EXPECT_EQ(proofs[1].fallback_reason, c.reason);
  }
}

}  // namespace
}  // namespace nxpdf::docx
