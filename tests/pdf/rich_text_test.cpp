// Annotation rich text: paragraphs, white space, spans and their styles, the
// markup that is skipped, the output limit and the CSS value readers. The
// expected texts and numbers are worked out by hand.
#include "pdf/rich_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nxpdf::pdf {
namespace {

// ExpectSpans compares both members, so a case with {} as its style demands a default style and
// does not leave the style unchecked.
struct SpanCase {
  std::string text;
  RichTextStyle style;
};

// The style comparison covers the whole RichTextStyle, so these helpers set one member and leave
// the rest at its default; setting a second member here would make the spans that use the helper
// fail.
RichTextStyle Bold() {
  RichTextStyle s;
  s.bold = true;
  return s;
}

RichTextStyle Colored(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RichTextStyle s;
  s.color = RgbTriple{r, g, b};
  return s;
}

// The first check ties the two results together: the span texts joined in order must give
// rich.text, with no gap, overlap or reordering. The count is an ASSERT because the loop indexes
// rich.spans by the expected size. It leaves only this helper, so the calling test goes on with
// its next input.
void ExpectSpans(const RichText& rich, const std::vector<SpanCase>& expected, const std::string& what) {
  std::string joined;
  for (const RichTextSpan& span : rich.spans) joined += span.text;
  EXPECT_EQ(joined, rich.text) << what;
  ASSERT_EQ(rich.spans.size(), expected.size()) << what << ": " << rich.text;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rich.spans[i].text, expected[i].text) << what << " span " << i;
    EXPECT_TRUE(rich.spans[i].style == expected[i].style) << what << " span " << i;
  }
}

// In the expected texts \r separates paragraphs and \n is a break inside one. The separator stands
// between blocks only: "<p>a</p> <p> b</p>" gives "a\rb", with nothing before a or after b, and
// the blanks around the paragraph edge vanish.
TEST(RichTextTest, TextOfParagraphsBreaksAndWhiteSpace) {
  // The texts are std::string and not const char* because the ampersand case builds its 35 bytes
  // (&, 33 letters, semicolon) at run time.
  struct Case {
    const char* what;
    std::string input;
    std::string text;
  };
  // Some literals are split, as in "\x80" "A" and "a\x01" "b": a hex escape takes in every hex
  // digit that follows, so joining the halves would change the byte. A non-breaking space is not
  // collapsed and stays as the bytes C2 A0, while the references &#32; and &#10; decode to
  // ordinary white space and collapse with the literal blank after them.
  const Case cases[] = {
      {"two paragraphs", "<body><p>One</p><p>Two</p></body>", "One\rTwo"},
      {"collapsed blanks", "<p>  Hello \n\t world  </p>", "Hello world"},
      {"blank at a paragraph start", "<p>a</p> <p> b</p>", "a\rb"},
      {"preformatted", "<pre>a  b\n c\td</pre>", "a  b\n c\td"},
      {"CR LF is one break", "<pre>a\r\nb\rc</pre>", "a\nb\nc"},
      {"pre-line keeps breaks only", "<p style=\"white-space:pre-line\">a  \n  b   c</p>", "a\nb c"},
      {"line break", "a <br/> b<br>c", "a\nb\nc"},
      {"self-closing block", "a<p/>b", "a\rb"},
      {"div inside p", "<p>a<div>b</div>c</p>", "a\rb\rc"},
      {"stray closing tag", "a</b>b</p>c", "abc"},
      {"script and style", "a<script>if (x<y) {<b>}&amp;</script>b<style>p{color:red}</style>c", "abc"},
      {"comment", "a<!-- <p>x</p> -->b", "ab"},
      {"unterminated comment", "ab<!-- cd", "ab"},
      {"processing instruction", "<?xml version=\"1.0\"?><p>x</p>", "x"},
      {"unterminated instruction", "a<?xml", "a"},
      {"CDATA", "<p><![CDATA[<b>&amp;</b>]]>!</p>", "<b>&amp;</b>!"},
      {"CDATA to the end", "x<![CDATA[y", "xy"},
      {"lone less-than", "a < b", "a < b"},
      {"quoted greater-than", "<span title=\"a>b\">x</span>", "x"},
      {"entities", "&lt;b&gt; &amp; &quot;&apos;", "<b> & \"'"},
      {"non-breaking space", "x&nbsp;y", "x\xC2\xA0y"},
      {"emoji reference", "&#x1F600;&#65;", "\xF0\x9F\x98\x80" "A"},
      {"lone ampersand", "a & b", "a & b"},
      {"ampersand too far from semicolon", "&" + std::string(33, 'a') + ";", "&" + std::string(33, 'a') + ";"},
      {"unknown entity", "&bogus;&#0;&#xD800;&#x110000;", "&bogus;&#0;&#xD800;&#x110000;"},
      {"character reference blank collapses", "a&#32;&#10; b", "a b"},
      {"control characters dropped", "a\x01" "b", "ab"},
      {"tag name case", "<P>a</p><B>b</B>", "a\rb"},
  };
  // The limit of 65,536 bytes is far above each of these texts, so truncation plays no part here.
  for (const Case& c : cases) EXPECT_EQ(ParseRichText(c.input, 65536, {}).text, c.text) << c.what;
}

TEST(RichTextTest, SpansFollowTheStyle) {
  // The blanks beside the coloured word lie outside the element, so they belong to the plain spans
  // on either side.
  ExpectSpans(ParseRichText("Plain <span style=\"color:#f00\">red</span> text", 65536, {}),
              {{"Plain ", {}}, {"red", Colored(255, 0, 0)}, {" text", {}}}, "coloured span");
  // Spans follow changes of style, not element borders: closing one b and opening another leaves
  // the style equal, so x and y end up in a single span.
  ExpectSpans(ParseRichText("<b>x</b><b>y</b>", 65536, {}), {{"xy", Bold()}}, "equal styles merge");
  ExpectSpans(ParseRichText("<i>a", 65536, {}), {{"a", [] {
                                                    RichTextStyle s;
                                                    s.italic = true;
                                                    return s;
                                                  }()}},
              "unclosed element");
  // The base style (from DS) carries through; elements change a copy.
  RichTextStyle base;
  // Only the size is set on the base. The bold run must therefore show both members, which fails
  // if an element starts from an empty style instead of the current one.
  base.font_size = 10.0;
  RichTextStyle bold_base = base;
  bold_base.bold = true;
  ExpectSpans(ParseRichText("a <b>b</b>", 65536, base), {{"a ", base}, {"b", bold_base}}, "base style");
  // A closing tag restores what the matching element saved, even across
  // unclosed inner elements.
  ExpectSpans(ParseRichText("<b>a<i>b</b>c", 65536, {}), {{"a", Bold()}, {"b", [] {
                                                            RichTextStyle s = Bold();
                                                            s.italic = true;
                                                            return s;
                                                          }()},
                                                          {"c", {}}},
              "inner element closed with outer");
  // The pending blank keeps the style in which it was seen.
  ExpectSpans(ParseRichText("<b>a </b>b", 65536, {}), {{"a ", Bold()}, {"b", {}}}, "pending blank");
}

// Only the last span and its last character are checked, so an input may hold other text as long
// as it ends in the styled x.
TEST(RichTextTest, ElementStylesAndAttributes) {
  struct Case {
    const char* input;
    RichTextStyle style;  // of the text "x"
  };
  // One variable serves all the cases. Each statement begins with s = {} and the comma operator
  // runs its parts from left to right, so the style is cleared, filled and then copied into the
  // vector. Without the reset, members of an earlier case would leak into the next.
  RichTextStyle s;
  std::vector<Case> cases;
  s = {}, s.underline = true, cases.push_back({"<u>x</u>", s});
  s = {}, s.underline = true, cases.push_back({"<ins>x</ins>", s});
  s = {}, s.line_through = true, cases.push_back({"<strike>x</strike>", s});
  s = {}, s.line_through = true, cases.push_back({"<del>x</del>", s});
  s = {}, s.italic = true, cases.push_back({"<em>x</em>", s});
  s = {}, s.bold = true, cases.push_back({"<strong>x</strong>", s});
  // vertical_align is 1 for raised and 2 for lowered text. In the cases below, text_align is 1 for
  // centred and 2 for right.
  s = {}, s.vertical_align = 1, cases.push_back({"<sup>x</sup>", s});
  s = {}, s.vertical_align = 2, cases.push_back({"<sub>x</sub>", s});
  s = {}, s.text_align = 1, cases.push_back({"<center>x</center>", s});
  s = {}, s.text_align = 2, cases.push_back({"<p align=right>x</p>", s});
  s = {}, cases.push_back({"<span align=right>x</span>", s});  // align only on blocks
  // This case mixes the attribute forms: an upper-case name, double quotes around a quoted family,
  // single quotes and no quotes at all. Of the family list only the first name is kept, without
  // its quotes, and the bare size 14 is read as points.
  s = {}, s.font_family = "Courier New", s.color = RgbTriple{0, 0, 255}, s.font_size = 14.0,
  cases.push_back({"<font FACE=\"'Courier New', monospace\" color='#00f' size=14>x</font>", s});
  // 12px is 9pt, at 0.75pt to the pixel.
  s = {}, s.font_size = 9.0, cases.push_back({"<font size=12px/>y<font size=12px>x</font>", s});
  s = {}, s.italic = true, s.bold = true,
  cases.push_back({"<span style=\"font-style: italic; font-weight: 700\">x</span>", s});
  // The CSS name green is half intensity, 0, 128, 0, not 0, 255, 0.
  s = {}, s.color = RgbTriple{0, 128, 0}, cases.push_back({"<p style='color:green'>x</p>", s});
  for (const Case& c : cases) {
    const RichText rich = ParseRichText(c.input, 65536, {});
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(rich.spans.empty()) << c.input;
    const RichTextSpan& last = rich.spans.back();
    EXPECT_EQ(last.text.back(), 'x') << c.input;
    EXPECT_TRUE(last.style == c.style) << c.input;
  }
}

// The limit counts the UTF-8 bytes of the output, and a character that does not fit is left out
// whole, so the text never ends inside a multi-byte sequence.
TEST(RichTextTest, OutputLimitKeepsWholeCharacters) {
  const std::string a65535(65535, 'a');
  // 65,535 + 2 bytes of é would pass 65,536: the character is dropped whole,
  // and the one-byte character after it still fits.
  EXPECT_EQ(ParseRichText(a65535 + "\xC3\xA9", 65536, {}).text, a65535);
  EXPECT_EQ(ParseRichText(a65535 + "\xC3\xA9" + "b", 65536, {}).text, a65535 + "b");
  // The reference takes six bytes in the source but decodes to the same two bytes as é, and the
  // decoded length is what counts.
  EXPECT_EQ(ParseRichText(a65535 + "&#xE9;", 65536, {}).text, a65535);
  EXPECT_EQ(ParseRichText(std::string(65536, 'a') + "bcd", 65536, {}).text.size(), 65536u);
  // The euro sign takes three bytes: 3 + 3 = 6 passes a limit of 5 but fits 6 exactly.
  EXPECT_EQ(ParseRichText("abc\xE2\x82\xAC", 5, {}).text, "abc");
  EXPECT_EQ(ParseRichText("abc\xE2\x82\xAC", 6, {}).text, "abc\xE2\x82\xAC");
  // With no room at all there must be no span either, not one span with an empty text.
  const RichText none = ParseRichText("abc", 0, {});
  EXPECT_TRUE(none.text.empty());
  EXPECT_TRUE(none.spans.empty());
}

TEST(RichTextCssTest, FontShorthandReadsWeightsAsWeights) {
  struct Case {
    const char* css;
    RichTextStyle style;
  };
  std::vector<Case> cases;
  RichTextStyle s;
  s = {}, s.bold = true, s.font_size = 10.0, s.font_family = "Arial";
  cases.push_back({"font: bold 10pt Arial, sans-serif", s});
  // A unitless number in the shorthand is a weight, never a size.
  s = {}, s.bold = true, s.font_size = 12.0, s.font_family = "Arial";
  cases.push_back({"font: 700 12pt Arial", s});
  // 400 is a weight below 600, so bold is expected as false. Weight and style may come in either
  // order before the size.
  s = {}, s.bold = false, s.italic = true, s.font_size = 9.0, s.font_family = "Times New Roman";
  cases.push_back({"font: 400 italic 9pt 'Times New Roman'", s});
  // The 12 is read as a weight, so no size is found. The family is not taken either: bold = false
  // is the only change.
  s = {}, s.bold = false;
  cases.push_back({"font: 12 Arial", s});
  // Oblique counts as italic, 600 is already bold and 16px is 12pt. No family follows the size, so
  // none is set.
  s = {}, s.bold = true, s.italic = true, s.font_size = 12.0;
  cases.push_back({"font: oblique 600 16px", s});
  // The word normal puts both weight and style back to false, undoing italic and bold before it.
  // 2em is not an accepted size, but what was read ahead of it stays.
  s = {}, s.bold = false, s.italic = false;
  cases.push_back({"font: italic bold normal 2em", s});
  // font-size keeps unitless sizes.
  s = {}, s.font_size = 12.0;
  cases.push_back({"font-size: 12", s});
  // The first declaration gives 9pt. The second is refused for its unit and leaves that value
  // alone.
  s = {}, s.font_size = 9.0;
  cases.push_back({"font-size: 12px; font-size: 2em", s});
  for (const Case& c : cases) EXPECT_TRUE(ParseRichTextStyle(c.css) == c.style) << c.css;
}

TEST(RichTextCssTest, DeclarationsSetTheirMembers) {
  // The adjacent literals are joined without a separator, so the semicolon at the end of a piece
  // is needed to keep its last declaration apart from the next. Bad input is skipped one
  // declaration at a time: "color: nonsense" leaves the earlier blue, and the empty declaration
  // and the word without a colon change nothing.
  const RichTextStyle style = ParseRichTextStyle(
      " COLOR : Blue ; font-family:\"Arial Black\", serif;text-decoration: underline line-through;"
      "text-align: END; vertical-align: super; white-space: pre-wrap; margin: 1pt 2pt 3pt;"
      "text-indent: -1in; line-height: 150%; unknown: 5; color: nonsense; margin-left: -1pt;; novalue");
  EXPECT_EQ(style.color, (RgbTriple{0, 0, 255}));
  EXPECT_EQ(style.font_family, "Arial Black");
  EXPECT_EQ(style.underline, true);
  EXPECT_EQ(style.line_through, true);
  EXPECT_EQ(style.text_align, 2);
  EXPECT_EQ(style.vertical_align, 1);
  EXPECT_EQ(style.white_space, 1);
  // Three margin values mean top, then right and left together, then bottom, so the left margin of
  // 2 comes from the second value.
  EXPECT_EQ(style.margin_top, 1.0);
  EXPECT_EQ(style.margin_right, 2.0);
  EXPECT_EQ(style.margin_bottom, 3.0);
  EXPECT_EQ(style.margin_left, 2.0);  // a negative margin is refused
  // Unlike a margin, an indent may be negative: -1in is -72pt.
  EXPECT_EQ(style.text_indent, -72.0);
  EXPECT_EQ(style.line_height, (std::pair<std::int32_t, double>{2, 1.5}));
  EXPECT_FALSE(style.bold);
  EXPECT_FALSE(style.font_size);

  RichTextStyle margins = ParseRichTextStyle("margin: 1in; text-decoration: underline");
  // ApplyCssDeclarations works on a style that already has values. A margin list is taken whole or
  // not at all: in "4pt 1em" the first value is valid, yet the top stays at 72.
  ApplyCssDeclarations("margin: 1pt 2pt 3pt 4pt 5pt; margin: 4pt 1em; text-decoration: none", margins);
  EXPECT_EQ(margins.margin_top, 72.0);  // five values, or a bad one, change nothing
  EXPECT_EQ(margins.margin_left, 72.0);
  // "none" writes false to both decorations, not just to the one that was on.
  EXPECT_EQ(margins.underline, false);
  EXPECT_EQ(margins.line_through, false);
  // Two values mean top and bottom, then right and left. Zero needs no unit.
  ApplyCssDeclarations("margin: 0 6pt", margins);
  EXPECT_EQ(margins.margin_top, 0.0);
  EXPECT_EQ(margins.margin_bottom, 0.0);
  EXPECT_EQ(margins.margin_right, 6.0);

  // The border between normal and bold lies at 600. An unknown word such as heavy leaves the
  // earlier result in place.
  const RichTextStyle weights = ParseRichTextStyle("font-weight: 599");
  EXPECT_EQ(weights.bold, false);
  EXPECT_EQ(ParseRichTextStyle("font-weight: 600").bold, true);
  EXPECT_EQ(ParseRichTextStyle("font-weight: bolder; font-weight: heavy").bold, true);
}

TEST(RichTextCssTest, ValueParsers) {
  // Lengths: 10mm = 720/25.4 = 28.346456692913385 pt.
  struct Length {
    const char* value;
    std::optional<double> points;
  };
  // A number without a unit is refused unless it is zero. 5000pt and -1pt are well formed but fall
  // outside the range of 0 to 4096 that the loop passes in.
  const Length lengths[] = {
      {"12pt", 12.0}, {" 16PX ", 12.0}, {"1pc", 12.0}, {"0.5in", 36.0},   {"2.54cm", 72.0},
      {"10mm", 72.0 / 2.54}, {"0", 0.0}, {"+3pt", 3.0}, {"5", std::nullopt}, {"3em", std::nullopt},
      {"pt", std::nullopt},  {"1.2.3pt", std::nullopt}, {"5000pt", std::nullopt}, {"-1pt", std::nullopt},
  };
  for (const Length& l : lengths) {
    const auto points = ParseCssLength(l.value, 0.0, 4096.0);
    ASSERT_EQ(points.has_value(), l.points.has_value()) << l.value;
    if (points) {
      EXPECT_NEAR(*points, *l.points, 1e-12) << l.value;
    }
  }
  // Font sizes run from 0.5 to 4096pt, both ends included, and may lack a unit. Inches are refused
  // here although ParseCssLength takes them.
  EXPECT_EQ(ParseCssFontSize("0.5"), 0.5);
  EXPECT_FALSE(ParseCssFontSize("0.4pt"));
  EXPECT_EQ(ParseCssFontSize("4096pt"), 4096.0);
  EXPECT_FALSE(ParseCssFontSize("4097"));
  EXPECT_FALSE(ParseCssFontSize("1in"));

  EXPECT_EQ(ParseCssNumber(" 1e2 "), 100.0);
  EXPECT_EQ(ParseCssNumber("+.5"), 0.5);
  EXPECT_FALSE(ParseCssNumber("0x10"));
  EXPECT_FALSE(ParseCssNumber("inf"));
  EXPECT_FALSE(ParseCssNumber("1e999"));
  EXPECT_FALSE(ParseCssNumber("+-1"));
  EXPECT_FALSE(ParseCssNumber(""));

  // rgb(10%, 50%, 255): 25.5 and 127.5 round away from zero.
  struct Color {
    const char* value;
    std::optional<RgbTriple> rgb;
  };
  // A short hex colour doubles each digit, so 8 becomes 0x88 = 136. Numbers and percentages past
  // the top are refused, not clamped.
  const Color colors[] = {
      {"#0f8", RgbTriple{0, 255, 136}},    {"#00FF80", RgbTriple{0, 255, 128}},
      {"Red", RgbTriple{255, 0, 0}},       {"grey", RgbTriple{128, 128, 128}},
      {"rgb(10%, 50%, 255)", RgbTriple{26, 128, 255}},
      {"RGB( 1 , 2 , 3 )", RgbTriple{1, 2, 3}},
      {"rgb(1,2)", std::nullopt},          {"rgb(1,2,3,4)", std::nullopt},
      {"rgb(256,0,0)", std::nullopt},      {"rgb(0,0,101%)", std::nullopt},
      {"#ggg", std::nullopt},              {"#12345", std::nullopt},
      {"orange", std::nullopt},
  };
  for (const Color& c : colors) EXPECT_EQ(ParseCssColor(c.value), c.rgb) << c.value;

  EXPECT_EQ(ParseCssFontFamily("  \"Arial Black\" , serif"), "Arial Black");
  EXPECT_EQ(ParseCssFontFamily("' Symbol '"), "Symbol");
  EXPECT_FALSE(ParseCssFontFamily("''"));
  // An empty first entry refuses the whole list; the reader does not move on to serif.
  EXPECT_FALSE(ParseCssFontFamily(", serif"));
  EXPECT_EQ(ParseCssFontFamily(std::string(256, 'f'))->size(), 256u);
  EXPECT_FALSE(ParseCssFontFamily(std::string(257, 'f')));

  EXPECT_EQ(ParseCssTextAlign("start"), 0);
  EXPECT_EQ(ParseCssTextAlign("Justify"), 3);
  EXPECT_FALSE(ParseCssTextAlign("middle"));

  using LineHeight = std::pair<std::int32_t, double>;
  // The first member tells how to read the second: 0 for normal, 1 for points, 2 for a multiple of
  // the font size. 1000% is the multiple 10 and still allowed, while 1001% and 11 are over it.
  EXPECT_EQ(ParseCssLineHeight("normal"), (LineHeight{0, 0.0}));
  EXPECT_EQ(ParseCssLineHeight("14pt"), (LineHeight{1, 14.0}));
  EXPECT_EQ(ParseCssLineHeight("1.25"), (LineHeight{2, 1.25}));
  EXPECT_EQ(ParseCssLineHeight("1000%"), (LineHeight{2, 10.0}));
  EXPECT_FALSE(ParseCssLineHeight("1001%"));
  EXPECT_FALSE(ParseCssLineHeight("11"));
  EXPECT_FALSE(ParseCssLineHeight("0"));
  EXPECT_FALSE(ParseCssLineHeight("0.2pt"));
}

TEST(RichTextCssTest, HtmlEntities) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> scalar;
  };
  // Names come without the ampersand and semicolon. They are case-sensitive, so AMP is unknown,
  // while the x of a hex reference may be either case. Zero, the surrogate D800 and values above
  // 10FFFF are refused, and 99999999999, too large for 32 bits, must not wrap round to some valid
  // character.
  const Case cases[] = {
      {"amp", 0x26},        {"nbsp", 0xA0},          {"#65", 0x41},
      {"#x1F600", 0x1F600}, {"#X10FFFF", 0x10FFFF}, {"#1", 0x01},
      {"AMP", std::nullopt}, {"#", std::nullopt},    {"#x", std::nullopt},
      {"#0", std::nullopt},  {"#xD800", std::nullopt}, {"#x110000", std::nullopt},
      {"#-5", std::nullopt}, {"#99999999999", std::nullopt}, {"#12a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeHtmlEntity(c.name), c.scalar) << c.name;
}

}  // namespace
}  // namespace nxpdf::pdf
