/*
 * Checks how form XObjects, marked-content property lists and page resource dictionaries are read
 * into the records that content interpretation uses. Each test writes a small document in memory
 * and calls a reader, for forms with a nesting depth and the set of objects on the current path. A
 * fault in the form asked for comes back as an error, while a fault in something it names becomes
 * a line in document.warnings and the outer record stays. Forms and resource dictionaries are
 * cached on the document, so the tests compare pointers as well as contents. The functions in
 * document.resource_readers are replaced before the read that should use them.
 */
#include "pdf/form_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/marked_content.h"
#include "pdf/resource_readers.h"
#include "support/resource_fixture.h"

namespace nxpdf::pdf {
namespace {

using test::OpenResourceFixture;
using test::Plain;
using test::Ref;
using test::StreamObject;

// Loads a form as a top-level one: depth 0 and an empty path, so no outer form can cause a cycle.
// The name Fm0 is what shows up in the warnings expected below.
core::Result<std::shared_ptr<FormResource>> Build(Document& document, std::uint32_t number) {
  std::set<std::uint32_t> path;
  return LoadFormResource(document, Ref(number), "Fm0", 0, path);
}

TEST(FormResource, BuilderChecksAndGeometry) {
  struct Case {
    std::string entries;
    int code;  // -1: built
    std::string message;
  };
  // A Matrix or BBox that is too short or holds something other than a number is refused. The last
  // row is accepted: the seventh Matrix number is ignored, and the corners 100 200 0 0 are put in
  // order as 0 0 100 200.
  const std::vector<Case> cases = {
      {"/Subtype /Image /Width 1 /Height 1", core::Unsupported, "XObject is not a Form"},
      {"/Type /XObject", core::Unsupported, "XObject is not a Form"},
      {"/Subtype /Form /Matrix [1 0 0 1 0]", core::MalformedPdf, "Form XObject has an invalid Matrix"},
      {"/Subtype /Form /Matrix [1 0 0 1 0 (x)]", core::MalformedPdf, "Form XObject Matrix contains an invalid number"},
      {"/Subtype /Form /BBox [0 0 1]", core::MalformedPdf, "Form XObject has an invalid BBox"},
      {"/Subtype /Form /BBox [0 0 1 /x]", core::MalformedPdf, "Form XObject BBox contains an invalid number"},
      {"/Subtype /Form /Matrix [2 0 0 3 4 5 7] /BBox [100 200 0 0]", -1, ""},
  };
  for (const Case& c : cases) {
    // Each row gets its own document, because the forms all use object 4 and a shared form cache
    // could return an earlier one.
    Document document = OpenResourceFixture({StreamObject(4, c.entries, "0 0 m")});
    auto built = Build(document, 4);
    if (c.code < 0) {
      ASSERT_TRUE(built) << built.message();
      EXPECT_EQ((*built)->matrix, (std::array<double, 6>{2, 0, 0, 3, 4, 5}));
      EXPECT_EQ((*built)->bbox, (std::array<double, 4>{0, 0, 100, 200}));
      EXPECT_TRUE((*built)->has_bbox);
      EXPECT_EQ(std::string((*built)->content.begin(), (*built)->content.end()), "0 0 m");
      // None of the rows has a /Resources entry, so the form falls back on the resources of
      // whoever draws it.
      EXPECT_TRUE((*built)->uses_caller_resources);
    } else {
      ASSERT_FALSE(built) << c.entries;
      EXPECT_EQ(built.code(), c.code) << c.entries;
      EXPECT_EQ(built.message(), c.message);
    }
  }
  // The subtype is right but the object is a bare dictionary with no stream data, which is
  // reported before anything else can be read from it.
  Document document = OpenResourceFixture({Plain(4, "<< /Subtype /Form >>")});
  auto not_stream = Build(document, 4);
  ASSERT_FALSE(not_stream);
  EXPECT_EQ(not_stream.code(), core::MalformedPdf);
  EXPECT_EQ(not_stream.message(), "Form XObject does not resolve to a stream");
}

TEST(FormResource, GroupFlagsNeedTrueBooleans) {
  Document document = OpenResourceFixture(
      {StreamObject(4, "/Subtype /Form /BBox [0 0 0 0] /Group << /S /Transparency /I 1 /K true >>", "")});
  auto built = Build(document, 4);
  ASSERT_TRUE(built) << built.message();
  EXPECT_TRUE((*built)->transparency_group);
  // /I holds the integer 1, which does not count as true; /K holds a real boolean. The flags are
  // independent of each other.
  EXPECT_FALSE((*built)->isolated);
  EXPECT_TRUE((*built)->knockout);
  // A box of four zeros is still a box, so has_bbox has to be asked; the numbers alone do not tell
  // a missing entry from an empty one.
  EXPECT_TRUE((*built)->has_bbox);
}

TEST(FormResource, HiddenFormIsNeitherDecodedNorRead) {
  // A broken filter and resources that would warn: neither is touched.
  Document document = OpenResourceFixture(
      {StreamObject(4,
                    "/Subtype /Form /OC 5 0 R /Filter /FlateDecode /Group << /S /Transparency >> "
                    "/Resources << /XObject << /X 6 0 R >> >>",
                    "not deflate"),
       Plain(5, "<< /Type /OCG /Name (hidden) >>"), StreamObject(6, "/Subtype /Form /Matrix [1]", "")});
  // Has to be set before Build, which asks it about /OC. It hides object 5 and treats a direct
  // object, where AsPdfReference gives null, as visible.
  document.resource_readers.is_optional_content_visible = [](Document&, const Object& oc) {
    const ObjectReference* reference = AsPdfReference(&oc);
    return reference == nullptr || reference->object_number != 5;
  };
  auto built = Build(document, 4);
  ASSERT_TRUE(built) << built.message();
  EXPECT_FALSE((*built)->visible);
  EXPECT_TRUE((*built)->content.empty());
  // The group and resource entries are present in the file, yet the record keeps its defaults
  // because reading stops once the form is found hidden. Form 6, with its one-number Matrix, would
  // have left a warning.
  EXPECT_FALSE((*built)->transparency_group);
  EXPECT_TRUE((*built)->uses_caller_resources);
  EXPECT_TRUE((*built)->resources.forms.empty());
  EXPECT_TRUE(document.warnings.empty());
}

TEST(FormResource, FormThatNamesItselfKeepsTheOuterForm) {
  Document document = OpenResourceFixture(
      {StreamObject(4, "/Subtype /Form /Resources << /XObject << /Me 4 0 R >> >>", "q Q"),
       Plain(5, "<< /XObject << /Fm0 4 0 R /Twice 4 0 R /Im 6 0 R >> >>"),
       StreamObject(6, "/Subtype /Image /Width 1 /Height 1", "x")});
  ContentResources out;
  std::set<std::uint32_t> path;
  // The caller owns the path and passes it in. A form is on it just while it is being built, which
  // is how /Me, met inside form 4, is recognised as a cycle.
  ASSERT_TRUE(ReadFormXObjectResources(document, Ref(5), out, 0, path));
  ASSERT_EQ(out.forms.size(), 2u);  // the image is passed over silently
  EXPECT_EQ(out.forms.at("Fm0"), out.forms.at("Twice"));  // side by side: no cycle, one shared record
  // The form has a /Resources entry of its own, so this is false even though its one member was
  // skipped and nothing is left in it.
  EXPECT_FALSE(out.forms.at("Fm0")->uses_caller_resources);
  EXPECT_TRUE(out.forms.at("Fm0")->resources.forms.empty());
  // The path is empty again at the end. If form 4 had stayed on it, the second name for the same
  // form would have been taken for a cycle.
  EXPECT_TRUE(path.empty());
  const std::string cycle = "Skipping PDF Form XObject /Me: Cycle detected in PDF Form XObject resources";
  // Form 4 is named twice but built once, so the warning about /Me appears a single time.
  EXPECT_EQ(document.warnings, (std::vector<std::string>{cycle}));
}

// Form k names form k + 1 twice. Rebuilding a form per path through it
// would take 2^40 builds; each form is built once and shared.
TEST(FormResource, SharedNestedFormsAreBuiltOnce) {
  std::vector<test::FixtureObject> objects;
  constexpr std::uint32_t kLevels = 40;
  for (std::uint32_t k = 0; k < kLevels; ++k) {
    const std::string next = std::to_string(11 + k) + " 0 R";
    // The last form has no resources, which ends the chain. Every other one names its successor
    // under both /A and /B.
    objects.push_back(StreamObject(10 + k, k + 1 < kLevels
                                               ? "/Subtype /Form /Resources << /XObject << /A " + next + " /B " + next + " >> >>"
                                               : std::string("/Subtype /Form"),
                                   "q Q"));
  }
  Document document = OpenResourceFixture(objects);
  auto top = Build(document, 10);
  ASSERT_TRUE(top) << top.message();
  const FormResource* form = top->get();
  // Counting starts at 1 for the top form, so 40 forms joined by 39 links give 40. The pointer
  // comparison in the loop shows that /A and /B share one record at each level.
  std::uint32_t levels = 1;
  while (!form->resources.forms.empty()) {
    ASSERT_EQ(form->resources.forms.at("A"), form->resources.forms.at("B"));
    form = form->resources.forms.at("A").get();
    ++levels;
  }
  EXPECT_EQ(levels, kLevels);
  EXPECT_EQ(document.form_cache.size(), kLevels);  // each form built once
  EXPECT_TRUE(document.warnings.empty());
}

TEST(FormResource, NestingStopsBelowTheDeepestForm) {
  // Forms 10, 11, ... each name the next; form 10 + d is built at depth d.
  std::vector<test::FixtureObject> objects;
  // Objects 10 to 140 would reach depth 130. That is more than the limit allows, so the limit ends
  // the walk and not a lack of forms.
  for (std::uint32_t k = 0; k < 131; ++k) {
    objects.push_back(StreamObject(10 + k, "/Subtype /Form /Resources << /XObject << /X " + std::to_string(11 + k) +
                                               " 0 R >> >>", ""));
  }
  Document document = OpenResourceFixture(objects);
  auto top = Build(document, 10);
  ASSERT_TRUE(top) << top.message();
  const FormResource* form = top->get();
  std::size_t depth = 0;
  while (form->resources.forms.count("X") != 0) {
    form = form->resources.forms.at("X").get();
    ++depth;
  }
  // The count of links followed from form 10 at depth 0 makes object 138 the last form built. It
  // is kept, with no nested resources.
  EXPECT_EQ(depth, 128u);
  // The deepest form's resources are read at depth 129: every nesting
  // reader refuses them, whether or not the dictionary has its key.
  EXPECT_EQ(document.warnings,
            (std::vector<std::string>{
                "Unable to read graphics states for PDF Form /X: PDF graphics-state resource nesting exceeds the limit",
                "Unable to read nested PDF Forms for /X: PDF Form XObject nesting exceeds the limit",
                "Unable to read patterns for PDF Form /X: PDF Pattern resource nesting exceeds the limit",
                "Unable to read Type3 fonts for PDF Form /X: PDF Type3 font resource nesting exceeds the limit"}));

  std::set<std::uint32_t> path;
  ContentResources out;
  // Called directly at depth 129, the reader returns the error itself. The warnings above arise
  // because an outer form was there to catch it.
  auto too_deep = ReadFormXObjectResources(document, Ref(10), out, 129, path);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.code(), core::LimitExceeded);
}

// Has the signature of a resource reader and fails without touching the output, so a test can make
// one reader fail at will.
core::Result<void> FailingReader(Document&, const Object&, ContentResources&) {
  return core::MakeErrorResult(core::MalformedPdf, "reader failed");
}

TEST(FormResource, FailingReaderBecomesAWarningAndTheFormStays) {
  Document document = OpenResourceFixture(
      {StreamObject(4, "/Subtype /Form /Resources << /Font << /F1 5 0 R >> /XObject 7 >>", "BT ET"),
       Plain(5, "<< /Type /Font >>")});
  // Replaces just the font reader, leaving the others at work on the same dictionary.
  document.resource_readers.read_fonts = FailingReader;
  auto built = Build(document, 4);
  ASSERT_TRUE(built) << built.message();
  // One failing reader does not stop the next. The first line comes from the replaced font reader,
  // the other two from /XObject being the integer 7 where a dictionary is expected.
  EXPECT_EQ(document.warnings,
            (std::vector<std::string>{"Unable to read resources for PDF Form /Fm0: reader failed",
                                      "Unable to read resources for PDF Form /Fm0: Expected a PDF dictionary",
                                      "Unable to read nested PDF Forms for /Fm0: Expected a PDF dictionary"}));
}

TEST(MarkedContentProperties, StoresWhatTheInterpreterNeeds) {
  Document document = OpenResourceFixture(
      {Plain(4,
             "<< /Properties << /A << /ActualText (abc) >> /B << /MCID 3 >> /C 6 0 R /D 5 /E << /Alt <FEFF00E9> >> >> >>"),
       Plain(6, "<< /Type /OCG /Name (hidden) >>")});
  // Hides whatever is given by reference and shows direct dictionaries, so of the five entries /C
  // alone is hidden.
  document.resource_readers.is_optional_content_visible = [](Document&, const Object& oc) {
    return AsPdfReference(&oc) == nullptr;
  };
  ContentResources out;
  ASSERT_TRUE(ReadMarkedContentProperties(document, Ref(4), out));
  // A and E are stored for their text and C because it is hidden. B holds nothing but an MCID, and
  // D is a number; both are left out without failing the call.
  ASSERT_EQ(out.marked_content.size(), 3u);
  EXPECT_EQ(out.marked_content.at("A").actual_text, std::optional<std::string>("abc"));
  EXPECT_TRUE(out.marked_content.at("A").visible);
  EXPECT_FALSE(out.marked_content.at("C").visible);
  EXPECT_FALSE(out.marked_content.at("C").actual_text.has_value());
  // The bytes FE FF mark UTF-16 with the high byte first, so 00E9 is U+00E9, stored as the UTF-8
  // bytes C3 A9.
  EXPECT_EQ(out.marked_content.at("E").alt, std::optional<std::string>("\xC3\xA9"));
}

TEST(MarkedContentProperties, LimitCountsStoredLists) {
  Document document({}, test::kTestStreamLimit);
  // Builds the resources as direct objects, so the empty document above is enough. With with_text
  // false the lists are empty dictionaries, which leave nothing to store.
  auto make = [](std::size_t count, bool with_text) {
    PdfDictionary lists;
    for (std::size_t i = 0; i < count; ++i) {
      PdfDictionary list;
      if (with_text) list.emplace("ActualText", Object::MakeString("t"));
      lists.emplace("P" + std::to_string(i), Object::MakeDictionary(std::move(list)));
    }
    PdfDictionary resources;
    resources.emplace("Properties", Object::MakeDictionary(std::move(lists)));
    return Object::MakeDictionary(std::move(resources));
  };
  ContentResources full;
  // The 100001st list with text breaks the limit, and the 100000 before it stay in the output, so
  // a failed call does not leave it empty.
  auto over = ReadMarkedContentProperties(document, make(100001, true), full);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.code(), core::LimitExceeded);
  EXPECT_EQ(over.message(), "PDF marked-content property resources exceed the limit");
  EXPECT_EQ(full.marked_content.size(), 100000u);
  ContentResources plain;
  // The same number of empty lists passes: what counts is how many are stored, not how many the
  // dictionary names.
  EXPECT_TRUE(ReadMarkedContentProperties(document, make(100001, false), plain));
  EXPECT_TRUE(plain.marked_content.empty());
}

TEST(PageResources, SharedDictionaryIsReadOncePerDocument) {
  test::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
  // Pages 3 to 5 point to the same resource object 6. That dictionary holds one good form and one
  // whose Matrix has two numbers.
  for (int page = 3; page <= 5; ++page) {
    writer.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 6 0 R >>");
  }
  writer.Object(6, "<< /XObject << /Fm0 7 0 R /Bad 8 0 R >> >>");
  writer.Stream(7, "/Subtype /Form", "0 0 m");
  writer.Stream(8, "/Subtype /Form /Matrix [1 2]", "");
  writer.EndRevision();
  auto opened = test::OpenTestDocument(writer.Bytes());
  ASSERT_TRUE(opened) << opened.message();
  Document& document = opened.value();
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  ASSERT_EQ(pages->size(), 3u);
  const FormResource* first = (*pages)[0].resources.forms.at("Fm0").get();
  // Equal addresses prove that the pages share one record; equal contents could also come from
  // three separate builds.
  for (const PageInput& page : *pages) EXPECT_EQ(page.resources.forms.at("Fm0").get(), first);
  // A second reading of object 6 would repeat the warning, so a single line also shows that the
  // dictionary was read once.
  EXPECT_EQ(document.warnings,
            (std::vector<std::string>{"Skipping PDF Form XObject /Bad: Form XObject has an invalid Matrix"}));
  // The cache has one entry for the one dictionary, however many pages refer to it.
  EXPECT_EQ(document.resource_dictionary_cache.size(), 1u);
}

}  // namespace
}  // namespace nxpdf::pdf
