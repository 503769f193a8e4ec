// Descriptions of Screen annotation Rendition actions over a fake object
// store: the action checks (/OP, /JS, /AN), the rendition tree with its
// cycle guard and limits, the clip data with embedded media under a byte
// budget, the alternate-text rule, the play, screen and clip-section
// parameters, and numbers written the same under a decimal-comma locale.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/media_actions.h"
#include "support/decimal_comma_locale.h"
#include "support/pdf_objects.h"

namespace nxpdf::pdf {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Objects by number (generation 0). Object 5 is the Screen annotation the
// actions belong to.
class FakeDocument {
 public:
  // Object 5 is always there because Play() names it in /AN and Limits() gives it as the
  // annotation that owns the action. Without it those actions would count as invalid.
  FakeDocument() { Add(5, "<< /Type /Annot /Subtype /Screen >>"); }

  // Adding a number again replaces the earlier object.
  void Add(std::uint32_t number, const std::string& text) { objects_[{number, 0}] = test::ParsePdfObject(text); }
  // Stores a stream of `size` equal bytes, since the tests look at the length and not at the
  // content. The dictionary text must parse to a dictionary, as the result is dereferenced
  // unchecked. It is copied because Parsed() reuses its storage on the next call.
  void AddStream(std::uint32_t number, const std::string& dictionary, std::size_t size) {
    auto stream = std::make_shared<Stream>();
    stream->dictionary = std::make_shared<PdfDictionary>(*AsPdfDictionary(&Parsed(dictionary)));
    stream->data.assign(size, 0x5A);
    objects_[{number, 0}] = Object::MakeStream(std::move(stream));
  }
  // Makes a reference to this number fail with the given code. The resolver looks here first, so
  // the object need not be added.
  void Fail(std::uint32_t number, core::ErrorCode code) { failures_[{number, 0}] = code; }

  // Follows references until it reaches a direct object. The pointer it returns goes into
  // `objects_` or is the caller's own argument, so nothing is copied, and it is usable as long as
  // that object stays in place. The lambda holds `this`, so the document must outlive it.
  ObjectResolver Resolver() const {
    return [this](const Object& object) -> core::Result<const Object*> {
      const Object* current = &object;
      while (const ObjectReference* reference = AsPdfReference(current)) {
        if (auto failure = failures_.find(*reference); failure != failures_.end()) {
          return core::Result<const Object*>::Error(failure->second, "cannot load");
        }
        auto found = objects_.find(*reference);
        // A reference to a number that was not added counts as malformed, which is how the cases
        // with data that cannot be loaded get their error.
        if (found == objects_.end()) return core::Result<const Object*>::Error(core::MalformedPdf, "no object");
        current = &found->second;
      }
      return core::Result<const Object*>::Value(current);
    };
  }

  // Reads /EF /F of a file specification like the page's embedded-file
  // reader: the stream's bytes, "payload.bin", the stream's /Subtype as
  // media type and "from the payload" as description; code 6 beyond the
  // budget unless `ignoreBudget` (a reader that breaks its promise).
  ScreenEmbeddedMediaReader MediaReader() {
    return [this](const Object& file_specification, std::uint64_t budget) {
      using R = core::Result<ScreenEmbeddedMediaPayload>;
      // The budget is noted before anything can fail, so refused calls appear in the list too and
      // a test can check what was offered to them.
      budgets.push_back(budget);
      const ObjectResolver resolve = Resolver();
      // A missing key and a failed load both become null, so the steps below can be chained and
      // end in a single error.
      const auto lookup = [&](const Object* object) -> const Object* {
        if (object == nullptr) return nullptr;
        auto resolved = resolve(*object);
        return resolved ? *resolved : nullptr;
      };
      const PdfDictionary* dictionary = AsPdfDictionary(lookup(&file_specification));
      const PdfDictionary* ef = dictionary ? AsPdfDictionary(lookup(FindPdfDictionaryValue(*dictionary, "EF"))) : nullptr;
      const Stream* stream = ef ? AsPdfStream(lookup(FindPdfDictionaryValue(*ef, "F"))) : nullptr;
      if (stream == nullptr) return R::Error(core::MalformedPdf, "no embedded file");
      // With `ignoreBudget` set the oversized bytes are returned as a success, which leaves the
      // caller to notice that they exceed what it offered.
      if (stream->data.size() > budget && !ignoreBudget) return R::Error(core::LimitExceeded, "over budget");
      ScreenEmbeddedMediaPayload payload;
      payload.bytes = stream->data;
      payload.file_name = "payload.bin";
      const std::string* subtype = AsPdfName(FindPdfDictionaryValue(*stream->dictionary, "Subtype"));
      payload.media_type = subtype ? *subtype : "";
      payload.description = "from the payload";
      return R::Value(std::move(payload));
    };
  }

  std::vector<std::uint64_t> budgets;
  bool ignoreBudget = false;

 private:
  // Keeps the parsed object in a member so that its address stays valid after the return. The next
  // call overwrites it, so a caller has to finish with one result before asking for another.
  const Object& Parsed(const std::string& text) {
    scratch_ = test::ParsePdfObject(text);
    return scratch_;
  }
  std::map<ObjectReference, Object> objects_;
  std::map<ObjectReference, core::ErrorCode> failures_;
  Object scratch_;
};

// Sets a budget of 1,048,576 bytes, far above the clips of 10 or 100 bytes used here, and object 5
// as the owner. The limits on text, depth and count keep their defaults, and tests that need
// others change the returned copy.
MediaActionLimits Limits() {
  MediaActionLimits limits;
  limits.mediaByteBudget = 1 << 20;
  limits.ownAnnotation = ObjectReference{5, 0};
  return limits;
}

// Parses the action text and describes it with callbacks bound to `document`. The document is not
// const because the reader records the budgets it is offered.
MediaActionDescription Describe(FakeDocument& document, const std::string& action,
                                const MediaActionLimits& limits = Limits()) {
  const MediaActionCallbacks callbacks{document.Resolver(), document.MediaReader()};
  return DescribeMediaActions(test::ParsePdfObject(action), limits, callbacks);
}

// A play action on annotation 5 with the given rendition.
std::string Play(const std::string& rendition) { return "<< /S /Rendition /OP 0 /AN 5 0 R /R " + rendition + " >>"; }

// Turns the fields into plain pairs, so that one comparison covers labels, values and their order.
Fields FieldsOf(const MediaActionDescription& d) {
  Fields out;
  for (const MediaTextField& f : d.fields) out.emplace_back(f.label, f.value);
  return out;
}

// The fields after the "Operation: " line of Play().
Fields Details(const MediaActionDescription& d) {
  // Removes the first field without looking at its label, so it suits actions whose first line is
  // the operation, as with Play().
  Fields all = FieldsOf(d);
  EXPECT_FALSE(all.empty());
  // EXPECT_FALSE does not leave the function, and erasing from an empty vector is undefined, so
  // the check is needed again here.
  if (!all.empty()) all.erase(all.begin());
  return all;
}

// The cases fill this by position: {true, true, false, false} is a Rendition action that is
// invalid, with no limit reached and no script.
struct Flags {
  bool isRendition, invalid, limitReached, hasJavaScript;
};

void ExpectFlags(const MediaActionDescription& d, Flags want) {
  EXPECT_EQ(d.isRendition, want.isRendition);
  EXPECT_EQ(d.invalid, want.invalid);
  EXPECT_EQ(d.limitReached, want.limitReached);
  EXPECT_EQ(d.hasJavaScript, want.hasJavaScript);
}

struct ActionCase {
  const char* name;
  std::string action;
  // Empty means that the caller does not know which annotation the action belongs to. A reference
  // in /AN to a Screen annotation is then accepted whatever its number.
  std::optional<ObjectReference> own;
  Flags flags;
  // Empty when /OP is missing or unusable, for instance 7 or the real number 3.0.
  std::optional<std::int64_t> operation;
  Fields fields;
};

// Covers the checks made on the action itself. Operations 0 and 4 need /R while 1, 2 and 3 do
// without. /AN has to be a reference to a Screen annotation, and to the owner if that is known. A
// script makes a missing or unknown /OP acceptable.
TEST(DescribeMediaActions, OperationScriptAndAnnotationChecks) {
  const std::string play_rendition = "<< /S /MR /N (Clip) /P << >> >>";
  const std::optional<ObjectReference> own = ObjectReference{5, 0};
  const std::pair<std::string, std::string> js = {"JavaScript action: ", "present but not executed"};
  // Problems do not wipe out what was already learned. A missing /R or a wrong /AN sets the
  // invalid flag but keeps the operation and its line, and a script of the wrong type is still
  // reported as present. An action that cannot be loaded is different: its kind is unknown, so
  // isRendition stays false.
  const std::vector<ActionCase> cases = {
      {"a URI action is not described", "<< /S /URI /URI (http://example.com/a.mp4) >>", own,
       {false, false, false, false}, std::nullopt, {}},
      {"play without /R", "<< /S /Rendition /OP 0 /AN 5 0 R >>", own, {true, true, false, false}, 0,
       {{"Operation: ", "play and replace"}}},
      {"play or resume without /R", "<< /S /Rendition /OP 4 /AN 5 0 R >>", own, {true, true, false, false}, 4,
       {{"Operation: ", "play or resume"}}},
      {"stop needs no rendition", "<< /S /Rendition /OP 1 /AN 5 0 R >>", own, {true, false, false, false}, 1,
       {{"Operation: ", "stop"}}},
      {"play with a rendition", Play(play_rendition), own, {true, false, false, false}, 0,
       {{"Operation: ", "play and replace"}, {"Rendition: ", "Clip"}}},
      {"script with /OP 7: only the script line", "<< /S /Rendition /OP 7 /JS (app.alert(1)) >>", own,
       {true, false, false, true}, std::nullopt, {js}},
      {"script without /OP", "<< /S /Rendition /JS 9 0 R >>", own, {true, false, false, true}, std::nullopt, {js}},
      {"script and a valid operation", "<< /S /Rendition /OP 2 /AN 5 0 R /JS (x) >>", own,
       {true, false, false, true}, 2, {{"Operation: ", "pause"}, js}},
      {"script that is neither string nor stream", "<< /S /Rendition /JS 12 >>", own, {true, true, false, true},
       std::nullopt, {js}},
      {"no operation and no script", "<< /S /Rendition /R << /S /MR /P << >> >> >>", own,
       {true, true, false, false}, std::nullopt, {}},
      {"operation given as a real", "<< /S /Rendition /OP 3.0 /AN 5 0 R >>", own, {true, true, false, false},
       std::nullopt, {}},
      {"/AN as a direct dictionary", "<< /S /Rendition /OP 3 /AN << /Subtype /Screen >> >>", own,
       {true, true, false, false}, 3, {{"Operation: ", "resume"}}},
      {"/AN naming another Screen annotation", "<< /S /Rendition /OP 3 /AN 6 0 R >>", own,
       {true, true, false, false}, 3, {{"Operation: ", "resume"}}},
      {"/AN of a Screen annotation when no own reference is known", "<< /S /Rendition /OP 3 /AN 6 0 R >>",
       std::nullopt, {true, false, false, false}, 3, {{"Operation: ", "resume"}}},
      {"/AN naming a Link annotation", "<< /S /Rendition /OP 3 /AN 7 0 R >>", std::nullopt,
       {true, true, false, false}, 3, {{"Operation: ", "resume"}}},
      {"/AN missing", "<< /S /Rendition /OP 3 >>", own, {true, true, false, false}, 3, {{"Operation: ", "resume"}}},
      {"an action that cannot be loaded for a limit", "8 0 R", own, {false, true, true, false}, std::nullopt, {}},
      {"an action by reference", "10 0 R", own, {true, false, false, false}, 1, {{"Operation: ", "stop"}}},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each case keeps objects and recorded budgets from carrying over.
    FakeDocument document;
    document.Add(6, "<< /Subtype /Screen >>");
    document.Add(7, "<< /Subtype /Link >>");
    // Loading object 8 fails with a limit error, which must set limitReached as well as invalid.
    document.Fail(8, core::LimitExceeded);
    document.Add(9, "(play())");
    document.Add(10, "<< /S /Rendition /OP 1 /AN 5 0 R >>");
    MediaActionLimits limits = Limits();
    // Replaces the default owner, since some cases run without one.
    limits.ownAnnotation = c.own;
    const MediaActionDescription d = Describe(document, c.action, limits);
    ExpectFlags(d, c.flags);
    EXPECT_EQ(d.operation, c.operation);
    EXPECT_EQ(FieldsOf(d), c.fields);
  }
}

TEST(DescribeMediaActions, UnusableCallbacksOrLimitsDescribeNothing) {
  FakeDocument document;
  const std::string action = Play("<< /S /MR /N (Clip) /P << >> >>");
  // Each round breaks a single callback or limit and leaves the rest usable. The action is a valid
  // one, so the empty result can come from nothing else.
  for (int which = 0; which < 5; ++which) {
    SCOPED_TRACE(which);
    MediaActionLimits limits = Limits();
    MediaActionCallbacks callbacks{document.Resolver(), document.MediaReader()};
    if (which == 0) callbacks.resolver = nullptr;
    if (which == 1) callbacks.readEmbeddedMedia = nullptr;
    if (which == 2) limits.textLimit = 0;
    if (which == 3) limits.maxDepth = 0;
    if (which == 4) limits.maxCount = 0;
    const MediaActionDescription d = DescribeMediaActions(test::ParsePdfObject(action), limits, callbacks);
    // The action is not looked at, hence isRendition is false although /S says Rendition. A limit
    // of zero counts as unusable input, not as a limit that was reached.
    ExpectFlags(d, {false, true, false, false});
    EXPECT_TRUE(d.fields.empty());
  }
}

TEST(DescribeMediaActions, SelectorsCyclesAndNesting) {
  {
    SCOPED_TRACE("a selector that lists itself");
    FakeDocument document;
    // The selector's list starts with itself. The repeated entry is reported as invalid and passed
    // over, and the walk goes on to object 11, so both names appear once.
    document.Add(10, "<< /Type /Rendition /S /SR /N (Choice) /R [10 0 R 11 0 R] >>");
    document.Add(11, "<< /Type /Rendition /S /MR /N (Movie) /C << /S /MCD /D << /Type /Filespec /F (movie.mp4) >> >> >>");
    const MediaActionDescription d = Describe(document, Play("10 0 R"));
    EXPECT_TRUE(d.invalid);
    EXPECT_FALSE(d.limitReached);
    EXPECT_TRUE(d.hasSelector);
    EXPECT_EQ(Details(d), (Fields{{"Rendition: ", "Choice"}, {"Rendition: ", "Movie"}}));
    ASSERT_EQ(d.mediaClips.size(), 1u);
    EXPECT_EQ(d.mediaClips[0].fileName, "movie.mp4");
    EXPECT_TRUE(d.mediaClips[0].referencesExternalFile);
  }
  {
    SCOPED_TRACE("the same rendition twice side by side is no cycle");
    FakeDocument document;
    document.Add(11, "<< /S /MR /N (Movie) /P << >> >>");
    // A rendition is a cycle only while it is still being described further up the same path. Here
    // the first visit has ended when the second starts, so a plain list of objects seen would
    // wrongly refuse it.
    const MediaActionDescription d = Describe(document, Play("<< /S /SR /R [11 0 R 11 0 R] >>"));
    EXPECT_FALSE(d.invalid);
    EXPECT_EQ(Details(d), (Fields{{"Rendition: ", "Movie"}, {"Rendition: ", "Movie"}}));
  }
  {
    SCOPED_TRACE("a clip section whose data is itself");
    FakeDocument document;
    // The section's own data leads back to it. Its name is written once, before the repeated visit
    // is refused.
    document.Add(20, "<< /Type /MediaClip /S /MCS /N (Loop) /D 20 0 R >>");
    const MediaActionDescription d = Describe(document, Play("<< /S /MR /C 20 0 R >>"));
    EXPECT_TRUE(d.invalid);
    EXPECT_TRUE(d.hasClipSection);
    EXPECT_EQ(Details(d), (Fields{{"Media clip section: ", "Loop"}}));
  }
  // Selector i holds selector i + 1; the last holds a media rendition.
  // Depths are counted from the action's rendition at 0.
  for (const int media_depth : {32, 33}) {
    SCOPED_TRACE(media_depth);
    FakeDocument document;
    // For 32 the selectors are objects 100 to 131 at depths 0 to 31, and the media rendition 132
    // sits at depth 32, the deepest one described. With 33 it lies one level too deep.
    for (int i = 0; i < media_depth; ++i) {
      document.Add(100 + i, "<< /S /SR /R [" + std::to_string(101 + i) + " 0 R] >>");
    }
    document.Add(100 + media_depth, "<< /S /MR /N (Deepest) /P << >> >>");
    const MediaActionDescription d = Describe(document, Play("100 0 R"));
    EXPECT_EQ(d.limitReached, media_depth == 33);
    // Nesting that goes too deep raises limitReached alone, since the rendition tree itself is
    // well formed.
    EXPECT_FALSE(d.invalid);
    const Fields want = media_depth == 32 ? Fields{{"Rendition: ", "Deepest"}} : Fields{};
    EXPECT_EQ(Details(d), want);
  }
}

// Visits are counted across the whole tree, selectors included, and going over the count keeps the
// alternatives already described.
TEST(DescribeMediaActions, SelectorAlternativesWithinTheVisitCount) {
  // The selector is visit 1, so 255 alternatives are left of the 256.
  struct Case {
    int alternatives;
    std::size_t described;
    bool limit;
  };
  // With 255 alternatives the visits come to 1 + 255 = 256 and fit exactly. One more sets the
  // flag, and 300 give the same 255 descriptions as 256 do.
  for (const Case c : {Case{255, 255, false}, Case{256, 255, true}, Case{300, 255, true}}) {
    SCOPED_TRACE(c.alternatives);
    FakeDocument document;
    std::string list;
    for (int i = 0; i < c.alternatives; ++i) list += "<< /S /MR /N (Alt " + std::to_string(i) + ") /P << >> >> ";
    const MediaActionDescription d = Describe(document, Play("<< /S /SR /R [" + list + "] >>"));
    EXPECT_EQ(d.limitReached, c.limit);
    EXPECT_FALSE(d.invalid);
    const Fields fields = Details(d);
    ASSERT_EQ(fields.size(), c.described);
    // The names count from 0, so the 255th is Alt 254. This shows that the first ones are kept in
    // list order.
    EXPECT_EQ(fields.back().second, "Alt 254");
  }
}

TEST(DescribeMediaActions, FieldCountAndTextLimits) {
  // Each media rendition gives 15 fields: its name, five play fields for
  // each of MH and BE, two screen fields for each. With the operation line,
  // 17 renditions make the 256 allowed; an 18th loses all of its fields.
  const std::string criteria = "<< /V 10 /C true /A false /RC 1 /F 0 >>";
  const std::string screen = "<< /W 0 /O 1 >>";
  // 1 + 17 x 15 = 256 fills the limit exactly, which is why the flag stays clear for 17 and is set
  // for 18.
  for (const int renditions : {17, 18}) {
    SCOPED_TRACE(renditions);
    FakeDocument document;
    // The list repeats a reference to this one object, which is allowed because the visits follow
    // one another.
    document.Add(30, "<< /S /MR /N (R) /P << /MH " + criteria + " /BE " + criteria + " >> /SP << /MH " + screen +
                         " /BE " + screen + " >> >>");
    std::string list;
    for (int i = 0; i < renditions; ++i) list += "30 0 R ";
    const MediaActionDescription d = Describe(document, Play("<< /S /SR /R [" + list + "] >>"));
    EXPECT_EQ(d.limitReached, renditions == 18);
    // Both rounds end with the same number, as the 18th rendition adds nothing, not even its name.
    ASSERT_EQ(d.fields.size(), 256u);
    // Field 0 is the operation. The first rendition then takes 1 to 15: its name at 1, play
    // parameters at 2 to 6 and 7 to 11, screen parameters at 12 to 13 and 14 to 15. The next name
    // follows at 16.
    EXPECT_EQ(d.fields[1].label, "Rendition: ");
    EXPECT_EQ(d.fields[2].label, "Must honor volume: ");
    EXPECT_EQ(d.fields[7].label, "Best effort volume: ");
    EXPECT_EQ(d.fields[12].label, "Must honor play window: ");
    EXPECT_EQ(d.fields[16].label, "Rendition: ");
    // The 17th rendition starts at 1 + 16 x 15 = 241 and ends at 255, so the last label is the
    // last one of a complete group.
    EXPECT_EQ(d.fields.back().label, "Best effort window opacity: ");
  }
  {
    SCOPED_TRACE("text limit");
    FakeDocument document;
    MediaActionLimits limits = Limits();
    limits.textLimit = 16;  // "play and replace" is 16 bytes
    // A name over the limit is not read; a value under a label over the
    // limit is dropped with limitReached; an empty name adds nothing.
    const MediaActionDescription d = Describe(
        document,
        Play("<< /S /SR /R [<< /S /MR /N (0123456789abcdefg) /P << >> >> << /S /MR /N (0123456789abcdef) /P << >> >>"
             " << /S /MR /N () /P << /MH << /V 1 >> >> >>] >>"),
        limits);
    EXPECT_TRUE(d.limitReached);  // "Must honor volume: " is 19 bytes
    EXPECT_FALSE(d.invalid);
    // Label and value are measured separately. "Operation: " has 11 bytes and its value 16, which
    // is 27 together, and the field is still accepted. The 16-byte name fits exactly, the 17-byte
    // one does not.
    EXPECT_EQ(FieldsOf(d), (Fields{{"Operation: ", "play and replace"}, {"Rendition: ", "0123456789abcdef"}}));
  }
}

// Two renditions share clip 40 by reference. The second use must not add another entry, or the
// same media would be listed twice.
TEST(DescribeMediaActions, ClipDataIsRecordedOnce) {
  FakeDocument document;
  document.Add(40, "<< /Type /MediaClip /S /MCD /N (Intro) /D << /Type /Filespec /UF (intro.mp4) >> >>");
  const MediaActionDescription d =
      Describe(document, Play("<< /S /SR /R [<< /S /MR /C 40 0 R >> << /S /MR /C 40 0 R >>] >>"));
  EXPECT_FALSE(d.invalid);
  ASSERT_EQ(d.mediaClips.size(), 1u);
  EXPECT_EQ(d.mediaClips[0].name, "Intro");
  EXPECT_EQ(d.mediaClips[0].fileName, "intro.mp4");
  EXPECT_TRUE(d.mediaClips[0].referencesExternalFile);
  // The file specification has no /EF, so the clip points outside the document and nothing is
  // embedded.
  EXPECT_FALSE(d.mediaClips[0].hasEmbeddedFileEntry);
}

// The budget is shared by the clips of one action: the bytes taken by the first are subtracted
// before the reader is asked for the second.
TEST(DescribeMediaActions, EmbeddedMediaWithinTheBudget) {
  // Two embedded clips of 100 bytes each.
  const auto build = [](FakeDocument& document) {
    // In a PDF name #2F stands for a slash, so the media type reads video/mp4.
    document.AddStream(50, "<< /Type /EmbeddedFile /Subtype /video#2Fmp4 >>", 100);
    document.AddStream(51, "<< /Type /EmbeddedFile /Subtype /audio#2Fmpeg >>", 100);
    document.Add(41, "<< /S /MCD /N (First) /D << /Type /Filespec /UF (first.mp4) /EF << /F 50 0 R >> >> >>");
    document.Add(42,
                 "<< /S /MCD /N (Second) /CT (audio/x-mine) /D << /Type /Filespec /F (second.mp3) /Desc (Song)"
                 " /EF << /F 51 0 R >> >> >>");
  };
  const std::string action = Play("<< /S /SR /R [<< /S /MR /C 41 0 R >> << /S /MR /C 42 0 R >>] >>");
  struct Case {
    const char* name;
    std::uint64_t budget;
    bool ignore_budget;
    std::vector<std::uint64_t> budgets_passed;
    bool second_embedded;
  };
  // With 200 bytes the second clip is offered 200 - 100 = 100 and fits exactly. With 150 it is
  // offered 50, which is too little. In the third case the reader returns 100 bytes all the same,
  // so the size has to be checked again on return.
  for (const Case& c : {Case{"both fit", 200, false, {200, 100}, true},
                        Case{"the second is refused by the reader", 150, false, {150, 50}, false},
                        Case{"the second comes back too large", 150, true, {150, 50}, false}}) {
    SCOPED_TRACE(c.name);
    FakeDocument document;
    build(document);
    document.ignoreBudget = c.ignore_budget;
    MediaActionLimits limits = Limits();
    limits.mediaByteBudget = c.budget;
    const MediaActionDescription d = Describe(document, action, limits);
    EXPECT_EQ(document.budgets, c.budgets_passed);
    // Media left out for lack of budget sets limitReached but does not make the action invalid.
    EXPECT_EQ(d.limitReached, !c.second_embedded);
    EXPECT_FALSE(d.invalid);
    // Both clips are listed even if the second one's bytes were refused, so its names and type are
    // not lost.
    ASSERT_EQ(d.mediaClips.size(), 2u);
    const MediaClipDataInfo& first = d.mediaClips[0];
    ASSERT_TRUE(first.embeddedMedia);
    EXPECT_EQ(first.embeddedMedia->bytes.size(), 100u);
    // The clip's own names win; the payload fills what the clip lacks and
    // then carries the clip's values.
    EXPECT_EQ(first.fileName, "first.mp4");
    // This clip has no /CT, so the type comes from the embedded stream's /Subtype.
    EXPECT_EQ(first.contentType, "video/mp4");
    EXPECT_EQ(first.description, "from the payload");
    // The reader had called the file payload.bin. The name from the file specification replaces it
    // in the payload too, so clip and payload agree.
    EXPECT_EQ(first.embeddedMedia->file_name, "first.mp4");
    EXPECT_EQ(first.embeddedMedia->media_type, "video/mp4");
    EXPECT_EQ(first.embeddedMedia->description, "from the payload");
    const MediaClipDataInfo& second = d.mediaClips[1];
    EXPECT_TRUE(second.hasEmbeddedFileEntry);
    // The /EF entry decides this, not the success of reading it: a clip whose bytes were refused
    // is still an embedded one.
    EXPECT_FALSE(second.referencesExternalFile);
    EXPECT_EQ(second.name, "Second");
    EXPECT_EQ(second.fileName, "second.mp3");
    EXPECT_EQ(second.description, "Song");
    // The clip's /CT goes before the audio/mpeg of the stream.
    EXPECT_EQ(second.contentType, "audio/x-mine");
    EXPECT_EQ(second.embeddedMedia.has_value(), c.second_embedded);
    if (second.embeddedMedia) {
      EXPECT_EQ(second.embeddedMedia->media_type, "audio/x-mine");
    }
  }
  {
    SCOPED_TRACE("no budget at all");
    FakeDocument document;
    build(document);
    MediaActionLimits limits = Limits();
    limits.mediaByteBudget = 0;
    const MediaActionDescription d = Describe(document, action, limits);
    // The reader is asked for both clips even with nothing to spend. A refused clip uses up
    // nothing, so the second offer is 0 as well.
    EXPECT_EQ(document.budgets, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_TRUE(d.limitReached);
    ASSERT_EQ(d.mediaClips.size(), 2u);
    EXPECT_FALSE(d.mediaClips[0].embeddedMedia || d.mediaClips[1].embeddedMedia);
  }
}

struct ClipCase {
  const char* name;
  std::string clip;  // a media clip data dictionary
  // The flag of the whole action, raised by a fault in this clip even when the clip can still be
  // described.
  bool invalid;
  Fields fields;
  // Null for cases where the flag and the fields say enough. The loop tests it before the call.
  std::function<void(const MediaClipDataInfo&)> check;
};

TEST(DescribeMediaActions, ClipDataEntries) {
  // Most faults leave the rest of the clip readable. A content type with a control character or
  // more than 1,024 bytes is dropped, and a file specification without /Type is read anyway. A
  // plain string as /D gives a file name but counts as invalid, and so does a Form XObject that
  // also names a content type.
  const std::vector<ClipCase> cases = {
      {"content type with a tab", "<< /S /MCD /CT (video/\tmp4) /D << /Type /Filespec /F (a.mp4) >> >>", true, {},
       [](const MediaClipDataInfo& c) { EXPECT_EQ(c.contentType, ""); }},
      {"content type of 1025 bytes", "<< /S /MCD /CT (" + std::string(1025, 'a') + ") /D << /Type /Filespec /F (a) >> >>",
       true, {}, [](const MediaClipDataInfo& c) { EXPECT_EQ(c.contentType, ""); }},
      {"content type of 1024 bytes", "<< /S /MCD /CT (" + std::string(1024, 'a') + ") /D << /Type /Filespec /F (a) >> >>",
       false, {}, [](const MediaClipDataInfo& c) { EXPECT_EQ(c.contentType.size(), 1024u); }},
      {"file specification without /Type: still read",
       "<< /S /MCD /D << /UF <FEFF00E9> /F (plain) /Desc (Trailer) /EF << /F 50 0 R >> >> >>", true, {},
       [](const MediaClipDataInfo& c) {
         // /UF is preferred to /F. Its bytes FEFF 00E9 are big-endian UTF-16 for one accented
         // letter, which takes two bytes in UTF-8.
         EXPECT_EQ(c.fileName, "\xC3\xA9");
         // The file specification's /Desc is kept although the payload brings a description of its
         // own.
         EXPECT_EQ(c.description, "Trailer");
         ASSERT_TRUE(c.embeddedMedia);
         EXPECT_EQ(c.embeddedMedia->bytes.size(), 10u);
       }},
      {"file name from /DOS when /UF and /F are empty", "<< /S /MCD /D << /Type /Filespec /UF () /DOS (CLIP.AVI) >> >>",
       false, {}, [](const MediaClipDataInfo& c) { EXPECT_EQ(c.fileName, "CLIP.AVI"); }},
      {"a plain string names an outside file", "<< /S /MCD /D (http://example.com/clip.mp4) >>", true, {},
       [](const MediaClipDataInfo& c) {
         EXPECT_EQ(c.fileName, "http://example.com/clip.mp4");
         EXPECT_TRUE(c.referencesExternalFile);
       }},
      {"a Form XObject", "<< /S /MCD /D 60 0 R >>", false, {},
       [](const MediaClipDataInfo& c) {
         ASSERT_TRUE(c.formXObject);
         // The clip holds the reference to the form and not the loaded stream, so the object
         // number can still be read from it.
         ASSERT_NE(AsPdfReference(&*c.formXObject), nullptr);
         EXPECT_EQ(AsPdfReference(&*c.formXObject)->object_number, 60u);
       }},
      {"a Form XObject that claims a media type", "<< /S /MCD /CT (video/mp4) /D 60 0 R >>", true, {},
       [](const MediaClipDataInfo& c) { EXPECT_TRUE(c.formXObject); }},
      {"a stream that is no form", "<< /S /MCD /D 50 0 R >>", true, {},
       [](const MediaClipDataInfo& c) { EXPECT_FALSE(c.formXObject); }},
      {"no data", "<< /S /MCD /N (Empty) >>", true, {}, [](const MediaClipDataInfo& c) { EXPECT_EQ(c.name, "Empty"); }},
      {"data that cannot be loaded", "<< /S /MCD /D 99 0 R >>", true, {}, nullptr},
      {"data of another type", "<< /S /MCD /D 7 >>", true, {}, nullptr},
      {"temporary-file permission", "<< /S /MCD /P << /Type /MediaPermissions /TF (TEMPACCESS) >> /D (x) >>", true,
       {{"Temporary-file permission: ", "TEMPACCESS"}}, nullptr},
      {"permissions of the wrong type", "<< /S /MCD /P << /Type /Foo >> /D << /Type /Filespec /F (a) >> >>", true,
       {}, nullptr},
      {"permissions that are no dictionary", "<< /S /MCD /P 3 /D << /Type /Filespec /F (a) >> >>", true, {}, nullptr},
      {"clip of the wrong type", "<< /Type /MediaPlayParams /S /MCD /D << /Type /Filespec /F (a) >> >>", true, {},
       [](const MediaClipDataInfo& c) { EXPECT_EQ(c.fileName, "a"); }},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDocument document;
    // Object 50 serves as embedded file and as the stream that is no form. Object 60 is the Form
    // XObject.
    document.AddStream(50, "<< /Type /EmbeddedFile >>", 10);
    document.AddStream(60, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", 4);
    const MediaActionDescription d = Describe(document, Play("<< /S /MR /C " + c.clip + " >>"));
    EXPECT_EQ(d.invalid, c.invalid);
    // Bad entries are a matter of validity here, and even the content type that is one byte too
    // long does not count as a limit.
    EXPECT_FALSE(d.limitReached);
    EXPECT_EQ(Details(d), c.fields);
    // The clip gets its entry whatever is wrong with its data, so a player or export still learns
    // that a clip was there.
    ASSERT_EQ(d.mediaClips.size(), 1u);
    if (c.check) c.check(d.mediaClips[0]);
  }
}

// /Alt is a list of language and text pairs. A pair with an empty language is the default and wins
// wherever it stands, even if its text is empty. Failing that, the first text that is not empty is
// taken.
TEST(DescribeMediaActions, AlternateTextChoice) {
  struct Case {
    const char* name;
    std::string alt;
    std::string text;
    bool invalid;
  };
  // An unusable pair is skipped and the search goes on, so [(en) 5 (de) (Hallo)] gives Hallo and
  // sets invalid. The longest language accepted has 256 bytes. An odd or empty array is refused
  // whole, although (en) (Hello) at its start would make a pair.
  const std::vector<Case> cases = {
      {"a pair without language wins", "[(en) (Hello) () (Default)]", "Default", false},
      {"only an English pair", "[(en) (Hello)]", "Hello", false},
      {"the first non-empty text", "[(en) () (de) (Hallo)]", "Hallo", false},
      {"an empty default text still wins", "[(en) (Hello) () ()]", "", false},
      {"a bad pair is skipped", "[(en) 5 (de) (Hallo)]", "Hallo", true},
      {"a language of 257 bytes", "[(" + std::string(257, 'x') + ") (Long) (fr) (Salut)]", "Salut", true},
      {"a language of 256 bytes", "[(" + std::string(256, 'x') + ") (Long)]", "Long", false},
      {"a UTF-16 text", "[() <FEFF00C4>]", "\xC3\x84", false},
      {"an odd array", "[(en) (Hello) (de)]", "", true},
      {"an empty array", "[]", "", true},
      {"not an array", "(Hello)", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDocument document;
    const MediaActionDescription d =
        Describe(document, Play("<< /S /MR /C << /S /MCD /Alt " + c.alt + " /D << /Type /Filespec /F (a) >> >> >>"));
    EXPECT_EQ(d.invalid, c.invalid);
    ASSERT_EQ(d.mediaClips.size(), 1u);
    EXPECT_EQ(d.mediaClips[0].alternateText, c.text);
  }
  {
    SCOPED_TRACE("more pairs than the count limit");
    FakeDocument document;
    MediaActionLimits limits = Limits();
    // Four pairs are more than the three allowed, and the text then stays empty instead of being
    // taken from the first three.
    limits.maxCount = 3;
    const MediaActionDescription d = Describe(
        document, Play("<< /S /MR /C << /S /MCD /Alt [(a) (1) (b) (2) (c) (3) (d) (4)] /D (x.mp4) >> >>"), limits);
    ASSERT_EQ(d.mediaClips.size(), 1u);
    EXPECT_EQ(d.mediaClips[0].alternateText, "");
    EXPECT_TRUE(d.invalid);
  }
}

struct ParameterCase {
  const char* name;
  std::string rendition;  // a media rendition or one holding a clip section
  bool invalid;
  // What must remain after the operation line. Together with the invalid flag it shows which
  // entries survive next to a bad one.
  Fields fields;
};

// Each parameter dictionary may hold /MH and /BE criteria. /MH is written first whatever their
// order in the file, and within one set the fields have a fixed order. A bad value loses its own
// field and sets invalid, but its neighbours are still described.
TEST(DescribeMediaActions, PlayScreenAndClipSectionParameters) {
  // Boundaries shown here: volume is a whole number from 0 up, so 50.0 is refused. Fit 5 is
  // accepted and 6 is not, window 3 is accepted and 4 is not. Opacity 1 passes and 1.5 fails. A
  // repeat count may be a fraction but not negative, and 2.0 is written as 2. A timespan needs /S
  // /S and a value that is not negative.
  const std::vector<ParameterCase> cases = {
      {"volume, controls and fit", "<< /S /MR /P << /MH << /V 80 /C true /F 1 >> >> >>", false,
       {{"Must honor volume: ", "80%"}, {"Must honor show controls: ", "yes"}, {"Must honor fit: ", "slice"}}},
      {"every play entry, must-honour before best effort",
       "<< /S /MR /P << /Type /MediaPlayParams /BE << /V 0 /C false /A true /RC 0.5 /F 5 >> /MH << /A false >> >> >>",
       false,
       {{"Must honor auto play: ", "no"},
        {"Best effort volume: ", "0%"},
        {"Best effort show controls: ", "no"},
        {"Best effort auto play: ", "yes"},
        {"Best effort repeat count: ", "0.5"},
        {"Best effort fit: ", "player default"}}},
      {"repeat count 2.0", "<< /S /MR /P << /BE << /RC 2.0 >> >> >>", false, {{"Best effort repeat count: ", "2"}}},
      {"repeat count -1", "<< /S /MR /P << /BE << /RC -1 /V 5 >> >> >>", true, {{"Best effort volume: ", "5%"}}},
      {"volume as a real", "<< /S /MR /P << /MH << /V 50.0 >> >> >>", true, {}},
      {"negative volume", "<< /S /MR /P << /MH << /V -1 >> >> >>", true, {}},
      {"controls as a number", "<< /S /MR /P << /MH << /C 1 >> >> >>", true, {}},
      {"fit 6", "<< /S /MR /P << /MH << /F 6 >> >> >>", true, {}},
      {"criteria that are no dictionary", "<< /S /MR /P << /MH 4 /BE << /V 7 >> >> >>", true,
       {{"Best effort volume: ", "7%"}}},
      {"intrinsic duration", "<< /S /MR /P << /MH << /D << /S /I >> >> >> >>", false,
       {{"Must honor duration: ", "intrinsic"}}},
      {"infinite duration", "<< /S /MR /P << /BE << /D << /Type /MediaDuration /S /F >> >> >> >>", false,
       {{"Best effort duration: ", "infinite"}}},
      {"a 90-second timespan", "<< /S /MR /P << /MH << /D << /S /T /T << /Type /Timespan /S /S /V 90 >> >> >> >> >>",
       false, {{"Must honor duration: ", "90 seconds"}}},
      {"a timespan whose /S is not S", "<< /S /MR /P << /MH << /D << /S /T /T << /S /X /V 90 >> >> >> >> >>", true,
       {}},
      {"a negative timespan", "<< /S /MR /P << /MH << /D << /S /T /T << /S /S /V -3 >> >> >> >> >>", true, {}},
      {"a duration without /S", "<< /S /MR /P << /MH << /D << /T << /S /S /V 9 >> >> >> >> >>", true, {}},
      {"window and opacity", "<< /S /MR /P << >> /SP << /Type /MediaScreenParams /MH << /W 3 /O 0.25 >> >> >>",
       false, {{"Must honor play window: ", "annotation rectangle"}, {"Must honor window opacity: ", "0.25"}}},
      {"window 4 and opacity 1.5", "<< /S /MR /P << >> /SP << /BE << /W 4 /O 1.5 >> >> >>", true, {}},
      {"window 1 and opacity 1", "<< /S /MR /P << >> /SP << /BE << /W 1 /O 1 >> >> >>", false,
       {{"Best effort play window: ", "full screen"}, {"Best effort window opacity: ", "1"}}},
      {"a bad /P does not stop /SP", "<< /S /MR /P 5 /SP << /MH << /W 0 >> >> >>", true,
       {{"Must honor play window: ", "floating"}}},
      {"play parameters of the wrong type are still described",
       "<< /S /MR /P << /Type /MediaScreenParams /MH << /V 3 >> >> >>", true, {{"Must honor volume: ", "3%"}}},
      {"screen parameters that are no dictionary", "<< /S /MR /P << >> /SP [1] >>", true, {}},
      {"neither clip nor play parameters", "<< /S /MR /SP << /MH << /W 2 >> >> >>", true,
       {{"Must honor play window: ", "hidden"}}},
      {"clip section with frame and marker",
       "<< /S /MR /C << /Type /MediaClip /S /MCS /N (Chorus) /Alt [() (Refrain)]"
       " /MH << /B << /Type /MediaOffset /S /F /F 120 >> /E << /S /M /M (Intro) >> >>"
       " /BE << /E << /S /T /T << /S /S /V 2.5 >> >> >> /D << /S /MCD /D (song.mp3) >> >> >>",
       true,  // the section's data names an outside file by a plain string
       {{"Media clip section: ", "Chorus"},
        {"Alternate text: ", "Refrain"},
        {"Must honor clip start: ", "frame 120"},
        {"Must honor clip end: ", "Intro"},
        {"Best effort clip end: ", "2.5 seconds"}}},
      {"clip section offsets that are unusable",
       "<< /S /MR /C << /S /MCS /MH << /B << /S /F /F -1 >> /E << /S /X >> >> /BE 3"
       " /D << /S /MCD /D << /Type /Filespec /F (a) >> >> >> >>",
       true, {}},
      {"clip section without data", "<< /S /MR /C << /S /MCS /N (Nothing) >> >>", true,
       {{"Media clip section: ", "Nothing"}}},
      {"a rendition of the wrong type", "<< /Type /MediaClip /S /MR /N (Odd) /P << >> >>", true,
       {{"Rendition: ", "Odd"}}},
      {"a rendition of an unknown kind", "<< /S /XR /N (Odd) >>", true, {{"Rendition: ", "Odd"}}},
      {"a clip of an unknown kind", "<< /S /MR /C << /S /MCX >> >>", true, {}},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDocument document;
    const MediaActionDescription d = Describe(document, Play(c.rendition));
    EXPECT_EQ(d.invalid, c.invalid);
    EXPECT_FALSE(d.limitReached);
    // The comparison is exact, so a field written for a refused value would fail the case too.
    EXPECT_EQ(Details(d), c.fields);
  }
}

// A value that cannot be loaded is handled like a bad one: it costs its own field, and the entries
// after it are still read.
TEST(DescribeMediaActions, ResolverErrorsRaiseTheirFlag) {
  struct Case {
    const char* name;
    core::ErrorCode code;
    bool invalid;
    bool limit;
  };
  // The error code decides which flags are raised. A malformed object sets invalid alone, a limit
  // error sets both.
  for (const Case& c : {Case{"a malformed object", core::MalformedPdf, true, false},
                        // The entry is then also an unusable value.
                        Case{"a reference chain over the limit", core::LimitExceeded, true, true}}) {
    SCOPED_TRACE(c.name);
    FakeDocument document;
    // Object 70 exists only as a failure, and the volume below refers to it.
    document.Fail(70, c.code);
    // The volume cannot be read; the other entries still are.
    const MediaActionDescription d = Describe(document, Play("<< /S /MR /P << /MH << /V 70 0 R /C true >> >> >>"));
    EXPECT_EQ(d.invalid, c.invalid);
    EXPECT_EQ(d.limitReached, c.limit);
    EXPECT_EQ(Details(d), (Fields{{"Must honor show controls: ", "yes"}}));
  }
}

TEST(FormatSeconds, ShortestSixDecimalText) {
  // Some values guard against mistakes in the trimming: 100 must keep its zeros, -0.0 must lose
  // its sign, and 1e20 must be written out without an exponent.
  const std::vector<std::pair<double, std::string>> cases = {
      {2.5, "2.5"},   {3, "3"},         {0.1, "0.1"},           {0.0000001, "0"},
      {0, "0"},       {-0.0, "0"},      {100, "100"},           {0.000002, "0.000002"},
      {1234567.25, "1234567.25"},       {1e20, "100000000000000000000"}, {2.0000004, "2"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatSeconds(value), text) << value;
}

TEST(DescribeMediaActions, NumbersIgnoreTheDecimalCommaLocale) {
  test::DecimalCommaLocale locale;
  // Where no such locale is installed the test is skipped with the reason, as it could show
  // nothing there.
  if (locale.name().empty()) GTEST_SKIP() << locale.why_missing();
  // In effect, the locale turns 0.5 into 0,500000 with the comma at index 1. Without this check
  // the test would also pass under a locale that uses a point.
  ASSERT_EQ(std::to_string(0.5).find(','), 1u) << "the locale " << locale.name() << " is not in effect";
  FakeDocument document;
  const MediaActionDescription d = Describe(
      document, Play("<< /S /MR /P << /MH << /RC 1.5 /D << /S /T /T << /S /S /V 1234.25 >> >> >> >>"
                     " /SP << /BE << /O 0.75 >> >> >>"));
  EXPECT_FALSE(d.invalid);
  // Covers three places where a fraction is written: repeat count, timespan and opacity.
  EXPECT_EQ(Details(d), (Fields{{"Must honor repeat count: ", "1.5"},
                                {"Must honor duration: ", "1234.25 seconds"},
                                {"Best effort window opacity: ", "0.75"}}));
  // The direct call adds a value of seven digits, which must come out without grouping marks as
  // well as with a point.
  EXPECT_EQ(FormatSeconds(1234567.5), "1234567.5");
}

}  // namespace
}  // namespace nxpdf::pdf
