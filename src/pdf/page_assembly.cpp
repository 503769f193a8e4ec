// Page assembly and the reading of the document's pages: page boxes,
// UserUnit, rotation, contents, resources and link annotations into one
// PageInput per page, then labels, outline entries and the bookmark anchors
// of internal links and outline items.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "pdf/annotation_geometry.h"
#include "pdf/annotation_loop.h"
#include "pdf/annotation_properties.h"
#include "pdf/content_resources.h"
#include "pdf/dictionary_values.h"
#include "pdf/document.h"
#include "pdf/embedded_files.h"
#include "pdf/goto_embedded.h"
#include "pdf/media_annotations.h"
#include "pdf/navigation.h"
#include "pdf/page_tree.h"
#include "pdf/resource_numbers.h"
#include "pdf/structure_tags.h"
#include "pdf/trees.h"
#include "pdf/uri_safety.h"
#include "syntax/filters.h"
#include "syntax/text_string.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;

// Depth counts from 0, so Contents arrays may nest to depth 128; an element at depth 129 fails the
// page. The limit also ends an array that contains itself, since CollectContentStreams keeps no
// set of visited objects.
constexpr std::uint32_t kMaxContentsDepth = 128;
// Counted per page through LinkPageState::region_count, so many links with a few quads each use up
// the same allowance as one link with many.
constexpr std::uint64_t kMaxLinkRegions = 100000;
// Counted per link: ReadLink sets the visit count back to zero before each action walk.
constexpr std::uint64_t kMaxActionVisits = 1024;
constexpr std::uint32_t kMaxActionDepth = 64;
// Bounds the raw URI string before conversion and, through UriLimit, the resolved result as well.
constexpr std::size_t kMaxUriBytes = 65536;
// One allowance for the whole document, shared by internal links and outline entries. Links are
// handled first, so outline entries get what the links leave.
constexpr std::uint64_t kMaxBookmarkAnchors = 100000;
constexpr std::uint64_t kNavigationTextLimit = 65536;

// A rectangle read from a box entry, normalised (ISO 32000-1, 7.9.5: any
// two opposite corners); the failure message when it is not an array of
// four finite numbers with a non-empty area.
core::Result<std::array<double, 4>> ReadPageBox(Document& document, const Object& box) {
  // An array longer than four is accepted and its tail ignored. Each element may itself be a
  // reference, so each is resolved on its own. BuildPage turns a failure here into a warning and a
  // fallback box, so a bad box does not fail the page.
  core::Result<const Object*> resolved = document.ResolveReference(&box, 0);
  const PdfArray* array = resolved ? AsPdfArray(*resolved) : nullptr;
  if (array == nullptr || array->size() < 4) return MakeErrorResult(core::MalformedPdf, "Invalid PDF page box");
  auto bad = [] { return MakeErrorResult(core::MalformedPdf, "Invalid PDF page box coordinates"); };
  double values[4];
  for (std::size_t i = 0; i < 4; ++i) {
    core::Result<const Object*> element = document.ResolveReference(&(*array)[i], 0);
    std::optional<double> number = element ? AsPdfNumber(*element) : std::nullopt;
    if (!number || !std::isfinite(*number)) return bad();
    values[i] = *number;
  }
  // Sorting the corners makes the order in the file irrelevant: [612 792 0 0] becomes {0, 0, 612,
  // 792}. Later code relies on index 0 and 1 being the lower left corner when it subtracts to get
  // width and height.
  std::array<double, 4> normalised{std::min(values[0], values[2]), std::min(values[1], values[3]),
                                   std::max(values[0], values[2]), std::max(values[1], values[3])};
  if (!(normalised[0] < normalised[2]) || !(normalised[1] < normalised[3])) return bad();
  // Two finite coordinates can still be too far apart for a double: -1e308 and 1e308 differ by
  // infinity. Such a box would otherwise give an infinite page size.
  if (!std::isfinite(normalised[2] - normalised[0]) || !std::isfinite(normalised[3] - normalised[1])) return bad();
  return MakeValueResult(normalised);
}

// Every object of Type Page, in object number order, as the pages of a
// document whose page tree is unusable; each inherits nothing. The
// navigation index gets the same pages, so that destinations agree.
core::Result<void> ScanForPages(Document& document, std::vector<PageInput>& pages) {
  // The numbers are copied out first, so that objects are resolved and pages built without an
  // iterator into the cross-reference table being held.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> candidates;
  for (const auto& [number, entry] : document.xref()) {
    if (entry.kind != XrefEntry::kFree) candidates.emplace_back(number, entry.generation);
  }
  // Rebuilt in step with the pages vector below: entry n of the index must be the reference of
  // page n, or destinations given by page number would lead to the wrong page.
  document.navigation_page_index.clear();
  std::uint64_t page_bytes = 0;
  for (const auto& [number, generation] : candidates) {
    if (document.cancel_flag != nullptr && document.cancel_flag->load()) {
      return MakeErrorResult(core::Cancelled, "PDF conversion was cancelled while reading pages");
    }
    const Object reference = Object::MakeReference(number, generation);
    core::Result<const Object*> resolved = document.ResolveReference(&reference, 0);
    // An object that fails to resolve or is not a dictionary is passed over without a warning,
    // because the scan tries objects of any kind.
    const PdfDictionary* dictionary = resolved && *resolved != nullptr ? AsPdfDictionary(*resolved) : nullptr;
    const std::string* type = dictionary != nullptr ? AsPdfName(FindPdfDictionaryValue(*dictionary, "Type")) : nullptr;
    if (type == nullptr || *type != "Page") continue;
    // The empty inherited values mean that boxes, rotation and resources come from the page's own
    // dictionary alone. A page that fails to build ends the scan with that error instead of being
    // left out.
    core::Result<PageInput> page = document.BuildPage(*dictionary, MergeInheritedPageValues(*dictionary, {}));
    if (!page) return core::PropagateError<void>(page);
    page_bytes += PageInputBytes(*page);
    // The sum over the pages found so far is checked, not the single page, so many moderate pages
    // can reach the limit together.
    if (page_bytes > document.decoded_stream_limit()) {
      return MakeErrorResult(core::LimitExceeded, "PDF page contents and resources exceed the configured memory limit");
    }
    // ReadPages maps destinations to pages through this number; without it links and outline
    // entries could not find the page.
    page->object_number = number;
    pages.push_back(std::move(page.value()));
    document.navigation_page_index.push_back(reference);
  }
  // Marks the index as filled, since it now holds the scanned pages and not the result of walking
  // the page tree.
  document.navigation_prepared = true;
  return MakeValueResult();
}

// What one action leads to. ReadLink handles embedded_file before the others, because such a
// target becomes an attachment and not a link region. A target with nothing set is also possible:
// ReadAction returns one for a later GoToE action, which then counts as a target but is never
// followed.
struct LinkTarget {
  std::string uri;
  std::optional<OutlineDestination> destination;
  std::optional<NamedPageAction> page_action;
  std::optional<EmbeddedFile> embedded_file;  // a GoToE target document
};

// Turns one link annotation into a border shape, link regions or an attachment on the page. State
// that must last for the page (warned groups, region count, link bytes) lives in the
// AnnotationPageState passed in; the members below the references belong to the action walk of a
// single link and are reset by ReadLink.
class LinkReader {
 public:
  LinkReader(Document& document, PageInput& page, AnnotationPageState& annotations)
      : document_(document), page_(page), annotations_(annotations), state_(annotations.links) {}

  void ReadLink(const Annotation& link);

 private:
  // The set of groups lives in the page's state, so a text appears once per group and page, not
  // once per link or document. Calls that share a group also silence each other: after one "gotor"
  // warning, a different "gotor" text on the same page is dropped.
  void WarnOnce(const std::string& group, const std::string& text) {
    if (state_.warned_groups.insert(group).second) document_.warnings.push_back(text);
  }
  std::uint64_t UriLimit() const { return std::min<std::uint64_t>(document_.decoded_stream_limit(), kMaxUriBytes); }
  // An absent entry or the value true passes silently. The value false, or one that cannot be read
  // as a boolean, is reported. The link is kept in each case.
  void NewWindowRule(const PdfDictionary& action, const std::string& group, const std::string& text) {
    const Object* window = FindPdfDictionaryValue(action, "NewWindow");
    if (window == nullptr) return;
    core::Result<const Object*> resolved = document_.ResolveReference(window, 0);
    std::optional<bool> value = resolved ? AsPdfBoolean(*resolved) : std::nullopt;
    if (!value || !*value) WarnOnce(group, text);
  }
  std::optional<LinkTarget> ReadAction(const PdfDictionary& action);
  void CollectActionTargets(const Object& action, std::uint32_t depth);
  // A false result matters in the QuadPoints loop of ReadLink, which then takes back the regions
  // already added and uses the rectangle instead.
  bool AddRegion(const Annotation& link, const std::array<PagePoint, 4>& quad, bool keep_quad,
                 const LinkTarget& target) {
    return AddLinkRegion(document_, page_, state_, link, quad, keep_quad, target.uri, target.destination,
                         target.page_action);
  }
  void PlaceGoToEPackage(const Annotation& link, const std::array<PagePoint, 4>& quad, EmbeddedFile file);
  void DrawBorder(const Annotation& link, double left, double bottom, double right, double top);

  Document& document_;
  PageInput& page_;
  AnnotationPageState& annotations_;
  LinkPageState& state_;
  // The action walk of one link.
  bool stopped_ = false;
  // Counts actions entered, including those that give no target, so a long chain of unsupported
  // actions is bounded too.
  std::uint64_t visited_count_ = 0;
  // Object numbers of the actions reached by reference. Actions written directly into their parent
  // have no number and are bounded by the depth and visit limits instead.
  std::set<std::uint32_t> visited_;
  // Set when some part of the sequence gave no target or could not be read. ReadLink reports it
  // only together with has_next_, so a lone unsupported action does not produce the sequence
  // warning.
  bool unrepresentable_ = false;
  bool has_next_ = false;
  // Counts usable targets, while first_target_ keeps just the first; a count above one tells
  // ReadLink that something was lost.
  std::uint64_t target_count_ = 0;
  std::optional<LinkTarget> first_target_;
};

// Translates a single action without following Next. An empty result means the action gives no
// usable target, and CollectActionTargets then marks the sequence as not fully representable. Most
// refusals add a warning here, but an unknown or unreadable S entry, an invalid URI string and an
// unknown Named action are refused silently.
std::optional<LinkTarget> LinkReader::ReadAction(const PdfDictionary& action) {
  core::Result<const Object*> s = document_.ResolveReference(FindPdfDictionaryValue(action, "S"), 0);
  const std::string* kind = s && *s != nullptr ? AsPdfName(*s) : nullptr;
  if (kind == nullptr) return std::nullopt;
  LinkTarget target;
  if (*kind == "URI") {
    core::Result<const Object*> uri = document_.ResolveReference(FindPdfDictionaryValue(action, "URI"), 0);
    const PdfBytes* bytes = uri && *uri != nullptr ? AsPdfString(*uri) : nullptr;
    // The size is tested on the raw bytes, before conversion, so an oversized string is never
    // converted.
    if (bytes == nullptr || bytes->size() > kMaxUriBytes) return std::nullopt;
    // uri_base must already be set: ReadPages reads it from the catalog before it builds any page.
    UriCheckResult checked = SanitizeUri(ConvertTextStringToUtf8(*bytes), document_.uri_base, UriLimit());
    if (checked.status == UriCheckResult::kAccepted) {
      target.uri = std::move(checked.text);
      return target;
    }
    if (checked.status == UriCheckResult::kRelativeWithoutBase) {
      WarnOnce("relative", "Skipping a relative PDF URI link without a safe Catalog /URI /Base");
    } else if (checked.status == UriCheckResult::kTooLong) {
      WarnOnce("over-limit", "Skipping a PDF link annotation whose resolved URI exceeds the limit");
    } else {
      WarnOnce("unsafe", "Skipping a PDF link annotation with an unsafe URI scheme or malformed URI");
    }
    return std::nullopt;
  }
  if (*kind == "GoToR") {
    const Object* f = FindPdfDictionaryValue(action, "F");
    const Object* d = FindPdfDictionaryValue(action, "D");
    if (f == nullptr || d == nullptr) {
      WarnOnce("gotor", "Skipping an invalid PDF GoToR action without both F and D entries");
      return std::nullopt;
    }
    core::Result<FileSpecification> file = ReadFileSpecification(document_, *f);
    std::optional<RemoteDestination> destination = ParseDestination(document_, d);
    if (!file || !destination) {
      WarnOnce("gotor", "Skipping a PDF GoToR action with an invalid file specification or destination");
      return std::nullopt;
    }
    // The file and the destination are checked together, because both go into the one URI that the
    // link will carry.
    UriCheckResult checked = CheckRemotePdfTarget(*file, *destination, UriLimit());
    if (checked.status != UriCheckResult::kAccepted) {
      if (checked.status == UriCheckResult::kTooLong) {
        WarnOnce("over-limit", "Skipping a PDF GoToR action whose external target exceeds the limit");
      } else {
        WarnOnce("gotor", "Skipping a PDF GoToR action with an unsafe or non-PDF external target");
      }
      return std::nullopt;
    }
    target.uri = std::move(checked.text);
    // Asked only once the target is accepted, so a refused action does not also produce a remark
    // about its window.
    NewWindowRule(action, "gotor-window", "PDF GoToR NewWindow behavior cannot be represented by a Word hyperlink");
    return target;
  }
  // Three cases follow. Without F, the T chain is resolved from this document. With F and T, the
  // chain would start in an external file and the action is refused. With F alone, the target is
  // the external file itself and is treated much like GoToR.
  if (*kind == "GoToE") {
    // An external root document is never available.
    const Object* d = FindPdfDictionaryValue(action, "D");
    if (d == nullptr) {
      WarnOnce("gotoe", "Skipping a PDF GoToE action without a destination");
      return std::nullopt;
    }
    const Object* f = FindPdfDictionaryValue(action, "F");
    const Object* t = FindPdfDictionaryValue(action, "T");
    if (f == nullptr) {
      if (t == nullptr) {
        WarnOnce("gotoe", "Skipping a PDF GoToE action without the required target dictionary");
        return std::nullopt;
      }
      NewWindowRule(action, "gotoe-window", "PDF GoToE NewWindow behavior cannot be represented by Word");
      // Only a link's first target is used: later ones are counted, not
      // resolved (which may read and open embedded documents).
      if (first_target_) return target;
      // The remaining attachment budget is handed over so that resolving an embedded target stays
      // within the memory still free for this document. PlaceGoToEPackage checks the budget again
      // before it keeps the bytes.
      core::Result<EmbeddedGoToTarget> resolved =
          ResolveGoToETarget(document_, *d, *t, RemainingAttachmentBudget(document_, annotations_));
      if (!resolved) {
        WarnOnce("gotoe-resolution", "Skipping an invalid or unsupported PDF GoToE action: " + resolved.message());
        return std::nullopt;
      }
      // A chain that resolves without error but yields neither a destination nor a document is
      // refused without a warning.
      if (!resolved->destination && !resolved->embedded_file) return std::nullopt;
      target.destination = std::move(resolved->destination);
      target.embedded_file = std::move(resolved->embedded_file);
      return target;
    }
    if (t != nullptr) {
      WarnOnce("gotoe-root",
               "Skipping a PDF GoToE action whose target chain begins in an unavailable external root document");
      return std::nullopt;
    }
    core::Result<FileSpecification> file = ReadFileSpecification(document_, *f);
    std::optional<RemoteDestination> destination = ParseDestination(document_, d);
    if (!file || !destination) {
      WarnOnce("gotoe", "Skipping a PDF GoToE action with an invalid external root file or destination");
      return std::nullopt;
    }
    UriCheckResult checked = CheckRemotePdfTarget(*file, *destination, UriLimit());
    if (checked.status != UriCheckResult::kAccepted) {
      if (checked.status == UriCheckResult::kTooLong) {
        WarnOnce("over-limit", "Skipping a PDF GoToE action whose external root target exceeds the limit");
      } else {
        WarnOnce("gotoe", "Skipping a PDF GoToE action with an unsafe or non-PDF external root target");
      }
      return std::nullopt;
    }
    target.uri = std::move(checked.text);
    NewWindowRule(action, "gotoe-window", "PDF GoToE NewWindow behavior cannot be represented by Word");
    return target;
  }
  if (*kind == "Launch") {
    FileSpecification file;
    // Win takes precedence: when it is present, F at the top level is not consulted, even if Win
    // turns out to be invalid.
    if (const Object* win = FindPdfDictionaryValue(action, "Win")) {
      core::Result<const Object*> resolved = document_.ResolveReference(win, 0);
      const PdfDictionary* dictionary = resolved && *resolved != nullptr ? AsPdfDictionary(*resolved) : nullptr;
      // A Win entry that is not a dictionary yields a successful null result here, so the single
      // test of bytes below covers a bad dictionary, a missing F and an F of the wrong type.
      core::Result<const Object*> f =
          dictionary != nullptr ? document_.ResolveReference(FindPdfDictionaryValue(*dictionary, "F"), 0)
                                : core::Result<const Object*>(MakeValueResult(static_cast<const Object*>(nullptr)));
      const PdfBytes* bytes = f && *f != nullptr ? AsPdfString(*f) : nullptr;
      if (bytes == nullptr || bytes->size() > kMaxUriBytes) {
        WarnOnce("launch", "Skipping a PDF Launch action with an invalid Windows file target");
        return std::nullopt;
      }
      // The dictionary is known to be non-null at this point, because bytes can only be set when
      // it was. D or P refuses the action by its mere presence, whatever its value.
      if (FindPdfDictionaryValue(*dictionary, "D") != nullptr || FindPdfDictionaryValue(*dictionary, "P") != nullptr) {
        WarnOnce("launch-options",
                 "Skipping a PDF Launch action whose application parameters or working directory cannot be "
                 "represented by a Word hyperlink");
        return std::nullopt;
      }
      // An absent O is accepted like the text "open"; another operation, such as "print", refuses
      // the action.
      if (const Object* o = FindPdfDictionaryValue(*dictionary, "O")) {
        core::Result<const Object*> operation = document_.ResolveReference(o, 0);
        const PdfBytes* text = operation && *operation != nullptr ? AsPdfString(*operation) : nullptr;
        if (text == nullptr || DecodeTextString(*text) != "open") {
          WarnOnce("launch-options",
                   "Skipping a PDF Launch action whose operation cannot be represented by a Word hyperlink");
          return std::nullopt;
        }
      }
      file.path = DecodeTextString(*bytes);
      // A Win target is marked as a DOS path, whereas a target from F keeps the file system that
      // ReadFileSpecification determined. CheckLaunchTarget then judges both in the same way.
      file.file_system = FileSpecification::kDos;
    } else {
      const Object* f = FindPdfDictionaryValue(action, "F");
      if (f == nullptr) {
        WarnOnce("launch", "Skipping a PDF Launch action without a usable F or Win entry");
        return std::nullopt;
      }
      core::Result<FileSpecification> read = ReadFileSpecification(document_, *f);
      if (!read) {
        WarnOnce("launch", "Skipping a PDF Launch action with an invalid file specification");
        return std::nullopt;
      }
      file = std::move(read.value());
    }
    UriCheckResult checked = CheckLaunchTarget(file, UriLimit());
    if (checked.status != UriCheckResult::kAccepted) {
      if (checked.status == UriCheckResult::kTooLong) {
        WarnOnce("over-limit", "Skipping a PDF Launch action whose external target exceeds the limit");
      } else {
        WarnOnce("launch", "Skipping a PDF Launch action with an unsafe file or URI target");
      }
      return std::nullopt;
    }
    target.uri = std::move(checked.text);
    // The view points into target.uri, so the string must not change while cut is in use. Query
    // and fragment are removed first: "docs/Report.PDF#page=2" is cut to "docs/Report.PDF", whose
    // tail in lower case is ".pdf". Without the cut the fragment would hide the extension.
    std::string_view cut(target.uri);
    cut = cut.substr(0, cut.find_first_of("?#"));
    // Guarantees at least four characters, so that the subtraction below cannot wrap around.
    if (cut.size() > 3) {
      std::string tail(cut.substr(cut.size() - 4));
      // The cast to unsigned char is required: std::tolower has undefined behaviour for negative
      // values, which a plain char above 127 can have.
      for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (tail == ".pdf") {
        NewWindowRule(action, "launch-window", "PDF Launch NewWindow behavior cannot be represented by a Word hyperlink");
      }
    }
    return target;
  }
  if (*kind == "GoTo") {
    const Object* d = FindPdfDictionaryValue(action, "D");
    std::optional<OutlineDestination> destination =
        d != nullptr ? ResolveOutlineDestination(document_, *d) : std::nullopt;
    if (!destination) {
      WarnOnce("goto", "Skipping a PDF GoTo action with an unsupported destination");
      return std::nullopt;
    }
    target.destination = std::move(destination);
    return target;
  }
  if (*kind == "Named") {
    core::Result<const Object*> n = document_.ResolveReference(FindPdfDictionaryValue(action, "N"), 0);
    const std::string* name = n && *n != nullptr ? AsPdfName(*n) : nullptr;
    if (name == nullptr) return std::nullopt;
    // The action is stored by kind and not as a page number, because the number of pages is not
    // yet known while a page is being built. ReadPages turns it into a target page later.
    if (*name == "FirstPage") target.page_action = kFirstPage;
    else if (*name == "LastPage") target.page_action = kLastPage;
    else if (*name == "NextPage") target.page_action = kNextPage;
    else if (*name == "PrevPage") target.page_action = kPrevPage;
    else return std::nullopt;
    return target;
  }
  return std::nullopt;
}

// Walks an action and its Next entries depth first, each action before its successors, so
// first_target_ is the first usable target in sequence order. Problems never discard targets
// already found: they set flags or stop the walk, and ReadLink works with what was collected.
void LinkReader::CollectActionTargets(const Object& action, std::uint32_t depth) {
  static const std::string kTraversal =
      "PDF action sequence is cyclic, malformed, or exceeds the traversal limit; remaining actions were ignored";
  if (stopped_) return;
  // Reaching a limit sets stopped_ and ends the whole walk, siblings included. A repeated
  // reference, by contrast, ends only its own branch.
  if (depth > kMaxActionDepth || visited_count_ >= kMaxActionVisits) {
    WarnOnce("traversal", kTraversal);
    stopped_ = true;
    return;
  }
  // The number is recorded before the action is read, so a loop closes at once: with 5 leading to
  // 6 and 6 back to 5, both are read and the second visit to 5 is refused. Two array elements that
  // refer to the same action look the same as a loop, and the second is ignored.
  if (const ObjectReference* reference = AsPdfReference(&action)) {
    if (!visited_.insert(reference->object_number).second) {
      WarnOnce("traversal", kTraversal);
      return;
    }
  }
  ++visited_count_;
  core::Result<const PdfDictionary*> dictionary = document_.ExpectDictionary(&action);
  // At depth 0 this stays silent: no target has been found, so ReadLink simply makes no link.
  // Deeper down it means that part of a sequence is lost, which is recorded and reported.
  if (!dictionary) {
    if (depth > 0) {
      unrepresentable_ = true;
      WarnOnce("traversal", kTraversal);
    }
    return;
  }
  std::optional<LinkTarget> target = ReadAction(**dictionary);
  if (!target) {
    unrepresentable_ = true;
  } else {
    ++target_count_;
    if (!first_target_) first_target_ = std::move(target);
  }
  // Next is followed even if this action gave no target, so a supported action behind an
  // unsupported one can still supply the link.
  const Object* next = FindPdfDictionaryValue(**dictionary, "Next");
  if (next == nullptr) return;
  has_next_ = true;
  core::Result<const Object*> resolved = document_.ResolveReference(next, 0);
  if (!resolved || *resolved == nullptr) {
    unrepresentable_ = true;
    WarnOnce("traversal", kTraversal);
  } else if (AsPdfDictionary(*resolved) != nullptr) {
    // The unresolved object is passed on, not the resolved dictionary. Otherwise the callee would
    // see no reference, visited_ would not learn the object number and a loop would run on to the
    // limits.
    CollectActionTargets(*next, depth + 1);
  } else if (const PdfArray* array = AsPdfArray(*resolved)) {
    for (const Object& element : *array) {
      if (stopped_) break;
      CollectActionTargets(element, depth + 1);
    }
  } else {
    unrepresentable_ = true;
    WarnOnce("traversal", kTraversal);
  }
}

// Word cannot open an embedded document at a destination, so the document
// itself is kept over the link area.
void LinkReader::PlaceGoToEPackage(const Annotation& link, const std::array<PagePoint, 4>& quad, EmbeddedFile file) {
  // Without bounds on the page there is no place to put the package, and the document is dropped
  // before anything is counted.
  std::optional<std::array<double, 4>> bounds = MapQuadBounds(page_, link, quad);
  if (!bounds) return;
  if (RemainingAttachmentBudget(document_, annotations_) < file.bytes.size()) {
    WarnOnce("embedded-memory", "Ignoring PDF GoToE embedded targets beyond the document memory limit");
    return;
  }
  // The size must be taken before the bytes are moved into the attachment below; afterwards the
  // vector no longer reliably tells it. Counting here makes later attachments see the reduced
  // budget.
  CountAttachmentBytes(document_, annotations_, file.bytes.size());
  WarnOnce("retained-gotoe",
           "PDF GoToE target document was retained as an embedded Word package; Word cannot open it at the original "
           "PDF destination view");
  PageAttachment attachment;
  attachment.bytes = std::move(file.bytes);
  attachment.file_name = std::move(file.file_name);
  attachment.media_type = std::move(file.media_type);
  attachment.description = std::move(file.description);
  attachment.x = (*bounds)[0];
  attachment.y = (*bounds)[1];
  attachment.width = (*bounds)[2] - (*bounds)[0];
  attachment.height = (*bounds)[3] - (*bounds)[1];
  page_.attachments.push_back(std::move(attachment));
}

// Builds the border from BS, or from Border if BS is absent, or from the defaults: solid, black,
// one unit wide, with square corners. Reading and geometry use the annotation's own coordinates;
// only the finished points, the width and the dashes are converted for the page. One invalid entry
// drops the whole border, so a partly read style is never drawn.
void LinkReader::DrawBorder(const Annotation& link, double left, double bottom, double right, double top) {
  const PdfDictionary& annotation = *link.dictionary;
  double width = 1.0, corner_x = 0.0, corner_y = 0.0;
  bool underline = false, valid = true;
  std::vector<double> dash;
  // Negative numbers count as unreadable, so widths and corner radii are never below zero.
  auto number = [&](const Object* value) -> std::optional<double> {
    const std::optional<double> read = ResolveFiniteNumber(document_, value);
    return read && *read >= 0 ? read : std::nullopt;
  };
  if (FindPdfDictionaryValue(annotation, "BS") != nullptr) {
    const PdfDictionary* style = AsPdfDictionary(ResolveDictionaryValue(document_, annotation, "BS"));
    valid = style != nullptr;
    if (valid && FindPdfDictionaryValue(*style, "W") != nullptr) {
      const std::optional<double> w = number(FindPdfDictionaryValue(*style, "W"));
      valid = w.has_value();
      // The 0.0 only fills the variable when W is invalid; the border is then dropped anyway
      // because valid is false.
      width = w.value_or(0.0);
    }
    std::string kind = "S";
    if (valid && FindPdfDictionaryValue(*style, "S") != nullptr) {
      const std::string* name = AsPdfName(ResolveDictionaryValue(document_, *style, "S"));
      valid = name != nullptr;
      if (name != nullptr) kind = *name;
    }
    if (valid && kind == "U") {
      underline = true;
    } else if (valid && kind == "D") {
      const Object* dash_object = FindPdfDictionaryValue(*style, "D");
      if (dash_object == nullptr) {
        dash = {3.0};
      } else if (std::optional<std::vector<double>> read = ReadLinkDashArray(document_, dash_object)) {
        dash = std::move(*read);
      } else {
        valid = false;
      }
    } else if (valid) {
      valid = kind == "S" || kind == "B" || kind == "I";
    }
  } else if (FindPdfDictionaryValue(annotation, "Border") != nullptr) {
    // An invalid BS does not lead here: its presence alone decides that Border is ignored.
    const PdfArray* border = AsPdfArray(ResolveDictionaryValue(document_, annotation, "Border"));
    valid = border != nullptr && (border->size() == 3 || border->size() == 4);
    std::optional<double> values[3];
    // The test of valid comes first in the loop, so the array is not indexed if it is null or has
    // the wrong length, and the loop ends at the first bad number.
    for (std::size_t i = 0; valid && i < 3; ++i) valid = (values[i] = number(&(*border)[i])).has_value();
    if (valid) {
      corner_x = *values[0];
      corner_y = *values[1];
      width = *values[2];
    }
    if (valid && border->size() == 4) {
      std::optional<std::vector<double>> read = ReadLinkDashArray(document_, &(*border)[3]);
      valid = read.has_value();
      if (read) dash = std::move(*read);
    }
  }
  // The colour is read only while the style is valid. An empty C array ends the method without a
  // warning, since it asks for no visible border; a C that is not a usable colour makes the border
  // invalid.
  RgbTriple color{0, 0, 0};
  if (const Object* color_object = FindPdfDictionaryValue(annotation, "C"); valid && color_object != nullptr) {
    const PdfArray* components = AsPdfArray(ResolveAnnotationObject(document_, color_object));
    if (components != nullptr && components->empty()) return;  // a transparent border
    std::optional<RgbTriple> read = components != nullptr ? ReadAnnotationColor(document_, color_object) : std::nullopt;
    valid = read.has_value();
    color = read.value_or(color);
  }
  if (!valid) {
    WarnOnce("border", "Ignoring an invalid PDF Link border appearance");
    return;
  }
  // A width of zero is a valid request for no border, so it passes without a warning, unlike the
  // invalid case above.
  if (!(width > 0.0)) return;
  // The stroke is centred on its path, so the path is moved inwards by half the width to keep the
  // stroke within the rectangle. For a rectangle from 0 to 100 and a width of 2, h is 1 and the
  // path runs from 1 to 99.
  const double h = width * 0.5;
  // Skips borders too thick for the rectangle: with a height of 2 and a width of 2, the inset top
  // and bottom would both lie at 1 and leave no outline. The same test applies to an underline.
  if (!(right - h > left + h) || !(top - h > bottom + h)) return;
  std::optional<AnnotationPath> path;
  if (underline) {
    path = AnnotationPath{{{left + h, bottom + h}, {right - h, bottom + h}}, false, false};
  } else {
    // The radii shrink by the same inset as the sides and stop at zero, so a small radius under a
    // thick line becomes a square corner instead of a negative value.
    path = RoundedRectanglePath(left + h, bottom + h, right - h, top - h, std::max(corner_x - h, 0.0),
                                std::max(corner_y - h, 0.0));
  }
  // The points are reserved against the page's geometry allowance before they are mapped and
  // stored; without room the border is left out here.
  if (!path || !ReserveAnnotationGeometry(document_, annotations_.geometry, path->points.size())) return;
  const auto& m = page_.page_matrix;
  // The length of the matrix's first row gives the unit scale for each rotation. At 90 degrees
  // m[0] is 0 and m[1] is -unit, so m[0] alone would make the line vanish. With a UserUnit of 2, a
  // border of width 1 becomes 2 wide.
  const double scale = std::hypot(m[0], m[1]);
  AnnotationShape shape;
  shape.kind = underline ? AnnotationShapeKind::kPolyLine : AnnotationShapeKind::kSquare;
  shape.stroke_color = color;
  shape.line_width = width * scale;
  // Dashes are lengths like the width and need the same scale, or the pattern would change with
  // UserUnit.
  for (double& value : dash) value *= scale;
  shape.dash_array = std::move(dash);
  shape.opacity = 1.0;
  shape.flag_first = false;
  shape.flag_second = corner_x > 0.0 && corner_y > 0.0;
  shape.name = BuildAnnotationComment(document_, link, "Link", "Synthesized border", {});
  std::vector<std::array<double, 2>> points;
  points.reserve(path->points.size());
  for (const Point& point : path->points) points.push_back(MapPointToPageSpace(page_, link, {point.x, point.y}));
  shape.subpaths.push_back(std::move(points));
  page_.shapes.push_back(std::move(shape));
}

// Reads one link annotation: border first, then the target, then the active areas. The border does
// not depend on the target, so a link with an unsupported action still shows its outline. An
// annotation without a usable Rect is ignored without a warning.
void LinkReader::ReadLink(const Annotation& link) {
  const PdfDictionary& annotation = *link.dictionary;
  std::optional<std::vector<double>> rect = ReadNumberArray(document_, annotation, "Rect");
  if (!rect || rect->size() < 4) return;
  const double left = std::min((*rect)[0], (*rect)[2]), right = std::max((*rect)[0], (*rect)[2]);
  const double bottom = std::min((*rect)[1], (*rect)[3]), top = std::max((*rect)[1], (*rect)[3]);
  if (!(left < right) || !(bottom < top)) return;
  // A viewer draws the border of a link without an appearance itself.
  if (!link.appearance_drawn) DrawBorder(link, left, bottom, right, top);
  // The corners are listed around the rectangle in the order the file gives them, not sorted: (x0,
  // y0), (x1, y0), (x1, y1), (x0, y1). The sorted edges above serve the border and the test of
  // QuadPoints.
  const std::array<PagePoint, 4> rect_quad{{{(*rect)[0], (*rect)[1]},
                                                         {(*rect)[2], (*rect)[1]},
                                                         {(*rect)[2], (*rect)[3]},
                                                         {(*rect)[0], (*rect)[3]}}};
  LinkTarget target;
  // Dest takes precedence over A. If it cannot be resolved the link is dropped, and A is not
  // tried.
  if (const Object* dest = FindPdfDictionaryValue(annotation, "Dest")) {
    target.destination = ResolveOutlineDestination(document_, *dest);
    if (!target.destination) {
      document_.warnings.push_back("Skipping a PDF link annotation with an unsupported Dest");
      return;
    }
  } else if (const Object* action = FindPdfDictionaryValue(annotation, "A")) {
    // The walk must start clean, as a leftover first_target_ or visited number would give this
    // link the target of another or cut its sequence short.
    stopped_ = false;
    visited_count_ = 0;
    visited_.clear();
    unrepresentable_ = false;
    has_next_ = false;
    target_count_ = 0;
    first_target_.reset();
    CollectActionTargets(*action, 0);
    // No warning is added here; where there is a specific reason, the walk has already reported
    // it.
    if (!first_target_) return;
    if (target_count_ > 1) {
      WarnOnce("sequence-targets",
               "PDF action sequence contains multiple hyperlink targets; Word can preserve only the first target");
    }
    if (has_next_ && unrepresentable_) {
      WarnOnce("sequence-actions", "PDF action sequence contains actions that cannot be represented by a Word hyperlink");
    }
    target = std::move(*first_target_);
  } else {
    return;
  }
  // An embedded document ends the work on this link: it is placed over Rect as an attachment,
  // QuadPoints are not read and no link region is made.
  if (target.embedded_file) {
    PlaceGoToEPackage(link, rect_quad, std::move(*target.embedded_file));
    return;
  }

  const Object* quad_object = FindPdfDictionaryValue(annotation, "QuadPoints");
  if (quad_object == nullptr) {
    AddRegion(link, rect_quad, false, target);
    return;
  }
  std::optional<std::vector<double>> quads = ReadNumberArray(document_, annotation, "QuadPoints");
  // Each quad needs eight numbers, so 16 numbers make two regions, while 15 make the whole entry
  // invalid.
  bool valid = quads && !quads->empty() && quads->size() % 8 == 0;
  if (valid) {
    const std::uint64_t n = quads->size() / 8;
    // The min keeps the unsigned subtraction from wrapping if the count is already past the limit.
    // With 99,990 regions used, 10 remain: a link with 11 quads does not get the first 10 but
    // falls back to its rectangle.
    if (n > kMaxLinkRegions - std::min(state_.region_count, kMaxLinkRegions)) {
      WarnOnce("region-limit", "Ignoring PDF Link /QuadPoints beyond the per-page link-region limit and using /Rect");
      AddRegion(link, rect_quad, false, target);
      return;
    }
    // Points on the edge of Rect are accepted. A single point outside rejects all the quads, since
    // a partly used set would cover an area the link did not describe.
    for (std::size_t i = 0; i < quads->size(); i += 2) {
      const double x = (*quads)[i], y = (*quads)[i + 1];
      if (x < left || x > right || y < bottom || y > top) valid = false;
    }
  }
  if (valid) {
    // Kept for undoing: if a later quad fails, the links and both counters return to this state.
    // Without it the fallback rectangle would be added on top of the quads that succeeded, and the
    // page's allowance would stay charged for regions that no longer exist.
    const std::size_t links_before = page_.links.size();
    const std::uint64_t regions_before = state_.region_count, bytes_before = state_.link_bytes;
    for (std::size_t q = 0; q < quads->size() && valid; q += 8) {
      const std::array<PagePoint, 4> quad{{{(*quads)[q], (*quads)[q + 1]},
                                                        {(*quads)[q + 2], (*quads)[q + 3]},
                                                        {(*quads)[q + 4], (*quads)[q + 5]},
                                                        {(*quads)[q + 6], (*quads)[q + 7]}}};
      valid = AddRegion(link, quad, true, target);
    }
    if (valid) return;
    page_.links.resize(links_before);
    state_.region_count = regions_before;
    state_.link_bytes = bytes_before;
  }
  // Avoids a second explanation when the region limit was already reported. The set belongs to the
  // page, so a report for an earlier link has the same effect.
  if (!state_.warned_groups.contains("region-limit")) {
    WarnOnce("invalid-quads", "Ignoring invalid PDF Link /QuadPoints and using /Rect");
  }
  AddRegion(link, rect_quad, false, target);
}

}  // namespace

// Makes a fresh reader for each annotation; limits and warned groups still carry over between the
// links of a page, because they are kept in the state given by the caller.
void ReadLinkAnnotationRegions(Document& document, PageInput& input, AnnotationPageState& state,
                               const Annotation& annotation) {
  LinkReader(document, input, state).ReadLink(annotation);
}

// Tries the object as an explicit destination first and treats it as a name only if that fails.
// Links, GoTo actions and outline items all come through here, so the same destination resolves
// alike for each. An object of another type leaves the key list empty and gives no result.
std::optional<OutlineDestination> ResolveOutlineDestination(Document& document, const Object& destination) {
  if (std::optional<OutlineDestination> local = ParseLocalDestination(document, &destination)) return local;
  core::Result<const Object*> resolved = document.ResolveReference(&destination, 0);
  if (!resolved || *resolved == nullptr) return std::nullopt;
  std::vector<std::string> keys;
  if (const std::string* name = AsPdfName(*resolved)) {
    keys.push_back(*name);
  } else if (const PdfBytes* text = AsPdfString(*resolved)) {
    // A string is looked up in two readings, because the table's keys and this string may have
    // been converted differently. The DecodeTextString form has priority, and the second is added
    // only if it differs.
    keys.push_back(DecodeTextString(*text));
    std::string raw = ConvertTextStringToUtf8(*text);
    if (raw != keys.front()) keys.push_back(std::move(raw));
  }
  for (const std::string& key : keys) {
    auto found = document.named_destinations.find(key);
    if (found != document.named_destinations.end()) return found->second;
  }
  return std::nullopt;
}

// Flattens Contents into a list of streams in drawing order, without decoding anything. The
// pointers are borrowed from the document's objects, and in deferred reading they are used long
// after this call, so those objects must stay in place until the pages are loaded.
static core::Result<void> CollectContentStreams(Document& document, const Object& contents,
                                                std::vector<const Stream*>& streams, std::uint32_t depth) {
  if (depth > kMaxContentsDepth) return MakeErrorResult(core::LimitExceeded, "PDF Contents nesting exceeds the limit");
  core::Result<const Object*> resolved = document.ResolveReference(&contents, 0);
  // ISO 32000-1, 7.3.10: a reference to a missing object is null, and an
  // array element that is null draws nothing; the rest of the page stays.
  if (depth > 0 && (!resolved ? resolved.code() == core::MalformedPdf : (*resolved == nullptr || (*resolved)->IsNull()))) {
    document.warnings.push_back("Skipping a null or missing element of a PDF page's Contents array");
    return MakeValueResult();
  }
  // Reached by failures of the Contents entry itself and, for array elements, by errors other than
  // a malformed file, such as an exceeded limit. Those must stop the page instead of being skipped
  // as an absent element.
  if (!resolved) return core::PropagateError<void>(resolved);
  if (const Stream* stream = AsPdfStream(*resolved)) {
    streams.push_back(stream);
    return MakeValueResult();
  }
  if (const PdfArray* array = AsPdfArray(*resolved)) {
    for (const Object& element : *array) {
      core::Result<void> read = CollectContentStreams(document, element, streams, depth + 1);
      if (!read) return read;
    }
    return MakeValueResult();
  }
  return MakeErrorResult(core::MalformedPdf, "PDF Contents is neither a stream nor an array");
}

// Finds all streams before it decodes the first, so a structural error is returned without
// decoding work. If a decode fails, the streams decoded before it remain in the output.
core::Result<void> ReadContents(Document& document, const Object& contents, std::vector<std::vector<std::uint8_t>>& streams,
                                std::uint32_t depth) {
  std::vector<const Stream*> found;
  core::Result<void> collected = CollectContentStreams(document, contents, found, depth);
  if (!collected) return collected;
  for (const Stream* stream : found) {
    core::Result<std::vector<std::uint8_t>> decoded = document.DecodeStream(*stream);
    if (!decoded) return core::PropagateError<void>(decoded);
    streams.push_back(std::move(decoded.value()));
  }
  return MakeValueResult();
}

// Builds one page in a fixed order: box, unit and rotation first, because annotations are mapped
// with the resulting matrix; then annotations; then contents and resources, or a record of them
// when reading is deferred. The object number is left to the caller. Recoverable faults become
// warnings, while bad Contents or non-finite geometry fail the page.
core::Result<PageInput> Document::BuildPage(const PdfDictionary& page, const InheritedPageValues& inherited) {
  PageInput input;
  input.decoded_stream_limit = decoded_stream_limit_;
  input.cancel_flag = cancel_flag;

  // Page box: the CropBox, else the MediaBox; an unusable CropBox falls
  // back to the MediaBox, and an unusable MediaBox to the default page size,
  // as other readers do. A CropBox reaching past the MediaBox is cut to it
  // (ISO 32000-1, 14.11.2): what lies outside the medium is never shown.
  using PageBox = std::array<double, 4>;
  // The outer optional tells an absent MediaBox from one that was read. After the reset below a
  // failed box counts as absent, so from there on a set media means a usable box.
  std::optional<core::Result<PageBox>> media;
  if (inherited.media_box) media = ReadPageBox(*this, *inherited.media_box);
  if (media && !*media) {
    warnings.push_back("Ignoring an invalid PDF page MediaBox; using the default page size");
    media.reset();
  }
  std::optional<PageBox> box;
  if (inherited.crop_box) {
    core::Result<PageBox> crop = ReadPageBox(*this, *inherited.crop_box);
    if (crop) {
      box = *crop;
    } else {
      warnings.push_back(media ? "Ignoring an invalid PDF page CropBox; using the MediaBox"
                               : "Ignoring an invalid PDF page CropBox; using the default page size");
    }
  }
  if (media && !box) {
    box = **media;
  } else if (media) {
    const PageBox& medium = **media;
    // The intersection takes the larger lower corner and the smaller upper one: a MediaBox of 0 0
    // 612 792 and a CropBox of -10 20 700 700 give 0 20 612 700.
    const PageBox cut{std::max((*box)[0], medium[0]), std::max((*box)[1], medium[1]), std::min((*box)[2], medium[2]),
                      std::min((*box)[3], medium[3])};
    // Boxes that do not overlap leave the CropBox as it is.
    if (cut[0] < cut[2] && cut[1] < cut[3]) box = cut;
  }
  // With neither box usable, input.box keeps the default it was constructed with.
  if (box) input.box = *box;
  const double width = input.box[2] - input.box[0];
  const double height = input.box[3] - input.box[1];

  // Read from the page dictionary itself and not from the inherited values, so a UserUnit on a
  // parent node has no effect.
  double unit = 1.0;
  if (const Object* user_unit = FindPdfDictionaryValue(page, "UserUnit")) {
    core::Result<const Object*> resolved = ResolveReference(user_unit, 0);
    std::optional<double> value = resolved ? AsPdfNumber(*resolved) : std::nullopt;
    if (value && std::isfinite(*value) && *value > 0) {
      unit = *value;
    } else {
      warnings.push_back("Ignoring an invalid PDF page UserUnit value; using 1.0");
    }
  }
  // The unit and the box are finite on their own, but their product can overflow, so the scaled
  // values are tested again. Everything placed on the page depends on them, which is why this is
  // an error and not a fallback to 1.0.
  const double w = unit * width, h = unit * height, x0 = unit * input.box[0], y0 = unit * input.box[1];
  if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(x0) || !std::isfinite(y0)) {
    return MakeErrorResult(core::MalformedPdf, "PDF page UserUnit produces non-finite page geometry");
  }
  // The remainder keeps the sign of a negative angle, so 360 is added before the second reduction:
  // -90 becomes 270, and 450 becomes 90.
  const std::int32_t rotation = ((inherited.rotation % 360) + 360) % 360;
  // Each matrix maps the box to a page whose lower left corner is the origin, as x' = m0 x + m2 y
  // + m4 and y' = m1 x + m3 y + m5. At 90 degrees a 612 by 792 box at the origin becomes 792 wide
  // and 612 high, and its lower left corner (0, 0) moves to (0, 612), the upper left. Width and
  // height swap for 90 and 270.
  switch (rotation) {
    case 90:
      input.page_matrix = {0, -unit, unit, 0, -y0, w + x0};
      input.width = h;
      input.height = w;
      break;
    case 180:
      input.page_matrix = {-unit, 0, 0, -unit, w + x0, h + y0};
      input.width = w;
      input.height = h;
      break;
    case 270:
      input.page_matrix = {0, unit, -unit, 0, h + y0, -x0};
      input.width = h;
      input.height = w;
      break;
    default:
      if (rotation != 0) warnings.push_back("Ignoring a PDF page Rotate value that is not a multiple of 90");
      input.page_matrix = {unit, 0, 0, unit, -x0, -y0};
      input.width = w;
      input.height = h;
      break;
  }
  // An angle such as 45 was drawn upright above, so 0 is recorded to agree with the matrix.
  input.rotation = rotation % 90 == 0 ? rotation : 0;

  ReadMarkedContentEntries(*this, page, input.resources.marked_content_by_mcid);

  // Annotations: links, text items, shapes, attachments and the visuals
  // that paint appearances over the page once its resources are known.
  AnnotationPageState annotations;
  // Needs the final box and page matrix, since link areas and borders are converted to page space
  // while they are read.
  ReadPageAnnotations(*this, page, input, annotations);

  if (defer_page_content_) {
    // Everything that can warn or fail on the document's structure happens
    // now, in page order; only decoding and the copy of the resources wait
    // for LoadPageContent.
    DeferredPageContent deferred;
    // Only pointers to the streams are gathered here. A page without Contents keeps an empty list
    // and is still valid.
    if (const Object* contents = FindPdfDictionaryValue(page, "Contents")) {
      core::Result<void> found = CollectContentStreams(*this, *contents, deferred.streams, 0);
      if (!found) return core::PropagateError<PageInput>(found);
    }
    if (inherited.resources) deferred.resources = ReadSharedContentResources(*this, *inherited.resources, warnings);
    deferred.visuals = std::move(annotations.visuals);
    // One flag for each stream position, recording whether this page has already taken its copy of
    // a shared stream.
    deferred.shared_taken.assign(deferred.streams.size(), 0);
    // Added last, so a page that fails above leaves no record. LoadPageContent finds a page by its
    // position in this vector, which therefore has to match the order of the pages returned.
    deferred_page_contents_.push_back(std::move(deferred));
    return MakeValueResult(std::move(input));
  }

  if (const Object* contents = FindPdfDictionaryValue(page, "Contents")) {
    core::Result<void> read = ReadContents(*this, *contents, input.content_streams, 0);
    if (!read) return core::PropagateError<PageInput>(read);
  }

  if (inherited.resources) ReadContentResources(*this, *inherited.resources, input.resources, warnings);
  RegisterAnnotationVisuals(annotations.visuals, input);
  return MakeValueResult(std::move(input));
}

// Returns the decoded bytes of one content stream. A stream with a single use has no cache entry
// and is decoded directly. A shared one is decoded under its entry's lock, kept if the memory
// budget allows, and copied for each use until the expected uses are served. Neither index is
// checked here; LoadPageContent does so for the page and loops within the stream count.
core::Result<std::vector<std::uint8_t>> Document::DecodePageContentStream(std::size_t page_index,
                                                                          std::size_t stream_index,
                                                                          std::uint64_t limit,
                                                                          const ObjectResolver& resolver) {
  DeferredPageContent& deferred = deferred_page_contents_[page_index];
  const Stream& stream = *deferred.streams[stream_index];
  SharedContentCache& cache = *shared_contents_;
  const auto decode = [&] {
    ++cache.decodes;
    return DecodeStreamData(stream, limit, resolver);
  };
  SharedContentCache::Entry* entry = nullptr;
  {
    // The cache lock covers the lookup alone, so decoding one shared stream does not hold up pages
    // that need another. The entry is owned through a unique_ptr and keeps its address after the
    // lock is released, as long as the index is not rebuilt while pages are loading.
    const std::lock_guard<std::mutex> lock(cache.mutex);
    if (auto found = cache.entries.find(&stream); found != cache.entries.end()) entry = found->second.get();
  }
  if (entry == nullptr) return decode();

  std::unique_lock<std::mutex> entry_lock(entry->mutex, std::try_to_lock);
  if (!entry_lock.owns_lock()) {
    // Another page is decoding the stream. A page that holds only a share of
    // the memory gives its share back and tries again once memory is
    // released (waiting here with it could starve the decoding page);
    // one that holds the whole limit waits for the decoded bytes.
    if (memory_budget != nullptr && limit < decoded_stream_limit_) {
      return MakeErrorResult(core::LimitExceeded, "A shared PDF content stream is being decoded by another page");
    }
    entry_lock.lock();
  }
  // A page loaded again (its worker retrying with more memory) copies the
  // kept bytes without counting itself twice, or decodes them once they
  // are gone.
  const bool taken = deferred.shared_taken[stream_index] != 0;
  // This page has been counted already, so a repeat must not decode into the entry: the bytes
  // would be kept without a use left to release them.
  if (taken && !entry->bytes) return decode();
  if (!entry->bytes) {
    core::Result<std::vector<std::uint8_t>> decoded = decode();
    // A failure is this page's (its share of the memory may have been too
    // small); the next page tries again.
    if (!decoded) return decoded;
    // Kept only while the budget has room for it: without the room each
    // page decodes its own copy, as if the stream were not shared.
    if (!entry->held.Add(memory_budget, decoded->capacity()).has_value()) return decoded;
    // From here the entry owns the bytes, and held accounts for their capacity until both are
    // released together below.
    entry->bytes = std::move(decoded.value());
  }
  // Copied while the entry lock is held and before the use count is lowered, since the last use
  // frees the kept bytes.
  std::vector<std::uint8_t> copy = *entry->bytes;
  if (taken) return MakeValueResult(std::move(copy));
  deferred.shared_taken[stream_index] = 1;
  // A stream with three uses starts at 3 and is released when the third copy has been taken. Uses
  // are positions, not pages, so a page that lists the stream twice counts twice.
  if (--entry->pages_left == 0) {
    entry->bytes.reset();
    entry->held.Reset();
  }
  return MakeValueResult(std::move(copy));
}

// Completes a page that was read with deferred content: decodes its streams, assigns its resources
// and registers its annotation visuals. It may be called again for the same page after a failure,
// so each step replaces earlier results instead of adding to them.
core::Result<void> Document::LoadPageContent(std::size_t page_index, PageInput& input) {
  if (page_index >= deferred_page_contents_.size()) {
    return MakeErrorResult(core::InvalidArgument, "PDF page content was not deferred for this page");
  }
  DeferredPageContent& deferred = deferred_page_contents_[page_index];
  // The streams were loaded while the pages were read; decoding only
  // resolves Filter and DecodeParms references, under the document's lock,
  // so pages decode in parallel.
  const ObjectResolver resolver = [this](const Object& object) {
    std::unique_lock<std::mutex> lock;
    if (shared_mutex) lock = std::unique_lock<std::mutex>(*shared_mutex);
    return ResolveReference(&object, 0);
  };
  // A failed earlier attempt may have left some streams behind; without this a retry would draw
  // them twice.
  input.content_streams.clear();
  input.content_streams.reserve(deferred.streams.size());
  for (std::size_t i = 0; i < deferred.streams.size(); ++i) {
    // The page's caller may have reserved less than the document's limit
    // for its content (the rest belongs to the other page workers).
    core::Result<std::vector<std::uint8_t>> decoded = DecodePageContentStream(
        page_index, i, std::min(decoded_stream_limit_, input.decoded_stream_limit), resolver);
    if (!decoded) return core::PropagateError<void>(decoded);
    input.content_streams.push_back(std::move(decoded.value()));
  }
  // Assigned even when the page has none, so that a second call registers
  // the visuals under the same names; the structure entries read with the
  // page are kept.
  AssignPageResources(input.resources, deferred.resources ? *deferred.resources : ContentResources{});
  RegisterAnnotationVisuals(deferred.visuals, input);
  // The streams were bounded one by one, so their sum together with the resources is tested here.
  // The comparison uses the document's limit, not the smaller share the caller may have reserved.
  if (PageInputBytes(input) > decoded_stream_limit_) {
    return MakeErrorResult(core::LimitExceeded, "PDF page contents and resources exceed the configured memory limit");
  }
  return MakeValueResult();
}

// Reads the structure tree's root entries. The old values are cleared first, so a document without
// a StructTreeRoot ends with empty ones and no error. On failure ReadPages warns and clears only
// the parent tree; the role map, class map and element order read before it are kept.
core::Result<void> Document::ReadStructureParentTree(const PdfDictionary& catalog) {
  structure_parent_tree.clear();
  role_map.reset();
  class_map.reset();
  structure_element_order.clear();
  const Object* root_entry = FindPdfDictionaryValue(catalog, "StructTreeRoot");
  if (root_entry == nullptr || root_entry->IsNull()) return MakeValueResult();
  core::Result<const PdfDictionary*> root = ExpectDictionary(root_entry);
  if (!root) return core::PropagateError<void>(root);
  // Stored as found in the dictionary; a reference is not resolved at this point.
  if (const Object* value = FindPdfDictionaryValue(**root, "RoleMap")) role_map = *value;
  if (const Object* value = FindPdfDictionaryValue(**root, "ClassMap")) class_map = *value;
  // Done before the parent tree, so that a broken parent tree does not cost the element order.
  if (const Object* k = FindPdfDictionaryValue(**root, "K")) {
    StructureOrderWalk walk;
    walk.document = this;
    OrderStructureElements(walk, *k, 0);
  }
  if (const Object* parent_tree = FindPdfDictionaryValue(**root, "ParentTree")) {
    ParentTreeWalk walk;
    walk.document = this;
    return ReadParentTreeNode(walk, *parent_tree, 0);
  }
  return MakeValueResult();
}

// Reads the document in an order that its parts depend on. Catalog settings, structure and the
// navigation index come first because building a page uses them; then the pages; then labels,
// links and outline, which need the page count and the finished page geometry. Shared streams are
// indexed at the end, once the list of deferred pages no longer changes.
core::Result<std::vector<PageInput>> Document::ReadPages(PageContentReading content) {
  using Pages = std::vector<PageInput>;
  // BuildPage learns the mode through this member, so it must not stay set once reading ends. The
  // guard object below clears it on each way out, early error returns included.
  defer_page_content_ = content == PageContentReading::kDeferred;
  deferred_page_contents_.clear();
  deferred_png_bytes_ = 0;
  struct ResetDeferral {
    bool& deferring;
    ~ResetDeferral() { deferring = false; }
  } reset_deferral{defer_page_content_};
  const PdfDictionary* trailer = AsPdfDictionary(&trailer_);
  const Object* root = trailer != nullptr ? FindPdfDictionaryValue(*trailer, "Root") : nullptr;
  if (root == nullptr) return MakeErrorResult(core::MalformedPdf, "PDF trailer has no Root entry");
  core::Result<const PdfDictionary*> catalog_result = ExpectDictionary(root);
  if (!catalog_result) return core::PropagateError<Pages>(catalog_result);
  const PdfDictionary& catalog = **catalog_result;
  const ObjectResolver resolver = Resolver();

  // Its warnings are collected inside optional_content and moved to the document's list only at
  // the end, after pages may have added more.
  ReadOptionalContentProperties(optional_content, catalog, resolver);

  // Cleared and read before the page walk, since links are resolved against it while their page is
  // built. A rejected Base leaves it cleared, and reading goes on.
  uri_base.clear();
  if (const Object* uri = FindPdfDictionaryValue(catalog, "URI")) {
    core::Result<const PdfDictionary*> dictionary = ExpectDictionary(uri);
    if (!dictionary) {
      warnings.push_back("Ignoring an invalid PDF Catalog /URI dictionary");
    } else if (const Object* base = FindPdfDictionaryValue(**dictionary, "Base")) {
      const std::uint64_t limit = std::min<std::uint64_t>(decoded_stream_limit_, kMaxUriBytes);
      core::Result<const Object*> resolved = ResolveReference(base, 0);
      const PdfBytes* bytes = resolved && *resolved != nullptr ? AsPdfString(*resolved) : nullptr;
      if (bytes == nullptr || bytes->size() > limit) {
        warnings.push_back("Ignoring an invalid or oversized PDF Catalog /URI /Base");
      } else {
        UriCheckResult checked = SanitizeUri(ConvertTextStringToUtf8(*bytes), "", limit);
        if (checked.status == UriCheckResult::kAccepted) {
          uri_base = std::move(checked.text);
        } else {
          warnings.push_back("Ignoring an invalid or unsafe PDF Catalog /URI /Base");
        }
      }
    }
  }

  // Form defaults are reset first, so an absent or unreadable AcroForm leaves no values from an
  // earlier reading. An invalid entry is ignored without a warning and the others are still used.
  form_default_appearance.clear();
  form_quadding = 0;
  form_needs_appearances = false;
  if (const Object* acroform = FindPdfDictionaryValue(catalog, "AcroForm")) {
    if (core::Result<const PdfDictionary*> form = ExpectDictionary(acroform)) {
      core::Result<const Object*> need = ResolveReference(FindPdfDictionaryValue(**form, "NeedAppearances"), 0);
      form_needs_appearances = need && AsPdfBoolean(*need).value_or(false);
      core::Result<const Object*> da = ResolveReference(FindPdfDictionaryValue(**form, "DA"), 0);
      if (const PdfBytes* bytes = da && *da != nullptr ? AsPdfString(*da) : nullptr; bytes != nullptr && bytes->size() <= 65536) {
        form_default_appearance.assign(bytes->begin(), bytes->end());
      }
      core::Result<const Object*> q = ResolveReference(FindPdfDictionaryValue(**form, "Q"), 0);
      if (std::optional<std::int64_t> value = q && *q != nullptr ? AsPdfInteger(*q) : std::nullopt) {
        // Clamped as a 64-bit value before narrowing, so a huge number cannot wrap into the valid
        // range: 7 becomes 2 and -1 becomes 0.
        form_quadding = static_cast<std::int32_t>(std::clamp<std::int64_t>(*value, 0, 2));
      }
    }
  }

  if (core::Result<void> structure = ReadStructureParentTree(catalog); !structure) {
    warnings.push_back("Unable to read the PDF structure parent tree: " + structure.message());
    structure_parent_tree.clear();
  }

  core::Result<void> walked = PrepareNavigationIndex();
  const Object* pages_node = FindPdfDictionaryValue(catalog, "Pages");
  if (walked && pages_node == nullptr) walked = MakeErrorResult(core::MalformedPdf, "PDF catalog has no Pages entry");
  Pages pages;
  if (walked) {
    std::set<std::uint32_t> path;
    walked = WalkPageTree(*this, *pages_node, InheritedPageValues{}, 0, path, pages);
  }
  // A page tree that yields no page (its root missing, a node broken)
  // still leaves its pages in the file: other readers find them by their
  // Type, and so do we. A page that fails to build fails as in the tree.
  if (!walked && walked.code() == core::MalformedPdf && pages.empty()) {
    // The failed walk may have recorded deferred contents for a page that never reached the
    // result. Left in place, such a record would shift each scanned page to the contents of
    // another.
    deferred_page_contents_.clear();
    core::Result<void> scanned = ScanForPages(*this, pages);
    if (!scanned) return core::PropagateError<Pages>(scanned);
    // If the scan finds nothing either, walked keeps its error and the caller sees the fault of
    // the page tree.
    if (!pages.empty()) {
      warnings.push_back("The PDF page tree is unusable; its pages were found by scanning objects");
      walked = MakeValueResult();
    }
  }
  if (!walked) return core::PropagateError<Pages>(walked);
  // Covers a tree that is well formed but holds no pages; the object scan is not tried for it.
  if (pages.empty()) return MakeErrorResult(core::MalformedPdf, "PDF contains no pages");
  const std::uint64_t page_count = pages.size();

  // Page labels.
  PageLabelNumbering labels = ReadPageLabels(catalog, page_count, kNavigationTextLimit, resolver);
  for (std::string& warning : labels.warnings) warnings.push_back(std::move(warning));
  if (labels.numbered) {
    bool warned = false;
    std::size_t next_range = 0;
    const PageLabelRange* current = nullptr;
    for (std::uint64_t p = 0; p < page_count; ++p) {
      // Moves to the last range that starts at or before page p, which relies on ranges being
      // ordered by their first page. With a range that starts at page index 4 and number 10, page
      // index 6 gets 10 + (6 - 4) = 12. Pages before the first range keep their plain position, p
      // + 1, with no prefix.
      while (next_range < labels.ranges.size() && labels.ranges[next_range].firstPageIndex <= p) {
        current = &labels.ranges[next_range++];
      }
      PageLabel label;
      std::uint64_t number = p + 1;
      if (current != nullptr) {
        label.numbering_style = current->style;
        label.prefix = current->prefix;
        number = static_cast<std::uint64_t>(current->firstNumber) + (p - current->firstPageIndex);
      }
      // The sum is formed in 64 bits and compared with the largest 32-bit value before narrowing.
      // The page is left without a label instead of receiving a wrapped number, and the warning is
      // given once.
      if (number > 4294967295ULL) {
        if (!warned) warnings.push_back("PDF page-label numbering exceeds the Word page-number range and was omitted");
        warned = true;
        continue;
      }
      label.number = static_cast<std::uint32_t>(number);
      pages[p].label = std::move(label);
    }
  }

  // Outline.
  outline_entries.clear();
  DestinationResolver destination_resolver = [this](const Object& object) {
    return ResolveOutlineDestination(*this, object);
  };
  PdfOutlines outlines = ReadOutlines(catalog, kNavigationTextLimit, resolver, destination_resolver);
  for (std::string& warning : outlines.warnings) warnings.push_back(std::move(warning));

  // Translates the object number in a destination into a position in the pages vector. A page
  // without an object number cannot be reached by a destination; if a number occurs twice, the
  // later page wins.
  std::map<std::uint32_t, std::uint64_t> page_index;
  for (std::uint64_t p = 0; p < page_count; ++p) {
    if (pages[p].object_number) page_index[*pages[p].object_number] = p;
  }
  // Maps a target position into top-left page space of page t, clamped.
  auto map_position = [&](std::uint64_t t, double x, double y) -> std::optional<std::pair<double, double>> {
    const PageInput& target = pages[t];
    const auto& m = target.page_matrix;
    const double mx = m[0] * x + m[2] * y + m[4];
    // The page matrix gives a height measured from the bottom, so it is subtracted from the page
    // height: on an upright page of 612 by 792, the point (72, 720) becomes (72, 72) from the top
    // left. A target above the page, such as y = 800, gives -8 and is clamped to 0.
    const double my = target.height - (m[1] * x + m[3] * y + m[5]);
    if (!std::isfinite(mx) || !std::isfinite(my)) return std::nullopt;
    return std::make_pair(std::clamp(mx, 0.0, target.width), std::clamp(my, 0.0, target.height));
  };
  // Compares coordinates exactly, so only identical positions share a bookmark. map_position has
  // already refused NaN, which would break the ordering the map depends on.
  struct PositionKey {
    std::uint64_t page;
    double x;
    double y;
    bool operator<(const PositionKey& other) const {
      if (page != other.page) return page < other.page;
      if (x != other.x) return x < other.x;
      return y < other.y;
    }
  };
  std::map<PositionKey, std::string> anchors;
  std::uint64_t anchor_count = 0;
  bool link_limit_warned = false;
  for (std::uint64_t i = 0; i < page_count; ++i) {
    for (PageLink& link : pages[i].links) {
      // Named actions become page numbers relative to page i, the page that carries the link.
      // NextPage on the last page and PrevPage on the first set no target, so such a link is
      // removed at the end of this loop unless it has a URI.
      if (link.page_action) {
        switch (*link.page_action) {
          case kFirstPage: link.target_page = 0; break;
          case kLastPage: link.target_page = page_count - 1; break;
          case kNextPage: if (i + 1 < page_count) link.target_page = i + 1; break;
          case kPrevPage: if (i > 0) link.target_page = i - 1; break;
        }
        link.page_action.reset();
      }
      if (!link.destination) continue;
      auto found = page_index.find(link.destination->page);
      if (found == page_index.end()) {
        warnings.push_back("Skipping a PDF GoTo link whose destination page was not found");
        link.destination.reset();
        continue;
      }
      const std::uint64_t t = found->second;
      // Set before the exact position is worked out, so each early continue below still leaves a
      // link to the start of the page.
      link.target_page = t;
      const auto& target_box = pages[t].box;
      std::optional<double> x, y;
      // A missing coordinate is taken from the upper left corner of the target's box, in the same
      // unrotated space as the destination. If both are missing, x stays empty and the link goes
      // to the page start; y is set whenever x is.
      if (link.destination->left) {
        x = link.destination->left;
        y = link.destination->top ? *link.destination->top : target_box[3];
      } else if (link.destination->top) {
        x = target_box[0];
        y = link.destination->top;
      }
      if (!x) continue;
      std::optional<std::pair<double, double>> position = map_position(t, *x, *y);
      if (!position) continue;
      const PositionKey key{t, position->first, position->second};
      // Links to the same place reuse one bookmark, which saves both anchors and allowance. This
      // is tried before the limit, so reuse still works once the limit is reached.
      if (auto existing = anchors.find(key); existing != anchors.end()) {
        link.target_bookmark = existing->second;
        continue;
      }
      if (anchor_count >= kMaxBookmarkAnchors) {
        if (!link_limit_warned) {
          warnings.push_back(
              "PDF internal-link destination bookmark limit was reached; remaining links target page starts");
        }
        link_limit_warned = true;
        continue;
      }
      // The counter is raised first, so names start at 1. The name is copied into the map and the
      // page's anchors before it is moved into the link.
      std::string name = "nxpdf_dest_" + std::to_string(++anchor_count);
      anchors.emplace(key, name);
      pages[t].bookmark_anchors.push_back(BookmarkAnchor{name, position->first, position->second, {}});
      link.target_bookmark = std::move(name);
    }
    // Runs after the page's links are all resolved, because only then is it known which have no
    // target; erasing inside the loop would invalidate its iterators.
    std::erase_if(pages[i].links, [](const PageLink& link) { return link.uri.empty() && !link.target_page; });
  }

  bool outline_limit_warned = false;
  bool outline_page_warned = false;
  outline_entries.reserve(outlines.items.size());
  for (std::size_t k = 0; k < outlines.items.size(); ++k) {
    PdfOutlineItem& item = outlines.items[k];
    OutlineEntry entry;
    entry.title = std::move(item.title);
    entry.level = item.level;
    entry.open = item.open;
    entry.bold = item.bold;
    entry.italic = item.italic;
    if (item.color) entry.color = OutlineColor{(*item.color)[0], (*item.color)[1], (*item.color)[2], true};
    if (item.destination) {
      const OutlineDestination& destination = *item.destination;
      entry.view = destination.view;
      // The source fields keep the file's own coordinates, unset where the destination gives none.
      // The word fields further down hold the converted position, with missing values filled from
      // the box corner.
      entry.sourceLeft = destination.left;
      entry.sourceTop = destination.top;
      auto found = page_index.find(destination.page);
      if (found == page_index.end()) {
        if (!outline_page_warned) warnings.push_back("Retaining PDF outline metadata whose destination page was not found");
        // The entry is still added with its title and level, so the hierarchy of the outline stays
        // whole; it only lacks a page and a bookmark.
        outline_page_warned = true;
      } else {
        const std::uint64_t t = found->second;
        entry.sourcePage = t;
        entry.wordPage = t;
        const double x = destination.left ? *destination.left : pages[t].box[0];
        const double y = destination.top ? *destination.top : pages[t].box[3];
        std::optional<std::pair<double, double>> position = map_position(t, x, y);
        if (position) {
          entry.wordX = position->first;
          entry.wordY = position->second;
        }
        // The fallback is the bookmark of the page start, numbered from 1. It stays in force if
        // the destination gives no coordinates, cannot be mapped, or comes after the anchor limit.
        entry.bookmark = "nxpdf_page_" + std::to_string(t + 1);
        if ((destination.left || destination.top) && position) {
          if (anchor_count < kMaxBookmarkAnchors) {
            ++anchor_count;
            // Named after the item's position in the outline, so unlike links two entries for the
            // same place each get their own bookmark, which also carries the entry's title. Items
            // without an anchor leave gaps in the numbering.
            entry.bookmark = "nxpdf_outline_" + std::to_string(k + 1);
            pages[t].bookmark_anchors.push_back(
                BookmarkAnchor{entry.bookmark, position->first, position->second, entry.title});
          } else if (!outline_limit_warned) {
            outline_limit_warned = true;
            warnings.push_back(
                "PDF outline destination bookmark limit was reached; remaining outline entries target page starts");
          }
        }
      }
    }
    outline_entries.push_back(std::move(entry));
  }

  for (std::string& warning : TakeCollectedWarnings(optional_content)) warnings.push_back(std::move(warning));
  // Has to follow the page walk or the scan, as it counts the streams of the final deferred list.
  // When content was read at once that list is empty, and the call just clears old entries.
  IndexSharedContentStreams();
  return MakeValueResult(std::move(pages));
}

// Prepares the entries that DecodePageContentStream looks up. Streams are told apart by address,
// so sharing is recognised when pages lead to the same stream object, not when two streams have
// equal bytes. Entries of an earlier reading are dropped first.
void Document::IndexSharedContentStreams() {
  SharedContentCache& cache = *shared_contents_;
  cache.entries.clear();
  std::map<const Stream*, std::size_t> uses;
  for (const DeferredPageContent& page : deferred_page_contents_) {
    // Counts each occurrence, also a repeated one within a page, to match the one flag per stream
    // position that lowers pages_left later. A count per page would release the bytes too early.
    for (const Stream* stream : page.streams) ++uses[stream];
  }
  for (const auto& [stream, pages] : uses) {
    // A stream used once gains nothing from being kept, so it gets no entry and is decoded
    // straight into its page.
    if (pages < 2) continue;
    auto entry = std::make_unique<SharedContentCache::Entry>();
    entry->pages_left = pages;
    cache.entries.emplace(stream, std::move(entry));
  }
}

}  // namespace nxpdf::pdf
