// Painted faces: which filled-and-stroked runs are rebound to a baked
// family, how faces are shared, the counters and the caps. The outline maker
// is replaced by a recorder that returns a renamed copy of the source
// program, so each case shows the pass's own decisions; the expected
// families come from sha256sum over the maker's output.
#include "docx/fonts/painted_faces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_freetype.h"
#include "fonts/sfnt_table.h"
#include "fonts/sfnt_test_fonts.h"
#include "support/external_tool.h"

#include FT_BBOX_H

namespace nxpdf::docx {
namespace {

using fonts::testing::Bytes;

// 1000 units per em: "H" and "i" are squares (50, 0)-(450, 700), "o" a
// diamond through (250, 0), (450, 350), (250, 700), (50, 350).
const Bytes& FaceFont() {
  // The lambda runs once, on the first call, and later callers get a reference to the same vector.
  // Share copies these bytes, so two Share(FaceFont()) calls still give two buffers with equal
  // content, which the sharing cases depend on.
  static const Bytes bytes = [] {
    using fonts::testing::Square;
    // The character map below refers to glyphs by their position here: 0 is an empty glyph with an
    // advance of 500, 1 the square, 2 the diamond. "H" and "i" both map to 1, so changing the
    // order means changing the map too.
    const std::vector<fonts::testing::TestGlyph> glyphs = {
        {{}, 500}, Square(50, 0, 450, 700, 500), {{{{250, 0}, {50, 350}, {250, 700}, {450, 350}}}, 500}};
    return fonts::testing::BuildTrueTypeFont(glyphs, {{'H', 1}, {'i', 1}, {'o', 2}});
  }();
  return bytes;
}

// What the pass asked the outline maker for.
struct AdapterCall {
  // The pen's radius as a fraction of the font size, width / (2 x size): a 0.3 pt pen at 12 pt
  // gives 0.3 / 24 = 0.0125.
  double radius_ratio = 0.0;
  std::uint32_t cap = 0;
  std::uint32_t join = 0;
  double miter_limit = 0.0;
  PaintedGlyphTransform transform{};
};

// The source program with an extra table holding `marker` (padded to
// `extra` bytes), so that different markers give different programs.
Bytes MarkedProgram(std::span<const std::uint8_t> program, std::uint32_t marker, std::size_t extra = 4) {
  std::vector<fonts::SfntTable> tables;
  for (const auto& table : fonts::ListSfntTables(program)) {
    Bytes bytes(table.bytes.begin(), table.bytes.end());
    // Bytes 8 to 11 of "head" hold the checksum adjustment for the whole file. The added table
    // makes the old value stale, so it is cleared before the program is rebuilt.
    if (table.tag == "head") fonts::WriteBigEndian32(bytes, 8, 0);
    tables.push_back(fonts::MakeSfntTable(table.tag, std::move(bytes)));
  }
  // At least four bytes, so that the marker fits at offset 0 even when a smaller `extra` is
  // passed. The rest stays zero: it adds size without telling programs apart.
  Bytes mark(std::max<std::size_t>(extra, 4), 0);
  fonts::WriteBigEndian32(mark, 0, marker);
  tables.push_back(fonts::MakeSfntTable("zzzz", std::move(mark)));
  auto rebuilt = fonts::RebuildSfnt(program, std::move(tables));
  return rebuilt ? *rebuilt : Bytes{};
}

// Records every call; by default every call gets the same marked program,
// so equal outputs share one family.
struct RecordingAdapter {
  std::vector<AdapterCall> calls;
  bool fail = false;
  bool distinct = false;    // mark each output with its call number
  std::size_t extra = 4;    // bytes of the marker table
  // Programs handed back so far, in call order. A refused call is added to `calls` but not here,
  // so the indexes of the two lists agree only while `fail` is off.
  std::vector<Bytes> outputs;

  // The returned function keeps a pointer to this recorder, so the recorder must stay in place and
  // outlive the pass. The vectors are changed without a lock, so it suits passes that run without
  // workers; the test with threads uses a maker with atomic counters instead.
  StrokeOutlineAdapter Function() {
    return [this](std::span<const std::uint8_t> program, double ratio, const layout::TextRun& pen,
                  const PaintedGlyphTransform& transform) -> core::Result<std::vector<std::uint8_t>> {
      // Recorded before the refusal below, so `calls` counts attempts and not successes. That lets
      // a test show that a refused key was not attempted again.
      calls.push_back({ratio, pen.stroke_cap, pen.stroke_join, pen.miter_limit, transform});
      if (fail) return core::MakeErrorResult(core::Unsupported, "refused");
      // The call is already in the list, so markers of distinct outputs start at 1. With
      // `distinct` off, one source program always gives the same bytes and therefore the same
      // family name.
      outputs.push_back(MarkedProgram(program, distinct ? static_cast<std::uint32_t>(calls.size()) : 0, extra));
      return core::Result<std::vector<std::uint8_t>>::Value(outputs.back());
    };
  }
};

// Returns the first 24 hex digits of the digest, the part of a family name that follows "PDFP".
// The process id in the file name keeps test processes running side by side apart. Within one
// process every call uses the same path, so calls must not overlap.
std::string Sha256SumPrefix(const Bytes& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("nxpdf-painted-" + std::to_string(getpid()));
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // The file is closed before it is hashed because buffered bytes may reach it only then.
    std::fclose(file);
  }
  const std::string digest = test::Sha256sumOfFile(path.string());
  std::filesystem::remove(path);
  return digest.substr(0, 24);
}

// Each call makes a new buffer. The pass tells source programs apart by buffer and not by content,
// so tests that want one key must share the returned pointer instead of calling this twice.
layout::SharedProgram Share(const Bytes& bytes) { return std::make_shared<const Bytes>(bytes); }

layout::EmbeddedFont Font(const std::string& name, layout::SharedProgram program, bool bold = false) {
  layout::EmbeddedFont font;
  font.name = name;
  font.program = std::move(program);
  font.bold = bold;
  return font;
}

// A 12 pt upright run in "Face", filled and stroked in one colour with a
// 0.3 pt pen.
layout::TextRun PaintedRun() {
  layout::TextRun run;
  run.text = "Hi";
  run.font_family = "Face";
  run.font_size = 12.0;
  run.has_fill = true;
  run.has_stroke = true;
  // The fill and stroke colours have to agree in every byte, or the run is left alone. The helper
  // yields a run that the pass accepts, and tests then change the property they are about.
  run.fill_color = {10, 20, 30};
  run.stroke_color = {10, 20, 30};
  run.stroke_width = 0.3;
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  // The axes carry the font size: 12 units along x, and -12 along y for upright text, since y
  // grows downwards on the page. Tests that change font_size leave these as they are.
  geometry->x_axis = {12.0, 0.0};
  geometry->y_axis = {0.0, -12.0};
  geometry->origin = {72.0, 100.0};
  run.source_geometry = geometry;
  // Held by shared pointer, which lets RecordHoldsTheRunAsBound check that the record refers to
  // this same object.
  auto source_text = std::make_shared<layout::TextRun::SourceText>();
  source_text->text = run.text;
  run.source_text = source_text;
  return run;
}

// The source font takes index 0 of the page's embedded fonts, so the first painted face is
// expected at index 1.
Document OneRunDocument(const layout::TextRun& run, layout::SharedProgram program) {
  Document document;
  auto& page = document.pages.emplace_back();
  page.embedded_fonts.push_back(Font("Face", std::move(program)));
  page.text_runs.push_back(run);
  return document;
}

TEST(PaintedFacesTest, EligibilityCases) {
  const double s = 1.0 / std::sqrt(1.04);  // compensates a shear of 0.2
  struct Case {
    const char* name;
    std::function<void(layout::TextRun&)> change;
    // A rebound run takes the painted family and loses its stroke, and the pass makes one outline
    // call and adds one font for it. A run that is not rebound keeps its family, its stroke flag
    // and the page's font list.
    bool rebound;
    bool recorded;  // a WordPaintedFace is kept
    // Counts runs that have a stroke, whatever becomes of them. In each case it equals the
    // retained runs plus the rebound ones; a run without a stroke enters none of the counters.
    std::uint64_t stroke_runs;
    std::uint64_t retained;
  };
  // Builds a change that slants the run. With k = 0.2 the y axis becomes (2.4, -12), whose length
  // is 12 x √1.04 = 12.24 instead of 12, and a horizontal scale of 1 / √1.04 = 0.9806 makes up for
  // that. The same shear with scale 1 is refused.
  auto shear = [](double k, double scale) {
    return [k, scale](layout::TextRun& run) {
      // The geometry is replaced by an edited copy, because copies of a run share the object
      // behind the pointer and changing it in place would reach them all.
      auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
      geometry->y_axis = {12.0 * k, -12.0};
      run.source_geometry = geometry;
      run.source_horizontal_scale = scale;
    };
  };
  // Most rows change one property of the accepted run, so the row's name tells which condition
  // failed. Limits are approached from both sides where both matter: a pen of 0.6 against 0.61, a
  // rotation of 0.01 against 0.02.
  const Case cases[] = {
      {"plain", [](layout::TextRun&) {}, true, true, 1, 0},
      {"not stroked", [](layout::TextRun& r) { r.has_stroke = false; }, false, false, 0, 0},
      {"only stroked", [](layout::TextRun& r) { r.has_fill = false; }, false, false, 1, 1},
      {"outline colour one byte off", [](layout::TextRun& r) { r.stroke_color[2] = 31; }, false, false, 1, 1},
      {"fill opacity 0.99", [](layout::TextRun& r) { r.fill_alpha = 0.99; }, false, false, 1, 1},
      {"outline opacity 0.99", [](layout::TextRun& r) { r.stroke_alpha = 0.99; }, false, false, 1, 1},
      // 0.05 × 12 = 0.6 is the widest pen accepted.
      {"pen 0.6 at 12 pt", [](layout::TextRun& r) { r.stroke_width = 0.6; }, true, true, 1, 0},
      {"pen 0.61 at 12 pt", [](layout::TextRun& r) { r.stroke_width = 0.61; }, false, false, 1, 1},
      {"zero pen", [](layout::TextRun& r) { r.stroke_width = 0.0; }, false, false, 1, 1},
      {"dashed",
       [](layout::TextRun& r) {
         r.stroke_dashes = {1.0, 1.0};
       },
       false, false, 1, 1},
      {"annotation text", [](layout::TextRun& r) { r.is_annotation_text = true; }, false, false, 1, 1},
      {"rich text spans", [](layout::TextRun& r) { r.rich_text_spans.emplace_back(); }, false, false, 1, 1},
      {"rotated 0.02", [](layout::TextRun& r) { r.rotation = 0.02; }, false, false, 1, 1},
      {"rotated 0.01", [](layout::TextRun& r) { r.rotation = 0.01; }, true, true, 1, 0},
      {"scale 0.9 upright", [](layout::TextRun& r) { r.source_horizontal_scale = 0.9; }, false, false, 1, 1},
      {"shear 0.2, compensated", shear(0.2, s), true, true, 1, 0},
      {"shear 0.2, scale 1", shear(0.2, 1.0), false, false, 1, 1},
      {"shear 0.1 below the range", shear(0.1, 1.0 / std::sqrt(1.01)), false, false, 1, 1},
      {"shear with actual text",
       [&](layout::TextRun& r) {
         // This compensated shear is accepted on its own in an earlier row, so the actual text is
         // the only thing left that can refuse the run.
         shear(0.2, s)(r);
         auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*r.source_geometry);
         geometry->actual_text = true;
         r.source_geometry = geometry;
       },
       false, false, 1, 1},
      {"vertical geometry",
       [](layout::TextRun& r) {
         auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*r.source_geometry);
         geometry->vertical = true;
         r.source_geometry = geometry;
       },
       false, false, 1, 1},
      {"clipped geometry",
       [](layout::TextRun& r) {
         auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*r.source_geometry);
         geometry->has_clip_rectangle = true;
         r.source_geometry = geometry;
       },
       false, false, 1, 1},
      {"non-uniform matrix",
       [](layout::TextRun& r) {
         auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*r.source_geometry);
         // The y axis is 11 long against 12 for the x axis, with no shear that could explain the
         // difference.
         geometry->y_axis = {0.0, -11.0};
         r.source_geometry = geometry;
       },
       false, false, 1, 1},
      {"no source geometry", [](layout::TextRun& r) { r.source_geometry.reset(); }, true, false, 1, 0},
      {"no geometry, scale 0.9",
       [](layout::TextRun& r) {
         // Without geometry the run can still be rebound, as the row before shows, though no
         // record is kept. The horizontal scale still counts: 0.9 is refused here just as it is
         // for an upright run with geometry.
         r.source_geometry.reset();
         r.source_horizontal_scale = 0.9;
       },
       false, false, 1, 1},
      {"already substituted", [](layout::TextRun& r) { docx::EditWordState(r).word_font_settled = true; }, true, false, 1,
       0},
      {"bold run, regular program only", [](layout::TextRun& r) { r.bold = true; }, false, false, 1, 1},
      {"family without program", [](layout::TextRun& r) { r.font_family = "Other"; }, false, false, 1, 1},
  };
  // One buffer serves all the cases. A rebound case still expects a call of its own, because faces
  // are remembered within one PreparePaintedFaces call and not from one call to the next.
  const auto program = Share(FaceFont());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = PaintedRun();
    c.change(run);
    RecordingAdapter adapter;
    Document document = PreparePaintedFaces(OneRunDocument(run, program), adapter.Function());
    const auto& page = document.pages.at(0);
    const auto& out = page.text_runs.at(0);
    const auto& counters = document.text_paint_constraints;
    EXPECT_EQ(counters.stroke_runs, c.stroke_runs);
    EXPECT_EQ(counters.retained_effect_runs, c.retained);
    EXPECT_EQ(counters.filled_outline_runs, c.rebound ? 1u : 0u);
    EXPECT_EQ(counters.prepared_fonts, c.rebound ? 1u : 0u);
    EXPECT_EQ(adapter.calls.size(), c.rebound ? 1u : 0u);
    EXPECT_EQ(docx::WordState(out).painted_face != nullptr, c.recorded);
    if (c.rebound) {
      ASSERT_EQ(page.embedded_fonts.size(), 2u);
      EXPECT_EQ(out.font_family, page.embedded_fonts[1].name);
      // The digest is taken over the maker's output and not over the embedded program. The
      // embedded program carries the family in its name table, so its bytes cannot be known before
      // the name is.
      EXPECT_EQ(out.font_family, "PDFP" + Sha256SumPrefix(adapter.outputs.at(0)));
      // The glyphs now contain the pen, so a stroke left on would be drawn a second time around
      // outlines that are already widened.
      EXPECT_EQ(out.has_stroke, 0);
      EXPECT_EQ(docx::WordState(out).word_font_settled, 1);
      // The pen is kept for whoever still reads it.
      EXPECT_EQ(out.stroke_width, run.stroke_width);
      EXPECT_EQ(out.stroke_color, run.stroke_color);
    } else {
      EXPECT_EQ(page.embedded_fonts.size(), 1u);
      EXPECT_EQ(out.font_family, run.font_family);
      EXPECT_EQ(out.has_stroke, run.has_stroke);
    }
  }
}

TEST(PaintedFacesTest, PenAndTransformHandedToTheOutlineMaker) {
  // Written out as a number, so that the expected transform does not come from the same expression
  // that sets the run's scale below.
  const double s = 0.98058067569092;  // 1 / √1.04
  struct Case {
    const char* name;
    double shear;
    double scale;
    double width;
    std::uint32_t cap, join;
    double miter;
    double ratio;                      // width / 24, by hand
    // The first coefficient is the horizontal scale and the second the shear multiplied by that
    // scale: 0.2 x 0.98058 = 0.19612. The last two stay 0 and 1, so heights are not changed. An
    // upright run gets the identity.
    PaintedGlyphTransform transform;   // by hand
  };
  // By hand, the ratios are 0.3 / 24 = 0.0125, 0.6 / 24 = 0.025 and 0.12 / 24 = 0.005. Cap, join
  // and miter limit differ between the rows, so a swapped or dropped pen property shows up.
  const Case cases[] = {
      {"upright butt miter", 0.0, 1.0, 0.3, 0, 0, 10.0, 0.0125, {1, 0, 0, 1}},
      {"upright round round", 0.0, 1.0, 0.6, 1, 1, 4.0, 0.025, {1, 0, 0, 1}},
      {"oblique square bevel", 0.2, 1.0 / std::sqrt(1.04), 0.12, 2, 2, 1.5, 0.005, {s, 0.196116135138184, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = PaintedRun();
    auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
    geometry->y_axis = {12.0 * c.shear, -12.0};
    run.source_geometry = geometry;
    run.source_horizontal_scale = c.scale;
    run.stroke_width = c.width;
    run.stroke_cap = c.cap;
    run.stroke_join = c.join;
    run.miter_limit = c.miter;
    RecordingAdapter adapter;
    Document document = PreparePaintedFaces(OneRunDocument(run, Share(FaceFont())), adapter.Function());
    ASSERT_EQ(adapter.calls.size(), 1u);
    const auto& call = adapter.calls[0];
    // The ratio and the transform are computed values and get a small tolerance. Cap, join and
    // miter limit are passed through unchanged and must match exactly.
    EXPECT_NEAR(call.radius_ratio, c.ratio, 1e-15);
    EXPECT_EQ(call.cap, c.cap);
    EXPECT_EQ(call.join, c.join);
    EXPECT_EQ(call.miter_limit, c.miter);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(call.transform[i], c.transform[i], 1e-12) << i;
  }
}

TEST(PaintedFacesTest, RecordHoldsTheRunAsBound) {
  auto run = PaintedRun();
  // Both styles are set on the run and on the embedded font below. A bold run whose family has
  // only a regular program is refused, and then there would be no record to look at.
  run.bold = true;
  run.italic = true;
  run.source_horizontal_scale = 1.0;
  const auto program = Share(FaceFont());
  Document document;
  auto& page = document.pages.emplace_back();
  auto font = Font("Face", program, true);
  font.italic = true;
  page.embedded_fonts.push_back(font);
  page.text_runs.push_back(run);
  RecordingAdapter adapter;
  document = PreparePaintedFaces(std::move(document), adapter.Function());

  const auto& out = document.pages[0].text_runs[0];
  ASSERT_TRUE(docx::WordState(out).painted_face);
  const auto& face = *docx::WordState(out).painted_face;
  // Pointers are compared, not contents: the record has to share the run's geometry and text and
  // the page's program instead of holding copies of them.
  EXPECT_EQ(face.source_geometry.get(), run.source_geometry.get());
  EXPECT_EQ(face.source_text.get(), run.source_text.get());
  EXPECT_EQ(face.source_program.get(), program.get());
  const auto& added = document.pages[0].embedded_fonts.at(1);
  EXPECT_EQ(face.painted_program.get(), added.program.get());
  EXPECT_EQ(added.bold, 1);
  EXPECT_EQ(added.italic, 1);
  EXPECT_EQ(face.source_family, "Face");
  EXPECT_EQ(face.target_family, added.name);
  EXPECT_EQ(face.text, "Hi");
  EXPECT_EQ(face.size, 12.0);
  EXPECT_EQ(face.horizontal_scale, 1.0);
  EXPECT_EQ(face.bold, 1);
  EXPECT_EQ(face.italic, 1);
  // The pass binds the face but measures nothing, so the advance fields are still at their empty
  // values afterwards.
  EXPECT_EQ(face.target_advances, nullptr);
  EXPECT_EQ(face.space_advance, 0.0);
  EXPECT_EQ(face.has_space_advance, 0);
  // The painted program carries its family in its name table.
  auto summary = fonts::ParseSfntTableDirectory(*added.program);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->family_name, added.name);
}

// A key takes in the source buffer, the pen radius relative to the font size, and pen properties
// such as cap and miter limit; the colour is not part of it. The optional identity function goes
// further and lets different keys use one adapted program.
TEST(PaintedFacesTest, FacesAreSharedByKey) {
  const auto program = Share(FaceFont());

  {
    SCOPED_TRACE("one buffer on two pages, different colours: one family on both pages");
    Document document;
    for (int i = 0; i < 2; ++i) {
      auto& page = document.pages.emplace_back();
      page.embedded_fonts.push_back(Font("Face", program));
      auto run = PaintedRun();
      run.fill_color = run.stroke_color = {static_cast<std::uint8_t>(100 * i), 0, 0};
      page.text_runs.push_back(run);
    }
    RecordingAdapter adapter;
    // With every call marked differently, two calls would give two names. Equal names therefore
    // prove that the maker ran once, and not merely that it gave the same output twice.
    adapter.distinct = true;
    document = PreparePaintedFaces(std::move(document), adapter.Function());
    EXPECT_EQ(adapter.calls.size(), 1u);
    const auto& first = document.pages[0].text_runs[0].font_family;
    EXPECT_EQ(document.pages[1].text_runs[0].font_family, first);
    ASSERT_EQ(document.pages[1].embedded_fonts.size(), 2u);
    EXPECT_EQ(document.pages[1].embedded_fonts[1].name, first);
    EXPECT_EQ(document.pages[0].embedded_fonts[1].program.get(), document.pages[1].embedded_fonts[1].program.get());
    // Fonts are counted per key and outlines per run, hence one against two.
    EXPECT_EQ(document.text_paint_constraints.prepared_fonts, 1u);
    EXPECT_EQ(document.text_paint_constraints.filled_outline_runs, 2u);
  }
  {
    SCOPED_TRACE("equal bytes in two buffers: two keys");
    Document document;
    for (int i = 0; i < 2; ++i) {
      auto& page = document.pages.emplace_back();
      // Share is called inside the loop, so each page gets a buffer of its own although the bytes
      // are the same.
      page.embedded_fonts.push_back(Font("Face", Share(FaceFont())));
      page.text_runs.push_back(PaintedRun());
    }
    RecordingAdapter adapter;
    document = PreparePaintedFaces(std::move(document), adapter.Function());
    EXPECT_EQ(adapter.calls.size(), 2u);
    // Equal outputs: one family, one buffer, counted as prepared twice.
    EXPECT_EQ(document.pages[0].embedded_fonts[1].program.get(), document.pages[1].embedded_fonts[1].program.get());
    EXPECT_EQ(document.text_paint_constraints.prepared_fonts, 2u);
  }
  {
    SCOPED_TRACE("one pen width at 10 and 12 pt: two keys");
    Document document;
    auto& page = document.pages.emplace_back();
    page.embedded_fonts.push_back(Font("Face", program));
    page.text_runs.push_back(PaintedRun());
    page.text_runs.push_back(PaintedRun());
    page.text_runs[1].font_size = 10.0;
    RecordingAdapter adapter;
    adapter.distinct = true;
    document = PreparePaintedFaces(std::move(document), adapter.Function());
    ASSERT_EQ(adapter.calls.size(), 2u);
    EXPECT_DOUBLE_EQ(adapter.calls[0].radius_ratio, 0.0125);  // 0.3 / 24
    EXPECT_DOUBLE_EQ(adapter.calls[1].radius_ratio, 0.015);   // 0.3 / 20
    EXPECT_NE(document.pages[0].text_runs[0].font_family, document.pages[0].text_runs[1].font_family);
    // The source font and one painted face for each of the two ratios.
    EXPECT_EQ(document.pages[0].embedded_fonts.size(), 3u);
  }
  {
    SCOPED_TRACE("two keys with one stroker setup: one adapter call, one family");
    Document document;
    auto& page = document.pages.emplace_back();
    page.embedded_fonts.push_back(Font("Face", program));
    page.text_runs.assign(3, PaintedRun());
    page.text_runs[1].font_size = 10.0;
    page.text_runs[2].stroke_cap = 1;
    RecordingAdapter adapter;
    adapter.distinct = true;
    // Runs 0 and 1 share a setup, run 2 (round caps) has its own.
    const StrokeOutlineIdentity identity = [](std::span<const std::uint8_t>, double, const layout::TextRun& pen,
                                              const PaintedGlyphTransform&) {
      // Only the cap enters the setup, so the ratios 0.0125 and 0.015 of runs 0 and 1 both give
      // {0}, while run 2 gives {1}. Run 1 takes over the program made for run 0, which makes the
      // second recorded call the one for run 2.
      return std::optional<GlyphStrokeSetup>(GlyphStrokeSetup{pen.stroke_cap});
    };
    document = PreparePaintedFaces(std::move(document), adapter.Function(), identity);
    ASSERT_EQ(adapter.calls.size(), 2u);
    EXPECT_EQ(adapter.calls[1].cap, 1u);
    const auto& runs = document.pages[0].text_runs;
    EXPECT_EQ(runs[1].font_family, runs[0].font_family);
    EXPECT_EQ(runs[0].font_family, "PDFP" + Sha256SumPrefix(adapter.outputs.at(0)));
    EXPECT_NE(runs[2].font_family, runs[0].font_family);
    EXPECT_EQ(document.pages[0].embedded_fonts.size(), 3u);
    // Three keys were prepared although only two programs were made: the counter follows keys, not
    // outline calls or families.
    EXPECT_EQ(document.text_paint_constraints.prepared_fonts, 3u);
    EXPECT_EQ(document.text_paint_constraints.filled_outline_runs, 3u);
  }
  {
    SCOPED_TRACE("a refused setup is refused for every key that has it");
    Document document;
    auto& page = document.pages.emplace_back();
    page.embedded_fonts.push_back(Font("Face", program));
    page.text_runs.assign(2, PaintedRun());
    page.text_runs[1].font_size = 10.0;
    RecordingAdapter adapter;
    adapter.fail = true;
    const StrokeOutlineIdentity identity = [](std::span<const std::uint8_t>, double, const layout::TextRun&,
                                              const PaintedGlyphTransform&) {
      // Every key gets the same setup, so the refusal of the 12 pt run also settles the 10 pt run
      // without a second call.
      return std::optional<GlyphStrokeSetup>(GlyphStrokeSetup{});
    };
    document = PreparePaintedFaces(std::move(document), adapter.Function(), identity);
    EXPECT_EQ(adapter.calls.size(), 1u);
    EXPECT_EQ(document.text_paint_constraints.retained_effect_runs, 2u);
    EXPECT_EQ(document.text_paint_constraints.prepared_fonts, 0u);
  }
  {
    SCOPED_TRACE("a NaN miter limit still names one key");
    Document document;
    auto& page = document.pages.emplace_back();
    page.embedded_fonts.push_back(Font("Face", program));
    page.text_runs.assign(3, PaintedRun());
    // NaN is unequal to itself, so a key compared with plain == would never be found again. Runs 0
    // and 2 must still meet in one key, which leaves two calls for three runs.
    page.text_runs[0].miter_limit = page.text_runs[2].miter_limit = std::nan("");
    RecordingAdapter adapter;
    adapter.distinct = true;
    document = PreparePaintedFaces(std::move(document), adapter.Function());
    EXPECT_EQ(adapter.calls.size(), 2u);
    EXPECT_EQ(document.pages[0].text_runs[0].font_family, document.pages[0].text_runs[2].font_family);
    EXPECT_NE(document.pages[0].text_runs[0].font_family, document.pages[0].text_runs[1].font_family);
  }
  {
    SCOPED_TRACE("a failed key is not tried again");
    Document document;
    auto& page = document.pages.emplace_back();
    page.embedded_fonts.push_back(Font("Face", program));
    page.text_runs.assign(3, PaintedRun());
    RecordingAdapter adapter;
    // The refusal is remembered under its key: three equal runs cost one attempt, and all three
    // keep their stroke and are counted as retained.
    adapter.fail = true;
    document = PreparePaintedFaces(std::move(document), adapter.Function());
    EXPECT_EQ(adapter.calls.size(), 1u);
    EXPECT_EQ(document.text_paint_constraints.retained_effect_runs, 3u);
    EXPECT_EQ(document.text_paint_constraints.prepared_fonts, 0u);
  }
}

TEST(PaintedFacesTest, EveryRunOfThePageIsVisited) {
  Document document;
  auto& page = document.pages.emplace_back();
  page.embedded_fonts.push_back(Font("Face", Share(FaceFont())));
  page.text_runs.push_back(PaintedRun());
  auto& paragraph = page.paragraphs.emplace_back();
  paragraph.runs.push_back(PaintedRun());
  paragraph.label_runs.push_back(PaintedRun());
  auto& table = page.tables.emplace_back();
  table.cells.emplace_back().runs.push_back(PaintedRun());
  // This run would qualify if it were on a page, yet the counters below stop at four: the page's
  // own run, the paragraph run, its label run and the table cell run.
  document.header_story.runs.push_back(PaintedRun());
  RecordingAdapter adapter;
  document = PreparePaintedFaces(std::move(document), adapter.Function());
  EXPECT_EQ(document.text_paint_constraints.stroke_runs, 4u);
  EXPECT_EQ(document.text_paint_constraints.filled_outline_runs, 4u);
  const auto& out = document.pages[0];
  const std::string family = out.text_runs[0].font_family;
  EXPECT_EQ(out.paragraphs[0].runs[0].font_family, family);
  EXPECT_EQ(out.paragraphs[0].label_runs[0].font_family, family);
  EXPECT_EQ(out.tables[0].cells[0].runs[0].font_family, family);
  // Margin stories are not visited.
  EXPECT_EQ(document.header_story.runs[0].font_family, "Face");
  EXPECT_EQ(document.header_story.runs[0].has_stroke, 1);
  EXPECT_EQ(out.embedded_fonts.size(), 2u);
}

// Outlines made ahead on workers give the document the pass makes alone:
// the same families, faces and counters, with keys that share a stroker
// setup, a key beyond the cap, a run of a family without a program and
// runs on several pages. The outline maker depends on its arguments only,
// as the engine's does, and counts its calls from any thread.
TEST(PaintedFacesTest, OutlinesMadeAheadGiveTheSameDocument) {
  // All three pages, and every document built below, use this one buffer. Separate copies would
  // give each page keys of its own, and the sharing between pages would no longer be tested.
  const auto program = Share(FaceFont());
  const auto build = [&program] {
    Document document;
    for (int p = 0; p < 3; ++p) {
      auto& page = document.pages.emplace_back();
      page.embedded_fonts.push_back(Font("Face", program));
      for (int i = 0; i < 30; ++i) {
        auto run = PaintedRun();
        // 7 and 40 have no common factor, so the 30 runs of a page get 30 different widths. The
        // page term shifts the sequence, so later pages meet the same widths in another order and
        // partly with another cap. The widest pen is 0.139 pt, well inside the limit at 12 pt.
        run.stroke_width = 0.1 + 0.001 * ((i * 7 + p * 11) % 40);  // 40 widths, shared between pages
        run.stroke_cap = i % 3 == 0 ? 1 : 0;
        // No font of that name is embedded, so this run has no program to adapt and stays as it is
        // on every page.
        if (i == 5) run.font_family = "Other";
        page.text_runs.push_back(run);
      }
    }
    return document;
  };
  // Atomic, because the maker may run on several worker threads at once.
  std::atomic<std::size_t> calls{0};
  std::atomic<std::size_t> calls_here{0};  // on the pass's own thread
  const std::thread::id here = std::this_thread::get_id();
  const StrokeOutlineAdapter adapt = [&](std::span<const std::uint8_t> source, double ratio,
                                         const layout::TextRun& pen, const PaintedGlyphTransform&) {
    ++calls;
    if (std::this_thread::get_id() == here) ++calls_here;
    // The marker is derived from the arguments: a width of 0.1 gives a ratio of 0.0041667, so 4167
    // x 4 = 16668 plus the cap. A call number would change with thread scheduling, and the
    // documents could then differ for no other reason. Neighbouring widths are about 42 millionths
    // apart, so rounding does not merge them.
    const auto marker = static_cast<std::uint32_t>(std::lround(ratio * 1e6)) * 4 + pen.stroke_cap;
    return core::Result<std::vector<std::uint8_t>>::Value(MarkedProgram(source, marker));
  };
  // Round caps share one setup whatever the width.
  const StrokeOutlineIdentity identity = [](std::span<const std::uint8_t>, double ratio, const layout::TextRun& pen,
                                            const PaintedGlyphTransform&) {
    // Adding 2 keeps the other setups clear of the 1 used for round caps: a ratio of 0.0041667
    // gives 4169. The marker still records the ratio of the round-cap key that was really adapted,
    // so choosing another key to stand for the shared setup changes the family name and fails the
    // comparison.
    return std::optional<GlyphStrokeSetup>(
        GlyphStrokeSetup{pen.stroke_cap == 1 ? std::int64_t{1} : 2 + std::llround(ratio * 1e6)});
  };
  // Flattens what must agree into lines of text: each run's family and stroke flag, each font's
  // name and program digest, in page order, and last the four counters. A mismatch then prints as
  // readable lines.
  const auto describe = [](const Document& document) {
    std::vector<std::string> lines;
    for (const auto& page : document.pages) {
      for (const auto& run : page.text_runs) lines.push_back(run.font_family + " " + std::to_string(run.has_stroke));
      for (const auto& font : page.embedded_fonts) {
        lines.push_back(font.name + " " + Sha256SumPrefix(*font.program));
      }
    }
    const auto& c = document.text_paint_constraints;
    lines.push_back(std::to_string(c.stroke_runs) + " " + std::to_string(c.retained_effect_runs) + " " +
                    std::to_string(c.filled_outline_runs) + " " + std::to_string(c.prepared_fonts));
    return lines;
  };
  const std::vector<std::string> alone = describe(PreparePaintedFaces(build(), adapt, identity));
  // Reads the count and resets it for the runs with workers. The lower bound makes sure that the
  // reference document really contains painted faces; otherwise two untouched documents would
  // compare equal.
  ASSERT_GT(calls.exchange(0), 10u);
  calls_here = 0;

  // Works through the indexes from last to first on the calling thread, so a result that depended
  // on the order of the work would show. Testing before decrementing lets the unsigned index end
  // at 0 without wrapping, and a count of 0 does nothing.
  const PaintedFaceWorkers backwards = [](std::size_t count, const std::function<void(std::size_t)>& work) {
    for (std::size_t i = count; i-- > 0;) work(i);
  };
  // Thread t takes the indexes t, t + 4, t + 8 and so on, so with ten items thread 1 does 1, 5 and
  // 9 and no index is done twice. `t` is captured by value because the loop goes on changing it.
  const PaintedFaceWorkers threads = [](std::size_t count, const std::function<void(std::size_t)>& work) {
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < 4; ++t) {
      pool.emplace_back([&, t] {
        for (std::size_t i = t; i < count; i += 4) work(i);
      });
    }
    // All threads are joined before returning: they hold references to `count` and `work`, and the
    // caller expects every item to be finished.
    for (auto& thread : pool) thread.join();
  };
  for (const auto& [name, workers] : {std::pair{"backwards", backwards}, std::pair{"threads", threads}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(describe(PreparePaintedFaces(build(), adapt, identity, workers)), alone);
    // At most the cap of keys is made, each once.
    EXPECT_LE(calls.exchange(0), 64u);
    // On threads of their own the pass itself makes none: every key it
    // asks for was made ahead.
    if (std::string(name) == "threads") {
      // Asked only of the threaded variant, since "backwards" runs the maker on the calling thread
      // and is counted here as well.
      EXPECT_EQ(calls_here.exchange(0), 0u);
    }
    calls_here = 0;
  }
}

TEST(PaintedFacesTest, SixtyFifthKeyIsRetainedWithoutAttempt) {
  Document document;
  auto& page = document.pages.emplace_back();
  page.embedded_fonts.push_back(Font("Face", Share(FaceFont())));
  for (int i = 0; i < 65; ++i) {
    auto run = PaintedRun();
    // The widths run from 0.1 to 0.164 pt, all far below the 0.6 pt allowed at 12 pt, so the
    // number of keys is the only thing that can refuse a run.
    run.stroke_width = 0.1 + 0.001 * i;  // a radius ratio of its own
    page.text_runs.push_back(run);
  }
  page.text_runs.push_back(PaintedRun());  // the first key again
  RecordingAdapter adapter;
  document = PreparePaintedFaces(std::move(document), adapter.Function());
  const auto& counters = document.text_paint_constraints;
  EXPECT_EQ(adapter.calls.size(), 64u);
  EXPECT_EQ(counters.stroke_runs, 66u);
  // The recorder returns equal bytes for every key, so these 64 keys lead to one family name. The
  // cap therefore counts keys and not different programs.
  EXPECT_EQ(counters.prepared_fonts, 64u);
  EXPECT_EQ(counters.filled_outline_runs, 64u);
  EXPECT_EQ(counters.retained_effect_runs, 2u);  // the 65th key and the run after it
  EXPECT_EQ(document.pages[0].text_runs[64].has_stroke, 1);
  EXPECT_EQ(document.pages[0].text_runs[65].has_stroke, 1);
}

TEST(PaintedFacesTest, ByteBudgetRefusesWhatDoesNotFit) {
  Document document;
  auto& page = document.pages.emplace_back();
  page.embedded_fonts.push_back(Font("Face", Share(FaceFont())));
  page.text_runs.push_back(PaintedRun());
  page.text_runs.push_back(PaintedRun());
  page.text_runs[1].stroke_width = 0.4;
  RecordingAdapter adapter;
  // Equal outputs share one family and one buffer, so the second program has to differ from the
  // first to need room of its own.
  adapter.distinct = true;
  // Two programs come to at least 66 MiB, while a single one leaves about 31 MiB of the budget.
  adapter.extra = 33u << 20;  // two of these exceed 64 MiB
  document = PreparePaintedFaces(std::move(document), adapter.Function());
  const auto& counters = document.text_paint_constraints;
  EXPECT_EQ(adapter.calls.size(), 2u);  // the counter was still below the budget
  EXPECT_EQ(counters.prepared_fonts, 1u);
  EXPECT_EQ(counters.filled_outline_runs, 1u);
  EXPECT_EQ(counters.retained_effect_runs, 1u);
  EXPECT_EQ(document.pages[0].text_runs[1].font_family, "Face");
}

TEST(PaintedFacesTest, SharedSetupStillAnswersToTheByteBudget) {
  // The second key shares the first one's setup: it is not adapted again,
  // but it is refused as its own adapted program would have been, since
  // 33 MiB no longer fit beside the first. The third key has a setup of its
  // own and is adapted and refused.
  Document document;
  auto& page = document.pages.emplace_back();
  page.embedded_fonts.push_back(Font("Face", Share(FaceFont())));
  page.text_runs.assign(3, PaintedRun());
  // Only the size changes, so this run has another ratio and another key, but the pen is still 0.3
  // pt wide and falls under the same setup as the first run.
  page.text_runs[1].font_size = 10.0;
  page.text_runs[2].stroke_width = 0.4;
  RecordingAdapter adapter;
  adapter.distinct = true;
  adapter.extra = 33u << 20;
  const StrokeOutlineIdentity identity = [](std::span<const std::uint8_t>, double, const layout::TextRun& pen,
                                            const PaintedGlyphTransform&) {
    // 0.35 lies between the two pen widths: 0.3 gives setup 0 for the first two runs and 0.4 gives
    // setup 1 for the third.
    return std::optional<GlyphStrokeSetup>(GlyphStrokeSetup{pen.stroke_width > 0.35 ? 1 : 0});
  };
  document = PreparePaintedFaces(std::move(document), adapter.Function(), identity);
  const auto& counters = document.text_paint_constraints;
  ASSERT_EQ(adapter.calls.size(), 2u);
  // The ratio shows that the second call was made for the third run, so the second run was refused
  // without one.
  EXPECT_DOUBLE_EQ(adapter.calls[1].radius_ratio, 0.4 / 24);
  EXPECT_EQ(counters.prepared_fonts, 1u);
  EXPECT_EQ(counters.filled_outline_runs, 1u);
  EXPECT_EQ(counters.retained_effect_runs, 2u);
  EXPECT_EQ(document.pages[0].text_runs[1].font_family, "Face");
  EXPECT_EQ(document.pages[0].text_runs[2].font_family, "Face");
}

// The real outline maker: a 0.3 pt pen at 12 pt is a radius of 0.0125 em,
// 12.5 units, so the square grows by 12.5 units on each side (miter joins
// keep its corners square). The diamond's corners are mitred: at the top and
// bottom (half angle atan(200/350)) the border lies 12.5 / sin(29.74°) =
// 25.19 units beyond the vertex, at the sides (half angle atan(350/200))
// 12.5 / sin(60.26°) = 14.40 units.
TEST(PaintedFacesTest, BakedStrokeWidensGlyphBoxesByHalfThePen) {
  // No outline maker is passed, so the pass uses its default one. Here the recorder's unchanged
  // outlines would prove nothing.
  Document document = PreparePaintedFaces(OneRunDocument(PaintedRun(), Share(FaceFont())));
  ASSERT_EQ(document.text_paint_constraints.filled_outline_runs, 1u);
  const auto& page = document.pages[0];
  ASSERT_EQ(page.embedded_fonts.size(), 2u);
  const auto& painted = *page.embedded_fonts[1].program;

  fonts::FreeTypeFace face(painted);
  ASSERT_NE(face.get(), nullptr);
  // The em size has to stay that of the source font, because the boxes below are compared in
  // unscaled font units.
  EXPECT_EQ(face.get()->units_per_EM, 1000);
  EXPECT_EQ(std::string(face.get()->family_name), page.embedded_fonts[1].name);
  struct Case {
    char32_t ch;
    double x_min, y_min, x_max, y_max;  // by hand, above
    // TrueType coordinates are whole units, so a border at 37.5 can only be met after rounding.
    // One unit allows for that and is still far less than the 12.5 units of growth being checked.
    double tolerance;
  };
  const Case cases[] = {
      {U'H', 37.5, -12.5, 462.5, 712.5, 1.0},
      {U'o', 35.6, -25.19, 464.4, 725.19, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.ch));
    const FT_UInt glyph = face.UnicodeGlyphIndex(c.ch);
    ASSERT_NE(glyph, 0u);
    ASSERT_EQ(FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    FT_BBox box;
    // This gives the exact box of the outline. A box around the control points could be larger
    // wherever the stroker emits curves.
    ASSERT_EQ(FT_Outline_Get_BBox(&face.get()->glyph->outline, &box), 0);
    EXPECT_NEAR(static_cast<double>(box.xMin), c.x_min, c.tolerance);
    EXPECT_NEAR(static_cast<double>(box.yMin), c.y_min, c.tolerance);
    EXPECT_NEAR(static_cast<double>(box.xMax), c.x_max, c.tolerance);
    EXPECT_NEAR(static_cast<double>(box.yMax), c.y_max, c.tolerance);
  }
}

}  // namespace
}  // namespace nxpdf::docx
