// Includes only the font-metrics header: it must compile on its own.
#include "records/font_metrics.h"

#include <gtest/gtest.h>

namespace nxpdf::pdf {
namespace {

// Metrics travel as one value from font resources to text runs.
TEST(WordFontMetricsRecord, CopiesCompareEqualAndUnmeasuredValuesAreAbsent) {
  WordFontMetrics metrics;
  EXPECT_FALSE(metrics.ascent || metrics.descent || metrics.line_ascent || metrics.line_descent ||
               metrics.line_height);
  EXPECT_EQ(metrics.space_advance, 0.0);
  metrics.ascent = 0.9;
  metrics.space_advance = 0.25;
  const WordFontMetrics copy = metrics;
  EXPECT_EQ(copy, metrics);
  EXPECT_NE(copy, WordFontMetrics{});
}

}  // namespace
}  // namespace nxpdf::pdf
