// Skin files: window attributes, fonts and their stand-ins, defaults,
// includes and the tags a program adds.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_window.h"

namespace duilib_test {
namespace {

TEST(SkinTest, WindowAttributesAndFontsWithStandIns) {
  SkinFolder folder;
  folder.Write("main/skin.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="1120,780" mininfo="1040,720" caption="0,0,0,64" sizebox="6,6,6,6" roundcorner="12,12">
  <Font id="0" name="Microsoft YaHei UI" size="14" default="true" />
  <Font id="2" name="Microsoft YaHei UI" size="28" bold="true" />
  <Font id="4" name="Segoe UI" size="19" />
  <Font id="9" name="DejaVu Serif" size="11" italic="true" />
  <VerticalLayout><Label name="title" text="文档转换工作台" font="2" /></VerticalLayout>
</Window>)");
  // The name is resolved against the resource path that SkinFolder has set, so the folder has to
  // be made before the window opens.
  RecordingWindow w(u"main\\skin.xml");  // the application writes "\" between parts
  ASSERT_TRUE(w.Open());
  CPaintManagerUI& pm = w.m_pm;
  EXPECT_EQ(pm.GetInitSize(), (SIZE{1120, 780}));
  EXPECT_EQ(pm.GetMinInfo(), (SIZE{1040, 720}));
  EXPECT_EQ(pm.GetCaptionRect(), (RECT{0, 0, 0, 64}));
  EXPECT_EQ(pm.GetSizeBox(), (RECT{6, 6, 6, 6}));
  EXPECT_EQ(pm.GetRoundCorner(), (SIZE{12, 12}));
  RECT rc;
  // The window itself takes the size given in the skin, not just the value stored in the paint
  // manager.
  ASSERT_TRUE(GetWindowRect(w.GetHWND(), &rc));
  EXPECT_EQ(rc.Width(), 1120);
  EXPECT_EQ(rc.Height(), 780);

  struct FontCase {
    int id;
    const char* family;
    int size;
    bool bold;
    bool italic;
  };
  const FontCase fonts[] = {
      {0, "Noto Sans CJK SC", 14, false, false}, {2, "Noto Sans CJK SC", 28, true, false},
      {4, "DejaVu Sans", 19, false, false},      {9, "DejaVu Serif", 11, false, true},
      {7, "Noto Sans CJK SC", 14, false, false},  // no such id: the default font
  };
  for (const FontCase& f : fonts) {
    HFONT font = pm.GetFont(f.id);
    // An ASSERT, because the lines below read through the pointer.
    ASSERT_NE(font, nullptr) << f.id;
    EXPECT_EQ(font->family, f.family) << f.id;
    EXPECT_EQ(font->size, f.size) << f.id;
    EXPECT_EQ(font->bold, f.bold) << f.id;
    EXPECT_EQ(font->italic, f.italic) << f.id;
  }
}

TEST(SkinTest, StandInFamiliesAreInstalled) {
  // fontconfig itself must resolve each stand-in to that very family, or
  // the windows would silently draw in some other font.
  for (const char* family : {"Noto Sans CJK SC", "DejaVu Sans"}) {
    // The single quotes keep the shell from splitting the family name at its spaces and from
    // touching the format's braces.
    std::string command = std::string("fc-match -f '%{family}' '") + family + "'";
    FILE* p = popen(command.c_str(), "r");
    // This catches a failure to start the shell. If fc-match itself is absent the pipe still
    // opens, the output is empty and the search below fails.
    ASSERT_NE(p, nullptr);
    char buf[512] = {};
    // One byte less than the buffer is read, so the zero at the end stays and buf can be printed
    // as text.
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    // A search and not a comparison, because fontconfig may print several names of one family,
    // separated by commas.
    EXPECT_NE(std::string(buf, n).find(family), std::string::npos) << family << " -> " << buf;
  }
}

TEST(SkinTest, DefaultsIncludesAndCustomTags) {
  SkinFolder folder;
  folder.Write("main/skin.xml", R"(<Window size="400,300">
  <Default name="Button" value="height=&quot;32&quot; textcolor=&quot;#FF0876E8&quot;" />
  <VerticalLayout>
    <Button name="plain" text="a" />
    <Button name="own" text="b" height="40" />
    <Include source="tools\panel.xml" />
    <PdfDocumentIcon name="icon" width="46" height="46" />
    <NoSuchTag name="skipped" />
  </VerticalLayout>
</Window>)");
  folder.Write("tools/panel.xml", R"(<Window><HorizontalLayout name="tools_panel"><Label name="tools_title" text="PDF 合并" /></HorizontalLayout></Window>)");
  RecordingWindow w(u"main/skin.xml");
  // Supplies the one tag this skin adds. Null for any other tag means the window does not know it
  // either, and NoSuchTag is then passed over without failing the skin.
  w.onCreateControl = [](std::u16string_view tag) -> CControlUI* {
    return tag == u"PdfDocumentIcon" ? new CControlUI() : nullptr;
  };
  ASSERT_TRUE(w.Open());
  EXPECT_EQ(w.Find<CButtonUI>(u"plain")->GetFixedHeight(), 32);
  EXPECT_EQ(w.Find<CButtonUI>(u"plain")->GetTextColor(), 0xFF0876E8u);
  // The control's own height of 40 wins over the 32 of the Default element.
  EXPECT_EQ(w.Find<CButtonUI>(u"own")->GetFixedHeight(), 40);
  // The include is found from the resource folder, not from main/ where the including skin lies,
  // and its "\" works as a separator.
  ASSERT_NE(w.Find<CControlUI>(u"tools_title"), nullptr);
  // The label keeps its parent from the included file, so an include brings in the whole subtree
  // and not loose controls.
  EXPECT_EQ(w.Find<CControlUI>(u"tools_title")->GetParent(), w.Find<CControlUI>(u"tools_panel"));
  ASSERT_NE(w.Find<CControlUI>(u"icon"), nullptr);
  EXPECT_EQ(w.Find<CControlUI>(u"skipped"), nullptr);
}

TEST(SkinTest, IncludesStayInsideTheSkinFolderAndEnd) {
  SkinFolder folder;
  folder.Write("outside.xml", R"(<Label name="outside" />)");
  folder.Write("skin/self.xml", R"(<VerticalLayout name="loop"><Include source="self.xml" /></VerticalLayout>)");
  folder.Write("skin/main.xml", R"(<Window size="100,100"><VerticalLayout>
    <Include source="../outside.xml" /><Include source="/etc/passwd" /><Include source="self.xml" />
    </VerticalLayout></Window>)");
  // Narrows the resource path to the subfolder. outside.xml then really exists one level above it,
  // so its absence below comes from the refusal and not from a missing file.
  CPaintManagerUI::SetResourcePath(nxdesk::Utf8ToWide((folder.path() / "skin").string()));
  RecordingWindow w(u"main.xml");
  ASSERT_TRUE(w.Open());
  EXPECT_EQ(w.Find<CControlUI>(u"outside"), nullptr);
  // A skin that includes itself stops at the nesting limit.
  int depth = 0;
  auto* root = static_cast<CContainerUI*>(w.m_pm.GetRoot());
  // Three includes, one child: the two that lead out of the folder leave nothing behind, not even
  // an empty control.
  ASSERT_EQ(root->GetCount(), 1);
  // Walks down the first children. Each "loop" is a VerticalLayout, which makes the cast valid,
  // and the innermost one has no child, which ends the walk.
  for (CControlUI* c = root->GetItemAt(0); c; c = static_cast<CContainerUI*>(c)->GetItemAt(0)) {
    EXPECT_EQ(c->GetName(), u"loop");
    ++depth;
  }
  EXPECT_EQ(depth, 8);
}

TEST(SkinTest, MissingOrBrokenSkinFailsCreate) {
  SkinFolder folder;
  folder.Write("broken.xml", "<Window><VerticalLayout>");
  for (const char16_t* file : {u"missing.xml", u"broken.xml"}) {
    RecordingWindow w(file);
    // Create is called directly, not through Open, so that the returned handle can be checked. A
    // file that is not there and one with unclosed tags must both give null and leave the window
    // without a handle.
    EXPECT_EQ(w.Create(nullptr, u"Folvane", WS_POPUP, 0), nullptr) << Utf8(file);
    EXPECT_EQ(w.GetHWND(), nullptr);
  }
}

}  // namespace
}  // namespace duilib_test
