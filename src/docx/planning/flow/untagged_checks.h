// A document without structure elements flows as one single column only
// when its pages look like one: every paragraph in the body column, list
// items indented in steps, captions and headings left-aligned or centred,
// pictures and tables between paragraphs and never beside text.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "docx/model/document.h"

namespace nxpdf::docx {

// `order_lists` holds one paragraph reading order per page.
using PageOrderLists = std::vector<std::vector<std::uint64_t>>;

bool CheckUntaggedBodyParagraphs(const Document& document, const PageOrderLists& order_lists);
bool CheckUntaggedPictures(const Document& document, const PageOrderLists& order_lists);
bool CheckUntaggedTables(const Document& document, const PageOrderLists& order_lists);
namespace untagged {
// A finite, upright, normally blended picture of a writable format on the
// page. Not the positioned-content classifier's test of the same name, whose
// rules differ.
bool IsPlainPicture(const layout::Image& picture, const layout::Page& page);
}  // namespace untagged

}  // namespace nxpdf::docx
