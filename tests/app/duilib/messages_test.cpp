// Notifications, posted messages, timers, modal loops, message boxes,
// keys and drops, driven headless as a user would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "test_window.h"

namespace duilib_test {
namespace {

using ::testing::ElementsAre;

constexpr const char* kButtons = R"(<Window size="300,200">
  <Font id="0" name="Microsoft YaHei UI" size="14" default="true" />
  <VerticalLayout>
    <Button name="go" text="开始" height="40" />
    <Button name="off" text="停用" height="40" enabled="false" />
    <Button name="hidden" text="隐藏" height="40" visible="false" />
    <HorizontalLayout name="rows" height="40">
      <Button name="remove_1" text="×" width="40" />
    </HorizontalLayout>
    <Control />
  </VerticalLayout>
</Window>)";

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { folder.Write("buttons.xml", kButtons); }
  SkinFolder folder;
};

TEST_F(MessagesTest, ClickReachesNotifyOnlyForShownEnabledControls) {
  RecordingWindow w(u"buttons.xml");
  ASSERT_TRUE(w.Open());
  HeadlessDriver d(w.GetHWND());
  EXPECT_TRUE(d.Click(u"go"));
  EXPECT_FALSE(d.Click(u"off"));
  EXPECT_FALSE(d.Click(u"hidden"));
  EXPECT_FALSE(d.Click(u"no_such_control"));
  EXPECT_THAT(w.log, ElementsAre("click go"));

  // A press that leaves the button before the release is no click.
  RECT r = w.Find<CControlUI>(u"go")->GetPos();
  d.MouseDown(POINT{r.left + 5, r.top + 5});
  d.MouseMove(POINT{r.left + 5, r.bottom + 30});
  d.MouseUp(POINT{r.left + 5, r.bottom + 30});
  EXPECT_THAT(w.log, ElementsAre("click go"));
}

TEST_F(MessagesTest, MessagePostedDuringNotificationArrivesAfterIt) {
  RecordingWindow w(u"buttons.xml");
  ASSERT_TRUE(w.Open());
  w.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType != u"click") return;
    w.PostMessage(WM_APP + 20, 7);
    w.log.push_back("notify done");
  };
  HeadlessDriver d(w.GetHWND());
  ASSERT_TRUE(d.Click(u"go"));
  EXPECT_THAT(w.log, ElementsAre("click go", "notify done", "msg 20 7"));
}

TEST_F(MessagesTest, MessagesPostedByAnotherThreadArriveInOrder) {
  RecordingWindow w(u"buttons.xml");
  ASSERT_TRUE(w.Open());
  HWND h = w.GetHWND();
  std::thread worker([h] {
    for (WPARAM percent = 0; percent <= 100; percent += 25) PostMessage(h, WM_APP + 901, percent);
    PostMessage(h, WM_APP + 902, 1);
  });
  HeadlessDriver d(h);
  bool finished = d.PumpUntil([&] { return !w.log.empty() && w.log.back() == "msg 902 1"; });
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_THAT(w.log, ElementsAre("msg 901 0", "msg 901 25", "msg 901 50", "msg 901 75", "msg 901 100", "msg 902 1"));
  // A window that is gone takes no more messages.
  w.Close(1);
  d.Pump();
  EXPECT_FALSE(PostMessage(h, WM_APP + 901, 0));
}

TEST_F(MessagesTest, RowRemovedDuringItsOwnClickIsDestroyedAfterwards) {
  RecordingWindow w(u"buttons.xml");
  ASSERT_TRUE(w.Open());
  w.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == u"click" && msg.pSender->GetName() == u"remove_1") {
      w.Find<CContainerUI>(u"rows")->RemoveAll();
      // The sender is still whole while its notification runs.
      w.log.push_back("sender " + Utf8(msg.pSender->GetText()));
    }
  };
  HeadlessDriver d(w.GetHWND());
  ASSERT_TRUE(d.Click(u"remove_1"));
  EXPECT_THAT(w.log, ElementsAre("click remove_1", "sender ×"));
  EXPECT_EQ(w.Find<CControlUI>(u"remove_1"), nullptr);
  EXPECT_EQ(w.Find<CContainerUI>(u"rows")->GetCount(), 0);
}

// A control that notes when its timers fire.
class TickControl : public CControlUI {
 public:
  std::vector<std::uint64_t> ticks;
  void DoEvent(TEventUI& event) override {
    if (event.Type == UIEVENT_TIMER && event.wParam == 75) {
      ticks.push_back(HeadlessDriver::Now());
      return;
    }
    CControlUI::DoEvent(event);
  }
};

TEST_F(MessagesTest, WindowAndControlTimer75KeepTheirOwnPeriods) {
  RegisterControlClass(u"Tick", [] { return new TickControl(); });
  folder.Write("tick.xml", R"(<Window size="100,100"><VerticalLayout><Tick name="tick" /></VerticalLayout></Window>)");
  RecordingWindow w(u"tick.xml");
  ASSERT_TRUE(w.Open());
  auto* tick = w.Find<TickControl>(u"tick");
  ASSERT_NE(tick, nullptr);
  std::uint64_t t0 = HeadlessDriver::Now();
  ASSERT_TRUE(SetTimer(w.GetHWND(), 75, 200));
  ASSERT_TRUE(w.m_pm.SetTimer(tick, 75, 35));
  HeadlessDriver d(w.GetHWND());
  d.Advance(500);
  // The window's timer stops; the control's timer with the same id goes on.
  ASSERT_TRUE(KillTimer(w.GetHWND(), 75));
  d.Advance(200);

  std::vector<std::string> expectedWindow;
  for (std::uint64_t t : {200, 400}) expectedWindow.push_back("timer 75 @" + std::to_string(t0 + t));
  EXPECT_EQ(w.log, expectedWindow);
  std::vector<std::uint64_t> expectedControl;
  for (std::uint64_t t = 35; t <= 700; t += 35) expectedControl.push_back(t0 + t);
  EXPECT_EQ(tick->ticks, expectedControl);  // 20 ticks: 35, 70, ... 700
}

class Dialog : public RecordingWindow {
 public:
  Dialog() : RecordingWindow(u"dialog.xml") {}
  void Notify(TNotifyUI& msg) override {
    RecordingWindow::Notify(msg);
    if (msg.sType == u"click" && msg.pSender->GetName() == u"ok") Close(1);
    if (msg.sType == u"click" && msg.pSender->GetName() == u"cancel") Close(2);
  }
};

TEST_F(MessagesTest, ModalLoopReturnsTheCloseResult) {
  folder.Write("dialog.xml", R"(<Window size="200,100"><HorizontalLayout>
    <Button name="ok" text="打开" /><Button name="cancel" text="取消" /></HorizontalLayout></Window>)");
  RecordingWindow owner(u"buttons.xml");
  ASSERT_TRUE(owner.Open());
  struct Case {
    const char16_t* button;
    UINT result;
  };
  for (Case c : {Case{u"ok", 1}, Case{u"cancel", 2}, Case{u"closebtn", 2}}) {
    Dialog dialog;
    ASSERT_NE(dialog.Create(owner.GetHWND(), u"PDF 文件密码", WS_POPUP, 0), nullptr);
    bool ownerEnabledInside = true;
    HeadlessDriver::AnswerNextModal([&](HeadlessDriver& d) {
      ownerEnabledInside = IsWindowEnabled(owner.GetHWND());
      if (std::u16string_view(c.button) == u"closebtn") {
        d.Key(VK_F4);  // no handler: nothing happens
        PostMessage(d.Window(), WM_CLOSE, 2, 0);
      } else {
        EXPECT_TRUE(d.Click(c.button));
      }
    });
    EXPECT_EQ(dialog.ShowModal(), c.result) << Utf8(c.button);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner.GetHWND()));
    EXPECT_FALSE(IsWindow(dialog.GetHWND()));
  }
}

TEST_F(MessagesTest, RefusedCloseKeepsTheWindow) {
  RecordingWindow w(u"buttons.xml");
  ASSERT_TRUE(w.Open());
  HWND h = w.GetHWND();
  bool refuse = true;
  w.refuseClose = [&] { return refuse; };
  w.Close(1);
  HeadlessDriver(h).Pump();
  EXPECT_TRUE(IsWindow(h));
  refuse = false;
  w.Close(1);
  HeadlessDriver(h).Pump();
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(MessagesTest, MessageBoxAnswersAndDefaults) {
  HeadlessDriver::ClearMessageBoxes();
  HeadlessDriver::AnswerNextMessageBox(IDYES);
  EXPECT_EQ(MessageBox(nullptr, u"文件正在处理，是否取消处理并退出？", u"Folvane", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
            IDYES);
  // Nobody answers: the default button (No) is taken.
  EXPECT_EQ(MessageBox(nullptr, u"文件正在处理", u"Folvane", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
  HeadlessDriver::AnswerNextModal([](HeadlessDriver& d) { d.Key(VK_ESCAPE); });
  EXPECT_EQ(MessageBox(nullptr, u"无法打开保存文件夹。", u"Folvane", MB_OK | MB_ICONINFORMATION), IDOK);
  ASSERT_EQ(HeadlessDriver::MessageBoxes().size(), 3u);
  EXPECT_EQ(HeadlessDriver::MessageBoxes()[0].caption, u"Folvane");
  EXPECT_EQ(HeadlessDriver::MessageBoxes()[2].text, u"无法打开保存文件夹。");
}

TEST_F(MessagesTest, QuitOfAWindowDestroyedOutsideAnyLoopEndsNoLaterMessageBox) {
  {
    RecordingWindow main(u"buttons.xml");
    main.onMessage = [](UINT msg, WPARAM, LPARAM, LRESULT&) {
      if (msg == WM_DESTROY) PostQuitMessage(0);
      return false;
    };
    ASSERT_TRUE(main.Open());
    main.DestroyWindow();  // as a test's teardown does: no loop runs
  }
  RecordingWindow next(u"buttons.xml");
  ASSERT_TRUE(next.Open());
  HeadlessDriver(next.GetHWND()).Pump();
  HeadlessDriver::ClearMessageBoxes();
  HeadlessDriver::AnswerNextMessageBox(IDYES);
  EXPECT_EQ(MessageBox(next.GetHWND(), u"文件正在处理", u"Folvane", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDYES);
  ASSERT_EQ(HeadlessDriver::MessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessDriver::MessageBoxes()[0].result, IDYES);
}

TEST_F(MessagesTest, KeysGoToTheWindowFirstWithModifiers) {
  RecordingWindow w(u"buttons.xml");
  ASSERT_TRUE(w.Open());
  w.onKey = [&](WPARAM key) -> LRESULT {
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    w.log.push_back("key " + std::string(ctrl ? "ctrl+" : "") + std::string(1, static_cast<char>(key)));
    return key == 'Z' ? 1 : 0;
  };
  HeadlessDriver d(w.GetHWND());
  d.Key('Z', true);
  d.Key('O');
  EXPECT_THAT(w.log, ElementsAre("key ctrl+Z", "key O"));
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

TEST_F(MessagesTest, PressOnAnInactiveWindowCanBeSwallowed) {
  RecordingWindow main(u"buttons.xml");
  ASSERT_TRUE(main.Open());
  RecordingWindow popup(u"buttons.xml");
  ASSERT_TRUE(popup.Open(main.GetHWND()));
  ASSERT_EQ(GetFocus(), popup.GetHWND());
  int asked = 0;
  main.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT& result) {
    if (msg != WM_MOUSEACTIVATE) return false;
    ++asked;
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(main.GetHWND(), &pt);
    // Over "go": close the popup and eat the press, as a menu button does.
    if (PtInRect(main.Find<CControlUI>(u"go")->GetPos(), pt)) {
      popup.Close(1);
      result = MA_ACTIVATEANDEAT;
    } else {
      result = MA_ACTIVATE;
    }
    return true;
  };
  HeadlessDriver d(main.GetHWND());
  EXPECT_TRUE(d.Click(u"go"));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(main.log.empty());
  EXPECT_FALSE(IsWindow(popup.GetHWND()));
  EXPECT_EQ(GetFocus(), main.GetHWND());
  // With the focus, the next press is not asked about and clicks.
  EXPECT_TRUE(d.Click(u"go"));
  EXPECT_EQ(asked, 1);
  EXPECT_THAT(main.log, ElementsAre("click go"));
}

TEST_F(MessagesTest, DropsArriveOnlyWhenAccepted) {
  RecordingWindow w(u"buttons.xml");
  ASSERT_TRUE(w.Open());
  HeadlessDriver d(w.GetHWND());
  EXPECT_FALSE(d.DropFiles({u"/tmp/a.pdf"}));
  DragAcceptFiles(w.GetHWND(), true);
  EXPECT_TRUE(d.DropFiles({u"/tmp/a.pdf", u"/tmp/合同.pdf"}));
  ASSERT_EQ(w.drops.size(), 1u);
  EXPECT_THAT(w.drops[0], ElementsAre(u"/tmp/a.pdf", u"/tmp/合同.pdf"));
}

TEST_F(MessagesTest, OptionGroupsCheckBoxesAndEdits) {
  folder.Write("form.xml", R"(<Window size="300,260"><VerticalLayout>
    <Option name="tab_word" text="PDF 转 Word" group="tools" selected="true" height="30" />
    <Option name="tab_merge" text="PDF 合并" group="tools" height="30" />
    <CheckBox name="check_1" text="" height="30" />
    <Edit name="password" password="true" passwordchar="●" maxchar="4" height="30" />
    <Control /></VerticalLayout></Window>)");
  RecordingWindow w(u"form.xml");
  ASSERT_TRUE(w.Open());
  HeadlessDriver d(w.GetHWND());
  ASSERT_TRUE(d.Select(u"tab_merge"));
  EXPECT_FALSE(w.Find<COptionUI>(u"tab_word")->IsSelected());
  ASSERT_TRUE(d.Select(u"check_1", true));
  ASSERT_TRUE(d.Select(u"check_1", false));
  ASSERT_TRUE(d.Type(u"password", u"ab\U0001F600cd"));
  d.Key(VK_BACK);
  d.Key(VK_RETURN);
  // Only the option that became selected tells; the box tells both ways.
  EXPECT_THAT(w.log, ElementsAre("click tab_merge", "selectchanged tab_merge", "click check_1", "selectchanged check_1",
                                 "click check_1", "selectchanged check_1", "textchanged password",
                                 "textchanged password", "textchanged password", "textchanged password",
                                 "textchanged password", "return password"));
  // maxchar 4 kept "ab" and the two halves of the emoji; Backspace took both halves.
  EXPECT_EQ(w.Find<CEditUI>(u"password")->GetText(), u"ab");
}

TEST_F(MessagesTest, EditCaretMovesAndPastesOneLine) {
  folder.Write("edit.xml", R"(<Window size="300,60"><Font id="0" name="DejaVu Sans" size="14" />
    <VerticalLayout><Edit name="tools_folder" maxchar="12" height="30" /><Control /></VerticalLayout></Window>)");
  RecordingWindow w(u"edit.xml");
  ASSERT_TRUE(w.Open());
  HeadlessDriver d(w.GetHWND());
  auto* edit = w.Find<CEditUI>(u"tools_folder");
  ASSERT_TRUE(d.Type(u"tools_folder", u"ac"));
  d.Key(VK_LEFT);
  d.Type(u"", u"b");  // typed at the caret, between a and c
  EXPECT_EQ(edit->GetText(), u"abc");
  d.Key(VK_HOME);
  d.Key(VK_DELETE);
  EXPECT_EQ(edit->GetText(), u"bc");
  d.Key(VK_END);
  HeadlessDriver::SetClipboardText(u"/tmp/a\nsecond line");
  d.Key('V', true);
  EXPECT_EQ(edit->GetText(), u"bc/tmp/a");
  // maxchar 12 keeps what fits.
  HeadlessDriver::SetClipboardText(u"0123456789");
  d.Key('V', true);
  EXPECT_EQ(edit->GetText(), u"bc/tmp/a0123");
  EXPECT_EQ(edit->GetCaret(), 12u);
  // A press left of the text puts the caret before the first character.
  RECT r = edit->GetPos();
  d.ClickAt(POINT{r.left + 1, r.top + 10});
  EXPECT_EQ(edit->GetCaret(), 0u);
  int changes = 0;
  for (const std::string& line : w.log) changes += line == "textchanged tools_folder";
  EXPECT_EQ(changes, 6);  // a, c, b, Delete, two pastes
}

}  // namespace
}  // namespace duilib_test
