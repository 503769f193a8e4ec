// Word font faces: the order of face keys, which runs count as plainly
// measurable, and what the pass records per run. Orders and code points
// were worked out by hand from the byte values of the names and the UTF-8
// forms.
#include "docx/fonts/word_font_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace nxpdf::docx {
namespace {

TEST(WordFontFacesTest, FaceKeysSortAsHandOrdered) {
  // size, italic, bold, family
  const std::vector<WordFaceKey> sorted = {
      {20.0, 0, 1, "Arial"},
      {9.0, 0, 0, "Arial Black"},  // a proper prefix sorts first
      {12.0, 0, 0, "SimSun"},
      {8.0, 1, 0, "SimSun"},   // italic after regular
      {10.0, 0, 1, "SimSun"},  // bold after italic
      {10.5, 0, 1, "SimSun"},
      {6.0, 1, 1, "SimSun"},
      {12.0, 0, 0, "Times"},
      {12.0, 0, 0, "Zeta"},   // 'Z' 0x5A
      {12.0, 0, 0, "times"},  // 't' 0x74
      {12.0, 0, 0, "\xC3\x84rial"},  // 0xC3: bytes compare unsigned
  };
  std::vector<std::vector<WordFaceKey>> inputs;
  inputs.emplace_back(sorted.rbegin(), sorted.rend());
  std::vector<WordFaceKey> shuffled;
  for (std::size_t i : {5, 10, 0, 7, 2, 9, 4, 1, 8, 3, 6}) shuffled.push_back(sorted[i]);
  inputs.push_back(shuffled);
  for (auto keys : inputs) {
    std::stable_sort(keys.begin(), keys.end(), CompareWordFaceKeys);
    ASSERT_EQ(keys.size(), sorted.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].family, sorted[i].family) << i;
      EXPECT_EQ(keys[i].size, sorted[i].size) << i;
      EXPECT_EQ(keys[i].bold, sorted[i].bold) << i;
      EXPECT_EQ(keys[i].italic, sorted[i].italic) << i;
    }
  }
  // Compared as (size, style, family): 12 pt regular SimSun sorts after
  // 20 pt bold Arial and before 10 pt bold SimSun.
  const WordFaceKey regular{12.0, 0, 0, "SimSun"};
  EXPECT_TRUE(CompareWordFaceKeys(regular, {10.0, 0, 1, "SimSun"}));
  EXPECT_TRUE(CompareWordFaceKeys({20.0, 0, 1, "Arial"}, regular));
  EXPECT_FALSE(CompareWordFaceKeys(regular, regular));
  // A NaN size is equivalent to every size of the same face.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(CompareWordFaceKeys({nan, 0, 0, "SimSun"}, regular));
  EXPECT_FALSE(CompareWordFaceKeys(regular, {nan, 0, 0, "SimSun"}));
  EXPECT_TRUE(CompareWordFaceKeys({nan, 0, 0, "Arial"}, regular));
}

layout::TextRun PlainRun(std::string text) {
  layout::TextRun run;
  run.text = std::move(text);
  run.source_geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  return run;
}

TEST(WordFontFacesTest, MeasurablePlainRuns) {
  auto with_geometry = [](std::function<void(layout::TextRun::SourceGeometry&)> change) {
    return [change](layout::TextRun& run) {
      auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
      change(*geometry);
      run.source_geometry = geometry;
    };
  };
  struct Case {
    const char* name;
    std::string text;
    std::function<void(layout::TextRun&)> change;
    bool allow_clip;
    bool expected;
    std::vector<std::uint32_t> codes;  // appended on success
  };
  auto none = [](layout::TextRun&) {};
  const Case cases[] = {
      {"ASCII", "Ab c", none, false, true, {0x41, 0x62, 0x20, 0x63}},
      {"empty", "", none, false, false, {}},
      {"no geometry", "A", [](layout::TextRun& r) { r.source_geometry.reset(); }, false, false, {}},
      {"vertical", "A", with_geometry([](auto& g) { g.vertical = 1; }), false, false, {}},
      {"actual text", "A", with_geometry([](auto& g) { g.actual_text = 1; }), false, false, {}},
      {"clipped", "A", with_geometry([](auto& g) { g.has_clip_rectangle = 1; }), false, false, {}},
      {"clipped, allowed", "A", with_geometry([](auto& g) { g.has_clip_rectangle = 1; }), true, true, {0x41}},
      {"rotated 0.02", "A", [](layout::TextRun& r) { r.rotation = -0.02; }, false, false, {}},
      {"rotated 0.01", "A", [](layout::TextRun& r) { r.rotation = 0.01; }, false, true, {0x41}},
      {"stroked", "A", [](layout::TextRun& r) { r.has_stroke = 1; }, false, false, {}},
      {"rich spans", "A", [](layout::TextRun& r) { r.rich_text_spans.emplace_back(); }, false, false, {}},
      {"superscript", "A", [](layout::TextRun& r) { r.vertical_align = 1; }, false, false, {}},
      {"tab", "A\tB", none, false, false, {}},
      {"e acute U+00E9", "\xC3\xA9", none, false, true, {0xE9}},
      {"U+02FF", "\xCB\xBF", none, false, true, {0x2FF}},
      {"combining U+0300", "\xCC\x80", none, false, false, {}},
      {"Greek U+0370", "\xCD\xB0", none, false, true, {0x370}},
      {"Hebrew U+0590", "\xD6\x90", none, false, false, {}},
      {"Lao U+0E80", "\xE0\xBA\x80", none, false, true, {0xE80}},
      {"U+1AB0", "\xE1\xAA\xB0", none, false, false, {}},
      {"Balinese U+1B00", "\xE1\xAC\x80", none, false, true, {0x1B00}},
      {"U+1DC0", "\xE1\xB7\x80", none, false, false, {}},
      {"U+200B", "\xE2\x80\x8B", none, false, true, {0x200B}},
      {"ZWNJ U+200C", "\xE2\x80\x8C", none, false, false, {}},
      {"U+200E", "\xE2\x80\x8E", none, false, true, {0x200E}},
      {"U+20D0", "\xE2\x83\x90", none, false, false, {}},
      {"U+2100", "\xE2\x84\x80", none, false, true, {0x2100}},
      {"ideographic full stop", "\xE3\x80\x82", none, false, true, {0x3002}},
      {"U+D7FF", "\xED\x9F\xBF", none, false, true, {0xD7FF}},
      {"surrogate U+D800", "\xED\xA0\x80", none, false, false, {}},
      {"U+E000", "\xEE\x80\x80", none, false, true, {0xE000}},
      {"U+1F600", "\xF0\x9F\x98\x80", none, false, true, {0x1F600}},
      {"over-long slash", "\xC0\xAF", none, false, false, {}},
      {"over-long three bytes", "\xE0\x80\xAF", none, false, false, {}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", none, false, false, {}},
      {"cut short", "A\xE3\x80", none, false, false, {}},
      {"stray continuation", "\x80", none, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = PlainRun(c.text);
    c.change(run);
    std::vector<std::uint32_t> codes = {7};
    EXPECT_EQ(IsMeasurablePlainRun(run, c.allow_clip, codes), c.expected);
    if (c.expected) {
      std::vector<std::uint32_t> expected = {7};
      expected.insert(expected.end(), c.codes.begin(), c.codes.end());
      EXPECT_EQ(codes, expected);
    }
  }
}

}  // namespace
}  // namespace nxpdf::docx
