#include "docx/write/text_direction.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nxpdf::docx {
namespace {

TEST(TextDirection, LanguageTagsByPrimarySubtag) {
  struct Case {
    const char* tag;
    bool right_to_left;
  };
  const Case cases[] = {
      {"ar-EG", true}, {"HE", true},  {"he-IL", true}, {"fa", true},      {"yi", true},
      {"sd-Arab-PK", true},           {"ara", false},  {"ar_EG", false},  {"en", false},
      {"", false},     {"-ar", false}, {"a", false},   {"en-ar", false},  {"Ur", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRightToLeftLanguage(c.tag), c.right_to_left) << c.tag;
}

// Code points are written as their UTF-8 bytes: U+05D0 Hebrew alef is D7 90,
// U+0627 Arabic alef is D8 A7, U+4E2D is E4 B8 AD, U+1EE00 is F0 9E B8 80,
// U+20000 is F0 A0 80 80, U+1F600 is F0 9F 98 80, U+FEFB is EF BB BB.
TEST(TextDirection, FirstStrongCharacterDecides) {
  struct Case {
    const char* name;
    std::string text;
    int direction;
  };
  const std::vector<Case> cases = {
      {"empty", "", 0},
      {"digits and spaces", "123 456", 0},
      {"punctuation only", "(1.2) - 3%", 0},
      {"digits then Hebrew", "12 \xD7\x90", 2},
      {"Arabic word", "\xD8\xA7\xD9\x84", 2},
      {"Arabic presentation form", "\xEF\xBB\xBB", 2},
      {"Arabic mathematical letter", "\xF0\x9E\xB8\x80", 2},
      {"parenthesis then Latin", "(a", 1},
      {"Latin then Hebrew", "Hello \xD7\xA9", 1},
      {"Hebrew then Latin", "\xD7\xA9 Hello", 2},
      {"Latin-1 letter", "\xC3\x9F", 1},
      {"Han character", "\xE4\xB8\xAD", 1},
      {"supplementary ideograph", "\xF0\xA0\x80\x80", 1},
      {"emoji is neutral", "\xF0\x9F\x98\x80", 0},
      {"stray continuation byte then A", "\x80" "A", 1},
      {"byte F8 skipped", "\xF8" "A", 1},
      {"over-long A is read", "\xC1\x81", 1},
      {"truncated Hebrew ends decoding", "12\xD7", 0},
      {"truncated sequence hides later text", "\xE4\xB8", 0},
      {"lead dropped at a non-continuation byte", "\xD7" "A\xD7\x90", 1},
      {"three-byte lead cut short resumes at Hebrew", "\xE0\x80\xD7\x90", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyTextDirection(c.text), c.direction) << c.name;
}

layout::TextRun TextRunOf(std::string text, std::string language = {}) {
  layout::TextRun run;
  run.text = std::move(text);
  run.language = std::move(language);
  return run;
}

TEST(TextDirection, ParagraphTakesTheFirstRunThatDecides) {
  struct Case {
    const char* name;
    std::vector<layout::TextRun> labels;
    std::vector<layout::TextRun> body;
    bool right_to_left;
  };
  const std::vector<Case> cases = {
      {"no runs", {}, {}, false},
      {"Arabic language tag on a digit run wins over Latin", {}, {TextRunOf("12", "ar"), TextRunOf("Latin")}, true},
      {"neutral label, Latin body", {TextRunOf("1.")}, {TextRunOf("Item")}, false},
      {"neutral label, Hebrew body", {TextRunOf("1.")}, {TextRunOf("\xD7\x90")}, true},
      {"right-to-left label tag decides before a Latin body", {TextRunOf("1.", "he")}, {TextRunOf("Item")}, true},
      {"Latin label decides before a Hebrew body", {TextRunOf("a)")}, {TextRunOf("\xD7\x90")}, false},
      {"only neutral runs", {TextRunOf("-")}, {TextRunOf("42"), TextRunOf(" ")}, false},
      {"left-to-right language tag does not decide", {}, {TextRunOf("12", "en"), TextRunOf("\xD7\x90")}, true},
  };
  for (const Case& c : cases) {
    layout::Paragraph paragraph;
    paragraph.label_runs = c.labels;
    paragraph.runs = c.body;
    EXPECT_EQ(IsRightToLeftParagraph(paragraph), c.right_to_left) << c.name;
  }
}

// What a page paints from left to right, and how it reads. The expected
// texts are worked out by hand: a right-to-left word reads from its rightmost
// letter, digits and Latin words read as painted, and a bracket that stands
// on the left of a right-to-left phrase is its closing one.
TEST(TextDirection, VisualTextReadsInLogicalOrder) {
  struct Case {
    const char* name;
    std::string visual;
    bool right_to_left;
    std::string logical;
  };
  const std::vector<Case> cases = {
      {"Hebrew words", "םלוע םולש", true, "שלום עולם"},
      {"Arabic presentation forms", "ﺔﻴﺑﺮﻌﻟا عاﻮﻧا", true, "اﻧﻮاع اﻟﻌﺮﺑﻴﺔ"},
      {"a year keeps its digits", "2024 תנש", true, "שנת 2024"},
      {"brackets swap sides", "(םולש)", true, "(שלום)"},
      {"a Latin word keeps its letters", "PDF ץבוק", true, "קובץ PDF"},
      // Shaping engines paint a mark before its base letter; in reading
      // order the mark follows its letter: U+062D U+064E U+0628.
      {"a mark follows its letter", "\xD8\xA8\xD9\x8E\xD8\xAD", true, "\xD8\xAD\xD9\x8E\xD8\xA8"},
      {"Hebrew inside a Latin sentence", "see םולש now", false, "see שלום now"},
      {"Latin only is unchanged", "plain text", false, "plain text"},
      {"empty", "", true, ""},
      {"bytes that are no UTF-8 come back as they are", "\xFF\xD7", true, "\xFF\xD7"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisualToLogicalText(c.visual, c.right_to_left), c.logical) << c.name;
}

TEST(TextDirection, RightToLeftTextAnywhere) {
  EXPECT_TRUE(HasRightToLeftText("Hello \xD7\xA9"));
  EXPECT_TRUE(HasRightToLeftText("12 \xEF\xBB\xBB"));
  EXPECT_FALSE(HasRightToLeftText("Hello (12)"));
  EXPECT_FALSE(HasRightToLeftText("12\xD7"));  // cut short: not a letter
}

// How the writer shows the run's text: turned, or as it is held.
std::string Shown(const layout::TextRun& run, const std::string& text) {
  return PaintedTextInReadingOrder(run, text).value_or(text);
}

// A piece of a run whose glyphs a content stream painted.
NaturalTextRun Piece(std::string text, NaturalRunKind kind = NaturalRunKind::kText) {
  layout::TextRun run;
  run.text = text;
  run.source_geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  NaturalTextRun piece = MakeNaturalTextRun(run, text, 0.0, false);
  piece.kind = kind;
  return piece;
}

// A line's pieces as painted, left to right, and as Word must read them.
// Pieces move as wholes: their widths and fits are theirs.
TEST(TextDirection, LinePiecesInReadingOrder) {
  struct Case {
    const char* name;
    std::vector<NaturalTextRun> visual;
    bool right_to_left;
    std::optional<std::vector<std::string>> reading;
  };
  NaturalTextRun picture = Piece("", NaturalRunKind::kInlinePicture);
  NaturalTextRun tab = Piece("", NaturalRunKind::kPlainTab);
  NaturalTextRun split = Piece("םולש");
  split.split_offsets = {2};
  // The space a line compiler adds to join a line to the next one.
  NaturalTextRun joining = Piece(" ");
  joining.source_slice.match = layout::SourceTextMatch::WhiteSpaceOnly;
  const std::vector<Case> cases = {
      {"two Hebrew words", {Piece("םלוע"), Piece(" "), Piece("םולש")}, true,
       std::vector<std::string>{"שלום", " ", "עולם"}},
      {"a number stays after its word", {Piece("2024"), Piece(" "), Piece("תנש")}, true,
       std::vector<std::string>{"שנת", " ", "2024"}},
      {"Latin words keep their order", {Piece("PDF"), Piece(" "), Piece("Word"), Piece(" "), Piece("ץבוק")}, true,
       std::vector<std::string>{"קובץ", " ", "PDF", " ", "Word"}},
      {"Hebrew words inside a Latin line",
       {Piece("see"), Piece(" "), Piece("םלוע"), Piece(" "), Piece("םולש"), Piece(" "), Piece("now")}, false,
       std::vector<std::string>{"see", " ", "שלום", " ", "עולם", " ", "now"}},
      {"a picture between two words", {Piece("םלוע"), picture, Piece("םולש")}, true,
       std::vector<std::string>{"שלום", "", "עולם"}},
      {"the joining space still ends the line", {Piece("םלוע"), Piece(" "), Piece("םולש"), joining}, true,
       std::vector<std::string>{"שלום", " ", "עולם", " "}},
      {"no right-to-left text", {Piece("plain"), Piece(" "), Piece("text")}, true, std::nullopt},
      // A tab's stop is measured from the line's start: the stretches keep
      // their places, each word still reads as written.
      {"a tab keeps the stretches as painted", {Piece("םלוע"), tab, Piece("םולש")}, true,
       std::vector<std::string>{"עולם", "", "שלום"}},
      {"each stretch between tabs is read on its own",
       {Piece("םלוע"), Piece(" "), Piece("םולש"), tab, Piece("PDF")}, false,
       std::vector<std::string>{"שלום", " ", "עולם", "", "PDF"}},
      {"a piece cut between width runs keeps the line", {split, Piece(" "), Piece("םלוע")}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::vector<NaturalTextRun>> reading = LineInReadingOrder(c.visual, c.right_to_left);
    ASSERT_EQ(reading.has_value(), c.reading.has_value()) << c.name;
    if (!reading) continue;
    std::vector<std::string> texts;
    for (const NaturalTextRun& piece : *reading) texts.push_back(piece.text);
    EXPECT_EQ(texts, *c.reading) << c.name;
  }
}

// Text an author gave as ActualText, and an annotation's contents, which no
// content stream painted, are already in reading order: the piece moves,
// its text stays.
TEST(TextDirection, TextThatWasNotPaintedIsNotTurned) {
  layout::TextRun authored;
  authored.text = "אבג";
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->actual_text = true;
  authored.source_geometry = geometry;
  layout::TextRun contents;
  contents.text = "אבג";
  for (const layout::TextRun& run : {authored, contents}) {
    const std::vector<NaturalTextRun> visual = {MakeNaturalTextRun(run, "אבג", 0.0, false), Piece(" "),
                                                Piece("הד")};
    const std::optional<std::vector<NaturalTextRun>> reading = LineInReadingOrder(visual, true);
    ASSERT_TRUE(reading.has_value());
    ASSERT_EQ(reading->size(), 3u);
    EXPECT_EQ((*reading)[0].text, "דה");
    EXPECT_EQ((*reading)[2].text, "אבג");
    EXPECT_EQ(Shown(run, "אבג"), "אבג");
  }
  EXPECT_EQ(Shown(TextRunOf(Piece("גבא")), "גבא"), "אבג");
}

// A run whose glyphs were painted left to right, each with its text.
layout::TextRun PaintedRun(const std::vector<std::string>& glyph_texts) {
  auto sequence = std::make_shared<layout::TextRun::SourceGlyphSequence>();
  layout::TextRun run;
  double x = 100.0;
  for (const std::string& text : glyph_texts) {
    layout::SourceGlyph glyph;
    glyph.unicode = text;
    glyph.x = x;
    x += 6.0;
    sequence->glyphs.push_back(glyph);
    run.text += text;
  }
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->baseline_direction = {1.0, 0.0};
  geometry->glyph_sequences.push_back(sequence);
  run.source_geometry = geometry;
  return run;
}

// A glyph's own text is in reading order already: the lam-alef ligature
// stands for lam then alef (U+0644 U+0627), and a ToUnicode map may give one
// glyph a whole word. The glyphs move, their texts stay; reversing the
// characters would read "salaam" as "saalim".
TEST(TextDirection, AGlyphsOwnTextKeepsItsOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> glyphs;  // as painted, left to right
    std::string text;                 // the run's text, or the stretch of it shown
    std::string reading;
    std::string run_text = "";  // when not the glyphs' texts one after the other
  };
  const std::vector<Case> cases = {
      {"a ligature inside a word", {"م", "لا", "س"}, "ملاس", "سلام"},
      {"a word on one glyph, the others without text", {"", "حَبيبي", ""}, "حَبيبي", "حَبيبي"},
      {"brackets about a ligature", {"(", "لا", ")"}, "(لا)", "(لا)"},
      {"a space between joined pieces", {"م", "لا", "س", "ب"}, "ملاس ب", "ب سلام", "ملاس ب"},
      {"a stretch of the run", {"ب", " ", "م", "لا", "س"}, "ملاس", "سلام"},
      {"one character a glyph, as before", {"م", "ا", "ل", "س"}, "مالس", "سلام"},
      {"a word on one glyph beside left-to-right words", {"H", "i", " ", "حَبيبي"}, "Hi حَبيبي", "Hi حَبيبي"},
      {"a ligature in a word beside a left-to-right word", {"O", "K", " ", "م", "لا", "س"}, "OK ملاس", "OK سلام"},
      {"a glyph whose text runs on into a Latin word", {"حَبيبي h", "a", "b", "i", "b", "i"}, "حَبيبي habibi",
       "حَبيبي habibi"},
  };
  for (const Case& c : cases) {
    layout::TextRun run = PaintedRun(c.glyphs);
    if (!c.run_text.empty()) run.text = c.run_text;
    EXPECT_EQ(Shown(run, c.text), c.reading) << c.name;
  }
}

// Two glyphs of one string: painted forwards along the baseline they come
// in visual order and are turned; painted backwards (a string kerned back,
// or advances that point back) they already read in order. Turned text is
// measured along its own baseline.
TEST(TextDirection, StringsPaintedBackwardsAlreadyRead) {
  struct Case {
    const char* name;
    double first_x;
    double second_x;
    std::array<double, 2> baseline;
    std::string text;
  };
  const Case cases[] = {
      {"painted forwards", 100.0, 110.0, {1.0, 0.0}, "בא"},
      {"kerned back", 110.0, 100.0, {1.0, 0.0}, "אב"},
      {"turned half round, painted forwards", 110.0, 100.0, {-1.0, 0.0}, "בא"},
      {"no baseline: the page's left to right", 100.0, 110.0, {0.0, 0.0}, "בא"},
  };
  for (const Case& c : cases) {
    auto sequence = std::make_shared<layout::TextRun::SourceGlyphSequence>();
    sequence->glyphs.resize(2);
    sequence->glyphs[0].x = c.first_x;
    sequence->glyphs[1].x = c.second_x;
    auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
    geometry->baseline_direction = c.baseline;
    geometry->glyph_sequences.push_back(sequence);
    layout::TextRun run;
    run.source_geometry = geometry;
    EXPECT_EQ(Shown(run, "אב"), c.text) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx
