/*
 * Exercises state that hangs off a layout run or embedded font through a shared pointer. WordState
 * reads it, falling back to defaults when there is no record, and EditWordState returns a writable
 * record. Copies of a run share one record until one of them is edited, at which point the edited
 * copy gets its own. The tests compare record addresses as well as values, so both an unwanted
 * sharing and an unwanted copy show up.
 */
#include "docx/fonts/run_word_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "docx/fonts/style_identities.h"

namespace nxpdf::docx {
namespace {

TEST(RunWordState, RunWithoutStateReadsTheDefaults) {
  const layout::TextRun run;
  EXPECT_EQ(run.planner_state, nullptr);
  // The run holds no record here, so the reference has to point at defaults kept outside it.
  const RunWordState& state = WordState(run);
  EXPECT_FALSE(state.word_font_settled);
  EXPECT_FALSE(state.target_face_bound);
  EXPECT_EQ(state.target_advances, nullptr);
  EXPECT_FALSE(state.word_space_advance.has_value());
  EXPECT_EQ(state.target_space_advance_per_point, 0.0);
  for (bool flag : state.effect_flags) EXPECT_FALSE(flag);
  // Reading leaves the run without a record of its own.
  EXPECT_EQ(run.planner_state, nullptr);
}

// Passes copy, split and merge runs after Word font preparation; each copy
// must behave as if it held the state itself.
TEST(RunWordState, CopiesBehaveAsValues) {
  layout::TextRun original;
  original.text = "ab";
  EditWordState(original).word_font_settled = true;
  EditWordState(original).target_advances = std::make_shared<const std::vector<double>>(std::vector{5.0, 6.0});
  EditWordState(original).word_space_advance = 2.5;

  struct Case {
    const char* name;
    void (*edit)(RunWordState&);
    bool settled_after;
    double space_after;
  };
  const Case cases[] = {
      {"flag cleared", [](RunWordState& s) { s.word_font_settled = false; }, false, 2.5},
      {"space replaced", [](RunWordState& s) { s.word_space_advance = 9.0; }, true, 9.0},
      {"advances dropped", [](RunWordState& s) { s.target_advances.reset(); }, true, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::TextRun copy = original;
    EXPECT_EQ(copy.planner_state, original.planner_state);  // shared until changed
    // EditWordState detaches the copy before the lambda runs, so the lambda writes to a record
    // that the original does not see.
    c.edit(EditWordState(copy));
    EXPECT_NE(copy.planner_state, original.planner_state);
    EXPECT_EQ(WordState(copy).word_font_settled, c.settled_after);
    EXPECT_EQ(*WordState(copy).word_space_advance, c.space_after);
    // The original keeps what it had.
    EXPECT_TRUE(WordState(original).word_font_settled);
    EXPECT_EQ(*WordState(original).word_space_advance, 2.5);
    // The "advances dropped" case resets only the copy's pointer. The assertion also guards the
    // dereference that follows.
    ASSERT_NE(WordState(original).target_advances, nullptr);
    EXPECT_EQ(*WordState(original).target_advances, (std::vector{5.0, 6.0}));
  }
}

TEST(RunWordState, SoleOwnerChangesInPlace) {
  layout::TextRun run;
  RunWordState& first = EditWordState(run);
  first.first_word_advance = 3.0;
  // A raw address is kept on purpose: a second shared_ptr would make the record shared, and the
  // next edit would then detach from it.
  const void* record = run.planner_state.get();
  EditWordState(run).vertical_reflection = true;
  EXPECT_EQ(run.planner_state.get(), record);
  EXPECT_EQ(*WordState(run).first_word_advance, 3.0);
  EXPECT_TRUE(WordState(run).vertical_reflection);

  // Once the other copy is gone the survivor owns the record again.
  layout::TextRun survivor;
  {
    const layout::TextRun other = run;
    // Inside the block the record has two owners, other and survivor. If the move left run as an
    // owner too, the edit after the block would detach and the address would differ.
    survivor = std::move(run);
  }
  EditWordState(survivor).painting_refused = true;
  EXPECT_EQ(survivor.planner_state.get(), record);
}

TEST(RunWordState, EmbeddedFontStateTravelsWithCopies) {
  layout::EmbeddedFont font;
  font.name = "F";
  EXPECT_EQ(WordState(font).style_identity, nullptr);
  auto identity = std::make_shared<WordStyleIdentity>();
  identity->identity_family = "PDFI000000000000000000000001";
  const std::shared_ptr<const WordStyleIdentity> marker = identity;
  EditWordState(font).style_identity = marker;
  std::vector<layout::EmbeddedFont> fonts;
  // The list receives a copy of the font, so resetting the identity through fonts[0] must leave
  // the one held by font in place.
  EXPECT_TRUE(layout::AddEmbeddedFont(fonts, font));
  EXPECT_EQ(WordState(fonts[0]).style_identity, marker);
  EditWordState(fonts[0]).style_identity.reset();
  EXPECT_EQ(WordState(font).style_identity, marker);
}

}  // namespace
}  // namespace nxpdf::docx
