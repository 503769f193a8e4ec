// An opened PDF file: its bytes, cross-reference table and trailer, the
// cache of loaded objects, the decryption state, and the navigation,
// structure and metadata indexes that the document model fills while it
// reads the pages.
//
// Opening is lazy: OpenDocument reads the cross-reference data (or rebuilds
// it by scanning a damaged file) and sets up decryption; objects are parsed
// only when a reader asks for them through ResolveReference or
// ExpectDictionary, and each object is parsed and decrypted once.
//
// Threads: the document is written only on the thread that opens it and runs
// ReadPages. Afterwards, any path that may load objects while page workers
// share the document must hold *shared_mutex for its whole call: loading
// writes the object cache and takes no lock of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/memory_budget.h"
#include "base/result.h"
#include "records/document_properties.h"
#include "records/outline.h"
#include "pdf/destinations.h"
#include "pdf/encryption.h"
#include "pdf/font_policy.h"
#include "pdf/optional_content.h"
#include "syntax/object.h"
#include "pdf/page_input.h"
#include "records/resources.h"

namespace nxpdf::pdf {

// One entry of the cross-reference table.
struct XrefEntry {
  enum Kind : std::uint32_t { kFree = 0, kInUse = 1, kCompressed = 2 };
  std::uint32_t kind = kFree;
  std::uint64_t offset = 0;          // kind 1: offset of the "n g obj" header
  std::uint16_t generation = 0;      // kinds 0 and 1
  std::uint32_t object_stream = 0;   // kind 2: the object stream's number
  std::uint32_t index = 0;           // kind 2: position in that stream's header
};

// Limits of the file structure readers.
inline constexpr std::uint32_t kMaxPdfObjectNumber = 4194304;
inline constexpr std::uint32_t kMaxReferenceDepth = 128;
inline constexpr std::size_t kMaxNavigationPages = 1000000;

class Document;

// Replacements for resource readers, for tests that need a reader to fail.
// An empty font, image or Type 3 entry runs the document's own reader, and
// an empty visibility test asks the document's optional content.
struct ResourceReaderHooks {
  using Reader = core::Result<void> (*)(Document&, const Object& resources, ContentResources& out);
  using NestedReader = core::Result<void> (*)(Document&, const Object& resources, ContentResources& out,
                                              std::size_t depth, std::set<std::uint32_t>& path);
  using VisibilityTest = bool (*)(Document&, const Object& optional_content);
  Reader read_fonts = nullptr;
  Reader read_images = nullptr;
  NestedReader read_type3_fonts = nullptr;
  VisibilityTest is_optional_content_visible = nullptr;
};

// A resource dictionary read in full, shared by every page that names it.
struct CachedResourceDictionary {
  Object dictionary;  // keeps the dictionary (and so the cache key) alive
  std::shared_ptr<const ContentResources> resources;
};

// Whether ReadPages decodes every page's content streams and copies its
// resources into the page input at once, or leaves both for LoadPageContent
// (so that a page's decoded data lives only while its worker needs it).
enum class PageContentReading { kNow, kDeferred };

class Document {
 public:
  // The attributes a page inherits from its ancestors in the page tree:
  // copies of the values as written, references unresolved.
  struct InheritedPageValues {
    std::optional<Object> media_box;
    std::optional<Object> crop_box;
    std::optional<Object> resources;
    std::int32_t rotation = 0;
  };

  // Takes the bytes over; every container empty, the trailer null. Used by
  // OpenDocument (and by tests that build a table by hand).
  Document(std::vector<std::uint8_t> file_bytes, std::uint64_t decoded_stream_limit);
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() = default;

  // --- Reaching objects -------------------------------------------------
  // Follows a chain of indirect references (by object number only) to the
  // object it finally names. A null pointer or a direct object comes back
  // unchanged. `depth` is the caller's nesting depth: from depth 0 at most
  // 128 references are followed; a call at depth 129 or more fails with
  // code 6 "PDF reference chain exceeds the limit". The pointer lives as
  // long as the document (or the object the caller passed).
  core::Result<const Object*> ResolveReference(const Object* object, std::uint32_t depth = 0);
  // ResolveReference at depth 0, then a dictionary (a stream counts as its
  // dictionary); anything else fails with code 2 "Expected a PDF dictionary".
  core::Result<const PdfDictionary*> ExpectDictionary(const Object* object);
  // ResolveReference at depth 0 as a callback bound to this document. It
  // holds a pointer to the document: do not keep it across a move.
  ObjectResolver Resolver();

  // The decoded data of a stream: its Filter chain (names and DecodeParms
  // resolved through this document), each step within the decoded-stream
  // limit.
  core::Result<std::vector<std::uint8_t>> DecodeStream(const Stream& stream);

  // --- Reading the document --------------------------------------------
  // One page input per page in page order; fails with code 2 "PDF catalog
  // has no Pages entry" or "PDF contains no pages", or with the page tree's
  // or a page's failure.
  core::Result<std::vector<PageInput>> ReadPages(PageContentReading content = PageContentReading::kNow);
  // After ReadPages with kDeferred: decodes the content streams of page
  // `page_index` into `input` and copies its resources there, exactly as
  // kNow would have. Safe on several page workers at once: objects are
  // loaded only under *shared_mutex. Fails with the decoder's failure, or
  // with code 6 when the page's decoded data exceeds the memory limit.
  core::Result<void> LoadPageContent(std::size_t page_index, PageInput& input);
  // Builds the named destinations, the embedded files by name and the
  // navigation page index once per document.
  core::Result<void> PrepareNavigationIndex();
  // The input of one page from its dictionary and inherited values.
  core::Result<PageInput> BuildPage(const PdfDictionary& page, const InheritedPageValues& inherited);

  // --- Resource readers ---------------------------------------------------
  // The fonts of a resource dictionary into out.fonts (font_resources.cpp).
  // Fails only when `resources` or its /Font entry is not a dictionary.
  core::Result<void> ReadFontResources(const Object& resources, ContentResources& out);
  // The image XObjects of a resource dictionary into out.images
  // (image_resources.cpp). Fails only when `resources` or its /XObject entry
  // is not a dictionary.
  core::Result<void> ReadImageResources(const Object& resources, ContentResources& out);
  // The Type 3 fonts of a resource dictionary into out.type3_fonts
  // (type3_fonts.cpp); `active` holds the Type 3 font objects on the path.
  core::Result<void> ReadType3FontResources(const Object& resources, ContentResources& out, std::uint32_t depth,
                                            std::set<std::uint32_t>& active);
  // The Shading dictionary of a resource dictionary into out.shadings.
  core::Result<void> ReadShadingResources(const Object& resources, ContentResources& out);
  // The Pattern dictionary into the tiling and shading pattern maps;
  // `visited` holds the tiling patterns being read on the current path.
  core::Result<void> ReadPatternResources(const Object& resources, ContentResources& out, std::size_t depth,
                                          std::set<ObjectReference>& visited);
  core::Result<std::shared_ptr<ShadingPatternResource>> ReadShadingPattern(const Object& entry, std::string_view name,
                                                                           const Object& resources,
                                                                           std::size_t depth);
  core::Result<std::shared_ptr<TilingPatternResource>> ReadTilingPatternGuarded(const Object& entry,
                                                                                std::string_view name,
                                                                                std::size_t depth,
                                                                                std::set<ObjectReference>& visited);
  // --- Read-only state ---------------------------------------------------
  std::span<const std::uint8_t> file_bytes() const { return file_bytes_; }
  std::uint64_t decoded_stream_limit() const { return decoded_stream_limit_; }
  const std::map<std::uint32_t, XrefEntry>& xref() const { return xref_; }
  const Object& trailer() const { return trailer_; }
  bool trailer_found() const { return trailer_found_; }
  const std::optional<EncryptionSettings>& encryption() const { return encryption_; }
  std::optional<std::uint32_t> encryption_dictionary_number() const { return encryption_dictionary_number_; }
  std::optional<std::uint32_t> metadata_stream_number() const { return metadata_stream_number_; }
  const std::shared_ptr<FontResourcePolicy>& font_policy() const { return font_policy_; }
  std::size_t cached_object_count() const { return object_cache_.size(); }
  // Content streams decoded by LoadPageContent so far (a stream shared by
  // several pages counts once while its cached copy is kept).
  std::uint64_t content_stream_decodes() const { return shared_contents_->decodes.load(); }

  // --- Filled by the resource readers and the document model -------------
  std::map<std::uint32_t, FontResource> font_cache;
  // Finished pictures of image XObjects by object number and the colour-space
  // dictionary they were read against, so an image shared by many pages is
  // decoded once. Guarded by *shared_mutex.
  // An empty value records an image that was skipped with its warnings.
  std::map<std::pair<std::uint32_t, const void*>, std::optional<ImageResource>> image_cache;
  // Images decoded (cache misses) so far.
  std::uint64_t decoded_image_count = 0;
  ResourceReaderHooks resource_readers;
  // Form XObjects built so far, by object number; shared by every page and
  // form that uses them.
  std::map<std::uint32_t, std::shared_ptr<FormResource>> form_cache;
  // Page resource dictionaries already read, by the address of the resolved
  // dictionary (pinned by the entry).
  std::map<const PdfDictionary*, CachedResourceDictionary> resource_dictionary_cache;
  std::map<std::string, OutlineDestination> named_destinations;
  std::map<std::string, Object> embedded_files;
  std::vector<Object> navigation_page_index;
  std::vector<pdf::OutlineEntry> outline_entries;
  bool navigation_prepared = false;
  std::string uri_base;
  std::map<std::int64_t, Object> structure_parent_tree;
  std::optional<Object> role_map;
  std::optional<Object> class_map;
  std::map<std::uint32_t, std::uint64_t> structure_element_order;
  std::optional<pdf::DocumentProperties> document_properties;
  std::vector<std::uint8_t> form_default_appearance;
  std::int32_t form_quadding = 0;
  // /NeedAppearances of the form: the widgets' appearance streams are stale
  // and a reader builds them again from the field values.
  bool form_needs_appearances = false;
  // The NoZoom annotation warning is given once per document.
  bool annotation_no_zoom_warned = false;
  // Embedded data kept over all pages (attachments, sounds, movies, screen
  // media, GoToE packages): every page input is held until the Word
  // document is written, so the decoded-stream limit bounds their sum too.
  std::uint64_t retained_attachment_bytes = 0;
  // The playback messages of sounds, movies and screens, once per document.
  bool sound_playback_warned = false;
  bool movie_playback_warned = false;
  bool screen_playback_warned = false;
  // Document-level warnings in the order they arose.
  std::vector<std::string> warnings;
  // Optional-content state, read by ReadPages.
  OptionalContentState optional_content;
  // The conversion's cancel flag, polled between pages; may be null.
  const std::atomic<bool>* cancel_flag = nullptr;
  // The conversion's memory budget, shared by the page workers; may be null.
  core::MemoryBudget* memory_budget = nullptr;
  // Reads the catalog's structure tree into the structure members.
  core::Result<void> ReadStructureParentTree(const PdfDictionary& catalog);
  // The document properties (cached after the first call); never fails.
  pdf::DocumentProperties ReadDocumentMetadata();
  // Locked by every path that may load objects while page workers share the
  // document.
  std::shared_ptr<std::mutex> shared_mutex;

 private:
  friend core::Result<Document> OpenDocument(std::vector<std::uint8_t>, std::uint64_t,
                                             std::span<const std::uint8_t>, std::span<const std::uint8_t>,
                                             std::span<const std::uint8_t>, std::shared_ptr<FontResourcePolicy>);
  friend class DocumentTestAccess;

  // A decoded object stream with its header read, kept so that loading
  // another object of the same stream does not decode it again.
  struct ObjectStreamData {
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::uint32_t, std::size_t>> locations;  // number, absolute offset
    // The locations ordered by number (the first listing of a number first),
    // made when an xref index misses, to find objects by the header alone.
    mutable std::vector<std::pair<std::uint32_t, std::size_t>> by_number;
  };

  core::Result<const Object*> LoadObject(std::uint32_t number);
  core::Result<const Object*> LoadObjectStream(std::uint32_t number, const XrefEntry& entry);
  core::Result<const ObjectStreamData*> ReadObjectStream(std::uint32_t container);
  core::Result<void> SetupEncryption(std::span<const std::uint8_t> password,
                                     std::span<const std::uint8_t> credential,
                                     std::span<const std::uint8_t> credential_password);

  // Cross-reference chain (xref.cpp).
  core::Result<void> ReadXrefChain();
  core::Result<std::optional<std::uint64_t>> ReadXrefSection(std::uint64_t offset, bool first);
  core::Result<std::optional<std::uint64_t>> ReadXrefStream(std::uint64_t offset, bool first, bool hybrid);
  void InsertXrefEntry(std::uint32_t number, const XrefEntry& entry);
  void MergeTrailer(const Object& older);

  // Repair by scanning (repair.cpp).
  core::Result<void> RepairXref();
  // Adds the objects of the object streams the repair scan found (once
  // decryption is set up, since their data may be encrypted).
  void IndexRepairedObjectStreams();

  std::vector<std::uint8_t> file_bytes_;
  std::uint64_t decoded_stream_limit_ = 0;
  std::map<std::uint32_t, XrefEntry> xref_;
  std::map<std::uint32_t, Object> object_cache_;
  std::shared_ptr<FontResourcePolicy> font_policy_;
  std::set<std::uint32_t> objects_being_loaded_;
  Object trailer_;
  bool trailer_found_ = false;
  std::optional<EncryptionSettings> encryption_;
  std::optional<std::uint32_t> encryption_dictionary_number_;
  std::optional<std::uint32_t> metadata_stream_number_;
  std::map<std::uint32_t, std::shared_ptr<const ObjectStreamData>> object_streams_;
  std::uint64_t object_stream_bytes_ = 0;
  std::vector<std::uint32_t> repaired_object_streams_;

  // What LoadPageContent reads for each page when ReadPages defers it: the
  // content streams, already loaded, and the page's shared resources.
  struct DeferredPageContent {
    std::vector<const Stream*> streams;
    std::shared_ptr<const ContentResources> resources;
    // Annotation appearances, registered once the resources are copied.
    std::vector<AnnotationVisual> visuals;
    // Which of `streams` this page has taken from the shared cache, so that
    // loading the page again does not count it twice.
    std::vector<std::uint8_t> shared_taken;
  };
  bool defer_page_content_ = false;
  // While ReadPages defers page content: the bytes of picture samples whose
  // PNG waits for the page that first places the picture.
  std::uint64_t deferred_png_bytes_ = 0;
  std::vector<DeferredPageContent> deferred_page_contents_;
  // Content streams drawn by more than one page, decoded by the first page
  // that loads them and kept, reserved in the budget, for the pages still to
  // come; dropped when the last of them has its copy.
  struct SharedContentCache {
    struct Entry {
      std::mutex mutex;  // held by the page that decodes the stream
      std::size_t pages_left = 0;
      std::optional<std::vector<std::uint8_t>> bytes;
      core::MemoryReservation held;
    };
    std::mutex mutex;  // guards `entries` once page workers share them
    std::map<const Stream*, std::unique_ptr<Entry>> entries;
    std::atomic<std::uint64_t> decodes{0};
  };
  std::unique_ptr<SharedContentCache> shared_contents_ = std::make_unique<SharedContentCache>();
  // Makes a cache entry for each content stream that several deferred
  // pages draw.
  void IndexSharedContentStreams();
  // The decoded bytes of one of `page_index`'s content streams, from the
  // cache of shared streams when several pages draw it.
  core::Result<std::vector<std::uint8_t>> DecodePageContentStream(std::size_t page_index, std::size_t stream_index,
                                                                  std::uint64_t limit, const ObjectResolver& resolver);
};

// Opens a PDF from its whole file: header search, cross-reference chain,
// repair by scanning when the chain is unusable, decryption setup. The
// bytes are taken over. The spans are read only during the call. The policy
// may be empty (embedded documents).
core::Result<Document> OpenDocument(std::vector<std::uint8_t> file_bytes, std::uint64_t decoded_stream_limit,
                                    std::span<const std::uint8_t> password,
                                    std::span<const std::uint8_t> credential,
                                    std::span<const std::uint8_t> credential_password,
                                    std::shared_ptr<FontResourcePolicy> font_policy);

}  // namespace nxpdf::pdf
