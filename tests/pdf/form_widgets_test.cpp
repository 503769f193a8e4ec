// Form fields without appearances: what text, choice, push-button and
// signature fields show, the states, frames and marks of check boxes and
// radio buttons, and the field chain they inherit from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/form_widgets.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

// Indirect objects to add to the test file, as pairs of object number and dictionary body. Numbers
// 1 to 3 are taken by the catalog, the page tree and the page that FormPage writes itself.
struct Objects {
  std::vector<std::pair<std::uint32_t, std::string>> list;
};

// One page of 200 x 100 points whose /Annots holds `annots`; `objects` are
// added as they are (numbers from 10 on).
Document FormPage(const std::string& annots, const Objects& objects = {},
                  std::uint64_t limit = test::kTestStreamLimit, const std::string& acroform = "") {
  // The catalog, page tree and page get fixed numbers, so test objects can refer to one another by
  // number. `acroform` is pasted into the catalog as raw text; the empty default leaves the
  // document without form-wide defaults.
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R " + acroform + " >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [" + annots + "] >>");
  for (const auto& [number, body] : objects.list) w.Object(number, body);
  w.EndRevision();
  core::Result<Document> opened = test::OpenTestDocument(w.Bytes(), limit);
  // ADD_FAILURE is used because gtest's fatal assertions need a function returning void. The test
  // is already marked failed when the placeholder document goes back, and the caller keeps running
  // with it.
  if (!opened) {
    ADD_FAILURE() << opened.message();
    return Document({}, limit);
  }
  return std::move(opened.value());
}

// The masking character is U+2022, which takes three bytes in UTF-8. Text limits counted in bytes
// are therefore reached after a third as many bullets.
std::string Bullets(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "\xE2\x80\xA2";
  return text;
}

// Expected outcome for one widget. `warnings` is compared as a whole list, so order and number
// count, and an empty list demands that the document stays silent.
struct TextCase {
  std::string field;  // entries of a widget with /Rect [10 10 60 30]
  std::string text;
  std::vector<std::string> warnings;
};

// Builds a new document per case, so warnings of one case can't show up in the next. A failed
// ASSERT leaves this helper and skips the remaining cases, but does not end the test that called
// it.
void CheckTextCases(const std::vector<TextCase>& cases, const Objects& objects = {}) {
  for (const TextCase& c : cases) {
    Document document = FormPage("<< /Subtype /Widget /Rect [10 10 60 30] " + c.field + " >>", objects);
    auto pages = document.ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    // One item is required even where the expected text is empty: a field without a usable value
    // still gives a text box. The ASSERT also guards the index 0 used below.
    ASSERT_EQ((*pages)[0].text_items.size(), 1u) << c.field;
    EXPECT_EQ((*pages)[0].text_items[0].text, c.text) << c.field;
    EXPECT_EQ(document.warnings, c.warnings) << c.field;
  }
}

// Flag 8192 is the password bit of a text field. /V wins over /DV, and the widget's own /V wins
// over the one of its parent; a widget with only /Parent takes both type and value from there.
TEST(FormWidgets, TextFieldValuesAndPasswords) {
  // 30,000 masked characters would need 90,000 bytes. The result stops at 21,845 bullets, which is
  // 65,535 bytes; one more would pass 65,536. This cut is made without a warning.
  const std::string long_value(30000, 'a');
  CheckTextCases(
      {
          {"/FT /Tx /V (hello)", "hello", {}},
          {"/FT /Tx /V (hello) /Ff 8192", Bullets(5), {}},  // the value never reaches the page
          {"/FT /Tx /V (" + long_value + ") /Ff 8192", Bullets(21845), {}},
          {"/FT /Tx /V (ab\\r\\ncd) /Ff 8192", Bullets(4), {}},  // line breaks are not characters
          {"/FT /Tx /V () /Ff 8192", "", {}},
          {"/FT /Tx", "", {}},
          {"/FT /Tx /DV (default)", "default", {}},
          {"/FT /Tx /V (value) /DV (default)", "value", {}},
          {"/FT /Tx /V 5", "", {"Ignoring an invalid or oversized text Widget value"}},
          {"/Parent 10 0 R", "inherited", {}},
          {"/Parent 10 0 R /V (own)", "own", {}},
      },
      Objects{{{10, "<< /FT /Tx /V (inherited) >>"}}});
}

// Choice fields take their text from /I where it is usable and otherwise from /V, whose values are
// looked up in /Opt to find the text to display. Several selected entries are joined with a
// carriage return.
TEST(FormWidgets, ChoiceOptionsSelectionsAndValues) {
  // One option of each form: a plain string, a pair of export value and displayed text, and an
  // invalid number. The bad entry costs a warning but leaves the two others usable, so index 1
  // still gives "Shown".
  const std::string options = "/FT /Ch /Opt [(a) [(x) (Shown)] 5] ";
  // Flag 131072 marks a combo box. With it, /V (x) matches the export value and shows "Shown",
  // while (zzz) matches nothing and is shown as it is. A repeated index counts once, an index out
  // of range gives empty text, and an /I that is no array falls back to /V. One bad element in a
  // /V array discards the whole value, including the valid strings around it.
  CheckTextCases({
      {options + "/I [1 2]",
       "Shown",
       {"Ignoring invalid or oversized choice Widget options",
        "Ignoring choice Widget selection indices for invalid options"}},
      {options + "/I [1 2 7 -1]",  // the two index warnings share one flag
       "Shown",
       {"Ignoring invalid or oversized choice Widget options",
        "Ignoring choice Widget selection indices for invalid options"}},
      {options + "/Ff 131072 /V (x)", "Shown", {"Ignoring invalid or oversized choice Widget options"}},
      {options + "/Ff 131072 /V (zzz)", "zzz", {"Ignoring invalid or oversized choice Widget options"}},
      {"/FT /Ch /Opt [(a) (b)] /I [0 0]", "a", {}},
      {"/FT /Ch /Opt [(a) (b)] /I [1 0] /V (a)", "b\ra", {}},  // /I decides, in its order
      {"/FT /Ch /Opt [(a) (b)] /I [4]", "", {"Ignoring invalid choice Widget selection indices"}},
      {"/FT /Ch /Opt [(a) (b)] /I 7 /V (b)", "b", {"Ignoring an invalid choice Widget I entry"}},
      {"/FT /Ch /Opt [[(1) (One)] [(2) (Two)]] /V [(2) (1)]", "Two\rOne", {}},
      {"/FT /Ch /Opt [(a)] /V [(a) 5 (b)]", "", {"Ignoring an invalid or oversized choice Widget value"}},
      {"/FT /Ch /V /a", "", {"Ignoring an invalid or oversized choice Widget value"}},
      {"/FT /Ch /Opt 5 /V (a)", "a", {"Ignoring an invalid choice Widget Opt entry"}},
      {"/FT /Ch /I [0]", "", {}},  // no options: /I is not read
  });
}

TEST(FormWidgets, ChoiceTextStopsAtTheTextLimit) {
  // Two values of 40,000 bytes: the second does not fit within 65,536.
  const std::string value(40000, 'v');
  // The second value is dropped whole and not cut to the bytes still free. The expected text also
  // ends without a carriage return, so the separator goes together with the value it would
  // introduce.
  CheckTextCases({{"/FT /Ch /V [(" + value + ") (" + value + ")]",
                   value,
                   {"Truncating choice Widget values at the text limit"}}});
}

// The text starts with a heading built from /TU, or else /T. A signature dictionary in /V adds the
// status line and whichever details can be read; a missing or null /V leaves the heading alone.
TEST(FormWidgets, SignatureFieldsAreDescribedAsUnverified) {
  // In object 10 the date 12:00 at offset +01'00' becomes 11:00 in UTC, and the line break inside
  // /Name becomes a space, so it can't be taken for a new line of the description. /Location is
  // accepted as a name object too. A date that can't be parsed is kept as written, with a warning,
  // whereas a /Reason of the wrong type is left out. Without a field name the heading is "PDF
  // signature".
  CheckTextCases(
      {
          {"/FT /Sig /T (Approval)", "Signature field: Approval", {}},
          {"/FT /Sig /T (Approval) /V null", "Signature field: Approval", {}},
          {"/FT /Sig /T (Approval) /TU (Manager approval) /V 10 0 R",
           "Signature field: Manager approval\rStatus: not verified\rSigner: Jane Roe\r"
           "Date: 2023-01-01T11:00:00Z\rReason: Audit\rLocation: Here\rContact: jane@example.org",
           {}},
          {"/FT /Sig /V << /Name (Jane) /M (yesterday) >>",
           "PDF signature\rStatus: not verified\rSigner: Jane\rDate: yesterday",
           {"Preserving an invalid PDF signature date without normalization"}},
          {"/FT /Sig /T (S) /V << /Reason 5 >>",
           "Signature field: S\rStatus: not verified",
           {"Ignoring invalid or oversized signature metadata /Reason"}},
          {"/FT /Sig /T 5 /V 7", "", {"Ignoring an invalid or oversized signature Widget field name",
                                       "Ignoring an invalid signature Widget value dictionary"}},
      },
      Objects{{{10, "<< /Type /Sig /Name (Jane\\nRoe) /M (D:20230101120000+01'00') /Reason (Audit) "
                    "/Location /Here /ContactInfo (jane@example.org) >>"}}});
}

// Flag 65536 makes the button a push button. Its caption is /MK /CA when there is one; without it,
// /TU is preferred to the field name /T.
TEST(FormWidgets, PushButtonsShowTheirCaptionCentred) {
  for (const auto& [field, caption] : std::vector<std::pair<std::string, std::string>>{
           {"/FT /Btn /Ff 65536 /MK << /CA (Send) >> /T (name)", "Send"},
           {"/FT /Btn /Ff 65536 /T (name)", "name"},
           {"/FT /Btn /Ff 65536 /T (name) /TU (Tooltip)", "Tooltip"},
       }) {
    Document document = FormPage("<< /Subtype /Widget /Rect [10 10 60 30] /Q 2 " + field + " >>");
    auto pages = document.ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    ASSERT_EQ((*pages)[0].text_items.size(), 1u);
    EXPECT_EQ((*pages)[0].text_items[0].text, caption);
    // The widget asks for /Q 2, right alignment, yet the caption comes out centred: quadding has
    // no say for push buttons.
    EXPECT_EQ((*pages)[0].text_items[0].alignment, 1);
    // A push button is delivered as a text item alone, unlike check boxes and radio buttons, which
    // are delivered as shapes.
    EXPECT_TRUE((*pages)[0].shapes.empty());
  }
}

TEST(FormWidgets, TextItemCarriesBoundsBorderAndCharacteristics) {
  // The first widget sets its own /Q and /DA, which must win over the form's. The second has
  // neither and falls back to /AcroForm. The corners of the first /Rect are given in reverse order
  // on purpose, to exercise the reordering.
  Document document = FormPage(
      "<< /Subtype /Widget /FT /Tx /Ff 4096 /V (x) /Rect [60 30 10 10] /Q 7 /CA 0.5 /DA (/Helv 9 Tf 1 0 0 rg) "
      "/BS << /W 3 /S /D /D [2 1] >> /MK << /BG [1] /BC [1 0 0] /R -90 >> >> "
      "<< /Subtype /Widget /FT /Ch /Ff 131072 /V (x) /Rect [0 0 4 10] /MK << /R 450 >> >>",
      {}, test::kTestStreamLimit, "/AcroForm << /Q 1 /DA (/Cour 0 Tf 0 0 1 rg) >>");
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  ASSERT_EQ((*pages)[0].text_items.size(), 2u);
  const AnnotationTextItem& text = (*pages)[0].text_items[0];
  // /Rect normalised, y from the top of the 100-point page.
  EXPECT_EQ((std::array<double, 4>{text.x, text.y, text.width, text.height}), (std::array<double, 4>{10, 70, 50, 20}));
  EXPECT_EQ(text.insets, (std::array<double, 4>{6, 6, 6, 6}));  // min(20 / 2, 2 x 3)
  EXPECT_EQ(text.border_width, 3.0);
  EXPECT_EQ(text.dash_array, (std::vector<double>{2, 1}));
  // A colour array with one number is a grey level, so [1] is white; the three numbers of /BC are
  // read as RGB.
  EXPECT_EQ(text.fill_color, (RgbTriple{255, 255, 255}));
  EXPECT_EQ(text.border_color, (RgbTriple{255, 0, 0}));
  EXPECT_EQ(text.opacity, 0.5);
  // Rotations are brought into the range from 0 up to 360: -90 becomes 270 here, and 450 becomes
  // 90 for the combo box below.
  EXPECT_EQ(text.rotation, 270.0);
  EXPECT_EQ(text.alignment, 2);  // /Q 7 clamped
  EXPECT_TRUE(text.wrap);        // multiline
  EXPECT_EQ(text.font_resource, "Helv");
  EXPECT_EQ(text.font_size, 9.0);
  EXPECT_EQ(text.text_color, (RgbTriple{255, 0, 0}));
  const AnnotationTextItem& combo = (*pages)[0].text_items[1];
  EXPECT_EQ(combo.rotation, 90.0);
  EXPECT_EQ(combo.alignment, 1);  // the form's quadding
  EXPECT_FALSE(combo.wrap);       // combo box
  EXPECT_EQ(combo.font_resource, "Cour");  // the form's default appearance
  // The size 0 from /DA is passed on unchanged. In PDF it asks for automatic sizing, so code that
  // uses the item must not take it for a real font size.
  EXPECT_EQ(combo.font_size, 0.0);
  EXPECT_EQ(combo.text_color, (RgbTriple{0, 0, 255}));
  EXPECT_EQ(combo.insets, (std::array<double, 4>{2, 2, 2, 2}));  // min(4 / 2, 2 x 1)
  EXPECT_FALSE(combo.fill_color);
  // The defaults differ: without /BC the border is black, while without /BG the fill stays unset
  // and nothing is painted behind the text.
  EXPECT_EQ(combo.border_color, (RgbTriple{0, 0, 0}));
}

// The state is taken from /AS first. Without it a check box goes by /V, and a radio button has to
// find out which state its own widget stands for before /V can be compared with it.
TEST(FormWidgets, CheckBoxAndRadioButtonStates) {
  struct Case {
    std::string widget;  // the /Annots entry
    bool on;
    std::vector<std::string> warnings;
  };
  const std::string box = "/Subtype /Widget /FT /Btn /Rect [10 10 30 30] ";
  // Flag 32768 turns the button field into a radio button.
  const std::string radio = box + "/Ff 32768 ";
  // /AS /Off beats /V /Yes. For radio buttons the state other than /Off under /AP /N names the
  // widget: with /B there, /V /B is on and /V /C is off. Two such names settle nothing, and with a
  // parent field the result is off, with a warning.
  const std::vector<Case> cases = {
      {"<< " + box + "/AS /Yes >>", true, {}},
      {"<< " + box + "/AS /Off /V /Yes >>", false, {}},
      {"<< " + box + "/V /Yes >>", true, {}},
      {"<< " + box + "/V /Off >>", false, {}},
      {"<< " + box + ">>", false, {}},
      {"<< " + radio + "/V /B /AP << /N << /B 11 0 R /Off 11 0 R >> >> >>", true, {}},
      {"<< " + radio + "/V /C /AP << /N << /B 11 0 R /Off 11 0 R >> >> >>", false, {}},
      // Two on-states: undecidable; a widget without parent is on.
      {"<< " + radio + "/V /B /AP << /N << /A 11 0 R /B 11 0 R /Off 11 0 R >> >> >>", true, {}},
      {"<< " + radio + "/Parent 12 0 R /AP << /N << /A 11 0 R /B 11 0 R >> >> >>",
       false,
       {"Unable to determine the selected state of a radio-button Widget without an appearance state"}},
      // The field's /Kids and /Opt name this widget's state.
      {"10 0 R", true, {}},
  };
  for (const Case& c : cases) {
    // The same four objects are written for all cases, though most use just some of them. Widget
    // 10 is the second entry of /Kids in object 13, so it takes the second /Opt entry, (Second),
    // which equals /V. Changing the order of /Kids would pair it with (First) and turn it off.
    Document document = FormPage(
        c.widget,
        Objects{{{10, "<< " + radio + "/Parent 13 0 R >>"},
                 {11, "<< >>"},
                 {12, "<< /FT /Btn /Ff 32768 /V /B >>"},
                 {13, "<< /FT /Btn /Ff 32768 /V (Second) /Kids [12 0 R 10 0 R] /Opt [(First) (Second)] >>"}}});
    auto pages = document.ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    const PageInput& page = (*pages)[0];
    EXPECT_TRUE(page.text_items.empty());
    ASSERT_EQ(page.shapes.size(), c.on ? 2u : 1u) << c.widget;  // the frame, and the mark when on
    EXPECT_EQ(document.warnings, c.warnings) << c.widget;
  }
}

TEST(FormWidgets, CheckBoxFrameAndMarkGeometry) {
  // Both widgets are on, so the shapes come in pairs: frame and mark of the check box, then ring
  // and dot of the radio button. The indices below rely on that order.
  Document document = FormPage(
      "<< /Subtype /Widget /FT /Btn /Rect [10 10 30 30] /AS /Yes /CA 0.5 /MK << /BC [0 0 1] /BG [0 1 0] >> >> "
      "<< /Subtype /Widget /FT /Btn /Ff 32768 /Rect [100 10 140 30] /AS /On /Border [0 0 0] >>");
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  const std::vector<AnnotationShape>& shapes = (*pages)[0].shapes;
  ASSERT_EQ(shapes.size(), 4u);
  // Bounds 10, 70, 20 x 20 in top-left space; border 1, so an inset of 0.5.
  const AnnotationShape& frame = shapes[0];
  EXPECT_EQ(frame.kind, AnnotationShapeKind::kSquare);
  // The outline is moved inwards by half the border width, so that a stroke centred on it ends
  // exactly at the bounds: 10 + 0.5 = 10.5 and 30 - 0.5 = 29.5.
  EXPECT_EQ(frame.subpaths, (std::vector<std::vector<PagePoint>>{
                                {{10.5, 70.5}, {29.5, 70.5}, {29.5, 89.5}, {10.5, 89.5}}}));
  EXPECT_EQ(frame.stroke_color, (RgbTriple{0, 0, 255}));
  EXPECT_EQ(frame.fill_color, (RgbTriple{0, 255, 0}));
  EXPECT_EQ(frame.opacity, 0.5);
  EXPECT_EQ(frame.line_width, 1.0);
  const AnnotationShape& mark = shapes[1];
  EXPECT_EQ(mark.kind, AnnotationShapeKind::kPolyLine);
  ASSERT_EQ(mark.subpaths.size(), 1u);
  // The mark is laid out in fractions of the bounds, (0.18, 0.52), (0.42, 0.76) and (0.82, 0.24).
  // The first point is 10 + 0.18 x 20 = 13.6 and 70 + 0.52 x 20 = 80.4.
  const std::vector<PagePoint> expected{{13.6, 80.4}, {18.4, 85.2}, {26.4, 74.8}};
  ASSERT_EQ(mark.subpaths[0].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(mark.subpaths[0][i][0], expected[i][0], 1e-9);
    EXPECT_NEAR(mark.subpaths[0][i][1], expected[i][1], 1e-9);
  }
  EXPECT_EQ(mark.line_width, 2.0);  // a tenth of the 20-point side
  // The mark does not follow /BC: the frame is blue, the tick black.
  EXPECT_EQ(mark.stroke_color, (RgbTriple{0, 0, 0}));
  EXPECT_FALSE(mark.fill_color);

  // The radio button: 40 x 20 at (100, 70) without a border: the frame is
  // the inscribed ellipse of 32 points, the dot a filled ellipse of 24.
  const AnnotationShape& ring = shapes[2];
  EXPECT_EQ(ring.kind, AnnotationShapeKind::kCircle);
  // Points run around the ellipse from its rightmost one. The centre is (120, 80) with radii 20
  // and 10, so point 0 is (140, 80), and point 8, a quarter turn on, is (120, 90), the lowest one
  // since y grows downwards.
  ASSERT_EQ(ring.subpaths[0].size(), 32u);
  EXPECT_NEAR(ring.subpaths[0][0][0], 140, 1e-9);
  EXPECT_NEAR(ring.subpaths[0][0][1], 80, 1e-9);
  EXPECT_NEAR(ring.subpaths[0][8][0], 120, 1e-9);
  EXPECT_NEAR(ring.subpaths[0][8][1], 90, 1e-9);
  EXPECT_EQ(ring.line_width, 0.0);
  const AnnotationShape& dot = shapes[3];
  EXPECT_EQ(dot.kind, AnnotationShapeKind::kCircle);
  ASSERT_EQ(dot.subpaths[0].size(), 24u);
  // The dot's radii are 0.22 of the width and of the height, so it is stretched like the ring: 8.8
  // across and 4.4 down. With 24 points, index 6 is the quarter turn.
  EXPECT_NEAR(dot.subpaths[0][0][0], 120 + 0.22 * 40, 1e-9);
  EXPECT_NEAR(dot.subpaths[0][6][1], 80 + 0.22 * 20, 1e-9);
  EXPECT_EQ(dot.fill_color, (RgbTriple{0, 0, 0}));
  EXPECT_EQ(dot.line_width, 0.0);
}

// Points are charged at 16 bytes apiece, and the budget is shared by the whole page. The first
// frame uses up all 4 points, so the second check box gets nothing at all.
TEST(FormWidgets, ShapesRespectTheGeometryBudget) {
  // A limit of 64 bytes gives 4 points: the frame, not the mark.
  Document document = FormPage("<< /Subtype /Widget /FT /Btn /Rect [10 10 30 30] /AS /Yes >> "
                               "<< /Subtype /Widget /FT /Btn /Rect [10 10 30 30] /AS /Yes >>",
                               {}, 64);
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  ASSERT_EQ((*pages)[0].shapes.size(), 1u);
  EXPECT_EQ((*pages)[0].shapes[0].kind, AnnotationShapeKind::kSquare);
  // Three shapes are refused, the first mark and both shapes of the second widget, but the warning
  // is given once.
  EXPECT_EQ(document.warnings, std::vector<std::string>{"Ignoring annotation geometry beyond the per-page limit"});
}

// The walk from a widget up through /Parent must end on damaged files. A loop, a parent that is no
// dictionary or too many ancestors drops the widget with a warning instead of showing it with half
// of its attributes.
TEST(FormWidgets, FieldChainsAreGuarded) {
  struct Case {
    std::string parent;  // /Parent of widget 10
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    bool kept;
    std::vector<std::string> warnings;
  };
  std::vector<std::pair<std::uint32_t, std::string>> deep, deepest;
  // Ancestors 100 .. 163 (64) and 100 .. 164 (65).
  for (std::uint32_t n = 100; n <= 164; ++n) {
    const std::string next = n < 164 ? " /Parent " + std::to_string(n + 1) + " 0 R" : "";
    deepest.push_back({n, "<< /FT /Tx" + next + " >>"});
    // Object 163 gets no /Parent here, which ends the chain after 64 ancestors. Object 164 is
    // still written, but nothing refers to it.
    deep.push_back({n, "<< /FT /Tx" + (n < 163 ? next : std::string()) + " >>"});
  }
  // The loop is tested at an ancestor that is its own parent and at the widget itself. The last
  // two cases lie on either side of the limit: 64 ancestors are accepted, 65 are not.
  const std::vector<Case> cases = {
      {"11 0 R", {{11, "<< /FT /Tx /Parent 11 0 R >>"}}, false, {"Skipping a Widget with a cyclic field hierarchy"}},
      {"10 0 R", {}, false, {"Skipping a Widget with a cyclic field hierarchy"}},
      {"5", {}, false, {"Skipping a Widget with an invalid parent field"}},
      {"100 0 R", deep, true, {}},
      {"100 0 R", deepest, false, {"Skipping a Widget whose field hierarchy exceeds the depth limit"}},
  };
  for (const Case& c : cases) {
    Objects objects{c.objects};
    // The widget has no /FT of its own. In the case that is kept, its type must therefore come
    // from the chain.
    objects.list.push_back({10, "<< /Subtype /Widget /V (x) /Rect [0 0 5 5] /Parent " + c.parent + " >>"});
    Document document = FormPage("10 0 R", objects);
    auto pages = document.ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    EXPECT_EQ((*pages)[0].text_items.size(), c.kept ? 1u : 0u) << c.parent;
    EXPECT_EQ(document.warnings, c.warnings) << c.parent;
  }
}

// Widgets that can't be shown for want of a known field type or a usable rectangle are passed over
// without a warning, unlike the damaged field chains above.
TEST(FormWidgets, SkippedSilently) {
  for (const char* widget : {"<< /Subtype /Widget /V (x) /Rect [0 0 5 5] >>",          // no field type
                             "<< /Subtype /Widget /FT /Zz /V (x) /Rect [0 0 5 5] >>",  // unknown type
                             "<< /Subtype /Widget /FT /Tx /V (x) /Rect [0 0 0 5] >>",  // empty
                             "<< /Subtype /Widget /FT /Tx /V (x) /Rect [0 0 5] >>",
                             "<< /Subtype /Widget /V (x) /Rect [0 0 5 5] /Parent 10 0 R >>"}) {
    // Object 10 is an empty dictionary. It is a valid parent, so the last widget is skipped for
    // having no type anywhere in its chain and not for a broken /Parent.
    Document document = FormPage(widget, Objects{{{10, "<< >>"}}});
    auto pages = document.ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    EXPECT_TRUE((*pages)[0].text_items.empty()) << widget;
    EXPECT_TRUE(document.warnings.empty()) << widget;
  }
}

// Calls the two helpers directly, without a document around them.
TEST(FormWidgets, MaskedCharactersAndCheckMarkPoints) {
  EXPECT_EQ(CountMaskedCharacters(""), 0u);
  EXPECT_EQ(CountMaskedCharacters("ab\r\nc"), 3u);
  // The count is of characters, not bytes: sequences of 2, 3 and 4 bytes give 3, so a masked value
  // shows as many bullets as it has characters.
  EXPECT_EQ(CountMaskedCharacters("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 3u);  // é, €, an emoji
  // Rotation 90 maps (a, b) to (1 - b, a) of the bounds.
  const PagePoint turned = MapCheckMarkPoint(0.18, 0.52, 90, 10, 70, 20, 20);
  // The point (0.18, 0.52) is the first of the check mark. Turned, it becomes (0.48, 0.18), which
  // is (19.6, 73.6) in these bounds instead of (13.6, 80.4).
  EXPECT_NEAR(turned[0], 10 + 0.48 * 20, 1e-9);
  EXPECT_NEAR(turned[1], 70 + 0.18 * 20, 1e-9);
}

}  // namespace
}  // namespace nxpdf::pdf
