#pragma once

// The simulated machine of this build: every machine-wide place lies below
// the folder that NXPDF_SETUP_ROOT names: registry/ (the machine hive), opt/
// (program files), desktop/ and applications/ (every user's desktop and
// programs), tmp/ (the temporary path) and run/ (locks of named objects).

#include <filesystem>
#include <optional>

namespace nxsetup {

enum class Place { kRegistry, kProgramFiles, kDesktop, kPrograms, kTemp, kRun };

// NXPDF_SETUP_ROOT when it names an existing folder by an absolute path
// (lexically normalised, without a trailing '/'); nullopt otherwise.
std::optional<std::filesystem::path> SetupRoot();
// A place below the root, made (0755) when missing; nullopt without a root
// or when it cannot be made or is not a plain folder.
std::optional<std::filesystem::path> SetupPlace(Place place);

}  // namespace nxsetup
