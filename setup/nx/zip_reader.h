#pragma once

// A small handle-based ZIP reader over minizip: archives opened from a file,
// an open descriptor or a memory block, entries listed, found by name and
// extracted one per call to a file under a base folder, to a descriptor or
// into memory. Results are the reader's own codes (kZr...), never errno.
//
// Extraction to a named file never leaves the base folder: every name is
// split into components, empty, "." and ".." components are refused, and
// each level is opened beneath the one before with openat2 refusing any
// symbolic link. The data goes to a fresh temporary file in the target
// folder that is renamed over the final name only when the entry ended
// with a good CRC, so a failed entry leaves nothing behind and an existing
// link or hard link at the final name is replaced, never written through.

#include <cstddef>
#include <cstdint>

#include "platform/wide_string.h"

namespace NX {

inline constexpr uint32_t kZrOk = 0;
inline constexpr uint32_t kZrNoFile = 0x200;        // output could not be created
inline constexpr uint32_t kZrWrite = 0x400;         // writing the output failed
inline constexpr uint32_t kZrNotFound = 0x500;      // no entry of that name
inline constexpr uint32_t kZrMore = 0x600;          // memory block full, call again
inline constexpr uint32_t kZrCorrupt = 0x700;       // local header disagrees with the directory
inline constexpr uint32_t kZrReadHeader = 0x800;    // local header or extra field unreadable
inline constexpr uint32_t kZrPassword = 0x1000;     // wrong password
inline constexpr uint32_t kZrArgs = 0x10000;        // no handle, or index outside the archive
inline constexpr uint32_t kZrNotArchive = 0x80000;  // handle of another kind
inline constexpr uint32_t kZrFlate = 0x5000000;     // data did not decompress, ended early or failed its CRC

// Windows file-attribute bits as the entry record carries them.
inline constexpr uint32_t kAttrReadOnly = 0x1;
inline constexpr uint32_t kAttrHidden = 0x2;
inline constexpr uint32_t kAttrSystem = 0x4;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;

inline constexpr size_t kMaxPath = 260;  // units, terminator included

// A FILETIME value: 100-nanosecond intervals since 1601-01-01 UTC.
using FileTime = uint64_t;

struct ZIPENTRY {
  int32_t index = 0;
  nxdesk::wchar name[kMaxPath] = {};
  uint32_t attr = 0;
  FileTime atime = 0;
  FileTime ctime = 0;
  FileTime mtime = 0;
  int32_t comp_size = 0;
  int32_t unc_size = 0;
};

struct ZipReader;

struct HZIP__ {
  uint32_t kind = 0;  // 1 for an archive opened by this reader
  ZipReader* reader = nullptr;
};
using HZIP = HZIP__*;

// Null when the file cannot be read or is not a ZIP archive. The password
// (may be null) is copied; without one, encrypted entries are tried with the
// empty password.
HZIP OpenZip(const nxdesk::wchar* file_name, const char* password);
// The block is read in place and must outlive the handle.
HZIP OpenZip(const void* data, uint32_t length, const char* password);
// The descriptor must be seekable; it is read with pread and never closed.
HZIP OpenZipHandle(int fd, const char* password);

// Index -1 gives the entry count in the record's index field.
uint32_t GetZipItem(HZIP hz, int index, ZIPENTRY* ze);
uint32_t FindZipItem(HZIP hz, const nxdesk::wchar* name, bool ignore_case, int* index, ZIPENTRY* ze);
// Extracts to a file: a relative name goes under the base folder.
uint32_t UnzipItem(HZIP hz, int index, const nxdesk::wchar* file_name);
// Fills the block with the entry's next bytes: 0 at the end, kZrMore when
// data remains.
uint32_t UnzipItem(HZIP hz, int index, void* block, uint32_t length);
uint32_t UnzipItemHandle(HZIP hz, int index, int fd);
uint32_t SetUnzipBaseDir(HZIP hz, const nxdesk::wchar* folder);
uint32_t CloseZipU(HZIP hz);

// Extracts the whole archive under folder. True only when every entry was
// extracted; the first failing entry stops the run (and leaves no file of
// its own). An archive without entries creates nothing.
bool unZip(const nxdesk::wstring& archive, const nxdesk::wstring& folder);

}  // namespace NX
