/*
 * Checks how text mappings for PDF fonts are gathered: from ToUnicode CMap programs, CID system
 * information, UTF-8 text and encoding names, up to the entries of a cmap table. The loader tests
 * write a small PDF in memory, open it and pass a name or reference to a loader, which merges into
 * the FontResource it was built with. A load that fails can leave entries behind there, and
 * several tests pin down which ones. Builders and trackers also write through a reference and keep
 * their flags between calls, so the order of calls inside a test matters.
 */
#include "pdf/font_unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using namespace std::string_literals;

constexpr std::uint64_t kStreamLimit = 1 << 20;

// Supplies the fixed CMap wrapper, while the body brings its own operators. The number before
// beginbfchar has to be kept equal to the pairs that follow by hand: "1 beginbfchar <01> <0041>
// endbfchar" maps the one-byte code 01 to U+0041.
std::string ToUnicodeProgram(const std::string& body) {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + body +
         "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// A document whose objects 10 and up are given by the test.
Document OpenWith(const std::function<void(test::PdfWriter&)>& add) {
  // Objects 1 and 2 form a catalog with an empty page tree, enough to open the document. A test
  // that reused these numbers would replace them.
  test::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  add(writer);
  // The revision is closed after the callback, so the objects of the test belong to it when
  // Bytes() is taken.
  writer.EndRevision();
  auto opened = OpenDocument(writer.Bytes(), kStreamLimit, {}, {}, {}, nullptr);
  // The fatal ASSERT_ macros can be used just in functions returning void, so this helper has to
  // report a failed opening with EXPECT_.
  EXPECT_TRUE(opened) << opened.message();
  return std::move(opened.value());
}

Object Ref(std::uint32_t number) { return Object::MakeReference(number, 0); }

// The size comparison comes first because the subtraction is unsigned: with a two-character text
// and a three-character suffix it would wrap to a huge offset and compare() would throw.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(ToUnicodeLoaderTest, Names) {
  // A base given by name needs no object from the file, so a document without any bytes is enough
  // here.
  Document document(std::vector<std::uint8_t>{}, kStreamLimit);
  FontResource font;
  ToUnicodeLoader loader(document, font);
  // The identity mapping is recorded as a flag and a code length of two bytes. The map stays
  // empty, so code that reads to_unicode has to look at identity_ucs as well.
  ASSERT_TRUE(loader.LoadInheritedToUnicodeCMap(Object::MakeName("Adobe-Identity-UCS"), 0));
  EXPECT_TRUE(font.identity_ucs);
  EXPECT_EQ(font.max_code_length, 2u);
  EXPECT_TRUE(font.to_unicode.empty());

  FontResource other;
  ToUnicodeLoader refused(document, other);
  // The error code tells two cases apart: a proper name that is not handled as a base gives
  // Unsupported, while an object of the wrong type, such as the integer below, gives MalformedPdf.
  auto result = refused.LoadInheritedToUnicodeCMap(Object::MakeName("Identity-H"), 0);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.code(), core::Unsupported);
  EXPECT_EQ(result.message(), "Unsupported ToUnicode CMap base /Identity-H");
  auto number = refused.LoadInheritedToUnicodeCMap(Object::MakeInteger(3), 0);
  ASSERT_FALSE(number);
  EXPECT_EQ(number.code(), core::MalformedPdf);
  EXPECT_EQ(number.message(), "ToUnicode CMap base is neither a name nor a stream");
}

TEST(ToUnicodeLoaderTest, BaseIsMergedFirstAndOverridden) {
  Document document = OpenWith([](test::PdfWriter& w) {
    // The base maps 01 to A and 02 to C. Stream 11 redefines 01 as B and says nothing of 02, so
    // the result shows both an override and an inherited entry. Merging in the other order would
    // leave A under 01.
    w.Stream(10, "", ToUnicodeProgram("2 beginbfchar <01> <0041> <02> <0043> endbfchar"), true);
    w.Stream(11, "/UseCMap 10 0 R", ToUnicodeProgram("1 beginbfchar <01> <0042> endbfchar"), true);
  });
  FontResource font;
  ToUnicodeLoader loader(document, font);
  ASSERT_TRUE(loader.LoadInheritedToUnicodeCMap(Ref(11), 0));
  // Keys are the raw bytes of the character code and values are UTF-8: <01> is found under "\x01",
  // and <0042> reads back as "B".
  EXPECT_EQ(font.to_unicode.at("\x01"), "B");
  EXPECT_EQ(font.to_unicode.at("\x02"), "C");
  // The same CMap loads again for another font: the path is per chain.
  FontResource second;
  ToUnicodeLoader again(document, second);
  ASSERT_TRUE(again.LoadInheritedToUnicodeCMap(Ref(11), 0));
  EXPECT_EQ(second.to_unicode, font.to_unicode);
}

TEST(ToUnicodeLoaderTest, BothBaseFormsFailAfterMergingTheBase) {
  Document document = OpenWith([](test::PdfWriter& w) {
    w.Stream(10, "", ToUnicodeProgram("1 beginbfchar <05> <0041> endbfchar"));
    // This stream names a base twice, through the /UseCMap entry of its dictionary and through the
    // usecmap operator in its program. The clash comes to light when the program is parsed, after
    // the dictionary's base has been merged.
    w.Stream(11, "/UseCMap 10 0 R", ToUnicodeProgram("/Adobe-Identity-UCS usecmap 1 beginbfchar <06> <0042> endbfchar"));
  });
  FontResource font;
  ToUnicodeLoader loader(document, font);
  auto result = loader.LoadInheritedToUnicodeCMap(Ref(11), 0);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.code(), core::MalformedPdf);
  EXPECT_EQ(result.message(), "ToUnicode CMap declares both /UseCMap and usecmap");
  // Code 05 from the base is present and code 06 from the failing stream is not. A caller that
  // needs an untouched font after an error has to load into a separate one.
  EXPECT_EQ(font.to_unicode.at("\x05"), "A");
  EXPECT_FALSE(font.to_unicode.count("\x06"));
}

TEST(ToUnicodeLoaderTest, InheritanceDepthLimit) {
  // Streams 10..10+n-1, each built on the next through /UseCMap.
  auto chain = [](int n) {
    return OpenWith([n](test::PdfWriter& w) {
      for (int k = 0; k < n; ++k) {
        // Stream k points to object 11 + k and the last has an empty dictionary, so n = 3 gives 10
        // to 11 to 12 and ends there.
        std::string dict = k + 1 < n ? "/UseCMap " + std::to_string(11 + k) + " 0 R" : "";
        char code[9];
        // Gives each stream its own one-byte code, k = 32 becoming <20>, so that no entry
        // overwrites another and the map size equals the number of streams merged. The mask keeps
        // the text at two digits.
        std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(k) & 0xFFu);
        w.Stream(static_cast<std::uint32_t>(10 + k), dict,
                 ToUnicodeProgram("1 beginbfchar <" + std::string(code) + "> <0041> endbfchar"));
      }
    });
  };
  Document deepest = chain(33);  // the last stream sits at depth 32
  FontResource font;
  ToUnicodeLoader loader(deepest, font);
  auto ok = loader.LoadInheritedToUnicodeCMap(Ref(10), 0);
  ASSERT_TRUE(ok) << ok.message();
  // Codes 00 to 20 in hexadecimal make 33 entries, which proves that the stream at depth 32 was
  // still merged.
  EXPECT_EQ(font.to_unicode.size(), 33u);

  // One more stream puts the last at depth 33, just past the limit.
  Document too_deep = chain(34);
  FontResource other;
  ToUnicodeLoader refused(too_deep, other);
  auto result = refused.LoadInheritedToUnicodeCMap(Ref(10), 0);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.code(), core::LimitExceeded);
  // Each level puts this prefix before the message of the level below, so the full text repeats it
  // many times. Comparing the start and the end avoids spelling that out.
  EXPECT_TRUE(result.message().starts_with("Unable to load ToUnicode CMap /UseCMap: ")) << result.message();
  EXPECT_TRUE(EndsWith(result.message(), "ToUnicode CMap inheritance exceeds the depth limit")) << result.message();
}

TEST(ToUnicodeLoaderTest, ReferenceCycle) {
  Document document = OpenWith([](test::PdfWriter& w) {
    // Loading 10 leads to 11 and back to 10, which is still on the current path. The path check
    // answers with MalformedPdf instead of letting the chain run on to the depth limit, which
    // would give LimitExceeded.
    w.Stream(10, "/UseCMap 11 0 R", ToUnicodeProgram(""));
    w.Stream(11, "/UseCMap 10 0 R", ToUnicodeProgram(""));
  });
  FontResource font;
  ToUnicodeLoader loader(document, font);
  auto result = loader.LoadInheritedToUnicodeCMap(Ref(10), 0);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.code(), core::MalformedPdf);
  // The prefix appears twice because two links were followed: 10 to 11, and 11 back to 10.
  EXPECT_EQ(result.message(),
            "Unable to load ToUnicode CMap /UseCMap: Unable to load ToUnicode CMap /UseCMap: "
            "ToUnicode CMap inheritance contains a reference cycle");
}

TEST(ToUnicodeLoaderTest, StreamFailuresCarryTheirCause) {
  Document document = OpenWith([](test::PdfWriter& w) {
    // The source code here has five bytes. Four-byte codes do load, as MergedEntriesAreCapped
    // shows.
    w.Stream(10, "", ToUnicodeProgram("1 beginbfchar <0102030405> <0041> endbfchar"));
    w.Stream(11, "/Filter /FlateDecode", "not deflate data");
  });
  FontResource font;
  ToUnicodeLoader loader(document, font);
  auto parse = loader.LoadInheritedToUnicodeCMap(Ref(10), 0);
  ASSERT_FALSE(parse);
  EXPECT_EQ(parse.code(), core::MalformedPdf);
  EXPECT_EQ(parse.message(), "Unable to parse ToUnicode CMap stream: Invalid CMap bfchar entry");
  auto decode = loader.LoadInheritedToUnicodeCMap(Ref(11), 0);
  ASSERT_FALSE(decode);
  // What follows the prefix is the decoder's own text, so the test does not depend on its wording.
  EXPECT_TRUE(decode.message().starts_with("Unable to decode ToUnicode CMap stream: ")) << decode.message();
}

TEST(ToUnicodeLoaderTest, MergedEntriesAreCapped) {
  Document document = OpenWith([](test::PdfWriter& w) {
    w.Stream(10, "", ToUnicodeProgram("1 beginbfchar <00000000> <0041> endbfchar"));
    w.Stream(11, "", ToUnicodeProgram("2 beginbfchar <00000000> <0042> <FFFFFFFF> <0043> endbfchar"));
  });
  FontResource font;
  // Fills the map to one entry below the cap. Keys have five bytes, so they cannot collide with
  // the four-byte codes in the streams, and the middle three hold i with the high byte first: i =
  // 258 gives 00 00 01 02 01. They therefore rise in map order, which makes the end() hint right
  // and each insertion cheap.
  for (std::uint32_t i = 0; i < kMaxToUnicodeEntries - 1; ++i) {
    std::string code = {char(0), char((i >> 16) & 0xFF), char((i >> 8) & 0xFF), char(i & 0xFF), char(1)};
    font.to_unicode.emplace_hint(font.to_unicode.end(), code, "x");
  }
  ToUnicodeLoader loader(document, font);
  ASSERT_TRUE(loader.LoadInheritedToUnicodeCMap(Ref(10), 0));  // reaches exactly 1,000,000
  EXPECT_EQ(font.to_unicode.size(), kMaxToUnicodeEntries);
  // At the cap a code that is already present may still be replaced, since the size does not grow;
  // the new code FFFFFFFF is what fails.
  auto over = loader.LoadInheritedToUnicodeCMap(Ref(11), 0);  // replaces one, adds one
  ASSERT_FALSE(over);
  EXPECT_EQ(over.code(), core::LimitExceeded);
  EXPECT_EQ(over.message(), "Inherited ToUnicode CMap entries exceed the limit");
  // The s suffix keeps the four zero bytes. As a plain C string the key would end at the first one
  // and be empty.
  EXPECT_EQ(font.to_unicode.at("\x00\x00\x00\x00"s), "B");  // merged before the failure
  EXPECT_FALSE(font.to_unicode.count("\xFF\xFF\xFF\xFF"));
  EXPECT_EQ(font.to_unicode.size(), kMaxToUnicodeEntries);
}

TEST(ReadCidSystemInfoTest, Rules) {
  // The ordering string sits in its own object, so the good case also shows that a reference
  // inside CIDSystemInfo is resolved.
  Document document = OpenWith([](test::PdfWriter& w) { w.Object(10, "(Japan1)"); });
  auto dict = [](std::vector<std::pair<std::string, Object>> entries) {
    PdfDictionary d;
    for (auto& [k, v] : entries) d.emplace(k, std::move(v));
    return d;
  };
  // Passing nullopt leaves the Supplement key out of the dictionary altogether, which is how a
  // missing entry is tested.
  auto system_info = [&](Object registry, Object ordering, std::optional<Object> supplement) {
    std::vector<std::pair<std::string, Object>> entries = {{"Registry", registry}, {"Ordering", ordering}};
    if (supplement) entries.emplace_back("Supplement", *supplement);
    return dict({{"CIDSystemInfo", Object::MakeDictionary(dict(entries))}});
  };
  auto japan = ReadCidSystemInfo(document, system_info(Object::MakeString("Adobe"), Ref(10), Object::MakeInteger(6)));
  ASSERT_TRUE(japan);
  EXPECT_EQ(japan->registry, "Adobe");
  EXPECT_EQ(japan->ordering, "Japan1");
  EXPECT_EQ(japan->supplement, 6);
  // Adobe with Japan1 gives the same collection number that EncodingCMapNameTracker derives from
  // 90ms-RKSJ-H below, so the two can be compared.
  EXPECT_EQ(japan->collection, 3u);
  auto other = ReadCidSystemInfo(document, system_info(Object::MakeString("Foo"), Object::MakeString("Bar"),
                                                       Object::MakeInteger(0)));
  ASSERT_TRUE(other);
  // An unknown registry and ordering are not an error: the strings are returned and the collection
  // is 0.
  EXPECT_EQ(other->collection, 0u);

  // The supplement has to be present, an integer and within range. The real 6.0 is refused
  // although its value is whole.
  const std::optional<Object> refused[] = {Object::MakeInteger(-1), Object::MakeReal(6.0),
                                           Object::MakeInteger(1000001), std::nullopt};
  for (const auto& supplement : refused) {
    EXPECT_FALSE(ReadCidSystemInfo(document, system_info(Object::MakeString("Adobe"), Ref(10), supplement)));
  }
  // The other entries are good in the next three calls, so the registry alone causes the failure:
  // 65 characters, a space inside, and a name where a string is needed.
  EXPECT_FALSE(ReadCidSystemInfo(
      document, system_info(Object::MakeString(std::string(65, 'A')), Ref(10), Object::MakeInteger(1))));
  EXPECT_FALSE(ReadCidSystemInfo(
      document, system_info(Object::MakeString("Ado be"), Ref(10), Object::MakeInteger(1))));
  EXPECT_FALSE(ReadCidSystemInfo(document, system_info(Object::MakeName("Adobe"), Ref(10), Object::MakeInteger(1))));
  EXPECT_FALSE(ReadCidSystemInfo(document, PdfDictionary{}));
  EXPECT_FALSE(ReadCidSystemInfo(document, dict({{"CIDSystemInfo", Object::MakeInteger(1)}})));
}

TEST(Utf8ScalarsTest, DecodesUpToTwo) {
  Utf8Scalars one = DecodeUtf8Scalars("A");
  EXPECT_TRUE(one.valid);
  EXPECT_EQ(one.count, 1u);
  // E8 BE BB carries the bits 8, 3E and 3B, giving U+8FBB, and F3 A0 84 80 gives U+E0100, a
  // variation selector. The same seven bytes serve as the sample sequence in later tests.
  Utf8Scalars two = DecodeUtf8Scalars("\xE8\xBE\xBB\xF3\xA0\x84\x80");
  EXPECT_EQ(two.count, 2u);
  EXPECT_EQ(two.scalars[0], 0x8FBBu);
  EXPECT_EQ(two.scalars[1], 0xE0100u);
  // The result has room for two scalars, so a third one raises overflow.
  EXPECT_TRUE(DecodeUtf8Scalars("abc").overflow);
  // ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids. In the next line a good A
  // does not rescue a three-byte sequence cut after two bytes.
  EXPECT_FALSE(DecodeUtf8Scalars("\xED\xA0\x80").valid);
  EXPECT_FALSE(DecodeUtf8Scalars("A\xE2\x82").valid);
  EXPECT_EQ(DecodeUtf8Scalars("").count, 0u);
}

TEST(FindVariationSequenceTest, OnlyBasePlusSelector) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> result;
  FindVariationSequence("\xE8\xBE\xBB\xF3\xA0\x84\x80", result);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (std::pair<std::uint32_t, std::uint32_t>{0x8FBB, 0xE0100}));
  // The pair {1, 2} marks the result, so the checks below prove that a text without a match leaves
  // the earlier value alone and does not reset it. The selector has to come second, hence the
  // reversed sequence.
  result = std::pair<std::uint32_t, std::uint32_t>{1, 2};
  FindVariationSequence("\xF3\xA0\x84\x80\xE8\xBE\xBB", result);
  FindVariationSequence("AB", result);
  FindVariationSequence("A", result);
  EXPECT_EQ(*result, (std::pair<std::uint32_t, std::uint32_t>{1, 2}));
}

TEST(FontCmapEntryBuilderTest, CidMappings) {
  fonts::CmapMappings mappings;
  FontCmapEntryBuilder builder(mappings);
  builder.glyph_count = 100;
  builder.AddCidUnicodeMapping("AB", 5, true);  // two letters: unrepresentable
  EXPECT_TRUE(builder.unrepresentable);
  EXPECT_TRUE(mappings.unicode.empty());
  // A base with its selector is two scalars yet has a place of its own in variations, so it is not
  // treated like "AB".
  builder.AddCidUnicodeMapping("\xE8\xBE\xBB\xF3\xA0\x84\x80", 6, false);
  EXPECT_EQ(mappings.variations.at({0x8FBB, 0xE0100}), 6);
  builder.AddCidUnicodeMapping("\xEF\xBF\xBD", 7, true);  // ignored silently
  // Cut to 16 bits, 70000 would become 4464; the mapping is dropped instead.
  builder.AddCidUnicodeMapping("A", 70000, true);          // beyond 16 bits
  EXPECT_TRUE(mappings.unicode.empty());
  builder.AddCidUnicodeMapping("A", 5, true);
  // Repeating the same pair is harmless. A different glyph for the same character, as in the call
  // with 9, raises several_glyphs while the first glyph, 5, stays.
  builder.AddCidUnicodeMapping("A", 5, true);
  EXPECT_FALSE(builder.several_glyphs);
  builder.AddCidUnicodeMapping("A", 9, true);
  EXPECT_EQ(mappings.unicode.at(0x41), 5);
  EXPECT_TRUE(builder.several_glyphs);
  // Glyph 150 is not below the count of 100, so the entry is left out and its own flag is raised.
  builder.AddCidUnicodeMapping("B", 150, true);
  EXPECT_TRUE(builder.outside_glyph_count);
  EXPECT_FALSE(mappings.unicode.count(0x42));

  fonts::CmapMappings mapped;
  // Flags stay set once raised, so the mapped case needs a fresh builder for the final check that
  // all three are clear.
  FontCmapEntryBuilder through_map(mapped);
  through_map.identity = false;
  // With identity off, the CID is an index into this table: CID 1 gives glyph 7, CID 2 gives glyph
  // 0 and is dropped, and CID 3 lies past the three entries.
  through_map.cid_to_gid = {0, 7, 0};
  through_map.glyph_count = 100;
  through_map.AddCidUnicodeMapping("C", 1, true);
  through_map.AddCidUnicodeMapping("D", 2, true);  // glyph 0
  through_map.AddCidUnicodeMapping("E", 3, true);  // beyond the map: nothing, no flag
  EXPECT_EQ(mapped.unicode.size(), 1u);
  EXPECT_EQ(mapped.unicode.at(0x43), 7);
  EXPECT_FALSE(through_map.unrepresentable || through_map.outside_glyph_count || through_map.several_glyphs);
}

TEST(FontCmapEntryBuilderTest, GlyphMappings) {
  fonts::CmapMappings mappings;
  FontCmapEntryBuilder builder(mappings);
  builder.AddGlyphUnicodeMapping("A", 0, true);
  EXPECT_TRUE(mappings.unicode.empty());
  // The last argument decides whether text without a usable key is reported: U+FFFD leaves the
  // flag clear with false and raises it with true in the next call.
  builder.AddGlyphUnicodeMapping("\xEF\xBF\xBD", 3, false);
  EXPECT_FALSE(builder.unrepresentable);
  builder.AddGlyphUnicodeMapping("\xEF\xBF\xBD", 3, true);  // counted, unlike a CID mapping
  EXPECT_TRUE(builder.unrepresentable);
  builder.AddGlyphUnicodeMapping("A", 3, true);
  builder.AddGlyphUnicodeMapping("A", 4, true);
  EXPECT_EQ(mappings.unicode.at(0x41), 3);
  EXPECT_TRUE(builder.several_glyphs);
  builder.AddGlyphUnicodeMapping("\xE8\xBE\xBB\xF3\xA0\x84\x80", 8, true);
  EXPECT_EQ(mappings.variations.at({0x8FBB, 0xE0100}), 8);
}

// Simple TrueType codes follow the CID rules: a replacement character is
// dropped silently, while any text that is not one cmap key is reported.
TEST(FontCmapEntryBuilderTest, SimpleGlyphMappings) {
  struct Case {
    const char* text;
    std::uint16_t glyph;
    bool unrepresentable;
    std::map<std::uint32_t, std::uint16_t> unicode;
  };
  // "fi" is two scalars and so no single cmap key, whereas glyph 0 is skipped without a report,
  // whatever the text.
  const Case cases[] = {
      {"A", 3, false, {{0x41, 3}}},
      {"\xEF\xBF\xBD", 3, false, {}},  // U+FFFD
      {"\xEF\xBF\xBF", 3, false, {}},  // U+FFFF
      {"fi", 3, true, {}},
      {"A", 0, false, {}},
      {"\xFF", 3, true, {}},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Mappings and builder are new for each row, since a flag raised by one would otherwise show
    // up in the next.
    fonts::CmapMappings mappings;
    FontCmapEntryBuilder builder(mappings);
    builder.AddSimpleGlyphUnicodeMapping(c.text, c.glyph);
    EXPECT_EQ(builder.unrepresentable, c.unrepresentable);
    EXPECT_EQ(mappings.unicode, c.unicode);
  }
  fonts::CmapMappings mappings;
  FontCmapEntryBuilder builder(mappings);
  // Sequences go to variations here too, and of two glyphs for A the first is kept, as with the
  // other two methods.
  builder.AddSimpleGlyphUnicodeMapping("\xE8\xBE\xBB\xF3\xA0\x84\x80", 8);
  builder.AddSimpleGlyphUnicodeMapping("A", 3);
  builder.AddSimpleGlyphUnicodeMapping("A", 4);
  EXPECT_EQ(mappings.variations.at({0x8FBB, 0xE0100}), 8);
  EXPECT_EQ(mappings.unicode.at(0x41), 3);
  EXPECT_TRUE(builder.several_glyphs);
}

TEST(EncodingCMapNameTrackerTest, CollectionsAndIdentity) {
  FontResource font;
  EncodingCMapNameTracker tracker(font);
  EXPECT_TRUE(tracker.ApplyEncodingCMapName("90ms-RKSJ-H"));
  EXPECT_EQ(tracker.collection, 3u);
  EXPECT_TRUE(tracker.recorded);
  EXPECT_EQ(font.predefined_cmap, 22);
  // The second name belongs to another collection. It is recognised, so the call returns true, but
  // the tracker drops what it had recorded and its collection falls back to 0.
  EXPECT_TRUE(tracker.ApplyEncodingCMapName("KSC-EUC-H"));
  EXPECT_TRUE(tracker.conflict);
  EXPECT_FALSE(tracker.recorded);
  EXPECT_EQ(tracker.collection, 0u);
  // A conflict is lasting: collection is 0 again as for an unknown one, yet a further good name is
  // not recorded.
  EXPECT_TRUE(tracker.ApplyEncodingCMapName("GB-EUC-H"));
  EXPECT_FALSE(tracker.recorded);
  EXPECT_EQ(tracker.collection, 0u);

  FontResource identity;
  EncodingCMapNameTracker id(identity);
  EXPECT_TRUE(id.ApplyEncodingCMapName("Identity-V"));
  EXPECT_TRUE(id.identity_encoding);
  EXPECT_TRUE(identity.vertical);
  // An unknown name returns false and leaves the font as it was, including the vertical flag set
  // by Identity-V.
  EXPECT_FALSE(id.ApplyEncodingCMapName("Identity-X"));
  EXPECT_TRUE(identity.vertical);
}

}  // namespace
}  // namespace nxpdf::pdf
