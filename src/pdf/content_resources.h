// The one place where page assembly reads a page's /Resources into the
// records the interpreter uses. The resource readers (fonts, images, colour
// spaces, graphics states, forms, patterns, shadings, marked-content
// properties) are called from here, in the order page assembly needs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "records/resources.h"

namespace nxpdf::pdf {

// Fills `resources` from a /Resources object. A failing reader never stops
// the others; its warning goes to the document's warnings once per shared
// dictionary. Only an unresolvable /Resources warns in `warnings`.
void ReadContentResources(Document& document, const Object& resources_object, ContentResources& resources,
                          std::vector<std::string>& warnings);

// Copies resources read from a dictionary into a page's, keeping the page's
// marked-content entries by MCID: those come from the structure tree, not
// from the dictionary, and are read before the resources.
void AssignPageResources(ContentResources& page, const ContentResources& read);

// The same records, shared with every page that names the same dictionary;
// null where ReadContentResources would leave `resources` empty.
std::shared_ptr<const ContentResources> ReadSharedContentResources(Document& document, const Object& resources_object,
                                                                   std::vector<std::string>& warnings);

// Decoded bytes a page input holds (content streams, embedded files,
// decoded resources), for the memory limit of the pages read together.
std::uint64_t PageInputBytes(const PageInput& page);

}  // namespace nxpdf::pdf
