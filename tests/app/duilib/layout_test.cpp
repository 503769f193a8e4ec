// Layouts: fixed and shared sizes, padding, alignment, floats, tab pages
// and the vertical scroll bar. Expected rectangles are worked out by hand
// from the skins below.

#include <gtest/gtest.h>

#include "test_window.h"

namespace duilib_test {
namespace {

RECT PosOf(RecordingWindow& w, std::u16string_view name) {
  w.m_pm.UpdateLayout();
  CControlUI* c = w.m_pm.FindControl(name);
  return c ? c->GetPos() : RECT{-1, -1, -1, -1};
}

TEST(LayoutTest, LinearLayoutsShareWhatIsLeft) {
  SkinFolder folder;
  folder.Write("l.xml", R"(<Window size="400,300">
  <VerticalLayout inset="10,10,10,10" childpadding="5">
    <Control name="top" height="50" />
    <Control name="fill1" />
    <Control name="fill2" />
    <HorizontalLayout name="row" height="40" childpadding="4" childvalign="vcenter">
      <Control name="a" width="100" />
      <Control name="b" />
      <Control name="c" width="60" height="20" padding="0,0,8,0" />
    </HorizontalLayout>
    <Control name="narrow" width="100" height="10" padding="20,0,0,0" />
    <Control name="float" float="true" pos="300,5,350,25" />
  </VerticalLayout>
</Window>)");
  RecordingWindow w(u"l.xml");
  ASSERT_TRUE(w.Open());
  // Height 300 - 20 inset - 4 gaps of 5 = 260; fixed 50 + 40 + 10 = 100;
  // the two shared controls get 80 each.
  struct Case {
    const char16_t* name;
    RECT rc;
  };
  const Case cases[] = {
      {u"top", {10, 10, 390, 60}},
      {u"fill1", {10, 65, 390, 145}},
      {u"fill2", {10, 150, 390, 230}},
      {u"row", {10, 235, 390, 275}},
      // Row width 380 - gaps 8 - 100 - 60 - 8 padding = 204 for b;
      // c is 20 high, centred in 40.
      {u"a", {10, 235, 110, 275}},
      {u"b", {114, 235, 318, 275}},
      {u"c", {322, 245, 382, 265}},
      {u"narrow", {30, 280, 130, 290}},
      {u"float", {300, 5, 350, 25}},
  };
  for (const Case& c : cases) EXPECT_EQ(PosOf(w, c.name), c.rc) << Utf8(c.name);
}

TEST(LayoutTest, TabShowsOnePageAndHiddenControlsGiveWay) {
  SkinFolder folder;
  folder.Write("t.xml", R"(<Window size="200,200">
  <VerticalLayout>
    <Control name="gone" height="50" visible="false" />
    <TabLayout name="tabs" selectedid="1">
      <VerticalLayout name="page0"><Button name="in0" text="0" /></VerticalLayout>
      <VerticalLayout name="page1"><Button name="in1" text="1" /></VerticalLayout>
    </TabLayout>
  </VerticalLayout>
</Window>)");
  RecordingWindow w(u"t.xml");
  ASSERT_TRUE(w.Open());
  auto* tabs = w.Find<CTabLayoutUI>(u"tabs");
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_FALSE(w.Find<CControlUI>(u"in0")->IsVisible());
  EXPECT_TRUE(w.Find<CControlUI>(u"in1")->IsVisible());
  EXPECT_EQ(PosOf(w, u"tabs"), (RECT{0, 0, 200, 200}));
  HeadlessDriver d(w.GetHWND());
  EXPECT_FALSE(d.Click(u"in0"));
  ASSERT_TRUE(tabs->SelectItem(0));
  EXPECT_TRUE(w.Find<CControlUI>(u"in0")->IsVisible());
  EXPECT_TRUE(d.Click(u"in0"));
}

TEST(LayoutTest, ScrollBarShowsOnlyWhenChildrenAreTaller) {
  SkinFolder folder;
  folder.Write("s.xml", R"(<Window size="200,100">
  <VerticalLayout name="list" vscrollbar="true" inset="0,0,0,0">
    <Control name="r0" height="40" /><Control name="r1" height="40" />
  </VerticalLayout>
</Window>)");
  RecordingWindow w(u"s.xml");
  ASSERT_TRUE(w.Open());
  auto* list = w.Find<CVerticalLayoutUI>(u"list");
  EXPECT_EQ(PosOf(w, u"r1"), (RECT{0, 40, 200, 80}));
  EXPECT_FALSE(list->GetVerticalScrollBar()->IsVisible());

  for (int i = 2; i < 5; ++i) {
    auto* c = new CControlUI();
    c->SetName(u"r" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    c->SetFixedHeight(40);
    list->Add(c);
  }
  // 5 rows of 40 in 100: the bar (10 wide) shows and the range is 100.
  EXPECT_EQ(PosOf(w, u"r0"), (RECT{0, 0, 190, 40}));
  EXPECT_TRUE(list->GetVerticalScrollBar()->IsVisible());
  EXPECT_EQ(list->GetVerticalScrollBar()->GetFixedWidth(), 10);
  EXPECT_EQ(list->GetScrollRange().cy, 100);
  HeadlessDriver d(w.GetHWND());
  d.Wheel(POINT{50, 50}, true);
  EXPECT_EQ(list->GetScrollPos().cy, 40);
  EXPECT_EQ(PosOf(w, u"r1"), (RECT{0, 0, 190, 40}));
  list->SetScrollPos(SIZE{0, 1000});
  EXPECT_EQ(list->GetScrollPos().cy, 100);
  EXPECT_EQ(PosOf(w, u"r4"), (RECT{0, 60, 190, 100}));
}

}  // namespace
}  // namespace duilib_test
