#include "tools_ui/page_grid.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "duilib/headless.h"
#include "tools_fixture.h"
#include "tools_ui/tools_paths.h"

namespace pdf::tools_ui {
namespace {

using namespace DuiLib;

std::shared_ptr<const nxpdf::tools::Bitmap> MakeBitmap(std::uint32_t w, std::uint32_t h, std::uint8_t grey = 40) {
  auto bitmap = std::make_shared<nxpdf::tools::Bitmap>();
  bitmap->width = w;
  bitmap->height = h;
  bitmap->stride = 4 * w;
  bitmap->pixels.assign(static_cast<std::size_t>(bitmap->stride) * h, grey);
  for (std::size_t i = 3; i < bitmap->pixels.size(); i += 4) bitmap->pixels[i] = 255;
  return bitmap;
}

std::vector<PdfPageGrid::Item> Range(std::uint32_t n) {
  std::vector<PdfPageGrid::Item> items;
  for (std::uint32_t i = 0; i < n; ++i) items.push_back(i);
  return items;
}

TEST(PdfPageGridLayout, ColumnsCellsAndHeight) {
  PdfPageGrid grid;
  grid.EstimateSize({360, 0});
  EXPECT_EQ(grid.Columns(), 2);
  EXPECT_EQ(grid.CellWidth(), 180);
  grid.EstimateSize({173, 0});
  EXPECT_EQ(grid.Columns(), 1);
  EXPECT_EQ(grid.CellWidth(), 173);
  grid.SetItems(0, Range(10));
  const SIZE size = grid.EstimateSize({540, 0});
  EXPECT_EQ(grid.Columns(), 3);
  EXPECT_EQ(size.cy, 856);  // 4 rows of 214
  EXPECT_EQ(grid.EstimateSize({540, 0}).cx, 540);
  grid.SetItems(0, {});
  EXPECT_EQ(grid.EstimateSize({540, 0}).cy, 0);
}

TEST(PdfPageGridLayout, ThumbnailBoxFollowsThePictureShape) {
  PdfPageGrid grid;
  grid.SetItems(0, Range(10));
  grid.SetPos({0, 0, 540, 856});
  EXPECT_EQ(grid.CellRect(0), (RECT{6, 4, 174, 206}));  // 168 × 202
  grid.SetThumbnail(0, MakeBitmap(600, 800));
  // 140 ÷ 0.75 = 186 is taller than 164: 123 × 164, 22 right of the cell, 10 below.
  EXPECT_EQ(grid.ThumbnailRect(0), (RECT{6 + 22, 4 + 10, 6 + 22 + 123, 4 + 10 + 164}));
  // Without a bitmap, the ratio 0.7071: 115 × 164, 26 right of the cell.
  EXPECT_EQ(grid.ThumbnailRect(1), (RECT{186 + 26, 14, 186 + 26 + 115, 178}));
  EXPECT_EQ(grid.CornerButtonRect(0), (RECT{174 - 6 - 28, 10, 168, 38}));
  EXPECT_EQ(grid.LabelRect(4), (RECT{186, 214 + 206 - 24, 354, 214 + 206}));
}

TEST(PdfPageGridLayout, HitsAndDropSlots) {
  PdfPageGrid grid;
  grid.SetItems(0, Range(10));
  grid.SetPos({0, 0, 540, 856});
  EXPECT_EQ(grid.HitTest({100, 100}), 0u);
  EXPECT_EQ(grid.HitTest({3, 100}), std::nullopt);           // the cell's margin
  EXPECT_EQ(grid.HitTest({200, 3 * 214 + 100}), std::nullopt);  // row 3 holds one item
  EXPECT_EQ(grid.HitTest({100, 3 * 214 + 100}), 9u);
  // The right half of the last cell of the last row: after the last item.
  EXPECT_EQ(grid.DropSlotAt({150, 3 * 214 + 100}), 10u);
  EXPECT_EQ(grid.DropSlotAt({30, 3 * 214 + 100}), 9u);
  EXPECT_EQ(grid.DropSlotAt({400, 100}), 2u);
  EXPECT_EQ(grid.DropSlotAt({460, 100}), 3u);
  EXPECT_EQ(grid.DropSlotAt({500, 3 * 214 + 100}), 10u);  // kept within the count
  EXPECT_EQ(grid.DropSlotAt({600, 100}), std::nullopt);    // outside the viewport
}

TEST(PdfPageGridCache, KeepsNinetySixLeastRecentlyUsedGoesFirst) {
  PdfPageGrid grid;
  grid.SetItems(5, Range(200));
  for (std::uint32_t i = 0; i < 96; ++i) grid.SetThumbnail(i, MakeBitmap(4, 4));
  grid.SetThumbnail(0, MakeBitmap(4, 4));  // stored again: now the newest
  grid.MarkThumbnailFailed(96);            // the 97th entry
  EXPECT_EQ(grid.ThumbnailCount(), 96u);
  EXPECT_TRUE(grid.HasThumbnail(0));
  EXPECT_FALSE(grid.HasThumbnail(1));
  EXPECT_TRUE(grid.HasThumbnail(96));
  // The same document keeps its thumbnails, labels, selection and current item.
  grid.SetSelection({3});
  grid.SetCurrentItem(3);
  grid.SetItems(5, Range(10));
  EXPECT_TRUE(grid.HasThumbnail(0));
  EXPECT_EQ(grid.Selection(), (std::set<PdfPageGrid::Item>{3}));
  EXPECT_EQ(grid.CurrentItem(), 3u);
  grid.SetItems(6, Range(10));
  EXPECT_EQ(grid.ThumbnailCount(), 0u);
  EXPECT_TRUE(grid.Selection().empty());
  EXPECT_FALSE(grid.CurrentItem());
  grid.SetThumbnail(1, MakeBitmap(4, 4));
  grid.SetItems(6, {});
  EXPECT_EQ(grid.ThumbnailCount(), 0u);
}

// The grid in a window: a scrolling view 400 wide and 300 high over a green
// page, the notifications it sends recorded.
class GridWindow final : public WindowImplBase {
 public:
  std::vector<std::tuple<std::u16string, WPARAM, LPARAM>> notes;
  LPCTSTR GetWindowClassName() const override { return u"GridWindow"; }
  CDuiString GetSkinFolder() override { return u""; }
  CDuiString GetSkinFile() override { return u"grid.xml"; }
  void Notify(TNotifyUI& msg) override {
    if (msg.sType.starts_with(u"page_")) notes.emplace_back(msg.sType, msg.wParam, msg.lParam);
    WindowImplBase::Notify(msg);
  }
};

class PdfPageGridWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHeadless();
    RegisterPageGridTag();
    std::ofstream(dir_ / "grid.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="400,400">
  <Font id="0" name="Microsoft YaHei UI" size="14" default="true" />
  <Font id="1" name="Microsoft YaHei UI" size="12" />
  <VerticalLayout bkcolor="#FF00FF00">
    <VerticalLayout name="view" height="300" vscrollbar="true" bkcolor="#FFFFFFFF">
      <PdfPageGrid name="grid" />
    </VerticalLayout>
    <Control />
  </VerticalLayout>
</Window>)";
    CPaintManagerUI::SetResourcePath(FromPath(dir_.path()));
    window_ = new GridWindow;
    hwnd_ = window_->Create(nullptr, u"Grid", WS_POPUP, 0, 0, 0, 400, 400);
    ASSERT_NE(hwnd_, nullptr);
    window_->ShowWindow(true, true);
    driver_.SetWindow(hwnd_);
    grid_ = static_cast<PdfPageGrid*>(window_->m_pm.FindControl(u"grid"));
    ASSERT_NE(grid_, nullptr);
  }
  void TearDown() override {
    if (IsWindow(hwnd_)) window_->DestroyWindow();
    delete window_;
  }
  void Show(std::vector<PdfPageGrid::Item> items) {
    grid_->SetItems(1, std::move(items));
    driver_.Paint();
  }
  POINT Centre(std::size_t index) const {
    const RECT rc = grid_->CellRect(index);
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  POINT CornerCentre(std::size_t index) const {
    const RECT rc = grid_->CornerButtonRect(index);
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }

  nxpdf::tools::testing::ScratchDir dir_;
  GridWindow* window_ = nullptr;
  HWND hwnd_ = nullptr;
  HeadlessDriver driver_;
  PdfPageGrid* grid_ = nullptr;
};

TEST_F(PdfPageGridWindowTest, ReorderPressSelectsAndADragMoves) {
  grid_->SetReorderMode(true);
  Show({11, 12, 13});
  ASSERT_EQ(grid_->Columns(), 2);
  const POINT a = Centre(0);
  driver_.MouseMove(a);
  driver_.MouseDown(a);
  ASSERT_EQ(window_->notes.size(), 1u);
  EXPECT_EQ(window_->notes[0], std::make_tuple(std::u16string(u"page_select"), WPARAM{11}, LPARAM{0}));
  driver_.MouseMove({a.x + 3, a.y + 2});
  driver_.MouseUp({a.x + 3, a.y + 2});
  EXPECT_EQ(window_->notes.size(), 1u);  // under 5 pixels: no drag
  // Dragged into the right half of the last item: the slot after it.
  const RECT last = grid_->CellRect(2);
  const POINT end{last.right - 10, last.top + 30};  // inside the view
  driver_.MouseDown(a);
  driver_.MouseMove({a.x + 10, a.y});
  driver_.MouseMove(end);
  ASSERT_TRUE(grid_->IsDragging());
  EXPECT_EQ(grid_->DropSlot(), 3u);
  // The drop line stands right of that cell.
  EXPECT_EQ(driver_.PixelAt({last.right + 3, last.top + 20}), 0xFF1677FFu);
  driver_.MouseUp(end);
  ASSERT_EQ(window_->notes.size(), 3u);
  EXPECT_EQ(window_->notes[2], std::make_tuple(std::u16string(u"page_move"), WPARAM{11}, LPARAM{3}));
  EXPECT_FALSE(grid_->IsDragging());
}

TEST_F(PdfPageGridWindowTest, ADragNearTheViewsEdgesScrollsIt) {
  grid_->SetReorderMode(true);
  Show(Range(10));
  auto* view = static_cast<CContainerUI*>(window_->m_pm.FindControl(u"view"));
  ASSERT_EQ(view->GetScrollPos().cy, 0);
  const POINT a = Centre(0);
  driver_.MouseMove(a);
  driver_.MouseDown(a);
  driver_.MouseMove({a.x, 290});  // less than 36 above the view's bottom
  ASSERT_TRUE(grid_->IsDragging());
  driver_.Advance(35);
  EXPECT_EQ(view->GetScrollPos().cy, 18);
  driver_.Advance(35);
  EXPECT_EQ(view->GetScrollPos().cy, 36);
  driver_.MouseMove({a.x, 150});  // in between: it stays
  driver_.Advance(35);
  EXPECT_EQ(view->GetScrollPos().cy, 36);
  driver_.MouseMove({a.x, 10});
  driver_.Advance(35);
  EXPECT_EQ(view->GetScrollPos().cy, 18);
  driver_.Key(VK_ESCAPE);  // ends the drag without a move
  EXPECT_FALSE(grid_->IsDragging());
  driver_.MouseUp({a.x, 10});
  for (const auto& note : window_->notes) EXPECT_NE(std::get<0>(note), u"page_move");
}

TEST_F(PdfPageGridWindowTest, DeletionKeepsTheLastPage) {
  Show({0});
  const POINT corner = CornerCentre(0);
  driver_.MouseMove(corner);
  EXPECT_EQ(grid_->GetToolTip(), u"至少保留一页 · 第 1 页");
  // No delete button: the corner shows the cell's highlight, not red.
  EXPECT_EQ(driver_.PixelAt(corner), 0xFFD7E7FFu);
  driver_.MouseDown(corner);
  driver_.MouseUp(corner);
  EXPECT_TRUE(window_->notes.empty());

  Show({0, 1});
  driver_.MouseMove(corner);
  EXPECT_EQ(grid_->GetToolTip(), u"点击 × 删除第 1 页");
  const RECT button = grid_->CornerButtonRect(0);
  EXPECT_EQ(driver_.PixelAt({button.left + 5, (button.top + button.bottom) / 2}), 0xFFBE2330u);
  EXPECT_EQ(driver_.PixelAt({button.left + 14, button.top + 14}), 0xFFFFFFFFu);  // the cross
  driver_.MouseDown(corner);
  driver_.MouseUp(corner);
  ASSERT_EQ(window_->notes.size(), 1u);
  EXPECT_EQ(window_->notes[0], std::make_tuple(std::u16string(u"page_delete"), WPARAM{0}, LPARAM{0}));
  // Pressed on one button, released on another page: nothing.
  driver_.MouseDown(corner);
  driver_.MouseUp(CornerCentre(1));
  EXPECT_EQ(window_->notes.size(), 1u);
}

TEST_F(PdfPageGridWindowTest, SelectionToggles) {
  grid_->SetSelectionMode(true);
  Show({0, 1, 2});
  driver_.Key(VK_SPACE);
  EXPECT_TRUE(window_->notes.empty());  // no current item yet
  const POINT b = Centre(1);
  driver_.MouseMove(b);
  EXPECT_EQ(grid_->GetToolTip(), u"选择第 2 页");
  driver_.MouseDown(b);
  driver_.MouseUp(b);
  ASSERT_EQ(window_->notes.size(), 1u);
  EXPECT_EQ(window_->notes[0], std::make_tuple(std::u16string(u"page_toggle"), WPARAM{1}, LPARAM{0}));
  grid_->SetSelection({1});
  driver_.Key(VK_SPACE);
  ASSERT_EQ(window_->notes.size(), 2u);
  EXPECT_EQ(std::get<1>(window_->notes[1]), WPARAM{1});
  // The selected page's box is blue with a white tick; the other's is white.
  RECT box = grid_->CornerButtonRect(1);
  InflateRect(&box, -3, -3);
  EXPECT_EQ(driver_.PixelAt({box.left + 2, box.top + 2}), 0xFF1677FFu);
  EXPECT_EQ(driver_.PixelAt({box.left + 7, box.top + 13}), 0xFFFFFFFFu);
  RECT other = grid_->CornerButtonRect(0);
  InflateRect(&other, -3, -3);
  EXPECT_EQ(driver_.PixelAt({other.left + 4, other.top + 4}), 0xFFFFFFFFu);
}

TEST_F(PdfPageGridWindowTest, PaintingStaysInsideTheView) {
  Show(Range(10));  // five rows in a view of 300
  grid_->SetThumbnail(0, MakeBitmap(600, 800, 0));
  grid_->MarkThumbnailFailed(1);
  driver_.Paint();
  const RECT thumb = grid_->ThumbnailRect(0);
  EXPECT_EQ(driver_.PixelAt({(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2}), 0xFF000000u);
  EXPECT_EQ(driver_.PixelAt({thumb.left, thumb.top}), 0xFFBECADAu);  // its frame
  // The third row begins inside the view and goes on below it; below the
  // view the page stays green.
  for (int y : {301, 320, 390}) EXPECT_EQ(driver_.PixelAt({100, y}), 0xFF00FF00u) << y;
  const auto visible = grid_->GetVisibleItems();
  EXPECT_EQ(visible.size(), 6u);  // a row and part of the next shown, one row beyond
  EXPECT_EQ(visible.front(), 0u);
}

}  // namespace
}  // namespace pdf::tools_ui
