// Form XObjects as resources: the builder of one shared FormResource, the
// guarded entry every caller goes through (forms of a resource dictionary,
// soft-mask groups, annotation appearances), and the XObject reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>

#include "base/result.h"
#include "records/resources.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

// Deepest nesting level at which a form is still built.
inline constexpr std::size_t kMaxFormNesting = 128;

// Builds one Form XObject. `path` holds the object numbers of the forms
// being built on the current path; the form's own resources are read at
// depth + 1 with the same path (graphics states and nested forms).
core::Result<std::shared_ptr<FormResource>> BuildFormResource(Document& document, const Object& form,
                                                              std::string_view name, std::size_t depth,
                                                              std::set<std::uint32_t>& path);

// The nesting limit and the cycle guard around BuildFormResource.
core::Result<std::shared_ptr<FormResource>> LoadFormResource(Document& document, const Object& form,
                                                             std::string_view name, std::size_t depth,
                                                             std::set<std::uint32_t>& path);

// Every Form XObject of the resources' XObject dictionary into out.forms;
// images and other XObjects are passed over without a word.
core::Result<void> ReadFormXObjectResources(Document& document, const Object& resources, ContentResources& out,
                                            std::size_t depth, std::set<std::uint32_t>& path);

}  // namespace nxpdf::pdf
