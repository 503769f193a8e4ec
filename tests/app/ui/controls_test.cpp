#include "ui/controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "duilib/manager.h"
#include "duilib/window.h"
#include "ui_image.h"

namespace pdf::ui {
namespace {

using DuiLib::DWORD;
using DuiLib::RECT;
using test::Image;
using test::kAccent;
using test::kWhite;

// The icon's design square is the largest square of the control, centred;
// the outline and pen (2.4 units, 1.2 each side) reach from design x 10.8
// to 51.2 and y 3.8 to 61.2. In a 60 by 46 area the square is 46 px at
// offset (7, 0), scale 46/64: ink from x 14.76 to 43.80 and y 2.73 to 43.99.
TEST(PdfDocumentIcon, FillsTheLargestCentredSquare) {
  struct Case {
    int width, height;
    RECT ink;
  };
  const Case cases[] = {
      {60, 46, {14, 2, 44, 44}},
      {46, 60, {7, 9, 37, 51}},    // square at (0, 7)
      {64, 64, {10, 3, 52, 62}},  // scale 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Image image(c.width + 20, c.height + 20);
    PdfDocumentIcon icon;
    image.Paint(icon, RECT{10, 10, 10 + c.width, 10 + c.height});
    RECT expected = c.ink;
    DuiLib::OffsetRect(&expected, 10, 10);
    EXPECT_EQ(image.InkBox(), expected);
  }
}

TEST(PdfDocumentIcon, PaintsOutlineFillAndLinesInTheirColours) {
  Image image(60, 46);
  PdfDocumentIcon icon;
  image.Paint(icon, RECT{0, 0, 60, 46});
  // The left edge (design x 12) is pen from x 14.76 to 16.49: pixel 15 is
  // covered whole.
  EXPECT_EQ(image.At(15, 25), kAccent);
  // Design (32, 21.6) lies inside the page, away from every line.
  EXPECT_EQ(image.At(30, 15), 0xFFE8F2FFu);
  // The middle text line (design y 37) covers y 25.73 to 27.45.
  EXPECT_EQ(image.At(28, 26), kAccent);
  // The folded corner is cut away: design (48, 7.6) is outside the page.
  EXPECT_EQ(image.At(41, 5), kWhite);
  // The bottom edge (design y 60) covers y 42.26 to 43.99, and nothing is
  // drawn in the two rows below it.
  EXPECT_NE(image.At(30, 43), kWhite);
  EXPECT_EQ(image.At(30, 44), kWhite);
  EXPECT_EQ(image.At(30, 45), kWhite);
}

TEST(PdfProgress, FillsValuePercentOfTheWidth) {
  constexpr DWORD kTrack = 0xFFE1E7EF;
  struct Case {
    int value, min, max;
    int filledTo;  // first x of the track after the bar, from 10
  };
  // 250 px wide: 37 % is 92.5, rounded down to 92.
  const Case cases[] = {
      {37, 0, 100, 102}, {0, 0, 100, 10}, {100, 0, 100, 260}, {1, 0, 100, 12},
      {37, 20, 60, 102},   // a percent whatever min and max say
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Image image(270, 10);
    PdfProgress progress;
    progress.SetBkColor(kTrack);
    progress.SetMinValue(c.min);
    progress.SetMaxValue(c.max);
    progress.SetValue(c.value);
    image.Paint(progress, RECT{10, 0, 260, 10});
    if (c.filledTo > 10) {
      EXPECT_EQ(image.At(10, 5), kAccent);
      EXPECT_EQ(image.At(c.filledTo - 1, 5), kAccent);
    }
    if (c.filledTo < 260) {
      EXPECT_EQ(image.At(c.filledTo, 5), kTrack);
      EXPECT_EQ(image.At(259, 5), kTrack);
    }
    EXPECT_EQ(image.At(9, 5), kWhite);
    EXPECT_EQ(image.At(260, 5), kWhite);
  }
}

TEST(ControlTags, SkinsMakeTheApplicationsControls) {
  RegisterControlTags();
  DuiLib::CPaintManagerUI manager;
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.CreateFromString(
      R"(<Window size="400,200">
           <VerticalLayout>
             <PdfDocumentIcon name="logo" width="46" height="46"/>
             <PdfProgress name="progress" min="0" max="100" value="37" height="8" bkcolor="#FFE1E7EF"/>
             <PdfFileListHeader name="header" height="36" bkcolor="#FFF7F9FC"/>
           </VerticalLayout>
         </Window>)",
      nullptr, &manager);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(manager.AttachDialog(root));
  EXPECT_NE(dynamic_cast<PdfDocumentIcon*>(manager.FindControl(u"logo")), nullptr);
  auto* progress = dynamic_cast<PdfProgress*>(manager.FindControl(u"progress"));
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->GetValue(), 37);
  EXPECT_EQ(progress->GetBkColor(), 0xFFE1E7EFu);
  auto* header = dynamic_cast<FileQueueColumns*>(manager.FindControl(u"header"));
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(header->IsHeader());
  EXPECT_EQ(header->GetBkColor(), 0xFFF7F9FCu);
  EXPECT_NE(manager.FindControl(u"file_header_status"), nullptr);
}

}  // namespace
}  // namespace pdf::ui
