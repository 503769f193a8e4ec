// What a laid-out page holds while it waits for the document passes and the
// writer, estimated from its element counts and string sizes, so that the
// conversion's memory budget can count it for as long as it is held.
#pragma once

#include <cstdint>

#include "layout/page.h"

namespace nxpdf::pdf_to_docx {

// Bytes the page owns on the heap and in its own record: every vector's
// capacity, every string longer than the in-place buffer, each shared
// record the page reaches counted once, and a word of allocator overhead per
// block. Font programs are left out: the font resources that every page of
// the document shares own them.
std::uint64_t EstimateHeldLayoutBytes(const layout::Page& page);

}  // namespace nxpdf::pdf_to_docx
