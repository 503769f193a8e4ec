// Destinations (ISO 32000-1, clause 12.3.2): a page of this or another
// document and a view of it. Nothing here fails: a destination that cannot
// be used gives an empty optional and the caller decides whether to warn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

// A destination in the same document; the page is named by the object
// number of the page object.
struct OutlineDestination {
  std::uint32_t page = 0;
  std::string view;  // XYZ, Fit, FitH, FitV, FitR, FitB, FitBH or FitBV
  std::optional<double> left;
  std::optional<double> top;
};

// A destination in another document (GoToR, GoToE targets).
struct RemoteDestination {
  enum Kind : std::uint32_t { kNamed = 0, kPage = 1 };
  std::uint32_t kind = kNamed;
  std::string name;   // kind 0
  std::uint32_t page = 0;  // kind 1: 0-based page number in the target
  std::string view;   // kind 1
  std::array<std::optional<double>, 4> parameters{};
  std::uint64_t parameter_count = 0;
};

// Named-destination map bound.
inline constexpr std::size_t kMaxNamedDestinations = 100000;
inline constexpr std::size_t kMaxDestinationNameBytes = 65536;

// A destination array, a dictionary with D, or a reference to either,
// whose element 0 references a page object of this document.
std::optional<OutlineDestination> ParseLocalDestination(Document& document, const Object* destination);

// A destination array whose element 0 is a page number, a name, a string,
// or a reference to one of them.
std::optional<RemoteDestination> ParseDestination(Document& document, const Object* destination);

// Enters a named destination into the document's map (replacing an earlier
// one of the same name) when the name is 1 to 65536 bytes, the map holds
// fewer than 100,000 entries and the destination parses.
void AddNamedDestination(Document& document, std::string name, const Object* destination);

// An explicit destination of this document, or a name (a name object or a
// text string) looked up in the document's named destinations.
std::optional<OutlineDestination> ResolveOutlineDestination(Document& document, const Object& destination);

}  // namespace nxpdf::pdf
