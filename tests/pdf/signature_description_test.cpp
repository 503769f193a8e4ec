// The description of a signature field: labelled lines within a byte
// budget, the unverified status of a signed field, and clean values.
#include <gtest/gtest.h>

#include <string>

#include "pdf/signature_description.h"

namespace nxpdf::pdf {
namespace {

TEST(SignatureDescription, LinesOfSignedAndUnsignedFields) {
  struct Case {
    SignatureWidgetInfo info;
    std::uint64_t limit;
    std::string text;
    bool truncated;
  };
  SignatureWidgetInfo unisSigned;
  unisSigned.fieldName = "Approval";
  unisSigned.signer = "ignored while unsigned";
  SignatureWidgetInfo anonymous;
  anonymous.isSigned = true;
  anonymous.signer = "A\nB";
  anonymous.reason = "\r\n\t";  // cleans to nothing: no Reason line
  anonymous.contact = "x";
  SignatureWidgetInfo full;
  full.isSigned = true;
  full.fieldName = "F";
  full.signer = "A signer name too long";
  full.date = "2024";
  const Case cases[] = {
      {unisSigned, 65536, "Signature field: Approval", false},
      {anonymous, 65536, "PDF signature\rStatus: not verified\rSigner: A B\rContact: x", false},
      {full, 65536, "Signature field: F\rStatus: not verified\rSigner: A signer name too long\rDate: 2024", false},
      // 18 + 21 bytes, then 11 left: the signer line (31) is left out, the
      // date line (11) still fits.
      {full, 50, "Signature field: F\rStatus: not verified\rDate: 2024", true},
      {full, 49, "Signature field: F\rStatus: not verified", true},
      {full, 18, "Signature field: F", true},
      // The field line does not fit: the generic first line takes its place.
      {full, 17, "PDF signature", true},
  };
  for (const Case& c : cases) {
    const SignatureDescription description = DescribeSignatureField(c.info, c.limit);
    EXPECT_EQ(description.text, c.text) << c.limit;
    EXPECT_EQ(description.truncated, c.truncated) << c.text;
    EXPECT_EQ(description.text.find('\n'), std::string::npos);
  }
}

TEST(SignatureDescription, CleanValuesAreOneLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb", "a b"},  {"a\r\n\tb", "a b"}, {"\x01" "a", "a"}, {"a  b  ", "a  b"},
      {"a\x7F", "a"},   {"\n\n", ""},        {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanDescriptionText(in), out) << in;
}

}  // namespace
}  // namespace nxpdf::pdf
