// Validates the package parts against the ECMA-376 schemas. The schemas and
// the validator live outside the repository, so the test runs only when
// NXPDF_OOXML_VALIDATE names the validator script (validate.sh, whose
// ../../schemas/ecma-376-1st holds the schemas); it needs unzip and xmllint.
// Everywhere else it is skipped. The packages are zipped by the package's
// own ZIP writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docx/planning/natural/natural_text_run.h"
#include "docx/write/body_paragraphs.h"
#include "docx/write/content_types.h"
#include "docx/write/document_properties.h"
#include "docx/write/font_table.h"
#include "docx/write/numbering.h"
#include "docx/write/outline_part.h"
#include "docx/write/paragraph_text_boxes.h"
#include "docx/write/section_properties.h"
#include "docx/write/story_blocks.h"
#include "docx/write/styles.h"
#include "docx/write/tables.h"
#include "docx/write/zip_writer.h"
#include "list_paragraph.h"

namespace nxpdf::docx {
namespace {

namespace fs = std::filesystem;
using testing::ListParagraph;

// A status of -1 means that the command could not be started or did not exit by itself; otherwise
// it is the exit code.
struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs the command through the shell and collects its error output along with the normal output,
// so a failed expectation can show the validator's messages. The pipe is read to its end before it
// is closed, because closing it is what waits for the command and yields the status.
CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
  const int status = pclose(pipe);
  // A command ended by a signal has no exit code and is reported as -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Leaves the body and document elements open; whoever uses it must append both closing tags.
constexpr const char* kDocumentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";

// Single quotes keep the shell from splitting a path at spaces or expanding the square brackets in
// a name such as [Content_Types].xml.
std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// Part name and text, in package order.
using Parts = std::vector<std::pair<std::string, std::string>>;

// Creates the missing folders first, as part names such as word/_rels/document.xml.rels contain
// some. Binary mode and the view's length let a ZIP archive pass unchanged, zero bytes included.
// The temporary stream closes at the end of the statement, so the file is complete before a
// validator opens it.
void WriteFile(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A document whose parts use every optional element the writers know.
struct RichSample {
  Document document;
  // Margins and page ids hold one entry per page, in page order, and must be resized along with
  // the pages.
  std::vector<PageMarginContent> margins;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> page_ids;
  WordFontCatalog fonts;
  RichSample() {
    document.pages.resize(5);
    document.pages[1].width = 792;
    document.pages[1].height = 612;
    document.pages[0].images.emplace_back().format = "png";
    document.pages[0].images.back().encoded_bytes = {1};
    layout::LinkRegion link;
    // The ampersand has to be escaped in the relationships part, or that part would not parse.
    link.uri = "http://example.org/?a=1&b=2";
    document.pages[0].link_regions.push_back(link);
    // The same region is reused, so the second link carries both the address and a target inside
    // the document.
    link.target = "nxpdf_page_2";
    document.pages[0].link_regions.push_back(link);
    document.pages[2].attachments.emplace_back();
    document.properties.language = "de-DE";
    document.properties.title = "Sample & title";
    document.properties.producer = "producer";
    document.properties.trapped = "False";
    document.properties.metadata_date = "2024-01-01T00:00:00Z";
    OutlineEntry entry;
    entry.title = "Intro";
    entry.color = {1, 2, 3, true};
    entry.sourceLeft = 72;
    document.outline = {entry, entry};
    // Puts the second entry beneath the first, so the outline part has a nested item.
    document.outline[1].level = 1;

    layout::Paragraph bullet = ListParagraph(1, 1, 0, 1);
    layout::Paragraph decimal = ListParagraph(2, 1, 1, -1);
    decimal.marker_style = {"(", ")", "", "Courier New", 10.5};
    layout::Paragraph roman = ListParagraph(6, 2, 0, 4);
    // A marker without a font family, next to one with an extreme size below, covers the edges of
    // what the numbering writer is given.
    roman.marker_style.font_family.clear();
    layout::Paragraph letters = ListParagraph(3, 3, 12, 2);
    letters.marker_style.font_size = 2000;
    document.pages[0].paragraphs = {bullet, decimal, roman, letters};

    margins.resize(5);
    margins[3].present = true;
    margins[3].footer_distance = 20;
    margins[3].own_numbering = true;
    margins[3].page_label = pdf::PageLabel{2, 4, ""};
    page_ids.assign(5, {0, 0});
    page_ids[3] = {7, 8};

    // This reference is good only until the next family is added, which may move the vector's
    // elements; it must not be used after the last line of the constructor.
    WordFontFamily& family = fonts.families.emplace_back();
    family.name = "Sample Serif";
    family.charset = 0;
    family.charset_present = true;
    family.signature = {0xE0002AFF, 0xC000E1FF, 9, 0, 0x1FF, 0};
    // Adds all four combinations of bold and italic, so each embedded style of the font table
    // occurs.
    for (auto [bold, italic] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}}) {
      family.style_slots.push_back({bold, italic, "{12345678-9ABC-DEF0-1234-56789ABCDEF0}", {0}});
    }
    // A family with no style slots must be valid as well.
    fonts.families.emplace_back().name = "Without Programs";
  }

  // Writes one short paragraph and one section break per page, with the settings varied from page
  // to page so that a single document covers them. Unequal columns go to page index 2, equal ones
  // to 4, and a page label to 1. The closing tags match those left open by kDocumentHead.
  std::string DocumentPart() const {
    WordXmlStream stream;
    stream << kDocumentHead;
    const SectionContext context{stream, document, margins, page_ids, 3, 4};
    // Columns of unequal width list each width, with one gap fewer than there are columns; equal
    // columns, set up further down, need just one width and one gap.
    DocumentFlow columns;
    columns.column_count = 2;
    columns.column_widths = {250, 260};
    columns.column_gaps = {12};
    columns.left_margin = columns.right_margin = 36;
    DocumentFlow equal;
    equal.column_count = 3;
    equal.column_width = 150;
    equal.column_gap = 10;
    for (std::size_t page = 0; page < document.pages.size(); ++page) {
      SectionBreak section_break;
      section_break.page = &document.pages[page];
      // Five pages give the section types 0, 1, 2, 0, 1, so all three values are written.
      section_break.section_type = static_cast<std::int32_t>(page % 3);
      section_break.use_document_margins = page == 0;
      // WordprocessingML keeps the properties of a section inside its last paragraph, except for
      // the final section, whose properties stand directly in the body. Pages 0 to 3 therefore get
      // a paragraph and page 4 does not.
      section_break.own_paragraph = page + 1 < document.pages.size();
      section_break.top_margin = 36;
      if (page == 2) section_break.flow = columns;
      if (page == 4) section_break.flow = equal;
      if (page == 1) section_break.page_label = pdf::PageLabel{0, 1, ""};
      stream << "<w:p><w:r><w:t>Page " << page + 1 << "</w:t></w:r></w:p>";
      WriteSectionBreak(context, section_break);
    }
    stream << "</w:body></w:document>";
    return stream.str();
  }
};

// Finds the validator and an empty work folder before each test, then offers two checks: one hands
// a whole zipped package to the validator script, the other tests a single part against a named
// schema.
class PackageSchema : public ::testing::Test {
 protected:
  // A skip here also keeps the test body from running, so the tests can rely on the three paths
  // being set.
  void SetUp() override {
    const char* validator = std::getenv("NXPDF_OOXML_VALIDATE");
    if (!validator || !fs::exists(validator)) {
      GTEST_SKIP() << "NXPDF_OOXML_VALIDATE does not name the validator script";
    }
    validator_ = validator;
    // The schemas are found relative to the script's folder, so script and schemas have to keep
    // their places to each other.
    schemas_ = validator_.parent_path() / "../../schemas/ecma-376-1st";
    // The test's name is part of the path, so tests do not clear each other's files.
    work_ = fs::path(NXPDF_TEST_DATA_DIR) / "docx-package-schema" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Removes what an earlier run left behind; the files stay after the test and can be looked at.
    fs::remove_all(work_);
    fs::create_directories(work_);
  }

  // Zips the parts into NAME.docx and expects the validator to find its
  // WordprocessingML parts valid, `count` of them.
  void ExpectWordPartsValid(const Parts& parts, const std::string& name, int count) {
    // An ASSERT in this helper ends the helper only; the calling test goes on to its next check.
    DocxZipWriter zip;
    for (const auto& [part, text] : parts) ASSERT_TRUE(zip.AddEntry(part, text).has_value()) << part;
    auto package = zip.Finish();
    ASSERT_TRUE(package.has_value());
    const fs::path path = work_ / (name + ".docx");
    // The archive is bytes and the file writer takes text, so the bytes are viewed as characters
    // with their length, without a copy.
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(package->data()), package->size()));
    const CommandResult result = RunCommand(Quote(validator_) + " " + Quote(path));
    EXPECT_EQ(result.status, 0) << result.output;
    // The exit status alone would not show a part that the validator never looked at, so the
    // number of valid parts is checked too. It has to be raised when a test adds a
    // WordprocessingML part.
    EXPECT_NE(result.output.find(std::to_string(count) + " parts valid, 0 invalid"), std::string::npos)
        << result.output;
    std::printf("%s word parts: %s", name.c_str(), result.output.c_str());
  }

  // A package part outside WordprocessingML, against its own schema.
  void ExpectValid(const Parts& parts, const std::string& part, const char* schema) {
    // Looks the part up by its exact package name; a misspelled name fails here instead of passing
    // unchecked.
    const auto found = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.first == part; });
    ASSERT_NE(found, parts.end()) << part;
    // Keeps the part's own folders below "opc", so parts with equal file names do not overwrite
    // each other.
    const fs::path path = work_ / "opc" / part;
    WriteFile(path, found->second);
    // The option --nonet stops xmllint from fetching anything over the network, so schemas must
    // resolve from local files, and --noout drops the echo of the document.
    const CommandResult result =
        RunCommand("xmllint --noout --nonet --schema " + Quote(schemas_ / schema) + " " + Quote(path));
    EXPECT_EQ(result.status, 0) << part << ": " << result.output;
  }

  fs::path validator_;
  fs::path schemas_;
  fs::path work_;
};

TEST_F(PackageSchema, EveryOptionalPartIsValid) {
  const RichSample sample;
  Parts parts;
  // The flags must agree with the parts added below, since content types and relationships are
  // written from them. Header and footer stay off because no such part is added.
  const PackagePartFlags flags{.fonts = true, .numbering = true, .header = false, .footer = false,
                               .core = true, .custom = true, .outline = true, .attachments = true};
  parts.emplace_back("[Content_Types].xml", WriteContentTypesPart(flags, sample.margins));
  parts.emplace_back("_rels/.rels", WritePackageRelationshipsPart(flags));
  parts.emplace_back("word/document.xml", sample.DocumentPart());
  parts.emplace_back("word/_rels/document.xml.rels",
            WriteDocumentRelationshipsPart(sample.document, flags, sample.margins));
  parts.emplace_back("word/styles.xml", WriteStylesPart(sample.document, true));
  parts.emplace_back("word/settings.xml", WriteSettingsPart());
  parts.emplace_back("word/numbering.xml", WriteNumberingPart(CollectNumberingDefinitions(sample.document)));
  parts.emplace_back("word/fontTable.xml", WriteFontTablePart(sample.fonts));
  // The relationships are numbered from a count of the embedded fonts, so both font parts must be
  // written from the same catalog.
  parts.emplace_back("word/_rels/fontTable.xml.rels",
            WriteFontTableRelationshipsPart(CountEmbeddedFontParts(sample.fonts)));
  parts.emplace_back("docProps/core.xml", WriteCorePropertiesPart(sample.document));
  parts.emplace_back("docProps/custom.xml", WriteCustomPropertiesPart(sample.document));
  parts.emplace_back("customXml/item1.xml", WriteOutlinePart(sample.document));
  parts.emplace_back("customXml/itemProps1.xml", WriteOutlineItemPropsPart(sample.document));
  parts.emplace_back("customXml/_rels/item1.xml.rels", WriteOutlineItemRelationshipsPart());

  // The five are document, styles, settings, numbering and fontTable; the other parts do not
  // belong to WordprocessingML.
  ExpectWordPartsValid(parts, "rich", 5);

  ExpectValid(parts, "[Content_Types].xml", "opc-contentTypes.xsd");
  for (const char* rels : {"_rels/.rels", "word/_rels/document.xml.rels", "word/_rels/fontTable.xml.rels",
                           "customXml/_rels/item1.xml.rels"}) {
    ExpectValid(parts, rels, "opc-relationships.xsd");
  }
  ExpectValid(parts, "docProps/custom.xml", "shared-documentPropertiesCustom.xsd");
  ExpectValid(parts, "customXml/itemProps1.xml", "shared-customXmlDataProperties.xsd");
}

// The opposite end of the range: default flags, one empty page and no optional part. That leaves
// document, styles and settings, hence the count of 3.
TEST_F(PackageSchema, BarePackageIsValid) {
  Document document;
  document.pages.resize(1);
  Parts parts;
  parts.emplace_back("[Content_Types].xml", WriteContentTypesPart({}, {}));
  parts.emplace_back("_rels/.rels", WritePackageRelationshipsPart({}));
  WordXmlStream body;
  body << kDocumentHead;
  // The body holds nothing but its section properties, which is enough for the schema.
  WriteSectionProperties(body, document.pages[0], 0, 0, 0, 0, nullptr, nullptr, 0);
  body << "</w:body></w:document>";
  parts.emplace_back("word/document.xml", body.str());
  parts.emplace_back("word/_rels/document.xml.rels", WriteDocumentRelationshipsPart(document, {}, {}));
  parts.emplace_back("word/styles.xml", WriteStylesPart(document, false));
  parts.emplace_back("word/settings.xml", WriteSettingsPart());

  ExpectWordPartsValid(parts, "bare", 3);
  ExpectValid(parts, "[Content_Types].xml", "opc-contentTypes.xsd");
  ExpectValid(parts, "_rels/.rels", "opc-relationships.xsd");
  ExpectValid(parts, "word/_rels/document.xml.rels", "opc-relationships.xsd");
}

// Flowing paragraphs with every property, tables in both border modes and
// paragraph and table boxes, as their writers write them.
TEST_F(PackageSchema, BodyParagraphsTablesAndBoxesAreValid) {
  Document document;
  document.pages.resize(1);
  layout::TextRun run;
  run.text = "Text";
  run.font_family = "Arial";
  run.font_size = 10.0;
  run.width = 20.0;
  run.height = 12.0;
  layout::Paragraph paragraph;
  paragraph.role = "H2";
  paragraph.runs = {run};
  // Word has nine list levels, 0 to 8, so the writer must bring 12 into that range for the result
  // to be valid.
  paragraph.list_level = 12;
  // Takes a copy of the paragraph, so the change of role to H1 further down does not reach it. The
  // plan points at this vector, which must therefore outlive it.
  const std::vector<StoryParagraph> container = {StoryParagraph{0, paragraph, 0, 0, std::nullopt}};
  CompiledNaturalTextPlan plan;
  plan.container = &container;
  plan.numbering_id = 1;
  plan.keep_next = true;
  plan.section_reset = DocumentFlow{};
  CompiledParagraphFormat& format = plan.format;
  // The values are matched to the members by position; a member added or moved in the struct
  // shifts the meaning of those after it.
  format = {1, 0, 1, 0, 0, 1, true, 3, 100, 50, std::nullopt, 100, 0, 120, 240, {{4000, 2, 1}, {200, 0, 0}}};
  NaturalFragment& fragment = plan.fragments.emplace_back();
  fragment.lines.emplace_back().runs = {MakeNaturalTextRun(run, "Text", 0.0, false)};
  fragment.lines.back().break_count = 1;

  layout::LayoutTable table;
  table.left = 72.0;
  table.width = 100.0;
  table.column_widths = {50.0, 50.0};
  table.row_heights = {20.0, 20.0};
  table.header_rows = {true, false};
  // Two columns by two rows, stored row by row: cell 0 spans the whole first row and cell 1 is the
  // one it covers.
  table.cells.resize(4);
  table.cells[0].runs = {run};
  table.cells[0].column_span = 2;
  table.cells[1].covered_by_horizontal_merge = true;
  table.cells[2].has_shading = true;
  // The plan repeats the table in twips, twenty to the point: 50 pt columns become 1000 and 20 pt
  // rows 400. Its cells must match the table's in number and order.
  TablePlan cells;
  cells.valid = true;
  cells.column_widths = {1000, 1000};
  cells.row_heights = {400, 400};
  cells.cells.resize(4);
  for (CellPlan& cell : cells.cells) {
    cell.emitted = true;
    cell.width = 1000;
    cell.left = BorderSpec{1, 4, 0, 0, 0};
  }
  // The covered cell must not be written, as the span of cell 0 already fills both columns.
  cells.cells[1].emitted = false;
  cells.cells[0].paragraphs.emplace_back().runs = {MakeNaturalTextRun(run, "Text", 0.0, false)};
  cells.cells[0].geometry.emplace_back().write = true;
  // Both variants are copied from the finished plan, so they differ from it in their borders
  // alone; changes to `cells` have to come before this point.
  TablePlan bordered = cells;
  bordered.table_borders = BorderSpec{3, 8, 255, 0, 0};
  TablePlan left = cells;
  left.left_border = BorderSpec{2, 6, 0, 0, 255};

  NaturalLayoutGroup group;
  group.word_box = {72.0, 300.0, 200.0, 14.0, 12.0};
  group.tab_stops = {{3000, 4, 1}};
  group.lines.emplace_back().runs = {MakeNaturalTextRun(run, "Box", 0.0, false)};
  paragraph.role = "H1";

  WordXmlStream body;
  body << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " << kStoryPartNamespaces
       << "<w:body>";
  DocumentRelationshipIds ids;
  // One counter serves the whole document, so that drawings do not repeat an id.
  std::uint32_t drawing_id = 1;
  BodyParagraphContext context;
  context.pages = document.pages;
  WriteBodyParagraph(body, plan, context, ids, drawing_id);
  for (const TablePlan* table_plan : {&cells, &bordered, &left}) {
    WriteTable(body, table, 0.0, true, *table_plan, TableCellContext{});
  }
  // Drawings must sit inside a paragraph, so both boxes share this one, opened and closed by hand.
  body << "<w:p>";
  const std::map<const layout::Image*, std::uint64_t> pictures;
  // The increment hands the box its own id, while the last-but-one argument passes the counter
  // itself, from which the writer takes ids for further boxes.
  WriteParagraphTextBox(body, paragraph, drawing_id++, 251658240, 1, pictures, drawing_id, group);
  WriteTableTextBox(body, table, drawing_id++, 251659264, true, 400.0, 40.0, bordered, drawing_id);
  body << "</w:p>";
  WriteSectionProperties(body, document.pages[0], 0, 0, 0, 0, nullptr, nullptr, 0);
  body << "</w:body></w:document>";

  Parts parts;
  parts.emplace_back("[Content_Types].xml", WriteContentTypesPart({}, {}));
  parts.emplace_back("_rels/.rels", WritePackageRelationshipsPart({}));
  parts.emplace_back("word/document.xml", body.str());
  parts.emplace_back("word/_rels/document.xml.rels", WriteDocumentRelationshipsPart(document, {}, {}));
  parts.emplace_back("word/styles.xml", WriteStylesPart(document, false));
  parts.emplace_back("word/settings.xml", WriteSettingsPart());
  ExpectWordPartsValid(parts, "writers", 3);
}

}  // namespace
}  // namespace nxpdf::docx
