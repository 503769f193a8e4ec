#include "docx/write/write_docx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/memory_budget.h"
#include "docx/write/document_part.h"
#include "support/external_tool.h"

namespace nxpdf::docx {
namespace {

using test::HasTool;
using test::RunCapturing;

Document PagesOf(std::initializer_list<std::pair<double, double>> sizes) {
  Document document;
  for (const auto& [width, height] : sizes) {
    layout::Page page;
    page.width = width;
    page.height = height;
    document.pages.push_back(std::move(page));
  }
  return document;
}

// Python's zipfile lists the stored part names in order, then prints the
// SHA-256 of "word/document.xml" as hashlib computes it.
struct ReadBack {
  std::vector<std::string> names;
  std::string document_sha256;
  std::size_t document_size = 0;
};

ReadBack ReadWithPython(const std::vector<std::uint8_t>& package) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("nxpdf-write-docx-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".docx");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
  const std::string script =
      "import sys, zipfile, hashlib\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for n in z.namelist(): print(n)\n"
      "print('#' + hashlib.sha256(z.read('word/document.xml')).hexdigest())\n"
      "print('%' + str(z.getinfo('word/document.xml').file_size))\n";
  ::setenv("NXPDF_WRITE_DOCX_SCRIPT", script.c_str(), 1);
  int status = 0;
  const std::string out = RunCapturing("python3 -c \"$NXPDF_WRITE_DOCX_SCRIPT\" '" + path.string() + "' 2>&1", status);
  std::filesystem::remove(path);
  EXPECT_EQ(status, 0) << out;
  ReadBack result;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("#")) {
      result.document_sha256 = line.substr(1);
    } else if (line.starts_with("%")) {
      result.document_size = std::stoull(line.substr(1));
    } else {
      result.names.push_back(line);
    }
  }
  return result;
}

struct PartsCase {
  const char* name;
  Document document;
  std::vector<std::string> parts;
};

std::vector<PartsCase> PartsCases() {
  std::vector<PartsCase> cases;
  const std::vector<std::string> six = {"[Content_Types].xml", "_rels/.rels",     "word/document.xml",
                                        "word/_rels/document.xml.rels", "word/styles.xml", "word/settings.xml"};
  cases.push_back({"one bare page", PagesOf({{612.0, 792.0}}), six});
  // Shapes and links alone do not make a header: Word would get an empty part.
  Document decorated = PagesOf({{612.0, 792.0}});
  decorated.header_story.shapes.emplace_back();
  decorated.header_story.links.emplace_back();
  decorated.footer_story.shapes.emplace_back();
  cases.push_back({"header and footer with shapes only", std::move(decorated), six});
  // A running head with text becomes the header part, after the settings.
  Document headed = PagesOf({{612.0, 792.0}});
  headed.header_story.runs.emplace_back().text = "Running head";
  std::vector<std::string> with_header = six;
  with_header.push_back("word/header1.xml");
  cases.push_back({"header with text", std::move(headed), with_header});
  // Outline and properties parts follow the settings, outline first.
  Document described = PagesOf({{612.0, 792.0}, {842.0, 595.0}});
  described.properties.title = "Report";
  described.outline.emplace_back().title = "Chapter";
  std::vector<std::string> with_outline = six;
  with_outline.insert(with_outline.end(), {"customXml/item1.xml", "customXml/itemProps1.xml",
                                           "customXml/_rels/item1.xml.rels", "docProps/core.xml"});
  cases.push_back({"outline and title", std::move(described), with_outline});
  // A picture repeated with the same bytes is stored once; the same bytes
  // as another format, or other bytes, are parts of their own.
  Document pictured = PagesOf({{612.0, 792.0}, {612.0, 792.0}});
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> pictures = {
      {"png", {1, 2, 3}}, {"png", {1, 2, 3}}, {"jpeg", {1, 2, 3}}, {"png", {1, 2, 4}}, {"jpeg", {1, 2, 3}}};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    layout::Image& image = pictured.pages[i % 2].images.emplace_back();
    image.format = pictures[i].first;
    image.encoded_bytes = pictures[i].second;
    image.width = image.height = 10;
  }
  std::vector<std::string> with_media = six;
  with_media.insert(with_media.end(), {"word/media/image1.png", "word/media/image2.jpeg", "word/media/image3.png"});
  cases.push_back({"repeated pictures", std::move(pictured), with_media});
  return cases;
}

TEST(WriteDocx, PartsInPackageOrder) {
  if (!HasTool("python3")) GTEST_SKIP() << "python3 is not installed";
  for (auto& c : PartsCases()) {
    SCOPED_TRACE(c.name);
    auto package = CompileAndWriteDocx(c.document, PackageRequest{});
    ASSERT_TRUE(package.has_value()) << package.error().message;
    EXPECT_EQ(ReadWithPython(package->bytes).names, c.parts);
  }
}

// The digest is the one of the stored bytes, whichever outputs are asked for.
TEST(WriteDocx, DigestIsThatOfTheStoredDocumentPart) {
  if (!HasTool("python3")) GTEST_SKIP() << "python3 is not installed";
  const Document document = PagesOf({{612.0, 792.0}, {300.0, 400.0}});
  PackageRequest digest_request;
  digest_request.document_digest = true;
  auto package = CompileAndWriteDocx(document, digest_request);
  ASSERT_TRUE(package.has_value()) << package.error().message;
  const std::string digest_only = package->document_digest;
  const ReadBack read = ReadWithPython(package->bytes);
  EXPECT_EQ(digest_only, read.document_sha256);
  EXPECT_EQ(digest_only.size(), 64u);
  EXPECT_TRUE(package->plan_report.empty());
  EXPECT_TRUE(package->emission_trace.empty());

  const PackageRequest everything{true, true, true};
  auto full = CompileAndWriteDocx(document, everything);
  ASSERT_TRUE(full.has_value()) << full.error().message;
  const std::string& digest = full->document_digest;
  const std::string& diagnostics = full->plan_report;
  EXPECT_EQ(digest, digest_only);
  EXPECT_NE(diagnostics.find("\"document_xml_sha256\":\"" + digest + "\""), std::string::npos) << diagnostics;
  EXPECT_TRUE(diagnostics.starts_with("{") && diagnostics.ends_with("}")) << diagnostics;
}

// A package whose main part passes several chunks, with a header, an
// outline and properties: one thread or eight give the same bytes, which
// Python reads back, and the digest is that of the part it reads.
TEST(WriteDocx, ThePackageIsTheSameOnEveryThreadCount) {
  if (!HasTool("python3")) GTEST_SKIP() << "python3 is not installed";
  Document document;
  for (int i = 0; i < 1500; ++i) document.pages.push_back(PagesOf({{612.0 + i % 7, 792.0 - i % 5}}).pages[0]);
  document.header_story.runs.emplace_back().text = "Running head";
  document.properties.title = "Report";
  document.outline.emplace_back().title = "Chapter";
  std::vector<std::uint8_t> first;
  for (const std::uint32_t threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    PackageRequest request;
    request.document_digest = true;
    request.threads = threads;
    auto package = CompileAndWriteDocx(document, request);
    ASSERT_TRUE(package.has_value()) << package.error().message;
    if (threads == 1) {
      first = package->bytes;
      const ReadBack read = ReadWithPython(first);
      EXPECT_EQ(read.document_sha256, package->document_digest);
      EXPECT_EQ(read.names.size(), 11u);
      EXPECT_GT(read.document_size, 2 * kDocumentPartChunkBytes);
    }
    EXPECT_TRUE(package->bytes == first);
  }
}

// Every Word page takes the size of its PDF page: 612 x 792 pt is 12240 x
// 15840 twips, 842 x 595 pt landscape is 16840 x 11900.
TEST(WriteDocx, OneSectionPerPageWithItsSize) {
  if (!HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  auto written = CompileAndWriteDocx(PagesOf({{612.0, 792.0}, {842.0, 595.0}}), PackageRequest{});
  ASSERT_TRUE(written.has_value());
  const std::vector<std::uint8_t>* package = &written->bytes;
  const auto path = std::filesystem::temp_directory_path() / ("nxpdf-write-docx-sections-" + std::to_string(::getpid()) + ".docx");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(package->data()), static_cast<std::streamsize>(package->size()));
  int status = 0;
  const std::string xml = RunCapturing("unzip -p '" + path.string() + "' word/document.xml", status);
  std::filesystem::remove(path);
  ASSERT_EQ(status, 0);
  const auto first = xml.find("<w:pgSz w:w=\"12240\" w:h=\"15840\"");
  const auto second = xml.find("<w:pgSz w:w=\"16840\" w:h=\"11900\"");
  ASSERT_NE(first, std::string::npos) << xml;
  ASSERT_NE(second, std::string::npos) << xml;
  EXPECT_LT(first, second);
  EXPECT_NE(xml.find("</w:body></w:document>"), std::string::npos);
}

TEST(WriteDocx, NoPagesFails) {
  auto compiled = CompileWordDocument(Document{}, CompileOptions{});
  ASSERT_FALSE(compiled.has_value());
  EXPECT_EQ(compiled.error().code, core::InvalidArgument);
  EXPECT_EQ(compiled.error().message, "Cannot create a DOCX document without pages");
  auto package = CompileAndWriteDocx(Document{}, PackageRequest{true, true, true});
  ASSERT_FALSE(package.has_value());
  EXPECT_EQ(package.error().message, "Cannot create a DOCX document without pages");
}

// The writer claims the fits of compiled plans; a document that was never
// compiled has none, and is refused rather than read through null plans.
TEST(WriteDocx, UncompiledDocumentIsRefused) {
  auto package = WriteDocx(PagesOf({{612.0, 792.0}}), CompiledDocument{}, PackageRequest{});
  ASSERT_FALSE(package.has_value());
  EXPECT_EQ(package.error().code, core::InvalidArgument);
  EXPECT_EQ(package.error().message, "Cannot write a DOCX document that was not compiled");
}

// The code a stage ends with inside a cancelled conversion: returned, or
// raised for the driver to turn back into a result.
template <typename Stage>
std::optional<core::ErrorCode> CodeWhenCancelled(Stage&& stage) {
  std::atomic<bool> cancel{true};
  const core::ConversionGuard guard(&cancel, nullptr);
  const core::ConversionScope scope(&guard);
  try {
    auto result = stage();
    if (!result.has_value()) return result.code();
    return std::nullopt;
  } catch (const core::ConversionStopped& stopped) {
    return stopped.error.code;
  }
}

TEST(WriteDocx, ACancelledConversionWritesNoPackage) {
  EXPECT_EQ(CodeWhenCancelled([] { return CompileAndWriteDocx(PagesOf({{612, 792}, {300, 400}}), PackageRequest{}); }),
            core::Cancelled);
  // Outside a conversion nothing is polled.
  EXPECT_TRUE(CompileAndWriteDocx(PagesOf({{612, 792}}), PackageRequest{}).has_value());
}

}  // namespace
}  // namespace nxpdf::docx
