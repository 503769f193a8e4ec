/*
 * Checks direction detection at three levels: a language tag, a UTF-8 string, and a paragraph made
 * of runs. The paragraph test combines the other two ideas, since a run can decide by its tag or
 * by its text. Expected results sit in tables, and a failure prints the tag or name of its row.
 */
#include "docx/writer/text_direction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nxpdf::docx {
namespace {

// A tag counts as right-to-left when the part before its first hyphen matches a code in full,
// whatever its case. So "ara" does not pass as "ar", the underscore in "ar_EG" does not end the
// subtag, and "en-ar" is judged by "en".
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
    // 0 means no strong character was found, 1 is left-to-right and 2 is right-to-left.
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
  // When a byte cannot continue the current sequence, decoding restarts at that byte: in E0 80 D7
  // 90 the D7 breaks off E0 and then starts alef, giving 2. C1 81 decodes to (1 << 6) | 1 = 0x41,
  // the letter A.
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
    // Label runs are consulted before body runs. A tag settles the matter only when it is
    // right-to-left: for "12" tagged "en" the search moves on to the Hebrew run, so the result is
    // true.
    EXPECT_EQ(IsRightToLeftParagraph(paragraph), c.right_to_left) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx
