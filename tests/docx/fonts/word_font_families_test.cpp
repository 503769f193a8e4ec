// PDF font names to Word families, monospaced families and the order of
// font style keys. Every expected value was worked out by hand from the
// rules: trimming, subset tags, name keys, the standard-name table and the
// GBK family names.
#include "docx/fonts/word_font_families.h"

#include <gtest/gtest.h>

#include <string>

#include "docx/fonts/font_style_key.h"

namespace nxpdf::docx {
namespace {

TEST(WordFontFamiliesTest, ResolveWordFontFamily) {
  struct Case {
    std::string font_name;
    std::string family_name;
    std::string expected;
  };
  const Case cases[] = {
      // Subset tags and blanks.
      {"  ABCDEF+TimesNewRomanPS-BoldMT ", "", "Times New Roman"},
      {"ABCDEF+Calibri", "", "Calibri"},
      {"\t\r\nABCDEF+Calibri Light\f\v", "", "Calibri Light"},
      {"ABCDEF+", "", "ABCDEF+"},
      {"abcdef+Garamond", "", "abcdef+Garamond"},
      {"ABCDE1+Garamond", "", "ABCDE1+Garamond"},
      {"ABCDEF-Garamond", "", "ABCDEF-Garamond"},
      {"ABCDEF+ABCDEF+Garamond", "", "ABCDEF+Garamond"},
      // Style suffixes are the family in a style: the family is what Word
      // knows, the style travels as the run's flags.
      {"Arial,Bold", "", "Arial"},
      {"Arial Bold", "", "Arial"},  // the comma as the font reader leaves it
      {"Arial-BoldMT", "", "Arial"},
      {"Arial,BoldItalic", "", "Arial"},
      {"ABCDEF+Arial,Italic", "", "Arial"},
      {"Calibri-Bold", "", "Calibri"},
      {"Calibri,BoldItalic", "", "Calibri"},
      {"TimesNewRoman,Italic", "", "Times New Roman"},
      {"TimesNewRoman Italic", "", "Times New Roman"},
      {"TimesNewRoman,BoldItalic", "", "Times New Roman"},
      {"Georgia-Regular", "", "Georgia"},
      {"Times New Roman", "", "Times New Roman"},
      {"Century Schoolbook Roman", "", "Century Schoolbook Roman"},
      {"CourierNewPS-BoldItalicMT", "", "Courier New"},
      {"CourierNew,Bold", "", "Courier New"},
      // Suffixes that are no style words keep the whole name.
      {"Arial Black", "", "Arial Black"},
      {"Segoe-UI", "", "Segoe-UI"},
      {"-Bold", "", "-Bold"},
      {"Verdana", "Verdana,Bold", "Verdana"},
      // The standard 14 and their short forms.
      {"Helvetica", "", "Arial"},
      {"Helvetica-BoldOblique", "", "Arial"},
      {"Helv", "", "Arial"},
      {"Times-Roman", "", "Times New Roman"},
      {"Times-BoldItalic", "", "Times New Roman"},
      {"TiRo", "", "Times New Roman"},
      {"Courier", "", "Courier New"},
      {"Courier-Oblique", "", "Courier New"},
      {"Cour", "", "Courier New"},
      {"Symbol", "", "Symbol"},
      {"symb", "", "Symbol"},
      {"ZapfDingbats", "", "Segoe UI Symbol"},
      {"ZaDb", "", "Segoe UI Symbol"},
      {"ABCDEF+Helvetica", "", "Arial"},
      // CJK fonts without programs.
      {"STSong-Light", "", "SimSun"},
      {"AdobeSongStd-Light", "", "SimSun"},
      {"STHeiti-SC-Light", "", "Microsoft YaHei"},
      {"AdobeHeitiStd-Regular", "", "Microsoft YaHei"},
      {"MSung-Light", "", "MingLiU"},
      {"AdobeMingStd-Light", "", "MingLiU"},
      {"MHei-Medium", "", "Microsoft JhengHei"},
      {"HeiseiMin-W3", "", "Yu Mincho"},
      {"KozMinPro-Regular", "", "Yu Mincho"},
      {"HeiseiKakuGo-W5", "", "Yu Gothic"},
      {"KozGoPro-Medium", "", "Yu Gothic"},
      {"HYSMyeongJo-Medium", "", "Batang"},
      {"AdobeMyungjoStd-Medium", "", "Batang"},
      {"HYGoThic-Medium", "", "Malgun Gothic"},
      {"AdobeGothicStd-Bold", "", "Malgun Gothic"},
      {"STSong-Light-UniGB-UCS2-H", "", "STSong-Light-UniGB-UCS2-H"},
      // CJK names as UTF-8 and as GBK bytes.
      {"宋体", "", "宋体"},
      {"ABCDEF+微软雅黑", "", "微软雅黑"},
      {"\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA", "", "微软雅黑"},
      {"ABCDEF+\xCB\xCE\xCC\xE5", "", "宋体"},
      {"\xBA\xDA\xCC\xE5", "", "黑体"},
      {"\xBF\xAC\xCC\xE5", "", "楷体"},
      {"\xB7\xC2\xCB\xCE", "", "仿宋"},
      {"\xD0\xC2\xCB\xCE\xCC\xE5", "", "新宋体"},
      {"\xBF\xAC\xCC\xE5_GB2312", "", "楷体_GB2312"},
      {"\xB7\xC2\xCB\xCE_GB2312", "", "仿宋_GB2312"},
      {"\xC1\xA5\xCA\xE9", "", "Arial"},  // GBK, but no name of the table
      {"\xCB\xCE\xCC\xE5\xCC\xE5", "", "Arial"},
      // The family name wins when it decodes.
      {"Helvetica", "Garamond", "Garamond"},
      {"Garamond", "Helvetica", "Arial"},
      {"Helvetica", "\xBA\xDA\xCC\xE5", "黑体"},
      {"Garamond", "\xFF", "Garamond"},
      {"Garamond", "   ", "Garamond"},
      {"\xFF", "Minion Pro", "Minion Pro"},
      // Names that do not decode, and empty names.
      {"Garamond\tPro", "", "Arial"},
      {"Garamond\x7F", "", "Arial"},
      {"Garamond\xEF\xBF\xBD", "", "Arial"},
      {"Garamond\xEF\xBF\xBF", "", "Arial"},
      {"Garamond\xC0\xAF", "", "Arial"},
      {"Garamond\xED\xA0\x80", "", "Arial"},
      {"Garamond\xF4\x90\x80\x80", "", "Arial"},
      {"Garamond\xE2\x82", "", "Arial"},
      {std::string("Gara\0mond", 9), "", "Arial"},
      {"Garamond\xC2\x85", "", "Garamond\xC2\x85"},
      {"Garamond\xEF\xBF\xBC", "", "Garamond\xEF\xBF\xBC"},
      {"Garamond\xF4\x8F\xBF\xBF", "", "Garamond\xF4\x8F\xBF\xBF"},
      {"", "", "Arial"},
      {" \t ", "", "Arial"},
      {"\xFF\xFE", "\x80", "Arial"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveWordFontFamily(c.font_name, c.family_name), c.expected)
        << "font name \"" << c.font_name << "\", family name \"" << c.family_name << "\"";
  }
}

TEST(WordFontFamiliesTest, NameKeysAndNormalizedNames) {
  const std::pair<std::string, std::string> keys[] = {
      {"Times-Roman,Bold", "timesromanbold"},
      {"Arial MT", "arialmt"},
      {"Ünï-Code 2", "ncode2"},
      {"宋体", ""},
      {"", ""},
  };
  for (const auto& [name, key] : keys) EXPECT_EQ(FontNameKey(name), key) << name;
  const std::pair<std::string, std::string> normalized[] = {
      {"  ABCDEF+Calibri Light\r\n", "Calibri Light"},
      {"ABCDEF+calibri", "calibri"},
      {" Arial,Bold ", "Arial,Bold"},
      {"\v", ""},
  };
  for (const auto& [name, result] : normalized) EXPECT_EQ(NormalizeFontFamilyName(name), result) << name;
}

TEST(WordFontFamiliesTest, MonospaceFamilies) {
  const std::pair<std::string, bool> cases[] = {
      {"Courier New", true},
      {"CourierStd", true},
      {"DejaVu Sans Mono", true},
      {"Liberation Mono", true},
      {"Source Code Pro", true},
      {"Lucida Console", true},
      {"PT Mono", true},
      {"Consolas", true},
      {"ABCDEF+Consolas", true},
      {"Menlo", true},
      {"Monaco", true},
      {"monospace", true},
      {"Noto Sans Mono CJK SC", true},
      {"Lucida Sans Typewriter", false},
      {"Courie", false},
      {"Mono Sans", false},
      {"Monospaced", false},
      {"Arial", false},
      {"Consolas\tBold", false},
      {"", false},
  };
  for (const auto& [name, monospace] : cases) EXPECT_EQ(IsMonospaceFamily(name), monospace) << name;
}

TEST(FontStyleKeyTest, OrderByFamilyBytesThenBoldThenItalic) {
  struct Case {
    FontStyleKey lower;
    FontStyleKey higher;
  };
  const Case cases[] = {
      {{0, 0, "Arial"}, {0, 0, "Arial Black"}},   // a proper prefix first
      {{1, 1, "Arial"}, {0, 0, "Arial Black"}},   // the name before the flags
      {{0, 0, "Zapf"}, {0, 0, "\xC3\xA9t\xC3\xA9"}},  // bytes above 0x7F after ASCII
      {{0, 0, "Times"}, {0, 0, "arial"}},         // upper case before lower case
      {{1, 0, "Arial"}, {0, 1, "Arial"}},         // bold decides before italic
      {{0, 0, "Arial"}, {1, 0, "Arial"}},         // false before true
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(CompareFontStyleKey(c.lower, c.higher)) << c.lower.family << " / " << c.higher.family;
    EXPECT_FALSE(CompareFontStyleKey(c.higher, c.lower)) << c.lower.family << " / " << c.higher.family;
  }
  const FontStyleKey key{1, 0, "Arial"};
  EXPECT_FALSE(CompareFontStyleKey(key, key));
}

}  // namespace
}  // namespace nxpdf::docx
