/*
 * Checks how a map from PDF font names to Word family names is built out of a document's embedded
 * fonts, and how a name is then looked up in it. Small helpers make plain fonts, prepared fonts
 * carrying a style identity, and documents from lists of fonts per page. The first test compares
 * whole maps built from such documents; the second resolves names against a map written by hand. A
 * case ties a prepared font to its plain source by handing both the same shared program.
 */
#include "docx/fonts/font_name_aliases.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "docx/fonts/style_identities.h"

namespace nxpdf::docx {
namespace {

using Identity = docx::WordStyleIdentity;

// The tag is the only byte that varies, so programs with different tags differ in content as well
// as in address.
layout::SharedProgram Program(std::uint8_t tag) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{tag, 1, 2, 3});
}

layout::EmbeddedFont Plain(std::string name, layout::SharedProgram program) {
  layout::EmbeddedFont font;
  font.name = std::move(name);
  font.program = std::move(program);
  return font;
}

// A prepared font that keeps the PDF name and says which Word family its
// program is written under and which plain program it was made from.
layout::EmbeddedFont Prepared(std::string name, std::string family, layout::SharedProgram source,
                              layout::SharedProgram program) {
  auto identity = std::make_shared<Identity>();
  identity->identity_family = std::move(family);
  // Copied rather than moved, like the program two lines down, because both are moved into the
  // font afterwards. Identity and font end up sharing one program array.
  identity->source_family = name;
  identity->source_program = std::move(source);
  identity->identity_program = program;
  layout::EmbeddedFont font = Plain(std::move(name), std::move(program));
  docx::EditWordState(font).style_identity = std::move(identity);
  return font;
}

Document WithPages(std::vector<std::vector<layout::EmbeddedFont>> pages) {
  Document document;
  for (auto& fonts : pages) {
    layout::Page page;
    page.embedded_fonts = std::move(fonts);
    document.pages.push_back(std::move(page));
  }
  return document;
}

TEST(FontNameAliasMap, AliasesOnlyOnUnambiguousEvidence) {
  const auto regular = Program(1);
  const auto copy = Program(2);
  const auto other_copy = Program(3);
  const auto unrelated = Program(4);
  struct Case {
    const char* name;
    Document document;
    std::map<std::string, std::string> expected;
  };
  std::vector<Case> cases;
  cases.push_back({"no style identities", WithPages({{Plain("Foo", regular), Plain("Bar", copy)}}), {}});
  cases.push_back({"prepared font of a plain program",
                   WithPages({{Plain("Foo", regular), Prepared("Foo", "PDFI0a", regular, copy)}}),
                   {{"Foo", "PDFI0a"}}});
  cases.push_back({"Word family equal to the font's own name",
                   WithPages({{Plain("Foo", regular), Prepared("Foo", "Foo", regular, copy)}}),
                   {}});
  // Name and program must match on the same plain font: here Foo has tag 4, while the source, tag
  // 1, is plain only under Bar.
  cases.push_back({"source program not embedded plain under that name",
                   WithPages({{Plain("Foo", unrelated), Plain("Bar", regular),
                               Prepared("Foo", "PDFI0a", regular, copy)}}),
                   {}});
  // The conflict has to be remembered. A builder that merely erased Foo at PDFI0b would add PDFI0a
  // again at the last font and fail here.
  cases.push_back({"two Word families for one name, even with a third agreeing",
                   WithPages({{Plain("Foo", regular), Prepared("Foo", "PDFI0a", regular, copy),
                               Prepared("Foo", "PDFI0b", regular, other_copy),
                               Prepared("Foo", "PDFI0a", regular, copy)}}),
                   {}});
  cases.push_back({"the same prepared font on two pages",
                   WithPages({{Plain("Foo", regular), Prepared("Foo", "PDFI0a", regular, copy)},
                              {Prepared("Foo", "PDFI0a", regular, copy)}}),
                   {{"Foo", "PDFI0a"}}});
  // The style bytes of the identity must be the font's own.
  layout::EmbeddedFont bold_identity = Prepared("Foo", "PDFI0a", regular, copy);
  // The flag is set on a copy, and only in the identity, so it alone separates this case from the
  // one that yields PDFI0a.
  auto changed = std::make_shared<Identity>(*docx::WordState(bold_identity).style_identity);
  changed->bold = true;
  docx::EditWordState(bold_identity).style_identity = changed;
  cases.push_back({"identity style differs from the font", WithPages({{Plain("Foo", regular), bold_identity}}), {}});

  for (const Case& c : cases) {
    const FontNameAliasMap map = BuildFontNameAliasMap(c.document);
    // Whole-map equality also fails on an extra entry, which the cases expecting an empty map rely
    // on.
    const std::map<std::string, std::string> built(map.begin(), map.end());
    EXPECT_EQ(built, c.expected) << c.name;
  }
}

TEST(FontNameAliasMap, ResolvesExactBytesOnly) {
  const FontNameAliasMap map = {{"Foo", "PDFI0a"}};
  // Named strings stay alive while a result may point into them, and give the pointer comparisons
  // a fixed address.
  const std::string foo = "Foo";
  const std::string lower = "foo";
  const std::string padded = "Foo ";
  EXPECT_EQ(ResolveFontNameAlias(map, foo), "PDFI0a");
  EXPECT_EQ(ResolveFontNameAlias(map, foo).data(), map.at("Foo").data());  // points into the map
  EXPECT_EQ(ResolveFontNameAlias(map, lower).data(), lower.data());        // the caller's own text
  EXPECT_EQ(ResolveFontNameAlias(map, padded), "Foo ");
  EXPECT_EQ(ResolveFontNameAlias(FontNameAliasMap{}, foo).data(), foo.data());
}

}  // namespace
}  // namespace nxpdf::docx
