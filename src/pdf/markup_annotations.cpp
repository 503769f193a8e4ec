// The FreeText, Redact and markup branches of the annotation loop. Not
// built yet: these annotations produce only their appearance.
#include "pdf/annotation_loop.h"

namespace nxpdf::pdf {

void ReadMarkupAnnotation(Document& /*document*/, PageInput& /*input*/, AnnotationPageState& /*state*/,
                          const Annotation& /*annotation*/) {}

}  // namespace nxpdf::pdf
