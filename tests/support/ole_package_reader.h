// Reads an embedded package object (a compound file holding one Ole10Native
// stream) with python3's olefile, an implementation independent of the
// engine, strict about format defects.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/external_tool.h"

namespace nxpdf::test {

inline bool HasOleFileReader() {
  return HasTool("/usr/bin/python3") && std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") == 0;
}

// Prints the root class, the stream list, then the Ole10Native fields: "True"
// when the length field matches, the type, the three 8-bit names with the
// reserved and format fields between, the data length; the three Unicode
// names escaped, "|" between them; and "True" when the stream's tail is zero.
inline constexpr const char* kOlePackageReaderScript = R"(import sys, struct, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
print(ole.root.clsid)
print(ole.listdir(streams=True, storages=True))
raw = ole.openstream('\x01Ole10Native').read()
n = struct.unpack_from('<I', raw, 0)[0]
at = 4
kind = struct.unpack_from('<H', raw, at)[0]; at += 2
def cstr():
    global at
    end = raw.index(b'\0', at); s = raw[at:end]; at = end + 1; return s.decode('ascii')
label = cstr(); path = cstr()
reserved, fmt = struct.unpack_from('<HH', raw, at); at += 4
tlen = struct.unpack_from('<I', raw, at)[0]; at += 4
temp = raw[at:at + tlen - 1].decode('ascii'); at += tlen
dlen = struct.unpack_from('<I', raw, at)[0]; at += 4
open(sys.argv[2], 'wb').write(raw[at:at + dlen]); at += dlen
wide = []
for _ in range(3):
    u = struct.unpack_from('<I', raw, at)[0]; at += 4
    wide.append(raw[at:at + 2 * u].decode('utf-16-le')); at += 2 * u
print(n + 4 == at, kind, label, path, reserved, fmt, temp, dlen)
print('|'.join(w.encode('unicode_escape').decode('ascii') for w in wide))
print(all(b == 0 for b in raw[at:]))
)";

struct OlePackageReading {
  int status = -1;     // the reader's exit status; 0 when it read the file
  std::string printed;  // what it printed (with its errors)
  std::vector<std::uint8_t> data;  // the embedded file's bytes
};

inline OlePackageReading ReadOlePackage(const std::vector<std::uint8_t>& image) {
  namespace fs = std::filesystem;
  static std::atomic<int> serial{0};
  const fs::path dir =
      fs::temp_directory_path() / ("nxpdf-ole-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  fs::create_directories(dir);
  std::ofstream(dir / "read.py") << kOlePackageReaderScript;
  std::ofstream(dir / "image.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  OlePackageReading reading;
  reading.printed = RunCapturing("/usr/bin/python3 '" + (dir / "read.py").string() + "' '" +
                                     (dir / "image.bin").string() + "' '" + (dir / "data.bin").string() + "' 2>&1",
                                 reading.status);
  std::ifstream back(dir / "data.bin", std::ios::binary);
  reading.data.assign(std::istreambuf_iterator<char>(back), std::istreambuf_iterator<char>());
  back.close();
  fs::remove_all(dir);
  return reading;
}

}  // namespace nxpdf::test
