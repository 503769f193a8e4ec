// Whole-file input and replacing output. Every file the engine needs is read
// in one piece into memory; its one output is written so that the target is
// either left as it was or replaced whole.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace nxpdf::core {

// (bytes done, bytes total) -> true to go on, false to cancel.
using ReadProgressFunction = std::function<bool(std::uint64_t, std::uint64_t)>;

// Reads the whole regular file at a UTF-8 path, at most `limit` bytes; the
// limit is tested before anything is allocated. Anything but a regular file
// (a FIFO, a device, a directory) fails with Io before a byte is read. The progress
// function, when given, is called before opening and after each 1 MiB chunk.
// A path that is not valid UTF-8 throws std::invalid_argument.
Result<std::vector<std::uint8_t>> ReadWholeFile(std::string_view path, std::uint64_t limit,
                                                const ReadProgressFunction& progress = {});

// ReadWholeFile for a file that must be read as it is named: the file is
// opened once without following a symbolic link in its last element, and
// read through that handle, so nothing can swap it between check and read.
Result<std::vector<std::uint8_t>> ReadWholeFileNoFollow(std::string_view path, std::uint64_t limit);

// Fails with InvalidArgument when the target exists and is not a regular
// file (a device, FIFO, folder or symbolic link, which a rename would
// replace by a file), or when it is the very file `input` names (same
// device and inode), which the output would destroy. An empty `input` is
// not compared. A path that is not valid UTF-8 throws std::invalid_argument.
Result<void> CheckReplaceableOutput(std::string_view target, std::string_view input = {});

// Writes the bytes to a new temporary file beside the target, syncs it and
// renames it over the target, which keeps the permission bits of the file
// it replaces. A target CheckReplaceableOutput refuses is refused. On
// failure the target is untouched and no temporary file remains; create,
// write and rename failures carry the system's reason. A path that is not
// valid UTF-8 throws std::invalid_argument.
Result<void> WriteFileAtomically(std::string_view target, std::span<const std::uint8_t> bytes);

}  // namespace nxpdf::core
