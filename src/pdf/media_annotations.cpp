// The FileAttachment, Sound, Movie and Screen branches of the annotation
// loop. Not built yet: these annotations produce only their appearance.
#include "pdf/annotation_loop.h"

namespace nxpdf::pdf {

void ReadMediaAnnotation(Document& /*document*/, PageInput& /*input*/, AnnotationPageState& /*state*/,
                         const Annotation& /*annotation*/) {}

}  // namespace nxpdf::pdf
