// A password edit leaves no copy of the password behind: replaced text is
// zeroed in its own buffer, and typing never moves the text to a new one
// (which would leave the old buffer, unzeroed, to the heap).

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "duilib/controls.h"
#include "test_window.h"

namespace duilib_test {
namespace {

// Sees the edit's own text buffer, which the control keeps in a member its
// subclasses may read.
class PeekEdit : public CEditUI {
 public:
  const char16_t* Buffer() const { return m_sText.data(); }
  // Every unit of the buffer, past the end of the text too: a string
  // allocates room for capacity() units and its terminator, so these reads
  // stay inside memory it owns.
  std::u16string Contents() const { return std::u16string(m_sText.data(), m_sText.capacity()); }
};

// The text followed by zeros up to the buffer's room.
std::u16string Zeroed(std::u16string text, size_t room) {
  text.resize(room, u'\0');
  return text;
}

TEST(PasswordEditTest, SetTextOverwritesTheOldPasswordInPlace) {
  struct Case {
    const char16_t* before;
    const char16_t* after;
  };
  const Case cases[] = {
      {u"correct horse battery staple", u"ab"},
      {u"秘密口令\U0001F600", u""},
      {u"short", u"a longer password that still fits"},
      {u"same start", u"same"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    PeekEdit edit;
    edit.SetPasswordMode(true);
    edit.SetText(c.before);
    const char16_t* buffer = edit.Buffer();
    const size_t room = edit.Contents().size();
    // The text is on the heap, not inside the string, which a move would copy.
    ASSERT_GE(room, 64u);
    edit.SetText(c.after);
    ASSERT_EQ(edit.Buffer(), buffer);
    EXPECT_EQ(edit.GetText(), c.after);
    EXPECT_EQ(edit.Contents(), Zeroed(c.after, room));
  }
}

TEST(PasswordEditTest, TypingKeepsOneBufferAndErasingZeroesTheTail) {
  SkinFolder folder;
  folder.Write("form.xml", R"(<Window size="300,80"><VerticalLayout>
    <PeekEdit name="password" password="true" passwordchar="●" maxchar="128" height="30" />
    <Control /></VerticalLayout></Window>)");
  RecordingWindow w(u"form.xml");
  w.onCreateControl = [](std::u16string_view tag) -> CControlUI* {
    return tag == u"PeekEdit" ? new PeekEdit() : nullptr;
  };
  ASSERT_TRUE(w.Open());
  HeadlessDriver d(w.GetHWND());
  auto* edit = w.Find<PeekEdit>(u"password");
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(d.Type(u"password", u"p"));
  const char16_t* buffer = edit->Buffer();
  const size_t room = edit->Contents().size();
  ASSERT_GE(room, 128u);  // maxchar characters fit from the first one on

  // 128 characters one key at a time, the whole maxchar, a pair of halves among them.
  std::u16string typed = u"p";
  while (typed.size() < 126) typed += u"assw0rd-"[typed.size() % 8];
  typed += u"\U0001F511";
  ASSERT_TRUE(d.Type(u"", typed.substr(1)));
  EXPECT_EQ(edit->GetText(), typed);
  EXPECT_EQ(edit->Buffer(), buffer);

  // Backspace takes the key's two halves; Delete at the start moves the
  // rest down. Neither leaves a unit of the old text past the end.
  d.Key(VK_BACK);
  d.Key(VK_HOME);
  d.Key(VK_DELETE);
  EXPECT_EQ(edit->GetText(), typed.substr(1, 125));
  EXPECT_EQ(edit->Buffer(), buffer);
  EXPECT_EQ(edit->Contents(), Zeroed(typed.substr(1, 125), room));

  // A paste is one more insertion into the same buffer.
  d.Key(VK_END);
  HeadlessDriver::SetClipboardText(u"xy");
  d.Key('V', true);
  EXPECT_EQ(edit->GetText(), typed.substr(1, 125) + u"xy");
  EXPECT_EQ(edit->Buffer(), buffer);

  edit->SetText(u"");
  EXPECT_EQ(edit->Buffer(), buffer);
  EXPECT_EQ(edit->Contents(), std::u16string(room, u'\0'));
}

TEST(PasswordEditTest, TextTypedBeforePasswordModeMovesIntoAZeroedBuffer) {
  // A skin may give the text first; the buffer it moves into holds it and
  // nothing else.
  PeekEdit edit;
  edit.SetText(u"hunter2");
  edit.SetPasswordMode(true);
  const size_t room = edit.Contents().size();
  ASSERT_GE(room, 64u);
  EXPECT_EQ(edit.GetText(), u"hunter2");
  edit.SetText(u"h");
  EXPECT_EQ(edit.Contents(), Zeroed(u"h", room));
}

}  // namespace
}  // namespace duilib_test
