/*
 * Turns a Document into the bytes of a .docx package. WriteDocx first gathers what the package
 * needs (fonts, numbering, margin content, part flags), then compiles the body and margin stories
 * against word plans, writes the XML parts from them and adds the parts to one DocxZipWriter. A
 * plan goes through a fixed order: create, compile, seal, write, then CheckPlannedWidthFits. Part
 * flags and relationship ids are settled before any part is written, because several parts must
 * agree on them. The optional outputs are filled along the way, so they are complete only when the
 * call succeeds.
 */
#include "docx/write_docx.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "base/memory_budget.h"
#include "docx/fixed/margin_decorations.h"
#include "docx/fonts/embedded_font_audit.h"
#include "docx/fonts/word_font_catalog_builder.h"
#include "docx/natural/body_story.h"
#include "docx/natural/cell_line_boxes.h"
#include "docx/natural/margin_story.h"
#include "docx/natural/natural_text_report.h"
#include "docx/plan/word_plan.h"
#include "docx/plan/word_plan_report.h"
#include "docx/writer/content_types.h"
#include "docx/writer/document_part.h"
#include "docx/writer/document_properties.h"
#include "docx/writer/font_table.h"
#include "docx/writer/margin_story_part.h"
#include "docx/writer/numbering.h"
#include "docx/writer/ole_package.h"
#include "docx/writer/outline_part.h"
#include "docx/writer/package_pictures.h"
#include "docx/writer/styles.h"
#include "docx/writer/zip_writer.h"
#include "fonts/sha256.h"

namespace nxpdf::docx {

namespace {

// Paragraphs whose predicted lines the diagnostics show in detail.
constexpr std::uint64_t kNaturalReportDetails = 64;

// Character-width fitting is planned only inside source text boxes; a fit
// anywhere else means the plan and the XML disagree.
bool FitTextStaysInTextBoxes(std::string_view xml) {
  // This prefix has no closing bracket, so it matches the element whatever its attributes are; the
  // two box tags are matched whole, in exactly this spelling.
  constexpr std::string_view kFit = "<w:fitText";
  constexpr std::string_view kOpen = "<wps:txbx>";
  constexpr std::string_view kClose = "</wps:txbx>";
  std::size_t open = std::string_view::npos;
  std::size_t close = std::string_view::npos;
  std::size_t scanned = 0;  // the box tags before this offset are accounted for
  for (std::size_t fit = xml.find(kFit); fit != std::string_view::npos; fit = xml.find(kFit, fit + 1)) {
    // Moves `open` to the last opening tag ahead of this fit. The search resumes at the previous
    // fit, and `open` and `close` keep their values when no box tag lies between two fits.
    for (std::size_t at = xml.find(kOpen, scanned); at != std::string_view::npos && at <= fit;
         at = xml.find(kOpen, at + 1)) {
      open = at;
    }
    for (std::size_t at = xml.find(kClose, scanned); at != std::string_view::npos && at <= fit;
         at = xml.find(kClose, at + 1)) {
      close = at;
    }
    scanned = fit;
    if (open == std::string_view::npos) return false;
    // With a box opened at offset 100 and closed at 300, a fit at 200 passes because the closing
    // tag is not yet reached, while one at 400 fails since 300 > 100. If another box opens at 350,
    // the fit at 400 passes again.
    if (close != std::string_view::npos && close > open) return false;
  }
  return true;
}

// Only a view: the text must outlive the span.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Each output pointer may be null, and that output is then skipped. Warnings are appended to what
// the caller's list already holds, while the three strings are overwritten. Unusable input gives
// InvalidArgument; a plan or XML that contradicts itself gives Internal.
core::Result<std::vector<std::uint8_t>> WriteDocx(const Document& document, std::string* diagnostics_fragment,
                                                  std::string* document_digest, std::string* emission_trace,
                                                  std::vector<PageWarning>* page_warnings) {
  using Bytes = std::vector<std::uint8_t>;
  // Later steps rely on this check: the document-wide header and footer take their width from
  // pages.front().
  if (document.pages.empty()) {
    return core::MakeErrorResult(core::InvalidArgument, "Cannot create a DOCX document without pages");
  }
  auto catalog = BuildWordFontCatalog(document);
  if (!catalog.has_value()) return core::PropagateError<Bytes>(catalog);
  if (page_warnings != nullptr) {
    page_warnings->insert(page_warnings->end(), catalog->warnings.begin(), catalog->warnings.end());
  }

  // A cancel is noticed at polls like this one between the long steps, and again before each
  // package addition.
  if (auto r = core::PollConversionResult(); !r.has_value()) return core::PropagateError<Bytes>(r);
  // The same numbering result gives paragraphs their ids in the body story and is written out as
  // the numbering part, so the ids and their definitions come from one source.
  const NumberingPlan numbering = CollectNumberingDefinitions(document);
  // These flags decide which optional parts are added below and are also handed to the content
  // types and package relationships writers. Changing a flag after this block would let the lists
  // and the package contents drift apart.
  PackagePartFlags flags;
  flags.fonts = !catalog->families.empty();
  flags.numbering = !numbering.definitions.empty();
  flags.header = MarginStoryHasText(document.header_story);
  flags.footer = MarginStoryHasText(document.footer_story);
  flags.core = HasCoreProperties(document.properties);
  flags.custom = HasCustomProperties(document.properties);
  flags.outline = !document.outline.empty();
  for (const auto& page : document.pages) flags.attachments = flags.attachments || !page.attachments.empty();

  const std::vector<PageMarginContent> margin_content = CollectMarginDecorations(document);
  const bool flowing = HasFlowingText(document);

  // The trace is read from this plan alone, so asking for it changes only how the body plan is
  // created; the header and footer plans never depend on it.
  WordPlanHandle main_plan =
      CreateWordPlan(document, diagnostics_fragment != nullptr || emission_trace != nullptr);
  const EmbeddedFontAudit font_audit = AuditEmbeddedFontsForWord(document, true);
  if (auto r = core::PollConversionResult(); !r.has_value()) return core::PropagateError<Bytes>(r);
  std::unique_ptr<CompiledBodyStory> body;
  // Only CellFeedbackError is turned into a result here; any other exception leaves WriteDocx as
  // it is.
  try {
    body = std::make_unique<CompiledBodyStory>(
        CompileBodyStory(document, *main_plan, [&numbering](const layout::Paragraph& paragraph) {
          return static_cast<std::int32_t>(ParagraphNumberingId(numbering, paragraph));
        }));
  } catch (const CellFeedbackError& e) {
    // The layout feedback is the caller's file: feedback that names a
    // table cell but does not fit it is bad input, not an internal fault.
    return core::MakeErrorResult(core::InvalidArgument, e.what());
  }
  if (page_warnings != nullptr) {
    page_warnings->insert(page_warnings->end(), body->warnings.begin(), body->warnings.end());
  }
  std::string error;
  // Sealing comes after the body is compiled into the plan and before WriteDocumentPart uses it.
  // `error` is shared by all the plan checks and is read only when one of them has just failed.
  if (!SealWordPlan(*main_plan, &error)) return core::MakeErrorResult(core::Internal, error);

  if (auto r = core::PollConversionResult(); !r.has_value()) return core::PropagateError<Bytes>(r);
  // The document-wide stories take the first page's width.
  const double first_width = document.pages.front().width;
  WordPlanHandle header_plan;
  WordPlanHandle footer_plan;
  CompiledMarginStory header;
  CompiledMarginStory footer;
  // Header and footer get a plan each, so each can be checked and reported separately as soon as
  // its own part is written.
  if (flags.header) {
    header_plan = CreateWordPlan(document, false, diagnostics_fragment != nullptr);
    header = CompileMarginStory(document.header_story, true, first_width, *header_plan, false, 0.0, 0.0);
    if (!SealWordPlan(*header_plan, &error)) return core::MakeErrorResult(core::Internal, error);
  }
  if (flags.footer) {
    footer_plan = CreateWordPlan(document, false, diagnostics_fragment != nullptr);
    footer = CompileMarginStory(document.footer_story, false, first_width, *footer_plan, false, 0.0, 0.0);
    if (!SealWordPlan(*footer_plan, &error)) return core::MakeErrorResult(core::Internal, error);
  }
  // One (header, footer) slot per margin content entry; filled when present.
  std::vector<std::pair<CompiledMarginStory, CompiledMarginStory>> page_margins(margin_content.size());
  WordPlanHandle page_margin_plan;
  // Without a present entry the handle stays null, and that null later skips the whole page margin
  // section.
  if (std::any_of(margin_content.begin(), margin_content.end(), [](const auto& entry) { return entry.present; })) {
    page_margin_plan = CreateWordPlan(document, diagnostics_fragment != nullptr);
    for (std::size_t j = 0; j < margin_content.size(); ++j) {
      if (!margin_content[j].present) continue;
      // Entry j belongs to page j. The flow plans may cover fewer pages than there are entries, so
      // a missing one falls back to a default DocumentFlow, and a missing page to the first page's
      // width.
      const DocumentFlow flow =
          j < document.page_flow_plans.size() ? document.page_flow_plans[j].flow : DocumentFlow{};
      const double width = j < document.pages.size() ? document.pages[j].width : first_width;
      page_margins[j].first = CompileMarginStory(margin_content[j].header_story, true, width, *page_margin_plan, true,
                                                 flow.left_margin, flow.right_margin);
      page_margins[j].second = CompileMarginStory(margin_content[j].footer_story, false, width, *page_margin_plan,
                                                  true, flow.left_margin, flow.right_margin);
    }
    // All page headers and footers share this plan, so it can be sealed only after the last of
    // them is compiled.
    if (!SealWordPlan(*page_margin_plan, &error)) return core::MakeErrorResult(core::Internal, error);
  }

  // One set of ids serves the main document part and its relationships.
  const DocumentRelationshipIds relationships = AssignDocumentRelationshipIds(
      document, flags.fonts, flags.numbering, flags.header, flags.footer, margin_content);
  const std::string document_xml = WriteDocumentPart(document, relationships, flowing, numbering, *main_plan,
                                                     font_audit, *body, margin_content, page_warnings);
  if (auto r = core::PollConversionResult(); !r.has_value()) return core::PropagateError<Bytes>(r);
  // What natural text planning did, read from the body story before it goes.
  std::string natural_text_report;
  if (diagnostics_fragment != nullptr) natural_text_report = WriteNaturalTextReport(*body, kNaturalReportDetails);
  // The body story is the largest working record; packaging does not need it.
  body.reset();
  // The part must already be written, since writing it is what claims the planned fits; an
  // unclaimed one is an internal fault.
  if (!CheckPlannedWidthFits(*main_plan, &error)) return core::MakeErrorResult(core::Internal, error);

  if (diagnostics_fragment != nullptr || document_digest != nullptr) {
    auto digest = fonts::Sha256Hex(AsBytes(document_xml));
    if (!digest.has_value()) return core::PropagateError<Bytes>(digest);
    if (diagnostics_fragment != nullptr) {
      // The body plan's report, open: the header and footer reports join it
      // once their parts are written and checked.
      *diagnostics_fragment = WriteWordPlanReport(*main_plan, 0);
      // Drops the closing brace of the report so that more members can follow: {"a":1} becomes
      // {"a":1 and then takes ,"natural_text_contract":... The leading commas rely on the report
      // having at least one member.
      diagnostics_fragment->pop_back();
      *diagnostics_fragment += ",\"natural_text_contract\":" + natural_text_report;
      *diagnostics_fragment += ",\"document_xml_sha256\":\"" + *digest + "\"";
    }
    // The digest is moved out here, so this has to stay after the diagnostics have copied it.
    if (document_digest != nullptr) *document_digest = std::move(digest).value();
  }
  if (emission_trace != nullptr) *emission_trace = GetEmittedSourceTextTrace(*main_plan);
  if (!FitTextStaysInTextBoxes(document_xml)) {
    return core::MakeErrorResult(core::Internal, "Unexpected fitText outside a source text box");
  }

  if (auto r = core::PollConversionResult(); !r.has_value()) return core::PropagateError<Bytes>(r);
  DocxZipWriter zip;
  // Every addition can fail; the first failure ends the package.
  core::Result<void> added = core::MakeValueResult();
  // The first failure sticks: later calls neither poll nor add. `content` is a view copied by
  // value, and AddEntry is done with the bytes when it returns, so a part built as a temporary
  // argument lives long enough.
  auto add = [&zip, &added](std::string name, auto content) {
    if (added.has_value()) added = core::PollConversionResult();
    if (added.has_value()) added = zip.AddEntry(std::move(name), content);
  };
  auto text = [&add](std::string name, const std::string& part) { add(std::move(name), std::string_view(part)); };
  text("[Content_Types].xml", WriteContentTypesPart(flags, margin_content));
  text("_rels/.rels", WritePackageRelationshipsPart(flags));
  text("word/document.xml", document_xml);
  text("word/_rels/document.xml.rels", WriteDocumentRelationshipsPartFromIds(document, relationships, margin_content));
  text("word/styles.xml", WriteStylesPart(document, flowing));
  text("word/settings.xml", WriteSettingsPart());
  if (flags.outline) {
    text("customXml/item1.xml", WriteOutlinePart(document));
    text("customXml/itemProps1.xml", WriteOutlineItemPropsPart(document));
    text("customXml/_rels/item1.xml.rels", WriteOutlineItemRelationshipsPart());
  }
  if (flags.core) text("docProps/core.xml", WriteCorePropertiesPart(document));
  if (flags.custom) text("docProps/custom.xml", WriteCustomPropertiesPart(document));
  if (flags.numbering) text("word/numbering.xml", WriteNumberingPart(numbering));
  const std::uint64_t page_count = document.pages.size();
  // Header and footer parts: the plan of each must have every planned fit
  // claimed once the part is written.
  auto story_part = [&](bool is_header, std::uint32_t first_id, const CompiledMarginStory& story, WordPlan& plan,
                        std::string name, std::uint32_t* next_id) {
    text(std::move(name), WriteMarginStoryPart(is_header, first_id, page_count, story, font_audit, plan, flowing, next_id));
  };
  if (flags.header) {
    story_part(true, 1000001, header, *header_plan, "word/header1.xml", nullptr);
    if (!CheckPlannedWidthFits(*header_plan, &error)) return core::MakeErrorResult(core::Internal, error);
    if (diagnostics_fragment != nullptr) {
      *diagnostics_fragment += ",\"header_story\":" + WriteWordPlanReport(*header_plan, 0);
    }
  }
  if (flags.footer) {
    story_part(false, 2000001, footer, *footer_plan, "word/footer1.xml", nullptr);
    if (!CheckPlannedWidthFits(*footer_plan, &error)) return core::MakeErrorResult(core::Internal, error);
    if (diagnostics_fragment != nullptr) {
      *diagnostics_fragment += ",\"footer_story\":" + WriteWordPlanReport(*footer_plan, 0);
    }
  }
  // Closes the object left open above, whether or not header and footer reports joined it.
  if (diagnostics_fragment != nullptr) diagnostics_fragment->push_back('}');
  if (page_margin_plan) {
    std::uint32_t drawing_id = 3000001;
    for (std::size_t j = 0; j < margin_content.size(); ++j) {
      if (!margin_content[j].present) continue;
      // Part numbers follow the entry index, not a running count: if only entries 0 and 2 are
      // present, the parts are headerPage1 and headerPage3. A present entry gets both a header and
      // a footer part.
      const std::string n = std::to_string(j + 1);
      for (const bool is_header : {true, false}) {
        const CompiledMarginStory& story = is_header ? page_margins[j].first : page_margins[j].second;
        const std::string name = std::string(is_header ? "headerPage" : "footerPage") + n + ".xml";
        // `drawing_id` is passed by value as the first id and by address as the place for the next
        // one, so the ids carry on from part to part instead of restarting at 3000001.
        story_part(is_header, drawing_id, story, *page_margin_plan, "word/" + name, &drawing_id);
        text("word/_rels/" + name + ".rels", WriteMarginStoryRelationshipsPart(document, story));
      }
    }
    // Checked after the loop because the plan is shared: until the last part is written, fits of
    // later parts are still unclaimed.
    if (!CheckPlannedWidthFits(*page_margin_plan, &error)) return core::MakeErrorResult(core::Internal, error);
  }
  if (flags.fonts) {
    text("word/fontTable.xml", WriteFontTablePart(*catalog));
    text("word/_rels/fontTable.xml.rels", WriteFontTableRelationshipsPart(CountEmbeddedFontParts(*catalog)));
    // Fonts are counted across families: two families with two and one slots give font1, font2 and
    // font3. The relationships part receives only the total, so this numbering must run from 1
    // without gaps.
    std::size_t k = 0;
    for (const auto& family : catalog->families) {
      for (const auto& slot : family.style_slots) {
        add("word/fonts/font" + std::to_string(++k) + ".odttf", std::span<const std::uint8_t>(slot.font_data));
      }
    }
  }
  // Pictures are numbered from 1 in the order of relationships.pictures, so that order must match
  // the one the document relationships part uses for its targets.
  std::size_t picture = 0;
  for (const auto& [image, relationship] : relationships.pictures) {
    add("word/media/image" + std::to_string(++picture) + "." + image->format,
        std::span<const std::uint8_t>(image->encoded_bytes));
  }
  std::size_t attachment = 0;
  for (const auto& page : document.pages) {
    for (const auto& file : page.attachments) {
      // `add` would ignore further content after a failure, but the storage would still be built;
      // stopping here avoids that work. The break leaves only the inner loop, and later pages stop
      // at the same test.
      if (!added.has_value()) break;
      auto storage = WriteOlePackageStorage(file.file_name, file.file_bytes);
      if (!storage.has_value()) return core::PropagateError<Bytes>(storage);
      add("word/embeddings/oleObject" + std::to_string(++attachment) + ".bin",
          std::span<const std::uint8_t>(*storage));
    }
  }
  // A failed addition surfaces here, unless a plan check or an attachment returned its own error
  // first.
  if (!added.has_value()) return core::PropagateError<Bytes>(added);
  return zip.Finish();
}

}  // namespace nxpdf::docx
