// The update hint, the help popup and the update prompts of the main
// window, on the headless toolkit's virtual clock over a scripted service.

#include <gtest/gtest.h>

#include "net_ui/help_menu.h"
#include "net_ui_fixture.h"

namespace nxdesk::test {
namespace {

using namespace DuiLib;

// The driver made here ends with the call while callers go on using the control, so the pointer
// has to belong to the window. It is null when the window has no manager or no control of that
// name.
CControlUI* Find(HWND window, std::u16string_view name) {
  HeadlessDriver driver(window);
  return driver.Manager() ? driver.Manager()->FindControl(name) : nullptr;
}

// The control's rectangle in screen pixels.
RECT ScreenRectOf(HWND window, std::u16string_view name) {
  // The named control must exist, because Find's result is used without a null test.
  RECT rc = Find(window, name)->GetPos();
  POINT a{rc.left, rc.top}, b{rc.right, rc.bottom};
  ClientToScreen(window, &a);
  ClientToScreen(window, &b);
  return {a.x, a.y, b.x, b.y};
}

// Each expected point follows from a 208 by 146 popup and a margin of 6. Under the button: x =
// 1072 - 208 = 864, y = 92 + 6 = 98. Near the bottom, 1032 + 6 + 146 = 1184 passes 1080, so y =
// 1000 - 6 - 146 = 848. At the left, 82 - 208 is negative and x becomes 6; at the right, 1990 -
// 208 = 1782 is held to 1920 - 6 - 208 = 1706.
TEST(HelpMenuPlacementTest, RightAlignedUnderTheButtonAboveNearTheBottomInsideTheWorkArea) {
  const SIZE popup{208, 146};
  const RECT screen{0, 0, 1920, 1080};
  struct Case {
    const char* what;
    RECT button;
    RECT work;
    POINT expected;  // worked out by hand
  } cases[] = {
      {"under the button", {1000, 60, 1072, 92}, screen, {864, 98}},
      {"above near the bottom", {1000, 1000, 1072, 1032}, screen, {864, 848}},
      {"kept off the left edge", {10, 60, 82, 92}, screen, {6, 98}},
      {"kept off the right edge", {1900, 60, 1990, 92}, screen, {1706, 98}},
      {"work area too small: the lower ends win", {0, 0, 50, 20}, {0, 0, 100, 100}, {6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 6 serves both as the gap to the button and as the distance kept from the edges of the
    // work area.
    EXPECT_EQ(pdf::ui::PlaceHelpMenu(c.button, popup, c.work, 6), c.expected);
  }
}

TEST_F(UpdateUiTest, HintFollowsTheStateAndTheAnnouncedVersion) {
  Open();
  struct Case {
    int state;
    std::string latest;
    bool shown;
    const char16_t* text;
    bool enabled;
  } cases[] = {
      {0, "1.0.23.0", false, u"有新版本 · 升级", true},
      {1, "1.0.23.0", true, u"正在检查…", false},
      {2, "1.0.23.0", false, u"有新版本 · 升级", true},
      {3, "1.0.23.0", true, u"有新版本 · 升级", true},
      {3, "1.0.22", false, u"有新版本 · 升级", true},  // equal, not newer
      {3, "not a version", false, u"有新版本 · 升级", true},
      {4, "2", true, u"正在下载…", false},
      {5, "1.0.22.1", true, u"安装更新", true},
      {6, "1.0.23.0", true, u"有新版本 · 重试", true},
      {6, "", false, u"有新版本 · 重试", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " " << c.latest);
    updates->state = c.state;
    updates->latest = c.latest;
    // The fake's fields are set directly and no result is waiting, so no timer tick would redraw
    // the hint; the refresh has to be asked for.
    ui->RefreshUpdateHint();
    EXPECT_EQ(Find(*host, u"upgrade_hint_row")->IsVisible(), c.shown);
    EXPECT_EQ(Find(*host, u"upgrade_hint")->GetText(), c.text);
    EXPECT_EQ(Find(*host, u"upgrade_hint")->IsEnabled(), c.enabled);
  }
}

TEST_F(UpdateUiTest, TheAutomaticCheckOnlyLightsTheHintAndTheUsersCheckAnswers) {
  Open();
  // The check at start: a newer version lights the hint, nothing pops up.
  updates->Check();
  // The check was started on the service and not through ui, which therefore needs telling that
  // the state is now 1.
  ui->RefreshUpdateHint();
  updates->Finish(3, "1.0.23.0");
  // HostWindow's timer has a period of 200 ms, so this step gives one poll, which picks up what
  // Finish left through TakeResult.
  driver.Advance(200);
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(Find(*host, u"upgrade_hint_row")->IsVisible());
  EXPECT_EQ(Find(*host, u"upgrade_hint")->GetText(), u"有新版本 · 升级");

  // The user clicks the hint: the download question; yes starts it.
  answers = {1};
  // The single answer 1 is used up by this question; later dialogs get the default 2.
  ASSERT_TRUE(driver.Click(u"upgrade_hint"));
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, u"发现新版本 1.0.23.0");
  EXPECT_EQ(dialogs[0].message, u"是否下载新版安装包？\n下载完成并校验通过后，可继续安装更新。");
  EXPECT_EQ(dialogs[0].primary, u"下载安装包");
  EXPECT_TRUE(dialogs[0].later);
  EXPECT_EQ(updates->downloads, 1);
  EXPECT_EQ(Find(*host, u"upgrade_hint")->GetText(), u"正在下载…");
  EXPECT_FALSE(Find(*host, u"upgrade_hint")->IsEnabled());
  // Click reports false when the control does not take it, so no second download can start from
  // here.
  EXPECT_FALSE(driver.Click(u"upgrade_hint"));  // disabled while downloading

  // The finished download prompts for the installation; "稍后" leaves it.
  updates->Finish(5, "1.0.23.0");
  driver.Advance(200);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].title, u"安装更新");
  EXPECT_EQ(dialogs[1].primary, u"立即安装");
  EXPECT_TRUE(dialogs[1].later);
  // The prompt got the default answer 2, so the flow stopped before it verified the file.
  EXPECT_EQ(updates->verifies, 0);
  EXPECT_FALSE(ui->UpdateAsked());
  // Five more ticks pass. TakeResult emptied the result on the first one, so the same finished
  // download must not prompt again.
  driver.Advance(1000);  // no new result, no new dialog
  EXPECT_EQ(dialogs.size(), 2u);
}

// One window serves all the rows, so each also shows that the row before it left no request
// behind.
TEST_F(UpdateUiTest, ResultDialogsOnlyForACheckTheUserAskedFor) {
  Open();
  struct Case {
    int result;
    bool asked;
    const char16_t* title;  // null: no dialog
    const char16_t* message;
  } cases[] = {
      {2, false, nullptr, nullptr},
      {2, true, u"已是最新版本", u"当前版本：1.0.22.0\n您正在使用最新版本的软件。"},
      {6, false, nullptr, nullptr},
      {6, true, u"暂时无法完成更新", u"暂时无法检查或下载安装包，请检查网络后重试。"},
      {5, false, u"安装更新", nullptr},  // a finished download prompts whether asked or not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.result << (c.asked ? " asked" : ""));
    dialogs.clear();
    // The row before left its own result as the state; from 5, for instance, a request would lead
    // to the install prompt and not to a check.
    updates->state = 0;
    if (c.asked) {
      ui->RequestUpdateAction();
      EXPECT_EQ(updates->state, 1);
    } else {
      // Calling the service directly leaves ui's asked flag clear, as the check at start does.
      updates->Check();
    }
    updates->Finish(c.result, c.result == 2 ? "1.0.22.0" : "1.0.23.0");
    driver.Advance(200);
    if (c.title == nullptr) {
      EXPECT_TRUE(dialogs.empty());
      continue;
    }
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, c.title);
    if (c.message) {
      EXPECT_EQ(dialogs[0].message, c.message);
    }
    // If the flag stayed set after the "asked" row for 2, the unasked 6 that follows would show a
    // dialog.
    EXPECT_FALSE(ui->UpdateAsked());
  }
}

// The order under test is busy, question, verification, start, close. A stop at one step must
// leave the later counters at 0: a failed verification gives 1 verify and 0 starts.
TEST_F(UpdateUiTest, TheInstallerStartsOnlyVerifiedAndTheWindowClosesOnlyWhenItStarted) {
  struct Case {
    const char* what;
    bool busy;
    int answer;
    bool verifyFails;
    std::error_code start;
    const char16_t* lastTitle;
    int verifies, starts;
    bool closed;
  } cases[] = {
      {"a file is being converted", true, 1, false, {}, u"正在处理文件", 0, 0, false},
      {"later", false, 2, false, {}, u"安装更新", 0, 0, false},
      {"the file changed", false, 1, true, {}, u"安装包校验失败", 1, 0, false},
      {"no elevated start here", false, 1, false, std::make_error_code(std::errc::operation_not_supported),
       u"安装器未启动", 1, 1, false},
      {"started", false, 1, false, {}, u"安装更新", 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.clear();
    // Every row needs a new window and a new fake, since the last row closes its window and the
    // counters are expected to begin at 0.
    Open();
    busy = c.busy;
    updates->state = 5;
    updates->latest = "1.0.23.0";
    updates->verifyFails = c.verifyFails;
    // A default error_code means success, so only the rows with {} could get past the start.
    updates->startResult = c.start;
    answers = {c.answer};
    ui->RefreshUpdateHint();
    ASSERT_TRUE(driver.Click(u"upgrade_hint"));
    ASSERT_FALSE(dialogs.empty());
    // The last dialog is the one that tells how the flow ended: a failed verification or start
    // adds its message after the install prompt.
    EXPECT_EQ(dialogs.back().title, c.lastTitle);
    if (c.busy) {
      EXPECT_EQ(dialogs.back().primary, u"知道了");
    }
    EXPECT_EQ(updates->verifies, c.verifies);
    EXPECT_EQ(updates->starts, c.starts);
    EXPECT_EQ(updates->started, c.closed);
    // The window may go only once the installer runs; in the other rows the user needs it for
    // another try.
    EXPECT_EQ(!IsWindow(host->GetHWND()), c.closed);
    // The host goes first because it holds a reference to ui.
    host.reset();
    ui.reset();
  }
}

// With the check item disabled only two items can take the focus, so each key moves to the other
// one and wraps at the ends.
TEST_F(UpdateUiTest, HelpMenuWhileDownloadingSkipsItsDisabledItem) {
  Open();
  updates->state = 4;
  ASSERT_TRUE(driver.Click(u"help_menu"));
  pdf::ui::HelpMenuWindow* popup = ui->Popup();
  ASSERT_NE(popup, nullptr);
  // The handle is kept because the popup object is gone from ui once an item is chosen, while
  // IsWindow can still be asked about the handle.
  HWND menu = popup->GetHWND();
  CControlUI* check = Find(menu, u"help_check_updates");
  EXPECT_EQ(check->GetText(), u"正在下载…");
  EXPECT_FALSE(check->IsEnabled());
  EXPECT_EQ(GetFocus(), menu);
  // The menu is a window of its own with its own focus, so the keys go through a driver on it and
  // not through the fixture's.
  HeadlessDriver keys(menu);
  auto focused = [&] { return keys.Manager()->GetFocus() ? keys.Manager()->GetFocus()->GetName() : u""; };
  EXPECT_EQ(focused(), u"help_about");
  const std::pair<int, const char16_t*> walk[] = {{VK_DOWN, u"help_contact"}, {VK_DOWN, u"help_about"},
                                                  {VK_UP, u"help_contact"},   {VK_UP, u"help_about"},
                                                  {VK_TAB, u"help_contact"},  {VK_TAB, u"help_about"}};
  for (const auto& [key, expected] : walk) {
    keys.Key(key);
    EXPECT_EQ(focused(), expected);
  }
  // Enter chooses the focused item: the about box, no check.
  keys.Key(VK_RETURN);
  EXPECT_FALSE(IsWindow(menu));
  // One about box was shown, and false means without the note.
  EXPECT_EQ(aboutNotes, std::vector<bool>{false});
  EXPECT_EQ(updates->checks, 0);
  EXPECT_EQ(ui->Popup(), nullptr);
}

// Three ways of closing are tried on one window, so each opening also shows that the closing
// before it left the button working.
TEST_F(UpdateUiTest, OutsideClickAndASecondClickOfTheButtonCloseTheMenu) {
  Open();
  ASSERT_TRUE(driver.Click(u"help_menu"));
  ASSERT_NE(ui->Popup(), nullptr);
  HWND menu = ui->Popup()->GetHWND();
  // A press elsewhere in the main window takes the focus: the menu goes.
  RECT client;
  GetClientRect(*host, &client);
  driver.ClickAt({client.right / 2, client.bottom / 2});
  EXPECT_FALSE(IsWindow(menu));
  EXPECT_EQ(ui->Popup(), nullptr);

  // Open again; the button's second click closes it and opens none.
  ASSERT_TRUE(driver.Click(u"help_menu"));
  ASSERT_NE(ui->Popup(), nullptr);
  menu = ui->Popup()->GetHWND();
  // The press reaches HostWindow as WM_MOUSEACTIVATE before the click is notified. OnMouseActivate
  // gets its chance there; without it, a menu closed by the loss of focus would be opened again by
  // the click.
  ASSERT_TRUE(driver.Click(u"help_menu"));
  EXPECT_FALSE(IsWindow(menu));
  EXPECT_EQ(ui->Popup(), nullptr);
  // Esc in an open menu closes it too, and nothing was chosen.
  ASSERT_TRUE(driver.Click(u"help_menu"));
  // The handle must be fetched again, since each opening makes a new window.
  menu = ui->Popup()->GetHWND();
  HeadlessDriver(menu).Key(VK_ESCAPE);
  EXPECT_FALSE(IsWindow(menu));
  EXPECT_TRUE(aboutNotes.empty());
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(updates->checks, 0);
}

// In state 5 the first item carries the install text and leads to the same prompt as the hint. No
// answer is scripted, so the default 2 ends the flow there.
TEST_F(UpdateUiTest, CheckForUpdatesWithADownloadedInstallerGoesToTheInstallPrompt) {
  Open();
  updates->state = 5;
  updates->latest = "1.0.23.0";
  ASSERT_TRUE(driver.Click(u"help_menu"));
  HWND menu = ui->Popup()->GetHWND();
  EXPECT_EQ(Find(menu, u"help_check_updates")->GetText(), u"安装更新");
  HeadlessDriver(menu).Key(VK_RETURN);  // the first item has the focus
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, u"安装更新");
  EXPECT_EQ(updates->checks, 0);
}

TEST_F(UpdateUiTest, ChoosingItemsByClickChecksShowsAboutOrOpensTheContactPage) {
  Open();
  struct Case {
    const char16_t* item;
    bool contactOpens;
    int checks, contacts;
    std::vector<bool> about;
  } cases[] = {
      {u"help_check_updates", true, 1, 0, {}},
      {u"help_about", true, 0, 0, {false}},
      {u"help_contact", true, 0, 1, {}},
      {u"help_contact", false, 0, 1, {true}},  // no browser: the about box with the note
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << nxdesk::WideToUtf8(c.item) << c.contactOpens);
    // The window is shared by the rows and their counts are per row, so everything is cleared
    // first; the first row also leaves the fake in state 1.
    updates->state = 0;
    updates->checks = 0;
    contactOpened = 0;
    aboutNotes.clear();
    contactOpens = c.contactOpens;
    ASSERT_TRUE(driver.Click(u"help_menu"));
    HWND menu = ui->Popup()->GetHWND();
    ASSERT_TRUE(HeadlessDriver(menu).Click(c.item));
    EXPECT_FALSE(IsWindow(menu));
    EXPECT_EQ(updates->checks, c.checks);
    // The attempt is counted even when opening fails, hence 1 in the last row together with the
    // about box.
    EXPECT_EQ(contactOpened, c.contacts);
    EXPECT_EQ(aboutNotes, c.about);
  }
}

// The window's top is put at 1080 - 40 - 12 = 1028, which leaves 52 pixels down to the screen's
// end. The menu needs 146 + 6 = 152 under the button, so it has to go above.
TEST_F(UpdateUiTest, MenuOpensAboveTheButtonNearTheBottomOfTheScreen) {
  Open();
  RECT rc;
  GetWindowRect(*host, &rc);
  // The window's header (and its help button) 40 pixels above the bottom.
  SetWindowPos(*host, nullptr, rc.left, 1080 - 40 - 12, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(driver.Click(u"help_menu"));
  // The button is measured after the move, so the expected edges follow from where it really is.
  const RECT button = ScreenRectOf(*host, u"help_menu");
  RECT menu;
  GetWindowRect(ui->Popup()->GetHWND(), &menu);
  EXPECT_EQ(menu.Width(), 208);
  EXPECT_EQ(menu.Height(), 146);
  EXPECT_EQ(menu.bottom, button.top - 6);
  EXPECT_EQ(menu.right, button.right);
}

class UpdateUiHighDpiTest : public UpdateUiTest {
 protected:
  void SetUp() override {
    // The screen is set before Open builds the window, so that its layout is made for 144 dpi.
    UseHeadless(144, 2560, 1440);
    UpdateUiTest::SetUp();
  }
};

// 144 dpi is 1.5 times the usual 96, so 208 by 146 becomes 312 by 219 and the margin of 6 becomes
// 9.
TEST_F(UpdateUiHighDpiTest, MenuAndMarginGrowWithTheDpi) {
  Open();
  ASSERT_TRUE(driver.Click(u"help_menu"));
  const RECT button = ScreenRectOf(*host, u"help_menu");
  RECT menu;
  GetWindowRect(ui->Popup()->GetHWND(), &menu);
  EXPECT_EQ(menu.Width(), 312);
  EXPECT_EQ(menu.Height(), 219);
  EXPECT_EQ(menu.top, button.bottom + 9);
  EXPECT_EQ(menu.right, button.right);
}

}  // namespace
}  // namespace nxdesk::test
