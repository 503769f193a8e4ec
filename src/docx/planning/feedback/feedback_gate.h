// Which source lines a planned document offers to each kind of layout
// feedback, and whether a feedback names only those: feedback measured on
// another plan must not steer this one.
#pragma once

#include <map>
#include <set>

#include "docx/model/document.h"
#include "docx/planning/metrics/layout_feedback.h"

namespace nxpdf::docx {

using SourceLineKeySet = std::set<SourceLineKey>;
// A cell line's key -> the key of the first line of its cell.
using CellParagraphCandidates = std::map<SourceLineKey, SourceLineKey>;

SourceLineKeySet CollectCellLineBoxCandidateKeys(const Document& document);
CellParagraphCandidates CollectCellParagraphCandidateKeys(const Document& document);
SourceLineKeySet CollectNaturalFeedbackLineKeys(const Document& document);

bool CheckCellLineBoxFeedbackKeys(const WordLayoutFeedback& feedback, const SourceLineKeySet& candidates);
bool CheckCellParagraphFeedbackKeys(const WordLayoutFeedback& feedback, const CellParagraphCandidates& candidates);
bool CheckNaturalFeedbackLineKeys(const WordLayoutFeedback& feedback, const SourceLineKeySet& candidates);

}  // namespace nxpdf::docx
