/*
 * Checks the rows and the header of the file queue, first as single controls and then laid out and
 * painted together. The single-control tests look parts up by names that end in the row's id and
 * compare texts, colours and enabled states. The panel tests build a header above a list, give the
 * four columns strong colours, lay the panel out and read the column edges back from the painted
 * image. They call Build first, then colour the parts and lay out, and draw last.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "duilib/manager.h"
#include "ui/controls.h"
#include "ui_image.h"

namespace pdf::ui {
namespace {

using DuiLib::CControlUI;
using DuiLib::DWORD;
using DuiLib::RECT;

// Leaves selected, busy and canOpen at their defaults. The busy test relies on this: it sets busy
// alone, yet expects an empty check box and a disabled open button.
FileQueueRowData Row(std::uint64_t id) {
  FileQueueRowData data;
  data.id = id;
  data.fileName = u"报告 " + nxdesk::Utf8ToWide(std::to_string(id)) + u".pdf";
  data.sourcePath = u"/home/user/文档/报告.pdf";
  data.folder = u"/home/user/文档";
  data.sizeText = u"1.2 MB";
  data.statusText = u"等待转换";
  data.statusColor = 0xFF6E6E73;
  return data;
}

// Gives null both when no control has the name and when the control is of another type, so one
// null check covers both.
template <class T>
T* Find(CControlUI* root, std::u16string_view name) {
  CControlUI* control = root->FindSubControl(name);
  return control != nullptr ? dynamic_cast<T*>(control) : nullptr;
}

TEST(FileQueueRow, HoldsTheNamedPartsWithTheirTextsAndStates) {
  // This is the largest 64-bit unsigned value. A name built through a signed or narrower type
  // would come out different and the lookups below would fail.
  FileQueueRowData data = Row(18446744073709551615ull);
  data.selected = true;
  data.canOpen = true;
  // The row is never added to a container here, so the test owns it and must free it.
  std::unique_ptr<FileQueueColumns> row(MakeFileQueueRow(data));
  EXPECT_FALSE(row->IsHeader());
  EXPECT_EQ(row->GetName(), u"file_row_18446744073709551615");
  EXPECT_EQ(row->GetFixedHeight(), 70);
  EXPECT_EQ(row->GetBkColor(), 0xFFFFFFFFu);
  ASSERT_EQ(row->GetCount(), 4);

  auto* check = Find<DuiLib::CCheckBoxUI>(row.get(), u"check_18446744073709551615");
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->GetCheck());
  EXPECT_EQ(check->GetText(), u"✓");
  EXPECT_TRUE(check->IsEnabled());
  EXPECT_EQ(check->GetBorderColor(), 0xFFD2D2D7u);
  EXPECT_EQ(check->GetBorderSize(), 1);

  auto* title = Find<DuiLib::CLabelUI>(row.get(), u"file_title_18446744073709551615");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetText(), data.fileName);
  EXPECT_EQ(title->GetToolTip(), data.sourcePath);
  EXPECT_EQ(title->GetFont(), 0);
  EXPECT_EQ(title->GetTextColor(), 0xFF1D1D1Fu);
  // The style is a set of flags, so the test looks at this one bit and leaves the others open.
  EXPECT_NE(title->GetTextStyle() & DuiLib::DT_END_ELLIPSIS, 0u);

  auto* destination = Find<DuiLib::CLabelUI>(row.get(), u"destination_18446744073709551615");
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(destination->GetText(), data.folder);
  EXPECT_EQ(destination->GetToolTip(), data.folder);

  auto* status = Find<DuiLib::CLabelUI>(row.get(), u"status_18446744073709551615");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetText(), u"等待转换");
  EXPECT_EQ(status->GetTextColor(), 0xFF6E6E73u);
  // The status label is itself the third column, not a child of a container in that place.
  EXPECT_EQ(row->GetItemAt(2), status);

  auto* open = Find<DuiLib::CButtonUI>(row.get(), u"open_18446744073709551615");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->GetText(), u"打开");
  EXPECT_EQ(open->GetToolTip(), u"打开上次转换完成的 Word 文档");
  EXPECT_TRUE(open->IsEnabled());
  EXPECT_EQ(open->GetFixedWidth(), 56);
  EXPECT_EQ(open->GetTextColor(), 0xFF0876E8u);
  EXPECT_EQ(open->GetDisabledTextColor(), 0xFFAEB6C2u);
  EXPECT_EQ(open->GetFixedHeight(), 32);
  EXPECT_EQ(open->GetFont(), 1);
  EXPECT_NE(open->GetTextStyle() & DuiLib::DT_CENTER, 0u);

  auto* remove = Find<DuiLib::CButtonUI>(row.get(), u"remove_18446744073709551615");
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->GetText(), u"×");
  EXPECT_EQ(remove->GetFont(), 4);
  EXPECT_EQ(remove->GetToolTip(), u"从列表移除");
  EXPECT_TRUE(remove->IsEnabled());
}

TEST(FileQueueRow, BusyRowLocksItsCheckAndRemove) {
  FileQueueRowData data = Row(7);
  data.busy = true;
  std::unique_ptr<FileQueueColumns> row(MakeFileQueueRow(data));
  auto* check = Find<DuiLib::CCheckBoxUI>(row.get(), u"check_7");
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->GetCheck());
  EXPECT_EQ(check->GetText(), u"");
  EXPECT_FALSE(check->IsEnabled());
  EXPECT_FALSE(Find<DuiLib::CButtonUI>(row.get(), u"remove_7")->IsEnabled());
  EXPECT_FALSE(Find<DuiLib::CButtonUI>(row.get(), u"open_7")->IsEnabled());
}

TEST(FileQueueHeader, HoldsTheFourColumnLabels) {
  std::unique_ptr<FileQueueColumns> header(MakeFileQueueHeader());
  EXPECT_TRUE(header->IsHeader());
  EXPECT_EQ(header->GetFixedHeight(), 36);
  const char16_t* names[] = {u"file_header_name", u"file_header_size", u"file_header_status", u"file_header_actions"};
  const char16_t* texts[] = {u"文件名称 / 输出路径", u"大小", u"转换状态", u"操作"};
  // Stops the test before the loop asks for an item that isn't there.
  ASSERT_EQ(header->GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    auto* label = dynamic_cast<DuiLib::CLabelUI*>(header->GetItemAt(i));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetName(), names[i]);
    EXPECT_EQ(label->GetText(), texts[i]);
    EXPECT_EQ(label->GetToolTip(), texts[i]);
    EXPECT_EQ(label->GetFont(), 6);
    EXPECT_EQ(label->GetFixedHeight(), 36);
    EXPECT_EQ(label->GetTextColor(), 0xFF7C8798u);
    EXPECT_NE(label->GetTextStyle() & DuiLib::DT_END_ELLIPSIS, 0u);
  }
}

// The queue panel as the main window's skin lays it out: the header above
// the scrolling list of rows, each followed by a 1 px separator.
class QueuePanel : public ::testing::Test {
 protected:
  // Rows and separators alternate in the list, so row i, counted from 0, sits at index 2 * i.
  // Loops that want rows alone therefore step by two. The tree is attached to the manager once it
  // is complete.
  void Build(int rows) {
    panel = new DuiLib::CVerticalLayoutUI;
    panel->SetName(u"queue_panel");
    header = MakeFileQueueHeader();
    header->SetBkColor(0xFFF7F9FC);
    panel->Add(header);
    list = new DuiLib::CVerticalLayoutUI;
    list->SetName(u"file_list");
    list->EnableScrollBar(true);
    panel->Add(list);
    for (int i = 0; i < rows; ++i) {
      list->Add(MakeFileQueueRow(Row(static_cast<std::uint64_t>(i + 1))));
      auto* separator = new CControlUI;
      separator->SetFixedHeight(1);
      separator->SetBkColor(0xFFF0F0F2);
      list->Add(separator);
    }
    manager.AttachDialog(panel);
  }
  // Needs a Build with at least one row; index 0 is then a row and not a separator.
  FileQueueColumns* FirstRow() const { return dynamic_cast<FileQueueColumns*>(list->GetItemAt(0)); }
  // Sets 96 DPI on each call, so the pixel numbers in the tests equal the design lengths. A test
  // for another DPI has to call SetPos itself.
  void Layout(int width, int height) {
    manager.SetDPI(96);
    panel->SetPos(RECT{0, 0, width, height}, false);
  }
  // Gives 0 for a bar that is absent as well as for one that is hidden. The answer is meaningful
  // after a layout pass, which decides whether the bar shows.
  int ScrollBarWidth() const {
    DuiLib::CScrollBarUI* bar = list->GetVerticalScrollBar();
    return bar != nullptr && bar->IsVisible() ? bar->GetPos().Width() : 0;
  }

  DuiLib::CPaintManagerUI manager;
  // These point into the control tree and stay null until Build runs. The fixture doesn't delete
  // them itself.
  DuiLib::CVerticalLayoutUI* panel = nullptr;
  FileQueueColumns* header = nullptr;
  DuiLib::CVerticalLayoutUI* list = nullptr;
};

// Test colours for the four parts, so their edges show on the image.
constexpr DWORD kPartColors[4] = {0xFFCC0000, 0xFF00CC00, 0xFF0000CC, 0xFFCCCC00};

// Works for the header and for rows, as both answer to the container interface and have four
// items. Separators are plain controls and must not be passed in.
void ColourParts(CControlUI* columns) {
  auto* container = static_cast<DuiLib::CContainerUI*>(columns->GetInterface(u"Container"));
  for (int i = 0; i < 4; ++i) container->GetItemAt(i)->SetBkColor(kPartColors[i]);
}

// Part edges along a row of the image: where the colour changes, up to the
// end of the actions part.
std::vector<int> PartEdges(test::Image& image, int y) {
  // Four parts have two edges each, so the first eight changes are theirs and later ones, such as
  // those of the scroll bar, are dropped. A row with fewer changes is returned as it is.
  std::vector<int> edges = image.Changes(y);
  if (edges.size() > 8) edges.resize(8);
  return edges;
}

TEST_F(QueuePanel, HeaderStaysAlignedWhenTheScrollBarShows) {
  Build(12);  // 12 rows of 71 px in a 400 px list
  // Fixes the bar's width so that the expected edges don't depend on the toolkit's default.
  list->GetVerticalScrollBar()->SetFixedWidth(10);
  ColourParts(header);
  for (int i = 0; i < list->GetCount(); i += 2) ColourParts(list->GetItemAt(i));
  Layout(800, 436);
  // The edges below are worked out for a 10 px bar and would mean nothing without it.
  ASSERT_EQ(ScrollBarWidth(), 10);
  test::Image image(800, 436);
  image.Draw(*panel);
  // The picture is there for a person to look at; no check reads it.
  image.WritePng(::testing::TempDir() + "queue_scrolled.png");
  // Rows end at 790, less 14: actions 676-776, status 544-664, size
  // 444-532, name 14-432. The header, 800 wide, makes room for the bar.
  const std::vector<int> expected{14, 432, 444, 532, 544, 664, 676, 776};
  EXPECT_EQ(PartEdges(image, 2), expected);        // header band
  EXPECT_EQ(PartEdges(image, 36 + 10), expected);  // first row, inside its parts
  // The second row starts at 36 + 71 = 107. Its parts begin 9 px lower, so y 117 lies just inside
  // them.
  EXPECT_EQ(PartEdges(image, 36 + 71 + 10), expected);
  // Compares the laid-out positions too, so that alignment is checked apart from the painting.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(header->GetItemAt(i)->GetPos().left, FirstRow()->GetItemAt(i)->GetPos().left);
    EXPECT_EQ(header->GetItemAt(i)->GetPos().right, FirstRow()->GetItemAt(i)->GetPos().right);
  }

  // Down to two rows the bar goes, and the header takes the width back.
  while (list->GetCount() > 4) list->RemoveAt(list->GetCount() - 1);
  // The four items left are two rows and two separators, 2 * 71 = 142 px, which fit in the 400 px
  // list.
  Layout(800, 436);
  ASSERT_EQ(ScrollBarWidth(), 0);
  test::Image wide(800, 436);
  wide.Draw(*panel);
  // Every edge but the first moves right by the 10 px of the bar: the name part grows from 432 to
  // 442 and the other parts keep their widths.
  const std::vector<int> unscrolled{14, 442, 454, 542, 554, 674, 686, 786};
  EXPECT_EQ(PartEdges(wide, 2), unscrolled);
  EXPECT_EQ(PartEdges(wide, 36 + 10), unscrolled);
}

TEST_F(QueuePanel, NarrowWindowShrinksOnlyTheNamePart) {
  Build(2);  // no scroll bar
  ColourParts(header);
  ColourParts(list->GetItemAt(0));
  // Holds fewer than eight edges when parts leave the image. At width 300 the size part runs from
  // -46 to 42, so its right edge is the first change seen.
  struct Case {
    int width;
    std::vector<int> edges;
  };
  const Case cases[] = {
      {800, {14, 442, 454, 542, 554, 674, 686, 786}},
      {600, {14, 242, 254, 342, 354, 474, 486, 586}},
      // The name part is gone and the size part starts left of the window.
      {300, {42, 54, 174, 186, 286}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Layout(c.width, 436);
    ASSERT_EQ(ScrollBarWidth(), 0);
    test::Image image(c.width, 436);
    image.Draw(*panel);
    EXPECT_EQ(PartEdges(image, 2), c.edges);
    EXPECT_EQ(PartEdges(image, 46), c.edges);
    // Without a limit the name part at width 300 would end at -46 - 12 = -58, left of its start at
    // 14, and its width would be -72.
    EXPECT_GE(FirstRow()->GetItemAt(0)->GetPos().Width(), 0);
  }
}

TEST_F(QueuePanel, PartsScaleWithTheWindowDpi) {
  Build(2);
  // Set directly, because Layout would put the DPI back to 96.
  manager.SetDPI(144);
  panel->SetPos(RECT{0, 0, 1000, 600}, false);
  // The header is 54 px at 144 DPI; a row 105, its parts 14 in from its
  // top and bottom, and every length 1.5 times.
  EXPECT_EQ(FirstRow()->GetPos(), (RECT{0, 54, 1000, 159}));
  // Top and bottom follow from the row: 54 + 14 = 68 and 159 - 14 = 145.
  EXPECT_EQ(FirstRow()->GetItemAt(0)->GetPos(), (RECT{21, 68, 463, 145}));
  EXPECT_EQ(FirstRow()->GetItemAt(3)->GetPos(), (RECT{829, 68, 979, 145}));
  EXPECT_EQ(header->GetItemAt(1)->GetPos(), (RECT{481, 0, 613, 54}));
}

}  // namespace
}  // namespace pdf::ui
