#pragma once

// Proof that a downloaded file is the announced installer: its SHA-256
// digest, the file version of its version resource, and an Authenticode
// signature whose signer is the publisher certificate built into the
// application. The file is read once, in 64 KiB blocks, for all of it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/update_rules.h"

namespace pdf::update {

// Who must have signed an installer and where it may come from.
struct InstallerTrust {
  std::string origin;         // the service's HTTPS origin
  std::string publisher_pem;  // the publisher's certificate; empty: trust nothing
};
// The service of the settings and the certificate given to the build.
InstallerTrust DefaultInstallerTrust();

// Throws std::runtime_error("Update download or verification failed").
std::string ComputeFileSha256Hex(const std::filesystem::path& path);

// What a PE file says of itself, as far as the checks need it.
struct PeFacts {
  std::optional<Version> file_version;  // from the VS_FIXEDFILEINFO block
  std::string certificate;              // the PKCS#7 of the first certificate entry
  std::string sha256_hex;               // of the whole file
  std::string authenticode_sha256;      // 32 bytes: the file without checksum and certificates
};
// Reads the open file fd from its start; nullopt when it is no PE file of
// the expected shape. Read with pread, so the descriptor's offset stays.
std::optional<PeFacts> ReadPeFacts(int fd);

// True when certificate (DER PKCS#7 SignedData of an Authenticode
// signature) has one signer, that signer is publisher_pem's certificate,
// its signature over the signed content holds, and the content names the
// SHA-256 Authenticode digest digest.
bool IsSignedByPublisher(std::string_view certificate, std::string_view digest,
                         std::string_view publisher_pem);

// Returns normally when the file is the announced installer; throws
// std::runtime_error("Update download or verification failed") otherwise.
void VerifyInstaller(const UpdateManifest& manifest, const std::filesystem::path& path);
void VerifyInstaller(const UpdateManifest& manifest, const std::filesystem::path& path,
                     const InstallerTrust& trust);
// The same through an open descriptor, so that the file checked is the
// file that was written, whatever happens to its name.
void VerifyInstaller(const UpdateManifest& manifest, int fd, const InstallerTrust& trust);

}  // namespace pdf::update
