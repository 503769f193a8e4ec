// Large write buffers of the package on huge pages.
#pragma once

#include <cstddef>

namespace nxpdf::docx {

// Room to ask for in place of `bytes` for a buffer that AdviseHugePages
// will cover: from 1 MiB on, rounded up so that the allocation with the
// allocator's own few bytes is a whole number of 2 MiB pages. An allocator
// that maps blocks this large on their own (glibc does) then gets a mapping
// the kernel places on a huge-page boundary, and the buffer fills it.
std::size_t HugePageRoom(std::size_t bytes);

// Asks the kernel to back the 2 MiB pages that hold [data, data + bytes)
// with huge pages. Filling megabytes of fresh memory otherwise takes one
// page fault per 4 KiB, and on virtual machines those faults cost far more
// than writing the bytes. Room that is never written stays unbacked. A huge
// page that starts or ends in the page of the buffer's first or last byte
// is covered whole: it lies in the same mapping, and the advice never
// changes contents. Only advice: where the system has no such pages, the
// buffer keeps ordinary ones. Below 1 MiB nothing is asked: a huge page
// costs about as much as the faults of a few hundred KiB of small ones.
void AdviseHugePages(void* data, std::size_t bytes);

}  // namespace nxpdf::docx
