/*
 * Builds PDF values with the Make functions of Object and reads them back through the AsPdf
 * accessors, which report a wrong kind or a null pointer as null or an empty optional. The
 * alternative's index doubles as its kind constant, so the order of alternatives is tested too.
 * Further tests fix what copies share, how dictionary keys compare, how text strings become UTF-8,
 * and how references order and hash.
 */
#include "syntax/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nxpdf::pdf {
namespace {

// Takes ints so that a table can mix hex values and character literals. Each is cast to one byte,
// so a value above 255 would wrap.
std::vector<std::uint8_t> B(std::initializer_list<int> bytes) {
  std::vector<std::uint8_t> out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

TEST(Object, AlternativeIndicesAreFixed) {
  auto stream = std::make_shared<Stream>();
  const Object objects[] = {Object(),
                            Object::MakeBoolean(true),
                            Object::MakeInteger(3),
                            Object::MakeReal(2.5),
                            Object::MakeName("Type"),
                            Object::MakeString("abc"),
                            Object::MakeArray(PdfArray{}),
                            Object::MakeDictionary(PdfDictionary{}),
                            Object::MakeReference(4, 1),
                            Object::MakeStream(stream)};
  // The array position is the expected index: null is 0, integer 2, stream 9. An alternative
  // inserted in the middle shifts the later ones and fails here.
  for (std::size_t i = 0; i < std::size(objects); ++i) EXPECT_EQ(objects[i].index(), i);
}

TEST(Object, AccessorsAnswerOnlyForTheirAlternative) {
  auto stream = std::make_shared<Stream>();
  const Object integer = Object::MakeInteger(3);
  // A whole-valued real, so the refusal below proves that the kind is tested and not the value.
  const Object real = Object::MakeReal(3.0);
  const Object name = Object::MakeName("N");
  const Object string = Object::MakeString("s");
  const Object array = Object::MakeArray(PdfArray{Object::MakeInteger(1)});
  const Object dictionary = Object::MakeDictionary(PdfDictionary{});
  const Object reference = Object::MakeReference(7, 2);
  const Object stream_object = Object::MakeStream(stream);

  EXPECT_EQ(AsPdfInteger(&integer), 3);
  EXPECT_FALSE(AsPdfInteger(&real));  // a real is never truncated
  EXPECT_EQ(AsPdfNumber(&integer), 3.0);
  EXPECT_EQ(AsPdfNumber(&real), 3.0);
  EXPECT_FALSE(AsPdfNumber(&name));
  ASSERT_NE(AsPdfName(&name), nullptr);
  EXPECT_EQ(*AsPdfName(&name), "N");
  EXPECT_EQ(AsPdfName(&string), nullptr);
  ASSERT_NE(AsPdfString(&string), nullptr);
  EXPECT_EQ(*AsPdfString(&string), B({'s'}));
  EXPECT_EQ(AsPdfString(&name), nullptr);
  ASSERT_NE(AsPdfArray(&array), nullptr);
  EXPECT_EQ(AsPdfArray(&array)->size(), 1u);
  EXPECT_EQ(AsPdfArray(&dictionary), nullptr);
  EXPECT_NE(AsPdfDictionary(&dictionary), nullptr);
  EXPECT_EQ(AsPdfDictionary(&stream_object), nullptr);  // a stream is not a dictionary
  ASSERT_NE(AsPdfReference(&reference), nullptr);
  EXPECT_EQ(*AsPdfReference(&reference), (ObjectReference{7, 2}));
  EXPECT_EQ(AsPdfStream(&stream_object), stream.get());

  // Accepting null lets a lookup be passed straight to an accessor: FindPdfDictionaryValue gives
  // null for an absent key.
  const Object* none = nullptr;
  EXPECT_EQ(AsPdfArray(none), nullptr);
  EXPECT_EQ(AsPdfDictionary(none), nullptr);
  EXPECT_FALSE(AsPdfInteger(none));
  EXPECT_EQ(AsPdfName(none), nullptr);
  EXPECT_FALSE(AsPdfNumber(none));
  EXPECT_EQ(AsPdfReference(none), nullptr);
  EXPECT_EQ(AsPdfStream(none), nullptr);
  EXPECT_EQ(AsPdfString(none), nullptr);
  EXPECT_FALSE(AsPdfBoolean(none));
}

TEST(Object, CopiesShareContainersAndCopyBytes) {
  Object array = Object::MakeArray(PdfArray{Object::MakeInteger(1)});
  Object copy = CopyObject(array);
  EXPECT_EQ(AsPdfArray(&copy), AsPdfArray(&array));
  // Growing the array through the copy is seen through the original, whose size goes from 1 to 2.
  AsPdfArray(&copy)->push_back(Object::MakeInteger(2));
  EXPECT_EQ(AsPdfArray(&array)->size(), 2u);

  Object name = Object::MakeName("A");
  Object name_copy = name;
  // A name is held by value, so writing into the copy's storage must not reach the original.
  std::get<kPdfName>(name_copy.storage()) = "B";
  EXPECT_EQ(*AsPdfName(&name), "A");

  // A moved-from object stays valid and keeps its alternative.
  Object moved = std::move(copy);
  EXPECT_EQ(copy.kind(), kPdfArray);  // NOLINT(bugprone-use-after-move)
  copy = Object::MakeInteger(5);
  EXPECT_EQ(AsPdfInteger(&copy), 5);
  EXPECT_EQ(AsPdfArray(&moved), AsPdfArray(&array));
}

TEST(Object, DictionaryKeysAreExactAndBytewiseOrdered) {
  PdfDictionary d;
  d.emplace("Type", Object::MakeName("Page"));
  d.emplace("type", Object::MakeName("other"));
  d.emplace(std::string("\xC3", 1), Object::MakeInteger(1));
  d.emplace("Ty", Object::MakeInteger(2));
  ASSERT_NE(FindPdfDictionaryValue(d, "Type"), nullptr);
  EXPECT_EQ(*AsPdfName(FindPdfDictionaryValue(d, "Type")), "Page");
  EXPECT_EQ(FindPdfDictionaryValue(d, "TYPE"), nullptr);
  std::vector<std::string> keys;
  // Capital T (0x54) comes before small t (0x74), so keys that differ in case stay separate
  // entries.
  for (const auto& [k, v] : d) keys.push_back(k);
  // Shorter key first, and the byte C3 sorts after ASCII as unsigned.
  EXPECT_EQ(keys, (std::vector<std::string>{"Ty", "Type", "type", std::string("\xC3", 1)}));
}

TEST(ConvertTextStringToUtf8, KeepsNamesFaithful) {
  struct Case {
    std::vector<std::uint8_t> in;
    std::string out;
  };
  // D83D DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = U+1F600. An unpaired D83D is written as
  // three bytes, not replaced. Only the FE FF mark is recognised; other input passes through byte
  // for byte. The split literals keep a following A from being read as part of the hex escape.
  const Case cases[] = {
      {{}, ""},
      {B({0xFE, 0xFF}), ""},
      {B({0xFE, 0xFF, 0x41}), ""},
      {B({0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}), "A\xF0\x9F\x98\x80"},
      {B({0xFE, 0xFF, 0xD8, 0x3D, 0x00, 0x41}), "\xED\xA0\xBD" "A"},
      {B({0xFE, 0xFF, 0x00, 0x41, 0x42}), "A"},  // odd trailing byte dropped
      {B({0xFE, 0xFF, 0x00, 0xE9}), "\xC3\xA9"},
      {B({0x92}), "\x92"},                  // PDFDocEncoding bytes are not mapped
      {B({0xFF, 0xFE, 0x41, 0x00}), std::string("\xFF\xFE" "A\0", 4)},
      {B({0xEF, 0xBB, 0xBF, 0x41}), "\xEF\xBB\xBF" "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertTextStringToUtf8(c.in), c.out);
  }
}

TEST(ObjectReference, OrdersAndHashes) {
  EXPECT_LT((ObjectReference{1, 5}), (ObjectReference{2, 0}));
  EXPECT_LT((ObjectReference{1, 0}), (ObjectReference{1, 1}));
  // Swapped fields must hash apart, which a plain sum or XOR of the two numbers would not achieve.
  EXPECT_NE(std::hash<ObjectReference>()({1, 0}), std::hash<ObjectReference>()({0, 1}));
}

}  // namespace
}  // namespace nxpdf::pdf
