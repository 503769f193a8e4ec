/*
 * Opens a PDF held in memory and turns object numbers into parsed, decrypted objects on demand.
 * OpenDocument reads the cross-reference chain or falls back to a repair scan, and sets up
 * decryption before handing the document out. After that, ResolveReference leads to LoadObject,
 * which answers from object_cache_, parses at a file offset, or goes through LoadObjectStream for
 * an object packed in an object stream. These paths re-enter each other, because parsing,
 * decrypting or decoding one object can ask for another, so objects_being_loaded_ tracks the loads
 * still open. Results are pointers into the document's own caches.
 */
#include "pdf/document.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "syntax/filters.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;

constexpr std::string_view kHeaderMarker = "%PDF-";
constexpr std::size_t kHeaderWindow = 1024;
// Loading one object may load others (an indirect stream Length, an object
// stream, a Filter named by reference, decryption parameters). Bounding the
// nesting keeps a crafted chain of such objects from exhausting the stack.
constexpr std::size_t kMaxNestedLoads = 128;
// Decoded object streams kept for further objects of the same stream.
constexpr std::uint64_t kObjectStreamCacheBytes = 64ull << 20;

// The marker need not be at byte 0, but all five of its bytes must lie within the first 1024: a
// match starting at offset 1019 is found, one starting at 1020 is not.
bool HeaderFound(std::span<const std::uint8_t> bytes) {
  const std::size_t window = std::min(bytes.size(), kHeaderWindow);
  if (window < kHeaderMarker.size()) return false;
  for (std::size_t p = 0; p + kHeaderMarker.size() <= window; ++p) {
    if (std::memcmp(bytes.data() + p, kHeaderMarker.data(), kHeaderMarker.size()) == 0) return true;
  }
  return false;
}

}  // namespace

// The mutex sits on the heap because a std::mutex cannot be moved, while OpenDocument returns the
// document by move.
Document::Document(std::vector<std::uint8_t> file_bytes, std::uint64_t decoded_stream_limit)
    : shared_mutex(std::make_shared<std::mutex>()),
      file_bytes_(std::move(file_bytes)),
      decoded_stream_limit_(decoded_stream_limit) {}

core::Result<Document> OpenDocument(std::vector<std::uint8_t> file_bytes, std::uint64_t decoded_stream_limit,
                                    std::span<const std::uint8_t> password,
                                    std::span<const std::uint8_t> credential,
                                    std::span<const std::uint8_t> credential_password,
                                    std::shared_ptr<FontResourcePolicy> font_policy) {
  if (file_bytes.size() < 8) return MakeErrorResult(core::MalformedPdf, "PDF input is too small");
  // A file without its header is still read when its objects are there, as
  // other readers do; one that holds no PDF objects either is refused under
  // the missing header, the plainest reason.
  const bool header = HeaderFound(file_bytes);
  // With a zero limit nothing is parsed, so a file that also lacks its header is reported for the
  // header first.
  if (decoded_stream_limit == 0) {
    if (!header) return MakeErrorResult(core::MalformedPdf, "PDF header was not found");
    return MakeErrorResult(core::InvalidArgument, "Decoded stream limit must be non-zero");
  }
  Document document(std::move(file_bytes), decoded_stream_limit);
  document.font_policy_ = std::move(font_policy);

  core::Result<void> chain = document.ReadXrefChain();
  if (!chain) {
    // The failed chain may have left entries, and objects loaded through them, behind. All of it
    // goes before the scan, since LoadObject looks in object_cache_ first and would keep serving
    // an object read through a wrong offset.
    document.xref_.clear();
    document.object_cache_.clear();
    document.objects_being_loaded_.clear();
    document.object_streams_.clear();
    document.object_stream_bytes_ = 0;
    document.trailer_found_ = false;
    core::Result<void> repair = document.RepairXref();
    if (!repair) {
      if (!header) return MakeErrorResult(core::MalformedPdf, "PDF header was not found");
      // The code of the first failure is kept, and its message is joined with that of the repair,
      // so the caller sees why both ways failed.
      return MakeErrorResult(chain.code(),
                             chain.message() + "; xref repair also failed: " + repair.message());
    }
    document.warnings.push_back("The PDF cross-reference data was invalid and was rebuilt by scanning objects");
  }
  if (!header) document.warnings.push_back("PDF header was not found; the file was read from its objects");

  // Has to follow the chain or the repair, because both the trailer naming the Encrypt dictionary
  // and the table used to load it come from there.
  core::Result<void> encryption = document.SetupEncryption(password, credential, credential_password);
  if (!encryption) return core::PropagateError<Document>(encryption);
  document.IndexRepairedObjectStreams();
  return MakeValueResult(std::move(document));
}

core::Result<void> Document::SetupEncryption(std::span<const std::uint8_t> password,
                                             std::span<const std::uint8_t> credential,
                                             std::span<const std::uint8_t> credential_password) {
  // Without a trailer dictionary, or without an Encrypt entry in it, encryption_ stays empty and
  // LoadObject stores objects as parsed.
  const PdfDictionary* trailer = AsPdfDictionary(&trailer_);
  if (trailer == nullptr) return MakeValueResult();
  const Object* encrypt = FindPdfDictionaryValue(*trailer, "Encrypt");
  if (encrypt == nullptr) return MakeValueResult();

  // encryption_ is still empty here, so the dictionary is parsed and cached as written. The number
  // is kept so that LoadObject exempts this object from decryption. A dictionary written directly
  // in the trailer has no number, and the member stays empty.
  if (const ObjectReference* reference = AsPdfReference(encrypt)) {
    encryption_dictionary_number_ = reference->object_number;
    core::Result<const Object*> loaded = LoadObject(reference->object_number);
    if (!loaded) {
      return MakeErrorResult(loaded.code(), "Unable to load the PDF encryption dictionary: " + loaded.message());
    }
    encrypt = *loaded;
  }
  // A reference to an object the file does not hold also ends here, since LoadObject answers it
  // with the null object instead of an error.
  if (AsPdfDictionary(encrypt) == nullptr) {
    return MakeErrorResult(core::MalformedPdf, "PDF trailer /Encrypt entry is not a dictionary");
  }
  // Crypt filters given by reference, the whole CF dictionary or one of its
  // filters, are read as if written in place: the handlers look only at
  // direct values, and nothing in them is encrypted.
  Object resolved_encrypt;
  // A copy is built only if CF or one of its filters is a reference. For example, CF as 12 0 R
  // whose StdCF is 13 0 R becomes one dictionary with both written out. If CF cannot be resolved
  // to a dictionary, the handler gets the original.
  if (const Object* filters = FindPdfDictionaryValue(*AsPdfDictionary(encrypt), "CF")) {
    core::Result<const Object*> cf = ResolveReference(filters, 0);
    if (cf && *cf != nullptr && AsPdfDictionary(*cf) != nullptr &&
        (AsPdfReference(filters) != nullptr ||
         std::any_of(AsPdfDictionary(*cf)->begin(), AsPdfDictionary(*cf)->end(),
                     [](const auto& entry) { return AsPdfReference(&entry.second) != nullptr; }))) {
      PdfDictionary direct_filters;
      for (const auto& [name, value] : *AsPdfDictionary(*cf)) {
        core::Result<const Object*> filter = ResolveReference(&value, 0);
        // A filter whose reference fails to load keeps that reference as its value, so one bad
        // filter does not stop the others from being resolved.
        direct_filters.emplace(name, filter && *filter != nullptr ? **filter : value);
      }
      // The original may be an object in object_cache_ or part of trailer_, so the change is made
      // on a copy.
      PdfDictionary copy = *AsPdfDictionary(encrypt);
      copy.insert_or_assign("CF", Object::MakeDictionary(std::move(direct_filters)));
      resolved_encrypt = Object::MakeDictionary(std::move(copy));
      encrypt = &resolved_encrypt;
    }
  }

  std::span<const std::uint8_t> first_id;
  // first_id is a view into trailer_, not a copy. It stays empty when ID is absent, has no
  // elements or does not start with a string.
  if (const PdfArray* ids = AsPdfArray(FindPdfDictionaryValue(*trailer, "ID")); ids != nullptr && !ids->empty()) {
    if (const PdfBytes* id = AsPdfString(&(*ids)[0])) first_id = *id;
  }

  core::Result<EncryptionSettings> settings =
      OpenSecurityHandler(*encrypt, first_id, password, credential, credential_password);
  if (!settings) return core::PropagateError<void>(settings);
  encryption_ = std::move(settings.value());

  // Runs after encryption_ is set because loading the catalog caches it, and it must be cached
  // decrypted. The metadata stream's number has to be known before that stream is first loaded,
  // since LoadObject decides its treatment once. A catalog that fails to load leaves the number
  // empty without failing the open.
  if (!encryption_->encrypt_metadata) {
    core::Result<const Object*> root = ResolveReference(FindPdfDictionaryValue(*trailer, "Root"), 0);
    if (root && *root != nullptr) {
      const PdfDictionary* catalog = AsPdfDictionary(*root);
      if (catalog != nullptr) {
        if (const ObjectReference* metadata = AsPdfReference(FindPdfDictionaryValue(*catalog, "Metadata"))) {
          metadata_stream_number_ = metadata->object_number;
        }
      }
    }
  }
  return MakeValueResult();
}

// Returned pointers refer to nodes of a std::map, which later insertions do not move. The method
// calls itself through the Length and decryption callbacks, so taking *shared_mutex in here would
// lock it twice on one thread; the caller holds it instead.
core::Result<const Object*> Document::LoadObject(std::uint32_t number) {
  if (auto cached = object_cache_.find(number); cached != object_cache_.end()) {
    return MakeValueResult(static_cast<const Object*>(&cached->second));
  }
  auto found = xref_.find(number);
  if (found == xref_.end() || found->second.kind == XrefEntry::kFree) {
    // A reference to an object the file does not hold, or holds as free, is
    // a reference to the null object (ISO 32000-1, 7.3.10): whoever asked
    // for it sees a missing value, not a broken file.
    static const Object kNull;
    return MakeValueResult(&kNull);
  }
  // The set holds one number for each load still on the stack, so its size is the nesting depth.
  // With 128 loads open, the next uncached one is refused before anything is inserted.
  if (objects_being_loaded_.size() >= kMaxNestedLoads) {
    return MakeErrorResult(core::LimitExceeded, "PDF object loading exceeds the nesting limit");
  }
  // On a repeat the number belongs to an outer load, so it is left in the set for that load to
  // erase. If object 5 is a stream with Length 5 0 R, the inner load of 5 fails here, the length
  // callback yields no value, and the outer parse goes on without it.
  if (!objects_being_loaded_.insert(number).second) {
    return MakeErrorResult(core::MalformedPdf,
                           "Cyclic PDF object reference encountered while loading object " + std::to_string(number));
  }
  const XrefEntry entry = found->second;

  // The work runs in a lambda so that each of its returns, failures included, reaches the erase
  // below. A number left in the set would make later loads of that object look cyclic.
  core::Result<const Object*> result = [&]() -> core::Result<const Object*> {
    // Objects from an object stream skip the decryption below: their container was loaded through
    // this method and decrypted as a whole, so decrypting them again would garble them.
    if (entry.kind == XrefEntry::kCompressed) return LoadObjectStream(number, entry);

    // An indirect stream Length is loaded like any object; one already being
    // loaded (a cycle) or of another type lets the parser search "endstream".
    IndirectLengthResolver length = [this](const ObjectReference& reference) -> std::optional<std::int64_t> {
      core::Result<const Object*> value = LoadObject(reference.object_number);
      if (!value) return std::nullopt;
      return AsPdfInteger(*value);
    };
    core::Result<ParsedIndirectObject> parsed =
        ParseIndirectObject(file_bytes_, static_cast<std::size_t>(entry.offset), length);
    if (!parsed) {
      return MakeErrorResult(parsed.code(), "Object " + std::to_string(number) + ": " + parsed.message());
    }
    // Catches an offset that lands on another object's header, such as the entry for 9 leading to
    // "7 0 obj", before the wrong object is cached under 9.
    if (parsed->object_number != number) {
      return MakeErrorResult(core::MalformedPdf, "xref points to a different PDF object");
    }
    Object value = std::move(parsed->value);
    // An empty encryption_dictionary_number_ compares unequal to every number, so with a direct
    // Encrypt dictionary no object is exempt.
    if (encryption_ && encryption_dictionary_number_ != number) {
      // True for a single object at most: with encrypt_metadata false and the metadata stream
      // numbered 4, loading 4 gives true and loading 5 gives false.
      const bool raw_data = !encryption_->encrypt_metadata && metadata_stream_number_ == number;
      core::Result<Object> decrypted =
          DecryptObject(*encryption_, value, number, parsed->generation, raw_data, Resolver());
      if (!decrypted) {
        return MakeErrorResult(decrypted.code(),
                               "Object " + std::to_string(number) + " decryption failed: " + decrypted.message());
      }
      value = std::move(decrypted.value());
    }
    // Stored only once decrypted, so later calls get the finished object. Failures are not stored,
    // and asking again repeats the attempt.
    auto stored = object_cache_.emplace(number, std::move(value)).first;
    return MakeValueResult(static_cast<const Object*>(&stored->second));
  }();

  objects_being_loaded_.erase(number);
  return result;
}

// The pointer returned is owned by object_streams_, and a later call may empty that map. The
// caller must take its own shared_ptr before anything else can load an object.
core::Result<const Document::ObjectStreamData*> Document::ReadObjectStream(std::uint32_t container) {
  if (auto cached = object_streams_.find(container); cached != object_streams_.end()) {
    return MakeValueResult(static_cast<const ObjectStreamData*>(cached->second.get()));
  }
  // An object read from an object stream is never a stream, so a container
  // listed as compressed cannot be one; refusing it here also keeps chains
  // of such entries from recursing.
  const Stream* stream = nullptr;
  auto entry = xref_.find(container);
  if (entry == xref_.end() || entry->second.kind != XrefEntry::kCompressed) {
    // A container missing from the table loads as the null object, which is not a stream, so it
    // fails below just like one that could not be loaded.
    core::Result<const Object*> loaded = LoadObject(container);
    if (loaded) stream = AsPdfStream(*loaded);
  }
  if (stream == nullptr || !stream->dictionary) {
    return MakeErrorResult(core::MalformedPdf, "Compressed PDF object points to an invalid object stream");
  }
  const PdfDictionary& dictionary = *stream->dictionary;
  const std::string* type = AsPdfName(FindPdfDictionaryValue(dictionary, "Type"));
  if (type == nullptr || *type != "ObjStm") {
    return MakeErrorResult(core::MalformedPdf, "Compressed PDF object container is not an ObjStm");
  }
  const Object* n_value = FindPdfDictionaryValue(dictionary, "N");
  const Object* first_value = FindPdfDictionaryValue(dictionary, "First");
  if (n_value == nullptr || first_value == nullptr) {
    return MakeErrorResult(core::MalformedPdf, "PDF object stream lacks N or First");
  }
  std::optional<std::int64_t> n = AsPdfInteger(n_value);
  std::optional<std::int64_t> first = AsPdfInteger(first_value);
  if (!n || !first || *n < 0 || *first < 0 || *n > static_cast<std::int64_t>(kMaxPdfObjectNumber)) {
    return MakeErrorResult(core::LimitExceeded, "PDF object stream exceeds object limits");
  }

  core::Result<std::vector<std::uint8_t>> decoded = DecodeStream(*stream);
  if (!decoded) return core::PropagateError<const ObjectStreamData*>(decoded);
  auto data = std::make_shared<ObjectStreamData>();
  data->bytes = std::move(decoded.value());
  const std::uint64_t size = data->bytes.size();
  // First may equal the data size, in which case only an offset of 0 passes below. Checking it
  // here keeps size - first_offset from wrapping around.
  if (static_cast<std::uint64_t>(*first) > size) {
    return MakeErrorResult(core::MalformedPdf, "PDF object stream First offset is invalid");
  }
  const std::uint64_t first_offset = static_cast<std::uint64_t>(*first);

  // The data opens with N pairs of object number and offset, the offsets counted from First. With
  // First 20, the header "11 0 12 25" gives the locations (11, 20) and (12, 45).
  PdfLexer lexer = CreatePdfLexer(data->bytes, 0);
  // N is the file's own claim and may reach 4194304, so the reservation stops at 65536 entries; a
  // longer header that really is there grows the vector as it is read.
  data->locations.reserve(static_cast<std::size_t>(std::min<std::int64_t>(*n, 65536)));
  for (std::int64_t i = 0; i < *n; ++i) {
    core::Result<PdfToken> number_token = NextPdfToken(lexer);
    if (!number_token) return MakeErrorResult(core::MalformedPdf, "Truncated PDF object stream header");
    core::Result<PdfToken> offset_token = NextPdfToken(lexer);
    if (!offset_token) return MakeErrorResult(core::MalformedPdf, "Truncated PDF object stream header");
    core::Result<std::uint64_t> number = ParsePdfUnsignedInteger(*number_token);
    core::Result<std::uint64_t> offset = ParsePdfUnsignedInteger(*offset_token);
    // With 500 bytes of data and First 100, offsets up to 400 pass and 401 is refused. The bound
    // on the number also makes the cast to 32 bits lossless.
    if (!number || !offset || *number > kMaxPdfObjectNumber || *offset > size - first_offset) {
      return MakeErrorResult(core::MalformedPdf, "Invalid PDF object stream object location");
    }
    data->locations.emplace_back(static_cast<std::uint32_t>(*number),
                                 static_cast<std::size_t>(first_offset + *offset));
  }

  // Eviction drops everything at once: with 50 MiB held, a stream of 20 MiB would make 70, so the
  // cache is emptied and then holds 20. A single stream above 64 MiB is still kept, because the
  // caller looks it up in the map right after this returns.
  if (object_stream_bytes_ + size > kObjectStreamCacheBytes) {
    object_streams_.clear();
    object_stream_bytes_ = 0;
  }
  object_stream_bytes_ += size;
  const ObjectStreamData* result = data.get();
  object_streams_.emplace(container, std::move(data));
  return MakeValueResult(result);
}

core::Result<const Object*> Document::LoadObjectStream(std::uint32_t number, const XrefEntry& entry) {
  if (entry.object_stream == number) {
    return MakeErrorResult(core::MalformedPdf, "Compressed object references itself as its object stream");
  }
  core::Result<const ObjectStreamData*> container = ReadObjectStream(entry.object_stream);
  if (!container) return core::PropagateError<const Object*>(container);
  // Keep the decoded data alive even if reading evicts the cache.
  std::shared_ptr<const ObjectStreamData> data = object_streams_.at(entry.object_stream);

  std::size_t offset = 0;
  // The index from the table counts only if the header names the wanted object at that position;
  // otherwise a neighbouring object would be returned under this number.
  if (entry.index < data->locations.size() && data->locations[entry.index].first == number) {
    offset = data->locations[entry.index].second;
  } else {
    // Writers that miscount the index still name the object in the header:
    // the object is where the header puts it, as other readers find it.
    auto& by_number = data->by_number;
    // Sorted once per decoded stream, at the first miss, so further misses cost a binary search.
    // The sort must be stable: (9, 200), (4, 120), (9, 310) becomes (4, 120), (9, 200), (9, 310),
    // and a search for 9 finds offset 200, its first listing.
    if (by_number.empty()) {
      by_number = data->locations;
      std::stable_sort(by_number.begin(), by_number.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    const auto listed = std::lower_bound(by_number.begin(), by_number.end(), number,
                                         [](const auto& location, std::uint32_t n) { return location.first < n; });
    if (listed == by_number.end() || listed->first != number) {
      return MakeErrorResult(core::MalformedPdf,
                             "PDF xref object-stream index does not match the object stream header");
    }
    offset = listed->second;
  }
  PdfLexer lexer = CreatePdfLexer(data->bytes, offset);
  core::Result<Object> value = ReadDirectObject(lexer, 0);
  if (!value) return core::PropagateError<const Object*>(value);
  auto stored = object_cache_.emplace(number, std::move(value.value())).first;
  return MakeValueResult(static_cast<const Object*>(&stored->second));
}

core::Result<const Object*> Document::ResolveReference(const Object* object, std::uint32_t depth) {
  const Object* current = object;
  for (;;) {
    // This bound also ends cycles between objects. If 5 holds only 6 0 R and 6 holds only 5 0 R,
    // each load finishes before the next begins, so LoadObject sees no cycle and only the growing
    // depth stops the loop.
    if (depth > kMaxReferenceDepth) {
      return MakeErrorResult(core::LimitExceeded, "PDF reference chain exceeds the limit");
    }
    const ObjectReference* reference = AsPdfReference(current);
    if (reference == nullptr) return MakeValueResult(current);
    core::Result<const Object*> loaded = LoadObject(reference->object_number);
    if (!loaded) return loaded;
    if (AsPdfReference(*loaded) == nullptr) return loaded;
    current = *loaded;
    ++depth;
  }
}

core::Result<const PdfDictionary*> Document::ExpectDictionary(const Object* object) {
  core::Result<const Object*> resolved = ResolveReference(object, 0);
  if (!resolved) return core::PropagateError<const PdfDictionary*>(resolved);
  if (const PdfDictionary* dictionary = AsPdfDictionary(*resolved)) return MakeValueResult(dictionary);
  // The pointer reaches into the dictionary owned by the stream object, so it is valid as long as
  // that object is.
  if (const Stream* stream = AsPdfStream(*resolved); stream != nullptr && stream->dictionary) {
    return MakeValueResult(static_cast<const PdfDictionary*>(stream->dictionary.get()));
  }
  return MakeErrorResult(core::MalformedPdf, "Expected a PDF dictionary");
}

core::Result<std::vector<std::uint8_t>> Document::DecodeStream(const Stream& stream) {
  // Reserved while it decodes only: a caller that keeps the data past its
  // use reserves it itself.
  core::MemoryReservation decoding;
  // Decoding can load objects through the resolver, for instance a Filter given by reference, so
  // this call falls under the same locking rule as LoadObject.
  return core::DecodeWithinBudget(memory_budget, decoded_stream_limit_, cancel_flag, decoding,
                                  [&](std::uint64_t limit) { return DecodeStreamData(stream, limit, Resolver()); });
}

ObjectResolver Document::Resolver() {
  // Each callback starts again at depth 0, so the chain limit does not add up over nested loads;
  // kMaxNestedLoads bounds those.
  return [this](const Object& object) { return ResolveReference(&object, 0); };
}

}  // namespace nxpdf::pdf
