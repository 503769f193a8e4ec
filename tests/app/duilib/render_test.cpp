// DPI scaling, painted pixels and the UI dump.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "test_window.h"

namespace duilib_test {
namespace {

TEST(RenderTest, DpiScalesAsMulDivRoundsAt144) {
  CDPI dpi;
  dpi.SetDPI(144);
  // The scale is a percentage of 96 DPI: 144 x 100 / 96 = 150.
  EXPECT_EQ(dpi.GetScale(), 150);
  // 96-DPI lengths times 1.5, halves rounded up.
  const int cases[][2] = {{100, 150}, {14, 21}, {7, 11}, {1, 2}, {0, 0}, {-7, -11}, {1120, 1680}};
  // -7 times 1.5 is -10.5 and must give -11, so a half goes away from zero on either side, just as
  // 10.5 gives 11.
  for (const auto& c : cases) EXPECT_EQ(dpi.Scale(c[0]), c[1]) << c[0];
  EXPECT_EQ(dpi.Scale(RECT{6, 6, 6, 64}), (RECT{9, 9, 9, 96}));
  // A later SetDPI replaces the earlier one and does not build on it: 77 stays 77 and does not
  // become 116.
  dpi.SetDPI(96);
  EXPECT_EQ(dpi.Scale(77), 77);
}

TEST(RenderTest, WindowAt144DpiLaysOutScaledSizes) {
  SkinFolder folder;
  folder.Write("d.xml", R"(<Window size="200,100"><Font id="0" name="Segoe UI" size="14" />
    <HorizontalLayout><Control name="box" width="100" height="40" /><Control /></HorizontalLayout></Window>)");
  RecordingWindow w(u"d.xml");
  ASSERT_TRUE(w.Open());
  // The DPI changes on a window that is already open, so its controls have been placed once; the
  // layout runs again before their positions are read.
  w.m_pm.SetDPI(144);
  w.m_pm.UpdateLayout();
  // Skin lengths count at 96 DPI: the box of 100 by 40 becomes 150 by 60, and the window's 200 by
  // 100 becomes 300 by 150.
  EXPECT_EQ(w.Find<CControlUI>(u"box")->GetPos(), (RECT{0, 0, 150, 60}));
  EXPECT_EQ(w.m_pm.GetFont(0)->dpi, 144);
  EXPECT_EQ(w.m_pm.GetInitSize(), (SIZE{300, 150}));
}

TEST(RenderTest, ProgressFillsItsShareOfTheWidth) {
  SkinFolder folder;
  folder.Write("p.xml", R"(<Window size="200,20"><VerticalLayout>
    <Progress name="bar" min="0" max="100" value="37" height="10" bkcolor="#FFE1E7EF" forecolor="#FF0071E3" />
    <Control /></VerticalLayout></Window>)");
  RecordingWindow w(u"p.xml");
  ASSERT_TRUE(w.Open());
  HeadlessDriver d(w.GetHWND());
  // 37 % of 200 pixels is 74: columns 0..73 are filled.
  EXPECT_EQ(d.PixelAt(POINT{0, 5}), 0xFF0071E3u);
  EXPECT_EQ(d.PixelAt(POINT{73, 5}), 0xFF0071E3u);
  // Together with column 73 this pins the edge exactly: a fill one pixel too wide or too narrow
  // fails one of the two checks.
  EXPECT_EQ(d.PixelAt(POINT{74, 5}), 0xFFE1E7EFu);
  EXPECT_EQ(d.PixelAt(POINT{100, 15}), 0xFFFFFFFFu);  // below the bar: the window's white
  auto* bar = w.Find<CProgressUI>(u"bar");
  bar->SetValue(0);
  // At the minimum not even column 0 is filled. The new value shows in the next pixel read without
  // a layout call from the test.
  EXPECT_EQ(d.PixelAt(POINT{0, 5}), 0xFFE1E7EFu);
  bar->SetValue(100);
  // At the maximum the fill reaches the last column, 199, with no gap left by rounding.
  EXPECT_EQ(d.PixelAt(POINT{199, 5}), 0xFF0071E3u);
}

TEST(RenderTest, PlainCheckBoxDrawsItsBoxOnlyWithRoomForIt) {
  SkinFolder folder;
  folder.Write("b.xml", R"(<Window size="200,56"><VerticalLayout>
    <CheckBox name="agree" text="" height="28" textpadding="24,0,0,0" />
    <CheckBox name="check_1" text="" height="28" selectedbkcolor="#FF0071E3" selected="true" />
    </VerticalLayout></Window>)");
  RecordingWindow w(u"b.xml");
  ASSERT_TRUE(w.Open());
  HeadlessDriver d(w.GetHWND());
  // The box is 16 pixels at x 1, centred in 28 (y 6): its inside at (4, 9).
  EXPECT_EQ(d.PixelAt(POINT{4, 9}), 0xFFFFFFFFu);
  // The mask drops the alpha byte, so the outline is compared by its colour alone.
  EXPECT_EQ(d.PixelAt(POINT{1, 14}) & 0xFFFFFF, 0xB0BDCFu & 0xFFFFFF) << "outline";
  ASSERT_TRUE(d.Select(u"agree"));
  EXPECT_EQ(d.PixelAt(POINT{4, 9}), 0xFF0876E8u);
  // A box with its own colours is painted by them alone.
  EXPECT_EQ(d.PixelAt(POINT{4, 37}), 0xFF0071E3u);
  // The second check box starts at y 28, so (4, 37) is the same spot in its row as (4, 9) in the
  // first. A drawn box would show there as another colour than at (100, 42), far from it.
  EXPECT_EQ(d.PixelAt(POINT{100, 42}), 0xFF0071E3u);
}

TEST(RenderTest, RoundCornersAreCutOutOfTheWindow) {
  SkinFolder folder;
  folder.Write("r.xml", R"(<Window size="100,60" roundcorner="12,12"><VerticalLayout bkcolor="#FF336699" /></Window>)");
  RecordingWindow w(u"r.xml");
  ASSERT_TRUE(w.Open());
  HeadlessDriver d(w.GetHWND());
  // Corners of radius 6: the corner pixels are no part of the window, the
  // edges between them and the inside are.
  for (POINT pt : {POINT{0, 0}, POINT{99, 0}, POINT{0, 59}, POINT{99, 59}, POINT{1, 1}}) {
    // A pixel outside the window's shape reads as 0, alpha included. (1, 1) is cut too: its
    // middle, 1.5, lies 4.5 from the arc's centre at 6 both ways, about 6.4 in all and more than
    // the radius of 6.
    EXPECT_EQ(d.PixelAt(pt), 0u) << pt.x << "," << pt.y;
  }
  for (POINT pt : {POINT{0, 6}, POINT{6, 0}, POINT{50, 0}, POINT{99, 30}, POINT{3, 3}, POINT{50, 30}}) {
    // (3, 3) is inside the arc: 2.5 both ways from the centre is about 3.5. (0, 6) and (6, 0) are
    // the first pixels after the curve, so a radius that is too large fails here.
    EXPECT_EQ(d.PixelAt(pt), 0xFF336699u) << pt.x << "," << pt.y;
  }
}

TEST(RenderTest, CentredTextInkIsCentred) {
  SkinFolder folder;
  folder.Write("c.xml", R"(<Window size="200,40"><Font id="0" name="DejaVu Sans" size="14" />
    <VerticalLayout><Label text="HHHH" align="center" textcolor="#FF000000" /></VerticalLayout></Window>)");
  RecordingWindow w(u"c.xml");
  ASSERT_TRUE(w.Open());
  HeadlessDriver d(w.GetHWND());
  // -1 means that no ink has been found yet; 0 would not do, since it is a real column and row.
  int left = -1, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) {
      // Black text on white: a low byte under 128 counts as ink, so the pale pixels of smoothed
      // glyph edges are left out.
      if ((d.PixelAt(POINT{x, y}) & 0xFF) < 128) {
        // Columns start over in each row, so left and right need a minimum and a maximum. Rows
        // only grow, so the first one with ink is the top and the latest is the bottom.
        if (left < 0 || x < left) left = x;
        right = std::max(right, x);
        if (top < 0) top = y;
        bottom = y;
      }
    }
  }
  // With no ink at all the margins below would be worked out from -1, so the test ends here.
  ASSERT_GE(left, 0);
  // The margins either side and above/below differ by at most 2 pixels
  // (glyph side bearings and the line's ascent and descent).
  EXPECT_LE(std::abs(left - (199 - right)), 2) << left << " " << right;
  EXPECT_LE(std::abs(top - (39 - bottom)), 4) << top << " " << bottom;
}

TEST(RenderTest, UiDumpDescribesShownWindowsAndControls) {
  SkinFolder folder;
  folder.Write("u.xml", R"(<Window size="240,120"><VerticalLayout>
    <Button name="help_menu" text="帮助 ▾" tooltip="检查更新、关于软件和联系我们" height="30" />
    <Option name="tab_word" text="PDF 转 Word" group="tools" selected="true" height="30" />
    <Label name="upgrade_hint_row" text="x" visible="false" height="30" />
    <TabLayout name="tabs"><Label name="p0" text="0" /><Label name="p1" text="1" enabled="false" /></TabLayout>
    <Edit name="password" password="true" float="true" pos="0,0,10,10" />
    </VerticalLayout></Window>)");
  std::filesystem::path dump = folder.path() / "ui.json";
  // Set before the window opens and kept through the paint below, so that the state after SetText
  // and the move can reach the dump.
  setenv("NXDESK_UI_DUMP", dump.c_str(), 1);
  RecordingWindow w(u"u.xml");
  ASSERT_TRUE(w.Open());
  w.Find<CEditUI>(u"password")->SetText(u"secret");
  ASSERT_TRUE(SetWindowPos(w.GetHWND(), nullptr, 30, 40, 0, 0, SWP_NOSIZE));
  HeadlessDriver d(w.GetHWND());
  d.Paint();
  // Cleared before the checks, so a failed ASSERT among them cannot leave later tests dumping into
  // a folder that is gone.
  unsetenv("NXDESK_UI_DUMP");
  nlohmann::json j = nlohmann::json::parse(std::ifstream(dump));
  ASSERT_EQ(j["windows"].size(), 1u);
  const auto& win = j["windows"][0];
  EXPECT_EQ(win["class"], "TestWindow");
  EXPECT_EQ(win["title"], "测试窗口");
  EXPECT_EQ(win["x"], 30);
  EXPECT_EQ(win["y"], 40);
  EXPECT_EQ(win["width"], 240);
  EXPECT_EQ(win["height"], 120);
  // Gives a copy of the first control with that name, or a null value. Looking up a field of that
  // null yields null again, so a missing control fails its comparison instead of ending the
  // program.
  auto control = [&](const std::string& name) {
    for (const auto& c : win["controls"]) {
      if (c["name"] == name) return c;
    }
    return nlohmann::json();
  };
  nlohmann::json help = control("help_menu");
  EXPECT_EQ(help["class"], "ButtonUI");
  EXPECT_EQ(help["text"], "帮助 ▾");
  EXPECT_EQ(help["tooltip"], "检查更新、关于软件和联系我们");
  EXPECT_EQ(help["visible"], true);
  EXPECT_EQ(help["enabled"], true);
  EXPECT_EQ(help["selected"], false);
  EXPECT_EQ(help["x"], 0);
  EXPECT_EQ(help["y"], 0);
  EXPECT_EQ(help["width"], 240);
  EXPECT_EQ(help["height"], 30);
  EXPECT_EQ(control("tab_word")["selected"], true);
  EXPECT_EQ(control("tab_word")["y"], 30);
  // A hidden control is still listed, with visible false, so a reader of the dump can tell hidden
  // from absent.
  EXPECT_EQ(control("upgrade_hint_row")["visible"], false);
  EXPECT_EQ(control("p0")["visible"], true);
  EXPECT_EQ(control("p1")["visible"], false);  // on the tab page not shown
  EXPECT_EQ(control("p1")["enabled"], false);
  // Two rows of 30 stand above the tabs and the hidden label takes no room, so y is 60; the tabs
  // get what is left of 120, again 60.
  EXPECT_EQ(control("tabs")["y"], 60);
  EXPECT_EQ(control("tabs")["height"], 60);
  EXPECT_EQ(control("password")["text"], "******");  // never the password itself
  // Only the dump itself is left: each write went through a fresh file.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);  // u.xml and ui.json
}

}  // namespace
}  // namespace duilib_test
