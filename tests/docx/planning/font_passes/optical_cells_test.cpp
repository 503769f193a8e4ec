// Optical cells: which paragraphs get cells, that a paragraph changes only
// as a whole, how cell fonts are shared and cached, and the caps. The
// source-line analysis, the natural-text test and the audit's full-width
// verdict are given by the test (the analysis flags the runs the fixture
// says need a cell and stops flagging a run once it has one), so each case
// shows the pass's own decisions; cell fonts are the toolkit's own, made
// from a small TrueType font built here.
#include "docx/planning/font_passes/optical_cells.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_test_fonts.h"

namespace nxpdf::docx {
namespace {

using fonts::testing::Bytes;

// 1000 units per em; U+3002 and U+FF0C are small marks at the left of a full
// em (100..300 wide, 0..200 high), "A" a bar and U+3001 a mark too wide to
// double inside its advance.
layout::SharedProgram MarkFont() {
  static const layout::SharedProgram program = [] {
    const std::vector<fonts::testing::TestGlyph> glyphs = {
        {{}, 500},
        {{{{100, 0}, {100, 200}, {300, 200}, {300, 0}}}, 1000},
        {{{{100, -100}, {100, 200}, {250, 200}, {250, -100}}}, 1000},
        {{{{50, 0}, {50, 700}, {450, 700}, {450, 0}}}, 500},
        {{{{100, 0}, {100, 200}, {900, 200}, {900, 0}}}, 1000},
    };
    return std::make_shared<const Bytes>(
        fonts::testing::BuildTrueTypeFont(glyphs, {{0x3002, 1}, {0xFF0C, 2}, {0x41, 3}, {0x3001, 4}}));
  }();
  return program;
}

layout::TextRun MarkRun(std::string text, double left, double top) {
  layout::TextRun run;
  run.text = std::move(text);
  run.font_family = "Mark";
  run.font_size = 10.0;
  run.left = left;
  run.top = top;
  run.width = 10.0;
  run.height = 10.0;
  run.source_horizontal_scale = 1.0;
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->x_axis = {10.0, 0.0};
  geometry->y_axis = {0.0, -10.0};
  geometry->origin = {left, top + 8.0};
  geometry->baseline_point = geometry->origin;
  run.source_geometry = geometry;
  docx::EditWordState(run).target_advances = std::make_shared<const std::vector<double>>(1, 10.0);
  return run;
}

// A paragraph of `lines` lines, each a text run followed by a line-end run;
// `marks` are the line-end texts.
layout::Paragraph MarkParagraph(const std::vector<std::string>& marks, double top = 100.0) {
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  paragraph.top = top;
  paragraph.width = 100.0;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const double line_top = top + 12.0 * static_cast<double>(i);
    paragraph.runs.push_back(MarkRun("AAAAAAAAA", 72.0, line_top));
    paragraph.runs.push_back(MarkRun(marks[i], 162.0, line_top));
  }
  return paragraph;
}

// Flags the line-end run of every line whose mark is one of `needing` and
// has no cell yet.
struct FakePlanner {
  std::set<std::string> needing = {"\xE3\x80\x82", "\xEF\xBC\x8C", "\xE3\x80\x81", "AA"};
  bool full_width = true;
  int analyses = 0;
  int verdicts = 0;
  std::set<std::string> natural_skip;  // paragraphs whose first run has this text are not natural

  OpticalCellProbes Probes() {
    OpticalCellProbes probes;
    probes.is_natural_paragraph = [this](const layout::Paragraph& p) {
      return p.runs.empty() || !natural_skip.contains(p.runs.front().text);
    };
    probes.analyze_source_lines = [this](const layout::Paragraph& p) {
      ++analyses;
      SourceLineWidthBand band;
      for (std::size_t i = 1; i < p.runs.size(); i += 2) {
        const auto& run = p.runs[i];
        if (needing.contains(run.text)) {
          band.optical_marks.emplace_back(i);
          if (!docx::WordState(run).optical_cell) band.plain_marks = true;
        } else {
          band.optical_marks.emplace_back();
        }
      }
      return std::optional<SourceLineWidthBand>(band);
    };
    probes.is_full_width_cell = [this](const Document& trial, const layout::TextRun& run) {
      ++verdicts;
      // The trial holds the candidate and one run set in it.
      EXPECT_EQ(trial.pages.size(), 1u);
      EXPECT_EQ(trial.pages.at(0).embedded_fonts.size(), 1u);
      EXPECT_EQ(run.font_family, trial.pages.at(0).embedded_fonts.at(0).name);
      EXPECT_EQ(trial.page_flow_plans.at(0).paragraphReasons, std::vector<std::string>{""});
      return full_width;
    };
    return probes;
  }
};

layout::EmbeddedFont MarkEmbeddedFont() {
  layout::EmbeddedFont font;
  font.name = "Mark";
  font.program = MarkFont();
  return font;
}

// One page whose plan lets every paragraph flow, unless a reason is given.
Document PageDocument(std::vector<layout::Paragraph> paragraphs, std::vector<std::string> reasons = {}) {
  Document document;
  auto& page = document.pages.emplace_back();
  page.embedded_fonts.push_back(MarkEmbeddedFont());
  if (reasons.empty()) reasons.assign(paragraphs.size(), "");
  page.paragraphs = std::move(paragraphs);
  auto& plan = document.page_flow_plans.emplace_back();
  plan.enabled = true;
  plan.reflowing = true;
  plan.paragraphReasons = std::move(reasons);
  return document;
}

bool Unchanged(const layout::Paragraph& paragraph) {
  for (const auto& run : paragraph.runs) {
    if (docx::WordState(run).optical_cell || run.font_family != "Mark" || run.source_horizontal_scale != 1.0)
      return false;
  }
  return true;
}

TEST(OpticalCellsTest, ParagraphsThatAreNotTried) {
  const std::string stop = "\xE3\x80\x82";
  struct Case {
    const char* name;
    std::function<Document()> make;
    FakePlanner planner;
    int analyses;
  };
  FakePlanner plain;
  FakePlanner not_natural;
  not_natural.natural_skip = {"AAAAAAAAA"};
  std::vector<Case> cases;
  cases.push_back({"positioned by its plan",
                   [&] { return PageDocument({MarkParagraph({stop, stop, stop})}, {"rotated_text"}); }, plain, 0});
  cases.push_back({"plan not reflowing",
                   [&] {
                     auto d = PageDocument({MarkParagraph({stop, stop, stop})});
                     d.page_flow_plans[0].reflowing = false;
                     return d;
                   },
                   plain, 0});
  cases.push_back({"no reason entry",
                   [&] {
                     auto d = PageDocument({MarkParagraph({stop, stop, stop})});
                     d.page_flow_plans[0].paragraphReasons.clear();
                     return d;
                   },
                   plain, 0});
  cases.push_back({"no plan for the page",
                   [&] {
                     auto d = PageDocument({MarkParagraph({stop, stop, stop})});
                     d.page_flow_plans.clear();
                     return d;
                   },
                   plain, 0});
  cases.push_back(
      {"not natural text", [&] { return PageDocument({MarkParagraph({stop, stop, stop})}); }, not_natural, 0});
  cases.push_back({"nothing flagged", [&] { return PageDocument({MarkParagraph({"A", "A", "A"})}); }, plain, 1});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = PrepareOpticalCells(c.make(), c.planner.Probes());
    EXPECT_EQ(c.planner.analyses, c.analyses);
    EXPECT_EQ(c.planner.verdicts, 0);
    EXPECT_TRUE(Unchanged(document.pages[0].paragraphs[0]));
    EXPECT_EQ(document.pages[0].embedded_fonts.size(), 1u);
  }
}

TEST(OpticalCellsTest, ParagraphIsAbandonedAsAWhole) {
  const std::string stop = "\xE3\x80\x82";
  struct Case {
    const char* name;
    std::vector<std::string> marks;
    std::function<void(Document&)> change;
  };
  auto none = [](Document&) {};
  const Case cases[] = {
      {"a line-end run of two characters", {"AA", stop, stop}, none},
      {"no embedded font of the run's style",
       {stop, stop, stop},
       [](Document& d) { d.pages[0].embedded_fonts[0].bold = true; }},
      {"embedded font without program",
       {stop, stop, stop},
       [](Document& d) { d.pages[0].embedded_fonts[0].program.reset(); }},
      {"a glyph the cell builder refuses", {"\xE3\x80\x81", stop, stop}, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = PageDocument({MarkParagraph(c.marks)});
    c.change(document);
    FakePlanner planner;
    document = PrepareOpticalCells(std::move(document), planner.Probes());
    EXPECT_TRUE(Unchanged(document.pages[0].paragraphs[0]));
    EXPECT_EQ(document.pages[0].embedded_fonts.size(), 1u);
  }
}

TEST(OpticalCellsTest, FailedCellFontIsNotTriedAgain) {
  const std::string stop = "\xE3\x80\x82";
  FakePlanner planner;
  planner.full_width = false;
  Document document = PageDocument({MarkParagraph({stop, "A", "A"}), MarkParagraph({"A", stop, "A"}, 200.0)});
  document = PrepareOpticalCells(std::move(document), planner.Probes());
  EXPECT_EQ(planner.verdicts, 1);
  EXPECT_TRUE(Unchanged(document.pages[0].paragraphs[0]));
  EXPECT_TRUE(Unchanged(document.pages[0].paragraphs[1]));
  EXPECT_EQ(document.pages[0].embedded_fonts.size(), 1u);
}

bool IsCellFamily(const std::string& family) {
  return family.size() == 28 && family.starts_with("PDFO") &&
         family.find_first_not_of("0123456789abcdef", 4) == std::string::npos;
}

// A cell glyph is the source glyph with x doubled on a full em: U+3002
// (100..300, 0..200) becomes (200..600, 0..200) with an advance of 1000
// units, and the cell's space is 1000 units too. At 10 pt both advances
// are 10 points; the ink box is (0.2, 0, 0.6, 0.2) em.
TEST(OpticalCellsTest, CommittedParagraphBindsEveryCell) {
  const std::string stop = "\xE3\x80\x82";
  Document document = PageDocument({MarkParagraph({stop, stop, "A"})});
  for (auto& run : document.pages[0].paragraphs[0].runs) {
    docx::EditWordState(run).legacy_charset_line_box = true;
    docx::EditWordState(run).complex_script_formatting = true;
  }
  const auto before = document.pages[0].paragraphs[0].runs;
  FakePlanner planner;
  document = PrepareOpticalCells(std::move(document), planner.Probes());
  EXPECT_EQ(planner.verdicts, 1);  // one cell font for both marks
  EXPECT_EQ(planner.analyses, 2);  // before and after

  const auto& page = document.pages[0];
  ASSERT_EQ(page.embedded_fonts.size(), 2u);
  const auto& cell_font = page.embedded_fonts[1];
  EXPECT_TRUE(IsCellFamily(cell_font.name)) << cell_font.name;
  auto summary = fonts::ParseSfntTableDirectory(*cell_font.program);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->family_name, cell_font.name);
  EXPECT_EQ(summary->glyph_count, 3);

  const auto& runs = page.paragraphs[0].runs;
  for (std::size_t i : {1u, 3u}) {
    SCOPED_TRACE(i);
    const auto& run = runs[i];
    EXPECT_EQ(run.font_family, cell_font.name);
    EXPECT_EQ(run.source_horizontal_scale, 0.5);
    EXPECT_EQ(docx::WordState(run).word_font_settled, 1);
    ASSERT_TRUE(docx::WordState(run).target_advances);
    EXPECT_EQ(*docx::WordState(run).target_advances, std::vector<double>{10.0});
    EXPECT_EQ(docx::WordState(run).word_space_advance, 10.0);
    EXPECT_EQ(docx::WordState(run).first_word_advance, 10.0);
    ASSERT_TRUE(docx::WordState(run).word_glyph_ink_em);
    EXPECT_EQ(*docx::WordState(run).word_glyph_ink_em, (std::array<double, 4>{0.2, 0.0, 0.6, 0.2}));
    EXPECT_EQ(docx::WordState(run).legacy_charset_line_box, 0);
    EXPECT_EQ(docx::WordState(run).complex_script_formatting, 0);
    ASSERT_TRUE(docx::WordState(run).optical_cell);
    const auto& cell = *docx::WordState(run).optical_cell;
    EXPECT_EQ(cell.source_geometry.get(), before[i].source_geometry.get());
    EXPECT_EQ(cell.target_advances.get(), docx::WordState(before[i]).target_advances.get());
    EXPECT_EQ(cell.source_family, "Mark");
    EXPECT_EQ(cell.cell_family, cell_font.name);
    EXPECT_EQ(cell.text, stop);
    EXPECT_EQ(cell.horizontal_scale, 1.0);
    EXPECT_EQ(cell.size, 10.0);
    EXPECT_EQ(cell.bold, 0);
    EXPECT_EQ(cell.italic, 0);
  }
  // Runs without a flag keep their face.
  EXPECT_EQ(runs[0].font_family, "Mark");
  EXPECT_EQ(runs[5].font_family, "Mark");
  EXPECT_FALSE(docx::WordState(runs[5]).optical_cell);
}

TEST(OpticalCellsTest, CellFontsAreSharedAndParagraphsChangeWhole) {
  const std::string stop = "\xE3\x80\x82";
  const std::string comma = "\xEF\xBC\x8C";
  FakePlanner planner;
  Document document = PageDocument({MarkParagraph({stop, "A", "A"}), MarkParagraph({"A", stop, comma}, 200.0),
                                    MarkParagraph({stop, "AA", stop}, 300.0)});
  document = PrepareOpticalCells(std::move(document), planner.Probes());
  const auto& page = document.pages[0];
  EXPECT_EQ(planner.verdicts, 2);  // U+3002 once, U+FF0C once
  ASSERT_EQ(page.embedded_fonts.size(), 3u);
  const auto& first = page.paragraphs[0].runs[1];
  const auto& second = page.paragraphs[1].runs[3];
  EXPECT_TRUE(docx::WordState(first).optical_cell);
  EXPECT_EQ(second.font_family, first.font_family);
  EXPECT_NE(page.paragraphs[1].runs[5].font_family, first.font_family);
  EXPECT_TRUE(docx::WordState(page.paragraphs[1].runs[5]).optical_cell);
  // The third paragraph's first mark could have had a cell; its second line
  // ends in two characters, so nothing of it changes.
  EXPECT_TRUE(Unchanged(page.paragraphs[2]));
}

TEST(OpticalCellsTest, DocumentCellCapLeavesWholeParagraphs) {
  const std::string stop = "\xE3\x80\x82";
  FakePlanner planner;
  std::vector<layout::Paragraph> paragraphs;
  paragraphs.push_back(MarkParagraph(std::vector<std::string>(2048, stop)));
  paragraphs.push_back(MarkParagraph(std::vector<std::string>(2047, stop)));  // 4095 cells so far
  paragraphs.push_back(MarkParagraph({stop, stop}));  // would make 4097
  paragraphs.push_back(MarkParagraph({stop}));        // the 4096th cell
  paragraphs.push_back(MarkParagraph({stop}));        // over the cap
  Document document = PageDocument(std::move(paragraphs));
  document = PrepareOpticalCells(std::move(document), planner.Probes());
  const auto& out = document.pages[0].paragraphs;
  EXPECT_TRUE(docx::WordState(out[0].runs[4095]).optical_cell);
  EXPECT_TRUE(docx::WordState(out[1].runs[4093]).optical_cell);
  EXPECT_TRUE(Unchanged(out[2]));
  EXPECT_TRUE(docx::WordState(out[3].runs[1]).optical_cell);
  EXPECT_TRUE(Unchanged(out[4]));
  EXPECT_EQ(document.pages[0].embedded_fonts.size(), 2u);
}

TEST(OpticalCellsTest, FlowContainersOfOneNaturalParagraph) {
  const std::string stop = "\xE3\x80\x82";
  struct Case {
    const char* name;
    bool reflow;
    std::size_t paragraphs;  // in the container
    std::uint64_t page;
    bool changed;
  };
  const Case cases[] = {
      {"one paragraph", true, 1, 0, true},
      {"reflow flag clear", false, 1, 0, false},
      {"two paragraphs", true, 2, 0, false},
      {"page out of range", true, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    document.pages.emplace_back().embedded_fonts.push_back(MarkEmbeddedFont());
    document.document_flow.enabled = c.reflow;
    auto& container = document.document_flow.text_containers.emplace_back();
    for (std::size_t i = 0; i < c.paragraphs; ++i) {
      container.push_back(StoryParagraph{});
      container.back().page = c.page;
      container.back().paragraph = MarkParagraph({stop, "A", "A"});
    }
    FakePlanner planner;
    document = PrepareOpticalCells(std::move(document), planner.Probes());
    const auto& paragraph = document.document_flow.text_containers[0][0].paragraph;
    EXPECT_EQ(!Unchanged(paragraph), c.changed);
    EXPECT_EQ(document.pages[0].embedded_fonts.size(), c.changed ? 2u : 1u);
  }
}

}  // namespace
}  // namespace nxpdf::docx
