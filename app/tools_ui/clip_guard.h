#pragma once

// Narrows a canvas's clip for the time of one paint and gives the old
// state back on every way out.

#include "duilib/canvas.h"

namespace pdf::tools_ui {

class ClipGuard {
 public:
  // The clip becomes control ∩ paint ∩ viewport ∩ the canvas's clip box;
  // when that is empty nothing is saved and active() is false.
  ClipGuard(DuiLib::HDC hdc, const DuiLib::RECT& control, const DuiLib::RECT& paint, const DuiLib::RECT& viewport);
  ~ClipGuard();
  ClipGuard(const ClipGuard&) = delete;
  ClipGuard& operator=(const ClipGuard&) = delete;

  bool active() const { return saved_ != 0; }
  const DuiLib::RECT& clip() const { return clip_; }

 private:
  DuiLib::HDC hdc_;
  DuiLib::RECT clip_;
  int saved_ = 0;
};

}  // namespace pdf::tools_ui
