// Structure attributes: RowSpan, ColSpan and ListNumbering from /A and from
// classes, with the lookup budget of each source.
#include "pdf/structure_attributes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/pdf_objects.h"

namespace nxpdf::pdf {
namespace {

using test::ParsePdfObject;

// The texts are compared in full, so a changed wording in the reader must be changed here too. The
// read reports a given text at most once in these cases, even where several attributes share the
// defect.
const std::string kMalformed =
    "Ignoring malformed Tagged PDF structure attributes or classes; source content was retained";
const std::string kLimit =
    "Tagged PDF structure attributes exceed the lookup limit; incomplete attribute sets were discarded";
const std::string kInvalidSpan =
    "Ignoring invalid Tagged PDF table span attribute; source text was retained without assuming cell merges";
const std::string kInvalidList =
    "Ignoring invalid Tagged PDF ListNumbering attribute; source text was retained without using that list attribute";

// Indirect objects by number; an undefined number fails to resolve. Counts
// the resolver's calls.
struct ObjectTable {
  // Keyed by object number alone; the generation of a reference is not looked at.
  std::map<std::uint32_t, Object> objects;
  // Counts calls to the resolver, not the references followed inside one: a chain of two
  // references still adds 1. The budget tests compare it with exact totals, so a table reused for
  // a second read needs it set back to 0.
  std::uint64_t calls = 0;

  // The function holds a pointer to this table and hands out pointers into `objects`, so the table
  // must stay in place and keep its entries while a read is running.
  ObjectResolver Resolver() {
    return [this](const Object& object) -> core::Result<const Object*> {
      ++calls;
      const Object* current = &object;
      // Follows a reference to a reference until a direct object is reached. The loop has no bound
      // of its own, so a table must not hold references that lead back to themselves.
      while (const ObjectReference* reference = AsPdfReference(current)) {
        auto found = objects.find(reference->object_number);
        // An undefined number is an error here and not a null object. That is why the case with
        // ColSpan 99 0 R expects two warnings: one for the failed lookup and one for the span left
        // without a usable value.
        if (found == objects.end()) return core::MakeErrorResult(core::MalformedPdf, "unresolvable");
        current = &found->second;
      }
      return core::MakeValueResult(current);
    };
  }
};

// The defaults describe a read that found nothing: spans of 1, no list numbering, both kinds
// valid, no warnings. A case names just the fields that differ, and designated initializers must
// keep the order of declaration.
struct Expected {
  std::int64_t row_span = 1;
  std::int64_t col_span = 1;
  std::string list_numbering{};
  // Covers both spans together. One bad or possibly lost span makes it false, while a span that
  // could be read keeps its value beside it.
  bool spans_valid = true;
  bool list_numbering_valid = true;
  std::vector<std::string> warnings{};
};

// The warnings are compared as a whole vector, so their order and number count as well as their
// text.
void ExpectAttributes(const StructureAttributes& read, const Expected& expected) {
  EXPECT_EQ(read.rowSpan, expected.row_span);
  EXPECT_EQ(read.colSpan, expected.col_span);
  EXPECT_EQ(read.listNumbering, expected.list_numbering);
  EXPECT_EQ(read.spansValid, expected.spans_valid);
  EXPECT_EQ(read.listNumberingValid, expected.list_numbering_valid);
  EXPECT_EQ(read.warnings, expected.warnings);
}

struct AttributeCase {
  const char* name;
  std::string element;    // the structure element dictionary
  // An empty text makes the test pass a null pointer, which stands for a root without /ClassMap.
  // That differs from a class map that is present but of the wrong kind.
  std::string class_map;  // the root's /ClassMap as written; empty: none
  Expected expected;
};

TEST(ReadStructureAttributes, ReadsSpansAndListNumbering) {
  // Spans are accepted from 1 to 4096 and only as integers: 4096 is read, while 0, -1, 4097 and
  // 2.0 leave the span at 1 and clear the flag. A misplaced revision number only warns, and the
  // attribute object next to it is still read. With ColSpan 2 set directly and RowSpan 4 with
  // ColSpan 3 in the class, the result is 4 and 2, because precedence is settled per key.
  const AttributeCase cases[] = {
      {"no attributes and no classes", "<< /S /TD >>", "", {}},
      {"a direct RowSpan", "<< /A << /O /Table /RowSpan 2 >> >>", "", {.row_span = 2}},
      {"a revision number after its attribute object", "<< /A [<< /O /Table /RowSpan 2 >> 0] >>", "",
       {.row_span = 2}},
      {"a revision number before any attribute object", "<< /A [0 << /O /Table /RowSpan 2 >>] >>", "",
       {.row_span = 2, .warnings = {kMalformed}}},
      {"a negative revision number", "<< /A [<< /O /Table /ColSpan 3 >> -1] >>", "",
       {.col_span = 3, .warnings = {kMalformed}}},
      {"a null and an array inside /A", "<< /A [null [1] << /O /Table /ColSpan 3 >>] >>", "",
       {.col_span = 3, .warnings = {kMalformed}}},
      {"a revision number inside a class definition", "<< /C /wide >>",
       "<< /wide [<< /O /Table /ColSpan 3 >> 0] >>", {.col_span = 3, .warnings = {kMalformed}}},
      {"a revision number after a class name", "<< /C [/wide 1] >>", "<< /wide << /O /Table /ColSpan 3 >> >>",
       {.col_span = 3}},
      {"RowSpan 0", "<< /A << /O /Table /RowSpan 0 >> >>", "", {.spans_valid = false, .warnings = {kInvalidSpan}}},
      {"RowSpan 4097", "<< /A << /O /Table /RowSpan 4097 >> >>", "",
       {.spans_valid = false, .warnings = {kInvalidSpan}}},
      {"RowSpan -1", "<< /A << /O /Table /RowSpan -1 >> >>", "", {.spans_valid = false, .warnings = {kInvalidSpan}}},
      {"RowSpan 2.0", "<< /A << /O /Table /RowSpan 2.0 >> >>", "",
       {.spans_valid = false, .warnings = {kInvalidSpan}}},
      {"RowSpan 4096", "<< /A << /O /Table /RowSpan 4096 >> >>", "", {.row_span = 4096}},
      {"an unresolvable ColSpan", "<< /A << /O /Table /ColSpan 99 0 R >> >>", "",
       {.spans_valid = false, .warnings = {kMalformed, kInvalidSpan}}},
      {"a null RowSpan leaves the class value", "<< /C /tall /A << /O /Table /RowSpan null >> >>",
       "<< /tall << /O /Table /RowSpan 3 >> >>", {.row_span = 3}},
      {"direct attributes win over classes key by key", "<< /C /cell /A << /O /Table /ColSpan 2 >> >>",
       "<< /cell << /O /Table /RowSpan 4 /ColSpan 3 >> >>", {.row_span = 4, .col_span = 2}},
      {"the last attribute object wins", "<< /A [<< /O /Table /RowSpan 2 >> << /O /Table /RowSpan 5 >>] >>", "",
       {.row_span = 5}},
      {"the last class wins", "<< /C [/a /b] >>", "<< /a << /O /Table /RowSpan 2 >> /b << /O /Table /RowSpan 6 >> >>",
       {.row_span = 6}},
      {"ListNumbering", "<< /A << /O /List /ListNumbering /Decimal >> >>", "", {.list_numbering = "Decimal"}},
      {"ListNumbering given as a string", "<< /A << /O /List /ListNumbering (Decimal) >> >>", "",
       {.list_numbering_valid = false, .warnings = {kInvalidList}}},
      {"ListNumbering under the Table owner is not read", "<< /A << /O /Table /ListNumbering /Disc >> >>", "", {}},
      {"RowSpan under another owner is not read", "<< /A << /O /Layout /RowSpan 9 >> >>", "", {}},
      {"an attribute object without /O", "<< /A << /RowSpan 2 >> >>", "", {.warnings = {kMalformed}}},
      {"/O /Table with a namespace", "<< /A << /O /Table /NS (http://example.com/ns) /RowSpan 2 >> >>", "",
       {.warnings = {kMalformed}}},
      {"an attribute object that is a string", "<< /A (RowSpan 2) >>", "", {.warnings = {kMalformed}}},
      {"a ClassMap that is an array", "<< /C /cell /A << /O /Table /ColSpan 2 >> >>",
       "[<< /O /Table /RowSpan 3 >>]", {.col_span = 2, .warnings = {kMalformed}}},
      {"a class the ClassMap lacks", "<< /C /missing >>", "<< /cell << /O /Table /RowSpan 3 >> >>", {}},
      {"a class name that is a string", "<< /C (cell) >>", "<< /cell << /O /Table /RowSpan 3 >> >>",
       {.warnings = {kMalformed}}},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectTable table;
    // The text has to parse to a dictionary, because the result of AsPdfDictionary is dereferenced
    // in the call below.
    const Object element = ParsePdfObject(c.element);
    // Kept in a local variable so that the pointer passed to the read stays valid for the whole
    // call.
    const Object class_map = c.class_map.empty() ? Object() : ParsePdfObject(c.class_map);
    ExpectAttributes(ReadStructureAttributes(*AsPdfDictionary(&element), c.class_map.empty() ? nullptr : &class_map,
                                             table.Resolver()),
                     c.expected);
  }
}

TEST(ReadStructureAttributes, ReadsAttributeStreamsAndNamespaceOwners) {
  ObjectTable table;
  const Object stream_dictionary = ParsePdfObject("<< /O /Table /ColSpan 2 >>");
  auto stream = std::make_shared<Stream>();
  // The stream takes a shared copy of the parsed dictionary, so `stream_dictionary` itself is not
  // tied to the object in the table.
  stream->dictionary = std::make_shared<PdfDictionary>(*AsPdfDictionary(&stream_dictionary));
  table.objects[5] = Object::MakeStream(stream);
  // Reached through 6 0 R below. The same kind of dictionary written directly inside the attribute
  // object is refused, so the reference matters.
  table.objects[6] = ParsePdfObject("<< /Type /Namespace /NS (http://example.com/owner) >>");

  // /A leads to a stream, and the attributes are taken from the dictionary of that stream, giving
  // a ColSpan of 2.
  const Object from_stream = ParsePdfObject("<< /A 5 0 R >>");
  ExpectAttributes(ReadStructureAttributes(*AsPdfDictionary(&from_stream), nullptr, table.Resolver()),
                   {.col_span = 2});

  // An NSO owner names a namespace, never "Table": nothing is read from it.
  const Object namespace_owner = ParsePdfObject("<< /A << /O /NSO /NS 6 0 R /RowSpan 2 >> >>");
  // The defaults are expected without a warning: the owner is well formed, but its RowSpan 2 does
  // not belong to the Table owner.
  ExpectAttributes(ReadStructureAttributes(*AsPdfDictionary(&namespace_owner), nullptr, table.Resolver()), {});
  const Object direct_namespace =
      ParsePdfObject("<< /A << /O /NSO /NS << /NS (http://example.com/owner) >> /RowSpan 2 >> >>");
  // Only the form of /NS differs from the case above: a direct dictionary in place of a reference
  // counts as malformed, and RowSpan is again left unread.
  ExpectAttributes(ReadStructureAttributes(*AsPdfDictionary(&direct_namespace), nullptr, table.Resolver()),
                   {.warnings = {kMalformed}});
}

// "<< /O /Artifact >>" costs two lookups (the element and its /O).
std::string ArtifactObjects(int count) {
  // The objects carry an owner that the reader takes no values from, so they use up lookups
  // without changing a result.
  std::string text;
  for (int i = 0; i < count; ++i) text += "<< /O /Artifact >> ";
  return text;
}

TEST(ReadStructureAttributes, EachSourceHas4096Lookups) {
  ObjectTable table;
  // /A itself, 2047 objects and one revision number: exactly 4096 lookups.
  const Object fits = ParsePdfObject("<< /A [" + ArtifactObjects(2047) + "0] >>");
  // The sum is 1 + 2 * 2047 + 1 = 4096. The limit is inclusive, so no warning appears and both
  // kinds of value stay valid.
  ExpectAttributes(ReadStructureAttributes(*AsPdfDictionary(&fits), nullptr, table.Resolver()), {});
  EXPECT_EQ(table.calls, 4096u);

  // One object more needs a 4097th: the direct values are discarded while
  // the class values stay, and neither kind of value can be trusted.
  table.calls = 0;
  // /A and the 2048 filler objects alone need 1 + 2 * 2048 = 4097 lookups, even before the Table
  // object in front is counted. That object is read first, so its 7s show whether values found
  // before the overrun are really dropped.
  const Object over = ParsePdfObject("<< /C /cell /A [<< /O /Table /RowSpan 7 /ColSpan 7 >> " +
                                     ArtifactObjects(2048) + "] >>");
  const Object classes = ParsePdfObject("<< /cell << /O /Table /RowSpan 3 /ColSpan 2 >> >>");
  // The spans come from the class, not from the discarded 7s. Both flags are false because direct
  // attributes outrank classes, and the part that was lost could have replaced any of the class
  // values.
  ExpectAttributes(ReadStructureAttributes(*AsPdfDictionary(&over), &classes, table.Resolver()),
                   {.row_span = 3, .col_span = 2, .spans_valid = false, .list_numbering_valid = false,
                    .warnings = {kLimit}});
  // Six lookups for the class, then the direct read stops at its budget.
  EXPECT_EQ(table.calls, 6u + 4096u);
}

// Here the source of lower rank overruns its budget, so a value set directly can no longer be
// affected by what was lost.
TEST(ReadStructureAttributes, ClassBudgetExceededLeavesDirectValuesTrusted) {
  // Each class name costs four lookups: the name, the class value, its /O
  // and its RowSpan; 1100 of them exceed the budget of the class read.
  std::string names;
  // Repeating one name does not save lookups, so the list needs 1100 * 4 = 4400 of them against a
  // budget of 4096.
  for (int i = 0; i < 1100; ++i) names += "/tall ";
  const Object class_map = ParsePdfObject("<< /tall << /O /Table /RowSpan 9 >> >>");
  struct Case {
    const char* name;
    // The value of /A as written, either one attribute object or an array of them.
    std::string direct;
    Expected expected;
  };
  // A kind of value stays valid when the direct attributes settle it fully. RowSpan 2 alone leaves
  // ColSpan open, so the span flag is false although the row span is known. The RowSpan 9 of the
  // class never shows, since the overrun discards the class values.
  const Case cases[] = {
      {"spans set directly", "<< /O /Table /RowSpan 2 /ColSpan 3 >>",
       {.row_span = 2, .col_span = 3, .list_numbering_valid = false, .warnings = {kLimit}}},
      {"spans and list numbering set directly",
       "[<< /O /Table /RowSpan 2 /ColSpan 3 >> << /O /List /ListNumbering /Circle >>]",
       {.row_span = 2, .col_span = 3, .list_numbering = "Circle", .warnings = {kLimit}}},
      {"only one span set directly", "<< /O /Table /RowSpan 2 >>",
       {.row_span = 2, .spans_valid = false, .list_numbering_valid = false, .warnings = {kLimit}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh table for each case; it stays empty because the elements and the class map hold only
    // direct objects.
    ObjectTable table;
    const Object element = ParsePdfObject("<< /C [" + names + "] /A " + c.direct + " >>");
    ExpectAttributes(ReadStructureAttributes(*AsPdfDictionary(&element), &class_map, table.Resolver()), c.expected);
  }
}

}  // namespace
}  // namespace nxpdf::pdf
