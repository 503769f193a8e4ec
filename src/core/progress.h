// The conversion stages reported to progress callbacks.
#pragma once

namespace nxpdf::core {

enum ProgressStage : int {
  ReadingInput = 0,
  OpeningDocument = 1,
  InterpretingPages = 2,
  WritingDocx = 3,
  Finished = 4,
};

}  // namespace nxpdf::core
