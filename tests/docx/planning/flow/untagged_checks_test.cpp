/*
 * Pins the limits at which the checks on body paragraphs, pictures and tables of a document turn
 * from accept to refuse. Column builds one page whose first paragraph sets the measure, appends
 * the paragraphs under test and then lets a callback alter the page. Orders lists the paragraphs
 * of the finished page, and the check receives document and lists together. The lists have to be
 * built after the last change to the page. The plain-picture test needs none of this and calls its
 * predicate on single images.
 */
#include "docx/planning/flow/untagged_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "docx/planning/flow/flow_sorts.h"
#include "pipeline_fixture.h"

namespace nxpdf::docx {
namespace {

using test::ParagraphOf;
using test::TextAt;

// A page whose template is a 10 pt body paragraph in the column 72..472
// (CL 72, CR 472, CW 400), then `extra` paragraphs below it.
Document Column(std::vector<layout::Paragraph> extra, const std::function<void(layout::Page&)>& change = {}) {
  // The callback runs after the extra paragraphs are appended, so paragraphs.back() inside it is
  // the last extra one, not the body paragraph.
  Document document;
  auto& page = document.pages.emplace_back();
  page.paragraphs.push_back(ParagraphOf({TextAt("The body text of the page.", 72, 100, 400, 10, 1)}));
  for (auto& p : extra) page.paragraphs.push_back(std::move(p));
  if (change) change(page);
  return document;
}

// Lists are pushed in page order, so list i belongs to page i.
PageOrderLists Orders(const Document& document) {
  PageOrderLists lists;
  for (const auto& page : document.pages) lists.push_back(ListPageParagraphsInOrder(page));
  return lists;
}

// Builds the orders afresh on each call, which lets a test replace a paragraph between two calls.
bool BodyOk(const Document& document) { return CheckUntaggedBodyParagraphs(document, Orders(document)); }

// The run starts one indent to the right of the paragraph's left edge, which stands for the
// marker. ListItem(72, 0) has its text from 90 to 290, and the width grows by the indent to take
// in the marker's space.
layout::Paragraph ListItem(double left, std::uint64_t level, double indent = 18) {
  auto p = ParagraphOf({TextAt("An item.", left + indent, 200, 200, 10)}, "LI");
  p.left = left;
  p.width += indent;
  p.list_kind = layout::ListKind::kBullet;
  p.list_id = 4;
  p.list_level = level;
  p.list_indent = indent;
  return p;
}

TEST(UntaggedChecks, BodyParagraphsInTheColumn) {
  // D = max(0.35 x 10.5, 3) = 3.675 pt for a 10.5 pt first run.
  const auto body_at = [](double left, double width, std::string text, double size = 10.5) {
    return ParagraphOf({TextAt(std::move(text), left, 200, width, size)});
  };
  auto caption_at = [](double size) {
    // Centred in the column: centre 272.
    return ParagraphOf({TextAt("Figure 1", 222, 200, 100, size)}, "Caption");
  };
  struct Case {
    const char* name;
    layout::Paragraph paragraph;
    bool ok;
  };
  // Where the left edge is under test the right edge stays at 472: 75.6 + 396.4 and 75.7 + 396.3.
  // The short lines end at 432 and 452, so the first is past the 31.5 pt allowance and passes only
  // with closed text, while the second is within it and may stay open.
  const std::vector<Case> cases = {
      {"10.5 pt over 10 pt, 3.6 pt in", body_at(75.6, 396.4, "Text."), true},
      {"10.5 pt over 10 pt, 3.7 pt in", body_at(75.7, 396.3, "Text."), false},
      {"11 pt is another style", body_at(72, 400, "Text.", 11.0), false},
      {"40 pt short of the right, closed", body_at(72, 360, "Text."), true},
      {"40 pt short of the right, open", body_at(72, 360, "Text and"), false},
      // max(3 x 10.5, 24) = 31.5 pt
      {"20 pt short of the right, open", body_at(72, 380, "Text and"), true},
      {"centred caption at 60 %", caption_at(6.0), true},
      {"centred caption at 45 %", caption_at(4.5), false},
      {"H4", ParagraphOf({TextAt("Heading", 72, 200, 100, 20)}, "H4"), false},
      {"H1 at twice the body size", ParagraphOf({TextAt("Heading", 72, 200, 100, 20)}, "H1"), true},
      {"H2 at the size of a first level", ParagraphOf({TextAt("Heading", 72, 200, 100, 20)}, "H2"), false},
      {"LI without a list kind", ParagraphOf({TextAt("Item.", 72, 200, 100, 10)}, "LI"), false},
      {"BlockQuote", ParagraphOf({TextAt("Quote.", 72, 200, 100, 10)}, "BlockQuote"), false},
      // D = max(0.35 x 10, 3) = 3.5: level 2 may start from 72 + 4 - 3.5 to 72 + 144 + 3.5.
      {"level-2 item at the near end", ListItem(72.5, 2), true},
      {"level-2 item before the near end", ListItem(72.4, 2), false},
      {"level-2 item at the far end", ListItem(219.5, 2), true},
      {"level-2 item past the far end", ListItem(219.6, 2), false},
      {"level-9 item", ListItem(100, 9), false},
      {"level-0 item at the column", ListItem(72, 0), true},
      {"marker indent of 3 pt", ListItem(72, 0, 3), false},
  };
  // Each case is the second paragraph of its page, so it is measured against the 10 pt body text
  // above it.
  for (const auto& c : cases) {
    EXPECT_EQ(BodyOk(Column({c.paragraph})), c.ok) << c.name;
  }
}

// With no body text on the page, the first list item supplies the column. The tolerance at 10 pt
// is 3.5 pt, so an item at 95 is too far from 90. Both items have the same top, and only their
// left edges differ.
TEST(UntaggedChecks, AListTemplateMeasuresEverything) {
  Document document;
  auto& page = document.pages.emplace_back();
  page.paragraphs.push_back(ListItem(90, 0));  // CL 90
  page.paragraphs.push_back(ListItem(90, 0));
  EXPECT_TRUE(BodyOk(document));
  document.pages[0].paragraphs[1] = ListItem(95, 0);  // 5 pt off the list's column
  EXPECT_FALSE(BodyOk(document));
}

layout::Image Picture(double top, double height, double left = 72, double width = 400) {
  layout::Image picture;
  picture.format = "png";
  picture.encoded_bytes = {1, 2, 3};
  picture.left = left;
  picture.top = top;
  picture.width = width;
  picture.height = height;
  return picture;
}

// The page starts with the body line at 100 and the "Below." line at 500, so a picture from 150 to
// 450 has text on both sides.
TEST(UntaggedChecks, PicturesBetweenParagraphs) {
  const auto below = [] { return ParagraphOf({TextAt("Below.", 72, 500, 400, 10)}); };
  struct Case {
    const char* name;
    std::function<void(layout::Page&)> change;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"between two paragraphs", [&](layout::Page& p) { p.images.push_back(Picture(150, 300)); }, true},
      {"70 % of the page tall",
       [&](layout::Page& p) {
         // The picture is 554.4 pt tall and ends at 674.4. Moving the lower paragraph and its runs
         // to 700 keeps it below the picture, so that the height alone causes the refusal.
         p.paragraphs.back().top = 700;
         for (auto& r : p.paragraphs.back().runs) r.top = 700;
         p.images.push_back(Picture(120, 0.70 * 792));
       },
       false},
      {"no text below it",
       [&](layout::Page& p) {
         // A second paragraph at 130 replaces the lower one, so the page still has two paragraphs
         // but none below the picture.
         p.paragraphs.pop_back();
         p.paragraphs.push_back(ParagraphOf({TextAt("Above.", 72, 130, 400, 10)}));
         p.images.push_back(Picture(200, 100));
       },
       false},
      {"one paragraph only",
       [&](layout::Page& p) {
         p.paragraphs.pop_back();
         p.images.push_back(Picture(150, 100));
       },
       false},
      {"30 % of the column wide", [&](layout::Page& p) { p.images.push_back(Picture(150, 300, 72, 120)); }, false},
      {"beside text", [&](layout::Page& p) { p.images.push_back(Picture(105, 300)); }, false},
      {"two stacked pictures", [&](layout::Page& p) {
         p.images.push_back(Picture(150, 100));
         p.images.push_back(Picture(260, 100));
       }, true},
      {"two overlapping pictures", [&](layout::Page& p) {
         // The first picture ends at 250, so a second one at 249 overlaps it by 1 pt; the stacked
         // pair above leaves a 10 pt gap.
         p.images.push_back(Picture(150, 100));
         p.images.push_back(Picture(249, 100));
       }, false},
  };
  for (const auto& c : cases) {
    Document document = Column({below()}, c.change);
    EXPECT_EQ(CheckUntaggedPictures(document, Orders(document)), c.ok) << c.name;
  }
}

// A grid of one cell whose column width and row height equal the table's own size, painted after
// the body line's order of 1.
layout::LayoutTable Table(double top, double height) {
  layout::LayoutTable table;
  table.left = 72;
  table.top = top;
  table.width = 400;
  table.height = height;
  table.column_widths = {400};
  table.row_heights = {height};
  table.cells.resize(1);
  table.min_paint_order = table.max_paint_order = 50;
  return table;
}

TEST(UntaggedChecks, TablesMayTouchButNotOverlap) {
  // The first table runs from 150 to 250: a second at 250 shares only the edge, one at 249
  // overlaps by 1 pt.
  for (const auto& [second_top, ok] : std::vector<std::pair<double, bool>>{{250, true}, {249, false}}) {
    Document document = Column({ParagraphOf({TextAt("Below.", 72, 500, 400, 10)})}, [&](layout::Page& page) {
      page.tables.push_back(Table(150, 100));
      page.tables.push_back(Table(second_top, 100));
    });
    EXPECT_EQ(CheckUntaggedTables(document, Orders(document)), ok) << second_top;
  }
}

// The unchanged picture passes first, and each later copy differs from it in one property, so that
// property alone explains the refusal.
TEST(UntaggedChecks, PlainPictures) {
  layout::Page page;
  EXPECT_TRUE(untagged::IsPlainPicture(Picture(100, 100), page));
  auto gif = Picture(100, 100);
  gif.format = "gif";
  EXPECT_FALSE(untagged::IsPlainPicture(gif, page));
  auto empty = Picture(100, 100);
  empty.encoded_bytes.clear();
  EXPECT_FALSE(untagged::IsPlainPicture(empty, page));
  auto faint = Picture(100, 100);
  faint.opacity = 0.0;
  EXPECT_FALSE(untagged::IsPlainPicture(faint, page));
  auto turned = Picture(100, 100);
  turned.rotation = 0.6;
  EXPECT_FALSE(untagged::IsPlainPicture(turned, page));
  auto multiplied = Picture(100, 100);
  multiplied.blend_mode = layout::kBlendMultiply;
  EXPECT_FALSE(untagged::IsPlainPicture(multiplied, page));
}

}  // namespace
}  // namespace nxpdf::docx
