// Line pitch services of the width plan that fixed-content classification
// and region reasons use: ComputeHalfSizeTolerance and
// AlignAdjacentLinePitch, defined with the paragraph line geometry.
#pragma once

#include "docx/plan/paragraph_lines.h"
