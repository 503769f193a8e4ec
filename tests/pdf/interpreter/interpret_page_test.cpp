// Page interpretation: joined content, limits, and what the page input
// carries besides content (annotation visuals and texts, attachments, links).
#include "pdf/interpreter/interpret_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "pdf/interpreter/interpreter_fixture.h"

namespace nxpdf::test {
namespace {

class NamingPolicy : public pdf::FontResourcePolicy {
 public:
  std::string MapFontFamily(std::string_view pdf_font_name, std::string_view) const override {
    return "Word " + std::string(pdf_font_name);
  }
  core::Result<void> PrepareFont(pdf::FontResource&) override { return core::MakeValueResult(); }
};

pdf::PageInput PageWith(std::vector<std::string> streams) {
  pdf::PageInput input;
  for (const std::string& stream : streams) input.content_streams.push_back(Bytes(stream));
  return input;
}

TEST(InterpretPage, JoinsStreamsWithALineFeed) {
  NamingPolicy policy;
  // Without the separator "cm" and "q" would read as one keyword "cmq".
  pdf::PageInput input = PageWith({"2 0 0 2 0 0 cm", "q 0 0 10 10 re f Q"});
  core::Result<layout::Page> page = pdf::InterpretPage(input, policy);
  ASSERT_TRUE(page) << page.message();
  ASSERT_EQ(page->shapes.size(), 1u);
  EXPECT_EQ(page->shapes[0].width, 20.0);
}

TEST(InterpretPage, AnnotationAppearancesStartFromThePageState) {
  NamingPolicy policy;
  // The page content leaves a flip, a scale, a clip and a colour behind, as
  // some producers do; its own streams still share that state.
  pdf::PageInput input = PageWith({"1 0 0 -1 0 792 cm .5 0 0 .5 0 0 cm 0 0 100 100 re W n 1 0 0 rg",
                                   "0 0 10 10 re f",
                                   "q 1 0 0 1 200 300 cm 0 0 20 10 re f Q"});
  input.annotation_streams = 1;
  core::Result<layout::Page> page = pdf::InterpretPage(input, policy);
  ASSERT_TRUE(page) << page.message();
  ASSERT_EQ(page->shapes.size(), 2u);
  const layout::Shape& own = page->shapes[0];
  EXPECT_EQ(own.left, 0.0);
  EXPECT_EQ(own.top, 0.0);  // flipped, at the top of the page
  EXPECT_EQ(own.width, 5.0);
  EXPECT_EQ(own.fill_rgb, (layout::Rgb{255, 0, 0}));
  // The appearance: (200, 300) to (220, 310) in page space, in black.
  const layout::Shape& visual = page->shapes[1];
  EXPECT_EQ(visual.left, 200.0);
  EXPECT_EQ(visual.top, 792.0 - 310.0);
  EXPECT_EQ(visual.width, 20.0);
  EXPECT_EQ(visual.height, 10.0);
  EXPECT_EQ(visual.fill_rgb, (layout::Rgb{0, 0, 0}));
}

TEST(InterpretPage, StartsFromThePageMatrixAndClipsToThePage) {
  NamingPolicy policy;
  pdf::PageInput input = PageWith({"0 0 100 100 re f"});
  input.width = 300;
  input.height = 400;
  input.page_matrix = {1, 0, 0, 1, -50, 0};  // a crop box starting at x 50
  core::Result<layout::Page> page = pdf::InterpretPage(input, policy);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->shapes.size(), 1u);
  EXPECT_EQ(page->shapes[0].left, 0.0);  // cut at the page's left edge
  EXPECT_EQ(page->shapes[0].width, 50.0);
  EXPECT_EQ(page->shapes[0].top, 300.0);
  EXPECT_EQ(page->width, 300.0);
}

TEST(InterpretPage, ContentFailuresFailThePage) {
  NamingPolicy policy;
  struct Case {
    const char* name;
    pdf::PageInput input;
    core::ErrorCode code;
    std::string message;
  };
  std::string many;
  for (int i = 0; i < 257; ++i) many += "1 ";
  Case cases[] = {
      {"joined size above the decoded limit", PageWith({"1 0 d", "2 0 d"}), core::LimitExceeded,
       "Combined PDF page content exceeds the decoded stream limit"},
      {"too many operands", PageWith({many + "w"}), core::LimitExceeded, "PDF content operator has too many operands"},
  };
  cases[0].input.decoded_stream_limit = 10;  // two streams of 5 bytes join to 12
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::Result<layout::Page> page = pdf::InterpretPage(c.input, policy);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.code(), c.code);
    EXPECT_EQ(page.message(), c.message);
  }
  pdf::PageInput fits = PageWith({"1 0 d", "2 0 d"});
  fits.decoded_stream_limit = 12;
  EXPECT_TRUE(pdf::InterpretPage(fits, policy));
}

TEST(InterpretPage, CancelFlagReachesTheInterpreter) {
  NamingPolicy policy;
  std::atomic<bool> cancel{true};
  pdf::PageInput input = PageWith({"0 0 1 1 re f"});
  input.cancel_flag = &cancel;
  core::Result<layout::Page> page = pdf::InterpretPage(input, policy);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.code(), core::Cancelled);
}

TEST(InterpretPage, WarningsOccurOnceInTheFinishedPage) {
  NamingPolicy policy;
  core::Result<layout::Page> page = pdf::InterpretPage(PageWith({"EMC EMC /Q BMC"}), policy);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->warnings, (std::vector<std::string>{"Ignoring unmatched PDF marked-content end operator",
                                                      "Ignoring unterminated PDF marked-content sequence"}));
}

TEST(InterpretPage, AnnotationVisualsTextsAttachmentsAndLinksWithoutContent) {
  NamingPolicy policy;
  pdf::PageInput input;
  pdf::AnnotationShape highlight;
  highlight.kind = pdf::AnnotationShapeKind::kHighlight;
  highlight.subpaths = {{{10, 20}, {30, 20}, {30, 40}}, {{5, 5}}};
  highlight.stroke_color = {255, 255, 0};
  highlight.opacity = 0.5;
  highlight.flag_first = false;
  highlight.name = "hl";
  input.shapes.push_back(highlight);
  pdf::AnnotationShape single;
  single.subpaths = {{{1, 1}}};
  input.shapes.push_back(single);

  pdf::AnnotationTextItem note;
  note.x = 10;
  note.y = 20;
  note.width = 100;
  note.height = 6;
  note.font_size = 0;
  note.text = "note";
  note.font_resource = "Helv";
  note.insets = {1, 2, 3, 4};
  note.bold = true;
  note.line_height = {5, 9.0};
  note.comment = "field";
  pdf::RichTextSpan piece;
  piece.text = "rich";
  piece.style.font_family = "Courier";
  piece.style.text_align = 7;
  note.rich_text = {piece, pdf::RichTextSpan{}};
  input.text_items.push_back(note);
  pdf::AnnotationTextItem tall = note;
  tall.height = 60;
  tall.rich_text.clear();
  input.text_items.push_back(tall);
  pdf::AnnotationTextItem tiny = tall;
  tiny.height = 0.6;
  input.text_items.push_back(tiny);

  input.attachments.push_back(pdf::PageAttachment{{1, 2, 3}, "a.txt", "text/plain", "", 1, 2, 3, 4});
  pdf::PageLink to_page;
  to_page.target_page = 0;
  pdf::PageLink named;
  named.target_bookmark = "chapter";
  named.target_page = 4;
  input.links = {to_page, named, pdf::PageLink{}};

  core::Result<layout::Page> page = pdf::InterpretPage(input, policy);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->shapes.size(), 1u);
  const layout::Shape& shape = page->shapes[0];
  EXPECT_EQ(shape.paint_order, 1u);
  EXPECT_EQ(shape.fills, 1);
  EXPECT_EQ(shape.strokes, 0);
  EXPECT_EQ(shape.fill_rgb, (layout::Rgb{255, 255, 0}));
  EXPECT_EQ(shape.fill_alpha, 0.5);
  EXPECT_EQ(shape.annotation_visual, 1);
  EXPECT_EQ(shape.line_cap, 0u);
  EXPECT_EQ(shape.line_join, 1u);
  EXPECT_EQ(shape.path.size(), 4u);  // three points and a close
  EXPECT_EQ((std::array<double, 4>{shape.left, shape.top, shape.width, shape.height}),
            (std::array<double, 4>{10, 20, 20, 20}));

  ASSERT_EQ(page->text_runs.size(), 3u);
  const layout::TextRun& run = page->text_runs[0];
  EXPECT_EQ(run.font_size, 5.0);
  EXPECT_EQ(page->text_runs[1].font_size, 10.0);
  EXPECT_EQ(page->text_runs[2].font_size, 1.0);
  EXPECT_EQ(run.font_family, "Word Helv");
  EXPECT_EQ(run.bold, 1);
  EXPECT_EQ(run.is_annotation_text, 1);
  EXPECT_EQ(run.container_description, "field");
  EXPECT_EQ(run.container_insets, (std::array<double, 4>{1, 4, 3, 2}));
  EXPECT_EQ(run.paragraph_format.line_rule, 0);
  EXPECT_EQ(run.paragraph_format.line_value, 0.0);
  ASSERT_EQ(run.rich_text_spans.size(), 1u);
  EXPECT_EQ(run.rich_text_spans[0].font_family, "Word Courier");
  EXPECT_EQ(run.rich_text_spans[0].alignment, 0);
  EXPECT_EQ(run.rich_text_spans[0].font_size, 5.0);
  EXPECT_EQ(run.paint_order, 2u);

  ASSERT_EQ(page->attachments.size(), 1u);
  EXPECT_EQ(page->attachments[0].paint_order, 5u);
  ASSERT_EQ(page->link_regions.size(), 3u);
  EXPECT_EQ(page->link_regions[0].target, "nxpdf_page_1");
  EXPECT_EQ(page->link_regions[1].target, "chapter");
  EXPECT_EQ(page->link_regions[2].target, "");
  EXPECT_EQ(page->link_regions[2].paint_order, 8u);
  EXPECT_EQ(page->next_paint_order, 9u);
}

TEST(InterpretPage, AnnotationShapesSkipPointsThatAreNotFinite) {
  NamingPolicy policy;
  pdf::PageInput input;
  pdf::AnnotationShape line;
  line.kind = pdf::AnnotationShapeKind::kPolyLine;  // open
  line.subpaths = {{{NAN, 0}, {1, 2}, {3, INFINITY}, {4, 6}}};
  input.shapes.push_back(line);
  core::Result<layout::Page> page = pdf::InterpretPage(input, policy);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->shapes.size(), 1u);
  const layout::Shape& shape = page->shapes[0];
  // The first kept point stays a line to; nothing closes an open kind.
  ASSERT_EQ(shape.path.size(), 2u);
  EXPECT_EQ(shape.path[0].kind, layout::kLineTo);
  EXPECT_EQ(shape.path[1].kind, layout::kLineTo);
  EXPECT_EQ((std::array<double, 4>{shape.left, shape.top, shape.width, shape.height}),
            (std::array<double, 4>{1, 2, 3, 4}));
  EXPECT_EQ(shape.strokes, 1);
  EXPECT_EQ(shape.fills, 0);
}

// A scanned page: one picture from (100, 92) to (500, 292) in layout space,
// as a scanner or an OCR tool writes it, and text in the fonts below.
pdf::PageInput ScannedPage(const std::string& content) {
  pdf::PageInput input = PageWith({content});
  pdf::FontResource& font = input.resources.fonts["F1"];
  font.family_name = "Liberation Serif";
  font.pdf_font_name = "Test Serif";
  font.widths = {{'A', 500}, {'B', 600}, {'C', 700}};
  pdf::ImageResource& picture = input.resources.images["Im1"];
  picture.image.encoded_bytes = {0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9};  // never decoded here
  picture.image.extension = "jpg";
  picture.image.media_type = "image/jpeg";
  picture.width = 4;
  picture.height = 2;
  return input;
}

// Invisible glyphs are kept only where they are the text of a picture: over
// it, with no visible text saying the same in the same place.
TEST(InterpretPage, InvisibleTextIsKeptOnlyAsThePicturesText) {
  const std::string picture = "q 400 0 0 200 100 500 cm /Im1 Do Q ";
  // "AB" at size 20 from (150, 600): layout box 150..172 by 175.6..195.6.
  const std::string invisible = "BT 3 Tr /F1 20 Tf 1 0 0 1 150 600 Tm (AB) Tj ET ";
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> texts;  // the page's runs, in order
    std::vector<int> filled;         // has_fill of each
  };
  const Case cases[] = {
      {"alone over the picture", picture + invisible, {"AB"}, {0}},
      {"clip-only mode", picture + "BT 7 Tr /F1 20 Tf 1 0 0 1 150 600 Tm (AB) Tj ET", {"AB"}, {0}},
      {"picture painted over the text", invisible + picture, {"AB"}, {0}},
      {"visible copy in the same place", picture + invisible + "BT 0 Tr /F1 20 Tf 1 0 0 1 151 600 Tm (AB) Tj ET",
       {"AB"}, {1}},
      {"visible copy shown first", picture + "BT /F1 20 Tf 1 0 0 1 150 601 Tm (AB) Tj ET " + invisible, {"AB"}, {1}},
      {"visible text elsewhere", picture + "BT /F1 20 Tf 1 0 0 1 150 40 Tm (C) Tj ET " + invisible, {"C", "AB"},
       {1, 0}},
      {"beside the picture", picture + "BT 3 Tr /F1 20 Tf 1 0 0 1 20 600 Tm (AB) Tj ET", {}, {}},
      // Only a corner of "AB" (x 150..172) lies on a picture ending at 160.
      {"mostly off the picture", "q 60 0 0 200 100 500 cm /Im1 Do Q " + invisible, {}, {}},
      {"no picture at all", invisible, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NamingPolicy policy;
    core::Result<layout::Page> page = pdf::InterpretPage(ScannedPage(c.content), policy);
    ASSERT_TRUE(page) << page.message();
    ASSERT_EQ(page->text_runs.size(), c.texts.size());
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      const layout::TextRun& run = page->text_runs[i];
      EXPECT_EQ(run.text, c.texts[i]);
      EXPECT_EQ(run.has_fill, c.filled[i]);
      EXPECT_EQ(run.has_stroke, 0);
    }
    EXPECT_EQ(page->images.size(), c.content.find("/Im1 Do") == std::string::npos ? 0u : 1u);
  }
}

// The kept text goes just beneath the picture it lies over, whatever the
// order it was shown in, so a reader that ignores invisible ink still shows
// the picture; everything else keeps its order.
TEST(InterpretPage, KeptPictureTextGoesBeneathItsPicture) {
  NamingPolicy policy;
  const std::string content =
      "0 0 10 10 re f "                                              // 1
      "q 400 0 0 200 100 500 cm /Im1 Do Q "                          // 2
      "BT 3 Tr /F1 20 Tf 1 0 0 1 150 600 Tm (AB) Tj ET "             // kept
      "20 20 10 10 re f "                                            // 3
      "q 400 0 0 100 100 550 cm /Im1 Do Q "                          // 4, over the text
      "BT 3 Tr /F1 20 Tf 1 0 0 1 150 520 Tm (C) Tj ET "              // kept, under 2 only
      "BT 0 Tr /F1 20 Tf 1 0 0 1 300 40 Tm (B) Tj ET";               // 5
  core::Result<layout::Page> page = pdf::InterpretPage(ScannedPage(content), policy);
  ASSERT_TRUE(page) << page.message();
  ASSERT_EQ(page->shapes.size(), 2u);
  ASSERT_EQ(page->images.size(), 2u);
  ASSERT_EQ(page->text_runs.size(), 3u);
  // Worked out by hand: "C" lies over the first picture only and goes just
  // beneath it (2); "AB" lies over both and goes beneath the second (4).
  EXPECT_EQ(page->shapes[0].paint_order, 1u);
  EXPECT_EQ(page->images[0].paint_order, 3u);
  EXPECT_EQ(page->shapes[1].paint_order, 4u);
  EXPECT_EQ(page->images[1].paint_order, 6u);
  EXPECT_EQ(page->text_runs[0].text, "B");
  EXPECT_EQ(page->text_runs[0].paint_order, 7u);
  EXPECT_EQ(page->text_runs[1].text, "C");
  EXPECT_EQ(page->text_runs[1].paint_order, 2u);
  EXPECT_EQ(page->text_runs[2].text, "AB");
  EXPECT_EQ(page->text_runs[2].paint_order, 5u);
  EXPECT_EQ(page->next_paint_order, 8u);
}

}  // namespace
}  // namespace nxpdf::test
