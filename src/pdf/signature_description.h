// The plain-text description that stands in for a digital-signature form
// field, which Word cannot reproduce: the field name and, for a signed
// field, who signed it, when, why, where and how to reach the signer.
// Nothing here checks the signature, so a signed field is described as not
// verified: the signer's name is what the file claims, nothing more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nxpdf::pdf {

// What page assembly read from the signature widget and its /V dictionary.
struct SignatureWidgetInfo {
  bool isSigned = false;  // /V is a signature dictionary ("signed" is a keyword)
  std::string fieldName;
  std::string signer;    // /Name
  std::string date;      // /M, as W3CDTF text when it was a valid PDF date
  std::string reason;    // /Reason
  std::string location;  // /Location
  std::string contact;   // /ContactInfo
};

struct SignatureDescription {
  std::string text;  // lines separated by CR alone
  bool truncated = false;
};

// One labelled line per value, within `limit` bytes; a line that does not
// fit is left out (and flagged), later shorter lines are still tried.
SignatureDescription DescribeSignatureField(const SignatureWidgetInfo& info, std::uint64_t limit);

// The value as one line: each run of control bytes becomes one space
// (dropped at the start), trailing spaces removed.
std::string CleanDescriptionText(std::string_view value);

}  // namespace nxpdf::pdf
