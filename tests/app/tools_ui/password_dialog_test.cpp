/*
 * Shows the password dialog with answers queued beforehand and checks its texts, the ways to close
 * it and the result handed back. The dialog is modal, so each answer must be queued before the
 * call that shows it, and it runs while that call waits.
 */
#include "tools_ui/password_dialog.h"

#include <gtest/gtest.h>

#include "duilib/headless.h"
#include "duilib/window.h"
#include "tools_ui/tools_paths.h"

namespace pdf::tools_ui {
namespace {

using namespace DuiLib;

class PasswordDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHeadless();
    CPaintManagerUI::SetResourcePath(FromPath(std::filesystem::path(NXPDF_SOURCE_DIR) / "skin"));
  }
  // A missing control gives a text of its own, so it cannot pass for an empty field.
  static CDuiString Text(HeadlessDriver& d, std::u16string_view name) {
    CControlUI* control = d.Manager()->FindControl(name);
    return control != nullptr ? control->GetText() : u"<missing>";
  }
};

TEST_F(PasswordDialogTest, RetryShowsItsHintAndEmptyIsNotAccepted) {
  // Set at the end of the answer: the checks inside it would be skipped silently if it never ran.
  bool checked = false;
  HeadlessDriver::AnswerNextModal([&](HeadlessDriver& d) {
    EXPECT_EQ(Text(d, u"password_file"), u"季度报告.pdf");
    EXPECT_EQ(Text(d, u"password_hint"), u"密码不正确，请重试");
    EXPECT_EQ(Text(d, u"file_password"), u"");
    d.Key(VK_RETURN);  // empty: stays open
    EXPECT_TRUE(IsWindow(d.Window()));
    d.Click(u"password_ok");
    EXPECT_TRUE(IsWindow(d.Window()));
    // Text typed before Escape must not come back in the result.
    d.Type(u"file_password", u"abc");
    d.Key(VK_ESCAPE);
    checked = true;
  });
  const PasswordDialogResult result = ShowPasswordDialog(nullptr, u"/srv/文档/季度报告.pdf", true);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(result.confirmed);
  EXPECT_TRUE(result.password.empty());
}

TEST_F(PasswordDialogTest, ConfirmedPasswordComesBackAsUtf8) {
  HeadlessDriver::AnswerNextModal([](HeadlessDriver& d) {
    EXPECT_EQ(Text(d, u"password_hint"), u"此 PDF 需要密码");
    d.Type(u"file_password", u"pässwörd");
    d.Click(u"password_ok");
  });
  PasswordDialogResult result = ShowPasswordDialog(nullptr, u"/a/b.pdf", false);
  EXPECT_TRUE(result.confirmed);
  EXPECT_EQ(result.password, "p\xC3\xA4ssw\xC3\xB6rd");
  // Handing the result on leaves no copy behind.
  PasswordDialogResult moved(std::move(result));
  EXPECT_TRUE(result.password.empty());
  EXPECT_FALSE(result.confirmed);
  // Eight characters, of which ä and ö take two bytes each in UTF-8.
  EXPECT_EQ(moved.password.size(), 10u);

  HeadlessDriver::AnswerNextModal([](HeadlessDriver& d) {
    d.Type(u"file_password", u"x");
    d.Key(VK_RETURN);
  });
  EXPECT_EQ(ShowPasswordDialog(nullptr, u"/a/b.pdf", false).password, "x");
  HeadlessDriver::AnswerNextModal([](HeadlessDriver& d) { d.Click(u"password_cancel"); });
  EXPECT_FALSE(ShowPasswordDialog(nullptr, u"/a/b.pdf", false).confirmed);
}

}  // namespace
}  // namespace pdf::tools_ui
