#include "docx/write/document_part.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/memory_budget.h"
#include "docx/write/raw_deflate.h"

namespace nxpdf::docx {
namespace {

// The text handed over in pieces of `piece` bytes, as the stream hands its
// chunks.
PackedDocumentPart PackInPieces(std::string_view text, std::size_t piece, bool digest, bool own_thread) {
  DocumentPartPacker packer(digest, own_thread);
  for (std::size_t at = 0; at < text.size(); at += piece) {
    std::string chunk(text.substr(at, piece));
    packer.Take(chunk);
    EXPECT_TRUE(chunk.empty());
  }
  auto packed = packer.Finish();
  EXPECT_TRUE(packed.has_value()) << packed.message();
  return packed.has_value() ? std::move(packed).value() : PackedDocumentPart{};
}

std::string StoredText(const PackedDocumentPart& part) {
  const std::span<const std::uint8_t> data = part.entry.data();
  if (!part.entry.deflated) return {data.begin(), data.end()};
  const auto inflated = raw_deflate::InflateRaw(data, part.entry.size);
  return inflated ? std::string(inflated->begin(), inflated->end()) : "<not a raw deflate stream>";
}

// What the package asks of the main part, decided by hand for each text:
// whether every character-width fit lies inside a source text box, and
// whether there is text of an East Asian block. Each text is cut at every
// piece size, so every tag and every character is also cut at every byte.
TEST(DocumentPartPacker, FindingsHoldHoweverTheTextIsCut) {
  struct Case {
    const char* text;
    bool fits_in_text_boxes;
    bool east_asian;
  };
  const Case cases[] = {
      {"<w:body><w:p/></w:body>", true, false},
      {"<wps:txbx><w:p><w:fitText w:val=\"9\"/></w:p></wps:txbx>", true, false},
      {"<w:p><w:fitText w:val=\"9\"/></w:p>", false, false},
      {"<wps:txbx></wps:txbx><w:fitText w:val=\"9\"/>", false, false},
      {"<wps:txbx><wps:txbx></wps:txbx><w:fitText/>", false, false},
      {"<wps:txbx><w:fitText/></wps:txbx><wps:txbx><w:fitText/></wps:txbx>", true, false},
      {"<w:fitTextX", false, false},     // a fit cut off at the very end still counts
      {"<wps:txbx><w:fitText", true, false},
      {"<w:t>\xE4\xB8\xAD</w:t>", true, true},           // U+4E2D, a CJK ideograph
      {"<w:t>\xE3\x80\x80</w:t>", true, true},           // U+3000, ideographic space
      {"<w:t>\xEF\xBC\x81</w:t>", true, true},           // U+FF01, full-width exclamation
      {"<w:t>\xEA\xB0\x80</w:t>", true, true},           // U+AC00, Hangul
      {"<w:t>caf\xC3\xA9 \xE2\x80\x94</w:t>", true, false},  // U+00E9 and U+2014
      {"<w:t>\xE4\xB8</w:t>", true, false},              // a cut-off sequence is no character
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    for (std::size_t piece = 1; piece <= text.size(); ++piece) {
      SCOPED_TRACE(text + " in pieces of " + std::to_string(piece));
      const PackedDocumentPart part = PackInPieces(text, piece, false, piece % 2 == 0);
      EXPECT_EQ(part.fits_in_text_boxes, c.fits_in_text_boxes);
      EXPECT_EQ(part.east_asian_text, c.east_asian);
      EXPECT_EQ(StoredText(part), text);
      EXPECT_TRUE(part.sha256.empty());
    }
  }
}

// Pieces of whole elements handed over with their findings, scanned apart
// from one another after a first chunk taken plainly, give the findings
// decided by hand for the whole text: a box opened in one piece holds the
// fits of the next.
TEST(DocumentPartPacker, PiecesScannedApartGiveTheWholeTextsFindings) {
  struct Case {
    std::vector<std::string> pieces;
    bool fits_in_text_boxes;
    bool east_asian;
  };
  const Case cases[] = {
      {{"<w:p/>"}, true, false},
      {{"<wps:txbx>", "<w:p><w:fitText w:val=\"9\"/></w:p>", "</wps:txbx>"}, true, false},
      {{"<wps:txbx></wps:txbx>", "<w:fitText w:val=\"9\"/>"}, false, false},
      {{"<w:p><w:fitText/></w:p>", "<wps:txbx></wps:txbx>"}, false, false},
      {{"<wps:txbx><w:fitText/></wps:txbx>", "<wps:txbx>", "<w:fitText/>", "</wps:txbx>"}, true, false},
      {{"<wps:txbx>", "</wps:txbx>", "<w:fitText/>"}, false, false},
      {{"<w:t>a</w:t>", "<w:t>\xE4\xB8\xAD</w:t>"}, true, true},  // U+4E2D
      {{"<w:t>caf\xC3\xA9</w:t>", "<w:t>\xE2\x80\x94</w:t>"}, true, false},  // U+00E9, U+2014
  };
  for (const Case& c : cases) {
    std::string whole = "<w:document><w:body>";
    for (const std::string& piece : c.pieces) whole += piece;
    for (const bool own_thread : {false, true}) {
      SCOPED_TRACE(whole + (own_thread ? " beside" : " here"));
      DocumentPartPacker packer(true, own_thread);
      std::string first = "<w:document><w:body>";
      packer.Take(first);
      for (const std::string& piece : c.pieces) {
        std::string text = piece;
        packer.TakeScanned(text, ScanWholeElements(piece));
      }
      auto packed = packer.Finish();
      ASSERT_TRUE(packed.has_value()) << packed.message();
      EXPECT_EQ(packed->fits_in_text_boxes, c.fits_in_text_boxes);
      EXPECT_EQ(packed->east_asian_text, c.east_asian);
      EXPECT_EQ(StoredText(*packed), whole);
      EXPECT_EQ(packed->sha256, PackInPieces(whole, whole.size(), true, false).sha256);
    }
  }
}

// The digest is SHA-256 of the whole text: the FIPS 180-2 answers for
// "abc" and for the 448-bit message, however they are cut.
TEST(DocumentPartPacker, DigestIsTheWholeTextsSha256) {
  const std::pair<std::string, std::string> vectors[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& [text, digest] : vectors) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, text.size()}) {
      for (const bool own_thread : {false, true}) {
        SCOPED_TRACE(text + " in pieces of " + std::to_string(piece));
        EXPECT_EQ(PackInPieces(text, piece, true, own_thread).sha256, digest);
      }
    }
  }
}

// Megabytes packed beside the writer, through the short queue, give the
// bytes packed on the writer's thread; both inflate back to the text.
TEST(DocumentPartPacker, PackingOnItsOwnThreadGivesTheSameEntry) {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < (std::size_t{3} << 20)) {
    text += "<w:r><w:t>" + std::to_string(random() % 1000000) + "</w:t></w:r>";
  }
  const PackedDocumentPart here = PackInPieces(text, kDocumentPartChunkBytes, true, false);
  ASSERT_TRUE(here.entry.deflated);
  EXPECT_EQ(StoredText(here), text);
  for (const std::size_t piece : {std::size_t{4096}, kDocumentPartChunkBytes + 1, std::size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    const PackedDocumentPart beside = PackInPieces(text, piece, true, true);
    EXPECT_TRUE(beside.entry.held == here.entry.held);
    EXPECT_EQ(beside.entry.crc32, here.entry.crc32);
    EXPECT_EQ(beside.sha256, here.sha256);
  }
}

// The entry's CRC-32 is worked out beside the deflate, a chunk at a time,
// and joined: it is the CRC of the whole text however the text is cut and
// whichever thread packs it. The answers are Python's zlib.crc32: the
// standard check value of "123456789" and a text of some 1 MB (chunks of
// several stream sizes) made by the rule below.
TEST(DocumentPartPacker, TheEntrysCrcIsTheWholeTextsHoweverItIsCut) {
  std::string long_text;
  for (std::uint64_t i = 0; i < 38042; ++i) {
    long_text += "<w:r><w:t>" + std::to_string(i * 7919 % 1000003) + "</w:t></w:r>";
  }
  ASSERT_EQ(long_text.size(), 1060935u);
  struct Case {
    std::string text;
    std::uint32_t crc32;
    std::vector<std::size_t> pieces;
  };
  const Case cases[] = {
      {"123456789", 0xCBF43926u, {1, 2, 4, 9}},
      {long_text, 0xD17FE24Cu, {4096, kDocumentPartChunkBytes, kDocumentPartChunkBytes + 1, long_text.size()}},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : c.pieces) {
      for (const bool own_thread : {false, true}) {
        SCOPED_TRACE(std::to_string(c.text.size()) + " bytes in pieces of " + std::to_string(piece) +
                     (own_thread ? " beside" : " here"));
        const PackedDocumentPart part = PackInPieces(c.text, piece, false, own_thread);
        EXPECT_EQ(part.entry.crc32, c.crc32);
        EXPECT_EQ(part.entry.size, c.text.size());
        EXPECT_EQ(StoredText(part), c.text);
      }
    }
  }
}

// A cancel reaches the packing thread: the part fails with it.
TEST(DocumentPartPacker, ACancelFailsThePart) {
  for (const bool own_thread : {false, true}) {
    std::atomic<bool> cancel{false};
    core::MemoryBudget budget(std::uint64_t{1} << 30);
    const core::ConversionGuard guard(&cancel, &budget);
    const core::ConversionScope scope(&guard);
    DocumentPartPacker packer(false, own_thread);
    std::string chunk(100000, 'a');
    packer.Take(chunk);
    cancel = true;
    chunk.assign(100000, 'b');
    packer.Take(chunk);
    const auto packed = packer.Finish();
    ASSERT_FALSE(packed.has_value());
    EXPECT_EQ(packed.code(), core::Cancelled);
  }
}

}  // namespace
}  // namespace nxpdf::docx
