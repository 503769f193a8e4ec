// The audit of a document's embedded fonts for Word: which fonts need the
// complex-script run properties. The run writers only ask it questions.
#pragma once

#include "docx/document.h"

namespace nxpdf::docx {

// Empty until the embedded fonts are audited: every question then answers
// no, and runs take the plain (non complex-script) form unless their
// language or text asks for right-to-left.
struct EmbeddedFontAudit {};

EmbeddedFontAudit AuditEmbeddedFontsForWord(const Document& document, bool complete);

}  // namespace nxpdf::docx
