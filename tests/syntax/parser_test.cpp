/*
 * Feeds PDF syntax, whole and damaged, to the object parser and checks the value read, the error
 * reported or the byte where the lexer stops. Direct objects go through a lexer made over the text
 * and ReadDirectObject; numbered objects and their stream bodies go through ParseIndirectObject,
 * which takes the file bytes and an offset. Show and Data turn results back into text so that
 * tables can compare them. Error messages are matched in full, so rewording one in the parser
 * means changing it here.
 */
#include "syntax/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace nxpdf::pdf {
namespace {

// Only a view: the text must outlive the lexer that reads it. Callers pass a literal, a named
// string or a temporary used within the same expression.
std::span<const std::uint8_t> Span(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Gives a marker text for other kinds, so that a wrong kind fails the comparison instead of
// dereferencing null. Copying by iterators keeps NUL bytes in the data.
std::string Data(const Object& object) {
  const Stream* stream = AsPdfStream(&object);
  if (stream == nullptr) return "<not a stream>";
  return std::string(stream->data.begin(), stream->data.end());
}

// Reads just the first object and drops the lexer, so text after that object goes unnoticed. Tests
// that care about what follows make their own lexer.
core::Result<Object> Parse(std::string_view text) {
  PdfLexer lexer = CreatePdfLexer(Span(text));
  return ReadDirectObject(lexer);
}

TEST(ParseDirectObject, ScalarsAndReferences) {
  struct Case {
    std::string input;
    std::size_t kind;
    std::size_t position_after;
  };
  // An integer may start a reference, so the parser looks ahead for a second integer and an R. The
  // object number must fit 32 bits and the generation 16. With 4294967295 65535 R the whole 18
  // bytes are taken; with 4294967296 only the 10 digits are, and the rest is left for the next
  // read.
  const Case cases[] = {
      {"1 0 R", kPdfReference, 5},
      {"1 0 obj", kPdfInteger, 1},       // look-ahead rolled back: the 0 is read next
      {"1 0", kPdfInteger, 1},
      {"1 +0 R", kPdfReference, 6},
      {"1 %c\n0 R", kPdfReference, 8},   // comments between the parts
      {"-1 0 R", kPdfInteger, 2},
      {"4294967295 65535 R", kPdfReference, 18},
      {"4294967296 0 R", kPdfInteger, 10},
      {"1 65536 R", kPdfInteger, 1},
      {"1 0 )", kPdfInteger, 1},         // a failing look-ahead is not an error
      {"+5", kPdfInteger, 2},
      {"-9223372036854775808", kPdfInteger, 20},
      {"3.25", kPdfReal, 4},
      {"-.5", kPdfReal, 3},
      {"/Name", kPdfName, 5},
      {"(str)", kPdfString, 5},
      {"<4142>", kPdfString, 6},
      {"null", kPdfNull, 4},
      {"true", kPdfBoolean, 4},
      {"false", kPdfBoolean, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    PdfLexer lexer = CreatePdfLexer(Span(c.input));
    auto object = ReadDirectObject(lexer);
    ASSERT_TRUE(object) << object.message();
    EXPECT_EQ(object->index(), c.kind);
    // The kind alone would not show a look-ahead that forgot to go back, which would lose the
    // second number of an array such as [1 2].
    EXPECT_EQ(lexer.position, c.position_after);
  }
  auto ref = Parse("12 3 R");
  EXPECT_EQ(*AsPdfReference(&ref.value()), (ObjectReference{12, 3}));
  auto min = Parse("-9223372036854775808");
  // The magnitude, 2^63, does not fit a signed 64-bit integer, so converting the digits first and
  // negating afterwards would fail on this valid value.
  EXPECT_EQ(AsPdfInteger(&min.value()), INT64_MIN);
  const Object half = Parse("-.5").value();
  EXPECT_EQ(AsPdfNumber(&half), -0.5);
  const Object five = Parse("+5").value();
  EXPECT_EQ(AsPdfInteger(&five), 5);
}

TEST(ParseDirectObject, Failures) {
  struct Case {
    std::string input;
    core::ErrorCode code;
    std::string message;
  };
  // The byte in a message is the position after the offending token: two spaces and >> give 4. The
  // type is the numeric token kind, so renumbering the kinds changes these texts, and the text
  // part is left out at the end of input. The 1 with 400 zeros is beyond the range of a double. An
  // array cut off by the end of input is an error, unlike one cut off by endobj.
  const Case cases[] = {
      {"]", core::MalformedPdf, "Unexpected token while parsing a direct PDF object at byte 1: type 8, text ']'"},
      {"  >>", core::MalformedPdf,
       "Unexpected token while parsing a direct PDF object at byte 4: type 10, text '>>'"},
      {"", core::MalformedPdf, "Unexpected token while parsing a direct PDF object at byte 0: type 0"},
      {" obj", core::MalformedPdf,
       "Unexpected token while parsing a direct PDF object at byte 4: type 6, text 'obj'"},
      {"9223372036854775808", core::MalformedPdf, "Invalid PDF integer"},
      {"-9223372036854775809", core::MalformedPdf, "Invalid PDF integer"},
      {"1" + std::string(400, '0') + ".5", core::MalformedPdf, "Invalid PDF real number"},
      {"[1 2", core::MalformedPdf, "Unterminated PDF array"},
      {"[1 )", core::MalformedPdf, "Unexpected ')' PDF delimiter"},
      {"<< /A 1 endobj", core::MalformedPdf, "PDF dictionary key is not a name"},
      {"<< /Length 5 stream", core::MalformedPdf, "PDF dictionary key is not a name"},
      {"<< /A 1", core::MalformedPdf, "PDF dictionary key is not a name"},
      {"<< /A >>", core::MalformedPdf,
       "Unexpected token while parsing a direct PDF object at byte 8: type 10, text '>>'"},
      {"<< /A (x >>", core::MalformedPdf, "Unterminated literal PDF string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto object = Parse(c.input);
    ASSERT_FALSE(object);
    EXPECT_EQ(object.code(), c.code);
    EXPECT_EQ(object.message(), c.message);
  }
  // An underflowing real is zero, not an error.
  auto tiny = Parse("0." + std::string(400, '0') + "1");
  // The value is 1e-401, far below the smallest double above zero.
  ASSERT_TRUE(tiny) << tiny.message();
  EXPECT_EQ(AsPdfNumber(&tiny.value()), 0.0);
}

// Where a key belongs, a stray token (a "]" a damaged array left, a lone
// number) is dropped, and a stray array or dictionary with it, as other
// readers drop them; the entries around them stay.
TEST(ParseDirectObject, StrayTokensWhereAKeyBelongsAreDropped) {
  struct Case {
    std::string input;
    std::vector<std::string> keys;
  };
  // The expected keys are in dictionary order, not file order. In the last input the stray array
  // is consumed as a whole; dropping just its bracket would turn /X into a key. The 2 after /A 1
  // is dropped because the value is already complete.
  for (const Case& c : std::vector<Case>{{"<< 1 2 >>", {}},
                                         {"<</Type /Pages /Kids 3 0 R] /Count 1>>", {"Count", "Kids", "Type"}},
                                         {"<< /A 1 2 /B (x) >>", {"A", "B"}},
                                         {"<< [1 /X 2] /C 4 << /Y 5 >> /D true >>", {"C", "D"}}}) {
    SCOPED_TRACE(c.input);
    auto object = Parse(c.input);
    ASSERT_TRUE(object) << object.message();
    const PdfDictionary* d = AsPdfDictionary(&object.value());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> keys;
    for (const auto& entry : *d) keys.push_back(entry.first);
    EXPECT_EQ(keys, c.keys);
  }
  auto pages = Parse("<</Type /Pages /Kids 3 0 R] /Count 1>>");
  ASSERT_TRUE(pages);
  const PdfDictionary& d = *AsPdfDictionary(&pages.value());
  // The stray bracket follows the R directly, and must not keep 3 0 R from being read as a
  // reference.
  EXPECT_NE(AsPdfReference(FindPdfDictionaryValue(d, "Kids")), nullptr);
  EXPECT_EQ(AsPdfInteger(FindPdfDictionaryValue(d, "Count")), 1);
}

// Objects written back in PDF syntax (reals with at most 4 decimals), to
// compare what was read with what a reader should have read.
std::string Show(const Object& object) {
  // The order of the tests matters: AsPdfNumber also accepts integers, so AsPdfInteger has to come
  // first or 3 would be shown as "3.".
  if (object.IsNull()) return "null";
  // The condition asks whether there is a boolean at all and the dereference gives its value, so
  // false is shown and does not fall through.
  if (const auto b = AsPdfBoolean(&object)) return *b ? "true" : "false";
  if (const auto i = AsPdfInteger(&object)) return std::to_string(*i);
  if (const auto n = AsPdfNumber(&object)) {
    // The text starts with six decimals and loses its trailing zeros: 297.637800 becomes 297.6378.
    // The decimal point stops the stripping, so a whole real such as 2.0 is shown as "2." and can
    // be told from an integer.
    std::string text = std::to_string(*n);
    while (text.back() == '0') text.pop_back();
    return text;
  }
  if (const std::string* name = AsPdfName(&object)) return "/" + *name;
  if (const PdfBytes* bytes = AsPdfString(&object)) return "(" + std::string(bytes->begin(), bytes->end()) + ")";
  // The generation is left out, so 4 0 R is shown as "4 R".
  if (const ObjectReference* r = AsPdfReference(&object)) return std::to_string(r->object_number) + " R";
  if (const PdfArray* array = AsPdfArray(&object)) {
    std::string text = "[";
    // The text holds just the bracket before the first element, so the size test puts spaces
    // between elements only.
    for (const Object& element : *array) text += (text.size() > 1 ? " " : "") + Show(element);
    return text + "]";
  }
  if (const PdfDictionary* d = AsPdfDictionary(&object)) {
    std::string text = "<<";
    // Entries come out in key order, which is why expected texts may list them differently from
    // the input.
    for (const auto& [key, value] : *d) text += " /" + key + " " + Show(value);
    return text + " >>";
  }
  // A stream ends up here, since AsPdfDictionary does not answer for one.
  return "?";
}

// Damaged bytes inside an array lex as keywords that are no value: they are
// dropped and the rest of the array kept; an array that lost its "]" ends
// where the dictionary or object around it ends, and that one still closes.
TEST(ParseDirectObject, JunkInsideArraysIsDroppedAndAnUnclosedArrayEndsWithItsObject) {
  struct Case {
    std::string input;
    std::string read;
    std::string rest;  // the token left after the object, if any
  };
  // 0L209.7638 lexes as one keyword and goes as a whole, while null is a value and stays an
  // element. In the MediaBox case the array runs on over /Contents 4 0 R until >>; that token ends
  // the array and then closes the dictionary, so the next token is Next.
  const Case cases[] = {
      {"[1 junk 2]", "[1 2]", ""},
      {"[0 0L209.7638 297.6378;]", "[0]", ""},
      {"[/A R (s) true null false ; 3]", "[/A (s) true null false 3]", ""},
      {"[[1 x] y 2]", "[[1] 2]", ""},
      {"<< /MediaBox [0 0 612 /Contents 4 0 R >> /Next 1", "<< /MediaBox [0 0 612 /Contents 4 R] >>", "Next"},
      {"<< /A << /B [1 2 >> /C 3 >>", "<< /A << /B [1 2] >> /C 3 >>", ""},
      {"[1 2 endobj", "[1 2]", "endobj"},
      {"[1 2\nstream\n", "[1 2]", "stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    PdfLexer lexer = CreatePdfLexer(Span(c.input));
    auto object = ReadDirectObject(lexer);
    ASSERT_TRUE(object) << object.message();
    EXPECT_EQ(Show(object.value()), c.read);
    // Reading one more token proves that the keyword that ended an array was handed back, not
    // consumed. A caller needs it to see endobj or stream. At the end of input the token's text is
    // empty.
    auto rest = NextPdfToken(lexer);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->text, c.rest);
  }
  // A page object whose MediaBox lost its "]" and gained junk keeps its
  // other entries, and its endobj is still found.
  const std::string file =
      "3 0 obj\n<</T\xedlpe /Page\n/Parent 2 0 R\n/MediaBox [0 0L209.7638 297.6378;\n/Contents 4 0 R\n"
      "/Resources <</ProcSet [/PDF]\n/Pattern <</Pat2 6 0\xfeR>>>>>>\nendobj\n";
  auto parsed = ParseIndirectObject(Span(file), 0);
  ASSERT_TRUE(parsed) << parsed.message();
  // The open array takes what follows it, so Contents and Resources appear as its elements, while
  // Parent, which came earlier, stays a key. The first two of the six closing brackets' three
  // pairs end Pattern and Resources; the third ends the array and the page. The damaged reference
  // leaves Pat2 as the integer 6, and the junk after it is dropped where a key belongs.
  EXPECT_EQ(Show(parsed->value),
            "<< /MediaBox [0 /Contents 4 R /Resources << /Pattern << /Pat2 6 >> /ProcSet [/PDF] >>] /Parent 2 R /T\xedlpe "
            "/Page >>");
}

TEST(ParseDirectObject, Dictionaries) {
  auto object = Parse("<< /A 1 /A 2 /Type Page /N null /T true /Kids [1 0 R /X] /Sub << /K (v) >> >>");
  ASSERT_TRUE(object) << object.message();
  const PdfDictionary* d = AsPdfDictionary(&object.value());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(AsPdfInteger(FindPdfDictionaryValue(*d, "A")), 2);  // last occurrence wins
  // The input has Page without its slash: a bare keyword in the place of a dictionary value is
  // read as a name. Inside an array such a keyword is dropped instead.
  EXPECT_EQ(*AsPdfName(FindPdfDictionaryValue(*d, "Type")), "Page");
  // An entry whose value is null is kept, so the lookup finds an object that holds null. A null
  // pointer would mean that the key is absent.
  ASSERT_NE(FindPdfDictionaryValue(*d, "N"), nullptr);
  EXPECT_TRUE(FindPdfDictionaryValue(*d, "N")->IsNull());
  EXPECT_EQ(AsPdfBoolean(FindPdfDictionaryValue(*d, "T")), true);
  const PdfArray* kids = AsPdfArray(FindPdfDictionaryValue(*d, "Kids"));
  ASSERT_NE(kids, nullptr);
  ASSERT_EQ(kids->size(), 2u);
  EXPECT_EQ((*kids)[0].kind(), kPdfReference);
  EXPECT_EQ(*AsPdfName(&(*kids)[1]), "X");
  const PdfDictionary* sub = AsPdfDictionary(FindPdfDictionaryValue(*d, "Sub"));
  ASSERT_NE(sub, nullptr);
  EXPECT_NE(AsPdfString(FindPdfDictionaryValue(*sub, "K")), nullptr);
}

TEST(ParseDirectObject, NestedArraysKeepTheirOwnElements) {
  // Elements follow each inner container, so the 4 must go to the middle array and the 7 to the
  // outer one. A parser that returned to the wrong parent would change the sizes 4, 3 and 1
  // checked below.
  auto object = Parse("[1 [2 [3] 4] << /K [5 6] >> 7]");
  ASSERT_TRUE(object) << object.message();
  const PdfArray* outer = AsPdfArray(&object.value());
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(outer->size(), 4u);
  EXPECT_EQ(AsPdfInteger(&(*outer)[0]), 1);
  const PdfArray* middle = AsPdfArray(&(*outer)[1]);
  ASSERT_NE(middle, nullptr);
  ASSERT_EQ(middle->size(), 3u);
  EXPECT_EQ(AsPdfInteger(&(*middle)[0]), 2);
  ASSERT_NE(AsPdfArray(&(*middle)[1]), nullptr);
  EXPECT_EQ(AsPdfArray(&(*middle)[1])->size(), 1u);
  EXPECT_EQ(AsPdfInteger(&(*middle)[2]), 4);
  const PdfArray* k = AsPdfArray(FindPdfDictionaryValue(*AsPdfDictionary(&(*outer)[2]), "K"));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->size(), 2u);
  EXPECT_EQ(AsPdfInteger(&(*outer)[3]), 7);

  // A failure deep inside arrays leaves nothing behind for the next parse.
  EXPECT_FALSE(Parse("[1 [2 [3 )"));
  auto next = Parse("[8]");
  ASSERT_TRUE(next);
  ASSERT_EQ(AsPdfArray(&next.value())->size(), 1u);
  EXPECT_EQ(AsPdfInteger(&(*AsPdfArray(&next.value()))[0]), 8);
}

TEST(ParseDirectObject, NestingLimit) {
  // Wraps the inner text in the given number of brackets, so a value inside sits one level deeper
  // than the last array.
  auto nested = [](int levels, std::string_view inner) {
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
  };
  // A scalar counts as a level as well. 129 empty arrays or 128 arrays around a number reach level
  // 129 and pass; one level more is refused.
  EXPECT_TRUE(Parse(nested(129, "")));
  EXPECT_TRUE(Parse(nested(128, "7")));
  // The input with 100000 brackets must meet the limit early, since following it to the bottom
  // could use up the call stack.
  for (const std::string& text : {nested(130, ""), nested(129, "7"), nested(100000, "")}) {
    auto object = Parse(text);
    ASSERT_FALSE(object);
    EXPECT_EQ(object.code(), core::LimitExceeded);
    EXPECT_EQ(object.message(), "PDF object nesting exceeds the limit");
  }
  // Dictionaries count as levels too.
  std::string dicts;
  for (int i = 0; i < 129; ++i) dicts += "<< /K ";
  dicts += "1";
  for (int i = 0; i < 129; ++i) dicts += " >>";
  // The number inside 129 dictionaries sits at level 130, just as it would inside 129 arrays.
  EXPECT_EQ(Parse(dicts).code(), core::LimitExceeded);
}

TEST(ParseIntegers, SignedAndUnsigned) {
  // Makes tokens by hand, so that the kind and the text can be paired in ways the lexer need not
  // produce, such as an integer token with empty text.
  auto token = [](std::int32_t kind, std::string text) {
    PdfToken t;
    t.kind = kind;
    t.text = std::move(text);
    return t;
  };
  EXPECT_EQ(ParsePdfInteger(token(kPdfTokenInteger, "9223372036854775807")).value(), INT64_MAX);
  EXPECT_EQ(ParsePdfInteger(token(kPdfTokenInteger, "-0")).value(), 0);
  EXPECT_FALSE(ParsePdfInteger(token(kPdfTokenInteger, "-")));
  // The whole text has to be a number: stopping at the point and returning 1 would hide a bad
  // token.
  EXPECT_FALSE(ParsePdfInteger(token(kPdfTokenInteger, "1.0")));

  EXPECT_EQ(ParsePdfUnsignedInteger(token(kPdfTokenInteger, "18446744073709551615")).value(), UINT64_MAX);
  EXPECT_EQ(ParsePdfUnsignedInteger(token(kPdfTokenInteger, "+7")).value(), 7u);
  struct Case {
    PdfToken t;
    const char* message;
  };
  // There are two stages with their own messages. A token of another kind, an empty text or a
  // minus sign is not an unsigned integer at all; a text that passes this but has no digits, or
  // exceeds 2^64 - 1, is an invalid one.
  const Case failures[] = {
      {token(kPdfTokenReal, "1.0"), "Expected an unsigned PDF integer"},
      {token(kPdfTokenInteger, "-1"), "Expected an unsigned PDF integer"},
      {token(kPdfTokenInteger, ""), "Expected an unsigned PDF integer"},
      {token(kPdfTokenInteger, "18446744073709551616"), "Invalid unsigned PDF integer"},
      {token(kPdfTokenInteger, "+"), "Invalid unsigned PDF integer"},
  };
  for (const Case& c : failures) {
    auto v = ParsePdfUnsignedInteger(c.t);
    ASSERT_FALSE(v) << c.t.text;
    EXPECT_EQ(v.code(), core::MalformedPdf);
    EXPECT_EQ(v.message(), c.message);
  }
}

TEST(ParseIndirectObject, HeaderAndValue) {
  const std::string file = "xx 12 3 obj\n<< /A [1 2] >>\nendobj";
  // The offset 3 skips "xx ", so the header is read from the given offset and not from the start
  // of the file.
  auto parsed = ParseIndirectObject(Span(file), 3);
  ASSERT_TRUE(parsed) << parsed.message();
  EXPECT_EQ(parsed->object_number, 12u);
  EXPECT_EQ(parsed->generation, 3u);
  EXPECT_NE(AsPdfDictionary(&parsed->value), nullptr);

  // No endobj needed; a non-dictionary is returned even before "stream".
  EXPECT_TRUE(ParseIndirectObject(Span("1 0 obj 42"), 0));
  // Only a dictionary can begin a stream, so the keyword after the array is not looked into and
  // the array is returned as the value.
  auto not_dict = ParseIndirectObject(Span("1 0 obj [1] stream\nabc\nendstream"), 0);
  ASSERT_TRUE(not_dict);
  EXPECT_EQ(not_dict->value.kind(), kPdfArray);

  struct Case {
    std::string file;
    std::size_t offset;
    const char* message;
  };
  // The first file is 9 bytes long, so offset 9 is already outside. A header with the wrong tokens
  // and a header whose numbers are out of range have separate messages: 2^32 and 65536 are just
  // over the bounds, and the 20-digit number gets the range message too. A space after stream does
  // not count as an end of line, even with data behind it.
  const Case failures[] = {
      {"1 0 obj 1", 9, "Indirect object offset is outside the file"},
      {"1 0 obj 1", 100, "Indirect object offset is outside the file"},
      {"1 0 R", 0, "Invalid indirect object header"},
      {"1 obj 1", 0, "Invalid indirect object header"},
      {") 0 obj 1", 0, "Invalid indirect object header"},
      {"1 0 ob", 0, "Invalid indirect object header"},
      {"-1 0 obj 1", 0, "Invalid indirect object number"},
      {"4294967296 0 obj 1", 0, "Invalid indirect object number"},
      {"1 65536 obj 1", 0, "Invalid indirect object number"},
      {"99999999999999999999 0 obj 1", 0, "Invalid indirect object number"},
      {"1 0 obj ]", 0, "Unexpected token while parsing a direct PDF object at byte 9: type 8, text ']'"},
      {"1 0 obj << >> stream", 0, "PDF stream is not followed by an EOL"},
      {"1 0 obj << >> stream abc", 0, "PDF stream is not followed by an EOL"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.file);
    auto r = ParseIndirectObject(Span(c.file), c.offset);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.code(), core::MalformedPdf);
    EXPECT_EQ(r.message(), c.message);
  }
}

TEST(ParseIndirectObject, StreamBodies) {
  struct Case {
    const char* label;
    std::string file;
    std::string data;
  };
  // Length is used only if it is an integer, stays inside the file and is followed by the
  // endstream keyword, with white space or a comment allowed between. Otherwise the first
  // endstream bytes after the data start decide, even within a longer word, and a single end of
  // line before them is dropped. So Length 5 over "abc" lands inside the keyword and the search
  // gives "abc", while "abc endstream" keeps its space. The dropped line end must lie within the
  // data, or an empty body would get a negative size.
  const Case cases[] = {
      {"right length", "1 0 obj << /Length 3 >> stream\r\nabc\r\nendstream endobj", "abc"},
      {"length covers endstream bytes", "1 0 obj << /Length 14 >> stream\nab endstream c\nendstream", "ab endstream c"},
      {"zero length", "1 0 obj << /Length 0 >> stream\nendstream", ""},
      {"comment before endstream", "1 0 obj << /Length 2 >> stream\nab%x\nendstream", "ab"},
      {"CR alone after stream", "1 0 obj << /Length 2 >> stream\rab\nendstream", "ab"},
      {"wrong length: search", "1 0 obj << /Length 5 >> stream\nabc\nendstream", "abc"},
      {"negative length: search", "1 0 obj << /Length -1 >> stream\nabc\nendstream", "abc"},
      {"length past the end: search", "1 0 obj << /Length 99 >> stream\nabc\r\nendstream", "abc"},
      {"real length: search", "1 0 obj << /Length 3.0 >> stream\nabc endstream", "abc "},
      {"no length: search", "1 0 obj << >> stream\nabc\nendstream", "abc"},
      {"endstreamX is no keyword at Length", "1 0 obj << /Length 3 >> stream\nabc endstreamX\nendstream",
       "abc "},
      {"one CRLF dropped, not two", "1 0 obj << >> stream\nabc\r\n\r\nendstream", "abc\r\n"},
      {"one LF dropped, data LF kept", "1 0 obj << >> stream\nab\n\n\nendstream", "ab\n\n"},
      {"one CR dropped", "1 0 obj << >> stream\nab\r\r\rendstream", "ab\r\r"},
      {"missing endstream: rest of file", "1 0 obj << >> stream\nabc\n", "abc"},
      {"short tail: rest of file", "1 0 obj << >> stream\nab", "ab"},
      {"empty body", "1 0 obj << >> stream\nendstream", ""},
      {"EOL before endstream never before data start", "1 0 obj << >> stream\n\nendstream", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto parsed = ParseIndirectObject(Span(c.file), 0);
    ASSERT_TRUE(parsed) << parsed.message();
    EXPECT_EQ(Data(parsed->value), c.data);
  }
}

TEST(ParseIndirectObject, StreamDictionaryIsACopySharingNestedContainers) {
  const std::string file = "1 0 obj << /Length 1 /DecodeParms << /Columns 4 >> >> stream\nx\nendstream";
  auto parsed = ParseIndirectObject(Span(file), 0);
  ASSERT_TRUE(parsed);
  const Stream* stream = AsPdfStream(&parsed->value);
  ASSERT_NE(stream, nullptr);
  // The stream holds its dictionary through a pointer, so this check has to come before the
  // lookups that dereference it.
  ASSERT_NE(stream->dictionary, nullptr);
  EXPECT_EQ(AsPdfInteger(FindPdfDictionaryValue(*stream->dictionary, "Length")), 1);
  EXPECT_NE(AsPdfDictionary(FindPdfDictionaryValue(*stream->dictionary, "DecodeParms")), nullptr);
}

TEST(ParseIndirectObject, IndirectLengthIsFollowedThroughTheResolver) {
  // Binary data holding the keyword: only the real Length finds the end.
  const std::string body = std::string("ab\nendstream\x00\xFF", 15) + "cd";
  // The count 15 in the body takes in the embedded NUL and the literal's own terminator, so with
  // "cd" the body is 17 bytes. The early endstream lies at index 3.
  const std::string file = "5 0 obj << /Length 9 0 R >> stream\n" + body + "\nendstream\nendobj";
  std::vector<ObjectReference> asked;
  IndirectLengthResolver resolver = [&](const ObjectReference& r) -> std::optional<std::int64_t> {
    // Recording each call lets the test show that the resolver is asked exactly once, with the
    // reference as written in the dictionary.
    asked.push_back(r);
    return static_cast<std::int64_t>(body.size());
  };
  auto parsed = ParseIndirectObject(Span(file), 0, resolver);
  ASSERT_TRUE(parsed) << parsed.message();
  EXPECT_EQ(Data(parsed->value), body);
  EXPECT_EQ(asked, (std::vector<ObjectReference>{{9, 0}}));

  // Without a resolver, or when it refuses (an object being loaded), or
  // with a length that does not end at "endstream", the search decides.
  const IndirectLengthResolver refusing = [](const ObjectReference&) { return std::optional<std::int64_t>(); };
  const IndirectLengthResolver wrong = [](const ObjectReference&) { return std::optional<std::int64_t>(4); };
  // The cast gives the three list elements one pointer type; a bare nullptr would keep the list's
  // type from being deduced.
  for (const IndirectLengthResolver* r : {static_cast<const IndirectLengthResolver*>(nullptr), &refusing, &wrong}) {
    auto searched = r ? ParseIndirectObject(Span(file), 0, *r) : ParseIndirectObject(Span(file), 0);
    ASSERT_TRUE(searched);
    // The wrong length 4 ends after "ab", the line end and an e, where no keyword starts. The
    // search then finds the endstream inside the binary data and drops the line end before it.
    EXPECT_EQ(Data(searched->value), "ab");
  }
}

}  // namespace
}  // namespace nxpdf::pdf
