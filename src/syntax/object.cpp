/*
 * Gives typed, read-only or mutable views into an Object's variant, looks up dictionary entries,
 * and turns string bytes into UTF-8 keys. The accessors go through one template that yields null
 * for a null pointer or another alternative, so a lookup result can be passed straight to an
 * accessor without a check between. The pointers returned are borrowed from the object or its
 * container.
 */
#include "syntax/object.h"

#include "syntax/text_string.h"

namespace nxpdf::pdf {

namespace {

// O may be const or not, and the result's constness follows it, so one template serves both
// overloads of an accessor.
template <std::size_t I, typename O>
auto* Alternative(O* object) noexcept {
  return object == nullptr ? nullptr : std::get_if<I>(&object->storage());
}

}  // namespace

const Object* FindPdfDictionaryValue(const PdfDictionary& dictionary, std::string_view key) noexcept {
  auto it = dictionary.find(key);
  return it == dictionary.end() ? nullptr : &it->second;
}

Object* FindPdfDictionaryValue(PdfDictionary& dictionary, std::string_view key) noexcept {
  auto it = dictionary.find(key);
  return it == dictionary.end() ? nullptr : &it->second;
}

const PdfArray* AsPdfArray(const Object* object) noexcept {
  auto* p = Alternative<kPdfArray>(object);
  // Two nulls are possible: another alternative, or an array object whose shared pointer is empty,
  // as after a move. The raw pointer adds no owner.
  return p == nullptr ? nullptr : p->get();
}
PdfArray* AsPdfArray(Object* object) noexcept {
  auto* p = Alternative<kPdfArray>(object);
  return p == nullptr ? nullptr : p->get();
}
const PdfDictionary* AsPdfDictionary(const Object* object) noexcept {
  auto* p = Alternative<kPdfDictionary>(object);
  return p == nullptr ? nullptr : p->get();
}
PdfDictionary* AsPdfDictionary(Object* object) noexcept {
  auto* p = Alternative<kPdfDictionary>(object);
  return p == nullptr ? nullptr : p->get();
}
std::optional<std::int64_t> AsPdfInteger(const Object* object) noexcept {
  auto* p = Alternative<kPdfInteger>(object);
  if (p == nullptr) return std::nullopt;
  return *p;
}
const std::string* AsPdfName(const Object* object) noexcept { return Alternative<kPdfName>(object); }
std::optional<double> AsPdfNumber(const Object* object) noexcept {
  // Integers beyond 2^53 in magnitude may be rounded here.
  if (auto* i = Alternative<kPdfInteger>(object)) return static_cast<double>(*i);
  if (auto* r = Alternative<kPdfReal>(object)) return *r;
  return std::nullopt;
}
const ObjectReference* AsPdfReference(const Object* object) noexcept {
  return Alternative<kPdfReference>(object);
}
const Stream* AsPdfStream(const Object* object) noexcept {
  auto* p = Alternative<kPdfStream>(object);
  return p == nullptr ? nullptr : p->get();
}
Stream* AsPdfStream(Object* object) noexcept {
  auto* p = Alternative<kPdfStream>(object);
  return p == nullptr ? nullptr : p->get();
}
const PdfBytes* AsPdfString(const Object* object) noexcept { return Alternative<kPdfString>(object); }
std::optional<bool> AsPdfBoolean(const Object* object) noexcept {
  auto* p = Alternative<kPdfBoolean>(object);
  if (p == nullptr) return std::nullopt;
  return *p;
}

std::string ConvertTextStringToUtf8(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n < 2 || bytes[0] != 0xFE || bytes[1] != 0xFF) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), n);
  }
  std::string out;
  out.reserve(n);
  std::size_t i = 2;
  // Needs a whole two-byte unit, so an odd last byte is dropped: FE FF 00 41 00 gives "A".
  while (i + 1 < n) {
    std::uint32_t unit = (static_cast<std::uint32_t>(bytes[i]) << 8) | bytes[i + 1];
    i += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n) {
      std::uint32_t low = (static_cast<std::uint32_t>(bytes[i]) << 8) | bytes[i + 1];
      // Without a match, i stays put and the second unit is read by itself in the next round.
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
        unit = (unit - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
        i += 2;
      }
    }
    // Lone surrogates keep their three-byte form, so that names built from
    // broken UTF-16 stay distinct.
    core::AppendUtf8CodePointUnchecked(out, unit);
  }
  return out;
}

}  // namespace nxpdf::pdf
