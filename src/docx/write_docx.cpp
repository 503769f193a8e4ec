#include "docx/write_docx.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include "docx/fixed/margin_decorations.h"
#include "docx/fonts/word_font_catalog_builder.h"
#include "docx/writer/content_types.h"
#include "docx/writer/document_part.h"
#include "docx/writer/document_properties.h"
#include "docx/writer/font_table.h"
#include "docx/writer/numbering.h"
#include "docx/writer/ole_package.h"
#include "docx/writer/outline_part.h"
#include "docx/writer/package_pictures.h"
#include "docx/writer/styles.h"
#include "docx/writer/zip_writer.h"
#include "fonts/sha256.h"

namespace nxpdf::docx {

namespace {

bool HasStoryText(const MarginStory& story) {
  return !story.runs.empty() || !story.paragraphs.empty() || !story.repeated_runs.empty();
}

// Character-width fitting is planned only inside source text boxes; a fit
// anywhere else means the plan and the XML disagree.
bool FitTextStaysInTextBoxes(std::string_view xml) {
  constexpr std::string_view kFit = "<w:fitText";
  constexpr std::string_view kOpen = "<wps:txbx>";
  constexpr std::string_view kClose = "</wps:txbx>";
  std::size_t open = std::string_view::npos;
  std::size_t close = std::string_view::npos;
  std::size_t scanned = 0;  // the box tags before this offset are accounted for
  for (std::size_t fit = xml.find(kFit); fit != std::string_view::npos; fit = xml.find(kFit, fit + 1)) {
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
    if (close != std::string_view::npos && close > open) return false;
  }
  return true;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

core::Result<std::vector<std::uint8_t>> WriteDocx(const Document& document, std::string* diagnostics_fragment,
                                                  std::string* document_digest, std::string* emission_trace) {
  using Bytes = std::vector<std::uint8_t>;
  if (document.pages.empty()) {
    return core::MakeErrorResult(core::InvalidArgument, "Cannot create a DOCX document without pages");
  }
  auto catalog = BuildWordFontCatalog(document);
  if (!catalog.has_value()) return core::PropagateError<Bytes>(catalog);

  const NumberingPlan numbering = CollectNumberingDefinitions(document);
  PackagePartFlags flags;
  flags.fonts = !catalog->families.empty();
  flags.numbering = !numbering.definitions.empty();
  flags.header = HasStoryText(document.header_story);
  flags.footer = HasStoryText(document.footer_story);
  flags.core = HasCoreProperties(document.properties);
  flags.custom = HasCustomProperties(document.properties);
  flags.outline = !document.outline.empty();
  for (const auto& page : document.pages) flags.attachments = flags.attachments || !page.attachments.empty();

  const std::vector<PageMarginContent> margin_content = CollectMarginDecorations(document);
  // The relationships would name margin parts that the package cannot hold
  // yet; Word refuses such a package, so fail rather than write it.
  const bool page_margins =
      std::any_of(margin_content.begin(), margin_content.end(), [](const auto& entry) { return entry.present; });
  if (flags.header || flags.footer || page_margins) {
    return core::MakeErrorResult(core::Unsupported, "Writing header and footer parts is not built yet");
  }
  const std::string document_xml = WriteDocumentPart(document, flags.fonts, numbering, margin_content);

  if (diagnostics_fragment != nullptr || document_digest != nullptr) {
    auto digest = fonts::Sha256Hex(AsBytes(document_xml));
    if (!digest.has_value()) return core::PropagateError<Bytes>(digest);
    if (diagnostics_fragment != nullptr) {
      *diagnostics_fragment = "{\"document_xml_sha256\":\"" + *digest + "\"}";
    }
    if (document_digest != nullptr) *document_digest = std::move(digest).value();
  }
  // No plan records source-text emissions yet, so the trace is empty.
  if (emission_trace != nullptr) emission_trace->clear();
  if (!FitTextStaysInTextBoxes(document_xml)) {
    return core::MakeErrorResult(core::Internal, "Unexpected fitText outside a source text box");
  }

  DocxZipWriter zip;
  // Every addition can fail; the first failure ends the package.
  core::Result<void> added = core::MakeValueResult();
  auto add = [&zip, &added](std::string name, auto content) {
    if (added.has_value()) added = zip.AddEntry(std::move(name), content);
  };
  auto text = [&add](std::string name, const std::string& part) { add(std::move(name), std::string_view(part)); };
  text("[Content_Types].xml", WriteContentTypesPart(flags, margin_content));
  text("_rels/.rels", WritePackageRelationshipsPart(flags));
  text("word/document.xml", document_xml);
  text("word/_rels/document.xml.rels", WriteDocumentRelationshipsPart(document, flags, margin_content));
  text("word/styles.xml", WriteStylesPart(document, HasFlowingText(document)));
  text("word/settings.xml", WriteSettingsPart());
  if (flags.outline) {
    text("customXml/item1.xml", WriteOutlinePart(document));
    text("customXml/itemProps1.xml", WriteOutlineItemPropsPart(document));
    text("customXml/_rels/item1.xml.rels", WriteOutlineItemRelationshipsPart());
  }
  if (flags.core) text("docProps/core.xml", WriteCorePropertiesPart(document));
  if (flags.custom) text("docProps/custom.xml", WriteCustomPropertiesPart(document));
  if (flags.numbering) text("word/numbering.xml", WriteNumberingPart(numbering));
  if (flags.fonts) {
    text("word/fontTable.xml", WriteFontTablePart(*catalog));
    text("word/_rels/fontTable.xml.rels", WriteFontTableRelationshipsPart(CountEmbeddedFontParts(*catalog)));
    std::size_t k = 0;
    for (const auto& family : catalog->families) {
      for (const auto& slot : family.style_slots) {
        add("word/fonts/font" + std::to_string(++k) + ".odttf", std::span<const std::uint8_t>(slot.font_data));
      }
    }
  }
  std::size_t picture = 0;
  for (const layout::Image* image : CollectPackageImages(document)) {
    add("word/media/image" + std::to_string(++picture) + "." + image->format,
        std::span<const std::uint8_t>(image->encoded_bytes));
  }
  std::size_t attachment = 0;
  for (const auto& page : document.pages) {
    for (const auto& file : page.attachments) {
      if (!added.has_value()) break;
      auto storage = WriteOlePackageStorage(file.file_name, file.file_bytes);
      if (!storage.has_value()) return core::PropagateError<Bytes>(storage);
      add("word/embeddings/oleObject" + std::to_string(++attachment) + ".bin",
          std::span<const std::uint8_t>(*storage));
    }
  }
  if (!added.has_value()) return core::PropagateError<Bytes>(added);
  return zip.Finish();
}

}  // namespace nxpdf::docx
