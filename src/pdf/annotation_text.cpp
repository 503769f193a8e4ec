// Stand-in: the text services are not built yet; they return the defaults.
#include "pdf/annotation_text.h"

namespace nxpdf::pdf {

DefaultAppearance ParseDefaultAppearance(std::string_view) { return {}; }
std::string StampDisplayText(std::string_view, std::size_t) { return {}; }
AnnotationComment DescribeAnnotationComment(const AnnotationCommentInput&, std::size_t) { return {}; }
std::string CollapseWhitespace(std::string_view value) { return std::string(value); }
void AppendCommentPart(AnnotationComment&, std::string_view, std::string_view, std::size_t) {}
std::string FormatStampWords(std::string_view name) { return std::string(name); }
std::optional<double> ParseTokenNumber(const PdfToken&) { return std::nullopt; }

}  // namespace nxpdf::pdf
