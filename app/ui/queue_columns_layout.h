#pragma once

// Where the four parts of a queue row (or of the queue's header) go inside
// the row's rectangle. Kept apart from the control so the arithmetic can be
// checked on its own numbers.

#include <array>

#include "duilib/defs.h"

namespace pdf::ui {

enum FileQueuePart { kNamePart = 0, kSizePart = 1, kStatusPart = 2, kActionsPart = 3 };

// scale turns a length at 96 DPI into the window's pixels.
// scrollBarWidth is the width of the queue list's vertical scroll bar while
// it shows (0 otherwise); only the header makes room for it, because the
// rows below it are already narrowed by the list.
template <class Scale>
std::array<DuiLib::RECT, 4> LayoutFileQueueColumns(const DuiLib::RECT& rc, bool header,
                                                   int scrollBarWidth, Scale&& scale) {
  const auto S = [&](int x) { return static_cast<DuiLib::LONG>(scale(x)); };
  DuiLib::LONG left = rc.left + S(14);
  DuiLib::LONG right = rc.right - S(14);
  DuiLib::LONG top = rc.top;
  DuiLib::LONG bottom = rc.bottom;
  if (header) {
    right -= scrollBarWidth;
  } else {
    top += S(9);
    bottom -= S(9);
  }
  const DuiLib::LONG statusEnd = right - S(100) - S(12);
  const DuiLib::LONG sizeEnd = statusEnd - S(120) - S(12);
  const DuiLib::LONG nameEnd = sizeEnd - S(88) - S(12);
  std::array<DuiLib::RECT, 4> parts;
  parts[kActionsPart] = {right - S(100), top, right, bottom};
  parts[kStatusPart] = {statusEnd - S(120), top, statusEnd, bottom};
  parts[kSizePart] = {sizeEnd - S(88), top, sizeEnd, bottom};
  // Only the name part gives way in a narrow window, down to nothing.
  parts[kNamePart] = {left, top, nameEnd > left ? nameEnd : left, bottom};
  return parts;
}

}  // namespace pdf::ui
