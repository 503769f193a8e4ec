// In-memory PDF objects (ISO 32000-1, clause 7.3): the tagged union every
// reader of the engine inspects, with allocation-free accessors.
//
// Arrays, dictionaries and streams are held by shared pointer: copying an
// Object shares the container (the container lives as long as any object
// refers to it), while names and strings are copied byte for byte. An
// indirect reference stays a reference; nothing here follows it.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nxpdf::pdf {

class Object;
struct Stream;

// An indirect reference: object number, then generation number.
struct ObjectReference {
  std::uint32_t object_number = 0;
  std::uint16_t generation = 0;

  friend bool operator==(const ObjectReference&, const ObjectReference&) = default;
  friend auto operator<=>(const ObjectReference&, const ObjectReference&) = default;
};

// Bytewise key order (unsigned bytes over the common length, then the
// shorter key first); transparent so that lookups by string_view build no
// string.
struct PdfKeyLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    // std::string_view compares through char_traits<char>::compare, which is
    // specified to compare as unsigned char.
    return a < b;
  }
};

// A vector of objects in file order.
using PdfArray = std::vector<Object>;
// Map from key (the name without its slash) to value, ordered bytewise.
using PdfDictionary = std::map<std::string, Object, PdfKeyLess>;
// Bytes of a PDF string object after escape or hex decoding.
using PdfBytes = std::vector<std::uint8_t>;

// The fixed alternative indices of Object. Readers may test them directly.
enum ObjectKind : std::uint8_t {
  kPdfNull = 0,
  kPdfBoolean = 1,
  kPdfInteger = 2,
  kPdfReal = 3,
  kPdfName = 4,
  kPdfString = 5,
  kPdfArray = 6,
  kPdfDictionary = 7,
  kPdfReference = 8,
  kPdfStream = 9,
};

class Object {
 public:
  // Alternative order is the ObjectKind order; keep them in step.
  using Storage = std::variant<std::monostate,                  // 0 null
                               bool,                            // 1 boolean
                               std::int64_t,                    // 2 integer
                               double,                          // 3 real
                               std::string,                     // 4 name
                               PdfBytes,                        // 5 string
                               std::shared_ptr<PdfArray>,       // 6 array
                               std::shared_ptr<PdfDictionary>,  // 7 dictionary
                               ObjectReference,                 // 8 reference
                               std::shared_ptr<Stream>>;        // 9 stream

  Object() = default;  // null
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
  // A moved-from object keeps its alternative (containers become empty
  // pointers, strings empty); it stays valid for assignment and destruction.
  Object(Object&&) noexcept = default;
  Object& operator=(Object&&) noexcept = default;
  ~Object() = default;

  static Object MakeNull() { return Object(); }
  static Object MakeBoolean(bool value) { return Object(std::in_place_index<kPdfBoolean>, value); }
  static Object MakeInteger(std::int64_t value) {
    return Object(std::in_place_index<kPdfInteger>, value);
  }
  static Object MakeReal(double value) { return Object(std::in_place_index<kPdfReal>, value); }
  static Object MakeName(std::string name) {
    return Object(std::in_place_index<kPdfName>, std::move(name));
  }
  static Object MakeString(PdfBytes bytes) {
    return Object(std::in_place_index<kPdfString>, std::move(bytes));
  }
  static Object MakeString(std::string_view bytes) {
    return MakeString(PdfBytes(bytes.begin(), bytes.end()));
  }
  static Object MakeArray(PdfArray array) {
    return Object(std::in_place_index<kPdfArray>, std::make_shared<PdfArray>(std::move(array)));
  }
  static Object MakeArray(std::shared_ptr<PdfArray> array) {
    return Object(std::in_place_index<kPdfArray>, std::move(array));
  }
  static Object MakeDictionary(PdfDictionary dictionary) {
    return Object(std::in_place_index<kPdfDictionary>, std::make_shared<PdfDictionary>(std::move(dictionary)));
  }
  static Object MakeDictionary(std::shared_ptr<PdfDictionary> dictionary) {
    return Object(std::in_place_index<kPdfDictionary>, std::move(dictionary));
  }
  static Object MakeReference(ObjectReference reference) {
    return Object(std::in_place_index<kPdfReference>, reference);
  }
  static Object MakeReference(std::uint32_t object_number, std::uint16_t generation) {
    return MakeReference(ObjectReference{object_number, generation});
  }
  static Object MakeStream(std::shared_ptr<Stream> stream) {
    return Object(std::in_place_index<kPdfStream>, std::move(stream));
  }

  // The alternative index, 0 to 9 (see ObjectKind).
  ObjectKind kind() const noexcept { return static_cast<ObjectKind>(storage_.index()); }
  std::size_t index() const noexcept { return storage_.index(); }
  bool IsNull() const noexcept { return storage_.index() == kPdfNull; }

  const Storage& storage() const noexcept { return storage_; }
  Storage& storage() noexcept { return storage_; }

 private:
  explicit Object(Storage storage) : storage_(std::move(storage)) {}
  // Builds the alternative in place: moving a whole temporary variant in
  // trips GCC 12's -Wmaybe-uninitialized on the inactive members.
  template <std::size_t I, typename... Args>
  explicit Object(std::in_place_index_t<I> tag, Args&&... args) : storage_(tag, std::forward<Args>(args)...) {}
  Storage storage_;
};

// A stream: its own dictionary, then the data exactly as the file holds it
// after the end-of-line that follows "stream" (still encoded, and still
// encrypted in an encrypted file).
struct Stream {
  std::shared_ptr<PdfDictionary> dictionary;
  std::vector<std::uint8_t> data;
};

// A copy by the sharing rule above (containers shared, bytes copied).
inline Object CopyObject(const Object& object) { return object; }

// The value stored under an exact, case-sensitive key, or null.
const Object* FindPdfDictionaryValue(const PdfDictionary& dictionary, std::string_view key) noexcept;
Object* FindPdfDictionaryValue(PdfDictionary& dictionary, std::string_view key) noexcept;

// Accessors: a null pointer, or an object of another alternative, gives
// null or empty. They neither allocate nor follow references.
const PdfArray* AsPdfArray(const Object* object) noexcept;
PdfArray* AsPdfArray(Object* object) noexcept;
const PdfDictionary* AsPdfDictionary(const Object* object) noexcept;
PdfDictionary* AsPdfDictionary(Object* object) noexcept;
// Only alternative 2; a real is never truncated.
std::optional<std::int64_t> AsPdfInteger(const Object* object) noexcept;
const std::string* AsPdfName(const Object* object) noexcept;
// Alternative 2 converted to double, or alternative 3.
std::optional<double> AsPdfNumber(const Object* object) noexcept;
const ObjectReference* AsPdfReference(const Object* object) noexcept;
const Stream* AsPdfStream(const Object* object) noexcept;
Stream* AsPdfStream(Object* object) noexcept;
const PdfBytes* AsPdfString(const Object* object) noexcept;
// Alternative 1.
std::optional<bool> AsPdfBoolean(const Object* object) noexcept;

// A PDF string that names something (a named destination, an embedded
// file's target name) as a UTF-8 key that stays faithful to the file: only
// UTF-16BE with its FE FF mark is converted (lone surrogates written as
// three-byte forms); every other string is copied unchanged. Never fails.
// Display text uses pdf::DecodeTextString instead.
std::string ConvertTextStringToUtf8(std::span<const std::uint8_t> bytes);

}  // namespace nxpdf::pdf

template <>
struct std::hash<nxpdf::pdf::ObjectReference> {
  std::size_t operator()(const nxpdf::pdf::ObjectReference& r) const noexcept {
    return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(r.object_number) << 16) | r.generation);
  }
};
