/*
 * Builds the text one labelled line at a time: each value is cleaned, then appended only if the
 * separator, label and value fit together in the byte limit. An unsigned field ends after its
 * name, while a signed one goes on to the status and the claimed details.
 */
#include "pdf/signature_description.h"

namespace nxpdf::pdf {
namespace {

void AppendDescriptionLine(SignatureDescription& description, std::uint64_t limit, std::string_view label,
                           std::string_view value) {
  const std::string cleaned = CleanDescriptionText(value);
  // An empty value drops its label too and does not count as truncation.
  if (cleaned.empty()) return;
  std::string& text = description.text;
  const std::uint64_t separator = text.empty() ? 0 : 1;
  const std::uint64_t room = text.size() >= limit ? 0 : limit - text.size();
  // Testing the separator first keeps the subtraction from wrapping. With 10 of 20 bytes used, 9
  // remain for label and value.
  if (separator > room || label.size() + cleaned.size() > room - separator) {
    description.truncated = true;
    return;
  }
  if (separator != 0) text += '\r';
  text += label;
  text += cleaned;
}

}  // namespace

std::string CleanDescriptionText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    // Without the cast, bytes from 0x80 up could be negative and be taken for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

SignatureDescription DescribeSignatureField(const SignatureWidgetInfo& info, std::uint64_t limit) {
  SignatureDescription description;
  AppendDescriptionLine(description, limit, "Signature field: ", info.fieldName);
  if (!info.isSigned) return description;
  // Also reached when the field name did not fit.
  if (description.text.empty()) AppendDescriptionLine(description, limit, "", "PDF signature");
  // The signature is never checked: say so before the values the file
  // claims, so the signer's name does not read as a verified fact.
  AppendDescriptionLine(description, limit, "Status: ", "not verified");
  AppendDescriptionLine(description, limit, "Signer: ", info.signer);
  AppendDescriptionLine(description, limit, "Date: ", info.date);
  AppendDescriptionLine(description, limit, "Reason: ", info.reason);
  AppendDescriptionLine(description, limit, "Location: ", info.location);
  AppendDescriptionLine(description, limit, "Contact: ", info.contact);
  return description;
}

}  // namespace nxpdf::pdf
