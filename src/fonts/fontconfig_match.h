// The installed face fontconfig selects for a family and style: the same
// request wherever installed faces stand in for a font, so Word's layout
// and the tools' pages see one face for one name.
#pragma once

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string_view>

namespace nxpdf::fonts {

struct FontconfigPatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using FontconfigPattern = std::unique_ptr<FcPattern, FontconfigPatternDeleter>;

// fontconfig's best scalable face for the family at regular or bold weight
// and roman or italic slant, after the configuration's and the default
// substitutions; nothing when no pattern could be built or nothing matched.
// The caller serialises use of config.
FontconfigPattern MatchScalableFace(FcConfig* config, std::string_view family, bool bold, bool italic);

}  // namespace nxpdf::fonts
