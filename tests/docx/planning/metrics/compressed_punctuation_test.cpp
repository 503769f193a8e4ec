#include "docx/planning/metrics/compressed_punctuation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nxpdf::docx {
namespace {

// Every scalar a full 12 pt em wide; the expected advances are written out
// by hand: a compressed mark keeps 6 pt.
TEST(CompressFullWidthPunctuation, MarksAtTheLineStartAndSideBySideLoseTheirBlankHalf) {
  struct Case {
    const char* name;
    std::u32string text;
    bool line_start;
    std::vector<double> advances;
  };
  const Case cases[] = {
      {"a comma inside the line", U"我，们", true, {12, 12, 12}},
      {"a full stop that ends the line", U"我们。", true, {12, 12, 12}},
      {"an opening bracket that starts the line", U"「我」", true, {6, 12, 12}},
      {"an opening bracket inside the line", U"「我」", false, {12, 12, 12}},
      {"a full stop before a closing bracket", U"我。」", false, {12, 6, 12}},
      {"a comma before an opening bracket", U"我，「们", false, {12, 6, 12, 12}},
      {"two opening brackets", U"我（「们", false, {12, 12, 6, 12}},
      {"a closing and an opening bracket", U"」「", false, {6, 12}},
      {"a question mark keeps its em", U"？」", false, {12, 12}},
      {"Latin text", U"(a).", true, {12, 12, 12, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint32_t> scalars(c.text.begin(), c.text.end());
    std::vector<double> advances(scalars.size(), 12.0);
    double expected_taken = 0.0;
    for (const double a : c.advances) expected_taken += 12.0 - a;
    EXPECT_DOUBLE_EQ(CompressFullWidthPunctuation(scalars, advances, 12.0, c.line_start), expected_taken);
    EXPECT_EQ(advances, c.advances);
  }
}

TEST(CompressFullWidthPunctuation, TheSourceAndTheFaceCanKeepAMarkWide) {
  const std::vector<std::uint32_t> scalars{U'我', U'。', U'」'};
  // The source sets "。" in 6.5 pt (up to 0.55 em): compressed. In 7 pt, a
  // full em of a face with a narrow stop: kept.
  for (const auto& [source, expected] : {std::pair{6.5, 6.0}, std::pair{7.0, 12.0}}) {
    std::vector<double> advances(3, 12.0);
    const std::vector<double> source_advances{12.0, source, INFINITY};
    CompressFullWidthPunctuation(scalars, advances, 12.0, false, source_advances);
    EXPECT_EQ(advances[1], expected) << source;
  }
  // A face that already sets the stop in 5 pt keeps it so.
  std::vector<double> narrow{12.0, 5.0, 12.0};
  EXPECT_DOUBLE_EQ(CompressFullWidthPunctuation(scalars, narrow, 12.0, true), 0.0);
  EXPECT_EQ(narrow, (std::vector<double>{12.0, 5.0, 12.0}));
  // Counts that do not match change nothing.
  std::vector<double> short_list{12.0, 12.0};
  EXPECT_DOUBLE_EQ(CompressFullWidthPunctuation(scalars, short_list, 12.0, true), 0.0);
  EXPECT_EQ(short_list, (std::vector<double>{12.0, 12.0}));
}

}  // namespace
}  // namespace nxpdf::docx
