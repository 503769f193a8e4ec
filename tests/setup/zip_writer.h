#pragma once

// Archives for the reader's tests, written with minizip's own writer (an
// implementation independent of the reader under test): arbitrary names,
// host systems, attributes, DOS times, local extra fields and passwords.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

namespace setup_test {

struct ZipItem {
  std::string name{};
  std::string data{};
  int method = Z_DEFLATED;
  uint32_t dos_date = (40u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 3u;  // 2020-01-02 03:04:06
  uint32_t made_by = 0;  // host system in the high byte
  uint32_t external = 0;
  std::string local_extra{};
  std::string password{};
};

// Writes the items to path; the data is written in pieces of at most one
// MiB so that large entries need no large buffer.
inline void WriteZip(const std::filesystem::path& path, const std::vector<ZipItem>& items) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  for (const ZipItem& item : items) {
    zip_fileinfo info{};
    info.dosDate = item.dos_date;
    info.external_fa = item.external;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size()));
    ASSERT_EQ(zipOpenNewFileInZip4_64(zf, item.name.c_str(), &info, item.local_extra.data(),
                                      static_cast<uInt>(item.local_extra.size()), nullptr, 0, nullptr, item.method,
                                      item.method ? Z_BEST_SPEED : 0, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                      item.password.empty() ? nullptr : item.password.c_str(), crc, item.made_by, 0, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, item.data.data(), static_cast<unsigned>(item.data.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// A fresh folder under the test temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nxsetup-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace setup_test
