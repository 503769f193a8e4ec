/*
 * Checks the column arithmetic of the queue by itself, with no window or control. Each table row
 * gives a rectangle, the header and scroll bar settings and the four expected parts, and the test
 * passes them to the layout function together with a scaling function that stands for the screen's
 * DPI.
 */
#include "ui/queue_columns_layout.h"

#include <gtest/gtest.h>

namespace pdf::ui {
namespace {

using DuiLib::RECT;

int At96(int x) { return x; }
// 144 DPI, halves rounded up as the toolkit's MulDiv does: 9 becomes 14.
int At144(int x) { return (x * 3 + 1) / 2; }

// The last four rectangles are the expected results. In the 300 wide case the size part starts at
// 300 - 14 - 100 - 12 - 120 - 12 - 88 = -46, and the name part is held at zero width instead of
// ending left of its start.
struct LayoutCase {
  const char* what;
  RECT rc;
  bool header;
  int scrollBar;
  bool highDpi;
  RECT name, size, status, actions;
};

// Worked out by hand from the column rule: 14 from each edge, actions 100
// wide, 12 gaps, status 120, size 88, the name part taking the rest.
const LayoutCase kCases[] = {
    {"row 1000 wide", {0, 0, 1000, 70}, false, 0, false,
     {14, 9, 642, 61}, {654, 9, 742, 61}, {754, 9, 874, 61}, {886, 9, 986, 61}},
    {"row keeps its place", {100, 200, 1100, 270}, false, 0, false,
     {114, 209, 742, 261}, {754, 209, 842, 261}, {854, 209, 974, 261}, {986, 209, 1086, 261}},
    {"row ignores the scroll bar", {0, 0, 1000, 70}, false, 10, false,
     {14, 9, 642, 61}, {654, 9, 742, 61}, {754, 9, 874, 61}, {886, 9, 986, 61}},
    {"header full height", {0, 0, 1000, 36}, true, 0, false,
     {14, 0, 642, 36}, {654, 0, 742, 36}, {754, 0, 874, 36}, {886, 0, 986, 36}},
    {"header beside a 10 px scroll bar", {0, 0, 1000, 36}, true, 10, false,
     {14, 0, 632, 36}, {644, 0, 732, 36}, {744, 0, 864, 36}, {876, 0, 976, 36}},
    {"narrow row: only the name shrinks", {0, 0, 600, 70}, false, 0, false,
     {14, 9, 242, 61}, {254, 9, 342, 61}, {354, 9, 474, 61}, {486, 9, 586, 61}},
    {"very narrow row: the name part is empty", {0, 0, 300, 70}, false, 0, false,
     {14, 9, 14, 61}, {-46, 9, 42, 61}, {54, 9, 174, 61}, {186, 9, 286, 61}},
    {"row at 144 DPI", {0, 0, 1000, 105}, false, 0, true,
     {21, 14, 463, 91}, {481, 14, 613, 91}, {631, 14, 811, 91}, {829, 14, 979, 91}},
};

TEST(FileQueueColumnsLayout, PartsFollowTheColumnRule) {
  for (const LayoutCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // At 144 DPI each length is scaled before it is subtracted: the actions part ends at 1000 - 21
    // = 979 and starts 150 earlier, at 829.
    const auto parts = c.highDpi ? LayoutFileQueueColumns(c.rc, c.header, c.scrollBar, At144)
                                 : LayoutFileQueueColumns(c.rc, c.header, c.scrollBar, At96);
    EXPECT_EQ(parts[kNamePart], c.name);
    EXPECT_EQ(parts[kSizePart], c.size);
    EXPECT_EQ(parts[kStatusPart], c.status);
    EXPECT_EQ(parts[kActionsPart], c.actions);
  }
}

}  // namespace
}  // namespace pdf::ui
