// Caption labels at the start of a line: English words in any case with a
// decimal number, the CJK figure and table characters with a decimal or CJK
// numeral. Expected numbers are read off the texts by hand.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "layout/analysis/structure/captions.h"
#include "paragraph_fixtures.h"

namespace nxpdf::layout {
namespace {

struct LabelCase {
  std::string text;
  bool found;
  std::int32_t kind = 0;
  bool cjk = false;
  std::uint64_t number = 0;
};

// Names the case by its text in test listings.
void PrintTo(const LabelCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class CaptionLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(CaptionLabelTest, ReadsLabel) {
  const LabelCase& c = GetParam();
  LineBlock block = testing::Block(c.text, 100.0, 50.0, 300.0, 1, 1);
  const std::optional<CaptionLabel> label = ParseCaptionLabel(block);
  ASSERT_EQ(label.has_value(), c.found) << c.text;
  if (!c.found) return;
  EXPECT_EQ(static_cast<int>(label->kind), c.kind) << c.text;
  EXPECT_EQ(label->is_cjk, c.cjk) << c.text;
  EXPECT_EQ(label->number, c.number) << c.text;
  EXPECT_DOUBLE_EQ(label->center_x, 200.0);
}

INSTANTIATE_TEST_SUITE_P(
    Latin, CaptionLabelTest,
    ::testing::Values(LabelCase{"FIGURE 12: Results", true, 0, false, 12}, LabelCase{"fig.3", true, 0, false, 3},
                      LabelCase{"fig 3", true, 0, false, 3}, LabelCase{"Figure 3: Overview", true, 0, false, 3},
                      LabelCase{"Table 2. Costs", true, 1, false, 2}, LabelCase{"  \xC2\xA0Table 7", true, 1, false, 7},
                      LabelCase{"table. IV", false}, LabelCase{"Figure", false}, LabelCase{"Figure: 3", false},
                      LabelCase{"figures 3", false}, LabelCase{"Tables 3", false},
                      LabelCase{"Figure 1234567890123", false},
                      LabelCase{"Figure 123456789012", true, 0, false, 123456789012ull},
                      LabelCase{"A figure 3", false}));

INSTANTIATE_TEST_SUITE_P(
    Cjk, CaptionLabelTest,
    ::testing::Values(LabelCase{"图七", true, 0, true, 7}, LabelCase{"图十二 流程", true, 0, true, 12},
                      LabelCase{"图二十", true, 0, true, 20}, LabelCase{"图二十三", true, 0, true, 23},
                      LabelCase{"图十", true, 0, true, 10}, LabelCase{"图一二", false}, LabelCase{"图三百", false},
                      LabelCase{"图三千", false}, LabelCase{"表3.1 数据", true, 1, true, 3},
                      LabelCase{"表\xE3\x80\x80" "5", true, 1, true, 5}, LabelCase{"图", false},
                      LabelCase{"图零", true, 0, true, 0}));

TEST(MatchCjkDigitTest, TakesOneDigitOrLeavesTheView) {
  std::string_view text = "九十";
  EXPECT_EQ(MatchCjkDigit(text), std::optional<std::uint32_t>(9));
  EXPECT_EQ(text, "十");
  EXPECT_EQ(MatchCjkDigit(text), std::nullopt);
  EXPECT_EQ(text, "十");
  std::string_view latin = "7";
  EXPECT_EQ(MatchCjkDigit(latin), std::nullopt);
  EXPECT_EQ(latin, "7");
}

}  // namespace
}  // namespace nxpdf::layout
